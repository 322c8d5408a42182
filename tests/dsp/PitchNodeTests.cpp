#include "dsp/PitchDrifter.h"
#include "dsp/PitchShifter.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace pitch_node_tests
{

namespace
{
using namespace node_testing;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

juce::AudioBuffer<float> sine (int numSamples, double frequency, double rate)
{
    return makeBuffer (2, numSamples,
                       [=] (int, int i) { return static_cast<float> (0.8 * std::sin (twoPi * frequency * i / rate)); });
}

/** Frequency from the rising zero crossings between two sample positions, each crossing placed by
    linear interpolation. */
double measuredFrequency (const juce::AudioBuffer<float>& buffer, int channel, int from, int to, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = from + 1; i < to; ++i)
    {
        const auto a = buffer.getSample (channel, i - 1), b = buffer.getSample (channel, i);
        if (a < 0.0f && b >= 0.0f)
        {
            const auto at = (i - 1) + a / (a - b);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }

    return crossings > 1 ? (crossings - 1) / ((last - first) / rate) : 0.0;
}

/** The samples a crossfade of `ms` lasts: the time in whole samples, and at least one. */
int crossfadeSamples (double rate, float ms)
{
    return std::max (1, static_cast<int> (std::lround (rate * ms / 1000.0)));
}

//==============================================================================
TEST (PitchShifter, NoShiftIsAPlainDelayAfterTheFirstCrossfade)
{
    constexpr double rate = 48000.0;
    kwfx::PitchShifter shifter; // 10 ms, no shift
    prepare (shifter, rate, 256);
    const auto centre = static_cast<float> (rate) * plain (shifter, "delay") / 1000.0f;
    ASSERT_EQ (centre, 480.0f);
    const auto fade = crossfadeSamples (rate, plain (shifter, "crossFade"));

    auto buffer = stressBuffer (2, 8000, 11u);
    const auto input = buffer;
    processInBlocks (shifter, buffer, 256);

    // The restart after the reset lands on the centre; once its crossfade is over the tap stays.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = fade + 2; i < 8000; ++i)
        {
            const auto expected = input.getSample (ch, i - 480);
            ASSERT_NEAR (buffer.getSample (ch, i), expected, 1.0e-6f * std::max (1.0f, std::abs (expected))) << i;
        }
}

TEST (PitchShifter, FirstSamplesReadAtTheLineSettingLeftByEarlierReads)
{
    // After a reset the main tap sits at -1: a negative request reads at the line's last delay
    // setting. Sample 0 reads at the initial setting 0 on both channels; sample 1 is all old tap
    // (weight 0), again a negative request: the left reads at 0 still, the right at the restart
    // position the left main read has just set, where the fresh line is empty.
    kwfx::PitchShifter shifter;
    prepare (shifter, 48000.0, 64);
    auto buffer = makeBuffer (
        2, 2, [] (int ch, int i) { return 0.25f + 0.5f * static_cast<float> (ch) + 0.125f * static_cast<float> (i); });
    const auto input = buffer;
    process (shifter, buffer);

    EXPECT_EQ (buffer.getSample (0, 0), input.getSample (0, 0));
    EXPECT_EQ (buffer.getSample (1, 0), input.getSample (1, 0));
    EXPECT_EQ (buffer.getSample (0, 1), input.getSample (0, 1));
    EXPECT_EQ (buffer.getSample (1, 1), 0.0f);
}

TEST (PitchShifter, GrainSizeZeroHoldsTheOldTapOneStepOffTheCentre)
{
    constexpr double rate = 48000.0;
    kwfx::PitchShifter shifter;
    prepare (shifter, rate, 128);
    setPlain (shifter, "shiftCoarse", 12.0f); // slope 1 - 2 = -1
    setPlain (shifter, "grainSize", 0.0f);

    // Every sample leaves the collapsed window and restarts with weight 0: the output is the old
    // tap at centre + slope = 479 samples.
    auto buffer = stressBuffer (2, 3000, 12u);
    const auto input = buffer;
    processInBlocks (shifter, buffer, 128);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 4; i < 3000; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), i >= 479 ? input.getSample (ch, i - 479) : 0.0f) << ch << " " << i;
}

