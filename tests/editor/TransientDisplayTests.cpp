// The transient display: the simulated gain curve and its ranges, the marker's place from the
// shaper's counter, the repaints its timer asks for, and the real Dynamics modes driving it from
// another thread.

#include "editor/DisplayTestSupport.h"
#include "editor/ModOscilloscope.h"
#include "editor/TransientDisplay.h"
#include "modules/ModuleGraphs.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace transient_display_tests
{

using namespace testing_support;
using node_testing::setPlain;

namespace
{
float dB (float decibels) { return std::pow (10.0f, decibels / 20.0f); }

struct Fixture
{
    explicit Fixture (int width = 128, int height = 40)
    {
        display.setSize (width, height);
        display.setVisible (true);
    }

    /** What the timer does once a frame has gone by: the repaint it asks for, painted. */
    int tick()
    {
        const auto before = counter.repaints;
        display.timerCallback();
        const auto asked = counter.repaints - before;
        if (asked > 0)
            paint();
        return asked;
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
        {
            juce::Graphics g (image);
            display.paint (g);
        }
        return image;
    }

    /** A gain the curve was drawn at, read back through the vertical mapping: linear scale. */
    float gainAtY (float y) const
    {
        const auto lineWidth = parameters.lineWidth->get();
        const auto plot = static_cast<float> (display.getHeight()) - lineWidth;
        const auto lo = dB (parameters.gainMin->get()), hi = dB (parameters.gainMax->get());
        const auto position = 1.0f - (y - lineWidth / 2.0f) / plot;
        return lo + std::pow (position, 1.0f / parameters.gainSkew->get()) * (hi - lo);
    }

    kwfx::TransientShaper shaper;
    TransientDisplayParameters parameters;
    TransientDisplay display{shaper, parameters};
    RepaintCounter& counter = RepaintCounter::attachTo (display);
};

//==============================================================================
TEST (TransientDisplay, theCurveFollowsTheShapersGainStagesInsideARangeThatHoldsUnity)
{
    struct Case
    {
        const char* what;
        float attackDb, sustainDb, attackMs, sustainMs;
        bool autoRange;
        float lineWidth;
        int width;
        std::function<void (const Fixture&)> check;
    };

    const Case cases[] = {
        {"unity gains on an auto range: a flat line at about half height", 0.0f, 0.0f, 50.0f, 200.0f, true, 4.0f, 128,
         [] (const Fixture& f)
         {
             // The range is widened to 0.99 .. 1.01, in decibels; unity sits a hair above its middle.
             for (const auto& p : f.display.getCurvePoints())
                 ASSERT_NEAR (p.y, 2.0f + 36.0f / 2.0f, 36.0f * 0.01f);
             EXPECT_NEAR (f.display.getUnityLineY(), 20.0f, 0.5f);
         }},
        {"speeds at or below 0.001 ms settle after the first point", 12.0f, -6.0f, 0.001f, 0.0f, false, 4.0f, 128,
         [] (const Fixture& f)
         {
             const auto& points = f.display.getCurvePoints();
             EXPECT_LT (points[0].y, points[1].y) << "the attack level, then the sustain level";
             for (int i = 2; i < points.size(); ++i)
                 ASSERT_EQ (points[i].y, points[1].y) << i;
         }},
        {"attack below unity and sustain above it: the range spans both and holds unity", -12.0f, 6.0f, 50.0f, 200.0f,
         true, 4.0f, 128,
         [] (const Fixture& f)
         {
             float top = 1.0e9f, bottom = -1.0e9f;
             for (const auto& p : f.display.getCurvePoints())
             {
                 top = juce::jmin (top, p.y);
                 bottom = juce::jmax (bottom, p.y);
             }
             EXPECT_NEAR (top, 2.0f, 1.0e-3f) << "the sustain level at the top";
             EXPECT_NEAR (bottom, 38.0f, 1.0e-3f) << "the attack level at the bottom";
             EXPECT_GT (f.display.getUnityLineY(), top);
             EXPECT_LT (f.display.getUnityLineY(), bottom);
         }},
        {"a line as wide as the view: one point at the inset", 6.0f, 0.0f, 50.0f, 200.0f, false, 10.0f, 8,
         [] (const Fixture& f)
         {
             ASSERT_EQ (f.display.getCurvePoints().size(), 1);
             EXPECT_EQ (f.display.getCurvePoints()[0].x, 5.0f);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f (c.width, 40);
        setPlain (f.shaper, "paramAttackGain", dB (c.attackDb));
        setPlain (f.shaper, "paramSustainGain", dB (c.sustainDb));
        setPlain (f.shaper, "paramAttackSpeed", c.attackMs);
        setPlain (f.shaper, "paramSustainSpeed", c.sustainMs);
        setPlain (f.parameters, "paramAutoGainRange", c.autoRange ? 1.0f : 0.0f);
        setPlain (f.parameters, "paramLineWidth", c.lineWidth);
        f.display.updateCurve();

        // N = the whole part of (w - L), plus one, at x = i + L / 2; it starts with the step from
        // the sustain level.
        const auto n = static_cast<int> (juce::jmax (0.0f, static_cast<float> (c.width) - c.lineWidth)) + 1;
        ASSERT_EQ (f.display.getCurvePoints().size(), n);
        EXPECT_EQ (f.display.getCurvePoints()[n - 1].x, static_cast<float> (n - 1) + c.lineWidth / 2.0f);
        EXPECT_EQ (f.display.getCurvePath().getBounds().getX(), c.lineWidth / 2.0f);
        c.check (f);
    }
}

TEST (TransientDisplay, theAttackExcessHalvesEveryAttackSpeed)
{
    // 400 points over 1 s on a skewed linear scale from -12 dB to +12 dB: 50 ms is 20 points.
    Fixture f (400, 100);
    setPlain (f.parameters, "paramScaleType", 0.0f);
    setPlain (f.parameters, "paramLineWidth", 0.0f);
    setPlain (f.parameters, "paramGainSkew", 2.0f);
    setPlain (f.shaper, "paramAttackGain", dB (12.0f));
    setPlain (f.shaper, "paramSustainGain", 1.0f);
    setPlain (f.shaper, "paramAttackSpeed", 50.0f);
    f.display.updateCurve();

    const auto& points = f.display.getCurvePoints();
    ASSERT_EQ (points.size(), 401);
    const auto excess = [&] (int i) { return f.gainAtY (points[i].y) - 1.0f; };
    EXPECT_NEAR (excess (0), dB (12.0f) - 1.0f, 1.0e-3f);
    EXPECT_NEAR (excess (20) / excess (0), 0.5f, 0.005f);
    EXPECT_NEAR (excess (40) / excess (0), 0.25f, 0.005f);
}

//==============================================================================
TEST (TransientDisplay, theMarkerStandsWhereTheCounterSaysAlongTheViewsWidth)
{
    // 128 points wide, a 4-point line (125 curve points), 1 s axis, 1024 samples a second: the
    // marker's index is w × t / envTime = count / 8, halves to even. It runs on the view's width,
    // so it leaves the 125 points before the axis ends (as the curve's own formula has it).
    struct Case
    {
        double sampleRate;
        std::int64_t count;
        bool debugCircle;
        int index; // -1: no marker
        const char* why;
    };
    const Case cases[] = {
        {0.0, 0, false, -1, "no sample rate yet: no time scale"},
        {0.0, 4000, false, -1, "no sample rate yet, a count from before"},
        {-1.0, 8, false, -1, "a negative rate"},
        {1024.0, kwfx::TransientShaper::noTransientSeen, false, -1, "no transient yet"},
        {1024.0, 0, false, 0, "a transient just now"},
        {1024.0, 512, false, 64, "half the axis"},
        {1024.0, 20, false, 2, "2.5 rounds to even"},
        {1024.0, 28, false, 4, "3.5 rounds to even"},
        {1024.0, 992, false, 124, "the last curve point"},
        {1024.0, 1000, false, -1, "past the last point, still inside the axis"},
        {1024.0, 1024, false, -1, "the end of the axis"},
        {0.0, 0, true, 64, "the parked debug circle needs no rate"},
        {1024.0, kwfx::TransientShaper::noTransientSeen, true, 64, "the debug circle parks at half the axis"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        Fixture f (128, 40);
        f.shaper.sampleRate = c.sampleRate;
        f.shaper.samplesSinceTrigger = c.count;
        setPlain (f.parameters, "paramShowDebugCircle", c.debugCircle ? 1.0f : 0.0f);
        const auto picture = f.paint();
        EXPECT_EQ (f.display.getMarkerIndex(), c.index);

        // The same display with no marker to draw: the pictures differ only where the marker and
        // its shadow stand, around the curve point at its index, and not at all without one.
        f.shaper.samplesSinceTrigger = kwfx::TransientShaper::noTransientSeen;
        setPlain (f.parameters, "paramShowDebugCircle", 0.0f);
        const auto withoutMarker = f.paint();
        juce::Rectangle<int> changed;

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (picture.getPixelAt (x, y) != withoutMarker.getPixelAt (x, y))
                    changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({x, y, 1, 1});

        if (c.index < 0)
        {
            EXPECT_TRUE (changed.isEmpty()) << "drawn at " << changed.toString();
        }
        else
        {
            const auto point = f.display.getCurvePoints()[c.index].toInt();
            EXPECT_TRUE (changed.expanded (1).contains (point))
                << "drawn at " << changed.toString() << ", the point at " << point.toString();
            if (changed.getX() > 0 && changed.getRight() < picture.getWidth())
                EXPECT_NEAR (changed.getCentreX(), point.x, 2) << "drawn at " << changed.toString();
        }
    }
}

TEST (TransientDisplay, repaintsWhileTheMarkerRunsAndOneFrameMore)
{
    Fixture f (128, 40);
    f.shaper.sampleRate = 1024.0;

    // Nothing happened: one frame clears the marker the display starts with, then nothing.
    EXPECT_EQ (f.tick(), 1);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ (f.tick(), 0) << i;

    // A transient: every frame until the count passes the axis, then one frame to clear it.
    f.shaper.samplesSinceTrigger = 100;
    EXPECT_EQ (f.tick(), 1);
    EXPECT_EQ (f.display.getMarkerIndex(), juce::roundToInt (100.0 / 8.0));
    f.shaper.samplesSinceTrigger = 600;
    EXPECT_EQ (f.tick(), 1);
    EXPECT_EQ (f.display.getMarkerIndex(), 75);

    // A new transient mid-run sends the marker back to the start.
    f.shaper.samplesSinceTrigger = 16;
    EXPECT_EQ (f.tick(), 1);
    EXPECT_EQ (f.display.getMarkerIndex(), 2);

    f.shaper.samplesSinceTrigger = 1024;
    EXPECT_EQ (f.tick(), 1) << "the frame that clears the marker";
    EXPECT_EQ (f.display.getMarkerIndex(), -1);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ (f.tick(), 0) << i;

    f.shaper.samplesSinceTrigger = 0;
    EXPECT_EQ (f.tick(), 1) << "and again with the next transient";

    // The debug circle keeps the frames coming.
    f.shaper.samplesSinceTrigger = kwfx::TransientShaper::noTransientSeen;
    setPlain (f.parameters, "paramShowDebugCircle", 1.0f);
    f.tick();
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ (f.tick(), 1) << i;
}

TEST (TransientDisplay, parameterChangesOnAnyThreadRebuildTheCurveOnTheNextFrame)
{
    Fixture f (128, 40);
    f.shaper.sampleRate = 1024.0;
    f.tick();
    const auto before = f.display.getCurvePoints().getFirst().y;

    // On another thread (as a mapper following an automated control), allocating nothing there.
    auto& attackGain = node_testing::parameter (f.shaper, "paramAttackGain");
    auto& gainMax = node_testing::parameter (f.parameters, "paramGainMax");
    std::size_t allocations = 1;
    std::thread automation (
        [&]
        {
            ScopedAllocationCounter counter;
            attackGain.setValueNotifyingHost (attackGain.convertTo0to1 (dB (9.0f)));
            gainMax.setValueNotifyingHost (gainMax.convertTo0to1 (24.0f));
            allocations = counter.count();
        });
    automation.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (f.display.getCurvePoints().getFirst().y, before) << "not rebuilt there";

    EXPECT_EQ (f.tick(), 1) << "the rebuilt curve is painted";
    const auto expected = (1.0f - (9.0f + 12.0f) / (24.0f + 12.0f)) * 36.0f + 2.0f;
    EXPECT_NEAR (f.display.getCurvePoints().getFirst().y, expected, 1.0e-3f);
    EXPECT_EQ (f.tick(), 0) << "once";
}

//==============================================================================
TEST (Displays, goneDisplaysHearNothingWhileModesAndControlsMoveOnAnotherThread)
{
    ProNodes nodes;
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread host (
        [&]
        {
            for (int i = 0; !stop; ++i)
            {
                const auto x = static_cast<float> (i % 10) / 10.0f;
                nodes.set ("paramDrift", x);
                nodes.set ("paramTransient", x);
                nodes.set ("paramTransientShape", 1.0f - x);
                nodes.choose ("ModMode", i % 5);
                nodes.choose ("DynamicsMode", i % 6);
                ++rounds;
            }
        });

    {
        ModOscilloscope waves (nodes.waveParameters());
        TransientDisplay transient (nodes.shaper(), nodes.transientParameters());
        waves.setSize (144, 66);
        transient.setSize (60, 24);
        const auto until = rounds + 20;
        ASSERT_TRUE (pumpUntil ([&] { return rounds >= until; }));
    }

    // Loads posted for the displays, and parameter changes, keep coming after they are gone.
    const auto until = rounds + 20;
    EXPECT_TRUE (pumpUntil ([&] { return rounds >= until; }));
    stop = true;
    host.join();
    drainMessages();
}

TEST (Displays, automatingTheirControlsAllocatesNothingOnTheAutomatingThread)
{
    ProNodes nodes;
    ModOscilloscope waves (nodes.waveParameters());
    TransientDisplay transient (nodes.shaper(), nodes.transientParameters());

    // Looked up before, as a host holds its parameters.
    auto* const state = nodes.pro->getParameterState();
    auto* const drift = state->getParameter ("paramDrift");
    auto* const amount = state->getParameter ("paramTransient");
    auto* const shape = state->getParameter ("paramTransientShape");

    std::size_t allocations = 1;
    std::thread automation (
        [&]
        {
            ScopedAllocationCounter counter;
            for (int i = 0; i < 100; ++i)
            {
                const auto x = static_cast<float> (i % 10) / 10.0f;
                drift->setValueNotifyingHost (x);
                amount->setValueNotifyingHost (x);
                shape->setValueNotifyingHost (1.0f - x);
            }
            allocations = counter.count();
        });
    automation.join();
    drainMessages();
    EXPECT_EQ (allocations, 0u);
}

//==============================================================================
TEST (TransientDisplay, snapshotsInBothProductsSizes)
{
    // The Dynamics mode's look with a transient a fifth of the way along its axis, at each
    // product's place over Korvo Pro's background (the transient plug-in's own does not exist yet).
    ScopedProGraphics graphics;
    ProNodes nodes;
    nodes.set ("paramTransient", 0.9f);
    TransientDisplay display (nodes.shaper(), nodes.transientParameters());
    ProBackdrop editor;
    editor.addAndMakeVisible (display);

    struct Place
    {
        const char* name;
        juce::Rectangle<int> bounds;
    };
    for (const auto place : {Place{"pro", {290, 257, 60, 24}}, Place{"transient", {345, 147, 354, 86}}})
    {
        display.setBounds (place.bounds);
        nodes.shaper().samplesSinceTrigger =
            static_cast<std::int64_t> (nodes.transientParameters().envTime->get() * 0.2f * 48000.0f);
        for (const auto scale : {1.0f, 2.0f})
        {
            const auto image = editor.snapshotOf (display, scale);
            EXPECT_GE (display.getMarkerIndex(), 0);
            keepSnapshot (image, juce::String ("transient-display-") + place.name + "@" +
                                     juce::String (static_cast<int> (scale)) + "x");
        }
    }
}
} // namespace

} // namespace transient_display_tests
