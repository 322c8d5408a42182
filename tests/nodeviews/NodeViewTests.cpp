// The nodes' own views: the compressor and waveshaper curves, the meter bars, their texts,
// and repaint requests that arrive on other threads.

#include "dsp/GainReductionCalculator.h"
#include "dsp/ParameterText.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"
#include "tools/nodeviews/CompressorEditor.h"
#include "tools/nodeviews/NodeViews.h"
#include "tools/nodeviews/VolumeMeterComponent.h"
#include "tools/nodeviews/WaveshaperEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace node_view_tests
{

namespace
{
using namespace node_testing;

// Expected text for silence: a minus sign before the library's infinity symbol, as used by the
// floor cases below.
const juce::String minusInfinity = "-" + kwfx::c_infinitySymbol;

//==============================================================================
// Pixel probes. Lines at fractional positions are antialiased over two pixels, so positions are
// found as the pixel nearest in colour within a small window and compared with a tolerance.

int colourDistance (juce::Colour a, juce::Colour b)
{
    // The largest of the three channel differences, alpha ignored: 0 for equal colours, up to 255.
    return std::max ({std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                      std::abs (a.getBlue() - b.getBlue())});
}

/** The centre (row + 0.5) of the pixel of the column closest in colour, searched from row `from` to
    `to`: a line drawn at y covers the pixel whose centre is nearest y. */
double nearestRowCentre (const juce::Image& image, int column, juce::Colour colour, int from = 0, int to = -1)
{
    // A negative `to` means the last row, and a larger one is clamped to the image; `from` is used
    // as given, so callers must pass a row inside the image.
    to = to < 0 ? image.getHeight() - 1 : std::min (to, image.getHeight() - 1);
    // Strict less-than keeps the earliest row when two rows are equally close.
    auto best = from;

    for (int y = from; y <= to; ++y)
        if (colourDistance (image.getPixelAt (column, y), colour) <
            colourDistance (image.getPixelAt (column, best), colour))
            best = y;

    // Returning the pixel centre lets results be compared with geometric positions such as 201.1
    // without a half-pixel offset.
    return best + 0.5;
}

/** The centre (column + 0.5) of the pixel of the row closest in colour, searched from `from` to `to`. */
double nearestColumnCentre (const juce::Image& image, int row, juce::Colour colour, int from, int to)
{
    // Both ends are clamped, because callers pass windows of x - 4 to x + 4 that may stray past
    // the image.
    from = std::max (0, from);
    to = std::min (to, image.getWidth() - 1);
    auto best = from;

    for (int x = from; x <= to; ++x)
        if (colourDistance (image.getPixelAt (x, row), colour) < colourDistance (image.getPixelAt (best, row), colour))
            best = x;

    return best + 0.5;
}

/** Whether a pixel is at least about half covered by a colour drawn over the background: a 1-point
    line always covers one pixel across it that much. */
bool mostlyCovered (juce::Colour pixel, juce::Colour colour, juce::Colour background)
{
    // For example, with the background 40 away from the colour, a pixel counts only if it is
    // within 22 of the colour.
    return colourDistance (pixel, colour) <= 0.55 * colourDistance (background, colour);
}

/** How far a fill from the left reaches along a row: the sum of each pixel's coverage, read from how
    far its colour has moved from the background towards the fill's. */
double filledLength (const juce::Image& image, int row, juce::Colour fill, juce::Colour background)
{
    // Only green is read, so fill and background must differ in green; each pixel adds its
    // fraction of the way from background to fill, clamped to 0..1, e.g. half-way green adds 0.5.
    auto length = 0.0;

    for (int x = 0; x < image.getWidth(); ++x)
        length += juce::jlimit (0.0, 1.0,
                                static_cast<double> (image.getPixelAt (x, row).getGreen() - background.getGreen()) /
                                    (fill.getGreen() - background.getGreen()));

    return length;
}

/** Counts pixels of a colour (within a tolerance) in an area of the image. */
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    // Clipping first lets callers pass rectangles that reach outside the image.
    area = area.getIntersection (image.getBounds());
    auto count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                ++count;

    return count;
}

juce::Image snapshot (juce::Component& view)
{
    // Scale 1 makes one image pixel one point, which the pixel positions in these tests rely on.
    return view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
}

juce::Colour windowBackground()
{
    // The views paint their background in this colour unless given another look and feel.
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
}

/** A pixel wholly covered by a line or fill: exact but for rounding. */
constexpr int solidTolerance = 3;
/** Where a 1-point line or curve is found: within this many pixels of the formula's position. */
constexpr double curveTolerance = 1.0;

//==============================================================================
// The compressor plot, written out: levels are placed by their decibels, -80 dB at 0 and +12 dB at 1
// (ln(level / 10^-4) / ln(10^0.6 / 10^-4) is (dB + 80) / 92).

constexpr double plotBottomDecibels = -80.0, plotTopDecibels = 12.0;

// Maps -80 dB to 0 and +12 dB to 1; e.g. -6 dB gives 74 / 92 = 0.8043.
double plotProportion (double decibels)
{
    return (decibels - plotBottomDecibels) / (plotTopDecibels - plotBottomDecibels);
}

double inputDecibelsAtColumn (int i, int side)
{
    // Input level of curve point i of `side` points; i = side reaches +12 dB, and e.g. point 125
    // of 250 is -80 + 46 = -34 dB.
    return plotBottomDecibels + (plotTopDecibels - plotBottomDecibels) * i / side;
}

/** The hard-knee static curve: unchanged up to the threshold, 1 / ratio of the excess above it; then
    the make-up gain, and the plot's limits. */
double compressorOutputDecibels (double in, double threshold, double ratio, double makeup)
{
    // Example: threshold -6, ratio 4 and input +6 give -6 + 12 / 4 = -3 dB before make-up.
    const auto out = (in <= threshold ? in : threshold + (in - threshold) / ratio) + makeup;
    // Clamping puts outputs beyond the plot on its top or bottom edge, where the view draws them.
    return juce::jlimit (plotBottomDecibels, plotTopDecibels, out);
}

/** Point i of the curve is (i, (1 - p(out)) S); pixel column c shows the segment between points c and
    c + 1 at its centre. */
double compressorCurveRowAtColumn (int c, int side, double threshold, double ratio, double makeup)
{
    // Rows count from the top, so louder outputs have smaller rows.
    const auto row = [&] (int i)
    {
        const auto out = compressorOutputDecibels (inputDecibelsAtColumn (i, side), threshold, ratio, makeup);
        return (1.0 - plotProportion (out)) * side;
    };
    // Each segment is straight, so the mean of its two ends is its height at the column's centre.
    return (row (c) + row (c + 1)) / 2.0;
}

std::unique_ptr<kwfx::CompressorView> makeCompressorView (kwfx::Compressor& node)
{
    // createNodeView returns the view as a plain component that it owns; if the cast fails, that
    // pointer frees the view on return.
    auto component = kwfx::createNodeView (node);
    auto* view = dynamic_cast<kwfx::CompressorView*> (component.get());

    if (view == nullptr)
        return nullptr;

    // Ownership is released only after the cast succeeds and just before the typed pointer takes
    // it, so exactly one owner deletes the view.
    component.release();
    return std::unique_ptr<kwfx::CompressorView> (view);
}

std::unique_ptr<kwfx::WaveshaperView> makeWaveshaperView (kwfx::Waveshaper& node)
{
    auto component = kwfx::createNodeView (node);
    auto* view = dynamic_cast<kwfx::WaveshaperView*> (component.get());

    // Same hand-over as for the compressor: a view of another type is freed by `component` and
    // null is returned.
    if (view == nullptr)
        return nullptr;

    component.release();
    return std::unique_ptr<kwfx::WaveshaperView> (view);
}

//==============================================================================
TEST (NodeViewTexts, LevelsMarksAndHoverReadOuts)
{
    // `why` is printed on failure to name the rule each row checks.
    struct Case
    {
        juce::String text, expected;
        const char* why;
    };

    // Levels are linear gains; the meter's mark and hover texts take decibels instead.
    const Case cases[] = {
        {kwfx::nodeViewLevelText (1.0e-4f), "-80.0 dB", "the compressor plot's bottom"},
        {kwfx::nodeViewLevelText (1.0f), "+0.0 dB", "unity has a plus sign"},
        {kwfx::nodeViewLevelText (std::pow (10.0f, 0.6f)), "+12.0 dB", "the compressor plot's top"},
        {kwfx::nodeViewLevelText (0.5f), "-6.0 dB", "20 log10(0.5) = -6.02"},
        {kwfx::nodeViewLevelText (0.0f), minusInfinity + " dB", "silence"},
        {kwfx::nodeViewLevelText (1.0e-5f), minusInfinity + " dB", "the -100 dB floor is silence"},
        {kwfx::nodeViewLevelText (-1.0f), "+0.0 dB", "the waveshaper's -1 is labelled by its magnitude"},
        {kwfx::VolumeMeterComponent::markText (-12), "-12dB", "a 6 dB mark"},
        {kwfx::VolumeMeterComponent::markText (0), "0dB", "the 0 dB mark has no sign"},
        {kwfx::VolumeMeterComponent::hoverText (-20.0f), "-20.00 dB", "hover read-out, two decimals"},
        {kwfx::VolumeMeterComponent::hoverText (static_cast<float> (20.0 * std::log10 (0.5))), "-6.02 dB",
         "rounded to two decimals"},
        {kwfx::VolumeMeterComponent::hoverText (-100.0f), "-100.00 dB", "the floor"},
        {kwfx::VolumeMeterComponent::invalidRangeText, "Invalid parameter values!", "the red bar's message"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected) << c.why;
}

TEST (NodeViewLayout, ThePlotIsTheLargestCentredSquare)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> expected;
        const char* why;
    };

    // The side is min(width, height) and the offset is half the leftover, truncated; e.g. 200 ×
    // 301 leaves 101, so the offset is 50.
    const Case cases[] = {
        {250, 250, {0, 0, 250, 250}, "a square view is all plot"},
        {400, 250, {75, 0, 250, 250}, "wider than high: centred horizontally"},
        {200, 301, {0, 50, 200, 200}, "taller than wide: the half of 101 rounds towards zero"},
        {201, 100, {50, 0, 100, 100}, "the half of 101 rounds towards zero"},
        {0, 50, {0, 25, 0, 0}, "an empty view"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (kwfx::centredPlotSquare (c.width, c.height), c.expected) << c.why;
}

TEST (NodeViewLayout, MeterBarsShareTheEditorWithAFivePointGap)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> top, bottom;
        const char* why;
    };

    // b = (h - 5) / 2 towards zero; top (0, 0, w, min(h, b)); bottom m = min(h - top, b) at h - m.
    const Case cases[] = {
        {200, 55, {0, 0, 200, 25}, {0, 30, 200, 25}, "the initial size: bars of 25 with a 5 gap"},
        {200, 56, {0, 0, 200, 25}, {0, 31, 200, 25}, "an odd remainder widens the gap"},
        {100, 6, {0, 0, 100, 0}, {0, 6, 100, 0}, "too short for bars"},
        {100, 0, {0, 0, 100, 0}, {0, 0, 100, 0}, "no height never gives negative bars"},
    };

    for (const auto& c : cases)
    {
        // barAreas returns the top bar first, then the bottom one.
        const auto [top, bottom] = kwfx::VolumeMeterEditor::barAreas (c.width, c.height);
        EXPECT_EQ (top, c.top) << c.why;
        EXPECT_EQ (bottom, c.bottom) << c.why;
    }
}

