#include "dsp/FFTEngine.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
using kwconv::AlignedBuffer;
using kwconv::FFTEngine_pffft;

AlignedBuffer<float> randomFrame (int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    AlignedBuffer<float> frame (n);
    for (int i = 0; i < n; ++i)
        frame[i] = unit (random);
    return frame;
}

/** X_k = sum_n x_n e^{-2 pi i k n / N}, in double precision. */
std::complex<double> directDFT (const AlignedBuffer<float>& x, int n, int k)
{
    std::complex<double> sum;
    for (int i = 0; i < n; ++i)
    {
        const auto phase =
            -2.0 * juce::MathConstants<double>::pi * static_cast<double> ((static_cast<std::int64_t> (k) * i) % n) / n;
        sum += static_cast<double> (x[i]) * std::complex<double> (std::cos (phase), std::sin (phase));
    }
    return sum;
}

TEST (AlignedBuffer, StartsOn64BytesWithRoomForWholeVectors)
{
    struct Case
    {
        int size;
        int capacity;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, "empty holds nothing"},
        {1, 4, "one sample takes a whole vector"},
        {5, 8, "rounded up to the next vector"},
        {8, 8, "whole vectors stay"},
        {1025, 1028, "frame plus one (magnitudes of 2048 points)"},
    };

    for (const auto& c : cases)
    {
        AlignedBuffer<float> buffer (c.size);
        EXPECT_EQ (buffer.size(), c.size) << c.why;
        EXPECT_EQ (buffer.getCapacity(), c.capacity) << c.why;
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (buffer.data()) % 64u, 0u) << c.why;
    }

    // A size within the same capacity keeps the storage: resizing is not an allocation then.
    AlignedBuffer<float> buffer (6);
    auto* before = buffer.data();
    const testing_support::ScopedAllocationCounter counter;
    buffer.resize (7);
    EXPECT_EQ (buffer.data(), before);
    EXPECT_EQ (counter.count(), 0u);
}

TEST (FFTEngine, SetUpTableCoversOrdersFiveToSixteenOncePerProcess)
{
    auto* table = kwconv::FFTEngine_pffft_Setups::getInstance();
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (kwconv::FFTEngine_pffft_Setups::getInstance(), table);

    for (int order = 5; order <= 16; ++order)
        EXPECT_NE (table->get (order), nullptr) << order;

    EXPECT_EQ (table->get (4), nullptr);
    EXPECT_EQ (table->get (17), nullptr);
}

TEST (FFTEngine, AmplitudesMatchADirectTransform)
{
    // Entry 0 = sum x_n and entry N/2 = sum (-1)^n x_n (signed), entry k = |X_k|, no scaling.
    for (const int order : {5, 8, 11})
    {
        const auto n = 1 << order;
        const auto input = randomFrame (n, static_cast<unsigned> (order));
        AlignedBuffer<float> spectrum (n), amplitudes (n / 2 + 1);
        FFTEngine_pffft engine;

        engine.doForwardTransform (order, input, spectrum);
        engine.getFreqAmplitude (order, spectrum, amplitudes);

        // Single-precision transform error grows with sqrt(N) log2(N) for inputs of unit size.
        const auto tolerance = 2.0e-6 * std::sqrt (static_cast<double> (n)) * order;

        double dc = 0.0, nyquist = 0.0;
        for (int i = 0; i < n; ++i)
        {
            dc += input[i];
            nyquist += (i % 2 == 0 ? 1.0 : -1.0) * input[i];
        }

        EXPECT_NEAR (amplitudes[0], dc, tolerance) << "order " << order;
        EXPECT_NEAR (amplitudes[n / 2], nyquist, tolerance) << "order " << order;

        for (int k = 1; k < n / 2; ++k)
            ASSERT_NEAR (amplitudes[k], std::abs (directDFT (input, n, k)), tolerance)
                << "order " << order << " bin " << k;
    }
}