TEST (PitchShifter, ShiftsASineByTheSetInterval)
{
    struct Case
    {
        const char* why;
        int coarse;
        float fine;
    };

    // At 48 kHz the default window spans 720 samples, three periods of 200 Hz, so restarts keep
    // the phase and the zero crossings show the pitch alone.
    constexpr double rate = 48000.0, frequency = 200.0;
    const Case cases[] = {{"an octave up", 12, 0.0f},
                          {"an octave down", -12, 0.0f},
                          {"a small detune up", 0, 0.3f},
                          {"a small detune down", 0, -0.3f},
                          {"a fifth up", 7, 0.0f}};

    for (const auto& c : cases)
    {
        kwfx::PitchShifter shifter;
        prepare (shifter, rate, 512);
        setPlain (shifter, "shiftCoarse", static_cast<float> (c.coarse));
        setPlain (shifter, "shiftFine", c.fine);

        auto buffer = sine (96000, frequency, rate);
        processInBlocks (shifter, buffer, 512);

        const auto ratio = std::pow (2.0, (c.coarse + plain (shifter, "shiftFine")) / 12.0);
        const auto measured = measuredFrequency (buffer, 0, 4800, 96000, rate);
        EXPECT_NEAR (measured / frequency, ratio, 0.002 * ratio) << c.why;
    }
}

TEST (PitchShifter, ACrossfadeLastsItsTimeInWholeSamplesAndNeverNone)
{
    // An octave up on a ramp x[n] = n / 1024, which the interpolation reproduces exactly: the
    // output tells the delay it was read at, d[n] = n - 1024 y[n]. Between jumps d falls one
    // sample per sample; a crossfade blends two taps a window apart, so for as long as it lasts
    // d falls by one less the window over the crossfade's length. Each run of such steps is
    // one crossfade. The crossfades here end before the old tap, falling from the window's
    // lower end, reaches a delay of 0.
    struct Case
    {
        double rate;
        float ms;
    };

    for (const auto c :
         {Case{48000.0, 2.0f}, Case{44100.0, 0.5f}, Case{44100.0, 0.1f}, Case{8000.0, 0.1f}, Case{4000.0, 0.1f}})
    {
        kwfx::PitchShifter shifter; // 10 ms centre, grain 0.75: a window of 1.5 centres
        prepare (shifter, c.rate, 64);
        setPlain (shifter, "crossFade", c.ms);
        setPlain (shifter, "shiftCoarse", 12.0f);

        constexpr int length = 6000, settled = 2000; // settled: the window's far end lies behind
        constexpr float scale = 1024.0f;
        auto buffer = makeBuffer (2, length, [] (int, int i) { return static_cast<float> (i) / scale; });
        processInBlocks (shifter, buffer, 64);

        const auto delayAt = [&] (int i) { return static_cast<double> (i) - scale * buffer.getSample (0, i); };
        std::vector<int> runs;
        int run = 0;

        for (int i = settled; i < length; ++i)
        {
            const auto blending = std::abs (delayAt (i) - delayAt (i - 1) + 1.0) > 0.1;

            if (blending)
                ++run;
            else if (run > 0)
                runs.push_back (std::exchange (run, 0));
        }

        // The first run may have begun before the settled part.
        ASSERT_GE (runs.size(), 3u) << c.rate << " Hz, " << c.ms << " ms";
        for (size_t r = 1; r < runs.size(); ++r)
            EXPECT_EQ (runs[r], crossfadeSamples (c.rate, c.ms)) << c.rate << " Hz, " << c.ms << " ms, run " << r;
    }
}

