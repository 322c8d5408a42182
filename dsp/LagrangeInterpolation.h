/*
 * Reads a delay line at fractional delays using four-point Lagrange interpolation, producing one
 * output sample per delay. land turns a delay into a starting element and a fraction. interpolate
 * weights the four consecutive elements that begin at that start. The run readers apply both steps
 * to each sample; the pair readers share one landing and one set of weights between two channels.
 * Under KORVO_WIDE_VECTORS, SSE2 and AVX2 loops handle whole blocks and pass the leftover tail to
 * the scalar loop, offsetting every pointer by the count already done, while readRun and readPair
 * choose a path at run time.
 */
#pragma once

#include "dsp/WideVectors.h"

#include <algorithm>
#include <utility>

#if KORVO_WIDE_VECTORS
#include <immintrin.h>
#endif

/** Third-order Lagrange interpolation as LagrangeDelayLine reads it: one sample at a time, and
    runs of reads with SIMD that perform the same IEEE operations in the same order per sample,
    so both give the same bits (NaN payloads aside). The helpers are always inlined so that the
    wide build compiles them inside itself. */
namespace kwfx::lagrange
{
/** Where a delay lands: the newer of its four neighbours and the read point's distance from it. */
template <typename T> struct Landing
{
    // Offset in elements from the read position to the first of the four points; never negative,
    // because the delay is clamped at 0 first.
    int whole;
    // Distance of the read point past the first point. It lies in [0, 1) when whole is 0 and in
    // [1, 2) otherwise; a whole-number delay of at least 1 gives exactly 1.
    T fraction;
};

/** Clamps to 0 .. longest; truncation is the floor there. The four points sit around the read
    point: one newer, two older. */
template <typename T> [[gnu::always_inline]] inline Landing<T> land (T delay, T longest) noexcept
{
    // A negative delay reads as 0 and anything past longest reads as longest, so reads never go
    // outside the stored history the caller sized for longest.
    const auto clamped = std::clamp (delay, T (0), longest);
    // The clamped value is non-negative, so truncation toward zero equals floor: 3.25 gives 3.
    auto whole = static_cast<int> (clamped);
    auto fraction = clamped - static_cast<T> (whole);

    // Starting one element earlier puts the read point between the second and third points, with
    // two points on each side. At whole 0 the window does not move, so the fraction stays below 1.
    // Example: delay 3.25 lands as whole 2, fraction 1.25 (2 + 1.25 = 3.25); delay 0.5 stays whole
    // 0, fraction 0.5.
    if (whole >= 1)
    {
        fraction += T (1);
        --whole;
    }

    return {whole, fraction};
}

/** The value between samples[0] (newest) and samples[3] at a fraction in [0, 2). */
template <typename T> [[gnu::always_inline]] inline T interpolate (const T* samples, T delayFrac) noexcept
{
    // The four points are consecutive elements, and samples[j] sits at distance j from samples[0]
    // in the fraction's units.
    const auto value1 = samples[0];
    const auto value2 = samples[1];
    const auto value3 = samples[2];
    const auto value4 = samples[3];

    // The fraction's distances from nodes 1, 2 and 3; together with delayFrac, its distance from
    // node 0, they build the four Lagrange basis polynomials on nodes 0 to 3.
    const auto d1 = delayFrac - T (1);
    const auto d2 = delayFrac - T (2);
    const auto d3 = delayFrac - T (3);

    // c1 is the whole weight of samples[0], which is 1 at fraction 0 and 0 at 1, 2 and 3. c2, c3
    // and c4 are the other three weights already divided by the fraction, which the return
    // multiplies back in once.
    const auto c1 = -d1 * d2 * d3 / T (6);
    const auto c2 = d2 * d3 * T (0.5);
    const auto c3 = -d1 * d3 * T (0.5);
    const auto c4 = d1 * d2 / T (6);

    // The vector code reproduces this exact grouping, ((v2 c2 + v3 c3) + v4 c4) times f plus v1
    // c1, to stay bit-identical. Example: f = 1 gives d1 = 0, d2 = -1 and d3 = -2, so c2 =
    // (-1)(-2)/2 = 1 while c1, c3 and c4 are zero, and the result equals samples[1] for finite
    // samples.
    return value1 * c1 + delayFrac * (value2 * c2 + value3 * c3 + value4 * c4);
}

/** out[k] = the read at delays[k] from the position k steps older than `newest`. */
template <typename T>
[[gnu::always_inline]] inline void readRunScalar (const T* newest, const T* delays, T* out, int numSamples,
                                                  T longest) noexcept
{
    // Output k reads the four elements starting at newest - k + whole. A run therefore touches
    // addresses from newest - (numSamples - 1) up to newest + floor(longest) + 2, or up to newest
    // + 3 when longest is below 1. The caller must make that whole span readable. A numSamples of
    // 0 or less writes nothing.
    for (int k = 0; k < numSamples; ++k)
    {
        const auto at = land (delays[k], longest);
        out[k] = interpolate (newest - k + at.whole, at.fraction);
    }
}

/** readRunScalar for two channels read at the same delays. */
template <typename T>
[[gnu::always_inline]] inline void readPairScalar (const T* newestA, const T* newestB, const T* delays, T* outA,
                                                   T* outB, int numSamples, T longest) noexcept
{
    // Both channels use one landing, so at each k the two outputs come from the same offset and
    // the same weights.
    for (int k = 0; k < numSamples; ++k)
    {
        const auto at = land (delays[k], longest);
        outA[k] = interpolate (newestA - k + at.whole, at.fraction);
        outB[k] = interpolate (newestB - k + at.whole, at.fraction);
    }
}

#if KORVO_WIDE_VECTORS
// The vector steps mirror land and interpolate: max (0, d) is d < 0 ? 0 : d and min (longest, x)
// is longest < x ? longest : x, as std::clamp; a lane whose whole part is at least 1 moves one
// point older. Each sample's four neighbours are loaded as one run and transposed into four
// vectors of first, second, third and fourth neighbours.

/** SSE2, four floats at a time. */
inline void readRun4 (const float* newest, const float* delays, float* out, int numSamples, float longest) noexcept
{
    // Constants are broadcast once per call. sign has only the sign bit set, so xor with it flips
    // the sign exactly as unary minus does in interpolate.
    const auto zero = _mm_setzero_ps();
    const auto top = _mm_set1_ps (longest);
    const auto one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f), three = _mm_set1_ps (3.0f);
    const auto six = _mm_set1_ps (6.0f), half = _mm_set1_ps (0.5f), sign = _mm_set1_ps (-0.0f);
    int k = 0;

