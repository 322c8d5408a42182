// The analyser curve: a repaint only for a new frame, the curve's shape from its band points, a
// sine played through Korvo Pro's analyser peaking at its frequency on the EQ's axis, and nothing
// drawn while hidden or disabled, the newest frame at once when shown again.

#include "editor/ToneAreaFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fft_display_component_tests
{

using namespace testing_support;

namespace
{
/** The kinds of a path's segments, in order: M start, L line, C cubic, Z close. */
juce::String segmentKinds (const juce::Path& path)
{
    // Element kinds other than these three print "?", so a close or quadratic segment fails the
    // comparison.
    juce::String kinds;
    for (juce::Path::Iterator it (path); it.next();)
        kinds << (it.elementType == juce::Path::Iterator::startNewSubPath ? "M"
                  : it.elementType == juce::Path::Iterator::lineTo        ? "L"
                  : it.elementType == juce::Path::Iterator::cubicTo       ? "C"
                                                                          : "?");
    return kinds;
}

/** The path's vertices and control points, in order. */
std::vector<juce::Point<float>> pathPoints (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    // A start or line element adds one point. A cubic adds three: both control points, then its
    // end. For "MCL" that gives five points.
    for (juce::Path::Iterator it (path); it.next();)
    {
        points.emplace_back (it.x1, it.y1);
        if (it.elementType == juce::Path::Iterator::cubicTo)
        {
            points.emplace_back (it.x2, it.y2);
            points.emplace_back (it.x3, it.y3);
        }
    }
    return points;
}

int opaquePixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return count;
}

juce::Image paintAlone (FFTDisplayComponent& view)
{
    // The image is a cleared ARGB image. paint is called directly, bypassing visibility, so the
    // tests check what paint itself draws.
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    juce::Graphics g (image);
    view.paint (g);
    return image;
}
} // namespace

