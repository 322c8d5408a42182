#pragma once

#include "dsp/CrossFadeStack.h"
#include "dsp/Processor.h"

#include <atomic>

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

    /** One delay setting: a circular memory used over exactly the delay's length. Prepare makes
        the memory long enough for the longest time given, so that the delay can change without
        allocating. */
    struct Tap
    {
        Tap (float delayTimeInUnit, int timeUnit, float longestTimeInUnit = 0.0f)
            : delayTime (delayTimeInUnit), unit (timeUnit), longestTime (longestTimeInUnit)
        {
        }

        void prepare (const juce::dsp::ProcessSpec& spec);
        void reset();
        void process (const float* const* input, float* const* output, int numSamples) noexcept;

        /** A new delay with a cleared memory, within the memory prepare made (longer delays are
            cut to it). */
        void setDelayTime (float delayTimeInUnit) noexcept;

        float delayTime;
        int unit;
        float longestTime;
        double sampleRate = 0.0; ///< 0 until prepared
        int delaySamples = 0;
        juce::AudioBuffer<float> buffer;
        int writeIndex = 0;

    private:
        int samplesFor (float timeInUnit) const noexcept;
    };

    /** Taps a line keeps ready for time changes: one heard plus three fading. */
    static constexpr int reservedTaps = 4;

    DelayLine (int timeUnit, float maximumDelay);
    ~DelayLine() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    // A time told again keeps the tap that has it (keepsTimeInForce).
    bool actsOnRepeatedValue (int) const noexcept override { return false; }
    void parameterGestureChanged (int, bool) override {}

private:
    const int unit;
    const float maximumDelay;
    juce::AudioParameterFloat* delayTime = nullptr;
    double sampleRate = 0.0;
    CrossFadeStack<Tap> taps;

    // A time waiting for a reserved tap to come free; under the stack's lock.
    void handOver (float time) noexcept;
    /** Whether `time` is the newest tap's or the waiting one already, or the heard tap's with a newer
        one withdrawn unheard. Under the stack's lock. */
    bool keepsTimeInForce (float time) noexcept;
    float waitingTime = 0.0f;
    std::atomic<bool> timeWaiting{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayLine)
};
} // namespace kwfx