TEST (NodeViewLayout, HoverTextSitsOnTheSideAwayFromTheNearerEdge)
{
    struct Case
    {
        float hover;
        juce::Rectangle<float> area;
        juce::Justification justification;
        const char* why;
    };

    // w and h are the bar's size; hover is a proportion of the width, so 0.8 is the pointer at x =
    // 240.
    constexpr float w = 300.0f, h = 50.0f;
    const Case cases[] = {
        {0.8f,
         {0.0f, 0.0f, 0.8f * w - 4.0f, h},
         juce::Justification::centredRight,
         "right half: ends 4 points left of the pointer"},
        {0.2f,
         {0.2f * w + 4.0f, 0.0f, w - (0.2f * w + 4.0f), h},
         juce::Justification::centredLeft,
         "left half: starts 4 points right of the pointer"},
        {0.5f,
         {0.5f * w + 4.0f, 0.0f, w - (0.5f * w + 4.0f), h},
         juce::Justification::centredLeft,
         "the middle counts as the left half"},
    };

    for (const auto& c : cases)
    {
        // Only the placement is computed; nothing is drawn.
        const auto placement = kwfx::VolumeMeterComponent::hoverTextPlacement (c.hover, w, h);
        EXPECT_EQ (placement.area, c.area) << c.why;
        EXPECT_EQ (placement.justification.getFlags(), c.justification.getFlags()) << c.why;
    }
}

