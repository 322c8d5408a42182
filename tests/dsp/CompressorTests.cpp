#include "dsp/Compressor.h"
#include "dsp/Decibels.h"
#include "dsp/VolumeMeter.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace compressor_tests
{

namespace
{
using namespace node_testing;
using kwfx::Compressor;

constexpr double rate = 48000.0;

/** Expected gains in decibels from the textbook soft-knee curves (level L, threshold T, knee W,
    ratio R; all in dB), computed in double:
    compressor: 0 below T - W/2; (1/R - 1)(L - T) above T + W/2; (1/R - 1)(L - T + W/2)^2 / 2W between.
    expander:   (R - 1)(L - T) below T - W/2; 0 above T + W/2; (1 - R)(T - L + W/2)^2 / 2W between. */
double expectedGainDb (bool expander, double level, double threshold, double ratio, double knee)
{
    const auto L = 20.0 * std::log10 (level);
    const auto lowEdge = threshold - knee / 2.0;
    const auto highEdge = threshold + knee / 2.0;

    if (!expander)
    {
        if (L <= lowEdge)
            return 0.0;
        if (L >= highEdge)
            return (1.0 / ratio - 1.0) * (L - threshold);
        return (1.0 / ratio - 1.0) * std::pow (L - threshold + knee / 2.0, 2.0) / (2.0 * knee);
    }

    if (L <= lowEdge)
        return (ratio - 1.0) * (L - threshold);
    if (L >= highEdge)
        return 0.0;
    return (1.0 - ratio) * std::pow (threshold - L + knee / 2.0, 2.0) / (2.0 * knee);
}

Compressor::MonoCompressor makeChannel (bool expander, float threshold, float ratio, float knee)
{
    Compressor::MonoCompressor channel;
    channel.sampleRate = rate;
    channel.flags = expander ? Compressor::expander : 0;
    channel.setParameters (10.0f, 10.0f, 50.0f, threshold, ratio, knee);
    return channel;
}

double decibels (double gain) { return 20.0 * std::log10 (gain); }

TEST (Compressor, StaticCurveFollowsTheSoftKneeFormula)
{
    struct Case
    {
        const char* why;
        bool expander;
        float threshold, ratio, knee;
        double levelDb; // relative to the threshold
    };

    const Case cases[] = {
        {"hard knee, well below", false, -20.0f, 4.0f, 0.0f, -10.0},
        {"hard knee, just below", false, -20.0f, 4.0f, 0.0f, -0.01},
        {"hard knee, just above", false, -20.0f, 4.0f, 0.0f, 0.01},
        {"hard knee, 6 dB over", false, -20.0f, 4.0f, 0.0f, 6.0},
        {"hard knee, 30 dB over at 50:1", false, -30.0f, 50.0f, 0.0f, 30.0},
        {"wide knee, below its lower edge", false, -20.0f, 4.0f, 12.0f, -7.0},
        {"wide knee, inside below the threshold", false, -20.0f, 4.0f, 12.0f, -3.0},
        {"wide knee, at the threshold", false, -20.0f, 4.0f, 12.0f, 0.0},
        {"wide knee, inside above the threshold", false, -20.0f, 4.0f, 12.0f, 4.5},
        {"wide knee, above its upper edge", false, -20.0f, 4.0f, 12.0f, 9.0},
        {"ratio 1 never compresses", false, -20.0f, 1.0f, 12.0f, 10.0},
        {"expander, hard knee 12 dB below", true, -40.0f, 2.0f, 0.0f, -12.0},
        {"expander, hard knee just above", true, -40.0f, 2.0f, 0.0f, 0.01},
        {"expander, wide knee inside below", true, -40.0f, 3.0f, 20.0f, -4.0},
        {"expander, wide knee inside above", true, -40.0f, 3.0f, 20.0f, 6.0},
        {"expander, wide knee below its lower edge", true, -40.0f, 3.0f, 20.0f, -15.0},
        {"expander at ratio 1 passes a quiet level", true, -40.0f, 1.0f, 20.0f, -30.0},
    };

    for (const auto& c : cases)
    {
        const auto channel = makeChannel (c.expander, c.threshold, c.ratio, c.knee);
        const auto level = std::pow (10.0, (c.threshold + c.levelDb) / 20.0);
        const auto expected = expectedGainDb (c.expander, level, c.threshold, c.ratio, c.knee);
        const auto actual = decibels (channel.getGain (static_cast<float> (level)));
        EXPECT_NEAR (actual, expected, 1.0e-3) << c.why;
    }
}

TEST (Compressor, StaticCurveEdgesAreExact)
{
    // Hard knee: exactly 1 at the threshold level itself.
    const auto hard = makeChannel (false, -20.0f, 4.0f, 0.0f);
    EXPECT_EQ (hard.getGain (hard.thresholdLevel), 1.0f);
    EXPECT_EQ (hard.getGain (0.0f), 1.0f);

    // A wide knee at its lower edge is still exactly 1; a compressor never boosts.
    const auto wide = makeChannel (false, -20.0f, 4.0f, 12.0f);
    EXPECT_EQ (wide.getGain (wide.kneeLow), 1.0f);
    EXPECT_LT (wide.getGain (wide.kneeLow * 1.001f), 1.0f);

    // An expander gives 0 for a silent detector, even at ratio 1, and 1 above its knee.
    for (const auto ratio : {1.0f, 2.0f, 50.0f})
    {
        const auto expander = makeChannel (true, -40.0f, ratio, 10.0f);
        EXPECT_EQ (expander.getGain (0.0f), 0.0f) << ratio;
        EXPECT_EQ (expander.getGain (expander.kneeHigh), 1.0f) << ratio;
    }

    // Ratio 1 compressor: 1 everywhere, including inside a knee and far above it.
    const auto unity = makeChannel (false, -60.0f, 1.0f, 30.0f);
    for (const auto level : {0.0f, 1.0e-4f, 1.0e-3f, 0.5f, 1.0e6f})
        EXPECT_FLOAT_EQ (unity.getGain (level), 1.0f) << level;
}

//==============================================================================
std::unique_ptr<Compressor> makeCompressor (int flags, std::initializer_list<std::pair<const char*, float>> settings)
{
    auto compressor = std::make_unique<Compressor> (flags);

    for (const auto& [id, value] : settings)
        setPlain (*compressor, id, value);

    prepare (*compressor, rate, 4096);
    return compressor;
}

/** The per-sample half-life factor of a time in ms: exp(-ln 2 / (t / 1000 x fs)), 0 up to 0.001 ms. */
double coefficient (double milliseconds)
{
    return milliseconds > 0.001 ? std::exp (-std::log (2.0) / (milliseconds / 1000.0 * rate)) : 0.0;
}

TEST (Compressor, AppliedGainFollowsTheAttackAndReleaseTimeConstants)
{
    struct Case
    {
        const char* why;
        float attackMs, releaseMs;
    };

    const Case cases[] = {
        {"5 ms attack, 50 ms release", 5.0f, 50.0f},
        {"attack below 0.001 ms jumps to the target", 0.0005f, 20.0f},
        {"release of 0 returns at once", 2.0f, 0.0f},
    };

    constexpr float threshold = -20.0f, ratio = 4.0f;
    constexpr float loud = 0.5f, quiet = 0.01f; // about 14 dB over, 20 dB under the threshold
    constexpr int stepLength = 2400;

    for (const auto& c : cases)
    {
        // A peak-follower release of 0 makes the envelope the level itself, so only the gain
        // smoothing shapes the output.
        auto compressor = makeCompressor (0, {{"threshold", threshold},
                                              {"ratio", ratio},
                                              {"knee", 0.0f},
                                              {"attack", c.attackMs},
                                              {"release", c.releaseMs},
                                              {"pf_release", 0.0f}});

        auto buffer = makeBuffer (2, 2 * stepLength, [&] (int, int i) { return i < stepLength ? loud : quiet; });
        process (*compressor, buffer);

        const auto target = std::pow (loud / std::pow (10.0, threshold / 20.0), 1.0 / ratio - 1.0);
        const auto a = coefficient (c.attackMs);
        const auto r = coefficient (c.releaseMs);
        double gain = 1.0;

        for (int i = 0; i < 2 * stepLength; ++i)
        {
            // g[n] = (g[n-1] - t) c + t with c the attack factor while falling, the release factor while rising.
            const auto t = i < stepLength ? target : 1.0;
            gain = (gain - t) * (gain <= t ? r : a) + t;
            const auto in = i < stepLength ? loud : quiet;

            ASSERT_NEAR (buffer.getSample (0, i), in * gain, 1.0e-4 * in) << c.why << ", sample " << i;
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << c.why << ", sample " << i;
        }
    }
}

TEST (Compressor, ASilentDetectorLetsThePeakFollowerDecayAtItsRelease)
{
    // A click on the key, then a silent key under a steady main signal. With gain smoothing that
    // jumps (attack and release 0) and a hard knee, each output sample is the main signal times
    // the curve's gain for the detector level: (env / T)^(1/R - 1) while env lies over T.
    constexpr float peakReleaseMs = 3.0f, threshold = -60.0f, ratio = 4.0f, main = 0.5f;
    constexpr int length = 1000;
    auto compressor = makeCompressor (Compressor::externalSidechain, {{"pf_release", peakReleaseMs},
                                                                      {"attack", 0.0f},
                                                                      {"release", 0.0f},
                                                                      {"threshold", threshold},
                                                                      {"ratio", ratio},
                                                                      {"knee", 0.0f}});
    auto buffer = makeBuffer (4, length,
                              [] (int ch, int i)
                              {
                                  if (ch < 2)
                                      return main;
                                  return i == 0 ? (ch == 2 ? 0.8f : -0.4f) : 0.0f;
                              });
    process (*compressor, buffer);

    // A rising level is taken at once; then env[n] = env[n-1] x p.
    const auto p = coefficient (peakReleaseMs);
    const auto thresholdLevel = std::pow (10.0, threshold / 20.0);

    for (const auto [ch, click] : {std::pair{0, 0.8}, std::pair{1, 0.4}})
        for (int n = 0; n < length; ++n)
        {
            const auto envelope = click * std::pow (p, n);
            if (envelope <= thresholdLevel)
                break;

            const auto expected = main * std::pow (envelope / thresholdLevel, 1.0 / ratio - 1.0);
            ASSERT_NEAR (buffer.getSample (ch, n), expected, 1.0e-4 * expected) << "channel " << ch << ", sample " << n;
        }
}

TEST (Compressor, MakeUpGainRampsOverTenMillisecondsOfSamples)
{
    for (const auto sampleRate : {44100.0, 48000.0, 96000.0})
    {
        Compressor compressor (0);
        setPlain (compressor, "threshold", 0.0f); // the signal stays far below: no compression
        prepare (compressor, sampleRate, 8192);

        constexpr float gainDb = 6.0f;
        setPlain (compressor, "gain", gainDb);
        constexpr float in = 0.01f;
        auto buffer = makeBuffer (2, 8192, [] (int, int) { return in; });
        process (compressor, buffer);

        const auto steps = static_cast<int> (std::floor (0.01 * sampleRate));
        const auto target = std::pow (10.0, gainDb / 20.0);

        for (int i = 0; i < 8192; ++i)
        {
            const auto expected = i + 1 < steps ? 1.0 + (target - 1.0) * (i + 1) / steps : target;
            // The ramp accumulates its step in single precision: 1e-4 relative, far below one step.
            ASSERT_NEAR (buffer.getSample (0, i), in * expected, 1.0e-4 * in) << sampleRate << " Hz, sample " << i;
        }
    }
}

TEST (Compressor, NoRampRightAfterPrepareOrReset)
{
    constexpr float in = 0.01f;
    const auto target = static_cast<float> (std::pow (10.0, 6.0 / 20.0));

    // Set before prepareToPlay: the first sample already has the full gain.
    auto compressor = makeCompressor (0, {{"threshold", 0.0f}, {"gain", 6.0f}});
    auto buffer = makeBuffer (2, 16, [] (int, int) { return in; });
    process (*compressor, buffer);
    EXPECT_NEAR (buffer.getSample (0, 0), in * target, 1.0e-6);

    // A reset in the middle of a ramp lands on the target at once.
    setPlain (*compressor, "gain", -6.0f);
    buffer = makeBuffer (2, 16, [] (int, int) { return in; });
    process (*compressor, buffer);
    compressor->reset();
    buffer = makeBuffer (2, 16, [] (int, int) { return in; });
    process (*compressor, buffer);
    EXPECT_NEAR (buffer.getSample (0, 0), in / target, 1.0e-6);
}

TEST (Compressor, ABurstOnTheKeyAttenuatesAQuietMainSignal)
{
    constexpr float threshold = -20.0f, ratio = 10.0f;
    auto compressor = makeCompressor (
        Compressor::externalSidechain | Compressor::reductionOutput | Compressor::withMix,
        {{"threshold", threshold}, {"ratio", ratio}, {"attack", 0.0f}, {"release", 0.0f}, {"pf_release", 0.0f}});

    constexpr int burstStart = 100, burstEnd = 300;
    const auto main = [] (int i) { return 0.001f * std::sin (0.05f * static_cast<float> (i)) + 0.002f; };
    const auto inBurst = [] (int i) { return i >= burstStart && i < burstEnd; };
    auto buffer = makeBuffer (4, 400, [&] (int ch, int i) { return ch < 2 ? main (i) : (inBurst (i) ? 1.0f : 0.0f); });
    process (*compressor, buffer);

    // A key at 0 dBFS, 20 dB over the threshold at 10:1, gives (1 / T)^(1/R - 1).
    const auto burstGain = std::pow (1.0 / std::pow (10.0, threshold / 20.0), 1.0 / ratio - 1.0);

    for (int i = 0; i < 400; ++i)
    {
        const auto expectedGain = inBurst (i) ? burstGain : 1.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_NEAR (buffer.getSample (ch, i), main (i) * expectedGain, 1.0e-4 * main (i)) << "sample " << i;
            ASSERT_NEAR (buffer.getSample (ch + 2, i), 1.0 / expectedGain, 1.0e-4 / expectedGain) << "sample " << i;
        }
    }
}

TEST (Compressor, MixZeroIsTheIdentityWhateverTheMakeUpGain)
{
    auto compressor = makeCompressor (Compressor::externalSidechain | Compressor::reductionOutput | Compressor::withMix,
                                      {{"mix", 0.0f}, {"gain", 24.0f}, {"threshold", -60.0f}, {"ratio", 50.0f}});
    const auto input = stressBuffer (4, 4096, 11u);
    auto buffer = input;
    processInBlocks (*compressor, buffer, 256);
    EXPECT_TRUE (bitIdentical (buffer, input, 2));
}

TEST (Compressor, SidechainDebugPutsTheRightKeyOnTheRightOutput)
{
    constexpr float threshold = -20.0f, ratio = 4.0f;
    auto compressor =
        makeCompressor (Compressor::externalSidechain | Compressor::reductionOutput | Compressor::withMix,
                        {{"threshold", threshold}, {"ratio", ratio}, {"attack", 0.0f}, {"pf_release", 0.0f}});
    setText (*compressor, "sidechainDebug", "On");

    constexpr float key = 0.5f, in = 0.25f;
    auto buffer = makeBuffer (4, 64, [] (int ch, int) { return ch < 2 ? in : key; });
    process (*compressor, buffer);

    const auto gain = std::pow (key / std::pow (10.0, threshold / 20.0), 1.0 / ratio - 1.0);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_NEAR (buffer.getSample (0, i), in * gain, 1.0e-5) << "left stays compressed";
        EXPECT_EQ (buffer.getSample (1, i), key) << "right carries the key";
        EXPECT_NEAR (buffer.getSample (3, i), 1.0 / gain, 1.0e-4) << "the right gain state still runs";
    }
}

