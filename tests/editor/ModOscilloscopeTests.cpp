// The Mod module's wave display, frame by frame on a clock of its own: where a wave is drawn, how it
// moves, how sets of waves fade across preset loads (and that a burst of loads cannot pile them
// up), the feathered edges, and the real Mod modes driving it.

#include "editor/DisplayTestSupport.h"
#include "editor/ModOscilloscope.h"
#include "modules/ModuleGraphs.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace mod_oscilloscope_tests
{

using namespace testing_support;
using node_testing::setPlain;

namespace
{
constexpr juce::int64 ticksPerSecond = 16; // one tick is one sixteenth of a second, exactly
constexpr int setSize = ModOscilloscopeParameters::numWaves;

juce::String waveId (int wave, const char* suffix) { return "paramWave[" + juce::String (wave) + "]." + suffix; }

/** A display over a node, on a clock the test moves; the first frame counts as a long pause. */
struct WaveDisplay
{
    explicit WaveDisplay (ModOscilloscopeParameters& nodeToShow, int width = 300, int height = 136) : node (nodeToShow)
    {
        display = std::make_unique<ModOscilloscope> (node, 7);
        display->setClock ([this] { return ticks; }, ticksPerSecond);
        display->setSize (width, height);
        display->setVisible (true);
    }

    /** Paints the next frame, the given number of ticks after the previous one. */
    juce::Image frame (float scale = 1.0f, int ticksLater = 1)
    {
        ticks += ticksLater;
        return snapshotAt (*display, scale);
    }

    const juce::OwnedArray<ModOscilloscope::Wave>& waves() const { return display->getWaves(); }

    /** The waves as sets of three, newest first: "a0.18 d0.82" is a set appearing at fade 0.18 in
        front of one disappearing at 0.82; "s" is shown. */
    juce::String describe() const
    {
        juce::StringArray sets;
        for (int i = 0; i < waves().size(); i += setSize)
        {
            const auto& first = *waves()[i];
            auto whole = i + setSize <= waves().size();
            for (int k = i; whole && k < i + setSize; ++k)
                whole = waves()[k]->fadeStage == first.fadeStage && waves()[k]->fade == first.fade;

            sets.add (whole ? juce::String::charToString ("sad"[first.fadeStage]) + juce::String (first.fade, 2) : "?");
        }
        return sets.joinIntoString (" ");
    }

    void load()
    {
        const auto element = juce::parseXML ("<Processor name=\"modOscilloscopeParameters\"/>");
        node.loadPresetXml (element.get(), {});
    }

    ModOscilloscopeParameters& node;
    juce::int64 ticks = 1000000;
    std::unique_ptr<ModOscilloscope> display;
};

/** Where the ink of a column lies, in points: the alpha-weighted mean row of the pixel column that
    starts at x points. */
float inkRow (const juce::Image& image, float x, float scale)
{
    const auto column = juce::roundToInt (x * scale);
    double weighted = 0.0, total = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto alpha = image.getPixelAt (column, y).getAlpha();
        weighted += (y + 0.5) * alpha;
        total += alpha;
    }
    return total > 0.0 ? static_cast<float> (weighted / total) / scale : -1.0f;
}

/** Rows, in points from the top, between which the image has any ink. */
juce::Range<float> inkRows (const juce::Image& image, float scale)
{
    int top = image.getHeight(), bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y + 1);
            }
    return bottom < 0 ? juce::Range<float>() : juce::Range<float> (top / scale, bottom / scale);
}

bool isTransparent (const juce::Image& image) { return inkRows (image, 1.0f).isEmpty(); }

/** Only wave 0 is seen: a crisp line 2 points thick at full opacity. */
void showOnlyWaveZero (ModOscilloscopeParameters& node)
{
    setPlain (node, waveId (0, "lineThickness"), 2.0f);
    setPlain (node, waveId (0, "blurRadius"), 0.0f);
    setPlain (node, waveId (0, "opacity"), 1.0f);
    setPlain (node, waveId (1, "opacity"), 0.0f);
    setPlain (node, waveId (2, "opacity"), 0.0f);
}