// A frame analysed in steps (windowed and split, each half transformed, the halves joined) reads the
// magnitudes of the whole windowed frame's transform, whatever the order, at the bins the join treats
// on their own (0, N/4, N/2) as well as between them.
TEST (FFTEngine, ASplitFrameJoinsIntoTheAmplitudesOfTheWholeWindowedFrame)
{
    struct Case
    {
        int order;
        std::function<float (int)> sample;
        const char* why;
    };
    const auto noise = [] (unsigned seed)
    {
        auto frame = std::make_shared<AlignedBuffer<float>> (randomFrame (1 << 11, seed));
        return [frame] (int i) { return (*frame)[i]; };
    };
    const auto edges = [] (int i)
    {
        // A negative offset, a tone at N/4 and one at N/2: the three bins the join works out alone.
        const float quarterTone[] = {0.5f, 0.0f, -0.5f, 0.0f};
        return -0.3f + quarterTone[i % 4] + (i % 2 == 0 ? 0.2f : -0.2f);
    };
    const Case cases[] = {
        {8, noise (2), "vector steps, then the last three bins one by one"},
        {11, noise (3), "the Tone frame"},
        {9, edges, "DC, N/4 and N/2 read magnitudes, never signed parts"},
        {6, noise (1), "the smallest split: halves of 32 points"},
    };

    for (const auto& c : cases)
    {
        const auto n = 1 << c.order;
        AlignedBuffer<float> samples (n), window (n), windowed (n), halves (n), amplitudes (n / 2 + 1);
        for (int i = 0; i < n; ++i)
        {
            samples[i] = c.sample (i);
            // Hann: 0.5 - 0.5 cos (2 pi i / N)
            window[i] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n));
            windowed[i] = samples[i] * window[i];
        }

        FFTEngine_pffft engine;
        ASSERT_TRUE (engine.splitFrame (c.order, samples.data(), window.data(), halves)) << c.why;
        engine.transformHalf (c.order, 0, halves);
        engine.transformHalf (c.order, 1, halves);
        engine.joinHalves (c.order, halves, amplitudes);

        // As for the whole transform: the error grows with sqrt(N) log2(N) for inputs of unit size.
        const auto tolerance = 2.0e-6 * std::sqrt (static_cast<double> (n)) * c.order;
        for (int k = 0; k <= n / 2; ++k)
            ASSERT_NEAR (amplitudes[k], std::abs (directDFT (windowed, n, k)), tolerance)
                << c.why << ", order " << c.order << " bin " << k;
    }
}

TEST (FFTEngine, EdgeBinsKeepTheirSignAndTheTransformWorksInPlace)
{
    constexpr int order = 16;
    constexpr int n = 1 << order;
    AlignedBuffer<float> frame (n), amplitudes (n / 2 + 1);

    // A constant -0.25 has X_0 = -0.25 N and nothing elsewhere; alternating samples put +-0.5 N
    // into bin N/2 alone.
    for (int i = 0; i < n; ++i)
        frame[i] = -0.25f + (i % 2 == 0 ? -0.5f : 0.5f);

    FFTEngine_pffft engine;
    engine.doForwardTransform (order, frame, frame);
    engine.getFreqAmplitude (order, frame, amplitudes);

    EXPECT_NEAR (amplitudes[0], -0.25 * n, 1.0e-6 * n);
    EXPECT_NEAR (amplitudes[n / 2], -0.5 * n, 1.0e-6 * n);
    EXPECT_NEAR (amplitudes[n / 4], 0.0, 1.0e-6 * n);
}