    // Four samples per pass; the 0 to 3 that remain go to the scalar loop after it.
    for (; k + 4 <= numSamples; k += 4)
    {
        const auto clamped = _mm_min_ps (top, _mm_max_ps (zero, _mm_loadu_ps (delays + k)));
        // Truncates toward zero like static_cast<int> in land.
        const auto truncated = _mm_cvttps_epi32 (clamped);
        // Lanes whose whole part is above 0 become all ones (-1); on integers this matches land's
        // whole >= 1 test. As a float mask it selects fraction + 1, and added as an integer it
        // lowers whole by one.
        const auto moved = _mm_cmpgt_epi32 (truncated, _mm_setzero_si128());
        const auto movedMask = _mm_castsi128_ps (moved);
        const auto fraction = _mm_sub_ps (clamped, _mm_cvtepi32_ps (truncated));
        // fraction + 1 is computed in every lane, and lanes that do not move keep fraction
        // untouched, so each lane gets the same bits as land.
        const auto f =
            _mm_or_ps (_mm_and_ps (movedMask, _mm_add_ps (fraction, one)), _mm_andnot_ps (movedMask, fraction));
        // Lanes are copied to memory so that each sample's offset can form its own load address.
        alignas (16) int whole[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (whole), _mm_add_epi32 (truncated, moved));

        // Each load fetches one sample's four points. After the transpose, v1 holds every sample's
        // first point, v2 every second point and so on, lined up with f lane by lane.
        auto v1 = _mm_loadu_ps (newest - k + whole[0]);
        auto v2 = _mm_loadu_ps (newest - (k + 1) + whole[1]);
        auto v3 = _mm_loadu_ps (newest - (k + 2) + whole[2]);
        auto v4 = _mm_loadu_ps (newest - (k + 3) + whole[3]);
        _MM_TRANSPOSE4_PS (v1, v2, v3, v4);

        // Same operations in the same order as interpolate. For example, c1 is ((-d1 x d2) x d3) /
        // 6 and c4 is (d1 x d2) / 6.
        const auto d1 = _mm_sub_ps (f, one), d2 = _mm_sub_ps (f, two), d3 = _mm_sub_ps (f, three);
        const auto minusD1 = _mm_xor_ps (d1, sign);
        const auto c1 = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (minusD1, d2), d3), six);
        const auto c2 = _mm_mul_ps (_mm_mul_ps (d2, d3), half);
        const auto c3 = _mm_mul_ps (_mm_mul_ps (minusD1, d3), half);
        const auto c4 = _mm_div_ps (_mm_mul_ps (d1, d2), six);
        const auto inner = _mm_add_ps (_mm_add_ps (_mm_mul_ps (v2, c2), _mm_mul_ps (v3, c3)), _mm_mul_ps (v4, c4));
        _mm_storeu_ps (out + k, _mm_add_ps (_mm_mul_ps (v1, c1), _mm_mul_ps (f, inner)));
    }

    // Passing newest - k keeps the scalar loop's own k-based addressing continuous with the
    // samples already written; when numSamples is a multiple of 4 it writes nothing.
    readRunScalar (newest - k, delays + k, out + k, numSamples - k, longest);
}