TEST (FFTDisplayComponent, theCurveIsCubicThroughTheBandsWithAStraightLastSegment)
{
    using P = juce::Point<float>;
    struct Case
    {
        const char* why;
        std::vector<P> points;
        float factor;
        const char* kinds;
    };
    const Case cases[] = {
        {"no band: a point at the origin", {}, 0.25f, "ML"},
        {"one band: a line to where it starts, nothing visible", {{10, 20}}, 0.25f, "ML"},
        {"two bands: one straight segment", {{10, 20}, {30, 40}}, 0.25f, "ML"},
        {"three bands: a cubic, then the straight last one", {{0, 10}, {10, 30}, {20, 10}}, 0.25f, "MCL"},
        {"five bands", {{0, 10}, {10, 30}, {20, 10}, {30, 50}, {40, 0}}, 0.25f, "MCCCL"},
        {"curve factors of 0: cubics with their control points on the vertices",
         {{0, 10}, {10, 30}, {20, 10}, {30, 50}},
         0.0f,
         "MCCL"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        juce::Path path;
        // The same factor is passed for both curve factors.
        FFTDisplayComponent::buildPath (c.points, c.factor, c.factor, path);
        EXPECT_EQ (segmentKinds (path), c.kinds);

        const auto points = pathPoints (path);
        // With no bands, the single point at the origin is both first and last.
        EXPECT_EQ (points.front(), c.points.empty() ? P() : c.points.front());
        EXPECT_EQ (points.back(), c.points.empty() ? P() : c.points.back());

        if (c.factor == 0.0f)
            for (size_t i = 1; i + 1 < c.points.size(); ++i)
            {
                // Segment i: control points p[i-1] and p[i], end p[i]: a straight line.
                EXPECT_EQ (points[1 + 3 * (i - 1)], c.points[i - 1]);
                EXPECT_EQ (points[2 + 3 * (i - 1)], c.points[i]);
            }
    }

    // Default factors: the first cubic leaves p[0] with no tangent and reaches p[1] along
    // (p[2] - p[0]) x 0.25 x 0.25.
    juce::Path path;
    // Here p2 - p0 = (32, 0), and 32 × 0.0625 = 2, so the second control point is (14, 30).
    FFTDisplayComponent::buildPath ({{0, 10}, {16, 30}, {32, 10}}, 0.25f, 0.25f, path);
    const auto points = pathPoints (path);
    EXPECT_EQ (points[1], P (0, 10));
    EXPECT_EQ (points[2], P (16 - 32 * 0.0625f, 30));
}

TEST (FFTDisplayComponent, aTickRequestsARepaintOnlyForANewFrame)
{
    ToneArea area;
    auto& view = *area.analyser;
    // With no audio between two ticks, lastFrame stays the same.
    view.timerCallback();
    const auto first = view.lastFrame;
    view.timerCallback();
    EXPECT_EQ (view.lastFrame, first) << "no frame between the ticks";

    area.play (1000.0, 0.5f, 40);
    view.timerCallback();
    EXPECT_GT (view.lastFrame, first) << "frames were published";
    // lastFrame must match the analyser's frame counter exactly.
    EXPECT_EQ (view.lastFrame, area.pro->toneModule.eqFFTDisplay->getFrameCounter());
}

TEST (FFTDisplayComponent, aSinePlayedThroughTheAnalyserPeaksAtItsColumnOnTheEQsAxis)
{
    ToneArea area;
    area.play (1000.0, 0.5f, 200);
    const auto image = paintAlone (*area.analyser);
    keepSnapshot (image, "analyser-1kHz");

    // The smallest y is the highest point on screen, since y grows downwards.
    auto highest = juce::Point<float> (0, 1.0e9f);
    for (const auto& p : pathPoints (area.analyser->getCurve()))
        if (p.y < highest.y)
            highest = p;

    // Log axis over three decades from 20 Hz: ln(50) / ln(1000) ≈ 0.566 of the curve width.
    const auto column = std::log (1000.0 / 20.0) / std::log (1000.0) * ToneArea::curveBounds.getWidth();
    EXPECT_NEAR (highest.x, column, 2.0);
    EXPECT_GT (opaquePixels (image), 0);
}

TEST (FFTDisplayComponent, aHiddenOrDisabledViewDrawsNothingAndTheNewestFrameWhenShownAgain)
{
    struct Case
    {
        const char* why;
        std::function<void (FFTDisplayComponent&, bool)> show;
    };
    // Each case hides the view one way and shows it again the same way.
    const Case cases[] = {
        {"hidden by the analyser button", [] (FFTDisplayComponent& v, bool on) { v.setVisible (on); }},
        {"disabled", [] (FFTDisplayComponent& v, bool on) { v.setEnabled (on); }},
        {"its parent disabled", [] (FFTDisplayComponent& v, bool on) { v.getParentComponent()->setEnabled (on); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        ToneArea area;
        auto& view = *area.analyser;
        // The view is hidden before the tone and the tick, so paint must draw nothing.
        c.show (view, false);
        area.play (1000.0, 0.5f, 100);
        view.timerCallback();
        EXPECT_EQ (opaquePixels (paintAlone (view)), 0);

        // The second tone is played while hidden, and the view is shown with no tick in between.
        // The curve must already come from this newest frame: ln(150) / ln(1000) ≈ 0.725 of the
        // width.
        area.play (3000.0, 0.5f, 100);
        c.show (view, true);
        EXPECT_GT (opaquePixels (paintAlone (view)), 0);

        auto highest = juce::Point<float> (0, 1.0e9f);
        for (const auto& p : pathPoints (view.getCurve()))
            if (p.y < highest.y)
                highest = p;
        EXPECT_NEAR (highest.x, std::log (3000.0 / 20.0) / std::log (1000.0) * ToneArea::curveBounds.getWidth(), 4.0)
            << "the newest frame: the second tone";
    }
}

} // namespace fft_display_component_tests