//==============================================================================
TEST (NodeViews, OnlyTheThreeNodesHaveOneAndTheirEditorsStayGeneric)
{
    kwfx::Compressor compressor (0);
    kwfx::Waveshaper waveshaper;
    kwfx::VolumeMeter meter (kwfx::VolumeMeter::signalLevel, {});
    kwfx::GainReductionCalculator calculator;

    const auto compressorView = kwfx::createNodeView (compressor);
    const auto waveshaperView = kwfx::createNodeView (waveshaper);
    const auto meterView = kwfx::createNodeView (meter);

    ASSERT_NE (dynamic_cast<kwfx::CompressorView*> (compressorView.get()), nullptr);
    ASSERT_NE (dynamic_cast<kwfx::WaveshaperView*> (waveshaperView.get()), nullptr);
    ASSERT_NE (dynamic_cast<kwfx::VolumeMeterEditor*> (meterView.get()), nullptr);
    // Each view starts at a fixed size, and the meter's 55 fits two 25-point bars and the 5-point
    // gap.
    EXPECT_EQ (compressorView->getBounds(), juce::Rectangle<int> (0, 0, 250, 250));
    EXPECT_EQ (waveshaperView->getBounds(), juce::Rectangle<int> (0, 0, 200, 200));
    EXPECT_EQ (meterView->getBounds(), juce::Rectangle<int> (0, 0, 200, 55));
    // A node type with no view of its own gets null.
    EXPECT_EQ (kwfx::createNodeView (calculator), nullptr) << "every other node has none";

    // createEditor hands over ownership; the unique_ptr deletes the editor at the end of the test.
    const std::unique_ptr<juce::AudioProcessorEditor> editor (compressor.createEditor());
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr)
        << "a node's own editor is the generic one";
}

//==============================================================================
TEST (CompressorView, DrawsTheFrameTheStaticCurveAndTheThreshold)
{
    kwfx::Compressor node (0);
    setPlain (node, "threshold", -6.0f);
    setPlain (node, "ratio", 4.0f);
    // Knee 0 gives the hard knee that compressorOutputDecibels models, and gain 0 removes the
    // make-up.
    setPlain (node, "knee", 0.0f);
    setPlain (node, "gain", 0.0f);
    auto view = makeCompressorView (node);
    ASSERT_NE (view, nullptr);
    // One snapshot at the default 250 × 250 serves every probe below.
    const auto image = snapshot (*view);
    constexpr int side = 250;

    // At column 60 the curve sits near row 190 and both 0 dB lines are far away, so (60, 100)
    // shows only background.
    EXPECT_LE (colourDistance (image.getPixelAt (60, 100), windowBackground()), solidTolerance) << "the background";
    // The grey outline covers both the first column and the last, 249.
    EXPECT_LE (colourDistance (image.getPixelAt (0, 125), juce::Colours::grey), solidTolerance) << "the outline";
    EXPECT_LE (colourDistance (image.getPixelAt (side - 1, 125), juce::Colours::grey), solidTolerance);

    // 0 dB sits at p = 80 / 92 = 0.8696 on both axes.
    const auto unityX = plotProportion (0.0) * side;
    const auto unityY = (1.0 - plotProportion (0.0)) * side;
    // The windows 205 to 230 and 20 to 45 contain 217.4 and 32.6 but exclude the outline and the
    // threshold at 201.1.
    EXPECT_NEAR (nearestColumnCentre (image, 120, juce::Colours::grey, 205, 230), unityX, curveTolerance)
        << "the vertical 0 dB line";
    EXPECT_NEAR (nearestRowCentre (image, 100, juce::Colours::grey, 20, 45), unityY, curveTolerance)
        << "the horizontal 0 dB line";

    // Columns 40 and 120 lie below the threshold column of about 201, the rest above it, where the
    // slope is 1 / 4.
    for (const int c : {40, 120, 215, 230, 245})
    {
        // At column 230, for example, the input is about +4.6 dB, the output about -3.3 dB, and
        // the row about 41.7.
        const auto expected = compressorCurveRowAtColumn (c, side, -6.0, 4.0, 0.0);
        const auto found = nearestRowCentre (image, c, juce::Colours::pink);
        EXPECT_NEAR (found, expected, curveTolerance) << "curve at column " << c;
        // The nearest pixel could merely be the least unlike background, so the found pixel must
        // also be mostly pink.
        EXPECT_TRUE (
            mostlyCovered (image.getPixelAt (c, static_cast<int> (found)), juce::Colours::pink, windowBackground()))
            << "the curve is drawn at column " << c;
    }

    // The dashed threshold: 8 on from the top, then 8 off.
    const auto thresholdX = plotProportion (-6.0) * side;
    // Row 4 lies mid-way in the first dash and row 12 mid-way in the first gap.
    const auto dashColumn = nearestColumnCentre (image, 4, juce::Colours::yellowgreen, 190, 215);
    EXPECT_NEAR (dashColumn, thresholdX, curveTolerance);
    EXPECT_TRUE (mostlyCovered (image.getPixelAt (static_cast<int> (dashColumn), 4), juce::Colours::yellowgreen,
                                windowBackground()))
        << "a dash";
    EXPECT_LE (colourDistance (image.getPixelAt (static_cast<int> (dashColumn), 12), windowBackground()),
               solidTolerance)
        << "a gap";
}