/** SSE2, two doubles at a time. */
inline void readRun4 (const double* newest, const double* delays, double* out, int numSamples, double longest) noexcept
{
    const auto zero = _mm_setzero_pd();
    const auto top = _mm_set1_pd (longest);
    const auto one = _mm_set1_pd (1.0), two = _mm_set1_pd (2.0), three = _mm_set1_pd (3.0);
    const auto six = _mm_set1_pd (6.0), half = _mm_set1_pd (0.5), sign = _mm_set1_pd (-0.0);
    int k = 0;

    // Two samples per pass.
    for (; k + 2 <= numSamples; k += 2)
    {
        const auto clamped = _mm_min_pd (top, _mm_max_pd (zero, _mm_loadu_pd (delays + k)));
        // The two doubles convert into the low two int lanes and the upper two lanes are zero, so
        // whole[2] and whole[3] end up 0 and unused.
        const auto truncated = _mm_cvttpd_epi32 (clamped);
        const auto wholeAsDouble = _mm_cvtepi32_pd (truncated);
        // The truncation is exact in double, so comparing it there is comparing the integer.
        const auto movedMask = _mm_cmpge_pd (wholeAsDouble, one);
        const auto fraction = _mm_sub_pd (clamped, wholeAsDouble);
        const auto f =
            _mm_or_pd (_mm_and_pd (movedMask, _mm_add_pd (fraction, one)), _mm_andnot_pd (movedMask, fraction));
        alignas (16) int whole[4];
        // The integer test truncated > 0 marks the same lanes as movedMask's truncated >= 1, so
        // whole drops by one exactly where f gained one.
        _mm_store_si128 (reinterpret_cast<__m128i*> (whole),
                         _mm_add_epi32 (truncated, _mm_cmpgt_epi32 (truncated, _mm_setzero_si128())));

        const auto* first = newest - k + whole[0];
        const auto* second = newest - (k + 1) + whole[1];
        // Each sample's points arrive as two pairs. unpacklo gathers the first element of each
        // sample and unpackhi the second, giving first through fourth points across the two lanes.
        const auto a0 = _mm_loadu_pd (first), b0 = _mm_loadu_pd (first + 2);
        const auto a1 = _mm_loadu_pd (second), b1 = _mm_loadu_pd (second + 2);
        const auto v1 = _mm_unpacklo_pd (a0, a1), v2 = _mm_unpackhi_pd (a0, a1);
        const auto v3 = _mm_unpacklo_pd (b0, b1), v4 = _mm_unpackhi_pd (b0, b1);

        const auto d1 = _mm_sub_pd (f, one), d2 = _mm_sub_pd (f, two), d3 = _mm_sub_pd (f, three);
        const auto minusD1 = _mm_xor_pd (d1, sign);
        const auto c1 = _mm_div_pd (_mm_mul_pd (_mm_mul_pd (minusD1, d2), d3), six);
        const auto c2 = _mm_mul_pd (_mm_mul_pd (d2, d3), half);
        const auto c3 = _mm_mul_pd (_mm_mul_pd (minusD1, d3), half);
        const auto c4 = _mm_div_pd (_mm_mul_pd (d1, d2), six);
        const auto inner = _mm_add_pd (_mm_add_pd (_mm_mul_pd (v2, c2), _mm_mul_pd (v3, c3)), _mm_mul_pd (v4, c4));
        _mm_storeu_pd (out + k, _mm_add_pd (_mm_mul_pd (v1, c1), _mm_mul_pd (f, inner)));
    }

    // At most one sample is left for the scalar loop.
    readRunScalar (newest - k, delays + k, out + k, numSamples - k, longest);
}

