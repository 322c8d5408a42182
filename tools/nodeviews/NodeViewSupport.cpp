/*
 * Shared helpers for node views: finding a parameter by ID and reading its plain value with a
 * fallback, formatting levels as dB text, and painting the common square plot frame.
 * paintCurveViewFrame fills the background and centres the largest square. It moves the origin to
 * that square's corner and leaves it there, so callers draw in 0 to side coordinates after it
 * returns. It then draws a line and label at each given level on both axes, plus the diagonal, and
 * returns the side.
 */
#include "tools/nodeviews/NodeViewSupport.h"

#include "dsp/AsyncCalls.h"

#include "dsp/Decibels.h"
#include "dsp/ParameterText.h"

#include <algorithm>
#include <cmath>

namespace kwfx
{
namespace
{
constexpr float labelFontHeight = 8.0f;
constexpr float labelGap = 2.0f;     // between a line and its label
constexpr float labelWidth = 200.0f; // labels that do not fit end in an ellipsis
} // namespace

juce::String nodeViewLevelText (float gain)
{
    // Negative gains are labelled by their magnitude. A gain of 1 gives "+0.0 dB".
    const auto decibels = gainToDecibels (std::abs (gain));

    if (decibels <= silenceFloorDecibels)
        return "-" + c_infinitySymbol + " dB";

    return (decibels >= 0.0f ? "+" : "") + juce::String (decibels, 1) + " dB";
}

juce::Rectangle<int> centredPlotSquare (int width, int height)
{
    // The max guards against negative sizes. For 300 by 200 the square is 200 wide at (50, 0).
    const auto side = std::max (0, std::min (width, height));
    return {(width - side) / 2, (height - side) / 2, side, side};
}

juce::RangedAudioParameter* findNodeParameter (juce::AudioProcessor& node, const char* parameterID)
{
    // Parameters that are not ranged are skipped, and the first ID match wins.
    for (auto* parameter : node.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ranged != nullptr && ranged->getParameterID() == parameterID)
            return ranged;

    return nullptr;
}

float currentPlainValue (const juce::RangedAudioParameter* parameter, float fallback)
{
    // getValue is normalised from 0 to 1, and convertFrom0to1 maps it back into the parameter's
    // own units.
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : fallback;
}

juce::Colour nodeViewBackground (juce::Component& view)
{
    auto& lookAndFeel = view.getLookAndFeel();
    const auto id = juce::ResizableWindow::backgroundColourId;
    return lookAndFeel.isColourSpecified (id) ? lookAndFeel.findColour (id) : juce::Colours::black;
}

int paintCurveViewFrame (juce::Graphics& g, juce::Component& view, const std::vector<LabelledLevel>& levels)
{
    g.fillAll (nodeViewBackground (view));

    const auto square = centredPlotSquare (view.getWidth(), view.getHeight());
    const auto side = square.getWidth();
    const auto s = static_cast<float> (side);
    g.setOrigin (square.getPosition());

    g.setColour (juce::Colours::grey);
    g.drawRect (0, 0, side, side, 1);
    g.setFont (labelFontHeight);

    for (const auto& level : levels)
    {
        const auto x = level.position * s;
        g.drawLine (x, 0.0f, x, s);
        g.drawText (level.text, juce::Rectangle<float> (std::round (x + labelGap), 0.0f, labelWidth, s - labelGap),
                    juce::Justification::bottomLeft, true);

        const auto y = (1.0f - level.position) * s;
        g.drawLine (0.0f, y, s, y);
        // The max keeps the label box's height non-negative for a line at the top edge.
        g.drawText (level.text, juce::Rectangle<float> (labelGap, 0.0f, labelWidth, std::max (0.0f, y - labelGap)),
                    juce::Justification::bottomLeft, true);
    }

    // The diagonal from bottom-left to top-right marks output equal to input, on axes that share
    // one range.
    g.drawLine (0.0f, s, s, 0.0f);
    return side;
}

void MessageThreadRepaint::request()
{
    // Off the message thread the repaint is deferred through triggerAsyncUpdate instead of being
    // called directly.
    if (kwfx::isMessageThread())
        view.repaint();
    else
        kwfx::triggerAsyncUpdate (*this);
}
} // namespace kwfx