TEST (Compressor, BypassFadesToDryReadsNoReductionAndSurvivesAReset)
{
    constexpr int flags = Compressor::reductionOutput | Compressor::withBypass | Compressor::withMix;
    auto compressor = makeCompressor (flags, {{"threshold", -40.0f}, {"ratio", 20.0f}, {"attack", 0.0f}});
    setText (*compressor, "bypass", "On");

    // The wet part fades out over floor(10 ms x fs) samples.
    constexpr float in = 0.5f;
    auto buffer = makeBuffer (4, 1024, [] (int, int) { return in; });
    process (*compressor, buffer);
    EXPECT_LT (buffer.getSample (0, 0), in);
    for (int i = 480; i < 1024; ++i)
        ASSERT_EQ (buffer.getSample (0, i), in) << "sample " << i;

    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (buffer.getSample (2, i), 1.0f) << "a bypassed compressor shows no reduction";

    // A graph reset must not bring the wet signal back while the bypass is on.
    compressor->reset();
    buffer = makeBuffer (4, 256, [] (int, int) { return in; });
    process (*compressor, buffer);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (0, i), in) << "after reset, sample " << i;
}

TEST (Compressor, AnExpanderClosedToSilenceShowsAFiniteReduction)
{
    auto compressor = makeCompressor (Compressor::reductionOutput | Compressor::expander,
                                      {{"threshold", 0.0f}, {"ratio", 50.0f}, {"attack", 0.0f}});
    auto buffer = makeBuffer (4, 64, [] (int ch, int i) { return ch < 2 && i < 32 ? 1.0e-3f : 0.0f; });
    process (*compressor, buffer);

    // (1e-3)^49 underflows to a gain of 0, and a silent detector gives exactly 0.
    for (int i = 0; i < 64; ++i)
        for (int ch = 2; ch < 4; ++ch)
            ASSERT_EQ (buffer.getSample (ch, i), kwfx::VolumeMeter::largestReduction) << "sample " << i;
}