TEST (PitchShifter, TheShortestCrossfadeAtFourKilohertzStaysFinite)
{
    // At 4 kHz the shortest crossfade rounds to no samples; restarts must stay finite.
    kwfx::PitchShifter shifter;
    prepare (shifter, 4000.0, 64);
    setPlain (shifter, "crossFade", 0.1f);
    setPlain (shifter, "shiftCoarse", 12.0f);
    auto buffer = sine (8000, 100.0, 4000.0);
    processInBlocks (shifter, buffer, 64);
    EXPECT_TRUE (testing_support::allFinite (buffer));
    EXPECT_GT (buffer.getMagnitude (0, 4000, 4000), 0.5f);
}

//==============================================================================
struct DrifterSettings
{
    float depth = 100.0f, rate = 1.0f, jitter = 0.0f, adjustSpeed = 1.0f, thresholdMs = 1000.0f;
    const char* shape = "Sine";
    bool crossfades = true;
};

void configure (kwfx::PitchDrifter& drifter, const DrifterSettings& s)
{
    setPlain (drifter, "paramLfoDepth", s.depth);
    setPlain (drifter, "paramLfoRate", s.rate);
    setPlain (drifter, "paramLfoJitter", s.jitter);
    setPlain (drifter, "paramMaxAdjustSpeed", s.adjustSpeed);
    setPlain (drifter, "paramCrossfadeAdjustThreshold", s.thresholdMs);
    setText (drifter, "paramLfoShape", s.shape);
    setText (drifter, "paramCrossfadeEnable", s.crossfades ? "On" : "Off");
}

/** k = 2^(depth / 1200) - 1 and the centre M = k rate / lfoRate / 2 pi, from the held values. */
double centreFor (kwfx::PitchDrifter& drifter, double rate)
{
    const auto k = std::pow (2.0, plain (drifter, "paramLfoDepth") / 1200.0) - 1.0;
    return k * rate / plain (drifter, "paramLfoRate") / twoPi;
}

TEST (PitchDrifter, BelowATenthOfACentItIsIdleAndPassesAudioUntouched)
{
    kwfx::PitchDrifter drifter;
    configure (drifter, {0.05f});
    prepare (drifter, 48000.0, 256);
    EXPECT_TRUE (drifter.isIdle());

    auto buffer = stressBuffer (2, 2048, 13u);
    const auto input = buffer;
    const testing_support::ScopedAllocationCounter counter;
    processInBlocks (drifter, buffer, 256);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (bitIdentical (buffer, input, 2));
    EXPECT_TRUE (drifter.isIdle());
}

TEST (PitchDrifter, DepthAcrossATenthOfACentFadesTheEffectOutOverTenMillisecondsThenIdles)
{
    constexpr double rate = 48000.0;
    constexpr float slope = 1.0e-3f;
    const auto ramp = [slope] (int from, int count)
    { return makeBuffer (2, count, [=] (int, int i) { return slope * static_cast<float> (from + i); }); };

    // Flat, no crossfades: at depth 0 the rate limit is 0, so the delay stays where it was while
    // the effect fades. Lagrange interpolation is exact on a ramp: the wet signal is x[n] - slope d.
    kwfx::PitchDrifter drifter;
    configure (drifter, {40.0f, 1.0f, 0.0f, 1.0f, 1000.0f, "Flat", false});
    prepare (drifter, rate, 480);
    const auto delay = centreFor (drifter, rate);

    auto steady = ramp (0, 2400);
    processInBlocks (drifter, steady, 480);
    EXPECT_NEAR (steady.getSample (0, 2399), slope * static_cast<float> (2399.0 - delay), 1.0e-4f);

    setPlain (drifter, "paramLfoDepth", 0.0f);
    auto fading = ramp (2400, 480);
    process (drifter, fading);

    // out = a wet + (1 - a) x = x - a slope d, a = 1 - j / 480 after j samples of the fade.
    for (int j = 1; j <= 480; ++j)
    {
        const auto a = 1.0 - j / 480.0;
        const auto expected = slope * (2400.0 + j - 1) - a * slope * delay;
        ASSERT_NEAR (fading.getSample (1, j - 1), expected, 1.0e-4) << j;
    }

    auto after = stressBuffer (2, 480, 15u);
    const auto input = after;
    process (drifter, after);
    EXPECT_TRUE (drifter.isIdle());
    EXPECT_TRUE (bitIdentical (after, input, 2));

    setPlain (drifter, "paramLfoDepth", 40.0f);
    auto back = stressBuffer (2, 480, 16u);
    process (drifter, back);
    EXPECT_FALSE (drifter.isIdle());
    EXPECT_TRUE (testing_support::allFinite (back));
}

