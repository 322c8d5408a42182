#pragma once

#include "dsp/LagrangeDelayLine.h"
#include "dsp/Processor.h"
#include "dsp/SineRotator.h"

namespace kwfx
{
/** A three-voice stereo chorus: the voices read one shared delay line at delays that sine LFOs
    swing between the base delay and base + depth, the right channel's LFOs leading by a stereo
    phase. Outputs the unscaled sum of the voices only. Parameters are read once per block. */
class Chorus : public Processor, public juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int numVoices = 3;

    Chorus();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;
    bool resetPart() override;

    void parameterValueChanged (int, float) override {}
    // Its parameters are read per block.
    bool actsOnRepeatedValue (int) const noexcept override { return false; }
    void parameterGestureChanged (int, bool) override {}

    /** Read by the modulation tests to play until the longest delay has passed. */
    int getMaximumDelayInSamples() const noexcept { return line.getMaximumDelayInSamples(); }

private:
    juce::AudioParameterFloat* delay = nullptr;
    juce::AudioParameterFloat* depth = nullptr;
    juce::AudioParameterFloat* stereoPhase = nullptr;
    juce::AudioParameterFloat* lfoFreq[numVoices] = {};

    double sampleRate = 44100.0;
    LagrangeDelayLine<float> line;
    double phases[numVoices] = {};
    SineRotator::Step steps[numVoices];
    SineRotator::Step stereoOffset; // the right channel's phase offset, which rarely moves
    int silentPushes = 0;           // zeros pushed since the last sound, up to the line's length

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Chorus)
};
} // namespace kwfx
