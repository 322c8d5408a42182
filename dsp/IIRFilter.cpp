#include "dsp/IIRFilter.h"

#include "dsp/AsyncCalls.h"
#include "dsp/Decibels.h"
#include "dsp/ParameterText.h"
#include "dsp/Silence.h"
#include "dsp/WideVectors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#if KORVO_SSE2
#include <emmintrin.h>
#define KORVO_IIR_CHAINS 1
#if KORVO_WIDE_VECTORS
#include <immintrin.h>
#endif
#else
#define KORVO_IIR_CHAINS 0
#endif

namespace kwfx
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

/** Section from unnormalised coefficients (b0, b1, b2, a0, a1, a2). */
IIRFilter::Section normalised (double b0, double b1, double b2, double a0, double a1, double a2)
{
    return {2, b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// The bilinear-transform sections, prewarped so that the response at f is exactly the analog
// prototype's at its corner.
IIRFilter::Section firstOrderLowPass (double f, double fs)
{
    const auto n = std::tan (pi * f / fs);
    auto section = normalised (n, n, 0.0, n + 1.0, n - 1.0, 0.0);
    section.order = 1;
    return section;
}

IIRFilter::Section firstOrderHighPass (double f, double fs)
{
    const auto n = std::tan (pi * f / fs);
    auto section = normalised (1.0, -1.0, 0.0, n + 1.0, n - 1.0, 0.0);
    section.order = 1;
    return section;
}

IIRFilter::Section secondOrderLowPass (double f, double fs, double q)
{
    const auto n = 1.0 / std::tan (pi * f / fs);
    const auto c1 = 1.0 / (1.0 + n / q + n * n);
    return {2, c1, 2.0 * c1, c1, 2.0 * c1 * (1.0 - n * n), c1 * (1.0 - n / q + n * n)};
}

IIRFilter::Section secondOrderHighPass (double f, double fs, double q)
{
    const auto n = std::tan (pi * f / fs);
    const auto c1 = 1.0 / (1.0 + n / q + n * n);
    return {2, c1, -2.0 * c1, c1, 2.0 * c1 * (n * n - 1.0), c1 * (1.0 - n / q + n * n)};
}

// The cookbook sections.
IIRFilter::Section peakSection (double f, double fs, double q, double gainFactor)
{
    const auto a = std::sqrt (gainFactor);
    const auto w = 2.0 * pi * f / fs;
    const auto alpha = std::sin (w) / (2.0 * q);
    const auto c2 = -2.0 * std::cos (w);
    return normalised (1.0 + alpha * a, c2, 1.0 - alpha * a, 1.0 + alpha / a, c2, 1.0 - alpha / a);
}

IIRFilter::Section lowShelfSection (double f, double fs, double q, double gainFactor)
{
    const auto a = std::sqrt (gainFactor);
    const auto w = 2.0 * pi * f / fs;
    const auto cosW = std::cos (w);
    const auto beta = std::sin (w) * std::sqrt (a) / q;
    const auto aMinus1CosW = (a - 1.0) * cosW;
    return normalised (a * ((a + 1.0) - aMinus1CosW + beta), a * 2.0 * ((a - 1.0) - (a + 1.0) * cosW),
                       a * ((a + 1.0) - aMinus1CosW - beta), (a + 1.0) + aMinus1CosW + beta,
                       -2.0 * ((a - 1.0) + (a + 1.0) * cosW), (a + 1.0) + aMinus1CosW - beta);
}

IIRFilter::Section highShelfSection (double f, double fs, double q, double gainFactor)
{
    const auto a = std::sqrt (gainFactor);
    const auto w = 2.0 * pi * f / fs;
    const auto cosW = std::cos (w);
    const auto beta = std::sin (w) * std::sqrt (a) / q;
    const auto aMinus1CosW = (a - 1.0) * cosW;
    return normalised (a * ((a + 1.0) + aMinus1CosW + beta), a * -2.0 * ((a - 1.0) + (a + 1.0) * cosW),
                       a * ((a + 1.0) + aMinus1CosW - beta), (a + 1.0) - aMinus1CosW + beta,
                       2.0 * ((a - 1.0) - (a + 1.0) * cosW), (a + 1.0) - aMinus1CosW - beta);
}

IIRFilter::Section rbjPassSection (bool highPass, double f, double fs, double q)
{
    const auto w = 2.0 * pi * f / fs;
    const auto cosW = std::cos (w);
    const auto alpha = std::sin (w) / (2.0 * q);
    const auto b0 = highPass ? (1.0 + cosW) / 2.0 : (1.0 - cosW) / 2.0;
    const auto b1 = highPass ? -(1.0 + cosW) : 1.0 - cosW;
    return normalised (b0, b1, b0, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
}

/** The smallest gain factor a peak or shelf is designed with: silence would divide by zero. */
constexpr double minimumGainFactor = 1.0e-15;

/** Below this many samples the dry copy of a bypass fade works in pieces. */
constexpr int minimumDryCapacity = 512;

/** State values this small are set to zero after each block so that decaying tails stop before
    they reach denormals. A state that a non-finite input made infinite or NaN is cleared too, so
    the filter recovers with the next block instead of staying silent until a reset. */
constexpr double snapThreshold = 1.0e-8;

inline std::uint32_t bitsOf (float sample) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &sample, sizeof (bits));
    return bits;
}

/** Left/right pairs into two channels. */
inline void splitPairs (const float* pairs, float* left, float* right, int numSamples) noexcept
{
    int i = 0;

#if KORVO_IIR_CHAINS
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto a = _mm_loadu_ps (pairs + 2 * i);
        const auto b = _mm_loadu_ps (pairs + 2 * i + 4);
        _mm_storeu_ps (left + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (right + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    }
#endif

    for (; i < numSamples; ++i)
    {
        left[i] = pairs[2 * i];
        right[i] = pairs[2 * i + 1];
    }
}

/** Where the two channels hold exactly the bits of the `expected` pairs (NaNs included), replaces
    them with the `replacement` pairs and returns true; otherwise leaves them as they were. One
    pass: each chunk is compared before it is written, and on a difference the chunks written so
    far get back the bits of `expected`, which they held. */
inline bool replaceMatchingPairs (const float* expected, const float* replacement, float* left, float* right,
                                  int numSamples) noexcept
{
    int i = 0;

#if KORVO_IIR_CHAINS
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto l = _mm_loadu_ps (left + i);
        const auto r = _mm_loadu_ps (right + i);
        const auto low = _mm_castps_si128 (_mm_unpacklo_ps (l, r));
        const auto high = _mm_castps_si128 (_mm_unpackhi_ps (l, r));
        const auto difference = _mm_or_si128 (
            _mm_xor_si128 (low, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (expected + 2 * i))),
            _mm_xor_si128 (high, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (expected + 2 * i + 4))));

        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (difference, _mm_setzero_si128())) != 0xffff)
        {
            splitPairs (expected, left, right, i);
            return false;
        }

        const auto a = _mm_loadu_ps (replacement + 2 * i);
        const auto b = _mm_loadu_ps (replacement + 2 * i + 4);
        _mm_storeu_ps (left + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (right + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    }
#endif

    std::uint32_t difference = 0;

    for (int j = i; j < numSamples; ++j)
        difference |=
            (bitsOf (left[j]) ^ bitsOf (expected[2 * j])) | (bitsOf (right[j]) ^ bitsOf (expected[2 * j + 1]));

    if (difference != 0)
    {
        splitPairs (expected, left, right, i);
        return false;
    }

    splitPairs (replacement + 2 * i, left + i, right + i, numSamples - i);
    return true;
}

/** Two channels into left/right pairs in double precision; `pairs` is 16-byte aligned. */
inline void packPairs (const float* left, const float* right, double* pairs, int numSamples) noexcept
{
    int i = 0;

#if KORVO_IIR_CHAINS
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto l = _mm_loadu_ps (left + i);
        const auto r = _mm_loadu_ps (right + i);
        const auto low = _mm_unpacklo_ps (l, r);
        const auto high = _mm_unpackhi_ps (l, r);
        _mm_store_pd (pairs + 2 * i, _mm_cvtps_pd (low));
        _mm_store_pd (pairs + 2 * i + 2, _mm_cvtps_pd (_mm_movehl_ps (low, low)));
        _mm_store_pd (pairs + 2 * i + 4, _mm_cvtps_pd (high));
        _mm_store_pd (pairs + 2 * i + 6, _mm_cvtps_pd (_mm_movehl_ps (high, high)));
    }
#endif

    for (; i < numSamples; ++i)
    {
        pairs[2 * i] = left[i];
        pairs[2 * i + 1] = right[i];
    }
}

/** Left/right pairs in double precision into two channels, each value rounded to float as a cast
    rounds it; `pairs` is 16-byte aligned. */
