#pragma once

#include "dsp/IIRFilter.h"
#include "dsp/WideVectors.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

// The vector loops of the filters: the cascade, the side-by-side fades and the chain pass share them.
#if KORVO_SSE2
#include <emmintrin.h>
#define KORVO_IIR_CHAINS 1
#if KORVO_WIDE_VECTORS
#include <immintrin.h>
#endif
#else
#define KORVO_IIR_CHAINS 0
#endif

namespace kwfx::iirKernels
{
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

inline const std::array<std::array<ChainGroupFunction, 16>, 4> chainGroups{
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
inline KORVO_TARGET_WIDE void splitRoundedPairsWide (const double* pairs, float* left, float* right,
                                                     int numSamples) noexcept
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
inline KORVO_TARGET_WIDE void packPairsWide (const float* left, const float* right, double* pairs,
                                             int numSamples) noexcept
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

inline const std::array<FirstSectionsFunction, IIRFilter::StereoMultiStageFilter::maximumSideBySide> firstSectionGroups{
    &runFirstSections<1>, &runFirstSections<2>, &runFirstSections<3>, &runFirstSections<4>};

#if KORVO_WIDE_VECTORS
inline const std::array<FirstSectionsFunction, IIRFilter::StereoMultiStageFilter::maximumSideBySide>
    wideFirstSectionGroups{&runFirstSectionsWide<1>, &runFirstSectionsWide<2>, &runFirstSectionsWide<3>,
                           &runFirstSectionsWide<4>};
#endif

using SideBySideFunction = void (*) (IIRFilter::StereoFilter* const*, double*, IIRFilter::StereoFilter* const*, double*,
                                     int) noexcept;

// By the number of sections of each cascade in the group, 0 to 2.
inline const SideBySideFunction sideBySideGroups[3][3]{
    {nullptr, &runSideBySideGroup<0, 1>, &runSideBySideGroup<0, 2>},
    {&runSideBySideGroup<1, 0>, &runSideBySideGroup<1, 1>, &runSideBySideGroup<1, 2>},
    {&runSideBySideGroup<2, 0>, &runSideBySideGroup<2, 1>, &runSideBySideGroup<2, 2>}};
#endif
} // namespace kwfx::iirKernels
