/*
 * Builds, once per process, the PFFFT set-ups for real transforms of 2^5 to 2^16 points and the
 * twiddle tables that join two half transforms, then runs forward transforms on them, each engine
 * with its own scratch buffer. There are two paths. The whole-frame path is doForwardTransform
 * then getFreqAmplitude. The split path is splitFrame, transformHalf for half 0 and half 1, then
 * joinHalves, so the work can be spread over separate calls. Both paths skip the transform for
 * input below epsilon. Scratch only grows, so calling prepare() first keeps later transforms of
 * that size or smaller from allocating.
 */
#include "dsp/FFTEngine.h"

#include "dsp/WideVectors.h"

#include <pffft.h>

#include <algorithm>
#include <cmath>
#include <limits>

#if KORVO_SSE2
#include <xmmintrin.h>
// Without KORVO_SSE2 the scalar loops below handle every element on their own.
#define KWCONV_SSE 1
#endif

namespace kwconv
{
JUCE_IMPLEMENT_SINGLETON (FFTEngine_pffft_Setups)

FFTEngine_pffft_Setups::FFTEngine_pffft_Setups()
{
    // Indexed by order - minOrder, so order 5 sits in slot 0 and order 16 in slot 11.
    for (int order = minOrder; order <= maxOrder; ++order)
        setups[order - minOrder] = pffft_new_setup (1 << order, PFFFT_REAL);

    // A split frame's halves take the transforms of one order less, of at least minOrder.
    for (int order = minOrder + 1; order <= maxOrder; ++order)
    {
        // The loop starts at minOrder + 1, so slot 0 of joinTwiddles stays empty and
        // getJoinTwiddles() refuses order 5.
        const auto n = 1 << order;
        const auto quarter = n / 4;
        // Cosines first, then sines. For order 8, n = 256 and quarter = 64, giving 128 floats for
        // k = 0 .. 63.
        auto& twiddles = joinTwiddles[order - minOrder];
        twiddles.resize (static_cast<size_t> (2 * quarter));

        for (int k = 0; k < quarter; ++k)
        {
            // The negative sign gives the forward kernel W^k. For k = 1 and n = 256 the phase is
            // -pi/128.
            const auto phase = -2.0 * juce::MathConstants<double>::pi * k / n;
            twiddles[(size_t)k] = static_cast<float> (std::cos (phase));
            twiddles[(size_t)(quarter + k)] = static_cast<float> (std::sin (phase));
        }
    }
}

FFTEngine_pffft_Setups::~FFTEngine_pffft_Setups()
{
    // Taken by reference so each array slot itself is nulled, not a copy.
    for (auto*& setup : setups)
    {
        if (setup != nullptr)
            pffft_destroy_setup (setup);

        setup = nullptr;
    }

    // Clears JUCE's stored instance pointer so that a later getInstance() does not hand out this
    // destroyed object.
    clearSingletonInstance();
}

PFFFT_Setup* FFTEngine_pffft_Setups::get (int order) const noexcept
{
    return order >= minOrder && order <= maxOrder ? setups[order - minOrder] : nullptr;
}

const float* FFTEngine_pffft_Setups::getJoinTwiddles (int order) const noexcept
{
    return order > minOrder && order <= maxOrder ? joinTwiddles[order - minOrder].data() : nullptr;
}

//==============================================================================
FFTEngine_pffft::FFTEngine_pffft() : setups (FFTEngine_pffft_Setups::getInstance()) {}

void FFTEngine_pffft::prepare (int largestOrder)
{
    // Orders outside 5 to 16 leave scratch alone. One size of 2^largestOrder covers both whole
    // transforms (n) and half transforms (n/2).
    if (largestOrder >= FFTEngine_pffft_Setups::minOrder && largestOrder <= FFTEngine_pffft_Setups::maxOrder)
        growScratch (1 << largestOrder);
}

void FFTEngine_pffft::growScratch (int numSamples)
{
    // Grows only. A smaller request keeps the larger buffer.
    if (scratch.getCapacity() < numSamples)
        scratch.resize (numSamples);
}

bool FFTEngine_pffft::isSilent (const float* samples, int numSamples) noexcept
{
    constexpr auto epsilon = std::numeric_limits<float>::epsilon();
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);
    // Silent only when both extremes lie strictly inside (-epsilon, epsilon); for example, every
    // sample at 1e-8 counts as silent.
    return range.getStart() > -epsilon && range.getEnd() < epsilon;
}

void FFTEngine_pffft::doForwardTransform (int order, const AlignedBuffer<float>& input, AlignedBuffer<float>& output)
{
    auto* setup = setups != nullptr ? setups->get (order) : nullptr;
    const auto n = 1 << order;

    // A bad order or an undersized buffer returns without touching output.
    if (setup == nullptr || input.getCapacity() < n || output.getCapacity() < n)
        return;

    growScratch (n);

    if (isSilent (input.data(), n))
    {
        juce::FloatVectorOperations::clear (output.data(), n);
        return;
    }

    // The output stays in PFFFT's internal order; getFreqAmplitude() reorders it.
    pffft_transform (setup, input.data(), output.data(), scratch.data(), PFFFT_FORWARD);
}