//==============================================================================
TEST (ModOscilloscope, aWaveLiesWhereItsAmplitudeWavelengthPhaseAndOffsetPutIt)
{
    // Amplitude 1 spans the height; one cycle across the width; the phase reference is the centre
    // column, so at phase 0 the wave crosses H/2 there and reaches its crest, the bottom edge (y
    // grows downwards), a quarter of the width to the right. Phase 0.99 plus one second at 0.01 Hz
    // (the first frame's step) is phase 0.
    struct Case
    {
        float yOffset;
        float centreRow, quarterRightRow; // in units of H
    };

    for (const auto c : {Case{0.0f, 0.5f, 1.0f}, Case{-1.0f, 0.0f, 0.5f}})
    {
        for (const auto scale : {1.0f, 2.0f})
        {
            SCOPED_TRACE ("Y offset " + juce::String (c.yOffset) + " at " + juce::String (scale) + "x");
            ModOscilloscopeParameters node;
            showOnlyWaveZero (node);
            setPlain (node, waveId (0, "amplitude"), 1.0f);
            setPlain (node, waveId (0, "wavelength"), 1.0f);
            setPlain (node, waveId (0, "frequency"), 0.01f);
            setPlain (node, waveId (0, "initialPhase"), 99.0f);
            setPlain (node, waveId (0, "yOffset"), c.yOffset);

            WaveDisplay d (node, 300, 136);
            const auto image = d.frame (scale);
            const auto phase = d.waves()[0]->phase;
            ASSERT_LT (juce::jmin (phase, 1.0f - phase), 1.0e-5f);

            const float w = 300.0f, h = 136.0f;
            // A 2-point stroke cut by the edge leaves its ink up to a point and a half from the line.
            EXPECT_NEAR (inkRow (image, w / 2.0f, scale), c.centreRow * h, 1.5f);
            EXPECT_NEAR (inkRow (image, w / 2.0f + w / 4.0f, scale), c.quarterRightRow * h, 1.5f);
        }
    }
}

TEST (ModOscilloscope, wavesMoveByTheirFrequencyOverEachFramesTimeStep)
{
    ModOscilloscopeParameters node;
    setPlain (node, waveId (0, "initialPhase"), 0.0f);
    setPlain (node, waveId (0, "frequency"), 0.37f);
    setPlain (node, waveId (1, "initialPhase"), 25.0f);
    setPlain (node, waveId (1, "frequency"), 0.37f);
    setPlain (node, waveId (1, "reverse"), 1.0f);
    WaveDisplay d (node, 60, 20);
    const auto f = node.waveParameters[0].frequency->get();

    // The first frame after construction moves one second's worth, however long ago 0 was.
    d.frame();
    EXPECT_NEAR (d.waves()[0]->phase, f, 1.0e-6f);
    EXPECT_NEAR (d.waves()[1]->phase, 0.25f - f + 1.0f, 1.0e-6f) << "reversed, wrapped into [0, 1)";

    // Then each frame its own step: 3 ticks are 3/16 s; a long stall counts as 1 s.
    d.frame (1.0f, 3);
    EXPECT_NEAR (d.waves()[0]->phase, f + f * 3.0f / 16.0f, 1.0e-5f);
    d.frame (1.0f, 16 * 3600);
    EXPECT_NEAR (d.waves()[0]->phase, std::fmod (2.0f * f + f * 3.0f / 16.0f, 1.0f), 1.0e-5f);

    // Fast and reversed, over many uneven frames, the phase never leaves [0, 1).
    setPlain (node, waveId (2, "frequency"), 10.0f);
    setPlain (node, waveId (2, "reverse"), 1.0f);
    for (int i = 0; i < 400; ++i)
    {
        d.frame (1.0f, 1 + i % 7);
        for (auto* wave : d.waves())
        {
            ASSERT_GE (wave->phase, 0.0f) << i;
            ASSERT_LT (wave->phase, 1.0f) << i;
        }
    }
}