inline void splitRoundedPairs (const double* pairs, float* left, float* right, int numSamples) noexcept
{
    int i = 0;

#if KORVO_IIR_CHAINS
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto a =
            _mm_movelh_ps (_mm_cvtpd_ps (_mm_load_pd (pairs + 2 * i)), _mm_cvtpd_ps (_mm_load_pd (pairs + 2 * i + 2)));
        const auto b = _mm_movelh_ps (_mm_cvtpd_ps (_mm_load_pd (pairs + 2 * i + 4)),
                                      _mm_cvtpd_ps (_mm_load_pd (pairs + 2 * i + 6)));
        _mm_storeu_ps (left + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (right + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    }
#endif

    for (; i < numSamples; ++i)
    {
        left[i] = static_cast<float> (pairs[2 * i]);
        right[i] = static_cast<float> (pairs[2 * i + 1]);
    }
}

/** Sets a section's state values that are tiny or not finite to zero (see snapThreshold); true
    when both states are then zero in both lanes. */
inline bool snapToZero (IIRFilter::StereoFilter& section) noexcept
{
#if KORVO_IIR_CHAINS
    // Keeps a value only where |v| > snapThreshold and |v| <= the largest double: NaN fails both.
    const auto threshold = _mm_set1_pd (snapThreshold);
    const auto largest = _mm_set1_pd (std::numeric_limits<double>::max());
    const auto signBit = _mm_set1_pd (-0.0);
    const auto snapped = [&] (__m128d v) noexcept
    {
        const auto magnitude = _mm_andnot_pd (signBit, v);
        return _mm_and_pd (v, _mm_and_pd (_mm_cmpgt_pd (magnitude, threshold), _mm_cmple_pd (magnitude, largest)));
    };

    const auto s1 = snapped (section.state1.value);
    const auto s2 = snapped (section.state2.value);
    section.state1.value = s1;
    section.state2.value = s2;

    // A kept value is never zero in all its bits, a cleared one always is.
    const auto either = _mm_castpd_si128 (_mm_or_pd (s1, s2));
    return _mm_movemask_epi8 (_mm_cmpeq_epi32 (either, _mm_setzero_si128())) == 0xffff;
#else
    bool zero = true;

    for (auto* lanes : {&section.state1, &section.state2})
        for (size_t lane = 0; lane < 2; ++lane)
        {
            const auto v = lanes->get (lane);

            if (!(std::abs (v) > snapThreshold) || !std::isfinite (v))
                lanes->set (lane, 0.0);
            else
                zero = false;
        }

    return zero;
#endif
}

#if KORVO_IIR_CHAINS
/** The most sections one chain pass runs; a longer chain is cut there. */
constexpr int maximumChainSections = 128;

/** A section's coefficients and state in registers, and its step: exactly what
    StereoFilter::process computes for one pair. */
struct SectionRegisters
{
    __m128d b0, b1, b2, a1, a2, s1, s2;

    forcedinline void load (const IIRFilter::StereoFilter& section) noexcept
    {
        b0 = section.b0.value;
        b1 = section.b1.value;
        b2 = section.b2.value;
        a1 = section.a1.value;
        a2 = section.a2.value;
        s1 = section.state1.value;
        s2 = section.state2.value;
    }

    forcedinline void store (IIRFilter::StereoFilter& section) const noexcept
    {
        section.state1.value = s1;
        section.state2.value = s2;
    }

    forcedinline __m128d step (__m128d x) noexcept
    {
        const auto y = _mm_add_pd (_mm_mul_pd (x, b0), s1);
        s1 = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (x, b1), s2), _mm_mul_pd (y, a1));
        s2 = _mm_sub_pd (_mm_mul_pd (x, b2), _mm_mul_pd (y, a2));
        return y;
    }
};

/** A piece of a chain pass: up to four sections in one loop, each computing exactly what
    StereoFilter::process does. Bit k of RoundAfter marks the last section of a filter: its output
    is rounded to float there, as the filter's own output is, stored as a left/right pair at
    outputs[k] + 2 * (offset + i), and the next section reads the rounded value, as the next filter
    would read it from the buffer.

    The sections run skewed: in step t section k works on pair t - k, taking the pair section k - 1
    made in the step before. The sections of one step are then independent, so the processor
    overlaps them without waiting for one pair to pass through all of them; each section still
    sees its pairs in order, so the result is the same bit for bit. */
template <size_t N, unsigned RoundAfter>
void runChainGroup (IIRFilter::StereoFilter* const* sections, float* const* outputs, double* pairs, int numPairs,
                    int offset) noexcept
{
    SectionRegisters r[N];
    __m128d carried[N]; // carried[k]: what section k made in the step before, section k + 1's input

    for (size_t k = 0; k < N; ++k)
    {
        r[k].load (*sections[k]);
        carried[k] = _mm_setzero_pd();
    }

    const auto step = [&] (int t, bool checked) noexcept
    {
    // From the last section to the first, so that each reads its input before the section
    // in front of it replaces it.
#pragma GCC unroll 4
        for (size_t j = 0; j < N; ++j)
        {
            const auto k = N - 1 - j;
            const auto i = t - static_cast<int> (k);

            if (checked && (i < 0 || i >= numPairs))
                continue;

            auto y = r[k].step (k == 0 ? _mm_load_pd (pairs + 2 * i) : carried[k - 1]);

            if (((RoundAfter >> k) & 1u) != 0)
            {
                const auto rounded = _mm_cvtpd_ps (y);
                _mm_storel_pi (reinterpret_cast<__m64*> (outputs[k] + 2 * (offset + i)), rounded);
                y = _mm_cvtps_pd (rounded);
            }

            if (k == N - 1)
                _mm_store_pd (pairs + 2 * i, y);
            else
                carried[k] = y;
        }
    };

    constexpr int lastSection = static_cast<int> (N) - 1;
    const auto end = numPairs + lastSection;
    int t = 0;

    for (; t < std::min (lastSection, end); ++t)
        step (t, true);

    for (; t < numPairs; ++t)
        step (t, false);

    for (; t < end; ++t)
        step (t, true);

    for (size_t k = 0; k < N; ++k)
        r[k].store (*sections[k]);
}

using ChainGroupFunction = void (*) (IIRFilter::StereoFilter* const*, float* const*, double*, int, int) noexcept;

template <size_t N, size_t... Masks>
constexpr std::array<ChainGroupFunction, 16> chainGroupRow (std::index_sequence<Masks...>)
{
    return {{(Masks < (1u << N) ? &runChainGroup<N, static_cast<unsigned> (Masks) & ((1u << N) - 1u)> : nullptr)...}};
}

const std::array<std::array<ChainGroupFunction, 16>, 4> chainGroups{
    chainGroupRow<1> (std::make_index_sequence<16>()), chainGroupRow<2> (std::make_index_sequence<16>()),
    chainGroupRow<3> (std::make_index_sequence<16>()), chainGroupRow<4> (std::make_index_sequence<16>())};

/** Up to two sections of each of two cascades over their own pairs in one loop, each section
    computing exactly what StereoFilter::process does. */
template <size_t NA, size_t NB>
void runSideBySideGroup (IIRFilter::StereoFilter* const* a, double* pairsA, IIRFilter::StereoFilter* const* b,
                         double* pairsB, int numPairs) noexcept
{
    constexpr size_t N = NA + NB;
    SectionRegisters r[N];

    for (size_t k = 0; k < N; ++k)
        r[k].load (k < NA ? *a[k] : *b[k - NA]);

    for (int i = 0; i < numPairs; ++i)
    {
        auto x = _mm_load_pd (pairsA + 2 * i);
        auto z = _mm_load_pd (pairsB + 2 * i);

#pragma GCC unroll 4
        for (size_t k = 0; k < N; ++k)
        {
            if (k < NA)
                x = r[k].step (x);
            else
                z = r[k].step (z);
        }

        _mm_store_pd (pairsA + 2 * i, x);
        _mm_store_pd (pairsB + 2 * i, z);
    }

    for (size_t k = 0; k < N; ++k)
        r[k].store (k < NA ? *a[k] : *b[k - NA]);
}

/** The first sections of N cascades over the same input pairs, each into its own pairs, in one
    loop; each section computes exactly what StereoFilter::process does. */
template <size_t N>
void runFirstSections (IIRFilter::StereoFilter* const* sections, const double* input, double* const* outputs,
                       int numPairs) noexcept
{
    SectionRegisters r[N];
    double* out[N]; // stores through the vector type may alias anything but a local

    for (size_t k = 0; k < N; ++k)
    {
        r[k].load (*sections[k]);
        out[k] = outputs[k];
    }

    for (int i = 0; i < numPairs; ++i)
    {
        const auto x = _mm_load_pd (input + 2 * i);

#pragma GCC unroll 4
        for (size_t k = 0; k < N; ++k)
            _mm_store_pd (out[k] + 2 * i, r[k].step (x));
    }

    for (size_t k = 0; k < N; ++k)
        r[k].store (*sections[k]);
}