bool FFTEngine_pffft::splitFrame (int order, const float* samples, const float* window,
                                  AlignedBuffer<float>& halves) noexcept
{
    const auto n = 1 << order;
    const auto half = n / 2;

    // Needs join twiddles, so only orders 6 to 16.
    if (setups == nullptr || setups->getJoinTwiddles (order) == nullptr || halves.getCapacity() < n)
        return false;

    // The even samples fill [0, N/2) and the odd ones fill [N/2, N).
    auto* even = halves.data();
    auto* odd = halves.data() + half;
    int i = 0;
    float loudest = 0.0f;

#if KWCONV_SSE
    // Four pairs per step; N is a multiple of eight.
    const auto signBit = _mm_set1_ps (-0.0f);
    auto loudestWide = _mm_setzero_ps();

    // Each step windows eight consecutive samples. Shuffle (2,0,2,0) takes samples 0, 2, 4 and 6
    // into even; (3,1,3,1) takes 1, 3, 5 and 7 into odd. andnot with the sign bit gives absolute
    // values.
    for (; i + 4 <= half; i += 4)
    {
        const auto a = _mm_mul_ps (_mm_loadu_ps (samples + 2 * i), _mm_loadu_ps (window + 2 * i));
        const auto b = _mm_mul_ps (_mm_loadu_ps (samples + 2 * i + 4), _mm_loadu_ps (window + 2 * i + 4));
        _mm_storeu_ps (even + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (odd + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
        loudestWide = _mm_max_ps (loudestWide, _mm_max_ps (_mm_andnot_ps (signBit, a), _mm_andnot_ps (signBit, b)));
    }

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, loudestWide);
    loudest = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
#endif

    // Finishes what the vector loop left, or the whole frame without SSE.
    for (; i < half; ++i)
    {
        even[i] = samples[2 * i] * window[2 * i];
        odd[i] = samples[2 * i + 1] * window[2 * i + 1];
        loudest = std::max (loudest, std::max (std::abs (even[i]), std::abs (odd[i])));
    }

    // The halves are written either way; true means at least one windowed sample reached epsilon.
    return !(loudest < std::numeric_limits<float>::epsilon());
}

void FFTEngine_pffft::transformHalf (int order, int half, AlignedBuffer<float>& halves)
{
    // A half holds N/2 points, so it uses the set-up one order lower; order 10 runs a 512-point
    // transform.
    auto* setup = setups != nullptr ? setups->get (order - 1) : nullptr;
    const auto n = 1 << order;

    if (setup == nullptr || halves.getCapacity() < n || (half != 0 && half != 1))
        return;

    growScratch (n / 2);
    // Half 1 starts N/2 samples in. The ordered transform gives the canonical layout that
    // joinHalves() reads.
    auto* data = halves.data() + half * (n / 2);
    pffft_transform_ordered (setup, data, data, scratch.data(), PFFFT_FORWARD);
}

void FFTEngine_pffft::joinHalves (int order, const AlignedBuffer<float>& halves,
                                  AlignedBuffer<float>& amplitudes) const noexcept
{
    const auto* twiddles = setups != nullptr ? setups->getJoinTwiddles (order) : nullptr;
    const auto n = 1 << order;
    const auto half = n / 2;
    const auto quarter = n / 4;

    // amplitudes needs N/2 + 1 entries, bins 0 .. N/2 inclusive.
    if (twiddles == nullptr || halves.getCapacity() < n || amplitudes.getCapacity() < half + 1)
        return;

    // With E and O the transforms of the even and odd samples (N/2 points, canonical real layout:
    // re 0, re N/4, then re k, im k) and t = W^k O_k, W = e^{-2 pi i / N}:
    // X_k = E_k + t and X_{N/2-k} = conj (E_k - t) for k = 1 .. N/4 - 1.
    const auto* even = halves.data();
    const auto* odd = halves.data() + half;
    const auto* twiddleRe = twiddles;
    const auto* twiddleIm = twiddles + quarter;
    auto* out = amplitudes.data();
    // Starts at 1 because slots 0 and 1 of each half hold the purely real bins 0 and N/4, handled
    // after the loops.
    int k = 1;

#if KWCONV_SSE
    // Four bins per step from eight interleaved values; bins 1 .. 4m stay below N/4.
    for (; k + 4 <= quarter; k += 4)
    {
        const auto e0 = _mm_loadu_ps (even + 2 * k);
        const auto e1 = _mm_loadu_ps (even + 2 * k + 4);
        const auto o0 = _mm_loadu_ps (odd + 2 * k);
        const auto o1 = _mm_loadu_ps (odd + 2 * k + 4);
        // e0 and e1 hold re and im of bins k .. k+3; the shuffles split them into real and
        // imaginary lanes.
        const auto eRe = _mm_shuffle_ps (e0, e1, _MM_SHUFFLE (2, 0, 2, 0));
        const auto eIm = _mm_shuffle_ps (e0, e1, _MM_SHUFFLE (3, 1, 3, 1));
        const auto oRe = _mm_shuffle_ps (o0, o1, _MM_SHUFFLE (2, 0, 2, 0));
        const auto oIm = _mm_shuffle_ps (o0, o1, _MM_SHUFFLE (3, 1, 3, 1));
        const auto wRe = _mm_loadu_ps (twiddleRe + k);
        const auto wIm = _mm_loadu_ps (twiddleIm + k);
        // Complex product t = W^k O_k.
        const auto tRe = _mm_sub_ps (_mm_mul_ps (oRe, wRe), _mm_mul_ps (oIm, wIm));
        const auto tIm = _mm_add_ps (_mm_mul_ps (oRe, wIm), _mm_mul_ps (oIm, wRe));
        const auto sumRe = _mm_add_ps (eRe, tRe);
        const auto sumIm = _mm_add_ps (eIm, tIm);
        const auto differenceRe = _mm_sub_ps (eRe, tRe);
        const auto differenceIm = _mm_sub_ps (eIm, tIm);
        // Worked case, order 8 (half 128, quarter 64): this loop covers k = 1 .. 60 and the
        // mirrored bins 127 .. 68. The scalar loop then does k = 61 .. 63 and bins 67 .. 65.
        _mm_storeu_ps (out + k, _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (sumRe, sumRe), _mm_mul_ps (sumIm, sumIm))));
        const auto mirrored =
            _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (differenceRe, differenceRe), _mm_mul_ps (differenceIm, differenceIm)));
        // Bins N/2 - k - 3 .. N/2 - k, so the lanes go in reverse.
        _mm_storeu_ps (out + half - k - 3, _mm_shuffle_ps (mirrored, mirrored, _MM_SHUFFLE (0, 1, 2, 3)));
    }
