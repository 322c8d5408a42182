#include "dsp/GainReductionCalculator.h"
#include "dsp/TransientShaper.h"
#include "dsp/WideVectors.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace transient_shaper_tests
{

namespace
{
using namespace node_testing;

constexpr double rate = 48000.0;
constexpr std::int64_t noTransient = 2147483647;

/** The half-life convention: the distance to the target halves every t milliseconds. */
double halfLifeCoefficient (double milliseconds) { return std::exp (-std::log (2.0) / (milliseconds / 1000.0 * rate)); }

double dB (double decibels) { return std::pow (10.0, decibels / 20.0); }

juce::AudioBuffer<float> clickAt (int numSamples, int index, float level = 1.0f)
{
    return makeBuffer (2, numSamples, [=] (int, int i) { return i == index ? level : 0.0f; });
}

juce::AudioBuffer<float> silence (int numSamples)
{
    return makeBuffer (2, numSamples, [] (int, int) { return 0.0f; });
}

TEST (TransientShaper, AClickAfterSilenceTriggersOnceAndTheCounterCountsOn)
{
    kwfx::TransientShaper shaper;
    prepare (shaper, rate, 64);
    EXPECT_EQ (shaper.samplesSinceTrigger.load(), noTransient);

    // Silence: 0 / 0 never triggers, the counter only grows.
    auto quiet = silence (64);
    process (shaper, quiet);
    EXPECT_EQ (shaper.samplesSinceTrigger.load(), noTransient + 64);

    auto click = clickAt (64, 10);
    process (shaper, click);
    EXPECT_EQ (shaper.samplesSinceTrigger.load(), 54);

    for (int b = 1; b <= 100; ++b)
    {
        auto block = silence (64);
        process (shaper, block);
        ASSERT_EQ (shaper.samplesSinceTrigger.load(), 54 + 64 * b) << "a decaying click retriggered";
    }

    auto empty = silence (0);
    process (shaper, empty);
    EXPECT_EQ (shaper.samplesSinceTrigger.load(), 54 + 64 * 100);
}

TEST (TransientShaper, NoNewTriggerUntilTheRatioHasFallenBackToTheThreshold)
{
    kwfx::TransientShaper shaper;
    prepare (shaper, rate, 64);

    // A second click 20 samples later finds the fast/slow ratio still far above the threshold.
    auto twoClicks = makeBuffer (2, 64, [] (int, int i) { return i == 10 || i == 30 ? 1.0f : 0.0f; });
    process (shaper, twoClicks);
    EXPECT_EQ (shaper.samplesSinceTrigger.load(), 54);

    // After 2 s of silence fast and slow have decayed (50 and 100 ms half-lives) so that the ratio
    // is 2^-40 / ((1 - c_slowAttack) 2^-20), far below the threshold: a new click triggers.
    auto quiet = silence (96000);
    processInBlocks (shaper, quiet, 64);
    auto click = clickAt (64, 40);
    process (shaper, click);
    EXPECT_EQ (shaper.samplesSinceTrigger.load(), 24);
}

TEST (TransientShaper, ALevelOverASlowEnvelopeOfZeroAlwaysTriggers)
{
    struct Case
    {
        const char* why;
        float level;
        const char* slowAttack;
        bool flushDenormals;
    };

    // The threshold is at its top (+12 dB) throughout.
    const Case cases[] = {
        {"the first sound after silence: ratio 1 / (1 - c) for a 25 ms slow attack", 0.001f, "25", false},
        {"a slow envelope flushed to 0 under the audio path's denormal mode: ratio x / 0", 1.0e-37f, "500", true},
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (c.flushDenormals)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        kwfx::TransientShaper shaper;
        setText (shaper, "paramDetectionThreshold", "+12.00");
        setText (shaper, "paramSlowAttack", c.slowAttack);
        prepare (shaper, rate, 64);

        auto click = clickAt (64, 5, c.level);
        process (shaper, click);
        EXPECT_EQ (shaper.samplesSinceTrigger.load(), 59) << c.why;
    }
}

/** Silence up to the onset, then a steady level: one trigger at the onset, since the slow envelope
    only catches up with the fast one from there (the ratio falls and never rises again). */
juce::AudioBuffer<float> stepAt (int numSamples, int onset, float level)
{
    return makeBuffer (2, numSamples, [=] (int, int i) { return i >= onset ? level : 0.0f; });
}

TEST (TransientShaper, AttackAndSustainEnvelopesFollowTheirHalfLives)
{
    struct Case
    {
        const char* why;
        const char* attackGain;
        const char* attackSpeed;
        const char* sustainGain;
        const char* sustainSpeed;
    };

    const Case cases[] = {
        {"attack x2 returns to unity with a 50 ms half-life", "+6.02", "50", "0.00", "200"},
        {"sustain x0.5 is reached from unity with a 200 ms half-life", "0.00", "50", "-6.02", "200"},
        {"both at once multiply", "-12.00", "10", "+3.00", "400"},
    };

    constexpr int onset = 10;
    constexpr int length = 48000;
    constexpr float level = 0.5f;

    for (const auto& c : cases)
    {
        kwfx::TransientShaper shaper;
        setText (shaper, "paramAttackGain", c.attackGain);
        setText (shaper, "paramAttackSpeed", c.attackSpeed);
        setText (shaper, "paramSustainGain", c.sustainGain);
        setText (shaper, "paramSustainSpeed", c.sustainSpeed);
        prepare (shaper, rate, 512);

        auto buffer = stepAt (length, onset, level);
        processInBlocks (shaper, buffer, 512);
        EXPECT_EQ (shaper.samplesSinceTrigger.load(), length - onset) << c.why;

        // g(n) = (1 + (A - 1) a^n) (S + (1 - S) s^n), n samples after the trigger.
        const double attack = plain (shaper, "paramAttackGain"), sustain = plain (shaper, "paramSustainGain");
        const auto a = halfLifeCoefficient (plain (shaper, "paramAttackSpeed"));
        const auto s = halfLifeCoefficient (plain (shaper, "paramSustainSpeed"));

        for (const int n : {0, 1, 100, 480, 2400, 9600, 40000})
        {
            const auto expected =
                (1.0 + (attack - 1.0) * std::pow (a, n)) * (sustain + (1.0 - sustain) * std::pow (s, n));
            EXPECT_NEAR (buffer.getSample (0, onset + n) / level, expected, 5.0e-4 * expected) << c.why << " n " << n;
            EXPECT_EQ (buffer.getSample (1, onset + n), buffer.getSample (0, onset + n));
        }
    }
}

TEST (TransientShaper, SmoothingFadesTheAppliedGainInFromSilenceAtConstructionAndAfterAReset)
{
    kwfx::TransientShaper shaper;
    setText (shaper, "paramSmoothing", "1.00");
    prepare (shaper, rate, 256);

    // The applied gain starts at 0 and follows unity with a 1 ms half-life: x (1 - c^(n+1)).
    const auto c = halfLifeCoefficient (1.0);
    auto first = makeBuffer (2, 256, [] (int, int) { return 0.25f; });
    process (shaper, first);

    for (const int n : {0, 1, 47, 48, 200})
        EXPECT_NEAR (first.getSample (0, n), 0.25 * (1.0 - std::pow (c, n + 1)), 1.0e-5) << n;

    // A reset forgets transients and the applied gain: the node then plays as a new one.
    shaper.reset();
    EXPECT_EQ (shaper.samplesSinceTrigger.load(), noTransient);
    auto again = makeBuffer (2, 256, [] (int, int) { return 0.25f; });
    process (shaper, again);
    for (int n = 0; n < 256; ++n)
        EXPECT_EQ (again.getSample (0, n), first.getSample (0, n)) << n;
}

std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

/** The float g nearest output / input for which input x g rounds to output exactly, or NaN. */
float gainThatGives (float input, float output)
{
    auto below = output / input, above = below;

    for (int step = 0; step < 4; ++step)
    {
        for (const auto g : {below, above})
            if (input * g == output)
                return g;

        below = std::nextafter (below, -std::numeric_limits<float>::infinity());
        above = std::nextafter (above, std::numeric_limits<float>::infinity());
    }

    return std::numeric_limits<float>::quiet_NaN();
}

TEST (TransientShaper, OnceTheGainHasSettledEverySampleIsMultipliedByItUntilATransient)
{
    // Under the audio path's denormal mode the multiply flushes a denormal to a zero of its sign,
    // even at a gain of one.
    const juce::ScopedNoDenormals noDenormals;
    const auto denormal = std::numeric_limits<float>::denorm_min() * 3.0f;

    struct Case
    {
        const char* why;
        const char* attackGain;
        const char* sustainGain;
        const char* smoothing;
    };

    const Case cases[] = {
        {"unity gains", "0.00", "0.00", "0.00"},
        {"a sustain cut, the applied gain smoothed", "+6.02", "-6.02", "1.00"},
        {"a sustain boost, unsmoothed", "+6.02", "+3.00", "0.00"},
    };

    for (const auto& c : cases)
        for (const int blockSize : {1, 7, 64})
        {
            kwfx::TransientShaper shaper;
            setText (shaper, "paramAttackGain", c.attackGain);
            setText (shaper, "paramSustainGain", c.sustainGain);
            setText (shaper, "paramSmoothing", c.smoothing);
            setText (shaper, "paramAttackSpeed", "1");
            setText (shaper, "paramSustainSpeed", "1");
            prepare (shaper, rate, blockSize);

            // A steady signal: one transient at its onset, after which the fast envelopes of the
            // attack and sustain let the gain settle within the warm-up.
            const auto input = makeBuffer (2, 512,
                                           [=] (int ch, int i)
                                           {
                                               if (i % 5 == 1)
                                                   return ch == 0 ? denormal : -denormal;
                                               return 0.01f * (ch == 0 ? 1.0f : -0.5f);
                                           });
            for (int round = 0; round < 20; ++round)
            {
                auto warmUp = input;
                processInBlocks (shaper, warmUp, blockSize);
            }

            auto output = input;
            processInBlocks (shaper, output, blockSize);

            // The one gain that turns the first sample into what came out: every other sample
            // must come out as exactly its own product with it.
            const auto settled = gainThatGives (input.getSample (0, 0), output.getSample (0, 0));
            ASSERT_NEAR (settled, plain (shaper, "paramSustainGain"), 1.0e-5) << c.why;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (bitsOf (output.getSample (ch, i)), bitsOf (input.getSample (ch, i) * settled))
                        << c.why << ", block " << blockSize << " channel " << ch << " sample " << i;

            // A transient restarts the envelopes: the attack gain over a sustain of one.
            auto click = clickAt (blockSize, blockSize / 2, 0.5f);
            process (shaper, click);
            EXPECT_EQ (shaper.samplesSinceTrigger.load(), blockSize - blockSize / 2) << c.why;
            if (std::string (c.smoothing) == "0.00")
                EXPECT_FLOAT_EQ (click.getSample (0, blockSize / 2),
                                 0.5f * static_cast<float> (plain (shaper, "paramAttackGain")))
                    << c.why << ", block " << blockSize;
        }
}

TEST (TransientShaper, ParametersCarryTheirRangesDefaultsAndTexts)
{
    struct Case
    {
        const char* id;
        double defaultValue;
        double atMidTravel;
        const char* defaultText;
    };

    // Default texts of the skewed times are left out: the stored normalised value gives them back
    // only to single precision ("50.00001").
    const Case cases[] = {
        {"paramFastAttack", 0.0, 50.0, "0.00000"},
        {"paramFastRelease", 50.0, 50.0, nullptr},
        {"paramSlowAttack", 25.0, 50.0, nullptr},
        {"paramSlowRelease", 100.0, 50.0, nullptr},
        {"paramDetectionThreshold", dB (1.0), -1.0, "+1.00"},
        {"paramAttackGain", 1.0, 1.0, "0.00"},
        {"paramAttackSpeed", 50.0, 100.0, nullptr},
        {"paramSustainGain", 1.0, 1.0, "0.00"},
        {"paramSustainSpeed", 200.0, 100.0, nullptr},
        {"paramSmoothing", 0.0, 1.0, "0.00"},
    };

    kwfx::TransientShaper shaper;
    ASSERT_EQ (shaper.getParameters().size(), 10);

    for (int i = 0; i < 10; ++i)
    {
        const auto& c = cases[i];
        auto& p = parameter (shaper, c.id);
        EXPECT_EQ (p.getParameterIndex(), i) << c.id;
        EXPECT_NEAR (plain (shaper, c.id), c.defaultValue, 1.0e-5 * std::max (1.0, c.defaultValue)) << c.id;
        if (c.defaultText != nullptr)
            EXPECT_EQ (p.getCurrentValueAsText(), c.defaultText) << c.id;

        if (c.atMidTravel >= 0.0)
            EXPECT_NEAR (p.convertFrom0to1 (0.5f), c.atMidTravel, 1.0e-3 * c.atMidTravel) << c.id;
    }

    EXPECT_NEAR (parameter (shaper, "paramDetectionThreshold").getNormalisableRange().start, std::pow (10.0, 0.0005),
                 1.0e-6);
    EXPECT_NEAR (parameter (shaper, "paramAttackGain").getNormalisableRange().end, std::pow (10.0, 2.4), 1.0e-3);
    EXPECT_EQ (parameter (shaper, "paramSmoothing").getLabel(), "ms");
    setPlain (shaper, "paramSlowRelease", 12.5f);
    EXPECT_EQ (parameter (shaper, "paramSlowRelease").getCurrentValueAsText(), "12.50000");
}

TEST (TransientShaper, SteadyProcessingAllocatesNothingAndTakesChangesFromAnotherThread)
{
    kwfx::TransientShaper shaper;
    prepare (shaper, rate, 256);
    const auto input = stressBuffer (2, 256, 21u);
    juce::AudioBuffer<float> buffer (2, 256);

    {
        const testing_support::ScopedAllocationCounter counter;
        for (int b = 0; b < 200; ++b)
        {
            shaper.getParameters()[b % 10]->setValueNotifyingHost (static_cast<float> (b % 7) / 6.0f);
            buffer.makeCopyOf (input, true);
            process (shaper, buffer);
        }
        EXPECT_EQ (counter.count(), 0u);
    }

    std::atomic<bool> changesDone{false};
    bool finite = true;
    const auto finished = testing_support::runWithWatchdog (
        [&]
        {
            std::thread changer (
                [&]
                {
                    for (int i = 0; i < 20000; ++i)
                        shaper.getParameters()[i % 10]->setValueNotifyingHost (static_cast<float> (i % 13) / 12.0f);
                    changesDone = true;
                });

            while (!changesDone)
            {
                buffer.makeCopyOf (input, true);
                process (shaper, buffer);
                finite = finite && testing_support::allFinite (buffer);
                const auto counter = shaper.samplesSinceTrigger.load();
                finite = finite && counter >= 0;
            }

            changer.join();
        },
        20000);

    ASSERT_TRUE (finished);
    EXPECT_TRUE (finite);
}

//==============================================================================
namespace
{
/** The factor of a follower whose time is a half-life, 0 (no smoothing) at 0.001 ms or less. */
double coefficientFor (double milliseconds) { return milliseconds > 0.001 ? halfLifeCoefficient (milliseconds) : 0.0; }

/** Where, in a steady stretch of level x that starts with both envelopes at e0, the detector first
    finds fast / slow above the threshold. Each envelope follows e(n) = x + (e0 - x) c^(n + 1) at the
    n-th sample of the stretch, c its attack factor on a rise and its release factor on a fall.
    Returns -1 when it never does within `count` samples; `close` tells whether the ratio came
    within float's rounding of the threshold on the way, where the node may decide a sample apart. */
int firstTrigger (double e0, double x, double fastFactor, double slowFactor, double threshold, int count, bool& close)
{
    close = false;

    for (int n = 0; n < count; ++n)
    {
        const auto fast = x + (e0 - x) * std::pow (fastFactor, n + 1);
        const auto slow = x + (e0 - x) * std::pow (slowFactor, n + 1);
        const auto ratio = fast / slow;
        close = close || std::abs (ratio - threshold) < 1.0e-5 * threshold;

        if (ratio > threshold)
            return n;
    }

    return -1;
}
} // namespace

// A steady level long enough for both envelopes to reach it, then a step to another: the detector
// triggers where the closed-form envelopes' ratio first passes the threshold, on a rise with
// detectors faster or slower to rise than to fall, and never on a fall.
TEST (TransientShaper, AStepTriggersWhereTheEnvelopesRatioFirstPassesTheThreshold)
{
    struct Case
    {
        const char* why;
        float fastAttack, fastRelease, slowAttack, slowRelease, threshold;
        float before, after;
    };

    const Case cases[] = {
        {"the defaults, a rise of 12 dB", 0.0f, 50.0f, 25.0f, 100.0f, 1.122f, 0.1f, 0.4f},
        {"a fast attack that smooths, a rise of 6 dB", 0.5f, 20.0f, 15.0f, 150.0f, 1.2f, 0.2f, 0.4f},
        {"detectors slower to rise than to fall", 30.0f, 2.0f, 200.0f, 10.0f, 1.05f, 0.05f, 0.5f},
        {"a rise too small for the threshold", 0.0f, 50.0f, 25.0f, 100.0f, 1.5f, 0.3f, 0.4f},
        {"a fall", 0.5f, 20.0f, 15.0f, 150.0f, 1.05f, 0.4f, 0.1f},
    };

    // 6 s at the first level, 30 half-lives of the longest time here: every envelope is then
    // within float's rounding of it.
    constexpr int settle = 288000, stepLength = 24000;

    for (const auto& c : cases)
        for (const int blockSize : {64, 511})
        {
            kwfx::TransientShaper shaper;
            setPlain (shaper, "paramFastAttack", c.fastAttack);
            setPlain (shaper, "paramFastRelease", c.fastRelease);
            setPlain (shaper, "paramSlowAttack", c.slowAttack);
            setPlain (shaper, "paramSlowRelease", c.slowRelease);
            setPlain (shaper, "paramDetectionThreshold", c.threshold);
            prepare (shaper, rate, blockSize);

            const auto rising = c.after > c.before;
            const auto fastFactor = coefficientFor (plain (shaper, rising ? "paramFastAttack" : "paramFastRelease"));
            const auto slowFactor = coefficientFor (plain (shaper, rising ? "paramSlowAttack" : "paramSlowRelease"));
            const double threshold = plain (shaper, "paramDetectionThreshold");

            // The louder channel is the detector's input: the right one runs at half the level.
            auto buffer = makeBuffer (2, settle + stepLength,
                                      [&] (int ch, int i)
                                      {
                                          const auto level = i < settle ? c.before : c.after;
                                          return ch == 0 ? level : -0.5f * level;
                                      });
            processInBlocks (shaper, buffer, blockSize);

            // The first sound after silence triggers; the settled level never again.
            bool close = false;
            const auto expected =
                firstTrigger (c.before, c.after, fastFactor, slowFactor, threshold, stepLength, close);
            const auto since = shaper.samplesSinceTrigger.load();

            if (expected < 0)
            {
                EXPECT_GT (since, stepLength) << c.why << ", blocks of " << blockSize;
            }
            else
            {
                const auto measured = stepLength - since;
                EXPECT_NEAR (static_cast<double> (measured), expected, close ? 1.0 : 0.0)
                    << c.why << ", blocks of " << blockSize;
            }
        }
}

// The shaper's block is worked out in runs (a detector-only pass while the gain stands still,
// templates per detector shape); none of it may be heard. Noise with clicks, bursts, silence, a NaN
// and an infinity, with settings moved at one sample, sounds the same bit for bit, and counts the
// same transient, in blocks of any size as in one block.
TEST (TransientShaper, BlocksOfAnySizeSoundAsOneBlockBitForBit)
{
    struct Case
    {
        const char* what;
        float fastAttack, fastRelease, slowAttack, slowRelease, threshold, attackGain, attackSpeed, sustainGain,
            sustainSpeed, smoothing;
    };
    const Case cases[] = {
        {"the defaults", 0.0f, 50.0f, 25.0f, 100.0f, 1.122f, 1.0f, 50.0f, 1.0f, 200.0f, 0.0f},
        {"punchy attack, smoothed", 0.1f, 20.0f, 15.0f, 150.0f, 1.5f, 4.0f, 30.0f, 0.5f, 120.0f, 2.0f},
        {"detectors rising slower than they fall", 30.0f, 2.0f, 200.0f, 10.0f, 1.05f, 0.25f, 10.0f, 2.0f, 400.0f, 0.5f},
    };

    constexpr int length = 20000, changeAt = 8000;
    juce::Random random (17);
    auto input =
        makeBuffer (2, length,
                    [&] (int ch, int i)
                    {
                        const auto section = (i / 1500) % 4;
                        const auto amplitude = section == 0 ? 0.1f : section == 1 ? 0.0f : section == 2 ? 0.02f : 0.6f;
                        const auto click = ch == 0 && i % 2111 == 0 ? 0.9f : 0.0f;
                        return amplitude * (random.nextFloat() * 2.0f - 1.0f) + click;
                    });
    input.setSample (0, 15000, std::numeric_limits<float>::infinity());
    input.setSample (1, 17000, std::numeric_limits<float>::quiet_NaN());

    for (const auto& c : cases)
    {
        const auto render = [&] (int fixedSize, std::int64_t& since)
        {
            kwfx::TransientShaper node;
            const std::pair<const char*, float> settings[] = {
                {"paramFastAttack", c.fastAttack},        {"paramFastRelease", c.fastRelease},
                {"paramSlowAttack", c.slowAttack},        {"paramSlowRelease", c.slowRelease},
                {"paramDetectionThreshold", c.threshold}, {"paramAttackGain", c.attackGain},
                {"paramAttackSpeed", c.attackSpeed},      {"paramSustainGain", c.sustainGain},
                {"paramSustainSpeed", c.sustainSpeed},    {"paramSmoothing", c.smoothing}};
            for (const auto& [id, v] : settings)
                setPlain (node, id, v);
            prepare (node, rate, length);

            auto output = input;
            juce::Random sizes (9);

            for (int start = 0; start < length;)
            {
                if (start == changeAt)
                {
                    setPlain (node, "paramAttackGain", c.attackGain * 0.5f);
                    setPlain (node, "paramSustainSpeed", c.sustainSpeed * 2.0f);
                    setPlain (node, "paramDetectionThreshold", c.threshold * 1.1f);
                }

                const auto size = fixedSize > 0 ? fixedSize : 1 + sizes.nextInt (700);
                const auto end = std::min ({start + size, start < changeAt ? changeAt : length, length});
                juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, end - start);
                process (node, block);
                start = end;
            }

            since = node.samplesSinceTrigger.load();
            return output;
        };

        std::int64_t wholeSince = 0;
        const auto whole = render (length, wholeSince);

        for (const auto fixedSize : {1, 37, 64, 129, 512, 4096, 0})
        {
            std::int64_t since = 0;
            const auto output = render (fixedSize, since);
            EXPECT_EQ (since, wholeSince) << c.what << ", blocks of " << fixedSize;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    const auto a = output.getSample (ch, i), b = whole.getSample (ch, i);
                    ASSERT_TRUE ((std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof a) == 0)
                        << c.what << ", blocks of " << fixedSize << ": channel " << ch << " sample " << i << " is " << a
                        << ", not " << b;
                }
        }
    }
}

