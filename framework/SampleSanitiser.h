#pragma once

#include "dsp/WideVectors.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

/** What every block does to the samples the host hands over and those it hands back: a sample that
    is not finite or lies beyond a million becomes zero. */
namespace SampleSanitiser
{
/** Zeroes every sample that is not finite or beyond the limit; a magnitude of exactly the limit
    passes. The comparison is false for NaN, so NaN is caught too. Returns the largest magnitude
    left, so the input peak costs no second pass. Four samples at a time: the masks keep or zero
    each sample's bits exactly as the per-sample test does. */
float sanitiseChannel (float* data, int numSamples) noexcept;

#if KORVO_WIDE_VECTORS
/** sanitiseChannel eight samples at a time, the rest by sanitiseChannel: the same masks, so the
    same bits, and the largest of the same magnitudes. */
KORVO_TARGET_WIDE float sanitiseChannelWide (float* data, int numSamples) noexcept;
#endif

/** Sanitises channels [0, numChannels) of the buffer; returns the largest magnitude left in the
    first peakChannels of them. Inline: the audio path runs it twice a block. */
inline float sanitise (juce::AudioBuffer<float>& buffer, int numChannels, int peakChannels)
{
    const auto numSamples = buffer.getNumSamples();
    float peak = 0.0f;
#if KORVO_WIDE_VECTORS
    const auto channelPass = kwfx::wideVectors::available() ? sanitiseChannelWide : sanitiseChannel;
#else
    const auto channelPass = sanitiseChannel;
#endif

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto channelPeak = channelPass (buffer.getWritePointer (ch), numSamples);
        if (ch < peakChannels)
            peak = std::max (peak, channelPeak);
    }

    return peak;
}
} // namespace SampleSanitiser
