/*
 * Copies a change of the host's input or output gain parameter into the matching graph gain node.
 * It picks the pair by parameter index, reads the host parameter's stored value and turns it into
 * a plain gain. That gain is clamped into the node's range and normalised there. A non-finite
 * value changes nothing, and so does a value already approximately equal to the node's.
 */
#include "framework/InOutGain.h"

#include "bridge/Approx.h"
#include "dsp/GainNodes.h"

#include <cmath>

void InOutGain::parameterValueChanged (int parameterIndex, float)
{
    juce::RangedAudioParameter* hostParameter = nullptr;
    kwfx::Gain* node = nullptr;

    if (inputGainParameter != nullptr && parameterIndex == inputGainParameter->getParameterIndex())
    {
        hostParameter = inputGainParameter;
        node = inputGainNode;
    }
    else if (outputGainParameter != nullptr && parameterIndex == outputGainParameter->getParameterIndex())
    {
        hostParameter = outputGainParameter;
        node = outputGainNode;
    }

    // An index matching neither parameter, or a pair whose node is not set yet, leaves everything
    // as it is.
    if (hostParameter == nullptr || node == nullptr)
        return;

    auto& nodeGain = node->getGainParameter();
    const auto& hostRange = hostParameter->getNormalisableRange();
    const auto& nodeRange = nodeGain.getNormalisableRange();

    // The host parameter's stored value, not the one passed along with the notification.
    const auto hostValue =
        hostRange.convertFrom0to1 (static_cast<juce::AudioProcessorParameter&> (*hostParameter).getValue());

    if (!std::isfinite (hostValue))
        return;

    // A host gain outside the node's range sets the node to the nearer end, for example 12 with a
    // node range of -60 to 6 becomes 6.
    const auto limited = juce::jlimit (nodeRange.start, nodeRange.end, hostValue);
    const auto normalised = nodeRange.convertTo0to1 (limited);
    auto& target = static_cast<juce::AudioProcessorParameter&> (nodeGain);

    // Skipping an equal value keeps the node's listeners from hearing a change that did nothing.
    if (kwfx::approximatelyEqual (normalised, target.getValue()))
        return;

    target.setValue (normalised);
    target.sendValueChangedMessageToListeners (normalised);
}
