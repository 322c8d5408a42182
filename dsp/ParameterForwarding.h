#pragma once

#include "bridge/Approx.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace kwfx
{
/** Hands a plain value on to another node's parameter, clamped to that parameter's range. It is
    written, and its listeners told, only when its normalised value changes, so that forwarding the
    same value again costs the target nothing (no redesign, no fade). Returns whether it wrote. */
inline bool forwardPlainValue (juce::RangedAudioParameter& target, float plainValue)
{
    if (std::isnan (plainValue))
        return false;

    const auto& range = target.getNormalisableRange();
    const auto normalised = target.convertTo0to1 (juce::jlimit (range.start, range.end, plainValue));
    auto& base = static_cast<juce::AudioProcessorParameter&> (target);

    if (approximatelyEqual (normalised, base.getValue()))
        return false;

    base.setValue (normalised);
    base.sendValueChangedMessageToListeners (normalised);
    return true;
}

/** Sets a switch to exactly off (0) or on (1), writing and notifying only when its state flips. */
inline bool forwardSwitch (juce::AudioProcessorParameter& target, bool on)
{
    if (isOn (target.getValue()) == on)
        return false;

    const auto value = on ? 1.0f : 0.0f;
    target.setValue (value);
    target.sendValueChangedMessageToListeners (value);
    return true;
}
} // namespace kwfx
