// Meter components: readings to drawn bar lengths and sprite frames, the red error drawing, fitting
// the bounds to the bars, repaints (one per tick at most, none while nothing changed), and node
// notifications from other threads reaching the meter only on the message thread.

#include "support/TestHelpers.h"
#include "support/TestNodes.h"
#include "tests/dsp/NodeTestHelpers.h"
#include "ui/UiTestSupport.h"
#include "ui/VolumeMeters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace meter_tests
{

using namespace testing_support;

namespace
{
// Sample rate and block length for every MeterNode: prepare receives both, and each feed builds a
// buffer of blockSize samples per channel.
constexpr double rate = 48000.0;
constexpr int blockSize = 64;
// barColour is set as the meter colour wherever a test compares pixels with it. red is compared
// against whole bar rectangles, so a test expecting red needs every pixel of the rectangle to be
// that exact colour.
const juce::Colour barColour (0xff336699);
const juce::Colour red (0xffff0000);

/** A meter node whose reading is exactly the last sample fed to it: a linear scale from 0 to its
    default maximum of exactly 1 (kept as constructed, never set through the normalised value), no
    attack, hold or release, and a clock that stands still so nothing decays between blocks. */
struct MeterNode
{
    // The owner and a clock that always returns the same count are set before prepare. The timing
    // parameters are set after it. With no elapsed time between blocks, nothing decays.
    MeterNode()
    {
        node.setPluginProcessor (&owner, false);
        node.setMillisecondClock ([] { return juce::uint32 (100000); });
        node_testing::prepare (node, rate, blockSize);

        // Zero attack, hold and release let a reading follow the last block directly, with no
        // smoothing across blocks.
        for (const char* id : {"attack", "hold", "release"})
            node_testing::setPlain (node, id, 0.0f);

        // Scale mode 0 and a minimum of 0, with the default maximum of 1, make a reading equal to
        // the level fed. The first test asserts this before relying on it.
        node_testing::setPlain (node, "scaleMode", 0.0f);
        node_testing::setPlain (node, "min", 0.0f);
    }

    /** Left channel at `left`, right at `right`: one block of constant samples. */
    void feed (float left, float right)
    {
        // The generator receives a channel and a sample index. It ignores the sample index, so
        // each channel holds one constant value for the whole block.
        auto buffer = node_testing::makeBuffer (2, blockSize, [=] (int ch, int) { return ch == 0 ? left : right; });
        juce::MidiBuffer midi;
        node.processBlock (buffer, midi);
    }

    // Both channels get the same value, so a bar reading either channel sees `level`.
    void feed (float level) { feed (level, level); }

    /** Minimum above maximum: the display range is empty. */
    void makeRangeInvalid() { node_testing::setPlain (node, "min", 2.0f); }

    // The node is given this owner's address in the constructor. Declaring owner first means it is
    // constructed before node and destroyed after it.
    FakeNodeOwner owner;
    kwfx::VolumeMeter node{kwfx::VolumeMeter::signalLevel, {}};
};

/** Counts the repaints a component asks for, and those asked for off the message thread: JUCE
    hands every repaint of a visible component to its cached image first. */
struct RepaintCounter : public juce::CachedComponentImage
{
    // Only the invalidation calls matter here. The other overrides do nothing, so the cache draws
    // nothing of its own.
    void paint (juce::Graphics&) override {}
    // Whole-component and partial repaints go through record alike, so each request counts once,
    // whatever its area.
    bool invalidateAll() override { return record(); }
    bool invalidate (const juce::Rectangle<int>&) override { return record(); }
    void releaseResources() override {}

    // record runs on whichever thread asked for the repaint. The message-thread check is therefore
    // made at the call itself, and both counters are atomic.
    bool record()
    {
        ++repaints;

        // Tests expect this to stay 0: any count here means a repaint was requested from a thread
        // other than the message thread.
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offMessageThread;

        return true;
    }

    // Atomic because the thread tests run parameter changes on a loader thread, and those changes
    // might reach record there.
    std::atomic<int> repaints{0}, offMessageThread{0};
};

/** Installs a counter on a visible component (which owns it) and returns it. */
RepaintCounter& countRepaints (juce::Component& component)
{
    // Plain new is used because setCachedComponentImage hands the object to the component. The
    // reference stays valid while the component keeps it. The component is made visible first,
    // because a hidden component's repaints are not handed to its image.
    auto* counter = new RepaintCounter();
    component.setVisible (true);
    component.setCachedComponentImage (counter);
    return *counter;
}

// At a scale of 1, one image pixel is one unit of component coordinates, so tests can index pixels
// directly with the bar rectangles.
juce::Image paintAt1x (juce::Component& component) { return snapshotAt (component, 1.0f); }

// The pixel's alpha, from 0 to 1, is read as how much of that pixel the bar covers.
float coverage (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getFloatAlpha(); }

// Exact colour equality on every pixel of the half-open area. An empty area has no pixels to
// check, so it returns true.
bool allPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != colour)
                return false;

    return true;
}

