#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kwfx
{
class Gain;
}

/** Mirrors the host's input and output gain parameters into the graph's gain nodes, on the thread
    that changed them. The product's setupParameters sets the two parameters (and registers this as
    their listener); its setupGraph sets the two nodes. Owns nothing. */
class InOutGain : public juce::AudioProcessorParameter::Listener
{
public:
    InOutGain() = default;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    juce::RangedAudioParameter* inputGainParameter = nullptr;
    juce::RangedAudioParameter* outputGainParameter = nullptr;
    kwfx::Gain* inputGainNode = nullptr;
    kwfx::Gain* outputGainNode = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InOutGain)
};