/** SSE2, two doubles at a time from each of two channels read at the same delays: one landing
    and one set of weights for both. */
inline void readPair4 (const double* newestA, const double* newestB, const double* delays, double* outA, double* outB,
                       int numSamples, double longest) noexcept
{
    const auto zero = _mm_setzero_pd();
    const auto top = _mm_set1_pd (longest);
    const auto one = _mm_set1_pd (1.0), two = _mm_set1_pd (2.0), three = _mm_set1_pd (3.0);
    const auto six = _mm_set1_pd (6.0), half = _mm_set1_pd (0.5), sign = _mm_set1_pd (-0.0);
    int k = 0;

    for (; k + 2 <= numSamples; k += 2)
    {
        // One landing per sample, used for both channels.
        const auto clamped = _mm_min_pd (top, _mm_max_pd (zero, _mm_loadu_pd (delays + k)));
        const auto truncated = _mm_cvttpd_epi32 (clamped);
        const auto wholeAsDouble = _mm_cvtepi32_pd (truncated);
        const auto movedMask = _mm_cmpge_pd (wholeAsDouble, one);
        const auto fraction = _mm_sub_pd (clamped, wholeAsDouble);
        const auto f =
            _mm_or_pd (_mm_and_pd (movedMask, _mm_add_pd (fraction, one)), _mm_andnot_pd (movedMask, fraction));
        alignas (16) int whole[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (whole),
                         _mm_add_epi32 (truncated, _mm_cmpgt_epi32 (truncated, _mm_setzero_si128())));

        // The weights depend only on the fraction, so they are computed once per block and applied
        // to both channels.
        const auto d1 = _mm_sub_pd (f, one), d2 = _mm_sub_pd (f, two), d3 = _mm_sub_pd (f, three);
        const auto minusD1 = _mm_xor_pd (d1, sign);
        const auto c1 = _mm_div_pd (_mm_mul_pd (_mm_mul_pd (minusD1, d2), d3), six);
        const auto c2 = _mm_mul_pd (_mm_mul_pd (d2, d3), half);
        const auto c3 = _mm_mul_pd (_mm_mul_pd (minusD1, d3), half);
        const auto c4 = _mm_div_pd (_mm_mul_pd (d1, d2), six);

        // Both channels use the same whole offsets; channel A's block is stored before channel
        // B's.
        for (auto [newest, out] : {std::pair{newestA, outA}, std::pair{newestB, outB}})
        {
            const auto* first = newest - k + whole[0];
            const auto* second = newest - (k + 1) + whole[1];
            const auto a0 = _mm_loadu_pd (first), b0 = _mm_loadu_pd (first + 2);
            const auto a1 = _mm_loadu_pd (second), b1 = _mm_loadu_pd (second + 2);
            const auto v1 = _mm_unpacklo_pd (a0, a1), v2 = _mm_unpackhi_pd (a0, a1);
            const auto v3 = _mm_unpacklo_pd (b0, b1), v4 = _mm_unpackhi_pd (b0, b1);
            const auto inner = _mm_add_pd (_mm_add_pd (_mm_mul_pd (v2, c2), _mm_mul_pd (v3, c3)), _mm_mul_pd (v4, c4));
            _mm_storeu_pd (out + k, _mm_add_pd (_mm_mul_pd (v1, c1), _mm_mul_pd (f, inner)));
        }
    }

    // A leftover single sample, if any, goes through readPairScalar with both channel pointers
    // offset by k.
    readPairScalar (newestA - k, newestB - k, delays + k, outA + k, outB + k, numSamples - k, longest);
}