// A pixel the paint never touched stays fully transparent black in the snapshot.
bool nothingDrawn (const juce::Image& image, juce::Rectangle<int> area)
{
    return allPixels (image, area, juce::Colours::transparentBlack);
}
} // namespace

//==============================================================================
TEST (SimpleMultiVolumeMeter, aReadingDrawsABarOfThatLengthGrowingFromItsEdge)
{
    {
        // This scoped block checks the precondition the rest of the test depends on: a stored
        // range of exactly 0 to 1, so that a reading equals the level fed.
        MeterNode source;
        const auto stored = [&] (const char* id)
        { return dynamic_cast<juce::AudioParameterFloat&> (node_testing::parameter (source.node, id)).get(); };
        ASSERT_EQ (stored ("min"), 0.0f);
        ASSERT_EQ (stored ("max"), 1.0f) << "readings equal the levels fed";
    }

    // Bars are drawn with round ends; along the bar's centre line the rounding takes nothing off,
    // so the covered length there is the bar's length (anti-aliased edges: within a pixel).
    struct Case
    {
        int direction;
        juce::Rectangle<int> area;
        float level;
        const char* why;
    };

    // Directions as the cases and the checks below use them: 0 grows from the left, 1 from the
    // right, 2 from the top and 3 from the bottom. Each area is 5 pixels thick.
    const Case cases[] = {
        {3, {4, 2, 5, 60}, 0.5f, "from the bottom, half way"},
        {3, {4, 2, 5, 60}, 1.0f, "from the bottom, full"},
        {3, {4, 2, 5, 60}, 0.25f, "from the bottom, a quarter"},
        {2, {4, 2, 5, 60}, 0.75f, "from the top"},
        {0, {2, 4, 60, 5}, 0.5f, "from the left"},
        {1, {2, 4, 60, 5}, 0.3f, "from the right"},
        {1, {2, 4, 60, 5}, 1.0f, "from the right, full"},
    };

    for (const auto& c : cases)
    {
        // A fresh node and meter for each case, so no reading or stored level carries over.
        MeterNode source;
        SimpleMultiVolumeMeter<1> meter;
        meter.setBounds (0, 0, 70, 70);
        meter.setColour (DulpLookAndFeel::meterColourId, barColour);
        // The bar's area is written after setBounds, inside the 70 x 70 component.
        meter.meterBounds[0] = c.area;
        meter.setDirection (0, c.direction);
        meter.setMeter (0, &source.node, 0);

        source.feed (c.level);
        // Calling the timer callback directly polls the node once. The test then checks that the
        // reading was copied into the bar's level.
        meter.timerCallback();
        // Exact equality holds because the linear 0-to-1 scale maps each level to itself.
        ASSERT_EQ (meter.bars[0].level, c.level) << c.why;

        const auto image = paintAt1x (meter);
        const auto horizontal = c.direction == 0 || c.direction == 1;
        const auto along = horizontal ? c.area.getWidth() : c.area.getHeight();
        // For example, the quarter case along a height of 60 expects 15 pixels, and 0.3 from the
        // right across a width of 60 expects 18.
        const auto expectedLength = c.level * static_cast<float> (along); // L x w or L x h

        // Sum the coverage along the centre line, from the edge the bar grows from.
        float drawnLength = 0.0f;
        // A vertical bar is walked down its centre column. For area {4, 2, 5, 60} that is x = 6,
        // with y from 2 to 61.
        for (int i = 0; i < along; ++i)
        {
            const auto x = horizontal ? c.area.getX() + i : c.area.getCentreX();
            const auto y = horizontal ? c.area.getCentreY() : c.area.getY() + i;
            drawnLength += coverage (image, x, y);
        }
        // A tolerance of one pixel allows for the partly covered pixel at the bar's moving end.
        EXPECT_NEAR (drawnLength, expectedLength, 1.0f) << c.why;

        // The pixel at the growing edge is covered, the one at the far edge is not (unless full).
        const auto startsAtFarEdge = c.direction == 1 || c.direction == 3;
        const auto first = horizontal ? juce::Point<int> (c.area.getX(), c.area.getCentreY())
                                      : juce::Point<int> (c.area.getCentreX(), c.area.getY());
        const auto last = horizontal ? juce::Point<int> (c.area.getRight() - 1, c.area.getCentreY())
                                     : juce::Point<int> (c.area.getCentreX(), c.area.getBottom() - 1);
        const auto grows = startsAtFarEdge ? last : first;
        const auto far = startsAtFarEdge ? first : last;
        EXPECT_GT (coverage (image, grows.x, grows.y), 0.5f) << c.why;
        // Stepping in from the growing edge by the bar's thickness passes the round end. For
        // direction 3 in {4, 2, 5, 60}, the growing pixel is (6, 61) and the inner pixel is (6,
        // 56), which must be solid bar colour.
        const auto inward = (startsAtFarEdge ? -1 : 1) * (horizontal ? c.area.getHeight() : c.area.getWidth());
        const auto inner = horizontal ? grows.translated (inward, 0) : grows.translated (0, inward);
        EXPECT_EQ (image.getPixelAt (inner.x, inner.y), barColour) << "past the round end: " << c.why;
        // A full bar reaches the far edge, so the far pixel is checked for emptiness only below a
        // level of 1.
        if (c.level < 1.0f)
            EXPECT_EQ (coverage (image, far.x, far.y), 0.0f) << c.why;

        // The strip starts one column past the bar's right edge and runs to the component's edge.
        // For {4, 2, 5, 60}, getRight is 9, so the strip is x 10 to 69. Only the area to the right
        // of the bar is checked.
        EXPECT_TRUE (nothingDrawn (image, {c.area.getRight() + 1, 0, 70 - c.area.getRight() - 1, 70}))
            << "nothing outside the bar's rectangle: " << c.why;
    }
}