TEST (ModOscilloscope, aDisplayWithNoWidthDrawsNothing)
{
    ModOscilloscopeParameters node;
    setPlain (node, waveId (0, "amplitude"), 1.0f);
    WaveDisplay d (node, 0, 40);
    juce::Image image (juce::Image::ARGB, 20, 40, true);
    juce::Graphics g (image);
    d.display->paint (g);
    EXPECT_TRUE (isTransparent (image));
}

//==============================================================================
TEST (ModOscilloscope, presetLoadsCrossFadeWaveSetsFrameByFrame)
{
    // L a load (the node's, on the message thread), F a frame one sixteenth of a second later, ? a
    // look at the waves between frames.
    // Fade time 0.35 s: a step of 0.0625 / 0.35 per frame.
    struct Case
    {
        const char* what;
        float fadeTime;
        const char* script;
        const char* seen; // at each F and ?, "|" between
    };
    const Case cases[] = {
        {"a load fades the old set out as the new one fades in", 0.35f, "LFFFFFF",
         "a0.18 d0.82|a0.36 d0.64|a0.54 d0.46|a0.71 d0.29|a0.89 d0.11|s1.00"},
        {"a load during a fade-in fades those waves out from where they were", 0.35f, "LFFLF",
         "a0.18 d0.82|a0.36 d0.64|a0.18 d0.18 d0.46"},
        {"at the shortest fade time a fade is done within one frame", 0.001f, "LF", "s1.00"},
        {"loads between two frames add one set", 0.35f, "LLL?F", "a0.00 d1.00|a0.18 d0.82"},
        {"a second load after a frame adds another set", 0.35f, "LFLF", "a0.18 d0.82|a0.18 d0.64"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ModOscilloscopeParameters node;
        setPlain (node, "paramFadeTime", c.fadeTime);
        WaveDisplay d (node, 60, 20);
        d.frame();
        ASSERT_EQ (d.describe(), "s1.00");

        juce::StringArray frames;
        for (const auto* step = c.script; *step != 0; ++step)
        {
            if (*step == 'L')
            {
                d.load();
            }
            else
            {
                if (*step == 'F')
                    d.frame();
                frames.add (d.describe());
            }
        }
        EXPECT_EQ (frames.joinIntoString ("|"), c.seen);
    }
}

TEST (ModOscilloscope, fadingSetsBeyondTheCapLeaveOldestFirst)
{
    // Each set is replaced when it has faded in halfway, and so takes as long to fade out as every
    // later set together: with a 2 s fade (1/32 per frame) the loads below leave the first set and
    // four more fading at once, one more than the cap allows. (Fades here are exact in binary.)
    ModOscilloscopeParameters node;
    setPlain (node, "paramFadeTime", 2.0f);
    ASSERT_EQ (node.fadeTime->get(), 2.0f);
    WaveDisplay d (node, 60, 20);
    d.frame();

    auto mostWaves = 0;
    for (const auto framesAfter : {16, 8, 4, 2, 1})
    {
        d.load();
        for (int i = 0; i < framesAfter; ++i)
        {
            d.frame();
            mostWaves = juce::jmax (mostWaves, d.waves().size());
        }
    }

    EXPECT_EQ (d.describe(), "a0.03 d0.03 d0.03 d0.03 d0.03") << "the first set went";
    EXPECT_EQ (mostWaves, setSize * (1 + ModOscilloscope::maxFadingSets));
}

TEST (ModOscilloscope, aBurstOfLoadsFromAnotherThreadNeverHoldsMoreThanTheCap)
{
    ModOscilloscopeParameters node;
    WaveDisplay d (node, 144, 66);
    d.frame();

    // A thousand loads within a second of frames, delivered as the message thread gets to them.
    std::atomic<bool> loaderDone{false};
    std::thread loader (
        [&]
        {
            for (int i = 0; i < 1000; ++i)
                d.load();
            loaderDone = true;
        });

    auto mostWaves = 0, frames = 0;
    const auto capped = setSize * (1 + ModOscilloscope::maxFadingSets);
    ScopedWatchdog watchdog ("the burst of loads");
    while (!loaderDone || frames < 16)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        mostWaves = juce::jmax (mostWaves, d.waves().size());
        d.frame();
        ++frames;
        mostWaves = juce::jmax (mostWaves, d.waves().size());
    }
    loader.join();
    drainMessages();

    EXPECT_LE (mostWaves, capped);
    EXPECT_LE (d.waves().size(), capped);

    // Once the loads stop, the last set fades in and the rest fade out.
    for (int i = 0; i < 16 * 3; ++i)
        d.frame();
    EXPECT_EQ (d.describe(), "s1.00");
}

