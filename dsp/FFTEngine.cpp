#include "dsp/FFTEngine.h"

#include <pffft.h>

#include <cmath>
#include <limits>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define KWCONV_SSE 1
#endif

namespace kwconv
{
JUCE_IMPLEMENT_SINGLETON (FFTEngine_pffft_Setups)

FFTEngine_pffft_Setups::FFTEngine_pffft_Setups()
{
    for (int order = minOrder; order <= maxOrder; ++order)
        setups[order - minOrder] = pffft_new_setup (1 << order, PFFFT_REAL);
}

FFTEngine_pffft_Setups::~FFTEngine_pffft_Setups()
{
    for (auto*& setup : setups)
    {
        if (setup != nullptr)
            pffft_destroy_setup (setup);

        setup = nullptr;
    }

    clearSingletonInstance();
}

PFFFT_Setup* FFTEngine_pffft_Setups::get (int order) const noexcept
{
    return order >= minOrder && order <= maxOrder ? setups[order - minOrder] : nullptr;
}

//==============================================================================
FFTEngine_pffft::FFTEngine_pffft() : setups (FFTEngine_pffft_Setups::getInstance()) {}

void FFTEngine_pffft::prepare (int largestOrder)
{
    if (largestOrder >= FFTEngine_pffft_Setups::minOrder && largestOrder <= FFTEngine_pffft_Setups::maxOrder)
        growScratch (1 << largestOrder);
}

void FFTEngine_pffft::growScratch (int numSamples)
{
    if (scratch.getCapacity() < numSamples)
        scratch.resize (numSamples);
}

bool FFTEngine_pffft::isSilent (const float* samples, int numSamples) noexcept
{
    constexpr auto epsilon = std::numeric_limits<float>::epsilon();
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);
    return range.getStart() > -epsilon && range.getEnd() < epsilon;
}

void FFTEngine_pffft::doForwardTransform (int order, const AlignedBuffer<float>& input, AlignedBuffer<float>& output)
{
    auto* setup = setups != nullptr ? setups->get (order) : nullptr;
    const auto n = 1 << order;

    if (setup == nullptr || input.getCapacity() < n || output.getCapacity() < n)
        return;

    growScratch (n);

    if (isSilent (input.data(), n))
    {
        juce::FloatVectorOperations::clear (output.data(), n);
        return;
    }

    pffft_transform (setup, input.data(), output.data(), scratch.data(), PFFFT_FORWARD);
}

void FFTEngine_pffft::getFreqAmplitude (int order, const AlignedBuffer<float>& spectrum,
                                        AlignedBuffer<float>& amplitudes)
{
    auto* setup = setups != nullptr ? setups->get (order) : nullptr;
    const auto n = 1 << order;
    const auto half = n / 2;

    if (setup == nullptr || spectrum.getCapacity() < n || amplitudes.getCapacity() < half + 1)
        return;

    growScratch (n);

    // Canonical real layout: re 0, re N/2, then re k, im k for k = 1 .. N/2 - 1.
    pffft_zreorder (setup, spectrum.data(), scratch.data(), PFFFT_FORWARD);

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

    out[0] = ordered[0];
    out[half] = ordered[1];
}
} // namespace kwconv