TEST (SimpleMultiVolumeMeter, aBarShorterThanItIsThickIsNotDrawnAndAnUnknownDirectionFillsOnlyTallAreas)
{
    struct Case
    {
        int direction;
        juce::Rectangle<int> area;
        float level;
        bool drawn;
        const char* why;
    };

    // A bar is drawn only once its length reaches its thickness: 0.1 x 40 = 4 meets a thickness of
    // 4, while 0.05 x 40 = 2 does not. Directions outside 0 to 3 fill a taller-than-wide area
    // whatever the level, and draw nothing in a wider area.
    const Case cases[] = {
        {0, {0, 0, 40, 4}, 0.0f, false, "a reading of 0 draws nothing"},
        {3, {0, 0, 4, 40}, 0.0f, false, "a reading of 0 draws nothing, vertically too"},
        {0, {0, 0, 40, 4}, 0.05f, false, "L x w = 2 is below the height 4"},
        {0, {0, 0, 40, 4}, 0.1f, true, "L x w = 4 equals the height: drawn"},
        {2, {0, 0, 4, 40}, 0.075f, false, "L x h = 3 is below the width 4"},
        {2, {0, 0, 4, 40}, 0.125f, true, "L x h = 5 is above the width 4"},
        {7, {0, 0, 4, 40}, 0.0f, true, "direction 7 fills a tall area whatever the level"},
        {-1, {0, 0, 4, 40}, 0.5f, true, "direction -1 fills a tall area"},
        {7, {0, 0, 40, 4}, 1.0f, false, "direction 7 draws nothing in a wide area"},
    };

    for (const auto& c : cases)
    {
        MeterNode source;
        SimpleMultiVolumeMeter<1> meter;
        meter.setBounds (0, 0, 40, 40);
        meter.setColour (DulpLookAndFeel::meterColourId, barColour);
        meter.meterBounds[0] = c.area;
        meter.setDirection (0, c.direction);
        meter.setMeter (0, &source.node, 0);
        source.feed (c.level);
        meter.timerCallback();

        const auto image = paintAt1x (meter);
        // The whole component is checked, so a pixel drawn anywhere counts as drawn.
        EXPECT_EQ (!nothingDrawn (image, meter.getLocalBounds()), c.drawn) << c.why;

        // For an unknown direction, the centre pixel of the tall area must be solid. This shows
        // the fill does not follow the level: direction 7 at level 0 still colours (2, 20) of {0,
        // 0, 4, 40}.
        if (c.drawn && (c.direction < 0 || c.direction > 3))
            EXPECT_EQ (image.getPixelAt (c.area.getCentreX(), c.area.getCentreY()), barColour) << c.why;
    }
}

TEST (SimpleMultiVolumeMeter, aBarWithoutASourceAnInvalidRangeOrAnUndrawableLevelIsSolidRed)
{
    enum Fault
    {
        none,
        noNode,
        invalidRange,
        storedLevel
    };

    struct Case
    {
        Fault fault;
        float level;
        bool red;
        const char* why;
    };

    // These levels are written straight into the bar below, bypassing the node, so paint also sees
    // values no reading gives: NaN, -0.25 and 1.5.
    const Case cases[] = {
        {none, 0.5f, false, "a valid reading draws a bar"},
        {noNode, 0.5f, true, "no node"},
        {invalidRange, 0.5f, true, "minimum not below maximum"},
        {storedLevel, std::numeric_limits<float>::quiet_NaN(), true, "a level that is not a number"},
        {storedLevel, -0.25f, true, "a level below 0"},
        {storedLevel, 1.5f, true, "a level above 1"},
        {storedLevel, 1.0f, false, "a level of exactly 1 is drawable"},
    };

    for (const auto& c : cases)
    {
        MeterNode source;
        SimpleMultiVolumeMeter<2> meter;
        meter.setBounds (0, 0, 30, 60);
        meter.setColour (DulpLookAndFeel::meterColourId, barColour);
        // Bar 0 covers x 2 to 7 and bar 1 covers x 20 to 25, leaving x 8 to 19 empty between them.
        meter.meterBounds = {juce::Rectangle<int> (2, 5, 6, 50), juce::Rectangle<int> (20, 5, 6, 50)};
        // Bar 1 is set before any fault is applied, so it has the node even in the noNode case.
        meter.setMeter (1, &source.node, 1); // the other bar reads the node throughout

        if (c.fault != noNode)
            meter.setMeter (0, &source.node, 0);
        if (c.fault == invalidRange)
            source.makeRangeInvalid();

        // No timer callback runs, so paint uses exactly these stored levels.
        meter.bars[0].level = c.level;
        meter.bars[1].level = 0.5f;

        const auto image = paintAt1x (meter);
        // allPixels needs every pixel of bar 0's rectangle to be red, so the error drawing must be
        // a solid fill, not a red bar of some length.
        EXPECT_EQ (allPixels (image, meter.meterBounds[0], red), c.red) << c.why;
        // {8, 0, 12, 60} is exactly the gap between the two rectangles.
        EXPECT_TRUE (nothingDrawn (image, {8, 0, 12, 60})) << "red stays inside the bar's rectangle: " << c.why;

        // The second bar shares the node: only the node's range makes it red too.
        EXPECT_EQ (allPixels (image, meter.meterBounds[1], red), c.fault == invalidRange) << c.why;
    }
}