TEST (ModOscilloscope, aLoadOnAnotherThreadReachesTheDisplayOnceLaterOnTheMessageThread)
{
    ModOscilloscopeParameters node;
    WaveDisplay d (node, 60, 20);
    d.frame();

    std::thread loader ([&] { d.load(); });
    loader.join();
    EXPECT_EQ (d.describe(), "s1.00") << "nothing reaches the display on the loading thread";

    drainMessages();
    EXPECT_EQ (d.describe(), "a0.00 d1.00");
    drainMessages();
    EXPECT_EQ (d.waves().size(), 2 * setSize) << "once";
}

//==============================================================================
/** A display inside an editor-sized parent whose background is a fixture picture. */
struct OverlayFixture
{
    // The background's colour at a point of the editor: a different red and green every point.
    static juce::Colour backgroundAt (int x, int y) { return juce::Colour::fromRGB (uint8_t (x), uint8_t (y), 77); }

    static juce::Image background (int variant)
    {
        const auto s = variant + 1;
        juce::Image image (juce::Image::ARGB, 400 * s, 200 * s, false);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                image.setPixelAt (x, y, backgroundAt (x / s, y / s));
        return image;
    }

    OverlayFixture()
        : graphics ({{"backdrop.png", pngBytes (background (0))}, {"backdrop@2x.png", pngBytes (background (1))}},
                    table),
          d (node, 144, 66)
    {
        editor.setSize (400, 200);
        d.display->setTopLeftPosition (50, 40);
        editor.addAndMakeVisible (*d.display);
        d.display->setBackgroundImageName ("backdrop");
        setPlain (node, "paramFeatherWidth", 20.0f);
    }

    static constexpr GraphicsResource::SpriteSheetRow table[] = {{"backdrop", {1, 1}}, {nullptr, {}}};
    ScopedGraphics graphics;
    juce::Component editor;
    ModOscilloscopeParameters node;
    WaveDisplay d;
};

TEST (ModOscilloscope, theEdgesFadeIntoTheBackgroundUnderTheDisplay)
{
    OverlayFixture f;
    // Alpha max(1 - c / F, 1 - (Ws - c) / F) at column c of an overlay Ws pixels wide, F = 20 × s.
    for (const auto scale : {1.0f, 2.0f})
    {
        f.d.frame (scale);
        const auto& overlay = f.d.display->getFeatherImage();
        const auto s = static_cast<int> (scale);
        ASSERT_EQ (overlay.getWidth(), 144 * s);
        ASSERT_EQ (overlay.getHeight(), 66 * s);
        const auto ws = static_cast<float> (overlay.getWidth()), feather = 20.0f * scale;

        for (const auto c : {0, 5 * s, 19 * s, 20 * s, 72 * s, 124 * s, 139 * s, 144 * s - 1})
        {
            const auto column = static_cast<float> (c);
            const auto alpha =
                juce::jlimit (0.0f, 1.0f, juce::jmax (1.0f - column / feather, 1.0f - (ws - column) / feather));
            for (const auto row : {0, 33 * s, 66 * s - 1})
            {
                const auto pixel = overlay.getPixelAt (c, row);
                EXPECT_NEAR (pixel.getAlpha(), alpha * 255.0f, 1.0f) << c << ", " << row << " at " << scale << "x";
                if (alpha >= 0.5f)
                {
                    // The background under that pixel: the display sits at (50, 40) in the editor.
                    const auto under = OverlayFixture::backgroundAt (50 + c / s, 40 + row / s);
                    EXPECT_NEAR (pixel.getRed(), under.getRed(), 2) << c << ", " << row;
                    EXPECT_NEAR (pixel.getGreen(), under.getGreen(), 2) << c << ", " << row;
                }
            }
        }
    }

    // Feather 0: the overlay is there and clear, and the waves reach both edges.
    setPlain (f.node, "paramFeatherWidth", 0.0f);
    f.d.frame();
    EXPECT_TRUE (isTransparent (f.d.display->getFeatherImage()));
}

