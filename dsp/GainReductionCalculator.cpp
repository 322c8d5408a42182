/*
 * Turns two stereo inputs into a per-sample level ratio for a gain reduction meter. It overwrites
 * the first input's channels with |first| / |second|, scaled by the adjust parameter. processBlock
 * reads the adjust value once per block and passes each channel pair to ratios. When
 * wideVectors::available() is true, ratios runs a wide-vector build of the same loop body. That
 * body calls ratio for each sample and snaps results within tolerance of the adjust gain onto it.
 */
#include "dsp/GainReductionCalculator.h"

#include "dsp/ParameterText.h"
#include "dsp/WideVectors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kwfx
{
GainReductionCalculator::GainReductionCalculator() : Processor (2, 1)
{
    // The range 10^-1.2 to 10^1.2 is about 0.063 to 15.85 as a factor, that is ±24 dB, with a
    // default of 1.
    adjust = addOwnedParameter (newGainParameter ({"paramAdjust", 1}, "Adjust", std::pow (10.0f, -1.2f),
                                                  std::pow (10.0f, 1.2f), 1.0f, getGainParameterAttributes()));
}

float GainReductionCalculator::ratio (float numerator, float denominator, float adjustGain) noexcept
{
    const auto n = std::abs (numerator);
    const auto d = std::abs (denominator);

    // Written as selects rather than branches so the sample loop vectorises.
    const auto silentRatio = n < silenceLevel ? 1.0f : largestRatio;
    // Example: numerator 0.5, denominator 0.25 and adjust 2 give 4.
    const auto divided = n / std::max (d, silenceLevel) * adjustGain;
    auto result = d < silenceLevel ? silentRatio : divided;

    // Not-a-number and infinities fail the comparison and become 0.
    result = std::abs (result) <= std::numeric_limits<float>::max() ? result : 0.0f;
    return std::min (std::max (result, 0.0f), largestRatio);
}

namespace
{
inline void ratiosBody (float* numerator, const float* denominator, int numSamples, float adjustGain) noexcept
{
    const auto nearby = GainReductionCalculator::unityTolerance * adjustGain;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto r = GainReductionCalculator::ratio (numerator[i], denominator[i], adjustGain);
        // With adjust 1, nearby is about 4.8e-7, so a quotient of 1.0000001 is written as exactly
        // 1.
        numerator[i] = std::abs (r - adjustGain) <= nearby ? adjustGain : r;
    }
}

#if KORVO_WIDE_VECTORS
KORVO_TARGET_WIDE void ratiosWide (float* numerator, const float* denominator, int numSamples,
                                   float adjustGain) noexcept
{
    ratiosBody (numerator, denominator, numSamples, adjustGain);
}
#endif

void ratios (float* numerator, const float* denominator, int numSamples, float adjustGain) noexcept
{
#if KORVO_WIDE_VECTORS
    if (wideVectors::available())
        return ratiosWide (numerator, denominator, numSamples, adjustGain);
#endif
    ratiosBody (numerator, denominator, numSamples, adjustGain);
}
} // namespace

void GainReductionCalculator::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Channels 0 and 1 over channels 2 and 3.
    if (buffer.getNumChannels() < 4)
        return;

    const auto adjustGain = adjust->get();
    const auto numSamples = buffer.getNumSamples();

    for (int ch = 0; ch < 2; ++ch)
        ratios (buffer.getWritePointer (ch), buffer.getReadPointer (ch + 2), numSamples, adjustGain);
}
} // namespace kwfx