TEST (SimpleMultiVolumeMeter, everyBarIsRedBeforeItsSourceIsSetAndShowsLevelsOnceTheRangeIsValidAgain)
{
    MeterNode source; // nodes outlive the meters that read them
    SimpleMultiVolumeMeter<4> meter;
    meter.setBounds (0, 0, 40, 40);
    // Four bars, each 6 wide and full height, at x 0, 10, 20 and 30.
    for (int i = 0; i < 4; ++i)
        meter.meterBounds[static_cast<size_t> (i)] = {i * 10, 0, 6, 40};

    // Painted before any setMeter: every bar must already show the error fill.
    auto image = paintAt1x (meter);
    for (const auto& area : meter.meterBounds)
        EXPECT_TRUE (allPixels (image, area, red)) << "no sources set yet";

    // The range is made invalid before the bars get the node. Bars alternate between channels 0
    // and 1 of the one node (i % 2).
    source.makeRangeInvalid();
    for (int i = 0; i < 4; ++i)
        meter.setMeter (i, &source.node, i % 2);
    meter.timerCallback(); // polling goes on while the range is invalid
    // Bar 3 reads channel 1 and is still red after a poll, so polling alone does not clear the
    // error.
    EXPECT_TRUE (allPixels (paintAt1x (meter), meter.meterBounds[3], red));

    // Setting the minimum back to 0 restores the 0-to-1 range. After a full-level block and a
    // poll, each area must contain at least one pixel that is not red.
    node_testing::setPlain (source.node, "min", 0.0f);
    source.feed (1.0f);
    meter.timerCallback();
    image = paintAt1x (meter);
    for (const auto& area : meter.meterBounds)
        EXPECT_FALSE (allPixels (image, area, red)) << "a valid range shows levels again";
}

TEST (SimpleMultiVolumeMeter, fitBoundsToMetersTakesTheUnionAndMakesTheBarsRelative)
{
    using R = juce::Rectangle<int>;

    {
        SimpleMultiVolumeMeter<2> meter;
        // The union of x 10..13 and x 20..23 is x 10..23, width 14. Every bar then shifts by (-10,
        // -20) into component coordinates.
        meter.meterBounds = {R (10, 20, 4, 50), R (20, 20, 4, 50)};
        meter.fitBoundsToMeters();
        EXPECT_EQ (meter.getBounds(), R (10, 20, 14, 50));
        EXPECT_EQ (meter.meterBounds[0], R (0, 0, 4, 50));
        EXPECT_EQ (meter.meterBounds[1], R (10, 0, 4, 50));
    }
    {
        // Korvo Pro's saturation bars, as its layout writes them.
        SimpleMultiVolumeMeter<4> meter;
        // The bars are listed out of left-to-right order. The union runs from x 30 to 81, width
        // 52, and bar 1 moves from 79 to 79 - 30 = 49.
        meter.meterBounds = {R (30, 248, 3, 85), R (79, 248, 3, 85), R (39, 248, 5, 85), R (68, 248, 5, 85)};
        meter.fitBoundsToMeters();
        EXPECT_EQ (meter.getBounds(), R (30, 248, 52, 85));
        EXPECT_EQ (meter.meterBounds[0], R (0, 0, 3, 85));
        EXPECT_EQ (meter.meterBounds[1], R (49, 0, 3, 85));
        EXPECT_EQ (meter.meterBounds[2], R (9, 0, 5, 85));
        EXPECT_EQ (meter.meterBounds[3], R (38, 0, 5, 85));
    }
    {
        // An empty rectangle adds nothing to the union, but is shifted with the others.
        SimpleMultiVolumeMeter<3> meter;
        // The union of the two non-empty rectangles spans x 10..33 and y 10..69. The empty one at
        // (50, 60) shifts by the same (-10, -10) to (40, 50).
        meter.meterBounds = {R (50, 60, 0, 0), R (10, 20, 4, 50), R (30, 10, 4, 20)};
        meter.fitBoundsToMeters();
        EXPECT_EQ (meter.getBounds(), R (10, 10, 24, 60));
        EXPECT_EQ (meter.meterBounds[0], R (40, 50, 0, 0));
        EXPECT_EQ (meter.meterBounds[1], R (0, 10, 4, 50));
    }
    {
        SimpleMultiVolumeMeter<2> meter;
        // One rectangle has zero width and the other zero height, so neither adds to a union.
        meter.meterBounds = {R (7, 8, 0, 5), R (3, 4, 6, 0)};
        meter.fitBoundsToMeters();
        EXPECT_EQ (meter.getBounds(), R (7, 8, 0, 5)) << "all empty: the first rectangle's bounds";
    }
}

