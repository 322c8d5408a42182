#pragma once

#include "bridge/LinearRamp.h"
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
    // Gains retarget where they go already; a time or envelope mode resets only when it differs.
    bool actsOnRepeatedValue (int) const noexcept override { return false; }
    void parameterGestureChanged (int, bool) override {}

    /** Ratios above this count as infinite (slope 0). */
    static constexpr float infiniteRatio = 100.1f;

    /** The static change in decibels for a detector level in decibels, before the amount factor:
        min(max gain, above part - below part). */
    static float staticChangeDecibels (float levelDecibels, float aboveThreshold, float aboveRatio,
                                       float belowThreshold, float belowRatio, float knee, float maxGain) noexcept;

    /** What a block takes from the parameters read per block: times, curve and detector units. */
    struct BlockSettings
    {
        bool rms = false;
        float detectorRise = 0.0f, detectorFall = 0.0f, gainRise = 0.0f, gainFall = 0.0f;
        float aboveThreshold = 0.0f, aboveRatio = 1.0f, belowThreshold = 0.0f, belowRatio = 1.0f;
        float knee = 0.0f, maxGain = 0.0f;
        // The band of detector values with a static change of exactly 0 dB, and the quietest value
        // the curve lifts, in the detector's own units.
        float unityLow = 0.0f, unityHigh = 0.0f, quietest = 0.0f;
        float levelScale = 0.0f, aboveSlopeMinusOne = 0.0f, belowSlopeMinusOne = 0.0f, halfKnee = 0.0f;
        float aboveKneeScale = 0.0f, belowKneeScale = 0.0f;
    };

private:
    /** "∞ : 1" above 100.1, "66.700 : 1" from 1, "1 : 2.000" below 1. */
    static juce::String ratioToString (float value, int maximumLength);
    /** The inverse of ratioToString; texts without a usable positive pair give 1. */
    static float stringToRatio (const juce::String& text);

    void initParams();
    void updateGainsAndAmount() noexcept;
    void resetState() noexcept;
    float plain (ParameterIndex index) const noexcept;
    void refreshSettings() noexcept;
    void computeSettings() noexcept;
    template <bool rms, bool detectorRiseAtMostFall, bool preScaled>
    void processSamples (float* left, float* right, float* reductionLeft, float* reductionRight, int numSamples,
                         float pre, bool postScaled, float post) noexcept;

    juce::RangedAudioParameter* parameters[numParameters]{};
    // The float parameters, densely, then the two choices: a block reads every stored value into
    // one row and compares it with the row the settings were worked out from, which costs no more
    // than a few vector compares and never lags a value that is already stored.
    static constexpr int numChoiceParameters = 2;
    static constexpr int numFloatParameters = numParameters - numChoiceParameters;
    static constexpr int keyLength = (numParameters + 3) / 4 * 4;
    juce::AudioParameterFloat* floatParameters[numFloatParameters]{};
    alignas (16) float settingsKey[keyLength]{};
    bool settingsValid = false;
    BlockSettings settings;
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
