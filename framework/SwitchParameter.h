#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A host switch that holds exactly 0 or 1. Hosts may set an in-between normalised value; JUCE's
    switch would keep the raw value while the state stores on or off, so a restore would not give
    back what the host reads now. The value snaps at the same threshold that counts it as on. */
class SwitchParameter : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

protected:
    void valueChanged (bool isOnNow) override
    {
        // JUCE stores the raw value before telling us; store the exact one through the same path.
        auto& parameter = static_cast<juce::AudioProcessorParameter&> (*this);
        const auto exact = isOnNow ? 1.0f : 0.0f;
        if (parameter.getValue() != exact)
            parameter.setValue (exact);
    }
};
