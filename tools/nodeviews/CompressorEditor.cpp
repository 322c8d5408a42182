/*
 * Draws the compressor's static curve and its threshold on a square plot. paint asks the shared
 * frame helper for the square, with grid lines at the plot's lowest level and at unity. It then
 * maps each pixel column to an input level on the logarithmic axis, passes that level through
 * outputLevelFor and flips the result so louder output sits higher. outputLevelFor builds a new
 * gain computer from the node's flags and parameter values on every call. The listener registered
 * in the constructor and removed in the destructor turns parameter changes into repaint requests.
 */
#include "tools/nodeviews/CompressorEditor.h"

#include "dsp/Decibels.h"
#include "dsp/ParameterText.h"

#include <algorithm>
#include <cmath>

namespace kwfx
{
namespace
{
constexpr float lowestLevel = 1.0e-4f;             // -80 dB, the plot's left and bottom edges
const float highestLevel = std::pow (10.0f, 0.6f); // +12 dB, its right and top edges
constexpr float thresholdDash[] = {8.0f, 8.0f};
} // namespace

CompressorView::CompressorView (Compressor& node)
    : compressor (node), levelRange (makeLevelRange()), threshold (findNodeParameter (node, "threshold")),
      ratio (findNodeParameter (node, "ratio")), knee (findNodeParameter (node, "knee")),
      makeupGain (findNodeParameter (node, "gain"))
{
    compressor.addListener (this);
}

CompressorView::~CompressorView() { compressor.removeListener (this); }

juce::NormalisableRange<float> CompressorView::makeLevelRange() { return logarithmicRange (lowestLevel, highestLevel); }

float CompressorView::outputLevelFor (float inputLevel) const
{
    // A gain computer of our own, set from the parameters as the node sets its channels each block:
    // the curve follows a change before any audio runs, and never reads state the audio thread writes.
    Compressor::MonoCompressor computer;
    computer.flags = compressor.getFlags();
    // The fallbacks apply when findNodeParameter found no parameter with that ID.
    computer.setParameters (0.0f, 0.0f, 0.0f, currentPlainValue (threshold, -6.0f), currentPlainValue (ratio, 4.0f),
                            currentPlainValue (knee, 0.0f));

    const auto out = computer.getGain (inputLevel) * inputLevel * decibelsToGain (currentPlainValue (makeupGain, 0.0f));
    // A NaN result is drawn at the bottom edge rather than breaking the path, and clamping keeps
    // every point inside the square.
    return juce::jlimit (levelRange.start, levelRange.end, std::isnan (out) ? levelRange.start : out);
}

float CompressorView::thresholdPosition() const
{
    const auto level = decibelsToGain (currentPlainValue (threshold, -6.0f));
    // The threshold is in dB and must be turned into a gain before it is placed on the level axis.
    // The clamp puts an off-axis threshold on an edge.
    return juce::jlimit (0.0f, 1.0f, levelRange.convertTo0to1 (level));
}

void CompressorView::paint (juce::Graphics& g)
{
    std::vector<LabelledLevel> levels;

    for (const auto level : {lowestLevel, 1.0f})
        if (level >= levelRange.start && level < std::max (levelRange.end, levelRange.start))
            levels.push_back ({juce::jlimit (0.0f, 1.0f, levelRange.convertTo0to1 (level)), nodeViewLevelText (level)});

    const auto side = paintCurveViewFrame (g, *this, levels);
    const auto s = static_cast<float> (side);

    juce::Path curve;

    // There is one point per pixel column, and a zero side leaves the path empty. With side 200,
    // column 100 maps to 0.5 on the axis, which is the midpoint of -80 and +12 dB, so -34 dB.
    for (int i = 0; i < side; ++i)
    {
        const auto in = levelRange.convertFrom0to1 (static_cast<float> (i) / s);
        const auto point =
            juce::Point<float> (static_cast<float> (i), (1.0f - levelRange.convertTo0to1 (outputLevelFor (in))) * s);
        i == 0 ? curve.startNewSubPath (point) : curve.lineTo (point);
    }

    g.setColour (juce::Colours::pink);
    g.strokePath (curve, juce::PathStrokeType (1.0f));

    // The frame helper has already moved the origin to the square's corner, so x runs from 0 to s.
    const auto x = thresholdPosition() * s;
    g.setColour (juce::Colours::yellowgreen);
    g.drawDashedLine ({x, 0.0f, x, s}, thresholdDash, juce::numElementsInArray (thresholdDash), 1.0f);
}
} // namespace kwfx