TEST (Compressor, FlagsDecideBusesAndParameters)
{
    struct Case
    {
        int flags;
        int inputs, outputs;
        std::vector<juce::String> ids;
    };

    const std::vector<juce::String> always{"attack", "release", "pf_release", "threshold", "ratio", "knee", "gain"};
    const auto with = [&] (std::vector<juce::String> front, std::vector<juce::String> back = {})
    {
        front.insert (front.end(), always.begin(), always.end());
        front.insert (front.end(), back.begin(), back.end());
        return front;
    };

    const Case cases[] = {
        {0, 1, 1, with ({})},
        {11, 2, 2, with ({"sidechainDebug"}, {"mix"})},
        {4, 1, 1, with ({"bypass"})},
        {31, 2, 2, with ({"bypass", "sidechainDebug"}, {"mix"})},
    };

    for (const auto& c : cases)
    {
        Compressor compressor (c.flags);
        EXPECT_EQ (compressor.getBusCount (true), c.inputs) << c.flags;
        EXPECT_EQ (compressor.getBusCount (false), c.outputs) << c.flags;

        std::vector<juce::String> ids;
        for (auto* p : compressor.getParameters())
            ids.push_back (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
        EXPECT_EQ (ids, c.ids) << c.flags;
    }
}

TEST (Compressor, SkewedRangesPutTheirStatedValueAtMidTravel)
{
    // A JUCE skew s maps proportion p to start + (end - start) p^(1/s).
    struct Case
    {
        const char* id;
        double start, end, skew, midValue;
    };

    const Case cases[] = {
        {"attack", 0.0, 500.0, 0.43067655, 100.0},
        {"release", 0.0, 2000.0, 0.43067655, 400.0},
        {"pf_release", 0.0, 500.0, 0.43067655, 100.0},
        {"ratio", 1.0, 50.0, 0.40903395, 10.0},
        {"knee", 0.0, 100.0, 0.5, 25.0},
        {"threshold", -80.0, 0.0, 1.0, -40.0},
    };

    Compressor compressor (0);
    for (const auto& c : cases)
    {
        auto& p = parameter (compressor, c.id);
        const auto computed = c.start + (c.end - c.start) * std::pow (0.5, 1.0 / c.skew);
        EXPECT_NEAR (computed, c.midValue, 1.0e-3 * std::abs (c.end - c.start)) << c.id;
        EXPECT_NEAR (p.convertFrom0to1 (0.5f), computed, 1.0e-4 * std::abs (c.end - c.start)) << c.id;
    }

    EXPECT_EQ (parameter (compressor, "attack").getCurrentValueAsText(), "10.000");
    EXPECT_EQ (parameter (compressor, "gain").getCurrentValueAsText(), "0.000");
    setText (compressor, "gain", "+11.772");
    EXPECT_NEAR (plain (compressor, "gain"), 11.772f, 1.0e-3f);
    EXPECT_EQ (parameter (compressor, "gain").getCurrentValueAsText(), "+11.772");
}

TEST (Compressor, SilenceAfterCompressionKeepsTheRecoveryAndTheReductionOutput)
{
    // One compressor hears true silence between two loud passages (once its detector and gain
    // come to rest, it skips its per-sample work); its twin hears a 1e-30 hiss there, which keeps
    // it on the full path. Audio and reduction outputs may differ by the hiss alone.
    struct Case
    {
        int flags;
        float release;
        const char* why;
    };
    const Case cases[] = {
        {0, 40.0f, "plain compressor, key from the input"},
        {Compressor::externalSidechain | Compressor::reductionOutput | Compressor::withMix, 60.0f,
         "keyed, with reduction output and mix"},
    };
    constexpr int passage = 4096, silence = 96000, blockSize = 256;
    constexpr float hiss = 1.0e-30f;

    for (const auto& c : cases)
    {
        const auto settings = {std::pair{"threshold", -30.0f}, std::pair{"ratio", 6.0f},
                               std::pair{"release", c.release}, std::pair{"pf_release", 5.0f}, std::pair{"gain", 4.0f}};
        auto quiet = makeCompressor (c.flags, settings);
        auto hissing = makeCompressor (c.flags, settings);
        // A twin of the quiet one without the reduction output (whose forecast is never silent)
        // tells when their detectors and gains rest.
        auto resting = makeCompressor (c.flags & ~Compressor::reductionOutput, settings);
        const auto channels = quiet->getTotalNumInputChannels();
        const auto length = 2 * passage + silence;
        const auto inSilence = [] (int i) { return i >= passage && i < passage + silence; };
        const auto signal = [] (int ch, int i) { return static_cast<float> (0.7 * std::sin (0.021 * i + 0.5 * ch)); };
        auto a = makeBuffer (channels, length, [&] (int ch, int i) { return inSilence (i) ? 0.0f : signal (ch, i); });
        auto b =
            makeBuffer (channels, length,
                        [&] (int ch, int i) { return inSilence (i) ? (i % 2 == 0 ? hiss : -hiss) : signal (ch, i); });
        auto twin = a;

        const juce::ScopedNoDenormals noDenormals; // as the plug-in runs its nodes

        for (const auto [start, count] :
             {std::pair{0, passage}, std::pair{passage, silence}, std::pair{passage + silence, passage}})
        {
            for (auto [node, buffer] :
                 {std::pair{quiet.get(), &a}, std::pair{hissing.get(), &b}, std::pair{resting.get(), &twin}})
            {
                juce::AudioBuffer<float> part (buffer->getArrayOfWritePointers(), channels, start, count);
                processInBlocks (*node, part, blockSize);
            }

            // By the end of the silence the quiet one has come to rest.
            if (start == passage)
                EXPECT_EQ (resting->forecastNextBlock(), kwfx::Processor::Forecast::silentOnSilence) << c.why;
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            float worst = 0.0f;
            for (int i = 0; i < length; ++i)
                worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
            EXPECT_LE (worst, 1.0e-6f) << c.why << ", channel " << ch;
        }
    }
}

/** A compressor run on every block against its twin, which leaves out each block whose input is
    silent while it forecasts silence on silence, standing zeros in for its output (as a graph
    does): a loud passage, a long silence (with an optional change made half way through it) and a
    quiet passage, where a gain or a ramp left behind shows in every sample. */
struct LeftOutRun
{
    int blocksLeftOut = 0;
    bool identical = false;
};

LeftOutRun runLeavingOutSilentBlocks (int flags, std::initializer_list<std::pair<const char*, float>> settings,
                                      const char* changedId = nullptr, float changedTo = 0.0f)
{
    constexpr int blockSize = 256, loud = 16 * blockSize, silence = 40 * blockSize, quiet = 16 * blockSize;
    auto everyBlock = makeCompressor (flags, settings);
    auto shortcut = makeCompressor (flags, settings);
    const auto channels = std::max (everyBlock->getTotalNumInputChannels(), everyBlock->getTotalNumOutputChannels());
    const auto length = loud + 2 * silence + quiet;
    const auto input = [] (int ch, int i)
    {
        const auto level = i < loud ? 0.7f : i >= loud + 2 * silence ? 0.01f : 0.0f;
        return ch < 2 && level > 0.0f ? level * static_cast<float> (std::sin (0.021 * i + 0.5 * ch)) : 0.0f;
    };
    auto expected = makeBuffer (channels, length, input);
    auto actual = makeBuffer (channels, length, input);
    const juce::ScopedNoDenormals noDenormals;
    LeftOutRun result;

    for (int start = 0; start < length; start += blockSize)
    {
        if (start == loud + silence && changedId != nullptr)
            for (auto* node : {everyBlock.get(), shortcut.get()})
                setPlain (*node, changedId, changedTo);

        juce::AudioBuffer<float> full (expected.getArrayOfWritePointers(), channels, start, blockSize);
        juce::AudioBuffer<float> block (actual.getArrayOfWritePointers(), channels, start, blockSize);
        process (*everyBlock, full);

        auto silentInput = true;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                silentInput = silentInput && block.getSample (ch, i) == 0.0f;

        if (silentInput && shortcut->forecastNextBlock() == kwfx::Processor::Forecast::silentOnSilence)
        {
            block.clear();
            ++result.blocksLeftOut;
        }
        else
        {
            process (*shortcut, block);
        }
    }

    result.identical = bitIdentical (actual, expected, channels);
    return result;
}

TEST (Compressor, ABlockLeftOutOnItsSilentForecastSoundsAsOneThatRan)
{
    // A change made while both rest on silence must not be lost or delayed by a left-out block.
    struct Case
    {
        const char* why;
        int flags;
        const char* changedId;
        float changedTo;
        bool leftOut; // whether blocks are left out at all
    };
    // Ratio 1.001 holds a sine of 0.7 about 0.026 dB down; with a release of 2 s each step back
    // towards 1 is below half a float step there, so the gain rests short of 1 until the release
    // shortens.
    const Case cases[] = {
        {"nothing changes: rest is left out", 0, nullptr, 0.0f, true},
        {"a shorter release lets a gain held by rounding recover", 0, "release", 10.0f, true},
        {"a new make-up gain ramps in the silence", 0, "gain", 6.0f, true},
        {"the mix ramps in the silence", Compressor::withMix, "mix", 0.25f, true},
        {"the reduction output is never silent", Compressor::reductionOutput, nullptr, 0.0f, false},
    };

    for (const auto& c : cases)
    {
        const auto run = runLeavingOutSilentBlocks (
            c.flags,
            {{"threshold", -30.0f}, {"ratio", 1.001f}, {"attack", 0.0f}, {"release", 2000.0f}, {"pf_release", 0.0f}},
            c.changedId, c.changedTo);
        EXPECT_EQ (run.blocksLeftOut > 0, c.leftOut) << c.why;
        EXPECT_TRUE (run.identical) << c.why;
    }
}

TEST (Compressor, EveryCurveComesToRestOnSilenceWhereItsLeftOutBlocksSoundAsRun)
{
    // At rest on silence a compressor's gain is the curve's gain for a level of 0: 1 below the
    // knee, 0 for an expander. Whatever the curve, the node must forecast silence there (or its
    // blocks are never left out) and only there (or a left-out block loses a move of the gain).
    struct Case
    {
        float threshold, ratio, knee;
    };
    const Case cases[] = {{-20.0f, 4.0f, 0.0f}, {-60.0f, 1.0f, 30.0f},  {-40.0f, 50.0f, 10.0f}, {0.0f, 2.0f, 24.0f},
                          {-80.0f, 2.0f, 0.0f}, {-20.0f, 4.0f, 100.0f}, {-6.0f, 1.5f, 100.0f}};

    for (const auto expander : {false, true})
        for (const auto& c : cases)
        {
            const auto run =
                runLeavingOutSilentBlocks (expander ? Compressor::expander : 0, {{"threshold", c.threshold},
                                                                                 {"ratio", c.ratio},
                                                                                 {"knee", c.knee},
                                                                                 {"attack", 1.0f},
                                                                                 {"release", 10.0f},
                                                                                 {"pf_release", 1.0f}});
            const auto why = juce::String (expander ? "expander " : "compressor ") + juce::String (c.threshold) +
                             " dB, " + juce::String (c.ratio) + ":1, knee " + juce::String (c.knee) + " dB";
            EXPECT_GT (run.blocksLeftOut, 0) << why;
            EXPECT_TRUE (run.identical) << why;
        }
}

TEST (Compressor, OutputStaysFiniteAndTheAudioPathAllocatesNothing)
{
    auto compressor = makeCompressor (31, {});
    auto input = stressBuffer (4, 256, 5u);
    juce::AudioBuffer<float> buffer (4, 256);
    bool finite = true;

    auto run = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // Parameters by index and normalised value: a look-up by ID would allocate in the test.
            for (int p = 0; p < compressor->getParameters().size(); ++p)
                compressor->getParameters()[p]->setValueNotifyingHost (static_cast<float> ((b * 7 + p * 3) % 11) /
                                                                       10.0f);

            buffer.makeCopyOf (input, true);
            process (*compressor, buffer);
            finite = finite && testing_support::allFinite (buffer);
        }
    };

    run (10);
    const testing_support::ScopedAllocationCounter counter;
    run (300);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (finite);
}
} // namespace