TEST (SimpleVolumeMeter, itsBarFillsTheWholeComponent)
{
    MeterNode source;
    SimpleVolumeMeter meter;
    // setBounds on this meter makes its single bar the local bounds, starting at (0, 0) wherever
    // the component sits.
    meter.setBounds (12, 34, 4, 61);
    EXPECT_EQ (meter.meterBounds[0], juce::Rectangle<int> (0, 0, 4, 61));

    meter.setColour (DulpLookAndFeel::meterColourId, barColour);
    meter.setMeter (0, &source.node, 1);
    // Channel 0 gets 0 and channel 1 gets 1, so a level of 1 can only come from channel 1.
    source.feed (0.0f, 1.0f);
    meter.timerCallback();
    EXPECT_EQ (meter.bars[0].level, 1.0f) << "channel 1 is read";
    // Inner columns, apart from the round ends (the rasteriser leaves the outer ones a hair short).
    EXPECT_TRUE (allPixels (paintAt1x (meter), {1, 2, 2, 57}, barColour)) << "full height";
}

TEST (SimpleMultiVolumeMeter, takesItsColourFromItselfOrTheLookAndFeelNeverFromItsParent)
{
    DulpLookAndFeel lookAndFeel;
    // The look-and-feel's colour differs from the parent's green, so the painted pixel shows which
    // source the meter used.
    lookAndFeel.setColour (DulpLookAndFeel::meterColourId, juce::Colour (0xffccdff6));
    juce::Component parent;
    parent.setColour (DulpLookAndFeel::meterColourId, juce::Colours::green);
    parent.setLookAndFeel (&lookAndFeel);

    MeterNode source;
    SimpleVolumeMeter meter;
    // As the parent's child, the meter uses the parent's look-and-feel.
    parent.addAndMakeVisible (meter);
    meter.setBounds (0, 0, 6, 40);
    meter.setMeter (0, &source.node, 0);
    source.feed (1.0f);
    meter.timerCallback();

    // (3, 20) lies inside the full 6 x 40 bar, away from its round ends.
    EXPECT_EQ (paintAt1x (meter).getPixelAt (3, 20), juce::Colour (0xffccdff6)) << "the look-and-feel's";
    meter.setColour (DulpLookAndFeel::meterColourId, barColour);
    EXPECT_EQ (paintAt1x (meter).getPixelAt (3, 20), barColour) << "its own";

    // The child link and the look-and-feel pointer are removed explicitly, so nothing refers to
    // lookAndFeel or holds meter as a child when the locals are destroyed.
    parent.removeChildComponent (&meter);
    parent.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (SimpleMultiVolumeMeter, repaintsOncePerTickAtMostAndNotWhileReadingsStayTheSame)
{
    // Bar i reads node i / 2 on channel i % 2, so six two-channel nodes feed twelve bars.
    MeterNode nodes[6];
    SimpleMultiVolumeMeter<12> meter;
    meter.setBounds (0, 0, 110, 50);
    for (int i = 0; i < 12; ++i)
        meter.setMeter (i, &nodes[i / 2].node, i % 2);
    auto& counter = countRepaints (meter);
    // Reset so that only requests made from here on are counted.
    counter.repaints = 0;

    meter.timerCallback();
    // Fresh nodes read 0, which matches the bars' stored levels, so the poll finds nothing to
    // change.
    EXPECT_EQ (counter.repaints, 0) << "every reading is 0, as every level is";

    for (int i = 0; i < 6; ++i)
        nodes[i].feed (0.1f * float (i + 1), 0.05f * float (i + 1));
    meter.timerCallback();
    EXPECT_EQ (counter.repaints, 1) << "twelve changed readings, one repaint";
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (meter.bars[static_cast<size_t> (i)].level,
                   i % 2 == 0 ? 0.1f * float (i / 2 + 1) : 0.05f * float (i / 2 + 1));

    meter.timerCallback();
    EXPECT_EQ (counter.repaints, 1) << "nothing changed";

    // Only node 5 changes, which moves bars 10 and 11. That is still one repaint for the tick.
    nodes[5].feed (1.0f, 0.3f);
    meter.timerCallback();
    EXPECT_EQ (counter.repaints, 2) << "one changed node";

    // Readings within float rounding of the stored level change nothing.
    const auto stored = meter.bars[0].level;
    // Moving the stored level one float step up makes the next reading differ from it only by
    // rounding. The meter must treat the two as equal: no repaint, and no overwrite of the stored
    // level.
    meter.bars[0].level = std::nextafter (stored, 2.0f);
    meter.timerCallback();
    EXPECT_EQ (counter.repaints, 2);
    EXPECT_EQ (meter.bars[0].level, std::nextafter (stored, 2.0f)) << "the level is not rewritten";

    // A node's parameter change repaints even though no reading moved, once its listener call has
    // returned.
    node_testing::setPlain (nodes[2].node, "skew", 2.0f);
    drainMessages();
    EXPECT_EQ (counter.repaints, 3);
    EXPECT_EQ (counter.offMessageThread, 0);
}

TEST (SimpleMultiVolumeMeter, aNodeNotificationFromAnotherThreadRepaintsOnlyOnTheMessageThread)
{
    MeterNode source;
    SimpleMultiVolumeMeter<2> meter;
    meter.setBounds (0, 0, 10, 10);
    meter.setMeter (0, &source.node, 0);
    meter.setMeter (1, &source.node, 1);
    // Messages left over from setMeter are handled before counting starts.
    drainMessages();
    auto& counter = countRepaints (meter);
    counter.repaints = 0;

    {
        const ScopedWatchdog watchdog ("a preset-loading thread changing meter parameters");
        // Three parameter changes run on a second thread. join ensures every notification has been
        // sent before the counts are checked.
        std::thread loader (
            [&]
            {
                for (auto skew : {2.0f, 3.0f, 0.5f})
                    node_testing::setPlain (source.node, "skew", skew);
            });
        loader.join();
    }

    EXPECT_EQ (counter.repaints, 0) << "nothing was repainted on the loading thread";
    // The shared tick on the message thread turns all three pending notifications into a single
    // repaint.
    runSharedTick();
    EXPECT_EQ (counter.repaints, 1) << "the notifications reach the message thread as one repaint";
    EXPECT_EQ (counter.offMessageThread, 0);
}

TEST (SimpleMultiVolumeMeter, aNodeStillReadByAnotherBarKeepsNotifyingWhenOneBarMovesAway)
{
    MeterNode first, second;
    SimpleMultiVolumeMeter<2> meter;
    meter.setBounds (0, 0, 10, 10);
    // Bars 0 and 1 both start on the first node. Bar 0 then moves to the second node, so only bar
    // 1 still reads the first.
    meter.setMeter (0, &first.node, 0);
    meter.setMeter (1, &first.node, 1);
    meter.setMeter (0, &second.node, 0);
    auto& counter = countRepaints (meter);
    counter.repaints = 0;

    node_testing::setPlain (first.node, "skew", 2.0f);
    drainMessages();
    // Moving bar 0 away must not stop the meter from hearing about the first node, because bar 1
    // still reads it.
    EXPECT_EQ (counter.repaints, 1) << "bar 1 still reads the first node";
    node_testing::setPlain (second.node, "skew", 2.0f);
    drainMessages();
    EXPECT_EQ (counter.repaints, 2);

    // A null node leaves bar 1 without a source.
    meter.setMeter (1, nullptr, 0);
    node_testing::setPlain (first.node, "skew", 3.0f);
    drainMessages();
    EXPECT_EQ (counter.repaints, 3) << "no bar reads the first node any more";
}

TEST (SimpleMultiVolumeMeter, closingTheMeterWaitsForANotificationAnotherThreadIsDelivering)
{
    // A parameter's listeners are called last-added first, all under the parameter's lock: `blocker`
    // holds the loading thread inside the notification just before the meter's turn; `after`
    // notes that the delivery has passed the meter. The meter starts closing meanwhile (its
    // derived part is gone when `blocker` lets go): the delivery to it must still reach a meter
    // that is whole where it is read, and the meter must not be freed before the delivery ends.
    struct Listener : public juce::AudioProcessorParameter::Listener
    {
        // Each listener instance runs its own behaviour through this function.
        std::function<void()> onChange;
        void parameterValueChanged (int, float) override { onChange(); }
        void parameterGestureChanged (int, bool) override {}
    };

    struct ClosingMeter : public SimpleVolumeMeter
    {
        // The derived destructor runs before SimpleVolumeMeter's destructor. Setting the flag here
        // releases blocker while the base part of the meter is still being destroyed.
        ~ClosingMeter() override { closing = true; }
        // A reference: the flag belongs to the test and outlives the meter.
        std::atomic<bool>& closing;
        explicit ClosingMeter (std::atomic<bool>& flag) : closing (flag) {}
    };

    MeterNode source;
    auto& skew = node_testing::parameter (source.node, "skew");
    std::atomic<bool> inFlight{false}, closing{false}, passedMeter{false};
    Listener after, blocker;
    after.onChange = [&] { passedMeter = true; };
    // blocker spins on the loading thread until the meter starts closing. This holds the delivery
    // just before the meter's turn.
    blocker.onChange = [&]
    {
        inFlight = true;
        while (!closing)
            std::this_thread::yield();
    };

    // Listeners are added in the order after, then the meter through setMeter, then blocker.
    // Delivery therefore calls blocker first and after last.
    skew.addListener (&after);
    auto meter = std::make_unique<ClosingMeter> (closing);
    meter->setMeter (0, &source.node, 0);
    skew.addListener (&blocker);

    {
        const ScopedWatchdog watchdog ("closing a meter during a notification");
        std::thread loader ([&] { node_testing::setPlain (source.node, "skew", 2.0f); });

        // The meter is destroyed only once the loading thread is stuck inside blocker.
        while (!inFlight)
            std::this_thread::yield();

        // reset runs ClosingMeter's destructor, which sets closing and frees blocker. passedMeter
        // must already be true when reset returns, showing that destruction waited for the
        // delivery to pass the meter.
        meter.reset();
        EXPECT_TRUE (passedMeter) << "the meter was gone before the delivery to it had finished";
        loader.join();
    }

    // The test's listeners are removed before source is destroyed. Draining then clears any work
    // still posted for the message thread.
    skew.removeListener (&blocker);
    skew.removeListener (&after);
    drainMessages();
}

TEST (SimpleMultiVolumeMeter, neitherPaintingNorMappingAReadingWaitsForTheAudioLock)
{
    MeterNode source;
    SimpleMultiVolumeMeter<2> meter;
    meter.setBounds (0, 0, 20, 20);
    meter.meterBounds = {juce::Rectangle<int> (0, 0, 5, 20), juce::Rectangle<int> (10, 0, 5, 20)};
    meter.setMeter (0, &source.node, 0);
    source.feed (0.5f);
    // The first block and poll give bar 0 a level of 0.5, so there is something to paint.
    meter.timerCallback();

    source.feed (0.25f, 0.75f);
    // The reading is taken before the audio lock is held. Channel 1's level of 0.75 is mapped
    // later, while the lock is held.
    const auto reading = source.node.takeReading (1);

    // The audio thread is inside a block for as long as the message thread paints and maps.
    std::atomic<bool> locked{false}, painted{false};
    const ScopedWatchdog watchdog ("painting a meter and mapping a reading while the audio lock is held");
    std::thread audio (
        [&]
        {
            // The audio thread holds the owner's audio lock until painting and mapping have both
            // returned. If either waited for the lock, the two threads would block each other.
            const juce::ScopedLock lock (source.owner.getAudioLock());
            locked = true;
            while (!painted)
                std::this_thread::yield();
        });

    // Waiting here ensures the paint and the mapping happen while the lock is held.
    while (!locked)
        std::this_thread::yield();

    const auto image = paintAt1x (meter);
    const auto position = source.node.positionOf (reading);
    // The audio thread is released only after both calls have returned.
    painted = true;
    audio.join();
    EXPECT_FALSE (nothingDrawn (image, meter.getLocalBounds()));
    // On the linear 0-to-1 scale, the position of a reading equals its level.
    EXPECT_EQ (position, 0.75f) << "the right channel's level on the 0..1 scale";
}

//==============================================================================
namespace
{
// Each entry gives a sheet name and its frame counts. meter-128 holds its frames down its rows,
// and the other two sheets lay theirs along one row. The entry with a null name ends the table.
const GraphicsResource::SpriteSheetRow meterSheets[] = {
    {"meter-128", {1, 128}},
    {"meter-6", {6, 1}},
    {"meter-4", {4, 1}},
    {nullptr, {}},
};

std::vector<std::pair<std::string, std::string>> meterFiles()
{
    // Each sheet is provided as a 1x file and an @2x file, so either density can be loaded.
    return {
        {"meter-128.png", pngBytes (codedSheet (1, 128, 8, 2, 0))},
        {"meter-128@2x.png", pngBytes (codedSheet (1, 128, 8, 2, 1))},
        {"meter-6.png", pngBytes (codedSheet (6, 1, 4, 4, 0))},
        {"meter-6@2x.png", pngBytes (codedSheet (6, 1, 4, 4, 1))},
        {"meter-4.png", pngBytes (codedSheet (4, 1, 4, 4, 0))},
        {"meter-4@2x.png", pngBytes (codedSheet (4, 1, 4, 4, 1))},
    };
}

/** Nearest frame of (n - 1) x level, computed in float, exact halves to the even neighbour (the
    default rounding mode of std::nearbyint). */
int expectedFrame (int frameCount, float level)
{
    // For example, with 128 frames at level 0.5, 127 x 0.5 = 63.5 rounds to 64. With 6 frames at
    // level 0.5, 2.5 rounds to 2.
    return static_cast<int> (std::nearbyint (static_cast<float> (frameCount - 1) * level));
}
} // namespace

TEST (SpriteVolumeMeter, theReadingSelectsTheFrameAlongTheSheetsLongAxisWithHalvesToEven)
{
    struct Case
    {
        const char* sheet;
        int frames;
        float level;
        int expected;
        const char* why;
    };

    const Case cases[] = {
        {"meter-128", 128, 0.0f, 0, "level 0: row 0"},
        {"meter-128", 128, 1.0f, 127, "level 1: row 127"},
        {"meter-128", 128, 0.5f, 64, "127 x 0.5 = 63.5 goes to the even 64"},
        {"meter-128", 128, 0.25f, 32, "127 x 0.25 = 31.75"},
        {"meter-128", 128, 2.5f / 127.0f, 2, "127 x (2.5 / 127) = 2.5 in float goes to the even 2"},
        {"meter-128", 128, 3.5f / 127.0f, 4, "3.5 goes to the even 4"},
        {"meter-6", 6, 0.5f, 2, "5 x 0.5 = 2.5 goes to the even 2 (columns of a wide sheet)"},
        {"meter-6", 6, 0.7f, 4, "5 x 0.7 = 3.5 goes to the even 4"},
        {"meter-4", 4, 0.5f, 2, "3 x 0.5 = 1.5 goes to the even 2"},
        {"meter-6", 6, 1.0f, 5, "level 1: the last column"},
    };

    ScopedGraphics graphics (meterFiles(), meterSheets);

    for (const auto& c : cases)
    {
        // Each row of the table is checked against expectedFrame first, so a wrong table entry
        // fails here rather than as a meter fault.
        ASSERT_EQ (c.expected, expectedFrame (c.frames, c.level)) << "the table agrees with the formula: " << c.why;

        MeterNode source;
        SpriteVolumeMeter meter;
        meter.setImageResourceName (c.sheet);
        meter.setMeter (&source.node, 1);
        // Only channel 1 carries the level, and the meter reads channel 1.
        source.feed (0.0f, c.level);
        meter.timerCallback();

        // The frame index lands on the sheet's long axis, and the other index stays 0.
        const auto expectedColumn = meter.vertical ? 0 : c.expected;
        const auto expectedRow = meter.vertical ? c.expected : 0;
        EXPECT_EQ (meter.spriteColumn, expectedColumn) << c.why;
        EXPECT_EQ (meter.spriteRow, expectedRow) << c.why;
        EXPECT_EQ (meter.level, c.level) << c.why;

        const auto image = paintAt1x (meter);
        // The centre pixel must carry the code of the chosen frame, showing that frame was the one
        // drawn.
        EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2),
                   frameCode (expectedColumn, expectedRow, 0))
            << c.why;
        EXPECT_FALSE (hasOpaqueMagenta (image)) << c.why;
    }
}

