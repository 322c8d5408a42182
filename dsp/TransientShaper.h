#pragma once

#include "dsp/Processor.h"

#include <atomic>
#include <cstdint>

namespace kwfx
{
/** A stereo transient shaper: a fast and a slow envelope of the louder channel detect a transient
    when their ratio rises above a threshold; each detection restarts an attack envelope (from the
    attack gain back to unity) and a sustain envelope (from unity to the sustain gain), whose
    smoothed product is applied to both channels. Publishes the samples since the last transient
    for the transient display. */
class TransientShaper : public Processor, public juce::AudioProcessorParameter::Listener
{
public:
    /** The counter's value while no transient has been seen. */
    static constexpr std::int64_t noTransientSeen = 2147483647;

    TransientShaper();
    ~TransientShaper() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    // A change raises a flag the next block takes, working the same coefficients out again.
    bool actsOnRepeatedValue (int) const noexcept override { return false; }
    void parameterGestureChanged (int, bool) override {}

    /** Read by the transient display: samplesSinceTrigger / sampleRate seconds since the last
        transient. Written only at the end of a block and by reset. */
    std::atomic<std::int64_t> samplesSinceTrigger{noTransientSeen};
    double sampleRate = 0.0;

private:
    enum ParameterIndex
    {
        fastAttack = 0,
        fastRelease,
        slowAttack,
        slowRelease,
        detectionThreshold,
        attackGain,
        attackSpeed,
        sustainGain,
        sustainSpeed,
        smoothing,
        numParameters
    };

    float value (int index) const noexcept { return parameters[index]->get(); }
    void updateCoefficients() noexcept;
    /** The block's samples; returns the index of the last transient in it, or -1. */
    template <bool fastAttackAtMostRelease, bool slowAttackAtMostRelease>
    int processSamples (float* left, float* right, int numSamples, float threshold, float attackJump) noexcept;

    /** Whether the gain envelopes and the applied gain stand still until the next transient. */
    bool holdsSteadyGain() const noexcept;
    /** The detector alone over a block, for a steady gain: false, with nothing moved, when the
        block holds a transient. */
    template <bool fastAttackAtMostRelease, bool slowAttackAtMostRelease>
    bool detectWithoutTransient (const float* left, const float* right, int numSamples, float threshold) noexcept;

    juce::AudioParameterFloat* parameters[numParameters] = {};

    // Audio-thread state. Coefficients are recomputed by the audio path when a parameter has
    // changed, so a block never sees half of a pair.
    float fastAttackCoefficient = 0.0f, fastReleaseCoefficient = 0.0f;
    float slowAttackCoefficient = 0.0f, slowReleaseCoefficient = 0.0f;
    float attackSpeedCoefficient = 0.0f, sustainSpeedCoefficient = 0.0f, smoothingCoefficient = 0.0f;
    float fastEnvelope = 0.0f, slowEnvelope = 0.0f;
    bool aboveThreshold = false;
    float attackEnvelope = 0.0f, sustainEnvelope = 0.0f, sustainTarget = 0.0f;
    float outputGain = 0.0f;

    std::atomic<bool> parametersChanged{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransientShaper)
};
} // namespace kwfx
