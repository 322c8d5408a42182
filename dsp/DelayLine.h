#pragma once

#include "dsp/CrossFadeStack.h"
#include "dsp/Processor.h"

namespace kwfx
{
/** A two-channel delay of a whole number of samples. A new delay time crossfades from the old
    delay to the new one over 10 ms instead of moving a read position. The delay is not reported
    as latency: the module that uses it accounts for it. */
class DelayLine : public Processor, public juce::AudioProcessorParameter::Listener
{
public:
    enum Unit
    {
        milliseconds = 0,
        samples = 1
    };

    /** One delay setting: a circular memory of exactly the delay's length. */
    struct Tap
    {
        Tap (float delayTimeInUnit, int timeUnit) : delayTime (delayTimeInUnit), unit (timeUnit) {}

        void prepare (const juce::dsp::ProcessSpec& spec);
        void reset();
        void process (const float* const* input, float* const* output, int numSamples) noexcept;

        float delayTime;
        int unit;
        int delaySamples = 0;
        juce::AudioBuffer<float> buffer;
        int writeIndex = 0;
    };

    DelayLine (int timeUnit, float maximumDelay);
    ~DelayLine() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    juce::AudioParameterFloat& getDelayTimeParameter() const noexcept { return *delayTime; }
    const CrossFadeStack<Tap>& getTaps() const noexcept { return taps; }

private:
    const int unit;
    const float maximumDelay;
    juce::AudioParameterFloat* delayTime = nullptr;
    double sampleRate = 0.0;
    CrossFadeStack<Tap> taps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayLine)
};
} // namespace kwfx
