#pragma once

#include "framework/DulpAudioProcessor.h"
#include "products/HostRender.h"
#include "products/ProductTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// What the products' tests that play audio share beside ProductTestSupport.h and HostRender.h: the
// material, offline preparation, a block played as a host's audio thread plays it, the deviation
// from the input, the comparison with Korvo Pro set up to sound alike, a session fixture and a fresh
// instance's transparency.
namespace testing_support
{
/** Noise with sines of the low, middle and high bands on top, different on the two channels. */
inline juce::AudioBuffer<float> soundProgramme (int numSamples, double rate)
{
    constexpr double twoPi = 6.283185307179586;
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (4242);
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < numSamples; ++s)
        {
            const auto t = static_cast<double> (s) / rate;
            const auto sines = 0.2 * std::sin (twoPi * (60.0 + 7.0 * ch) * t) + 0.15 * std::sin (twoPi * 1000.0 * t) +
                               0.1 * std::sin (twoPi * 9000.0 * t);
            buffer.setSample (ch, s, static_cast<float> (sines) + 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        }
    return buffer;
}

/** Prepares an instance offline, so that what it plays never depends on when the message thread
    runs, and lets what the preparation posted run. */
inline void prepareOffline (DulpAudioProcessor& processor, double rate, int blockSize = 512)
{
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, blockSize);
    for (int turn = 0; turn < 3; ++turn)
        drainMessages();
}

/** A new instance with those settings, prepared offline; no block played. `beforePrepare`, when
    given, sets up what a host sets before it prepares (buses, render options). */
template <typename Product>
std::unique_ptr<Product> preparedOffline (const PlainSettings& settings, double rate, int blockSize = 512,
                                          const std::function<void (Product&)>& beforePrepare = {})
{
    auto product = makeInitialised<Product>();
    setPlain (*product, settings);
    if (beforePrepare)
        beforePrepare (*product);
    prepareOffline (*product, rate, blockSize);
    return product;
}

/** Plays a block of fillWithSine's sine at that gain through the processor, as a host's audio thread
    does; gives the peak out over every channel. */
inline float playSineBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, float gain = 1.0f)
{
    fillWithSine (buffer);
    buffer.applyGain (gain);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    return buffer.getMagnitude (0, buffer.getNumSamples());
}

/** The largest distance between output and input samples over every channel, or over that one. */
inline float largestDeviation (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input,
                               int onlyChannel = -1)
{
    float largest = 0.0f;
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        if (onlyChannel < 0 || ch == onlyChannel)
            for (int s = 0; s < input.getNumSamples(); ++s)
                largest = std::max (largest, std::abs (output.getSample (ch, s) - input.getSample (ch, s)));
    return largest;
}

/** Plays the input through a product and through Korvo Pro set up to sound as it does, in the same
    blocks: every output sample is the same. Gives the product's output. */
inline juce::AudioBuffer<float> expectSameSamplesAsPro (juce::AudioProcessor& product, juce::AudioProcessor& pro,
                                                        const juce::AudioBuffer<float>& input,
                                                        const std::vector<int>& lengths)
{
    const auto fromProduct = render (product, input, lengths);
    const auto fromPro = render (pro, input, lengths);
    EXPECT_TRUE (allFinite (fromProduct));

    const auto differences = compareSamples (fromProduct, fromPro);
    EXPECT_EQ (differences.count, 0) << "first differing sample " << differences.first;
    return fromProduct;
}

/** A sound test played in each host session of renderSessions(). */
class SessionSoundTest : public ::testing::TestWithParam<RenderSession>
{
protected:
    /** How many samples that many seconds last at the session's rate. */
    int samplesOf (double seconds) const { return static_cast<int> (seconds * session.rate); }

    /** The blocks the session's host plays that many samples in. */
    std::vector<int> blocksOf (int numSamples) const { return blockLengths (numSamples, session.varyingBlocks); }

    const RenderSession session = GetParam();
};

/** A fresh instance passes the programme unchanged within that fraction of its peak, without
    latency, at 44.1, 48 and 96 kHz. */
inline void expectFreshInstanceTransparent (const std::function<std::unique_ptr<DulpAudioProcessor>()>& make,
                                            const std::function<juce::AudioBuffer<float> (int, double)>& programme,
                                            float relativeTolerance)
{
    for (const auto rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        auto processor = make();
        drainMessages();
        processor->prepareToPlay (rate, 512);
        EXPECT_EQ (processor->getLatencySamples(), 0);

        const auto length = static_cast<int> (rate / 2);
        const auto input = programme (length, rate);
        const auto output = render (*processor, input, blockLengths (length, false));
        ASSERT_TRUE (allFinite (output));

        const auto tolerance = relativeTolerance * input.getMagnitude (0, length);
        EXPECT_LE (largestDeviation (output, input), tolerance);
    }
}
} // namespace testing_support