TEST (CompressorView, OutputsBeyondThePlotLieOnItsEdges)
{
    kwfx::Compressor node (0);
    auto view = makeCompressorView (node);
    ASSERT_NE (view, nullptr);
    constexpr int side = 250;
    // outputLevelFor takes and returns linear gain, so decibels are converted both ways.
    const auto levelAt = [] (double decibels) { return static_cast<float> (std::pow (10.0, decibels / 20.0)); };

    // +30 dB of make-up puts everything from -18 dB in above +12 dB.
    setPlain (node, "gain", 30.0f);
    // Without clamping this would be +20 dB; the view reports the plot's top level, 10^0.6.
    EXPECT_FLOAT_EQ (view->outputLevelFor (levelAt (-10.0)), std::pow (10.0f, 0.6f));
    // -10 dB in is column 70 / 92 × 250 = 190.2, truncated to 190.
    const auto topColumn = static_cast<int> (plotProportion (-10.0) * side);
    // A row centre within 1 of 0 means the curve runs along the top edge.
    EXPECT_LE (nearestRowCentre (snapshot (*view), topColumn, juce::Colours::pink), curveTolerance) << "the top edge";

    // -30 dB of make-up puts everything below -50 dB under -80 dB.
    setPlain (node, "gain", -30.0f);
    // Clamped to 10^-4, the -80 dB bottom of the plot.
    EXPECT_FLOAT_EQ (view->outputLevelFor (levelAt (-70.0)), 1.0e-4f);
    // -70 dB in is column 10 / 92 × 250 = 27.2, truncated to 27.
    const auto bottomColumn = static_cast<int> (plotProportion (-70.0) * side);
    EXPECT_GE (nearestRowCentre (snapshot (*view), bottomColumn, juce::Colours::pink), side - curveTolerance)
        << "the bottom edge";

    setPlain (node, "gain", 0.0f);
    setPlain (node, "threshold", -80.0f);
    // thresholdPosition is a proportion of the plot's width, not a pixel.
    EXPECT_FLOAT_EQ (view->thresholdPosition(), 0.0f) << "-80 dB is the left edge";
    setPlain (node, "threshold", -20.0f);
    // No block has run, so the position must be read from the parameter itself.
    EXPECT_NEAR (view->thresholdPosition(), plotProportion (-20.0), 1.0e-5) << "read at once, before any audio";
}

TEST (CompressorView, TheCurveFollowsParameterChangesBeforeAnyAudioRuns)
{
    kwfx::Compressor node (0);
    auto view = makeCompressorView (node);
    ASSERT_NE (view, nullptr);
    setPlain (node, "threshold", -30.0f);
    setPlain (node, "ratio", 2.0f);
    setPlain (node, "knee", 0.0f);
    setPlain (node, "gain", 6.0f);

    // The node's channels take new settings only when a block runs; the view must not wait for one.
    for (const auto in : {-50.0, -30.0, -10.0})
    {
        // Example: -10 dB in is 20 dB above -30, halved to 10, then 6 dB of make-up gives -14 dB.
        const auto expected = compressorOutputDecibels (in, -30.0, 2.0, 6.0);
        const auto out = view->outputLevelFor (static_cast<float> (std::pow (10.0, in / 20.0)));
        EXPECT_NEAR (20.0 * std::log10 (out), expected, 1.0e-3) << in << " dB in";
    }

    const auto image = snapshot (*view);
    // -10 dB in is column 190, on the slope above the threshold.
    const auto column = static_cast<int> (plotProportion (-10.0) * 250);
    EXPECT_NEAR (nearestRowCentre (image, column, juce::Colours::pink),
                 compressorCurveRowAtColumn (column, 250, -30.0, 2.0, 6.0), curveTolerance);
}

TEST (CompressorView, AViewWiderThanHighCentresItsPlot)
{
    kwfx::Compressor node (0);
    auto view = makeCompressorView (node);
    ASSERT_NE (view, nullptr);
    view->setSize (400, 250);
    const auto image = snapshot (*view);
    // The leftover width of 150 is split evenly, so the square starts at x = 75.
    constexpr int side = 250, left = (400 - side) / 2;

    // The outline's left column is the first column of the centred square.
    EXPECT_LE (colourDistance (image.getPixelAt (left, 125), juce::Colours::grey), solidTolerance);
    // (The vertical line of -80 dB at x = 0 is half a pixel wide on each side of the plot's edge.)
    EXPECT_LE (colourDistance (image.getPixelAt (left - 2, 125), windowBackground()), solidTolerance);
    EXPECT_LE (colourDistance (image.getPixelAt (left + side - 1, 125), juce::Colours::grey), solidTolerance);
    // x = 325 is the first column past the square.
    EXPECT_LE (colourDistance (image.getPixelAt (left + side, 125), windowBackground()), solidTolerance);

    // The formula uses -6 dB, 4:1 and no make-up, so this check holds only while those are the
    // node's defaults.
    const auto expected = compressorCurveRowAtColumn (230, side, -6.0, 4.0, 0.0);
    EXPECT_NEAR (nearestRowCentre (image, left + 230, juce::Colours::pink), expected, curveTolerance);
}