TEST (GainReductionCalculator, RatiosFollowTheGuardedFormula)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        float numerator, denominator;
        const char* adjust;
        double expected;
        const char* why;
    };

    const Case cases[] = {
        {0.5f, 0.25f, "0.00", 2.0, "n / d"},
        {-0.5f, 0.25f, "0.00", 2.0, "magnitudes"},
        {0.5f, -0.25f, "+6.00", 2.0 * dB (6.0), "scaled by the adjust gain"},
        {0.25f, 0.5f, "-24.00", 0.5 * dB (-24.0), "at the bottom of the adjust range"},
        {0.0f, 0.0f, "0.00", 1.0, "both silent"},
        {5.0e-11f, 9.0e-11f, "+24.00", 1.0, "both below 1e-10 count as silent"},
        {0.1f, 0.0f, "0.00", 1.0e5, "over a silent denominator: the ceiling"},
        {1.0f, 1.0e-9f, "0.00", 1.0e5, "1e9 limited to the ceiling"},
        {1.0e-3f, 1.0e-9f, "-6.00", 1.0e5, "still over the ceiling"},
        {1.0e-11f, 1.0e-3f, "0.00", 1.0e-8, "a silent numerator over a signal"},
        {inf, 1.0f, "0.00", 0.0, "an infinite ratio becomes 0"},
        {nan, 1.0f, "0.00", 0.0, "not-a-number becomes 0"},
        {1.0f, nan, "0.00", 0.0, "a non-number denominator becomes 0"},
        {1.0f, inf, "0.00", 0.0, "over infinity"},
    };

    for (const auto& c : cases)
    {
        kwfx::GainReductionCalculator calculator;
        setText (calculator, "paramAdjust", c.adjust);
        prepare (calculator, rate, 16);

        auto buffer = makeBuffer (4, 16, [&] (int ch, int) { return ch < 2 ? c.numerator : c.denominator; });
        process (calculator, buffer);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR (buffer.getSample (ch, 7), c.expected, 1.0e-5 * std::max (1.0, c.expected)) << c.why;
            // The denominator bus is left as it was.
            const auto d = buffer.getSample (ch + 2, 7);
            EXPECT_TRUE (std::isnan (c.denominator) ? std::isnan (d) : d == c.denominator) << c.why;
        }
    }
}