TEST (PitchDrifter, FlatShapeIsAConstantDelayOfTheCentre)
{
    constexpr double rate = 48000.0;
    kwfx::PitchDrifter drifter;
    configure (drifter, {20.0f, 1.0f, 0.0f, 1.0f, 1000.0f, "Flat"});
    prepare (drifter, rate, 256);

    const auto centre = centreFor (drifter, rate);
    juce::dsp::DelayLine<double, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line (48000);
    line.prepare ({rate, 256, 2});
    auto buffer = makeBuffer (2, 6000, [] (int ch, int i) { return static_cast<float> (std::sin (0.02 * i + ch)); });
    const auto input = buffer;
    processInBlocks (drifter, buffer, 256);

    for (int i = 0; i < 6000; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            line.pushSample (ch, input.getSample (ch, i));
            const auto expected = static_cast<float> (line.popSample (ch, centre, true));
            ASSERT_NEAR (buffer.getSample (ch, i), expected, 1.0e-6f) << ch << " " << i;
        }
}

TEST (PitchDrifter, SquareShapeSlewsAtTheRateLimitOrJumpsPastTheThreshold)
{
    constexpr double rate = 48000.0;
    constexpr int halfPeriod = 2400; // 10 Hz
    constexpr double slope = 1.0e-3;

    for (const auto crossfades : {false, true})
    {
        // Threshold 1 ms: 48 samples at full speed, far below the 2M the square asks for.
        kwfx::PitchDrifter drifter;
        configure (drifter, {100.0f, 10.0f, 0.0f, 1.0f, 1.0f, "Square", crossfades});
        prepare (drifter, rate, 1);

        const auto k = std::pow (2.0, plain (drifter, "paramLfoDepth") / 1200.0) - 1.0;
        const auto centre = centreFor (drifter, rate);
        const auto limit = plain (drifter, "paramMaxAdjustSpeed") * k;
        const auto threshold = static_cast<double> (static_cast<float> (rate / 1000.0) *
                                                    plain (drifter, "paramCrossfadeAdjustThreshold")) *
                               limit;
        ASSERT_GT (2.0 * centre, threshold);

        // Lagrange interpolation is exact on a ramp, so the output tells the delay it was read at
        // (once the ramp has filled the line beyond it): y[n] = slope (n - d[n]).
        const auto length = 2 * halfPeriod + 800;
        auto buffer = makeBuffer (2, length, [=] (int, int i) { return static_cast<float> (slope * i); });
        processInBlocks (drifter, buffer, 1);
        const auto delayAt = [&] (int n)
        { return static_cast<double> (n) - static_cast<double> (buffer.getSample (0, n)) / slope; };
        constexpr double heard = 0.01;

        // First half: the square sits at -1, target M (1 - 1) = 0; second half: +1, target 2M.
        if (crossfades)
        {
            // Past the 10 ms crossfade each read is at the new delay alone.
            EXPECT_NEAR (delayAt (600), 0.0, heard);
            EXPECT_NEAR (delayAt (halfPeriod + 600), 2.0 * centre, heard);
        }
        else
        {
            for (int i = 100; i < 120; ++i)
                EXPECT_NEAR (delayAt (i), centre - (i + 1) * limit, heard) << i;

            EXPECT_NEAR (delayAt (halfPeriod - 1), 0.0, heard);
            for (int i = 0; i < 20; ++i)
                EXPECT_NEAR (delayAt (halfPeriod + i), (i + 1) * limit, heard) << i;

            const auto slewSamples = static_cast<int> (std::ceil (2.0 * centre / limit));
            ASSERT_LT (slewSamples, halfPeriod);
            EXPECT_NEAR (delayAt (halfPeriod + slewSamples), 2.0 * centre, heard);
        }
    }
}