TEST (CompressorView, TakesItsBackgroundFromTheLookAndFeel)
{
    kwfx::Compressor node (0);
    auto view = makeCompressorView (node);
    ASSERT_NE (view, nullptr);
    juce::LookAndFeel_V4 lookAndFeel;
    lookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, juce::Colours::navy);
    // The colour is looked up when painting, so a snapshot taken after this shows navy.
    view->setLookAndFeel (&lookAndFeel);
    EXPECT_LE (colourDistance (snapshot (*view).getPixelAt (60, 100), juce::Colours::navy), solidTolerance);
    // Cleared before lookAndFeel goes out of scope, so the view never points at a destroyed look
    // and feel.
    view->setLookAndFeel (nullptr);
}

//==============================================================================
struct WaveshaperCase
{
    // The choice text set on the node's "type" parameter.
    const char* type;
    float shape, pre, post;
    std::function<double (double)> curve; // f, for an input already multiplied by the pre-gain
    const char* why;
};

/** Point i of the waveshaper curve: x = (3 i / S - 1.5) pre, y = post f(x), row (1.5 - y) S / 3 within
    the square; pixel column c shows the segment from point c to point c + 1 at its centre. */
double waveshaperRowAtColumn (const WaveshaperCase& c, int column, int side)
{
    // Off draws the identity with its gains ignored, so both gains are taken as 1 for it.
    const auto isOff = juce::String (c.type) == "Off";
    const auto pre = isOff ? 1.0 : c.pre;
    const auto post = isOff ? 1.0 : c.post;
    const auto row = [&] (int i)
    {
        // Before the pre-gain, x spans -1.5 to +1.5 across the square; e.g. point 50 of 200 is
        // -0.75, which a pre-gain of 2 makes -1.5.
        const auto x = (3.0 * i / side - 1.5) * pre;
        // Rows are clamped to the square, so outputs beyond ±1.5 lie on the top or bottom edge.
        return juce::jlimit (0.0, static_cast<double> (side), (1.5 - post * c.curve (x)) * side / 3.0);
    };
    return (row (column) + row (column + 1)) / 2.0;
}

TEST (WaveshaperView, DrawsEachTransferFunction)
{
    const auto identity = [] (double x) { return x; };
    // The a values for shapes 0.5 and 1.0, from the formulas given in the cases' why texts.
    const auto arctanA = 3.1315928 * 0.5 + 0.01;
    const auto tanhA = 1.99 * 1.0 + 0.01;

    const WaveshaperCase cases[] = {
        {"Off", 1.0f, 4.0f, 0.25f, identity, "Off draws the diagonal whatever its gains"},
        {"Hard Clip", 0.5f, 1.0f, 1.0f, [] (double x) { return juce::jlimit (-0.5, 0.5, x); },
         "hard clip at the shape: flat at +-0.5 beyond |x| = 0.5"},
        {"Hard Clip", 0.5f, 2.0f, 1.0f, [] (double x) { return juce::jlimit (-0.5, 0.5, x); },
         "the clip applies after the pre-gain: flat from |input| = 0.25"},
        {"Cubic", 0.0f, 1.0f, 1.0f,
         [] (double x)
         {
             // For shape 0, B is 2/3, and beyond |x| = 1 the cubic holds at ±B.
             const auto b = 0.0 / 3.0 + 2.0 / 3.0;
             return x > 1.0 ? b : (x < -1.0 ? -b : x + (b - 1.0) * x * x * x);
         },
         "cubic with B = s / 3 + 2 / 3"},
        {"Arctan", 0.5f, 1.0f, 1.0f, [arctanA] (double x) { return std::atan (arctanA * x) / arctanA; },
         "arctan with a = 3.1315928 s + 0.01"},
        {"Tanh", 1.0f, 1.0f, 2.0f, [tanhA] (double x) { return std::tanh (tanhA * x) / tanhA; },
         "tanh with a = 1.99 s + 0.01, doubled by the post-gain"},
    };

    for (const auto& c : cases)
    {
        kwfx::Waveshaper node;
        // The type is set by its choice name, so these names must match the node's choice texts.
        setText (node, "type", c.type);
        setPlain (node, "shape", c.shape);
        setPlain (node, "pregain", c.pre);
        setPlain (node, "postgain", c.post);
        auto view = makeWaveshaperView (node);
        ASSERT_NE (view, nullptr);
        const auto image = snapshot (*view);
        constexpr int side = 200;

        // The columns cover both halves and come close to both edges.
        for (const int i : {5, 25, 60, 90, 110, 140, 175, 195})
        {
            const auto expected = waveshaperRowAtColumn (c, i, side);
            EXPECT_NEAR (nearestRowCentre (image, i, juce::Colours::pink), expected, curveTolerance)
                << c.why << ", column " << i;
        }
    }
}