TEST (GainReductionCalculator, TheWideBuildGivesTheNarrowBuildsRatiosBitForBit)
{
    // Quotients of every kind (silent, over the ceiling, denormal, a step from 1) at both ends of the
    // adjust range, in a length that leaves a tail after the vector steps of either build.
    constexpr int length = 517;
    auto input = stressBuffer (4, length, 31u);
    for (int i = 0; i < length; i += 3)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch + 2, i, std::nextafter (input.getSample (ch, i), 2.0f));

    for (const auto* adjust : {"0.00", "-24.00", "+24.00"})
    {
        juce::AudioBuffer<float> outputs[2];

        for (const bool wide : {false, true})
        {
            kwfx::wideVectors::setAllowed (wide);
            kwfx::GainReductionCalculator calculator;
            setText (calculator, "paramAdjust", adjust);
            prepare (calculator, rate, length);
            auto& buffer = outputs[wide ? 1 : 0];
            buffer.makeCopyOf (input);
            process (calculator, buffer);
            kwfx::wideVectors::setAllowed (true);
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (bitsOf (outputs[1].getSample (ch, i)), bitsOf (outputs[0].getSample (ch, i)))
                    << "adjust " << adjust << " channel " << ch << " sample " << i;
    }
}

TEST (GainReductionCalculator, QuotientsWithinAFewStepsOfOneReadAsExactlyTheAdjustGain)
{
    // A path that only rounds hands the meter quotients a step or two either side of 1: they must
    // come out as the adjust gain itself, so that a steady signal gives a steady level. Quotients
    // further off still show.
    const auto stepped = [] (float x, int steps)
    {
        for (int k = 0; k < std::abs (steps); ++k)
            x = std::nextafter (x, steps > 0 ? 2.0f : 0.0f);
        return x;
    };

    struct Case
    {
        float numerator, denominator;
        bool resting;
        const char* why;
    };

    std::vector<Case> cases;
    for (const auto x : {0.3f, -0.71f, 1.0e-3f})
        for (int steps = -3; steps <= 3; ++steps)
            cases.push_back ({x, stepped (x, steps), true, "a quotient a few steps from 1"});
    cases.push_back ({1.00001f, 1.0f, false, "1e-5 above 1"});
    cases.push_back ({0.99999f, 1.0f, false, "1e-5 below 1"});
    cases.push_back ({0.5f, 0.25f, false, "a real reduction"});

    for (const auto* adjust : {"0.00", "-0.01", "+20.00"})
    {
        kwfx::GainReductionCalculator calculator;
        setText (calculator, "paramAdjust", adjust);
        prepare (calculator, rate, 64);
        const auto gain = plain (calculator, "paramAdjust");

        auto buffer = makeBuffer (4, static_cast<int> (cases.size()),
                                  [&] (int ch, int i)
                                  {
                                      const auto& c = cases[static_cast<size_t> (i)];
                                      return ch < 2 ? c.numerator : c.denominator;
                                  });
        process (calculator, buffer);

        for (size_t i = 0; i < cases.size(); ++i)
        {
            const auto& c = cases[i];
            const auto expected =
                c.resting ? gain : kwfx::GainReductionCalculator::ratio (c.numerator, c.denominator, gain);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (buffer.getSample (ch, static_cast<int> (i)), expected)
                    << c.why << ": " << c.numerator << " over " << c.denominator << ", adjust " << adjust;
        }
    }
}

TEST (GainReductionCalculator, AdjustParameterSpansPlusMinus24dB)
{
    kwfx::GainReductionCalculator calculator;
    ASSERT_EQ (calculator.getParameters().size(), 1);
    auto& adjust = parameter (calculator, "paramAdjust");
    EXPECT_EQ (adjust.getName (100), "Adjust");
    EXPECT_NEAR (adjust.getNormalisableRange().start, std::pow (10.0, -1.2), 1.0e-6);
    EXPECT_NEAR (adjust.getNormalisableRange().end, std::pow (10.0, 1.2), 1.0e-5);
    EXPECT_EQ (adjust.getCurrentValueAsText(), "0.00");
    EXPECT_EQ (calculator.getNumInputBusesDeclared(), 2);
    EXPECT_EQ (calculator.getNumOutputBusesDeclared(), 1);

    const auto input = stressBuffer (4, 512, 9u);
    auto buffer = input;
    const testing_support::ScopedAllocationCounter counter;
    process (calculator, buffer);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (testing_support::allFinite (buffer));
}
} // namespace

} // namespace transient_shaper_tests