TEST (FFTEngine, SilentInputGivesZerosWithoutATransform)
{
    constexpr int order = 10;
    constexpr int n = 1 << order;
    const auto epsilon = std::numeric_limits<float>::epsilon();

    struct Case
    {
        float sampleValue; // every sample, alternating in sign
        bool silent;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, true, "digital silence"},
        {0.5f * epsilon, true, "below epsilon is silence"},
        {epsilon, false, "epsilon itself is signal"},
    };

    for (const auto& c : cases)
    {
        AlignedBuffer<float> input (n), output (n);
        for (int i = 0; i < n; ++i)
            input[i] = (i % 2 == 0 ? c.sampleValue : -c.sampleValue);
        for (int i = 0; i < n; ++i)
            output[i] = 123.0f; // stale contents a skipped transform must not leave behind

        FFTEngine_pffft engine;
        engine.doForwardTransform (order, input, output);

        bool allZero = true;
        for (int i = 0; i < n; ++i)
            allZero = allZero && output[i] == 0.0f;

        EXPECT_EQ (allZero, c.silent) << c.why;
        EXPECT_EQ (FFTEngine_pffft::isSilent (input.data(), n), c.silent) << c.why;

        // A split frame is silent by the same rule, over its windowed samples: a window that halves
        // all but one sample leaves that one alone to decide, wherever it lies.
        for (const int loudest : {0, 1, n / 2 + 1, n - 1})
        {
            AlignedBuffer<float> window (n), halves (n);
            for (int i = 0; i < n; ++i)
                window[i] = i == loudest ? 1.0f : 0.5f;
            EXPECT_EQ (engine.splitFrame (order, input.data(), window.data(), halves), !c.silent)
                << c.why << ", sample " << loudest << " the loudest";
        }
    }
}

TEST (FFTEngine, ScratchSizedAtPrepareSoNoTransformAllocates)
{
    FFTEngine_pffft engine;
    engine.prepare (14);

    std::vector<AlignedBuffer<float>> frames, amplitudes;
    for (int order = 7; order <= 14; ++order)
    {
        frames.push_back (randomFrame (1 << order, 7u));
        amplitudes.emplace_back ((1 << order) / 2 + 1);
    }
    const auto window = randomFrame (1 << 14, 8u);
    AlignedBuffer<float> halves (1 << 14);

    const testing_support::ScopedAllocationCounter counter;
    for (int order = 14; order >= 7; --order)
    {
        auto& frame = frames[static_cast<size_t> (order - 7)];
        auto& frameAmplitudes = amplitudes[static_cast<size_t> (order - 7)];
        ASSERT_TRUE (engine.splitFrame (order, frame.data(), window.data(), halves));
        engine.transformHalf (order, 0, halves);
        engine.transformHalf (order, 1, halves);
        engine.joinHalves (order, halves, frameAmplitudes);
        engine.doForwardTransform (order, frame, frame);
        engine.getFreqAmplitude (order, frame, frameAmplitudes);
    }
    EXPECT_EQ (counter.count(), 0u);
}

TEST (FFTEngine, InvalidOrderOrShortBufferDoesNothing)
{
    AlignedBuffer<float> small (64), output (64);
    for (int i = 0; i < 64; ++i)
    {
        small[i] = 1.0f;
        output[i] = 7.0f;
    }

    FFTEngine_pffft engine;
    engine.doForwardTransform (4, small, output);  // no such set-up
    engine.doForwardTransform (7, small, output);  // 128 points do not fit
    engine.doForwardTransform (17, small, output); // no such set-up

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (output[i], 7.0f);

    // A split frame: halves of fewer than 32 points have no set-up, 128 points do not fit.
    AlignedBuffer<float> window (64), amplitudes (33);
    window.clear();
    amplitudes.clear();
    EXPECT_FALSE (engine.splitFrame (5, small.data(), window.data(), output));
    EXPECT_FALSE (engine.splitFrame (7, small.data(), window.data(), output));
    EXPECT_FALSE (engine.splitFrame (17, small.data(), window.data(), output));
    engine.transformHalf (5, 0, output);
    engine.transformHalf (7, 1, output);
    engine.joinHalves (5, output, amplitudes);
    engine.joinHalves (7, output, amplitudes);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (output[i], 7.0f);
    for (int i = 0; i < 33; ++i)
        ASSERT_EQ (amplitudes[i], 0.0f);
}
} // namespace