TEST (SpriteVolumeMeter, isEntirelyRedWithoutANodeOrWithAnInvalidRange)
{
    ScopedGraphics graphics (meterFiles(), meterSheets);
    MeterNode source;
    SpriteVolumeMeter meter;
    meter.setImageResourceName ("meter-128");
    // No node has been set yet, so the whole component must be red.
    EXPECT_TRUE (allPixels (paintAt1x (meter), meter.getLocalBounds(), red)) << "no node";

    meter.setMeter (&source.node, 0);
    source.feed (1.0f);
    meter.timerCallback();
    EXPECT_FALSE (allPixels (paintAt1x (meter), meter.getLocalBounds(), red)) << "a valid node";

    // No poll is needed: the invalid range shows at the next paint.
    source.makeRangeInvalid();
    EXPECT_TRUE (allPixels (paintAt1x (meter), meter.getLocalBounds(), red)) << "minimum not below maximum";
}

TEST (SpriteVolumeMeter, repaintsOnlyWhenTheFrameChangesAndAtMostOncePerTick)
{
    ScopedGraphics graphics (meterFiles(), meterSheets);
    MeterNode source;
    SpriteVolumeMeter meter;
    meter.setImageResourceName ("meter-128");
    meter.setMeter (&source.node, 0);
    auto& counter = countRepaints (meter);
    counter.repaints = 0;

    struct Step
    {
        float level;
        int repaints;
        const char* why;
    };

    // Row of a level: nearest of 127 x level.
    const Step steps[] = {
        {0.0f, 0, "the first reading always counts, but frame 0 is already shown"},
        {0.5f, 1, "row 64"},
        {0.5f, 0, "unchanged reading"},
        {0.501f, 0, "127 x 0.501 = 63.63: still row 64, nothing to repaint"},
        {1.0f, 1, "row 127"},
        {0.0f, 1, "row 0"},
    };

    for (const auto& step : steps)
    {
        // Counting per step keeps each step's expected repaints independent of the earlier steps.
        const int before = counter.repaints;
        source.feed (step.level);
        meter.timerCallback();
        EXPECT_EQ (counter.repaints - before, step.repaints) << step.why;
        // The row follows expectedFrame for a 128-frame sheet at every step, including steps that
        // cause no repaint.
        EXPECT_EQ (meter.spriteRow, expectedFrame (128, step.level)) << step.why;
    }

    EXPECT_EQ (counter.offMessageThread, 0);
}

} // namespace meter_tests