#endif

    for (; k < quarter; ++k)
    {
        const auto eRe = even[2 * k];
        const auto eIm = even[2 * k + 1];
        const auto oRe = odd[2 * k];
        const auto oIm = odd[2 * k + 1];
        const auto tRe = oRe * twiddleRe[k] - oIm * twiddleIm[k];
        const auto tIm = oRe * twiddleIm[k] + oIm * twiddleRe[k];
        out[k] = std::sqrt ((eRe + tRe) * (eRe + tRe) + (eIm + tIm) * (eIm + tIm));
        out[half - k] = std::sqrt ((eRe - tRe) * (eRe - tRe) + (eIm - tIm) * (eIm - tIm));
    }

    // Bins 0 and N/2 join the real parts at 0; bin N/4 joins those at N/4 with W^{N/4} = -i.
    out[0] = std::abs (even[0] + odd[0]);
    out[half] = std::abs (even[0] - odd[0]);
    // Index 1 of each half holds its real Nyquist term, so bin N/4 is the length of E - iO with
    // both parts real.
    out[quarter] = std::sqrt (even[1] * even[1] + odd[1] * odd[1]);
}

void FFTEngine_pffft::getFreqAmplitude (int order, const AlignedBuffer<float>& spectrum,
                                        AlignedBuffer<float>& amplitudes)
{
    auto* setup = setups != nullptr ? setups->get (order) : nullptr;
    const auto n = 1 << order;
    const auto half = n / 2;

    // Same guards as the other transforms: a missing set-up or short buffers return without
    // writing.
    if (setup == nullptr || spectrum.getCapacity() < n || amplitudes.getCapacity() < half + 1)
        return;

    growScratch (n);

    // Canonical real layout: re 0, re N/2, then re k, im k for k = 1 .. N/2 - 1.
    pffft_zreorder (setup, spectrum.data(), scratch.data(), PFFFT_FORWARD);

    // In reordered form, slot 2k holds re k and slot 2k+1 holds im k.
    const auto* ordered = scratch.data();
    auto* out = amplitudes.data();
    int k = 1;

#if KWCONV_SSE
    // Four bins per step from eight interleaved values; bins 1 .. 4m stay within the N values.
    for (; k + 4 <= half; k += 4)
    {
        const auto a = _mm_loadu_ps (ordered + 2 * k);
        const auto b = _mm_loadu_ps (ordered + 2 * k + 4);
        const auto re = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        const auto im = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
        _mm_storeu_ps (out + k, _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (re, re), _mm_mul_ps (im, im))));
    }
#endif

    for (; k < half; ++k)
    {
        const auto re = ordered[2 * k];
        const auto im = ordered[2 * k + 1];
        out[k] = std::sqrt (re * re + im * im);
    }

    // Unlike joinHalves(), bins 0 and N/2 keep their sign here.
    out[0] = ordered[0];
    out[half] = ordered[1];
}
} // namespace kwconv