TEST (ModOscilloscope, theOverlayDrawnByItsEdgesAloneIsTheWholeOverlayPixelForPixel)
{
    // At 1x and 2x each overlay pixel lands on one device pixel and only the edges are drawn. With
    // no wave shown the display draws nothing but the overlay, over nothing: its picture is the
    // overlay itself.
    OverlayFixture f;
    for (int w = 0; w < setSize; ++w)
        setPlain (f.node, waveId (w, "opacity"), 0.0f);

    for (const auto scale : {1.0f, 2.0f})
    {
        f.d.frame (scale);
        const auto image = f.d.frame (scale, 0);
        const auto& overlay = f.d.display->getFeatherImage();
        ASSERT_EQ (image.getWidth(), overlay.getWidth());
        ASSERT_EQ (image.getHeight(), overlay.getHeight());

        int differing = 0, inked = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                differing += image.getPixelAt (x, y) != overlay.getPixelAt (x, y) ? 1 : 0;
                inked += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
            }
        EXPECT_EQ (differing, 0) << "at " << scale << "x";
        EXPECT_GT (inked, 0) << "the edges are drawn";
        EXPECT_TRUE (image.getPixelAt (image.getWidth() / 2, 0).isTransparent()) << "the middle is clear";
    }
}

TEST (ModOscilloscope, theOverlayIsRebuiltOnlyForAnotherWholeFeatherWidthSizeOrDensity)
{
    OverlayFixture f;
    f.d.frame();
    const auto pixelsOf = [&] { return f.d.display->getFeatherImage().getPixelData(); };

    struct Step
    {
        const char* what;
        std::function<void()> change;
        float scale;
        bool rebuilds;
    };
    const Step steps[] = {
        {"nothing changed", [] {}, 1.0f, false},
        {"a width that rounds to the same 20", [&] { setPlain (f.node, "paramFeatherWidth", 20.3f); }, 1.0f, false},
        {"another whole width", [&] { setPlain (f.node, "paramFeatherWidth", 21.0f); }, 1.0f, true},
        {"the other pixel density", [] {}, 2.0f, true},
        {"the same density again", [] {}, 2.0f, false},
        {"another size", [&] { f.d.display->setSize (150, 66); }, 2.0f, true},
        {"another background", [&] { f.d.display->setBackgroundImageName ("backdrop"); }, 2.0f, true},
    };

    for (const auto& step : steps)
    {
        const auto before = pixelsOf();
        step.change();
        f.d.frame (step.scale);
        EXPECT_EQ (pixelsOf() != before, step.rebuilds) << step.what;
    }
}