TEST (PitchDrifter, SineDriftWithJitterStaysFiniteAndAllocatesNothing)
{
    // How far the pitch moves is heard in ModulationBlockTests; here, that a block allocates nothing.
    constexpr double rate = 48000.0;
    kwfx::PitchDrifter drifter;
    configure (drifter, {40.0f, 1.825f, 0.909f});
    setPlain (drifter, "paramLfoJitterRate", 500.0f);
    setPlain (drifter, "paramLfoSmooth", 0.5f);
    prepare (drifter, rate, 256);

    auto buffer = sine (256, 440.0, rate);
    process (drifter, buffer);

    // Every block starts as the same sine; the block is filled in place so that the test itself
    // allocates nothing while counting.
    const auto source = sine (256, 440.0, rate);
    auto block = source;
    const testing_support::ScopedAllocationCounter counter;
    for (int b = 0; b < 400; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, source, ch, 0, 256);
        for (int i = 0; i < 256; ++i)
        {
            juce::AudioBuffer<float> one (block.getArrayOfWritePointers(), 2, i, 1);
            process (drifter, one);
        }
        ASSERT_TRUE (testing_support::allFinite (block));
    }

    EXPECT_EQ (counter.count(), 0u);
}

TEST (PitchShifter, SteadyBlocksAllocateNothing)
{
    kwfx::PitchShifter shifter;
    prepare (shifter, 48000.0, 256);
    setPlain (shifter, "shiftCoarse", 12.0f);
    auto buffer = stressBuffer (2, 256, 16u);
    process (shifter, buffer);
    const testing_support::ScopedAllocationCounter counter;
    for (int b = 0; b < 50; ++b)
        process (shifter, buffer);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (testing_support::allFinite (buffer));
}
TEST (PitchShifter, AResetInPartsOrCutShortBySwitchingBackSoundsAsIfTheLineHadNeverPlayed)
{
    // Two shifters with the same settings and blocks: one plays a signal, the other silence, so
    // only their lines differ (a reset keeps the line's delay setting, which both share).
    constexpr double rate = 48000.0;
    constexpr int block = 64;

    // The parts done while it rests before the switch brings it back (-1: until it says it is done).
    for (const auto partsBeforeTheSwitch : {0, 1, 5, -1})
    {
        kwfx::PitchShifter played, silent;
        for (auto* shifter : {&played, &silent})
        {
            prepare (*shifter, rate, block);
            setPlain (*shifter, "shiftCoarse", 5.0f);
            setPlain (*shifter, "delay", 100.0f); // the longest reads of the line
        }

        // More than the line holds, so every slot of it was written.
        auto before = stressBuffer (2, static_cast<int> (rate * 1.5), 31u);
        auto silence = makeBuffer (2, before.getNumSamples(), [] (int, int) { return 0.0f; });
        processInBlocks (played, before, block);
        processInBlocks (silent, silence, block);

        expectAResetInPartsSoundsAsAFreshLine (played, silent, partsBeforeTheSwitch, block, 32u);
    }
}