/** AVX2, eight floats at a time. */
KORVO_TARGET_WIDE inline void readRunWide (const float* newest, const float* delays, float* out, int numSamples,
                                           float longest) noexcept
{
    const auto zero = _mm256_setzero_ps();
    const auto top = _mm256_set1_ps (longest);
    const auto one = _mm256_set1_ps (1.0f), two = _mm256_set1_ps (2.0f), three = _mm256_set1_ps (3.0f);
    const auto six = _mm256_set1_ps (6.0f), half = _mm256_set1_ps (0.5f), sign = _mm256_set1_ps (-0.0f);
    int k = 0;

    // Eight samples per pass; up to seven are left for the scalar loop.
    for (; k + 8 <= numSamples; k += 8)
    {
        const auto clamped = _mm256_min_ps (top, _mm256_max_ps (zero, _mm256_loadu_ps (delays + k)));
        const auto truncated = _mm256_cvttps_epi32 (clamped);
        const auto moved = _mm256_cmpgt_epi32 (truncated, _mm256_setzero_si256());
        const auto fraction = _mm256_sub_ps (clamped, _mm256_cvtepi32_ps (truncated));
        // blendv takes the second operand where the mask's sign bit is set, the same choice the
        // SSE2 code makes with and, andnot and or.
        const auto f = _mm256_blendv_ps (fraction, _mm256_add_ps (fraction, one), _mm256_castsi256_ps (moved));
        // 32-byte alignment matches the aligned 256-bit store that follows.
        alignas (32) int whole[8];
        _mm256_store_si256 (reinterpret_cast<__m256i*> (whole), _mm256_add_epi32 (truncated, moved));

        // Samples 0-3 in the low half, 4-7 in the high half.
        __m256 rows[4];
        // Row j holds sample j's points in one half and sample j + 4's in the other, so each
        // 128-bit half can be transposed independently.
        for (int j = 0; j < 4; ++j)
            rows[j] = _mm256_set_m128 (_mm_loadu_ps (newest - (k + j + 4) + whole[j + 4]),
                                       _mm_loadu_ps (newest - (k + j) + whole[j]));

        // Within each half, unpack interleaves rows 0 and 1 and rows 2 and 3. Shuffle 0x44 keeps
        // the low pair of each source and 0xee the high pair, completing a 4x4 transpose per half.
        const auto t0 = _mm256_unpacklo_ps (rows[0], rows[1]), t1 = _mm256_unpackhi_ps (rows[0], rows[1]);
        const auto t2 = _mm256_unpacklo_ps (rows[2], rows[3]), t3 = _mm256_unpackhi_ps (rows[2], rows[3]);
        const auto v1 = _mm256_shuffle_ps (t0, t2, 0x44), v2 = _mm256_shuffle_ps (t0, t2, 0xee);
        const auto v3 = _mm256_shuffle_ps (t1, t3, 0x44), v4 = _mm256_shuffle_ps (t1, t3, 0xee);

        const auto d1 = _mm256_sub_ps (f, one), d2 = _mm256_sub_ps (f, two), d3 = _mm256_sub_ps (f, three);
        const auto minusD1 = _mm256_xor_ps (d1, sign);
        const auto c1 = _mm256_div_ps (_mm256_mul_ps (_mm256_mul_ps (minusD1, d2), d3), six);
        const auto c2 = _mm256_mul_ps (_mm256_mul_ps (d2, d3), half);
        const auto c3 = _mm256_mul_ps (_mm256_mul_ps (minusD1, d3), half);
        const auto c4 = _mm256_div_ps (_mm256_mul_ps (d1, d2), six);
        const auto inner =
            _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (v2, c2), _mm256_mul_ps (v3, c3)), _mm256_mul_ps (v4, c4));
        _mm256_storeu_ps (out + k, _mm256_add_ps (_mm256_mul_ps (v1, c1), _mm256_mul_ps (f, inner)));
    }

    readRunScalar (newest - k, delays + k, out + k, numSamples - k, longest);
}

