/*
 * Draws a waveshaper node's transfer function. The three parameters are found once, in the
 * constructor, and read again on every paint; the type comes from the node itself. The view
 * registers as the node's listener when built and unregisters when destroyed, and each parameter
 * change becomes a repaint through MessageThreadRepaint. Paint samples outputFor once per pixel
 * column of the square that paintCurveViewFrame returns, strokes the curve, then closes it along
 * the zero line for the shading.
 */
#include "tools/nodeviews/WaveshaperEditor.h"

#include <algorithm>
#include <cmath>

namespace kwfx
{
namespace
{
// Both axes span -1.5 to +1.5 across the square, +1.5 at the top.
constexpr float axisSpan = 3.0f;
constexpr float axisHalfSpan = 1.5f;
constexpr juce::uint8 shadingAlpha = 0x66;
} // namespace

WaveshaperView::WaveshaperView (Waveshaper& node)
    : waveshaper (node), shape (findNodeParameter (node, "shape")), preGain (findNodeParameter (node, "pregain")),
      postGain (findNodeParameter (node, "postgain"))
{
    waveshaper.addListener (this);
}

WaveshaperView::~WaveshaperView() { waveshaper.removeListener (this); }

float WaveshaperView::outputFor (float input) const
{
    // A missing shape, pre- or post-gain parameter reads as 1, and the shape is clamped to 0..1
    // before it reaches shapeSample.
    const auto curve = waveshaper.getTypeParameter().getIndex();
    const auto isOff = curve == Waveshaper::off;
    const auto pre = isOff ? 1.0f : currentPlainValue (preGain, 1.0f);
    const auto post = isOff ? 1.0f : currentPlainValue (postGain, 1.0f);
    const auto limitedShape = juce::jlimit (0.0f, 1.0f, currentPlainValue (shape, 1.0f));
    return post * Waveshaper::shapeSample (curve, limitedShape, input * pre);
}

void WaveshaperView::paint (juce::Graphics& g)
{
    const auto unity = nodeViewLevelText (1.0f);
    const auto side =
        paintCurveViewFrame (g, *this, {{1.0f / 6.0f, unity}, {0.5f, nodeViewLevelText (0.0f)}, {5.0f / 6.0f, unity}});
    const auto s = static_cast<float> (side);

    juce::Path curve;

    for (int i = 0; i < side; ++i)
    {
        // Column i of an s-wide square maps to an input from -1.5 to just under +1.5: for s = 200,
        // column 0 is -1.5 and column 100 is 0.
        const auto x = axisSpan * static_cast<float> (i) / s - axisHalfSpan;
        const auto y = outputFor (x);
        const auto point =
            juce::Point<float> (static_cast<float> (i), juce::jlimit (0.0f, s, (axisHalfSpan - y) * s / axisSpan));
        i == 0 ? curve.startNewSubPath (point) : curve.lineTo (point);
    }

    g.setColour (juce::Colours::pink);
    g.strokePath (curve, juce::PathStrokeType (1.0f));

    // The outline is stroked before the path is closed, so the closing run along the zero line is
    // shaded but never stroked. A zero side leaves the path with no points, and the shading is
    // skipped.
    if (side > 0)
    {
        curve.lineTo (s, s / 2.0f);
        curve.lineTo (0.0f, s / 2.0f);
        curve.closeSubPath();
        g.setColour (juce::Colours::pink.withAlpha (shadingAlpha));
        g.fillPath (curve);
    }
}
} // namespace kwfx