TEST (PitchDrifter, LeavingIdleSoundsAsIfTheLineHadNeverPlayedHoweverSoonItComes)
{
    // Two drifters with the same settings and random sequence: one plays a signal, the other
    // silence, so only their lines differ. Once idle, each block clears a part of the line; when
    // the depth comes back, what is left is cleared, and from then on both sound alike. The centre
    // lies past the line's end, so the reads sweep every slot of it, one second behind the writes.
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    const auto slots = 2 * (static_cast<int> (rate) + 2);
    const auto partsForTheLine =
        (slots + kwfx::LagrangeDelayLine<double>::slotsPerPart - 1) / kwfx::LagrangeDelayLine<double>::slotsPerPart;

    for (const auto idleBlocks : {1, 2, partsForTheLine / 2, partsForTheLine + 2})
    {
        kwfx::PitchDrifter played, silent;
        for (auto* drifter : {&played, &silent})
        {
            configure (*drifter, {300.0f, 0.01f, 0.5f});
            drifter->setRandomSeed (7);
            prepare (*drifter, rate, block);
        }

        auto signal = stressBuffer (2, static_cast<int> (rate * 1.2), 41u);
        auto silence = makeBuffer (2, signal.getNumSamples(), [] (int, int) { return 0.0f; });
        processInBlocks (played, signal, block);
        processInBlocks (silent, silence, block);

        // The 10 ms fade out, then the idle blocks.
        for (auto* drifter : {&played, &silent})
        {
            setPlain (*drifter, "paramLfoDepth", 0.0f);
            auto fade = stressBuffer (2, 480 + idleBlocks * block, 42u);
            processInBlocks (*drifter, fade, block);
            ASSERT_TRUE (drifter->isIdle());
            setPlain (*drifter, "paramLfoDepth", 300.0f);
        }

        auto back = stressBuffer (2, static_cast<int> (rate * 1.1), 43u);
        auto silentBack = back;
        processInBlocks (played, back, block);
        processInBlocks (silent, silentBack, block);
        EXPECT_TRUE (bitIdentical (back, silentBack, 2)) << idleBlocks << " idle blocks";
    }
}

TEST (PitchDrifter, DepthAndRateChangesFromAnotherThreadReachTheAudioPath)
{
    constexpr double rate = 48000.0;
    kwfx::PitchDrifter drifter;
    // Flat, and crossfading past the shortest threshold: once the changes stop, the delay lands
    // on the centre of the last values within the centre's glide and one crossfade.
    setText (drifter, "paramLfoShape", "Flat");
    setPlain (drifter, "paramCrossfadeAdjustThreshold", 1.0f);
    prepare (drifter, rate, 256);
    std::atomic<bool> changesDone{false};
    bool finite = true;

    const auto finished = testing_support::runWithWatchdog (
        [&]
        {
            std::thread changer (
                [&]
                {
                    for (int i = 0; i < 5000; ++i)
                    {
                        setPlain (drifter, "paramLfoDepth", static_cast<float> (i % 7) * 20.0f);
                        setPlain (drifter, "paramLfoRate", 0.05f + static_cast<float> (i % 11));
                    }
                    setPlain (drifter, "paramLfoDepth", 40.0f);
                    setPlain (drifter, "paramLfoRate", 1.0f);
                    changesDone = true;
                });

            while (!changesDone)
            {
                auto buffer = stressBuffer (2, 256, 21u);
                process (drifter, buffer);
                finite = finite && testing_support::allFinite (buffer);
            }

            changer.join();
        },
        20000);

    ASSERT_TRUE (finished);
    EXPECT_TRUE (finite);

    // The last values are taken by the next block; the centre glides to them over 10 ms, the
    // delay follows with a 10 ms crossfade, and from then on the output is the input delayed by
    // the centre of the last depth and rate.
    constexpr int settleLength = 4096, checkLength = 4096;
    auto buffer = makeBuffer (2, settleLength + checkLength,
                              [] (int ch, int i) { return static_cast<float> (std::sin (0.02 * i + ch)); });
    const auto input = buffer;
    processInBlocks (drifter, buffer, 256);
    EXPECT_FALSE (drifter.isIdle());

    const auto centre = centreFor (drifter, rate);
    juce::dsp::DelayLine<double, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line (48000);
    line.prepare ({rate, 256, 2});

    for (int i = 0; i < settleLength + checkLength; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            line.pushSample (ch, input.getSample (ch, i));
            const auto expected = static_cast<float> (line.popSample (ch, centre, true));
            if (i >= settleLength)
                ASSERT_NEAR (buffer.getSample (ch, i), expected, 1.0e-6f) << ch << " " << i;
        }
}
} // namespace

} // namespace pitch_node_tests