/** AVX2, four doubles at a time. */
KORVO_TARGET_WIDE inline void readRunWide (const double* newest, const double* delays, double* out, int numSamples,
                                           double longest) noexcept
{
    const auto zero = _mm256_setzero_pd();
    const auto top = _mm256_set1_pd (longest);
    const auto one = _mm256_set1_pd (1.0), two = _mm256_set1_pd (2.0), three = _mm256_set1_pd (3.0);
    const auto six = _mm256_set1_pd (6.0), half = _mm256_set1_pd (0.5), sign = _mm256_set1_pd (-0.0);
    int k = 0;

    for (; k + 4 <= numSamples; k += 4)
    {
        const auto clamped = _mm256_min_pd (top, _mm256_max_pd (zero, _mm256_loadu_pd (delays + k)));
        // Four doubles convert to four ints in a 128-bit register, so the offsets use SSE2 integer
        // operations and a 16-byte array.
        const auto truncated = _mm256_cvttpd_epi32 (clamped);
        const auto wholeAsDouble = _mm256_cvtepi32_pd (truncated);
        // Ordered >= 1 compared in double marks the same lanes as the integer > 0 test used for
        // whole.
        const auto movedMask = _mm256_cmp_pd (wholeAsDouble, one, _CMP_GE_OQ);
        const auto fraction = _mm256_sub_pd (clamped, wholeAsDouble);
        const auto f = _mm256_blendv_pd (fraction, _mm256_add_pd (fraction, one), movedMask);
        alignas (16) int whole[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (whole),
                         _mm_add_epi32 (truncated, _mm_cmpgt_epi32 (truncated, _mm_setzero_si128())));

        __m256d rows[4];
        for (int j = 0; j < 4; ++j)
            rows[j] = _mm256_loadu_pd (newest - (k + j) + whole[j]);

        // unpack pairs elements within each 128-bit half. permute2f128 with 0x20 joins the two low
        // halves and with 0x31 the two high halves, yielding first through fourth points for
        // samples 0 to 3.
        const auto t0 = _mm256_unpacklo_pd (rows[0], rows[1]), t1 = _mm256_unpackhi_pd (rows[0], rows[1]);
        const auto t2 = _mm256_unpacklo_pd (rows[2], rows[3]), t3 = _mm256_unpackhi_pd (rows[2], rows[3]);
        const auto v1 = _mm256_permute2f128_pd (t0, t2, 0x20), v2 = _mm256_permute2f128_pd (t1, t3, 0x20);
        const auto v3 = _mm256_permute2f128_pd (t0, t2, 0x31), v4 = _mm256_permute2f128_pd (t1, t3, 0x31);

        const auto d1 = _mm256_sub_pd (f, one), d2 = _mm256_sub_pd (f, two), d3 = _mm256_sub_pd (f, three);
        const auto minusD1 = _mm256_xor_pd (d1, sign);
        const auto c1 = _mm256_div_pd (_mm256_mul_pd (_mm256_mul_pd (minusD1, d2), d3), six);
        const auto c2 = _mm256_mul_pd (_mm256_mul_pd (d2, d3), half);
        const auto c3 = _mm256_mul_pd (_mm256_mul_pd (minusD1, d3), half);
        const auto c4 = _mm256_div_pd (_mm256_mul_pd (d1, d2), six);
        const auto inner =
            _mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (v2, c2), _mm256_mul_pd (v3, c3)), _mm256_mul_pd (v4, c4));
        _mm256_storeu_pd (out + k, _mm256_add_pd (_mm256_mul_pd (v1, c1), _mm256_mul_pd (f, inner)));
    }

    // Up to three samples are left for the scalar loop.
    readRunScalar (newest - k, delays + k, out + k, numSamples - k, longest);
}