TEST (WaveshaperView, ShadesBetweenTheCurveAndTheZeroLine)
{
    kwfx::Waveshaper node;
    auto view = makeWaveshaperView (node);
    ASSERT_NE (view, nullptr);
    const auto image = snapshot (*view);
    // The expected shading is pink at alpha 0x66 over the background.
    const auto shading =
        windowBackground().overlaidWith (juce::Colours::pink.withAlpha (static_cast<juce::uint8> (0x66)));

    // Off: at column 150 the curve is at row 50 and the zero line at row 100.
    EXPECT_LE (colourDistance (image.getPixelAt (150, 75), shading), solidTolerance) << "between curve and zero";
    EXPECT_LE (colourDistance (image.getPixelAt (150, 150), windowBackground()), solidTolerance)
        << "below the zero line";
    EXPECT_LE (colourDistance (image.getPixelAt (50, 125), shading), solidTolerance) << "below zero, above the curve";
    EXPECT_LE (colourDistance (image.getPixelAt (50, 50), windowBackground()), solidTolerance) << "above the zero line";

    // The labelled levels -1, 0 and +1 sit at 1/6, 1/2 and 5/6 of both axes; each horizontal line is
    // probed in a column where neither the curve nor its shading covers it (the zero line always is).
    for (const auto p : {1.0 / 6.0, 0.5, 5.0 / 6.0})
    {
        // Vertical lines at x = 33.3, 100 and 166.7, found along row 12 within ±4 pixels.
        const auto x = p * 200;
        EXPECT_NEAR (
            nearestColumnCentre (image, 12, juce::Colours::grey, juce::roundToInt (x) - 4, juce::roundToInt (x) + 4), x,
            curveTolerance);
    }

    // For Off, column 185 has the curve at row 15 and column 60 has it at row 140, so rows 166.7
    // and 33.3 are clear there.
    for (const auto [p, column] : {std::pair (1.0 / 6.0, 185), std::pair (5.0 / 6.0, 60)})
    {
        const auto y = (1 - p) * 200;
        EXPECT_NEAR (
            nearestRowCentre (image, column, juce::Colours::grey, juce::roundToInt (y) - 4, juce::roundToInt (y) + 4),
            y, curveTolerance);
    }
}

//==============================================================================
/** A meter on a clock the test holds still, with a signal fed through it. */
struct MeterBarFixture
{
    MeterBarFixture()
    {
        // The clock returns `now`, which only the test changes, so no time passes between feeding
        // and painting.
        meter.setMillisecondClock ([this] { return now; });
        // feed sends 64-sample blocks, within the prepared maximum of 512.
        prepare (meter, 48000.0, 512);
        setText (meter, "scaleMode", "Decibel");
        setPlain (meter, "min", std::pow (10.0f, -2.5f)); // -50 dB
        setPlain (meter, "max", 1.0f);                    // 0 dB
        // Attack is set to 0 so that a single fed block is expected to show the signal's full
        // level.
        setPlain (meter, "attack", 0.0f);
        setPlain (meter, "show6dB", 0.0f);
    }

    void feed (float left, float right)
    {
        // A constant level on each channel: left on channel 0, right on channel 1.
        auto buffer = makeBuffer (2, 64, [left, right] (int channel, int) { return channel == 0 ? left : right; });
        process (meter, buffer);
    }

    /** The position of a level on the -50 to 0 dB scale. */
    static double position (double gain) { return juce::jlimit (0.0, 1.0, (20.0 * std::log10 (gain) + 50.0) / 50.0); }

    juce::uint32 now = 100000;
    // Declared after now, so now is set before the meter is built and its clock is installed.
    kwfx::VolumeMeter meter{kwfx::VolumeMeter::signalLevel, {}};
};

juce::MouseEvent mouseAt (juce::Component& c, float x)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (x, 10.0f);
    // A synthetic event at (x, 10) in c's coordinates, with no buttons or modifiers, for calling
    // the bar's mouse handlers directly.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0, 0, 0, 0, 0, &c, &c, now, at,
                             now, 0, false);
}

TEST (VolumeMeterEditor, ShowsChannelZeroOnTopAndChannelOneBelow)
{
    MeterBarFixture f;
    // Fed before the editor exists, so the bars must show the meter's stored levels at once.
    f.feed (0.5f, 0.1f);
    auto component = kwfx::createNodeView (f.meter);
    auto* editor = dynamic_cast<kwfx::VolumeMeterEditor*> (component.get());
    ASSERT_NE (editor, nullptr);

    for (const int channel : {0, 1})
    {
        auto& bar = editor->getBar (channel);
        EXPECT_TRUE (bar.isVisible());
        EXPECT_EQ (bar.getParentComponent(), editor);
        EXPECT_TRUE (bar.isTimerRunning());
        EXPECT_EQ (bar.getTimerInterval(), 16) << "repainted every 16 ms";
        // -1 means no pointer is over the bar.
        EXPECT_EQ (bar.getHoverPosition(), -1.0f);
    }

    EXPECT_EQ (editor->getBar (0).getBounds(), juce::Rectangle<int> (0, 0, 200, 25));
    EXPECT_EQ (editor->getBar (1).getBounds(), juce::Rectangle<int> (0, 30, 200, 25));

    const auto image = snapshot (*editor);
    const auto topEnd = MeterBarFixture::position (0.5) * 200;    // -6.02 dB: 175.9
    const auto bottomEnd = MeterBarFixture::position (0.1) * 200; // -20 dB: 120
    // Row 12 is mid-way in the top bar (rows 0 to 25) and row 42 mid-way in the bottom one (rows
    // 30 to 55).
    EXPECT_NEAR (filledLength (image, 12, juce::Colours::darkgreen, juce::Colours::black), topEnd, curveTolerance);
    EXPECT_NEAR (filledLength (image, 42, juce::Colours::darkgreen, juce::Colours::black), bottomEnd, curveTolerance);
    // Column 150 is inside the top fill, which ends at 175.9, but past the bottom fill, which ends
    // at 120.
    EXPECT_LE (colourDistance (image.getPixelAt (150, 12), juce::Colours::darkgreen), solidTolerance);
    EXPECT_LE (colourDistance (image.getPixelAt (150, 42), juce::Colours::black), solidTolerance);
    EXPECT_LE (colourDistance (image.getPixelAt (100, 42), juce::Colours::darkgreen), solidTolerance);
    // Row 27 lies in the 5-point gap between rows 25 and 30.
    EXPECT_LE (colourDistance (image.getPixelAt (150, 27), windowBackground()), solidTolerance) << "the gap";
}

