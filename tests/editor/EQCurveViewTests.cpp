// The EQ curve as a user works it, through the window's peer: handles hovered, dragged and reset
// with one undo step and balanced host gestures each; the response drawn at the display's density
// where the filter formulas put it, rendered again only when a filter or the size changed.

#include "editor/ToneAreaFixture.h"

#include "dsp/IIRFilter.h"
#include "support/TestHelpers.h"
#include "ui/ValueEditor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace eq_curve_view_tests
{

using namespace testing_support;

namespace
{
/** The Tone area on the desktop, driven through its window's peer. */
struct CurveScene : ToneArea
{
    CurveScene()
    {
        editor.setVisible (true);
        editor.addToDesktop (0);
        mouse = std::make_unique<PeerMouse> (editor);
    }

    ~CurveScene()
    {
        mouse.reset();
        editor.removeFromDesktop();
    }

    /** A point in the curve's own coordinates, as the window sees it. */
    juce::Point<float> at (juce::Point<float> inCurve) const { return inCurve + curve->getPosition().toFloat(); }

    juce::Point<float> handle (int band)
    {
        curve->updateHandles();
        return curve->handlePositions[static_cast<size_t> (band)];
    }

    TargetedUndoManager& manager() { return *undo.getUndoManager(); }

    std::unique_ptr<PeerMouse> mouse;
};

/** The handles' resting geometry in the 258 x 80 view: centres at (i + 0.5) x 258 / 5, a span of
    0.4 x 258 / 5 for a frequency offset of 1, and 0 dB half-way down the 72 px between the insets. */
constexpr float viewWidth = 258.0f, viewHeight = 80.0f;
constexpr float span = 0.4f * viewWidth / 5.0f;
float centreX (int band) { return (static_cast<float> (band) + 0.5f) * viewWidth / 5.0f; }
float handleY (float gainValue) { return 4.0f + (1.0f - (gainValue + 1.0f) / 2.0f) * (viewHeight - 8.0f); }

juce::String bandNames (CurveScene& scene, int band)
{
    return scene.frequency (band).getName (1024) + " / " + scene.gain (band).getName (1024);
}
} // namespace

TEST (EQCurveView, thePointerHoversTheNearestHandleWithinFifteenPixelsAndTheLowerBandOnATie)
{
    struct Case
    {
        const char* why;
        float x, y;
        int hovered;
        bool sharedCentre = false; // bands 1 and 2 given one centre, so their handles coincide
    };
    const Case cases[] = {
        {"on band 2's handle", centreX (2), handleY (0), 2},
        {"14.9 px left of band 0", centreX (0) - 14.9f, handleY (0), 0},
        {"exactly 15 px below band 1: no hit", centreX (1), handleY (0) + 15.0f, -1},
        {"half-way between bands 3 and 4: 25.8 px from each", (centreX (3) + centreX (4)) / 2, handleY (0), -1},
        {"two handles in one place: the lower band", 100.0f, handleY (0), 1, true},
        {"near a handle away from its rest: band 4 at +12 dB", centreX (4), handleY (1) + 3.0f, 4},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        CurveScene scene;
        scene.gain (4).setValueNotifyingHost (1.0f);

        if (c.sharedCentre)
            scene.curve->bandCentreX[1] = scene.curve->bandCentreX[2] = 100.0f;

        scene.mouse->move (scene.at ({c.x, c.y}));
        EXPECT_EQ (scene.curve->hoveredHandle, c.hovered);
    }
}

TEST (EQCurveView, aDragMovesBothBandValuesClampedAtTheInsetAndSpanAsOneUndoStep)
{
    struct Case
    {
        const char* why;
        float dx, dy;
        float frequency, gain; // the band's values after the drag
    };
    const Case cases[] = {
        // From the rest at (centre, 40): half a span right is an offset of 0.5; 18 px up is a
        // quarter of the 72 px travel, so n = 0.75, 6 dB, a gain value of 0.5.
        {"half a span right and a quarter up", 0.5f * span, -18.0f, 0.5f, 0.5f},
        {"above the top inset: +12 dB", 0.0f, -60.0f, 0.0f, 1.0f},
        {"below the bottom inset: -12 dB", 0.0f, 60.0f, 0.0f, -1.0f},
        {"two spans right: offset 1", 2.0f * span, 0.0f, 1.0f, 0.0f},
        {"two spans left: offset -1", -2.0f * span, 0.0f, -1.0f, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        CurveScene scene;
        const auto band = 2;
        const auto start = scene.at (scene.handle (band));

        scene.mouse->press (start);
        for (int step = 1; step <= 4; ++step)
            scene.mouse->drag (
                start.translated (c.dx * static_cast<float> (step) / 4.0f, c.dy * static_cast<float> (step) / 4.0f));
        scene.mouse->release (start.translated (c.dx, c.dy));

        EXPECT_NEAR (scene.frequency (band).get(), c.frequency, 1.0e-4f);
        EXPECT_NEAR (scene.gain (band).get(), c.gain, 1.0e-4f);
        EXPECT_EQ (scene.manager().getUndoDescription(), "Drag EQ point " + bandNames (scene, band));

        ASSERT_TRUE (scene.manager().undo());
        EXPECT_EQ (scene.frequency (band).get(), 0.0f) << "one step restores both";
        EXPECT_EQ (scene.gain (band).get(), 0.0f);
        EXPECT_FALSE (scene.manager().canUndo()) << "the whole drag was one step";
    }
}

TEST (EQCurveView, aPressWithoutMovingShowsAndHidesTheBubblesAndRecordsNothing)
{
    CurveScene scene;
    const auto band = 3;
    scene.frequency (band).setValueNotifyingHost (scene.frequency (band).convertTo0to1 (0.37f));
    scene.gain (band).setValueNotifyingHost (scene.gain (band).convertTo0to1 (-0.29f));
    const auto before = std::make_pair (scene.frequency (band).get(), scene.gain (band).get());

    auto* slotBubble = scene.curve->valueEditorSlots[band]->editor.get();
    auto* gainBubble = scene.curve->gainValueEditors[band];
    ASSERT_EQ (slotBubble->getParentComponent(), &scene.editor) << "the slot's bubble lives in the editor";

    scene.mouse->press (scene.at (scene.handle (band)));
    EXPECT_TRUE (slotBubble->isVisible());
    EXPECT_TRUE (gainBubble->isVisible());
    EXPECT_EQ (scene.curve->draggedHandle, band);
    scene.mouse->release (scene.at (scene.handle (band)));

    EXPECT_EQ (std::make_pair (scene.frequency (band).get(), scene.gain (band).get()), before);
    EXPECT_FALSE (scene.manager().canUndo());
    EXPECT_TRUE (slotBubble->isTimerRunning()) << "the bubbles hide 1.5 s after the release";
    EXPECT_TRUE (gainBubble->isTimerRunning());
}

TEST (EQCurveView, aDoubleClickOrAltClickResetsTheBandAsOneNamedStep)
{
    struct Case
    {
        const char* why;
        bool altClick;
        bool awayFromDefaults;
    };
    const Case cases[] = {
        {"double-click, band moved", false, true},
        {"Alt-click, band moved", true, true},
        {"double-click, band at its defaults: nothing to undo", false, false},
        {"Alt-click, band at its defaults", true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        CurveScene scene;
        const auto band = 1;

        if (c.awayFromDefaults)
        {
            scene.frequency (band).setValueNotifyingHost (0.8f);
            scene.gain (band).setValueNotifyingHost (0.1f);
        }

        const auto at = scene.at (scene.handle (band));

        if (c.altClick)
            scene.mouse->click (at, juce::ModifierKeys::altModifier);
        else
            scene.mouse->doubleClick (at);

        EXPECT_EQ (scene.frequency (band).get(), 0.0f);
        EXPECT_EQ (scene.gain (band).get(), 0.0f);
        EXPECT_EQ (scene.curve->draggedHandle, -1);
        EXPECT_EQ (scene.manager().canUndo(), c.awayFromDefaults);

        if (c.awayFromDefaults)
        {
            EXPECT_EQ (scene.manager().getUndoDescription(), "Reset EQ point " + bandNames (scene, band));
            ASSERT_TRUE (scene.manager().undo());
            EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter&> (scene.frequency (band)).getValue(), 0.8f);
            EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter&> (scene.gain (band)).getValue(), 0.1f);
            EXPECT_FALSE (scene.manager().canUndo()) << "the reset alone was recorded";
        }
    }
}

TEST (EQCurveView, hostGesturesArePairedAndNeverNestedWhateverTheMouseDoes)
{
    struct Case
    {
        const char* why;
        std::function<void (CurveScene&, juce::Point<float>)> act;
        const char* expected; // per parameter, frequency and gain alike
    };
    const Case cases[] = {
        {"click", [] (CurveScene& s, juce::Point<float> p) { s.mouse->click (p); }, "()"},
        {"drag",
         [] (CurveScene& s, juce::Point<float> p)
         {
             s.mouse->press (p);
             s.mouse->drag (p.translated (5, -5));
             s.mouse->release (p.translated (5, -5));
         },
         "()"},
        // Press, release, press (its drag), double-click (the reset), release.
        {"double-click", [] (CurveScene& s, juce::Point<float> p) { s.mouse->doubleClick (p); }, "()()()"},
        // Delivered while the second press is still held, as some platforms and later library
        // versions order it: the held press's drag ends before the reset's own pair.
        {"double-click before the second release",
         [] (CurveScene& s, juce::Point<float> p)
         {
             s.mouse->press (p);
             const auto inCurve = p - s.curve->getPosition().toFloat();
             const juce::MouseEvent doubleClick (juce::Desktop::getInstance().getMainMouseSource(), inCurve, {}, 1.0f,
                                                 0.0f, 0.0f, 0.0f, 0.0f, s.curve.get(), s.curve.get(),
                                                 juce::Time::getCurrentTime(), inCurve, juce::Time::getCurrentTime(), 2,
                                                 false);
             s.curve->mouseDoubleClick (doubleClick);
             s.mouse->release (p);
         },
         "()()"},
        {"Alt-click", [] (CurveScene& s, juce::Point<float> p) { s.mouse->click (p, juce::ModifierKeys::altModifier); },
         "()"},
        {"window closed mid-drag",
         [] (CurveScene& s, juce::Point<float> p)
         {
             s.mouse->press (p);
             s.mouse->drag (p.translated (0, 10));
             s.analyser.reset();
             s.curve.reset();
             s.mouse->release (p);
         },
         "()"},
        {"view hidden mid-drag",
         [] (CurveScene& s, juce::Point<float> p)
         {
             s.mouse->press (p);
             s.curve->setVisible (false);
             s.mouse->release (p);
         },
         "()"},
        {"click away from every handle",
         [] (CurveScene& s, juce::Point<float> p) { s.mouse->doubleClick (p.translated (0, 30)); }, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        CurveScene scene;
        const auto band = 0;
        scene.gain (band).setValueNotifyingHost (0.7f);
        GestureRecorder frequency (scene.frequency (band)), gain (scene.gain (band));

        c.act (scene, scene.at (scene.handle (band)));

        EXPECT_EQ (frequency.events, c.expected);
        EXPECT_EQ (gain.events, c.expected);
        EXPECT_LE (frequency.deepest, 1);
        EXPECT_LE (gain.deepest, 1);
    }
}

TEST (EQCurveView, aViewWithoutRoomForItsHandlesIgnoresPressesAndDrawsNothingBroken)
{
    struct Case
    {
        const char* why;
        float bandSpan;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        {"no span", 0.0f, ToneArea::curveBounds},
        {"8 px high: no travel between the insets", span, ToneArea::curveBounds.withHeight (8)},
        {"no width", span, ToneArea::curveBounds.withWidth (0)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        CurveScene scene;
        scene.curve->bandSpanX = c.bandSpan;
        scene.curve->setBounds (c.bounds);
        const auto at = scene.at ({centreX (2), static_cast<float> (c.bounds.getHeight()) / 2.0f});

        scene.mouse->press (at);
        scene.mouse->drag (at.translated (10, -10));
        scene.mouse->release (at.translated (10, -10));
        scene.mouse->click (at, juce::ModifierKeys::altModifier);

        for (int band = 0; band < EQCurveView::numBands; ++band)
        {
            EXPECT_EQ (scene.frequency (band).get(), 0.0f);
            EXPECT_EQ (scene.gain (band).get(), 0.0f);
        }
        EXPECT_FALSE (scene.manager().canUndo());

        if (c.bounds.getWidth() == 0)
        {
            juce::Image image (juce::Image::ARGB, 4, 4, true);
            {
                juce::Graphics g (image);
                scene.curve->paint (g);
            }
            EXPECT_FALSE (scene.curve->curveImage.isValid()) << "no curve without a width";
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "nothing drawn without a width";
        }
    }
}

//==============================================================================
namespace
{
/** The highest row in a column whose alpha is at least half, in the snapshot's pixels; -1 if none. */
int topOpaqueRow (const juce::Image& image, int column)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (column, y).getAlpha() >= 128)
            return y;
    return -1;
}

/** The column where the curve's frequency axis puts a frequency: 20 Hz to 20 kHz, logarithmic. */
float columnOf (double frequency)
{
    return static_cast<float> (std::log (frequency / 20.0) / std::log (1000.0)) * viewWidth;
}

/** The row a level in dB lies on: ±12 dB over the full height. */
float rowOf (float decibels) { return (1.0f - (juce::jlimit (-12.0f, 12.0f, decibels) + 12.0f) / 24.0f) * viewHeight; }
} // namespace

TEST (EQCurveView, theCurveLiesWhereTheFilterResponseAndTheDecibelScalePutItAtBothDensities)
{
    struct Case
    {
        const char* why;
        float peakDecibels; // 0: no filter displayed
        float expectedDecibels;
    };
    const Case cases[] = {
        {"no filter shown: the 0 dB row, half-way down", 0.0f, 0.0f},
        // A peak's gain at its centre frequency is its set gain.
        {"a +6 dB peak at 1 kHz: a quarter of the height from the top", 6.0f, 6.0f},
        {"a +18 dB peak beyond the scale: on the top edge", 18.0f, 12.0f},
        {"a -18 dB dip: on the bottom edge", -18.0f, -12.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        ToneArea area;
        area.showOnlyPeak (5, 1000.0f, c.peakDecibels);

        if (c.peakDecibels == 0.0f)
            area.pro->toneModule.eqBands[5]->getDisplayParameter()->setValueNotifyingHost (0.0f);

        area.tick();

        for (const auto scale : {1.0f, 2.0f})
        {
            SCOPED_TRACE ("at " + juce::String (scale) + "x");
            keepSnapshot (area.curveSnapshot (scale),
                          "eq-curve-peak" + juce::String (c.peakDecibels) + "dB-" + juce::String (scale) + "x");
            // The curve alone, on transparent pixels.
            const auto image = snapshotAt (*area.curve, scale);
            const auto column = juce::roundToInt (columnOf (1000.0) * scale);
            const auto expectedRow = rowOf (c.expectedDecibels) * scale;
            // The 2 px stroke lies centred on the curve; on an edge, only its inner half is drawn.
            EXPECT_NEAR (static_cast<float> (topOpaqueRow (image, column)), std::max (0.0f, expectedRow - 1.0f * scale),
                         1.0f * scale);

            if (c.peakDecibels == 0.0f)
            {
                // The fill between the curve and the 0 dB line has no area: nothing above or
                // below the stroke, away from the handles.
                const auto away = juce::roundToInt (centreX (2) * scale + 12 * scale);
                EXPECT_EQ (image.getPixelAt (away, juce::roundToInt (20 * scale)).getAlpha(), 0) << "above";
                EXPECT_EQ (image.getPixelAt (away, juce::roundToInt (60 * scale)).getAlpha(), 0) << "below";
            }
        }
    }
}

TEST (EQCurveView, theCachedCurveShowsADraggedBandAFilterChangeAndANewSizeAtTheNextTick)
{
    CurveScene scene;
    juce::Image target (juce::Image::ARGB, 258, 80, true);
    auto paint = [&]
    {
        juce::Graphics g (target);
        scene.curve->paint (g);
    };
    auto shown = [&] { return scene.curve->curveImage.createCopy(); };
    // What the view draws from scratch for the designs in force: a new size renders it again.
    auto drawnAfresh = [&]
    {
        const auto bounds = scene.curve->getBounds();
        scene.curve->setSize (bounds.getWidth() + 1, bounds.getHeight());
        paint();
        scene.curve->setBounds (bounds);
        paint();
        return shown();
    };
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    paint();
    const auto first = shown();
    ASSERT_TRUE (same (first, drawnAfresh())) << "the first paint draws the curve";

    const auto handle = scene.at (scene.handle (2));
    scene.mouse->move (handle);
    scene.mouse->press (handle);
    scene.mouse->drag (handle.translated (8, -8));
    scene.mouse->release (handle.translated (8, -8));
    paint();
    scene.tick();
    paint();
    const auto dragged = shown();
    EXPECT_FALSE (same (dragged, first)) << "the dragged band's new design is shown";
    EXPECT_TRUE (same (dragged, drawnAfresh())) << "the dragged band's new design is shown";

    // A band filter's design changes on the message thread: the filter's message, the Tone
    // module's relay and the tick all arrive, and the curve shows it.
    auto* cutoff = &scene.pro->toneModule.eqBands[3]->getCutoffParameter();
    cutoff->setValueNotifyingHost (cutoff->convertTo0to1 (2500.0f));
    drainMessages();
    paint();
    scene.tick();
    paint();
    const auto changed = shown();
    EXPECT_FALSE (same (changed, dragged)) << "a filter change is shown";
    EXPECT_TRUE (same (changed, drawnAfresh())) << "a filter change is shown";

    scene.curve->setSize (200, 60);
    paint();
    EXPECT_EQ (scene.curve->curveImage.getWidth(), 200);
    EXPECT_TRUE (same (shown(), drawnAfresh())) << "a resize draws the curve at the new size";
}

TEST (EQCurveView, theCacheIsKeptAtTheDisplaysPixelDensity)
{
    ToneArea area;
    const auto image = area.curveSnapshot (2.0f);
    EXPECT_EQ (image.getWidth(), 516);
    EXPECT_EQ (area.curve->curveImage.getWidth(), 516);
    EXPECT_EQ (area.curve->curveImage.getHeight(), 160);
}

TEST (EQCurveView, snapshotsOfTheToneAreaWithTheCurveAndTheAnalyserAreKept)
{
    ToneArea area;
    area.gain (1).setValueNotifyingHost (0.8f);
    area.frequency (3).setValueNotifyingHost (0.3f);
    area.gain (3).setValueNotifyingHost (0.25f);
    drainMessages();
    area.tick();
    area.play (1000.0, 0.25f, 200);
    area.analyser->timerCallback();

    for (const auto scale : {1.0f, 2.0f})
    {
        const auto image = area.editor.createComponentSnapshot (ToneArea::areaBounds, true, scale);
        EXPECT_FALSE (hasOpaqueMagenta (image));
        keepSnapshot (image, "tone-area-" + juce::String (scale) + "x");
    }
}

} // namespace eq_curve_view_tests