TEST (ModOscilloscope, withoutParentNameOrSizeThereIsNoOverlayAndTheNextFrameTriesAgain)
{
    struct Case
    {
        const char* missing;
        std::function<void (OverlayFixture&)> remove, restore;
    };
    const Case cases[] = {
        {"a parent", [] (OverlayFixture& f) { f.editor.removeChildComponent (f.d.display.get()); },
         [] (OverlayFixture& f) { f.editor.addAndMakeVisible (*f.d.display); }},
        {"a background name", [] (OverlayFixture& f) { f.d.display->setBackgroundImageName ({}); },
         [] (OverlayFixture& f) { f.d.display->setBackgroundImageName ("backdrop"); }},
        {"a height", [] (OverlayFixture& f) { f.d.display->setSize (144, 0); },
         [] (OverlayFixture& f) { f.d.display->setSize (144, 66); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.missing);
        OverlayFixture f;
        c.remove (f);
        juce::Image image (juce::Image::ARGB, 144, 66, true);
        {
            juce::Graphics g (image);
            f.d.display->paint (g);
        }
        EXPECT_FALSE (f.d.display->getFeatherImage().isValid());

        c.restore (f);
        f.d.frame();
        EXPECT_TRUE (f.d.display->getFeatherImage().isValid());
    }
}

TEST (ModOscilloscope, flatWavesAtRestAreNotRepaintedAndLookTheSameWhenTheyRise)
{
    // Two displays of the same node with the same start phases: one painted every frame, the other
    // left to its timer, which skips the frames that would draw the same flat picture.
    OverlayFixture f;
    for (int w = 0; w < setSize; ++w)
        setPlain (f.node, waveId (w, "amplitude"), 0.0f);
    WaveDisplay painted (f.node, 144, 66);
    painted.display->setTopLeftPosition (50, 40);
    f.editor.addAndMakeVisible (*painted.display);
    painted.display->setBackgroundImageName ("backdrop");
    auto& counter = RepaintCounter::attachTo (*f.d.display);

    const auto tick = [&]
    {
        const auto before = counter.repaints;
        ++f.d.ticks;
        f.d.display->timerCallback();
        painted.frame();
        return counter.repaints - before;
    };

    f.d.frame();
    painted.frame();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ (tick(), 0) << i;

    struct Change
    {
        const char* what;
        std::function<void()> make, undo;
    };
    const Change changes[] = {
        {"a wave's offset", [&] { setPlain (f.node, waveId (1, "yOffset"), 0.5f); },
         [&] { setPlain (f.node, waveId (1, "yOffset"), 0.0f); }},
        {"a wave's opacity", [&] { setPlain (f.node, waveId (2, "opacity"), 0.9f); }, [] {}},
        {"another size", [&] { f.d.display->setSize (140, 66); }, [&] { f.d.display->setSize (144, 66); }},
        {"a preset load", [&] { f.d.load(); }, [] {}},
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        change.make();
        EXPECT_EQ (tick(), 1);
        change.undo();
        // Every frame until the picture has settled again (a load fades for half a second).
        for (int i = 0; i < 16; ++i)
        {
            f.d.frame (1.0f, 0);
            if (f.d.describe() == "s1.00")
                break;
            EXPECT_EQ (tick(), 1);
        }
        EXPECT_EQ (tick(), 0);
    }

    // The resting display kept its waves moving: risen again, both draw the same picture.
    setPlain (f.node, waveId (0, "amplitude"), 0.8f);
    setPlain (f.node, waveId (2, "amplitude"), 0.3f);
    EXPECT_EQ (tick(), 1);
    const auto a = f.d.frame (2.0f, 0), b = painted.frame (2.0f, 0);
    auto differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
    EXPECT_EQ (tick(), 1) << "moving waves are painted every frame";
}

//==============================================================================
/** Korvo Pro's processor, with its Mod module's display node shown in a display of the Pro size. */
struct ModModes : ProNodes
{
    std::unique_ptr<WaveDisplay> d = std::make_unique<WaveDisplay> (waveParameters(), 144, 66);
};

TEST (ModOscilloscope, theModModesDriveTheWavesFromTheDriftControl)
{
    for (int mode = 0; mode < 5; ++mode)
    {
        SCOPED_TRACE ("mode " + juce::String (mode));
        ModModes m;
        m.choose ("ModMode", mode);
        m.set ("paramDrift", 0.0f);
        for (int i = 0; i < 20; ++i)
            m.d->frame();

        // Flat: every wave on the row at H/2, its glow within line and blur of it.
        for (const auto scale : {1.0f, 2.0f})
        {
            const auto rows = inkRows (m.d->frame (scale), scale);
            EXPECT_GE (rows.getStart(), 33.0f - 1.0f - 4.0f - 1.0f);
            EXPECT_LE (rows.getEnd(), 33.0f + 1.0f + 4.0f + 1.0f);
            EXPECT_LT (rows.getStart(), 33.0f);
            EXPECT_GT (rows.getEnd(), 33.0f);
        }

        // Full drift: wave 0 at its mapper's maximum amplitude, 0.5, so over a cycle of frames its
        // crest comes a quarter of the height from the centre.
        m.set ("paramDrift", 1.0f);
        auto& node = *m.pro->sfxModule.modOscilloscopeParameters;
        ASSERT_NEAR (node.waveParameters[0].amplitude->get(), 0.5f, 1.0e-6f);
        showOnlyWaveZero (node);
        auto farthest = 0.0f;
        for (int i = 0; i < 16 * 4; ++i)
        {
            const auto rows = inkRows (m.d->frame(), 1.0f);
            farthest = juce::jmax (farthest, 33.0f - rows.getStart(), rows.getEnd() - 33.0f);
        }
        EXPECT_NEAR (farthest, 66.0f / 4.0f + 1.0f, 1.0f) << "the crest, and half the line's thickness";
    }
}

TEST (ModOscilloscope, aModeChangeCrossFadesOverTheModesFadeTime)
{
    ModModes m;
    m.d->frame();
    ASSERT_EQ (m.d->describe(), "s1.00");
    ASSERT_NEAR (m.pro->sfxModule.modOscilloscopeParameters->fadeTime->get(), 0.5f, 1.0e-6f);

    m.choose ("ModMode", 2);
    drainMessages();
    EXPECT_EQ (m.d->describe(), "a0.00 d1.00");

    // 0.5 s is eight frames of a sixteenth of a second.
    for (int i = 1; i <= 7; ++i)
    {
        m.d->frame();
        const auto fade = static_cast<float> (i) / 8.0f;
        EXPECT_EQ (m.d->describe(), "a" + juce::String (fade, 2) + " d" + juce::String (1.0f - fade, 2)) << i;
    }
    m.d->frame();
    EXPECT_EQ (m.d->describe(), "s1.00");
}

//==============================================================================
TEST (ModOscilloscope, snapshotsInBothProductsSizes)
{
    // At each product's place over Korvo Pro's background (the Mod plug-in's own background does
    // not exist yet), the edges feathered into it.
    ScopedProGraphics graphics;
    ModModes m;
    m.set ("paramDrift", 0.7f);
    ProBackdrop editor;
    auto& display = *m.d->display;
    editor.addAndMakeVisible (display);
    display.setBackgroundImageName ("pro-background");

    struct Place
    {
        const char* name;
        juce::Rectangle<int> bounds;
    };
    for (const auto place : {Place{"pro", {739, 246, 144, 66}}, Place{"mod", {560, 117, 300, 136}}})
    {
        display.setBounds (place.bounds);
        for (int i = 0; i < 8; ++i)
            m.d->frame();
        for (const auto scale : {1.0f, 2.0f})
        {
            const auto image = editor.snapshotOf (display, scale);
            EXPECT_EQ (image.getWidth(), place.bounds.getWidth() * static_cast<int> (scale));
            EXPECT_TRUE (display.getFeatherImage().isValid());
            keepSnapshot (image, juce::String ("mod-oscilloscope-") + place.name + "@" +
                                     juce::String (static_cast<int> (scale)) + "x");
        }
    }
}
} // namespace

} // namespace mod_oscilloscope_tests
