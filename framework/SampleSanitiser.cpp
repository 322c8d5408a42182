/*
 * Zeroes samples that are not finite or too large, in place, and returns the largest magnitude
 * kept. It uses a four-wide SSE2 pass, an optional eight-wide pass, and a scalar loop for what
 * remains. The wide pass hands its leftover samples to the four-wide function.
 */
#include "framework/SampleSanitiser.h"

#include "dsp/WideVectors.h"

#include <algorithm>
#include <cmath>

#if KORVO_SSE2
#include <emmintrin.h>
#endif

#if KORVO_WIDE_VECTORS
#include <immintrin.h>
#endif

namespace
{
// A magnitude above this is zeroed; exactly this value is kept.
constexpr float sampleLimit = 1.0e6f;
} // namespace

float SampleSanitiser::sanitiseChannel (float* data, int numSamples) noexcept
{
    int i = 0;
    float peak = 0.0f;

#if KORVO_SSE2
    const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto limit = _mm_set1_ps (sampleLimit);
    auto peaks = _mm_setzero_ps();

    // Only whole groups of four run here; the scalar loop finishes from i, so 10 samples run two
    // groups, then two single samples.
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto x = _mm_loadu_ps (data + i);
        const auto magnitude = _mm_and_ps (x, absMask);
        const auto keep = _mm_cmple_ps (magnitude, limit);
        // Each lane's mask is all ones or all zeros, so a rejected sample is written as +0.
        _mm_storeu_ps (data + i, _mm_and_ps (x, keep));
        peaks = _mm_max_ps (peaks, _mm_and_ps (magnitude, keep));
    }

    // The largest lane seeds the scalar loop's peak.
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peaks);
    peak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
#endif

    for (; i < numSamples; ++i)
    {
        const auto x = data[i];
        const auto kept = std::abs (x) <= sampleLimit ? x : 0.0f;
        data[i] = kept;
        peak = std::max (peak, std::abs (kept));
    }

    return peak;
}

#if KORVO_WIDE_VECTORS
KORVO_TARGET_WIDE float SampleSanitiser::sanitiseChannelWide (float* data, int numSamples) noexcept
{
    const auto absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const auto limit = _mm256_set1_ps (sampleLimit);
    auto peaks = _mm256_setzero_ps();
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        const auto x = _mm256_loadu_ps (data + i);
        const auto magnitude = _mm256_and_ps (x, absMask);
        // Ordered: NaN compares false and is zeroed, as the four-wide comparison does.
        const auto keep = _mm256_cmp_ps (magnitude, limit, _CMP_LE_OQ);
        _mm256_storeu_ps (data + i, _mm256_and_ps (x, keep));
        peaks = _mm256_max_ps (peaks, _mm256_and_ps (magnitude, keep));
    }

    // The largest lane: every lane is a kept magnitude or +0, so the order of the maxima is free.
    auto half = _mm_max_ps (_mm256_castps256_ps128 (peaks), _mm256_extractf128_ps (peaks, 1));
    // Moves lanes 2 and 3 onto 0 and 1, then lane 1 onto lane 0, leaving the maximum in lane 0.
    half = _mm_max_ps (half, _mm_movehl_ps (half, half));
    half = _mm_max_ss (half, _mm_shuffle_ps (half, half, 1));
    const auto peak = _mm_cvtss_f32 (half);
    // Fewer than eight samples remain here; with 13 samples, the last 5 become one group of four
    // and one single sample.
    return i < numSamples ? std::max (peak, sanitiseChannel (data + i, numSamples - i)) : peak;
}
#endif