#if KORVO_WIDE_VECTORS
/** Two sections' coefficients and states side by side in one wide register, the first section's
    left and right in the low half: each half computes exactly what SectionRegisters does. */
struct SectionPairRegisters
{
    __m256d b0, b1, b2, a1, a2, s1, s2;

    KORVO_TARGET_WIDE inline void load (const IIRFilter::StereoFilter& low,
                                        const IIRFilter::StereoFilter& high) noexcept
    {
        b0 = _mm256_set_m128d (high.b0.value, low.b0.value);
        b1 = _mm256_set_m128d (high.b1.value, low.b1.value);
        b2 = _mm256_set_m128d (high.b2.value, low.b2.value);
        a1 = _mm256_set_m128d (high.a1.value, low.a1.value);
        a2 = _mm256_set_m128d (high.a2.value, low.a2.value);
        s1 = _mm256_set_m128d (high.state1.value, low.state1.value);
        s2 = _mm256_set_m128d (high.state2.value, low.state2.value);
    }

    KORVO_TARGET_WIDE inline void store (IIRFilter::StereoFilter& low, IIRFilter::StereoFilter& high) const noexcept
    {
        low.state1.value = _mm256_castpd256_pd128 (s1);
        low.state2.value = _mm256_castpd256_pd128 (s2);
        high.state1.value = _mm256_extractf128_pd (s1, 1);
        high.state2.value = _mm256_extractf128_pd (s2, 1);
    }

    KORVO_TARGET_WIDE inline __m256d step (__m256d x) noexcept
    {
        const auto y = _mm256_add_pd (_mm256_mul_pd (x, b0), s1);
        s1 = _mm256_sub_pd (_mm256_add_pd (_mm256_mul_pd (x, b1), s2), _mm256_mul_pd (y, a1));
        s2 = _mm256_sub_pd (_mm256_mul_pd (x, b2), _mm256_mul_pd (y, a2));
        return y;
    }
};

/** runFirstSections in the wide build: two sections to a register, each half fed the same input
    pair. */
template <size_t N>
KORVO_TARGET_WIDE void runFirstSectionsWide (IIRFilter::StereoFilter* const* sections, const double* input,
                                             double* const* outputs, int numPairs) noexcept
{
    constexpr size_t numPairsOfSections = N / 2;
    SectionPairRegisters r[numPairsOfSections > 0 ? numPairsOfSections : 1];
    double* out[N];

    for (size_t k = 0; k < N; ++k)
        out[k] = outputs[k];

    for (size_t k = 0; k < numPairsOfSections; ++k)
        r[k].load (*sections[2 * k], *sections[2 * k + 1]);

    // An odd one out runs alone in a narrow register.
    SectionRegisters single;

    if constexpr (N % 2 == 1)
        single.load (*sections[N - 1]);

    for (int i = 0; i < numPairs; ++i)
    {
        const auto* pair = input + 2 * i;

        if constexpr (numPairsOfSections > 0)
        {
            const auto x = _mm256_broadcast_pd (reinterpret_cast<const __m128d*> (pair));

            for (size_t k = 0; k < numPairsOfSections; ++k)
            {
                const auto y = r[k].step (x);
                _mm_store_pd (out[2 * k] + 2 * i, _mm256_castpd256_pd128 (y));
                _mm_store_pd (out[2 * k + 1] + 2 * i, _mm256_extractf128_pd (y, 1));
            }
        }

        if constexpr (N % 2 == 1)
            _mm_store_pd (out[N - 1] + 2 * i, single.step (_mm_load_pd (pair)));
    }

    for (size_t k = 0; k < numPairsOfSections; ++k)
        r[k].store (*sections[2 * k], *sections[2 * k + 1]);

    if constexpr (N % 2 == 1)
        single.store (*sections[N - 1]);
}
#endif

#if KORVO_WIDE_VECTORS
/** splitRoundedPairs in the wide build: four pairs round in one instruction, eight samples of each
    channel go out at once. */
KORVO_TARGET_WIDE void splitRoundedPairsWide (const double* pairs, float* left, float* right, int numSamples) noexcept
{
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        // Samples i, i + 1 and i + 4, i + 5 in one, the two after each in the other.
        const auto low = _mm256_set_m128 (_mm256_cvtpd_ps (_mm256_loadu_pd (pairs + 2 * i + 8)),
                                          _mm256_cvtpd_ps (_mm256_loadu_pd (pairs + 2 * i)));
        const auto high = _mm256_set_m128 (_mm256_cvtpd_ps (_mm256_loadu_pd (pairs + 2 * i + 12)),
                                           _mm256_cvtpd_ps (_mm256_loadu_pd (pairs + 2 * i + 4)));
        _mm256_storeu_ps (left + i, _mm256_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm256_storeu_ps (right + i, _mm256_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1)));
    }

    splitRoundedPairs (pairs + 2 * i, left + i, right + i, numSamples - i);
}

/** packPairs in the wide build: four pairs widen to double in two instructions. */
KORVO_TARGET_WIDE void packPairsWide (const float* left, const float* right, double* pairs, int numSamples) noexcept
{
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto l = _mm_loadu_ps (left + i);
        const auto r = _mm_loadu_ps (right + i);
        _mm256_storeu_pd (pairs + 2 * i, _mm256_cvtps_pd (_mm_unpacklo_ps (l, r)));
        _mm256_storeu_pd (pairs + 2 * i + 4, _mm256_cvtps_pd (_mm_unpackhi_ps (l, r)));
    }

    packPairs (left + i, right + i, pairs + 2 * i, numSamples - i);
}
#endif

using FirstSectionsFunction = void (*) (IIRFilter::StereoFilter* const*, const double*, double* const*, int) noexcept;

const std::array<FirstSectionsFunction, IIRFilter::StereoMultiStageFilter::maximumSideBySide> firstSectionGroups{
    &runFirstSections<1>, &runFirstSections<2>, &runFirstSections<3>, &runFirstSections<4>};

#if KORVO_WIDE_VECTORS
const std::array<FirstSectionsFunction, IIRFilter::StereoMultiStageFilter::maximumSideBySide> wideFirstSectionGroups{
    &runFirstSectionsWide<1>, &runFirstSectionsWide<2>, &runFirstSectionsWide<3>, &runFirstSectionsWide<4>};
#endif

using SideBySideFunction = void (*) (IIRFilter::StereoFilter* const*, double*, IIRFilter::StereoFilter* const*, double*,
                                     int) noexcept;

// By the number of sections of each cascade in the group, 0 to 2.
const SideBySideFunction sideBySideGroups[3][3]{
    {nullptr, &runSideBySideGroup<0, 1>, &runSideBySideGroup<0, 2>},
    {&runSideBySideGroup<1, 0>, &runSideBySideGroup<1, 1>, &runSideBySideGroup<1, 2>},
    {&runSideBySideGroup<2, 0>, &runSideBySideGroup<2, 1>, &runSideBySideGroup<2, 2>}};
#endif
} // namespace

//==============================================================================
juce::String IIRFilter::getTypeName (int type)
{
    static const char* const names[] = {"Peak",
                                        "Low Pass",
                                        "High Pass",
                                        "Low Pass Butterworth",
                                        "High Pass Butterworth",
                                        "Low Shelf",
                                        "High Shelf",
                                        "Low Pass RBJ Cookbook",
                                        "High Pass RBJ Cookbook"};

    return juce::isPositiveAndBelow (type, numFilterTypes) ? juce::String (names[type]) : juce::String ("???");
}

int IIRFilter::getEnablementMask (int type)
{
    switch (type)
    {
    case peak:
    case lowShelf:
    case highShelf:
        return usesCutoff | usesQ | usesGain;
    case lowPass:
    case highPass:
    case lowPassRBJCookbook:
    case highPassRBJCookbook:
        return usesCutoff | usesSlope | usesQ;
    case lowPassButterworth:
    case highPassButterworth:
        return usesCutoff | usesSlope;
    default:
        return usesCutoff;
    }
}

