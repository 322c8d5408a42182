// What a mixing engineer hears from Korvo Transient: exactly what Korvo Pro gives with Solo on
// Dynamics, Comp and Sidechain Amount at 0 and the same two controls, sample for sample, from the
// first sample of a new instance (which fades in from its dry signal while its shaper's gain rises
// from silence, in both alike).

#include "products/HostRender.h"
#include "products/ProductSoundSupport.h"
#include "products/transient/TransientTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace transient_sound_tests
{

using namespace testing_support;

namespace
{
constexpr double twoPi = 6.283185307179586;

/** A click from the very first sample (where a new instance fades in from its dry signal while its
    shaper's gain rises from silence), 50 ms of silence, then drum-like hits: a low thump every 200 ms and a noisy crack
   between, each with a sharp onset and an exponential tail, over a quiet bass line in the second half. The two channels
    differ. */
juce::AudioBuffer<float> hitsAfterSilence (int numSamples, double rate)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    juce::Random random (7);
    const auto click = static_cast<int> (0.002 * rate);
    const auto silence = static_cast<int> (0.05 * rate);
    const auto period = static_cast<int> (0.1 * rate);

    for (int s = 0; s < click; ++s)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, s, 0.6f * (1.0f - static_cast<float> (s) / static_cast<float> (click)));

    for (int s = silence; s < numSamples; ++s)
    {
        const auto sinceHit = s - silence - ((s - silence) / period) * period;
        const auto t = static_cast<double> (sinceHit) / rate;
        const auto isThump = ((s - silence) / period) % 2 == 0;
        const auto hit = isThump ? 0.8 * std::sin (twoPi * 60.0 * t) * std::exp (-t / 0.06)
                                 : 0.5 * (random.nextDouble() * 2.0 - 1.0) * std::exp (-t / 0.02);
        const auto bass = s > numSamples / 2 ? 0.1 * std::sin (twoPi * 55.0 * s / rate) : 0.0;
        buffer.setSample (0, s, static_cast<float> (hit + bass));
        buffer.setSample (1, s, static_cast<float> (0.9 * hit - bass));
    }
    return buffer;
}

using TransientSound = SessionSoundTest;
} // namespace

TEST_P (TransientSound, EveryOutputSampleEqualsKorvoProSoloedOnDynamics)
{
    const auto length = samplesOf (0.6);
    const auto input = hitsAfterSilence (length, session.rate);
    const auto lengths = blocksOf (length);
    const float positions[] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};

    int caseNumber = 0;
    for (const auto amount : positions)
        for (const auto shape : positions)
        {
            // Two Dynamics modes in turn ("Opto X", "Glue"): the transient section is the same in each.
            const auto mode = (caseNumber++ % 2) * 4.0f;
            SCOPED_TRACE ("Transient " + std::to_string (amount) + ", Shape " + std::to_string (shape) + ", mode " +
                          std::to_string (mode));
            const PlainSettings controls{{"paramTransient", amount}, {"paramTransientShape", shape}};
            auto transient = preparedOffline<TransientProcessor> (controls, session.rate);
            // Solo "Dynamics" is the third choice: None, Saturate, Dynamics.
            auto proControls = controls;
            proControls.insert (
                proControls.begin(),
                {{"paramSolo", 2.0f}, {"DynamicsMode", mode}, {"paramComp", 0.0f}, {"paramSidechainAmount", 0.0f}});
            auto pro = preparedOffline<TelvarPluginProcessor> (proControls, session.rate);

            const auto fromTransient = expectSameSamplesAsPro (*transient, *pro, input, lengths);

            // Away from the centre the shaper reshapes every hit, so the comparison is not of two
            // copies of the input; at the centre it leaves them nearly alone.
            const auto afterTheClick = samplesOf (0.05);
            if (amount != 0.0f)
                EXPECT_GT (largestDeviation (from (fromTransient, afterTheClick), from (input, afterTheClick), 0),
                           0.01f);
        }
}

INSTANTIATE_TEST_SUITE_P (Sessions, TransientSound, renderSessions(), renderSessionName);

} // namespace transient_sound_tests