TEST (Compressor, BlocksFollowThePerSampleStepExactlyAcrossBlockBoundaries)
{
    // The block loop holds each channel's detector and applied gain in locals and stores them at
    // the end of the block; the result must be the per-sample step run on one state throughout:
    // out = in (1 - m) + in a g m and reduction 1 / a, with a from advance on the key.
    constexpr int flags = Compressor::externalSidechain | Compressor::reductionOutput | Compressor::withMix;
    auto compressor = makeCompressor (flags, {{"threshold", -20.0f},
                                              {"ratio", 4.0f},
                                              {"knee", 6.0f},
                                              {"attack", 3.0f},
                                              {"release", 80.0f},
                                              {"pf_release", 20.0f},
                                              {"gain", 3.0f},
                                              {"mix", 0.6f}});
    Compressor::MonoCompressor reference[2];

    for (auto& channel : reference)
    {
        channel.sampleRate = rate;
        channel.setParameters (plain (*compressor, "attack"), plain (*compressor, "release"),
                               plain (*compressor, "pf_release"), plain (*compressor, "threshold"),
                               plain (*compressor, "ratio"), plain (*compressor, "knee"));
    }

    const auto m = plain (*compressor, "mix");
    const auto g = kwfx::decibelsToGain (plain (*compressor, "gain"));
    constexpr int length = 20000;
    // A key that swells through the knee and beyond, with a silent stretch, on a steady main signal.
    auto buffer =
        makeBuffer (4, length,
                    [] (int ch, int i)
                    {
                        if (ch < 2)
                            return static_cast<float> (0.5 * std::sin (0.013 * i + ch));
                        const auto swell = 0.9 * std::abs (std::sin (0.0007 * i + 0.4 * ch));
                        return i > 9000 && i < 11000 ? 0.0f : static_cast<float> (swell * std::sin (0.05 * i));
                    });
    const auto input = buffer;

    std::mt19937 random (5);
    std::uniform_int_distribution<int> blockLengths (1, 700);

    for (int start = 0; start < length;)
    {
        const auto count = std::min (blockLengths (random), length - start);
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 4, start, count);
        processInBlocks (*compressor, part, count);
        start += count;
    }

    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto in = input.getSample (ch, i);
            const auto a = reference[ch].advance (input.getSample (ch + 2, i));
            ASSERT_EQ (buffer.getSample (ch, i), in * (1.0f - m) + in * a * g * m) << "sample " << i;
            ASSERT_EQ (buffer.getSample (ch + 2, i), Compressor::reductionFor (a)) << "sample " << i;
        }
}

} // namespace compressor_tests