/** AVX2, four doubles at a time from each of two channels read at the same delays. */
KORVO_TARGET_WIDE inline void readPairWide (const double* newestA, const double* newestB, const double* delays,
                                            double* outA, double* outB, int numSamples, double longest) noexcept
{
    const auto zero = _mm256_setzero_pd();
    const auto top = _mm256_set1_pd (longest);
    const auto one = _mm256_set1_pd (1.0), two = _mm256_set1_pd (2.0), three = _mm256_set1_pd (3.0);
    const auto six = _mm256_set1_pd (6.0), half = _mm256_set1_pd (0.5), sign = _mm256_set1_pd (-0.0);
    int k = 0;

    for (; k + 4 <= numSamples; k += 4)
    {
        const auto clamped = _mm256_min_pd (top, _mm256_max_pd (zero, _mm256_loadu_pd (delays + k)));
        const auto truncated = _mm256_cvttpd_epi32 (clamped);
        const auto wholeAsDouble = _mm256_cvtepi32_pd (truncated);
        const auto movedMask = _mm256_cmp_pd (wholeAsDouble, one, _CMP_GE_OQ);
        const auto fraction = _mm256_sub_pd (clamped, wholeAsDouble);
        const auto f = _mm256_blendv_pd (fraction, _mm256_add_pd (fraction, one), movedMask);
        alignas (16) int whole[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (whole),
                         _mm_add_epi32 (truncated, _mm_cmpgt_epi32 (truncated, _mm_setzero_si128())));

        // Weights are computed once per block and shared by both channels.
        const auto d1 = _mm256_sub_pd (f, one), d2 = _mm256_sub_pd (f, two), d3 = _mm256_sub_pd (f, three);
        const auto minusD1 = _mm256_xor_pd (d1, sign);
        const auto c1 = _mm256_div_pd (_mm256_mul_pd (_mm256_mul_pd (minusD1, d2), d3), six);
        const auto c2 = _mm256_mul_pd (_mm256_mul_pd (d2, d3), half);
        const auto c3 = _mm256_mul_pd (_mm256_mul_pd (minusD1, d3), half);
        const auto c4 = _mm256_div_pd (_mm256_mul_pd (d1, d2), six);

        // Each channel loads and transposes its own rows at the shared offsets.
        for (auto [newest, out] : {std::pair{newestA, outA}, std::pair{newestB, outB}})
        {
            __m256d rows[4];
            for (int j = 0; j < 4; ++j)
                rows[j] = _mm256_loadu_pd (newest - (k + j) + whole[j]);

            const auto t0 = _mm256_unpacklo_pd (rows[0], rows[1]), t1 = _mm256_unpackhi_pd (rows[0], rows[1]);
            const auto t2 = _mm256_unpacklo_pd (rows[2], rows[3]), t3 = _mm256_unpackhi_pd (rows[2], rows[3]);
            const auto v1 = _mm256_permute2f128_pd (t0, t2, 0x20), v2 = _mm256_permute2f128_pd (t1, t3, 0x20);
            const auto v3 = _mm256_permute2f128_pd (t0, t2, 0x31), v4 = _mm256_permute2f128_pd (t1, t3, 0x31);
            const auto inner =
                _mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (v2, c2), _mm256_mul_pd (v3, c3)), _mm256_mul_pd (v4, c4));
            _mm256_storeu_pd (out + k, _mm256_add_pd (_mm256_mul_pd (v1, c1), _mm256_mul_pd (f, inner)));
        }
    }

    // Up to three samples per channel finish in readPairScalar.
    readPairScalar (newestA - k, newestB - k, delays + k, outA + k, outB + k, numSamples - k, longest);
}
#endif

/** The reads of a run whose position steps back from `newest` without wrapping, by the widest
    build this CPU runs. */
template <typename T> void readRun (const T* newest, const T* delays, T* out, int numSamples, T longest) noexcept
{
#if KORVO_WIDE_VECTORS
    // The AVX2 overload runs only when available() reports true; otherwise the SSE2 one does. With
    // wide vectors on, T must be float or double, the only types those overloads accept.
    if (wideVectors::available())
        return readRunWide (newest, delays, out, numSamples, longest);

    readRun4 (newest, delays, out, numSamples, longest);
#else
    // Without KORVO_WIDE_VECTORS every sample goes through the scalar loop.
    readRunScalar (newest, delays, out, numSamples, longest);
#endif
}

/** readRun for two channels read at the same delays. */
inline void readPair (const double* newestA, const double* newestB, const double* delays, double* outA, double* outB,
                      int numSamples, double longest) noexcept
{
#if KORVO_WIDE_VECTORS
    // Same run-time choice as readRun; only doubles are accepted here.
    if (wideVectors::available())
        return readPairWide (newestA, newestB, delays, outA, outB, numSamples, longest);

    readPair4 (newestA, newestB, delays, outA, outB, numSamples, longest);
#else
    // Without KORVO_WIDE_VECTORS both channels go through the scalar pair loop.
    readPairScalar (newestA, newestB, delays, outA, outB, numSamples, longest);
#endif
}
} // namespace kwfx::lagrange