TEST (VolumeMeterComponent, MarksEverySixDecibelsAndTheMarkerGains)
{
    MeterBarFixture f;
    setPlain (f.meter, "show6dB", 1.0f);
    // Marker gains are linear; 0.1 is -20 dB.
    f.meter.setMarkerGains ({0.1f});
    // The bar is built alone at its default size; the positions below assume it is 300 wide.
    kwfx::VolumeMeterComponent bar (f.meter, 0);
    const auto image = snapshot (bar);
    // Marks are white at alpha 0x66 over the black bar.
    const auto markColour =
        juce::Colours::black.overlaidWith (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x66)));

    // From the smallest multiple of 6 not below -50 dB, while below 0 dB: -48 to -6.
    for (int mark = -48; mark < 0; mark += 6)
    {
        // For example, -48 dB gives 2 / 50 × 300 = 12.
        const auto x = (mark + 50.0) / 50.0 * 300.0;
        EXPECT_NEAR (nearestColumnCentre (image, 5, markColour, juce::roundToInt (x) - 4, juce::roundToInt (x) + 4), x,
                     curveTolerance)
            << mark << " dB";
    }

    // x = 30 is -45 dB, between the marks at 12 (-48 dB) and 48 (-42 dB).
    EXPECT_LE (colourDistance (image.getPixelAt (30, 5), juce::Colours::black), solidTolerance) << "between marks";

    // The marker at 0.1 (-20 dB, position 0.6): a 1-point yellow bar at round(0.6 x 300).
    EXPECT_LE (colourDistance (image.getPixelAt (180, 5), juce::Colours::yellow), solidTolerance);
    // Both neighbours differ from yellow by more than 100, so the marker is a single pixel wide.
    EXPECT_GT (colourDistance (image.getPixelAt (179, 5), juce::Colours::yellow), 100);
    EXPECT_GT (colourDistance (image.getPixelAt (181, 5), juce::Colours::yellow), 100);

    setPlain (f.meter, "show6dB", 0.0f);
    // x = 12 is where the -48 dB mark was drawn.
    EXPECT_LE (
        colourDistance (snapshot (bar).getPixelAt (juce::roundToInt (2.0 / 50.0 * 300.0), 5), juce::Colours::black),
        solidTolerance)
        << "no marks while show6dB is off";
}

TEST (VolumeMeterComponent, AnInvalidRangeShowsOnlyTheRedMessage)
{
    MeterBarFixture f;
    f.feed (0.5f, 0.5f);
    // With max at 1.0, a min of 1.0 leaves no range, and the meter reports it invalid.
    setPlain (f.meter, "min", 1.0f); // minimum = maximum
    ASSERT_TRUE (f.meter.isRangeInvalid());
    kwfx::VolumeMeterComponent bar (f.meter, 0);
    const auto image = snapshot (bar);

    // All four corners are red, so the message background fills the whole bar.
    for (const auto corner : {juce::Point<int> (0, 0), {299, 0}, {0, 49}, {299, 49}})
        EXPECT_LE (colourDistance (image.getPixelAt (corner.x, corner.y), juce::Colours::darkred), solidTolerance);

    EXPECT_EQ (countPixels (image, image.getBounds(), juce::Colours::darkgreen, 10), 0) << "no bar";
    // Glyph pixels allow a tolerance of 60 for antialiasing; there are none in the outer 40 points
    // on either side.
    EXPECT_GT (countPixels (image, {100, 15, 100, 20}, juce::Colours::white, 60), 0) << "the message, centred";
    EXPECT_EQ (countPixels (image, {0, 0, 40, 50}, juce::Colours::white, 60), 0);
    EXPECT_EQ (countPixels (image, {260, 0, 40, 50}, juce::Colours::white, 60), 0);

    // A min of 0.01 (-40 dB) makes the range valid again, and the same bar must redraw without
    // being rebuilt.
    setPlain (f.meter, "min", 0.01f);
    EXPECT_GT (colourDistance (snapshot (bar).getPixelAt (0, 0), juce::Colours::darkred), solidTolerance);
    EXPECT_GT (countPixels (snapshot (bar), bar.getLocalBounds(), juce::Colours::darkgreen, solidTolerance), 0)
        << "the bar returns once the range is valid";
}

TEST (VolumeMeterComponent, HoverTextFollowsThePointerOnTheFarSide)
{
    MeterBarFixture f;
    kwfx::VolumeMeterComponent bar (f.meter, 0);
    constexpr int white = 60; // tolerance around pure white for antialiased glyph pixels

    // x = 240 of 300 is hover 0.8, in the right half, so the text must end at 236.
    bar.mouseMove (mouseAt (bar, 240.0f));
    EXPECT_FLOAT_EQ (bar.getHoverPosition(), 0.8f);
    auto image = snapshot (bar);
    EXPECT_GT (countPixels (image, {0, 0, 236, 50}, juce::Colours::white, white), 0) << "ends left of the pointer";
    // Checking from 238 leaves a two-point margin past the text's end.
    EXPECT_EQ (countPixels (image, {238, 0, 62, 50}, juce::Colours::white, white), 0);

    // x = 60 is hover 0.2, in the left half, so the text must start at 64.
    bar.mouseMove (mouseAt (bar, 60.0f));
    EXPECT_FLOAT_EQ (bar.getHoverPosition(), 0.2f);
    image = snapshot (bar);
    EXPECT_GT (countPixels (image, {64, 0, 236, 50}, juce::Colours::white, white), 0) << "starts right of the pointer";
    EXPECT_EQ (countPixels (image, {0, 0, 63, 50}, juce::Colours::white, white), 0);

    bar.mouseEnter (mouseAt (bar, 60.0f));
    EXPECT_FLOAT_EQ (bar.getHoverPosition(), 0.2f) << "entering changes nothing";
    // x = 400 lies outside the bar; exiting clears the position to -1 regardless of where the
    // pointer is.
    bar.mouseExit (mouseAt (bar, 400.0f));
    EXPECT_EQ (bar.getHoverPosition(), -1.0f);
    EXPECT_EQ (countPixels (snapshot (bar), bar.getLocalBounds(), juce::Colours::white, white), 0)
        << "leaving the bar removes the text";
}