std::complex<double> IIRFilter::Section::getResponse (double radiansPerSample) const noexcept
{
    const auto z1 = std::polar (1.0, -radiansPerSample);
    const auto z2 = z1 * z1;
    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

double IIRFilter::Design::getMagnitude (double frequency) const noexcept
{
    const auto w = 2.0 * pi * frequency / sampleRate;
    auto magnitude = 1.0;

    for (const auto& section : sections)
        magnitude *= std::abs (section.getResponse (w));

    return magnitude;
}

std::shared_ptr<const IIRFilter::Design> IIRFilter::makeDesign (int type, double sampleRate, float cutoff, int order,
                                                                float q, float gainFactor)
{
    auto design = std::make_shared<Design>();
    makeDesignInto (*design, type, sampleRate, cutoff, order, q, gainFactor);
    return design;
}

void IIRFilter::makeDesignInto (Design& design, int type, double sampleRate, float cutoff, int order, float q,
                                float gainFactor) noexcept
{
    design.type = type;
    design.sampleRate = sampleRate;
    design.requestedFrequency = cutoff;

    const auto fs = sampleRate;
    auto f = std::min (static_cast<double> (cutoff), maximumDesignFrequencyRatio * fs);
    const auto qValue = static_cast<double> (q);
    const auto g = std::max (static_cast<double> (gainFactor), minimumGainFactor);
    auto& sections = design.sections;
    sections.clear();

    switch (type)
    {
    case peak:
    case lowShelf:
    case highShelf:
        f = std::max (f, static_cast<double> (minimumShelfAndPeakFrequency));
        sections.push_back (type == peak       ? peakSection (f, fs, qValue, g)
                            : type == lowShelf ? lowShelfSection (f, fs, qValue, g)
                                               : highShelfSection (f, fs, qValue, g));
        break;

    case lowPass:
    case highPass:
        if (order % 2 == 1)
            sections.push_back (type == lowPass ? firstOrderLowPass (f, fs) : firstOrderHighPass (f, fs));

        for (int i = 0; i < order / 2; ++i)
            sections.push_back (type == lowPass ? secondOrderLowPass (f, fs, qValue)
                                                : secondOrderHighPass (f, fs, qValue));
        break;

    case lowPassButterworth:
    case highPassButterworth:
    {
        const auto isLow = type == lowPassButterworth;

        // The Butterworth poles of order n pair up into sections of Q = 1 / (2 cos(theta)): theta
        // = k pi / n (k = 1 .. n/2) beside the real pole of an odd order, (2k - 1) pi / (2n) for
        // an even one.
        if (order % 2 == 1)
        {
            sections.push_back (isLow ? firstOrderLowPass (f, fs) : firstOrderHighPass (f, fs));

            for (int i = 0; i < order / 2; ++i)
            {
                const auto sectionQ = 1.0 / (2.0 * std::cos ((i + 1.0) * pi / order));
                sections.push_back (isLow ? secondOrderLowPass (f, fs, sectionQ)
                                          : secondOrderHighPass (f, fs, sectionQ));
            }
        }
        else
        {
            for (int i = 0; i < order / 2; ++i)
            {
                const auto sectionQ = 1.0 / (2.0 * std::cos ((2.0 * i + 1.0) * pi / (order * 2.0)));
                sections.push_back (isLow ? secondOrderLowPass (f, fs, sectionQ)
                                          : secondOrderHighPass (f, fs, sectionQ));
            }
        }
        break;
    }

    case lowPassRBJCookbook:
    case highPassRBJCookbook:
        // No first-order section: slope 18 filters like slope 12, and slope 6 not at all.
        {
            const auto section = rbjPassSection (type == highPassRBJCookbook, f, fs, qValue);

            for (int i = 0; i < order / 2; ++i)
                sections.push_back (section);
            break;
        }

    default:
        break;
    }

    design.designFrequency = f;
}

//==============================================================================
IIRFilter::StereoFilter::StereoFilter (const Section& section) noexcept
    : b0 (Lanes::expand (section.b0)), b1 (Lanes::expand (section.b1)), b2 (Lanes::expand (section.b2)),
      a1 (Lanes::expand (section.a1)), a2 (Lanes::expand (section.a2)), state1 (Lanes::expand (0.0)),
      state2 (Lanes::expand (0.0))
{
}

void IIRFilter::StereoFilter::reset() noexcept
{
    state1 = Lanes::expand (0.0);
    state2 = Lanes::expand (0.0);
}

void IIRFilter::StereoFilter::process (double* pairs, int numPairs) noexcept
{
    // Transposed direct form II. The sum that does not depend on the new output is formed first,
    // which shortens the chain from one output to the next to a multiply, a subtract and an add.
    auto s1 = state1, s2 = state2;
    const auto c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;

    for (int i = 0; i < numPairs; ++i)
    {
        const auto x = Lanes::fromRawArray (pairs + 2 * i);
        const auto y = x * c0 + s1;
        s1 = (x * c1 + s2) - y * d1;
        s2 = x * c2 - y * d2;
        y.copyToRawArray (pairs + 2 * i);
    }

    state1 = s1;
    state2 = s2;
}

void IIRFilter::StereoFilter::processTwo (StereoFilter& first, StereoFilter& second, double* pairs,
                                          int numPairs) noexcept
{
    auto s1 = first.state1, s2 = first.state2, t1 = second.state1, t2 = second.state2;
    const auto c0 = first.b0, c1 = first.b1, c2 = first.b2, d1 = first.a1, d2 = first.a2;
    const auto e0 = second.b0, e1 = second.b1, e2 = second.b2, f1 = second.a1, f2 = second.a2;

    for (int i = 0; i < numPairs; ++i)
    {
        const auto x = Lanes::fromRawArray (pairs + 2 * i);
        const auto y = x * c0 + s1;
        s1 = (x * c1 + s2) - y * d1;
        s2 = x * c2 - y * d2;

        const auto z = y * e0 + t1;
        t1 = (y * e1 + t2) - z * f1;
        t2 = y * e2 - z * f2;
        z.copyToRawArray (pairs + 2 * i);
    }

    first.state1 = s1;
    first.state2 = s2;
    second.state1 = t1;
    second.state2 = t2;
}

void IIRFilter::StereoFilter::processFour (StereoFilter* stages, double* pairs, int numPairs) noexcept
{
    // Each section does exactly what process does; only the order in which the independent
    // operations are issued differs, so the result is the same bit for bit.
    auto& p = stages[0];
    auto& q = stages[1];
    auto& r = stages[2];
    auto& u = stages[3];
    auto p1 = p.state1, p2 = p.state2, q1 = q.state1, q2 = q.state2;
    auto r1 = r.state1, r2 = r.state2, u1 = u.state1, u2 = u.state2;

    for (int i = 0; i < numPairs; ++i)
    {
        const auto x = Lanes::fromRawArray (pairs + 2 * i);
        const auto y = x * p.b0 + p1;
        p1 = (x * p.b1 + p2) - y * p.a1;
        p2 = x * p.b2 - y * p.a2;

        const auto z = y * q.b0 + q1;
        q1 = (y * q.b1 + q2) - z * q.a1;
        q2 = y * q.b2 - z * q.a2;

        const auto v = z * r.b0 + r1;
        r1 = (z * r.b1 + r2) - v * r.a1;
        r2 = z * r.b2 - v * r.a2;

        const auto w = v * u.b0 + u1;
        u1 = (v * u.b1 + u2) - w * u.a1;
        u2 = v * u.b2 - w * u.a2;
        w.copyToRawArray (pairs + 2 * i);
    }

    p.state1 = p1;
    p.state2 = p2;
    q.state1 = q1;
    q.state2 = q2;
    r.state1 = r1;
    r.state2 = r2;
    u.state1 = u1;
    u.state2 = u2;
}

IIRFilter::StereoMultiStageFilter::StereoMultiStageFilter()
{
    design.sections.clear();
    stages.reserve (static_cast<size_t> (maximumSections));
}

IIRFilter::StereoMultiStageFilter::StereoMultiStageFilter (const Design& d) : StereoMultiStageFilter()
{
    setDesign (d);
}

IIRFilter::StereoMultiStageFilter::StereoMultiStageFilter (const std::shared_ptr<const Design>& d)
    : StereoMultiStageFilter()
{
    jassert (d != nullptr);

    if (d != nullptr)
        setDesign (*d);
}

void IIRFilter::StereoMultiStageFilter::setDesign (const Design& newDesign, juce::uint64 serial) noexcept
{
    design = newDesign;
    designSerial = serial;
    stages.clear();
    atRest = true;

    // A section whose numerator equals its denominator (a peak or shelf at 0 dB) passes its input
    // bit for bit from a cleared state and keeps that state at zero, so it is left out. The
    // sections fit the room reserved at construction.
    for (const auto& section : design.sections)
        if (!(section.b0 == 1.0 && section.b1 == section.a1 && section.b2 == section.a2))
            stages.emplace_back (section);
}

void IIRFilter::StereoMultiStageFilter::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    sampleRate = spec.sampleRate;
    reset();
}

void IIRFilter::StereoMultiStageFilter::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();

    atRest = true;
}

