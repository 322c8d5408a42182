/*
 * Draws the analyser's spectrum as a smoothed line placed behind the EQ curve. A timer polls the
 * analyser's frame counter and repaints only when a new frame has been published. Each paint
 * copies the analyser's display state, converts band levels to points, and joins them with cubic
 * segments whose tangents are scaled by the analyser's two curve factors. placeBelow must run
 * before the analyser can map bands to x positions, because it hands the analyser the EQ view's
 * frequency range and size.
 */
#include "editor/FFTDisplayComponent.h"

#include "dsp/Decibels.h"
#include "editor/EQCurveView.h"

#include <cmath>

FFTDisplayComponent::FFTDisplayComponent (kwfx::FFTDisplay& analyserToShow) : analyser (&analyserToShow)
{
    startTimer();
}

FFTDisplayComponent::~FFTDisplayComponent() { stopTimer(); }

void FFTDisplayComponent::timerCallback()
{
    const auto frame = analyser->getFrameCounter();

    // An unchanged counter means no new analysis, so idle periods cost no repaint.
    if (frame != lastFrame)
    {
        lastFrame = frame;
        noteChange();
        repaint();
    }
}

void FFTDisplayComponent::placeBelow (EQCurveView& curveView)
{
    setBounds (curveView.getBounds());
    colour = juce::Colour (curveColourOverEQ);
    analyser->setDisplayGeometry (curveView.frequencyRange, static_cast<float> (curveView.getWidth()),
                                  static_cast<float> (curveView.getHeight()));
    setVisible (true);

    if (auto* parent = curveView.getParentComponent())
        parent->addChildComponent (*this, parent->getIndexOfChildComponent (&curveView));
}

void FFTDisplayComponent::buildCurve()
{
    analyser->copyDisplayState (state);
    points.clear();

    // Before the analyser published its first frame (a host may open the editor before it ever
    // plays) there is nothing measured to draw, not even a flat line.
    if (state.frameCounter <= 0)
    {
        curve.clear();
        return;
    }

    // With invalid ranges, no points are made and buildPath draws a degenerate path.
    if (!state.rangesInvalid)
    {
        const auto& range = state.amplitudeRange;
        // Levels above the range's higher end are clamped there, so a peak draws at y = 0 instead
        // of above the bounds.
        const auto top = std::max (range.start, range.end);
        const auto height = state.displayBounds.getHeight();

        for (const auto& band : state.bands)
        {
            const auto decibels = kwfx::gainToDecibels (band.level);
            const auto u = range.convertTo0to1 (juce::jlimit (range.start, top, decibels));
            // Full scale maps to y = 0 and the range's start maps to the bottom of the display
            // bounds.
            points.emplace_back (band.x, (1.0f - u) * height);
        }
    }

    const auto factorX = analyser->getAnalyserParameter (kwfx::FFTDisplay::curveFactorXIndex).getValue();
    const auto factorY = analyser->getAnalyserParameter (kwfx::FFTDisplay::curveFactorYIndex).getValue();

    buildPath (points, factorX, factorY, curve);
}

void FFTDisplayComponent::buildPath (const std::vector<juce::Point<float>>& points, float factorX, float factorY,
                                     juce::Path& path)
{
    path.clear();
    const auto numPoints = points.size();
    const auto first = numPoints > 0 ? points.front() : juce::Point<float>();
    const auto last = numPoints > 0 ? points.back() : juce::Point<float>();
    // An empty point list starts and ends at the origin.
    path.startNewSubPath (first);

    juce::Point<float> previousTangent;

    for (size_t i = 1; i + 1 < numPoints; ++i)
    {
        // Each inner point's tangent follows the line through its neighbours. The incoming control
        // point uses the previous point's tangent, which is zero for the first segment.
        auto tangent = (points[i + 1] - points[i - 1]) * tangentShare;
        tangent = {tangent.x * factorX, tangent.y * factorY};
        path.cubicTo (points[i - 1] + previousTangent, points[i] - tangent, points[i]);
        previousTangent = tangent;
    }

    // The last point is joined by a straight line. With three points this gives one cubic to the
    // middle point and a line to the end.
    path.lineTo (last);
}

void FFTDisplayComponent::paint (juce::Graphics& g)
{
    if (!isEnabled() || !isVisible())
        return;

    // The curve is rebuilt on every paint from the analyser's latest state.
    buildCurve();
    g.setColour (colour);
    g.strokePath (curve,
                  juce::PathStrokeType (curveThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