//==============================================================================
/** Stands in for the view's rendering cache, only to see where repaint requests arrive: every
    request of the whole view passes through it on the thread that made it. */
struct RepaintLog
{
    // Guards threads, because entries can come from the worker as well as from the message thread.
    std::mutex mutex;
    std::vector<std::thread::id> threads;

    std::vector<std::thread::id> taken()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // The copy is made under the lock, so callers can inspect it while more requests arrive.
        return threads;
    }
};

// Installed as the view's cached image so that every invalidation passes through record(); paint
// draws nothing.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (std::shared_ptr<RepaintLog> logToWrite) : log (std::move (logToWrite)) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return record(); }
    bool invalidate (const juce::Rectangle<int>&) override { return record(); }
    void releaseResources() override {}

private:
    bool record()
    {
        const std::lock_guard<std::mutex> lock (log->mutex);
        log->threads.push_back (std::this_thread::get_id());
        return false; // nothing further to do: the view has no window
    }

    // Shared with the test so the log outlives the view, which owns and deletes its recorder.
    std::shared_ptr<RepaintLog> log;
};

/** Runs the work on a thread of its own and waits for it without turning the message loop, so
    nothing it posts is delivered yet; returns that thread's id. */
std::thread::id runOnAnotherThread (const std::function<void()>& work)
{
    const testing_support::ScopedWatchdog watchdog ("a parameter change on another thread");
    std::thread::id id;
    std::thread worker (
        [&]
        {
            // id is written by the worker and read only after join, which orders the write before
            // the read.
            id = std::this_thread::get_id();
            work();
        });
    // join blocks without running the message loop, so anything the worker posted waits for
    // drainMessages.
    worker.join();
    return id;
}

template <typename View> std::shared_ptr<RepaintLog> watchRepaints (View& view)
{
    auto log = std::make_shared<RepaintLog>();
    // JUCE skips repaint requests from invisible components, so the view is made visible first.
    view.setVisible (true);
    // The component takes ownership of the recorder.
    view.setCachedComponentImage (new RepaintRecorder (log));
    log->threads.clear(); // installing the recorder repaints once
    return log;
}

TEST (NodeViewRepaints, ChangesFromAnyThreadRepaintOnlyOnTheMessageThread)
{
    // The test body runs on the message thread, so this id is the only one repaints may arrive on.
    const auto messageThread = std::this_thread::get_id();

    kwfx::Compressor compressor (0);
    kwfx::Waveshaper waveshaper;
    auto compressorView = makeCompressorView (compressor);
    auto waveshaperView = makeWaveshaperView (waveshaper);
    ASSERT_NE (compressorView, nullptr);
    ASSERT_NE (waveshaperView, nullptr);

    struct Case
    {
        kwfx::Processor& node;
        const char* parameterID;
        float value;
        std::shared_ptr<RepaintLog> log;
    };

    // Each log is attached to its view before any parameter changes.
    Case cases[] = {{compressor, "threshold", -20.0f, watchRepaints (*compressorView)},
                    {waveshaper, "shape", 0.25f, watchRepaints (*waveshaperView)}};

    for (auto& c : cases)
    {
        // A change made on the message thread must repaint synchronously, leaving exactly one
        // entry.
        setPlain (c.node, c.parameterID, c.value);
        EXPECT_EQ (c.log->taken(), std::vector<std::thread::id> (1, messageThread))
            << c.parameterID << ": a change on the message thread repaints at once";

        // Two changes from the worker; the view may merge them into one posted request, so at
        // least one more entry is expected, not two.
        const auto worker = runOnAnotherThread (
            [&]
            {
                setPlain (c.node, c.parameterID, c.value / 2.0f);
                setPlain (c.node, c.parameterID, c.value / 4.0f);
            });

        // Still only the first entry, so the worker's changes posted a request instead of
        // repainting on the worker.
        EXPECT_EQ (c.log->taken().size(), 1u) << c.parameterID << ": nothing repaints on the worker";
        // Delivering the posted messages runs the pending repaint on this thread.
        testing_support::drainMessages();
        const auto threads = c.log->taken();
        ASSERT_GE (threads.size(), 2u) << c.parameterID << ": the request reached the message thread";
        for (const auto& thread : threads)
            EXPECT_EQ (thread, messageThread) << c.parameterID;
        // Confirms that the work really ran on a thread other than the message thread.
        EXPECT_NE (worker, messageThread);
    }
}

TEST (NodeViewRepaints, ARequestPostedBeforeTheViewIsDeletedIsDropped)
{
    kwfx::Compressor compressor (0);
    auto view = makeCompressorView (compressor);
    ASSERT_NE (view, nullptr);
    const auto log = watchRepaints (*view);

    // The change posts a repaint that stays queued, because nothing has run the message loop.
    runOnAnotherThread ([&] { setPlain (compressor, "ratio", 8.0f); });
    // The view is deleted while its request is still queued, so delivery must not reach the
    // deleted view or its recorder.
    view.reset();
    testing_support::drainMessages();
    EXPECT_TRUE (log->taken().empty()) << "the pending repaint went with the view";

    // A deleted view is no longer a listener: a later change reaches nothing.
    runOnAnotherThread ([&] { setPlain (compressor, "ratio", 2.0f); });
    testing_support::drainMessages();
    EXPECT_TRUE (log->taken().empty());
}
} // namespace

} // namespace node_view_tests
