#pragma once

#include "dsp/LagrangeDelayLine.h"
#include "dsp/Processor.h"

namespace kwfx
{
/** Shifts the pitch of a stereo signal by a fixed interval with one moving read tap: the tap's
    delay changes by a constant amount per sample, and when it leaves a window around the centre
    delay it jumps to the window's other end while the old position fades out. Parameters are read
    once per block. */
class PitchShifter : public Processor, public juce::AudioProcessorParameter::Listener
{
public:
    PitchShifter();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;
    /** Clears the one-second line a part at a time. */
    bool resetPart() override;

    void parameterValueChanged (int, float) override {}
    // Its parameters are read per block.
    bool actsOnRepeatedValue (int) const noexcept override { return false; }
    void parameterGestureChanged (int, bool) override {}

    /** Read by the node tests to size a render that outlasts the longest delay. */
    int getMaximumDelayInSamples() const noexcept { return line.getMaximumDelayInSamples(); }

private:
    /** Samples a crossfade lasts: the time rounded to whole samples, and at least one. */
    static int crossfadeLength (double sampleRate, float crossFadeMs) noexcept;

    juce::AudioParameterFloat* delay = nullptr;
    juce::AudioParameterInt* shiftCoarse = nullptr;
    juce::AudioParameterFloat* shiftFine = nullptr;
    juce::AudioParameterFloat* grainSize = nullptr;
    juce::AudioParameterFloat* crossFade = nullptr;

    double sampleRate = 44100.0;
    LagrangeDelayLine<float> line;
    float mainDelay = -1.0f;
    float oldDelay = 0.0f;
    bool crossfading = false;
    int crossfadeCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchShifter)
};
} // namespace kwfx