void IIRFilter::StereoMultiStageFilter::process (const float* const* input, float* const* output,
                                                 int numSamples) noexcept
{
    if (stages.empty())
    {
        for (int ch = 0; ch < 2; ++ch)
            if (input[ch] != output[ch])
                juce::FloatVectorOperations::copy (output[ch], input[ch], numSamples);
        return;
    }

    // Silence through a cascade at rest is silence, and the state stays at rest.
    if (isAtRest() && isSilent (input[0], numSamples) && isSilent (input[1], numSamples))
    {
        for (int ch = 0; ch < 2; ++ch)
            if (input[ch] != output[ch])
                juce::FloatVectorOperations::clear (output[ch], numSamples);
        return;
    }

    // The signal stays in double precision between the stages of a piece.
    constexpr int pieceLength = 64;
    alignas (16) double pairs[2 * pieceLength];

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const auto length = std::min (pieceLength, numSamples - start);
        const auto* inL = input[0] + start;
        const auto* inR = input[1] + start;

        packPairs (inL, inR, pairs, length);

        const auto numStages = stages.size();
        size_t k = 0;

        for (; k + 3 < numStages; k += 4)
            StereoFilter::processFour (stages.data() + k, pairs, length);

        for (; k + 1 < numStages; k += 2)
            StereoFilter::processTwo (stages[k], stages[k + 1], pairs, length);

        if (k < numStages)
            stages[k].process (pairs, length);

        splitRoundedPairs (pairs, output[0] + start, output[1] + start, length);
    }

    bool allZero = true;

    for (auto& stage : stages)
        allZero = snapToZero (stage) && allZero;

    atRest = allZero;
}

void IIRFilter::StereoMultiStageFilter::processSideBySide (StereoMultiStageFilter* const* cascades,
                                                           float* const* const* outputs, int count,
                                                           const float* const* input, int numSamples) noexcept
{
    jassert (count <= maximumSideBySide);
#if KORVO_IIR_CHAINS
    // A cascade that copies, or clears on silence, does so on its own; the others run together.
    StereoMultiStageFilter* running[maximumSideBySide];
    float* const* runningOutputs[maximumSideBySide];
    int numRunning = 0;
    int silentInput = -1; // not yet looked at

    for (int k = 0; k < std::min (count, maximumSideBySide); ++k)
    {
        auto& cascade = *cascades[k];
        auto alone = cascade.stages.empty();

        if (!alone && cascade.atRest)
        {
            if (silentInput < 0)
                silentInput = isSilent (input[0], numSamples) && isSilent (input[1], numSamples) ? 1 : 0;

            alone = silentInput == 1;
        }

        if (alone)
        {
            cascade.process (input, outputs[k], numSamples);
        }
        else
        {
            running[numRunning] = &cascade;
            runningOutputs[numRunning++] = outputs[k];
        }
    }

    if (numRunning == 0)
        return;

    // As process: the signal stays in double precision between the stages of a piece.
    constexpr int pieceLength = 64;
    alignas (16) double shared[2 * pieceLength];
    alignas (16) double pairs[maximumSideBySide][2 * pieceLength];
    StereoFilter* firstSections[maximumSideBySide];
    double* ownPairs[maximumSideBySide];

    for (int k = 0; k < numRunning; ++k)
    {
        firstSections[k] = running[k]->stages.data();
        ownPairs[k] = pairs[k];
    }

#if KORVO_WIDE_VECTORS
    const auto wide = wideVectors::available();
    const auto pack = wide ? &packPairsWide : &packPairs;
    const auto split = wide ? &splitRoundedPairsWide : &splitRoundedPairs;
    const auto& groups = wide ? wideFirstSectionGroups : firstSectionGroups;
#else
    const auto& groups = firstSectionGroups;
    const auto pack = &packPairs;
    const auto split = &splitRoundedPairs;
#endif
    const auto runFirstSectionsOfAll = groups[static_cast<size_t> (numRunning - 1)];

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const auto length = std::min (pieceLength, numSamples - start);
        pack (input[0] + start, input[1] + start, shared, length);
        runFirstSectionsOfAll (firstSections, shared, ownPairs, length);

        for (int k = 0; k < numRunning; ++k)
        {
            auto& stages = running[k]->stages;
            auto* own = ownPairs[k];
            const auto numStages = stages.size();
            size_t s = 1;

            for (; s + 3 < numStages; s += 4)
                StereoFilter::processFour (stages.data() + s, own, length);

            for (; s + 1 < numStages; s += 2)
                StereoFilter::processTwo (stages[s], stages[s + 1], own, length);

            if (s < numStages)
                stages[s].process (own, length);

            split (own, runningOutputs[k][0] + start, runningOutputs[k][1] + start, length);
        }
    }

    for (int k = 0; k < numRunning; ++k)
    {
        bool allZero = true;

        for (auto& stage : running[k]->stages)
            allZero = snapToZero (stage) && allZero;

        running[k]->atRest = allZero;
    }
#else
    for (int k = 0; k < count; ++k)
        cascades[k]->process (input, outputs[k], numSamples);
#endif
}

//==============================================================================
juce::Array<IIRFilter::FilterType> IIRFilter::allFilterTypes()
{
    juce::Array<FilterType> types;

    for (int t = 0; t < numFilterTypes; ++t)
        types.add (static_cast<FilterType> (t));

    return types;
}

IIRFilter::IIRFilter (int constructionFlags) : IIRFilter (allFilterTypes(), constructionFlags) {}

IIRFilter::IIRFilter (FilterType type, int constructionFlags)
    : IIRFilter (juce::Array<FilterType> (type), constructionFlags)
{
}

IIRFilter::IIRFilter (const juce::Array<FilterType>& types, int constructionFlags)
    : Processor (1, 1), flags (constructionFlags),
      allowedTypes (types.isEmpty() ? juce::Array<FilterType> (peak) : types)
{
    createParameters();

    for (auto* parameter : getParameters())
        parameter->addListener (this);

    filters.reserveInstances (reservedCascades, [] { return std::make_unique<StereoMultiStageFilter>(); });

    dryBuffer.setSize (2, minimumDryCapacity);
    pendingStages.assign (static_cast<size_t> (maximumSections), StereoFilter (Section{}));
    updateParameterEnablement();
    recalculateCoefficients();
}

IIRFilter::~IIRFilter()
{
    unlinkFromChain();

    for (auto* parameter : getParameters())
        parameter->removeListener (this);

    masterReference.clear();
}

void IIRFilter::createParameters()
{
    int unionMask = 0;

    for (auto type : allowedTypes)
        unionMask |= getEnablementMask (type);

    bypass = addOwnedParameter (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"bypass", 1}, "Bypass", false));

    if ((flags & displayFlag) != 0)
        display = addOwnedParameter (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"display", 1},
                                                                                 "Display in EQ curve view", true));

    if (allowedTypes.size() >= 2)
    {
        juce::StringArray choices;

        for (auto type : allowedTypes)
            choices.add (getTypeName (type));

        typeParameter = addOwnedParameter (
            std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"type", 1}, "Type", choices, 0));
    }

    if ((flags & extendedCutoffFlag) != 0)
        cutoff = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{"cutoff", 1}, "Cutoff", logarithmicRange (1.0f, 24000.0f), 1000.0f,
            juce::AudioParameterFloatAttributes().withLabel ("Hz").withStringFromValueFunction (decimalToString<2>)));
    else
        cutoff = addOwnedParameter (newFrequencyParameter (juce::ParameterID{"cutoff", 1}, "Cutoff", 20.0f, 20000.0f,
                                                           1000.0f, getFrequencyParameterAttributes()));

    if ((unionMask & usesSlope) != 0)
        slope = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{"slope", 1}, "Slope", juce::NormalisableRange<float> (6.0f, 300.0f, 6.0f), 12.0f,
            juce::AudioParameterFloatAttributes().withLabel ("dB/oct")));

    if ((unionMask & usesQ) != 0)
        q = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{"q", 1}, "Q",
            juce::NormalisableRange<float> (0.1f, 10.0f, 0.0f, 0.28906482f), // Q 1 at mid-travel
            1.0f, juce::AudioParameterFloatAttributes().withStringFromValueFunction (decimalToString<3>)));

    if ((unionMask & usesGain) != 0)
        gain = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{"gain", 1}, "Gain", juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f,
            juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (
                decimalToStringWithSign<2>)));

    crossFadeTime = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"crossFadeTime", 1}, "Cross Fade Time",
        // From one sample at 44.1 kHz; 0.1 s at mid-travel.
        juce::NormalisableRange<float> (2.2675737e-5f, 0.5f, 0.0f, 0.43062803f), 0.05f,
        juce::AudioParameterFloatAttributes().withLabel ("seconds").withStringFromValueFunction (decimalToString<3>)));
}

//==============================================================================
void IIRFilter::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const ScopedAudioLock lock (*this);
    sampleRate = newSampleRate;
    recalculateCoefficients();

    const auto maximumSamples = static_cast<juce::uint32> (std::max (0, maximumBlockSize));
    dryBuffer.setSize (2, std::max (minimumDryCapacity, maximumBlockSize), false, false, true);
    chainCapacity = std::max (0, maximumBlockSize);
    chainOutput.assign (2 * static_cast<size_t> (chainCapacity), 0.0f);
    filters.prepare ({newSampleRate, maximumSamples, 2});
    reset();
}

