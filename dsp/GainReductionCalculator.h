#pragma once

#include "dsp/Processor.h"

#include <limits>

namespace kwfx
{
/** A metering node: per sample and channel, the magnitude of its first input over the magnitude of
    its second, scaled by an adjust gain, for a reduction meter to read. Input bus 0 (the
    numerator) receives the result; bus 1 (the denominator) is left as it is. */
class GainReductionCalculator : public Processor
{
public:
    /** The largest ratio written, and the level below which a signal counts as silent (1 / M^2). */
    static constexpr float largestRatio = 1.0e5f;
    static constexpr float silenceLevel = 1.0e-10f;

    /** A block's ratios this close to the adjust gain, relative to it, are written as the adjust
        gain itself (at most about 4e-6 dB on the meter): paths that only round, such as parallel
        stages averaging back to their input, give quotients a step or two either side of 1, and
        the flicker keeps the meter that reads them from ever resting on a steady level. */
    static constexpr float unityTolerance = 4.0f * std::numeric_limits<float>::epsilon();

    GainReductionCalculator();

    void prepareToPlay (double, int) override {}
    void reset() override {}
    // Its parameters are read per block.
    bool actsOnRepeatedValue (int) const noexcept override { return false; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;

    /** The ratio for one numerator and denominator sample at an adjust gain. */
    static float ratio (float numerator, float denominator, float adjustGain) noexcept;

private:
    juce::AudioParameterFloat* adjust = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionCalculator)
};
} // namespace kwfx
