// Korvo Transient after a reset (a host's, or the stall watchdog's): from there on it plays what a
// fresh instance plays on the same input, and an instance that was reset meets one that was not
// within its envelopes' time.

#include "products/HostRender.h"
#include "products/ProductSoundSupport.h"
#include "products/transient/TransientTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace transient_reset_tests
{

using namespace testing_support;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

/** Drum-like hits: decaying noise bursts every 250 ms over a quiet bed, different per channel. */
juce::AudioBuffer<float> hits (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (77);
    const auto period = static_cast<int> (0.25 * sampleRate);
    for (int s = 0; s < numSamples; ++s)
    {
        const auto sinceHit = static_cast<float> (s % period) / static_cast<float> (sampleRate);
        const auto envelope = 0.8f * std::exp (-sinceHit / 0.03f) + 0.02f;
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, s, envelope * (random.nextFloat() * 2.0f - 1.0f));
    }
    return buffer;
}

} // namespace

TEST (TransientReset, FromAResetOnItPlaysWhatAFreshInstanceDoesAndMeetsOneThatWentOn)
{
    const std::pair<PlainSettings, const char*> cases[] = {
        {{{"paramTransient", 0.5f}, {"paramTransientShape", 0.5f}}, "the controls a fresh instance starts with"},
        {{{"paramTransient", 1.0f}, {"paramTransientShape", 0.0f}}, "most attack, slowest sustain"},
        {{{"paramTransient", 0.0f}, {"paramTransientShape", 1.0f}}, "most sustain, fastest envelopes"},
    };

    const auto total = static_cast<int> (3.0 * sampleRate);
    const auto resetAt = static_cast<int> (1.1 * sampleRate) / blockSize * blockSize;
    const auto input = hits (total);

    for (const auto& [settings, why] : cases)
    {
        SCOPED_TRACE (why);
        const auto prepared = [&settings = settings]
        { return preparedOffline<TransientProcessor> (settings, sampleRate, blockSize); };

        const auto uninterrupted = render (*prepared(), input, blockLengths (total, false));

        auto resetOne = prepared();
        render (*resetOne, input, blockLengths (resetAt, false));
        resetOne->reset();
        const auto afterReset = render (*resetOne, from (input, resetAt), blockLengths (total - resetAt, false));

        const auto fresh = render (*prepared(), from (input, resetAt), blockLengths (total - resetAt, false));

        // The detector and the applied gain restart as a fresh one's do.
        EXPECT_EQ (largestDeviation (afterReset, fresh), 0.0f) << "after the reset, against a fresh one";

        // The envelopes of the one that went on meet those of the restarted one: after twice the
        // slowest sustain speed the controls reach (about 500 ms) nothing of the reset is left.
        const auto envelopesMet = static_cast<int> (1.0 * sampleRate);
        EXPECT_EQ (
            largestDeviation (from (afterReset, envelopesMet), from (from (uninterrupted, resetAt), envelopesMet)),
            0.0f)
            << "after the reset, against one that was not reset";
    }
}

} // namespace transient_reset_tests