void IIRFilter::reset()
{
    const ScopedAudioLock lock (*this);
    stateTouched();
    filters.reset();
    wetGain.reset (sampleRate.load(), bypassFadeSeconds);
    wetGain.setCurrentAndTargetValue (bypass->get() ? 0.0f : 1.0f);
    holdSamplesRemaining = 0;
    notePassThrough();
}

Processor::Forecast IIRFilter::forecastNextBlock() const noexcept
{
    const auto settled = [this]
    {
        if (holdSamplesRemaining > 0 || wetGain.isSmoothing())
            return Forecast::unknown;

        // At rest in bypass a block leaves the buffer and the filter state alone.
        if (bypass->get())
            return Forecast::unchanged;

        const auto* cascade = filters.getSettledInstance();
        if (cascade == nullptr)
            return Forecast::unknown;

        return cascade->getNumStages() == 0 ? Forecast::unchanged
               : cascade->isAtRest()        ? Forecast::silentOnSilence
                                            : Forecast::unknown;
    };

    // Coefficients are handed over under the audio lock, which the caller holds; a filter without
    // an owner has only the stack's lock.
    if (getPluginProcessor() != nullptr)
        return settled();

    const juce::ScopedLock stackLock (filters.getLock());
    return settled();
}

void IIRFilter::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const ScopedAudioLock lock (*this);
    const auto numSamples = buffer.getNumSamples();

    if (buffer.getNumChannels() < 2 || numSamples < 1)
        return;

    handOverWaitingDesign();

    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto fading = holdSamplesRemaining > 0 || wetGain.isSmoothing();

    // Every push, reset, prepare and fade time reaches the stack under the audio lock, which this
    // block holds when there is an owner; only a filter without one needs the stack's own lock.
    const auto filterStereo = [this, underAudioLock = getAudioLock() != nullptr] (juce::AudioBuffer<float>& block)
    {
        if (underAudioLock)
            filters.processUnderWritersLock (block);
        else
            filters.process (block);
    };

    if (!fading)
    {
        // At rest: bypassed blocks pass untouched and the filter state stays as it was.
        if (bypass->get() || takePendingBlock (channels, numSamples))
            return;

        // A settled cascade without sections leaves the block as it is, so what an earlier
        // filter's pass worked out for the filters after this one still holds.
        if (getPluginProcessor() != nullptr)
            if (const auto* settled = filters.getSettledInstance(); settled != nullptr && settled->getNumStages() == 0)
                return;

        stateTouched();
        forgetPendingAfterThis();

        if (!processChain (channels, numSamples))
        {
            juce::AudioBuffer<float> stereo (channels, 2, numSamples);
            filterStereo (stereo);
            notePassThrough(); // the stack may have settled
        }

        return;
    }

    stateTouched();
    forgetPendingAfterThis();
    juce::AudioBuffer<float> stereo (channels, 2, numSamples);

    // The dry copy has a fixed size, so a longer block is filtered and mixed in pieces.
    const auto capacity = dryBuffer.getNumSamples();

    for (int start = 0; start < numSamples; start += capacity)
    {
        const auto length = std::min (capacity, numSamples - start);
        juce::AudioBuffer<float> piece (stereo.getArrayOfWritePointers(), 2, start, length);

        for (int ch = 0; ch < 2; ++ch)
            dryBuffer.copyFrom (ch, 0, piece, ch, 0, length);

        filterStereo (piece);

        auto* left = piece.getWritePointer (0);
        auto* right = piece.getWritePointer (1);
        const auto* dryLeft = dryBuffer.getReadPointer (0);
        const auto* dryRight = dryBuffer.getReadPointer (1);

        for (int i = 0; i < length; ++i)
        {
            float wet;

            if (holdSamplesRemaining > 0)
            {
                wet = wetGain.getCurrentValue();
                --holdSamplesRemaining;
            }
            else
            {
                wet = wetGain.getNextValue();
            }

            left[i] = left[i] * wet + dryLeft[i] * (1.0f - wet);
            right[i] = right[i] * wet + dryRight[i] * (1.0f - wet);
        }
    }

    notePassThrough();
}

//==============================================================================
IIRFilter::StereoMultiStageFilter* IIRFilter::sideBySideCascade (const juce::AudioBuffer<float>& block) noexcept
{
    // Only what processBlock would do through its settled cascade alone: no fade, no bypass, no
    // chain, no silence shortcut.
    if (block.getNumChannels() < 2 || block.getNumSamples() < 1 || getAudioLock() == nullptr || bypass->get() ||
        holdSamplesRemaining > 0 || wetGain.isSmoothing() || chainPrevious != nullptr || chainNext != nullptr)
        return nullptr;

    auto* cascade = settledCascade();

    if (cascade == nullptr || cascade->stages.empty() ||
        (cascade->isAtRest() && isSilent (block.getReadPointer (0), block.getNumSamples()) &&
         isSilent (block.getReadPointer (1), block.getNumSamples())))
        return nullptr;

    return cascade;
}

void IIRFilter::processSideBySide (IIRFilter& first, juce::AudioBuffer<float>& firstBlock, IIRFilter& second,
                                   juce::AudioBuffer<float>& secondBlock, juce::MidiBuffer& midi)
{
#if KORVO_IIR_CHAINS
    if (first.getAudioLock() == second.getAudioLock() && firstBlock.getNumSamples() == secondBlock.getNumSamples())
    {
        const ScopedAudioLock lock (first);
        first.handOverWaitingDesign();
        second.handOverWaitingDesign();
        auto* cascadeA = first.sideBySideCascade (firstBlock);
        auto* cascadeB = second.sideBySideCascade (secondBlock);

        if (cascadeA != nullptr && cascadeB != nullptr)
        {
            first.stateTouched();
            second.stateTouched();
            ++first.blocksRunSideBySide;
            ++second.blocksRunSideBySide;

            const auto numSamples = firstBlock.getNumSamples();
            auto* const* channelsA = firstBlock.getArrayOfWritePointers();
            auto* const* channelsB = secondBlock.getArrayOfWritePointers();
            const auto numA = static_cast<int> (cascadeA->stages.size());
            const auto numB = static_cast<int> (cascadeB->stages.size());

            StereoFilter* sectionsA[maximumSections];
            StereoFilter* sectionsB[maximumSections];

            for (int k = 0; k < numA; ++k)
                sectionsA[k] = &cascadeA->stages[static_cast<size_t> (k)];
            for (int k = 0; k < numB; ++k)
                sectionsB[k] = &cascadeB->stages[static_cast<size_t> (k)];

            // As StereoMultiStageFilter::process: the signal stays in double precision between the
            // sections of a piece.
            constexpr int pieceLength = 64;
            alignas (16) double pairsA[2 * pieceLength];
            alignas (16) double pairsB[2 * pieceLength];

            for (int start = 0; start < numSamples; start += pieceLength)
            {
                const auto length = std::min (pieceLength, numSamples - start);

                packPairs (channelsA[0] + start, channelsA[1] + start, pairsA, length);
                packPairs (channelsB[0] + start, channelsB[1] + start, pairsB, length);

                for (int ka = 0, kb = 0; ka < numA || kb < numB;)
                {
                    const auto groupA = std::min (2, numA - ka);
                    const auto groupB = std::min (2, numB - kb);
                    sideBySideGroups[groupA][groupB](sectionsA + ka, pairsA, sectionsB + kb, pairsB, length);
                    ka += groupA;
                    kb += groupB;
                }

                for (int i = 0; i < length; ++i)
                {
                    channelsA[0][start + i] = static_cast<float> (pairsA[2 * i]);
                    channelsA[1][start + i] = static_cast<float> (pairsA[2 * i + 1]);
                    channelsB[0][start + i] = static_cast<float> (pairsB[2 * i]);
                    channelsB[1][start + i] = static_cast<float> (pairsB[2 * i + 1]);
                }
            }

            for (auto* cascade : {cascadeA, cascadeB})
            {
                bool allZero = true;

                for (auto& stage : cascade->stages)
                    allZero = snapToZero (stage) && allZero;

                cascade->atRest = allZero;
            }

            return;
        }
    }
#endif

    first.processBlock (firstBlock, midi);
    second.processBlock (secondBlock, midi);
}

//==============================================================================
void IIRFilter::followInChain (IIRFilter& previous)
{
    const ScopedAudioLock lock (*this);

    for (const auto* node = &previous; node != nullptr; node = node->chainPrevious)
        if (node == this)
        {
            jassertfalse; // a chain never loops
            return;
        }

    unlinkFromChain();

    if (previous.chainNext != nullptr)
        previous.chainNext->unlinkFromChain();

    previous.chainNext = this;
    chainPrevious = &previous;
}

