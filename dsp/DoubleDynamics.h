#pragma once

#include "dsp/LinearRamp.h"
#include "dsp/Processor.h"

#include <atomic>

namespace kwfx
{
/** Stereo dynamics with two thresholds: downward above the upper one, upward below the lower one,
    one shared soft knee, a limit on the lift, and one linked detector driving one gain for both
    channels. The second output bus carries the reciprocal of the applied dynamic gain for meters. */
class DoubleDynamics : public Processor, public juce::AudioProcessorParameter::Listener
{
public:
    enum ParameterIndex
    {
        preGainIndex,
        postGainIndex,
        wetMixIndex,
        aboveThresholdIndex,
        aboveRatioIndex,
        belowThresholdIndex,
        belowRatioIndex,
        maxGainIndex,
        kneeIndex,
        timeParamModeIndex,
        envelopeModeIndex,
        pfAttackIndex,
        pfReleaseIndex,
        attackIndex,
        releaseIndex,
        amountFactorIndex,
        timeFactorIndex,
        numParameters
    };

    DoubleDynamics();
    ~DoubleDynamics() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** "∞ : 1" above 100.1, "66.700 : 1" from 1, "1 : 2.000" below 1. */
    static juce::String ratioToString (float value, int maximumLength);
    /** The inverse of ratioToString; texts without a usable positive pair give 1. */
    static float stringToRatio (const juce::String& text);

    /** Ratios above this count as infinite (slope 0). */
    static constexpr float infiniteRatio = 100.1f;

    juce::RangedAudioParameter& getParameterAt (ParameterIndex index) const noexcept { return *parameters[index]; }

    /** The static change in decibels for a detector level in decibels, before the amount factor:
        min(max gain, above part - below part). */
    static float staticChangeDecibels (float levelDecibels, float aboveThreshold, float aboveRatio,
                                       float belowThreshold, float belowRatio, float knee, float maxGain) noexcept;

private:
    void initParams();
    void updateGainsAndAmount() noexcept;
    void resetState() noexcept;
    float plain (ParameterIndex index) const noexcept;

    juce::RangedAudioParameter* parameters[numParameters]{};
    juce::AudioParameterChoice* timeParamMode = nullptr;
    juce::AudioParameterChoice* envelopeMode = nullptr;

    double sampleRate = -1.0;
    LinearRamp preGain{0.0f}, postGain{0.0f}, amount{0.0f}, wetAmount{0.0f};
    float envelope = 0.0f;
    float smoothedGain = 0.0f;

    // Listeners may run on any thread: they only raise flags that the next block (or a reset)
    // takes, so the audio path never waits for them.
    std::atomic<bool> gainsChanged{false};
    std::atomic<bool> resetPending{false};
    // A mode document writes both modes every time; only a real change restarts the detector, so
    // switching between documents with the same modes never lifts loud material from a zero envelope.
    std::atomic<int> appliedTimeMode{0};
    std::atomic<int> appliedEnvelopeMode{0};
};
} // namespace kwfx