void IIRFilter::unlinkFromChain()
{
    for (auto* node = chainNext; node != nullptr; node = node->chainNext)
        node->pendingValid = false;

    pendingValid = false;

    if (chainPrevious != nullptr)
        chainPrevious->chainNext = nullptr;

    if (chainNext != nullptr)
        chainNext->chainPrevious = nullptr;

    chainPrevious = nullptr;
    chainNext = nullptr;
}

IIRFilter::StereoMultiStageFilter* IIRFilter::settledCascade() noexcept
{
    // Chains run only under the owner's audio lock, which every design hand-over takes, so the
    // settled instance may be read without the stack's own lock; the stack owns it as non-const.
    return const_cast<StereoMultiStageFilter*> (filters.getSettledInstance());
}

void IIRFilter::forgetPendingAfterThis() noexcept
{
    // A filter's pending block rests on an earlier filter's chain output, which a pass from here
    // may overwrite.
    const auto* owner = getPluginProcessor();

    for (auto* node = chainNext; node != nullptr && owner != nullptr && node->getPluginProcessor() == owner;
         node = node->chainNext)
        node->pendingValid = false;
}

bool IIRFilter::takePendingBlock (float* const* channels, int numSamples) noexcept
{
    if (!pendingValid)
        return false;

    pendingValid = false;

    if (pendingSerial != stateSerial || pendingLength != numSamples || pendingSource == nullptr ||
        getPluginProcessor() == nullptr || filters.getSettledInstance() != pendingCascade)
        return false;

    // The pass assumed this input; any other input is left as it is and filtered as usual.
    if (!replaceMatchingPairs (pendingSource->chainOutput.data(), chainOutput.data(), channels[0], channels[1],
                               numSamples))
        return false;

    auto* cascade = settledCascade();
    jassert (cascade == pendingCascade && cascade->stages.size() == numPendingStages);

    // The pass snapped these states already.
    bool allZero = true;

    for (size_t k = 0; k < numPendingStages; ++k)
    {
        auto& stage = cascade->stages[k];
        stage.state1 = pendingStages[k].state1;
        stage.state2 = pendingStages[k].state2;
        allZero = snapToZero (stage) && allZero;
    }

    cascade->atRest = allZero;

    stateTouched();
    ++blocksTakenFromChain;
    return true;
}

bool IIRFilter::processChain (float* const* channels, int numSamples) noexcept
{
#if KORVO_IIR_CHAINS
    const auto* audioOwner = getPluginProcessor();

    if (chainNext == nullptr || audioOwner == nullptr || numSamples > chainCapacity)
        return false;

    const auto* settled = filters.getSettledInstance();

    if (settled == nullptr || settled->stages.empty() ||
        (settled->isAtRest() && isSilent (channels[0], numSamples) && isSilent (channels[1], numSamples)))
        return false;

    // Every section of the filters that take part, in signal order. A bit of lastSections marks
    // the last section of a filter, and its entry in outputs where the filter's output goes; the
    // other entries of outputs are never read, so they are left unwritten.
    StereoFilter* sections[maximumChainSections];
    float* outputs[maximumChainSections];
    std::array<std::uint64_t, (maximumChainSections + 63) / 64> lastSections{};
    int numSections = 0;

    const auto append = [&] (StereoFilter* stages, size_t numStages, IIRFilter& owner)
    {
        for (size_t k = 0; k < numStages; ++k)
            sections[numSections++] = stages + k;

        const auto last = static_cast<size_t> (numSections - 1);
        outputs[last] = owner.chainOutput.data();
        lastSections[last / 64] |= std::uint64_t{1} << (last % 64);
    };

    auto* ownCascade = settledCascade();
    append (ownCascade->stages.data(), ownCascade->stages.size(), *this);
    const auto numOwnSections = numSections;
    const IIRFilter* source = this;

    // Filters bypassed at rest or without sections pass their input on untouched, so the chain
    // reaches past them. A filter fading, changing design or at rest ends it: the first two work
    // differently, and the last may take the silence shortcut, which only its own block decides.
    for (auto* node = chainNext; node != nullptr; node = node->chainNext)
    {
        if (node->getPluginProcessor() != audioOwner)
            break;

        if (node->passesBlocksUntouched)
            continue;

        if (numSamples > node->chainCapacity || node->holdSamplesRemaining > 0 || node->wetGain.isSmoothing())
            break;

        if (node->bypass->get())
            continue;

        const auto* cascade = node->filters.getSettledInstance();

        if (cascade == nullptr)
            break;

        if (cascade->stages.empty())
            continue;

        if (cascade->isAtRest() || cascade->stages.size() > node->pendingStages.size() ||
            numSections + static_cast<int> (cascade->stages.size()) > maximumChainSections)
            break;

        // One by one: a short cascade copies faster than through a library call.
        const auto numStages = cascade->stages.size();

        for (size_t k = 0; k < numStages; ++k)
            node->pendingStages[k] = cascade->stages[k];

        node->numPendingStages = numStages;
        append (node->pendingStages.data(), numStages, *node);
        node->pendingSource = source;
        node->pendingCascade = cascade;
        node->pendingSerial = node->stateSerial;
        node->pendingLength = numSamples;
        node->pendingValid = true;
        source = node;
    }

    if (source == this)
        return false;

    // Groups of up to four sections, as even as possible: a short last group would leave the
    // processor waiting on its recursions.
    constexpr int maximumGroups = (maximumChainSections + 3) / 4;
    // Only the first numGroups entries are written and read: left uninitialised, as clearing all
    // of them costs more than a short chain's set-up.
    std::array<ChainGroupFunction, maximumGroups> groupFunctions;
    std::array<int, maximumGroups> groupStarts;
    const auto numGroups = (numSections + 3) / 4;

    for (int g = 0, start = 0; g < numGroups; ++g)
    {
        const auto size = (numSections - start + (numGroups - g) - 1) / (numGroups - g);
        unsigned roundAfter = 0;

        for (int k = 0; k < size; ++k)
        {
            const auto index = static_cast<size_t> (start + k);

            if (((lastSections[index / 64] >> (index % 64)) & 1u) != 0)
                roundAfter |= 1u << k;
        }

        groupFunctions[static_cast<size_t> (g)] = chainGroups[static_cast<size_t> (size - 1)][roundAfter];
        groupStarts[static_cast<size_t> (g)] = start;
        start += size;
    }

    // Each group's skew fills and empties once a piece, so the pieces are long.
    constexpr int pieceLength = 256;
    alignas (16) double pairs[2 * pieceLength];

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const auto length = std::min (pieceLength, numSamples - start);
        const auto* inL = channels[0] + start;
        const auto* inR = channels[1] + start;

        packPairs (inL, inR, pairs, length);

        for (int g = 0; g < numGroups; ++g)
        {
            const auto first = groupStarts[static_cast<size_t> (g)];
            groupFunctions[static_cast<size_t> (g)](sections + first, outputs + first, pairs, length, start);
        }
    }

    splitPairs (chainOutput.data(), channels[0], channels[1], numSamples);

    // This filter's own sections come first; the others' states reach their cascades when they
    // take their blocks.
    bool allZero = true;

    for (int k = 0; k < numSections; ++k)
    {
        const auto zero = snapToZero (*sections[k]);

        if (k < numOwnSections)
            allZero = zero && allZero;
    }

    ownCascade->atRest = allZero;

    return true;
#else
    juce::ignoreUnused (channels, numSamples);
    return false;
#endif
}

void IIRFilter::notePassThrough() noexcept
{
    const auto* settled = filters.getSettledInstance();
    const auto atRest = holdSamplesRemaining <= 0 && !wetGain.isSmoothing();
    bypassAtRest.store (atRest, std::memory_order_relaxed);
    passesBlocksUntouched = atRest && (bypass->get() || (settled != nullptr && settled->getNumStages() == 0));
}

//==============================================================================
void IIRFilter::beginSettingRun() noexcept { settingRun.begin(); }

void IIRFilter::endSettingRun() noexcept
{
    settingRun.end ([this] { makeDeferredDesign(); });
}

void IIRFilter::makeDeferredDesign()
{
    if (!designDeferred)
        return;

    designDeferred = false;
    recalculateCoefficients();
}

void IIRFilter::parameterValueChanged (int parameterIndex, float)
{
    const auto inRun = settingRun.isOpenOnThisThread();

    if (parameterIndex == bypass->getParameterIndex())
    {
        // A bypass switched off at rest clears the cascades: what the run designed so far first.
        if (inRun)
            makeDeferredDesign();

        bypassChanged();
        return;
    }

    if (parameterIndex == crossFadeTime->getParameterIndex())
    {
        if (inRun)
            makeDeferredDesign();

        const ScopedAudioLock lock (*this);
        stateTouched();
        filters.setFadeTime (static_cast<double> (crossFadeTime->get()));
        return;
    }

    // Whether the EQ curve view draws the filter is no part of its design: the view only needs
    // telling, as a new design would tell it.
    if (display != nullptr && parameterIndex == display->getParameterIndex())
    {
        notifyViews();
        return;
    }

    if (typeParameter != nullptr && parameterIndex == typeParameter->getParameterIndex())
    {
        // Enablement listeners belong to the message thread; another thread (the host's audio
        // thread among them) posts nothing and leaves a flag for the message thread's timer.
        if (kwfx::isMessageThread())
            updateParameterEnablement();
        else
            enablementDue = true;
    }

    if (inRun)
        designDeferred = true;
    else
        recalculateCoefficients();
}

void IIRFilter::bypassChanged()
{
    const ScopedAudioLock lock (*this);
    stateTouched();
    const auto on = bypass->get();
    const auto target = on ? 0.0f : 1.0f;
    const auto moving = wetGain.isSmoothing() || holdSamplesRemaining > 0;

    if (!moving && approximatelyEqual (wetGain.getCurrentValue(), target))
    {
        notePassThrough();
        return;
    }

    holdSamplesRemaining = holdBeforeBypassFade && on ? juce::roundToInt (bypassHoldSeconds * sampleRate.load()) : 0;
    wetGain.setTargetValue (target);

    // A filter coming back from rest in bypass starts from cleared state rather than the stale one
    // it froze with. One still running (switched back during its hold or fade) keeps its state:
    // clearing it would put a step into the part of the output it still makes.
    if (!on && !moving)
        filters.reset();

    notePassThrough();
}

int IIRFilter::getSelectedType() const
{
    if (typeParameter == nullptr)
        return allowedTypes.getFirst();

    const auto index = typeParameter->getIndex();
    return juce::isPositiveAndBelow (index, allowedTypes.size()) ? static_cast<int> (allowedTypes[index])
                                                                 : static_cast<int> (peak);
}

void IIRFilter::recalculateCoefficients()
{
    const auto ticket = ++designTickets;
    const auto rate = sampleRate.load();
    const auto order = slope != nullptr ? juce::roundToInt (slope->get() / 6.0f) : 2;
    const auto qValue = q != nullptr ? q->get() : 1.0f;
    const auto gainFactor = gain != nullptr ? decibelsToGain (gain->get()) : 1.0f;

    Design design;
    makeDesignInto (design, getSelectedType(), rate, cutoff->get(), order, qValue, gainFactor);

    {
        const ScopedAudioLock lock (*this);
        const ScopedStackLock stackLock (filters.getLock(), getAudioLock() != nullptr);

        // A design older than the one last handed over is dropped. One the filter runs already
        // keeps its cascade: a fresh one would restart from cleared state and fade in for nothing.
        if (ticket > newestDesignHandedOver)
        {
            newestDesignHandedOver = ticket;

            if (!keepsDesignInForce (design))
            {
                stateTouched();
                handOver (design, ticket);
            }
        }
    }

    notifyViews();
}

void IIRFilter::notifyViews()
{
    if (kwfx::isMessageThread())
        kwfx::sendChangeMessage (*this);
    else
        changeMessageDue = true;
}

void IIRFilter::handOver (const Design& design, juce::uint64 serial) noexcept
{
    // The caller holds the stack's lock, or the audio lock where the filter has an owner.
    const auto* spec = filters.getPreparedSpecUnderWritersLock();

    const auto pushed = filters.pushSpareWithLockHeld (
        [&] (StereoMultiStageFilter& cascade)
        {
            cascade.setDesign (design, serial);

            if (spec != nullptr)
                cascade.prepare (*spec);
        });

    notePassThrough();

    if (pushed)
    {
        designWaiting = false;
        designsHandedOver.fetch_add (1, std::memory_order_release);
    }
    else
    {
        if (&design != &waitingDesign)
            waitingDesign = design;

        waitingSerial = serial;
        designWaiting = true;
    }
}

namespace
{
bool isSameDesign (const IIRFilter::Design& a, const IIRFilter::Design& b) noexcept
{
    const auto sameBits = [] (double x, double y) { return std::memcmp (&x, &y, sizeof (double)) == 0; };
    const auto sameSection = [&sameBits] (const IIRFilter::Section& x, const IIRFilter::Section& y)
    {
        return x.order == y.order && sameBits (x.b0, y.b0) && sameBits (x.b1, y.b1) && sameBits (x.b2, y.b2) &&
               sameBits (x.a1, y.a1) && sameBits (x.a2, y.a2);
    };

    return a.type == b.type && sameBits (a.sampleRate, b.sampleRate) &&
           sameBits (a.requestedFrequency, b.requestedFrequency) && sameBits (a.designFrequency, b.designFrequency) &&
           std::equal (a.sections.begin(), a.sections.end(), b.sections.begin(), b.sections.end(), sameSection);
}
} // namespace

bool IIRFilter::keepsDesignInForce (const Design& design) noexcept
{
    // The caller holds the stack's lock. Dropping what was to replace the design heard changes the
    // newest design, which the views count.
    const auto backToHeard = [this]
    {
        stateTouched();
        designsHandedOver.fetch_add (1, std::memory_order_release);
        return true;
    };

    if (const auto* newest = filters.getInstanceWithLockHeld (0);
        newest != nullptr && isSameDesign (design, *newest->getDesign()))
    {
        if (!designWaiting)
            return true;

        designWaiting = false;
        return backToHeard();
    }

    if (designWaiting)
        return isSameDesign (design, waitingDesign);

    // Back to the design heard before one that no block has heard yet: that one is withdrawn.
    const auto* heard = filters.getInstanceWithLockHeld (1);

    if (heard != nullptr && isSameDesign (design, *heard->getDesign()) && filters.withdrawUnheardWithLockHeld())
    {
        notePassThrough();
        return backToHeard();
    }

    return false;
}

bool IIRFilter::actsOnRepeatedValue (int parameterIndex) const noexcept
{
    return parameterIndex == bypass->getParameterIndex();
}

bool IIRFilter::actsOnRepeatedValueNow (int parameterIndex) const noexcept
{
    // At rest a bypass told again only works out that it passes blocks as it did.
    return parameterIndex != bypass->getParameterIndex() || !bypassAtRest.load (std::memory_order_relaxed);
}

void IIRFilter::handOverWaitingDesign() noexcept
{
    if (!designWaiting.load (std::memory_order_relaxed))
        return;

    const ScopedStackLock stackLock (filters.getLock(), getAudioLock() != nullptr);

    if (designWaiting)
    {
        stateTouched();
        handOver (waitingDesign, waitingSerial);
    }
}

void IIRFilter::deliverAudioThreadSignals()
{
    if (enablementDue.exchange (false))
        updateParameterEnablement();

    if (changeMessageDue.exchange (false))
        sendSynchronousChangeMessage();
}

void IIRFilter::updateParameterEnablement()
{
    if (typeParameter == nullptr)
        return;

    const auto mask = getEnablementMask (getSelectedType());
    setParameterEnabled (cutoff->getParameterIndex(), true);

    if (slope != nullptr)
        setParameterEnabled (slope->getParameterIndex(), (mask & usesSlope) != 0);

    if (q != nullptr)
        setParameterEnabled (q->getParameterIndex(), (mask & usesQ) != 0);

    if (gain != nullptr)
        setParameterEnabled (gain->getParameterIndex(), (mask & usesGain) != 0);
}

std::shared_ptr<const IIRFilter::Design> IIRFilter::getNewestDesign() const
{
    // The same design gives the same object, made off the locks, as long as it is the newest.
    const juce::ScopedLock cacheLock (responseLock);
    Design newest;
    juce::uint64 serial = 0;

    {
        const ScopedAudioLock lock (*this);
        const juce::ScopedLock stackLock (filters.getLock());
        const auto* heard = filters.getInstance (0);

        if (!designWaiting && heard == nullptr)
            return nullptr;

        serial = designWaiting ? waitingSerial : heard->getDesignSerial();

        if (responseDesign != nullptr && serial == responseSerial)
            return responseDesign;

        newest = designWaiting ? waitingDesign : *heard->getDesign();
    }

    responseDesign = std::make_shared<const Design> (newest);
    responseSerial = serial;
    return responseDesign;
}

void IIRFilter::getFrequencyResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes)
{
    // Only the hand-over of the shared design runs under the locks; the evaluation does not.
    const auto design = getNewestDesign();

    magnitudes.resize (frequencies.size());

    for (int i = 0; i < frequencies.size(); ++i)
        magnitudes.set (i, design != nullptr ? design->getMagnitude (frequencies[i]) : 1.0);
}
} // namespace kwfx
