#include "bridge/LinearRamp.h"
#include "dsp/Compressor.h"
#include "dsp/Decibels.h"
#include "dsp/WideVectors.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace compressor_vector_path_tests
{

// The compressor works a block out a piece at a time, with its gain curve in vector code of our own
// log2 and exp2. These tests hold it to the per-sample law it replaced: the curve to the library
// formula within a stated bound, and the block path to the per-sample step bit for bit.

namespace
{
using namespace node_testing;
using kwfx::Compressor;

constexpr double rate = 48000.0;

/** Runs a test body with the AVX2 builds allowed or not, and allows them again afterwards. */
struct ScopedWideVectors
{
    explicit ScopedWideVectors (bool allowed) { kwfx::wideVectors::setAllowed (allowed); }
    ~ScopedWideVectors() { kwfx::wideVectors::setAllowed (true); }
};

/** The gain curve as the node worked it out per sample before, through the library's pow, log2
    and exp2, from the channel's own settings: 20 log10 and 10^(d/20) in their base-2 forms. */
float libraryFormulaGain (const Compressor::MonoCompressor& c, float x)
{
    constexpr float decibelsPerOctave = 6.0205999f;  // 20 log10(2)
    constexpr float octavesPerDecibel = 0.16609640f; // log2(10) / 20
    constexpr float floor = kwfx::silenceFloorDecibels;
    const auto kneeDecibels = [=] (float level)
    { return level > 0.0f ? std::max (decibelsPerOctave * std::log2 (level), floor) : floor; };
    const auto kneeGain = [=] (float decibels)
    { return decibels > floor ? std::exp2 (decibels * octavesPerDecibel) : 0.0f; };

    if ((c.flags & Compressor::expander) == 0)
    {
        if (c.kneeLow >= x)
            return 1.0f;
        if (x >= c.kneeHigh)
            return std::pow (x * c.inverseThreshold, c.inverseRatio - 1.0f);
        const auto over = kneeDecibels (x) - c.thresholdDb + c.kneeDb / 2.0f;
        return kneeGain ((c.inverseRatio - 1.0f) * over * over / (2.0f * c.kneeDb));
    }

    if (x == 0.0f)
        return 0.0f;
    if (c.kneeLow >= x)
        return std::pow (x * c.inverseThreshold, c.ratio - 1.0f);
    if (x >= c.kneeHigh)
        return 1.0f;
    const auto under = c.thresholdDb - kneeDecibels (x) + c.kneeDb / 2.0f;
    return kneeGain ((1.0f - c.ratio) * under * under / (2.0f * c.kneeDb));
}

/** The slope of the curve in dB of gain per dB of level (L, T, W, R in dB):
    compressor 0 below T - W/2, (1/R - 1)(L - T + W/2) / W in the knee, 1/R - 1 above;
    expander R - 1 below, (R - 1)(T - L + W/2) / W in the knee, 0 above. */
double curveSlope (bool expander, double level, double threshold, double ratio, double knee)
{
    const auto low = threshold - knee / 2.0, high = threshold + knee / 2.0;

    if (!expander)
        return level <= low ? 0.0 : level >= high ? 1.0 / ratio - 1.0 : (1.0 / ratio - 1.0) * (level - low) / knee;

    return level <= low ? ratio - 1.0 : level >= high ? 0.0 : (ratio - 1.0) * (high - level) / knee;
}

double ulpOf (double value)
{
    const auto magnitude = static_cast<float> (std::abs (value));
    return static_cast<double> (std::nextafter (magnitude, INFINITY)) - magnitude;
}

Compressor::MonoCompressor makeChannel (bool expander, float threshold, float ratio, float knee)
{
    Compressor::MonoCompressor channel;
    channel.sampleRate = rate;
    channel.flags = expander ? Compressor::expander : 0;
    channel.setParameters (10.0f, 10.0f, 50.0f, threshold, ratio, knee);
    return channel;
}
} // namespace

TEST (CompressorVectorPath, CurveKeepsToTheLibraryFormulaWithinItsBound)
{
    // The bound follows from where the two differ. Our log2 is within 3 units in the last place
    // (the library's within 1), so a level's decibels, or the decibels over the threshold, may move
    // by 4 units of their own size, and the gain in decibels by that times the curve's slope. Then
    // the gain's decibels are rounded once more, and our exp2 is within 2 units: in all,
    //   |dB(new) - dB(library)| <= 4 ulp(|L| + |T|) |slope| + 4 ulp(dB(library)),
    // and 4 units of 2^-24 besides. A gain the library gives below the smallest normal float (an
    // expander's deepest, or its subnormal result) may be 0 or that gain: they differ by less than
    // the smallest normal float.
    std::vector<float> levels;
    for (int i = 0; i <= 24000; ++i)
        levels.push_back (std::pow (10.0f, (-200.0f + 240.0f * static_cast<float> (i) / 24000.0f) / 20.0f));
    for (const auto subnormal : {1.0e-45f, 1.0e-41f, 3.0e-39f, 1.1e-38f})
        levels.push_back (subnormal);
    levels.push_back (0.0f);

    for (const auto wide : vectorBuilds())
    {
        const ScopedWideVectors scope (wide);

        for (const auto expander : {false, true})
            for (const auto threshold : {-80.0f, -30.0f, -6.0f, 0.0f})
                for (const auto ratio : {1.0f, 4.0f, 50.0f})
                    for (const auto knee : {0.0f, 6.0f, 100.0f})
                    {
                        const auto channel = makeChannel (expander, threshold, ratio, knee);
                        std::vector<float> gains (levels.size());
                        channel.getGains (levels.data(), gains.data(), static_cast<int> (levels.size()));

                        // The AVX2 build rounds every step as the baseline one does.
                        if (wide)
                        {
                            const ScopedWideVectors baseline (false);
                            std::vector<float> baselineGains (levels.size());
                            channel.getGains (levels.data(), baselineGains.data(), static_cast<int> (levels.size()));
                            ASSERT_EQ (std::memcmp (gains.data(), baselineGains.data(), sizeof (float) * gains.size()),
                                       0)
                                << expander << " " << threshold << " " << ratio << " " << knee;
                        }

                        for (size_t i = 0; i < levels.size(); ++i)
                        {
                            const auto x = levels[i];
                            const auto expected = libraryFormulaGain (channel, x);
                            const auto why = [&]
                            {
                                return ::testing::Message() << (expander ? "expander" : "compressor") << ", T "
                                                            << threshold << ", R " << ratio << ", W " << knee
                                                            << ", level " << x << (wide ? ", AVX2" : ", baseline");
                            };

                            // The vector loop and a single level give the same gain, bit for bit.
                            ASSERT_EQ (gains[i], channel.getGain (x)) << why();

                            // A silent detector: exactly 1, or an expander's 0.
                            if (x == 0.0f)
                            {
                                ASSERT_EQ (gains[i], expected) << why();
                                continue;
                            }

                            if (expected < std::numeric_limits<float>::min())
                            {
                                ASSERT_LE (std::abs (gains[i] - expected), std::numeric_limits<float>::min()) << why();
                                continue;
                            }

                            const auto levelDb = 20.0 * std::log10 (static_cast<double> (x));
                            const auto gainDb = 20.0 * std::log10 (static_cast<double> (expected));
                            const auto slope = curveSlope (expander, levelDb, threshold, ratio, knee);
                            const auto boundDb =
                                4.0 * ulpOf (std::abs (levelDb) + std::abs (threshold)) * std::abs (slope) +
                                4.0 * ulpOf (gainDb);
                            const auto boundRelative = boundDb * std::log (10.0) / 20.0 + 4.0 * std::ldexp (1.0, -24);
                            ASSERT_LE (std::abs (static_cast<double> (gains[i]) / expected - 1.0), boundRelative)
                                << why();
                        }
                    }
    }
}

TEST (CompressorVectorPath, CurveEdgesAndUnusualLevelsAreTheLibraryFormulasExactly)
{
    // Where the formula gives exactly 1 or 0 the vector curve does too; infinite and undefined
    // levels, and levels whose ratio to the threshold overflows, take the library's own functions.
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    const float unusual[] = {infinity, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max(),
                             3.0e35f};

    for (const auto wide : vectorBuilds())
    {
        const ScopedWideVectors scope (wide);

        for (const auto expander : {false, true})
            for (const auto ratio : {1.0f, 4.0f, 50.0f})
                for (const auto knee : {0.0f, 6.0f, 100.0f})
                {
                    const auto channel = makeChannel (expander, -80.0f, ratio, knee);
                    const float edges[] = {0.0f, channel.kneeLow, channel.kneeHigh, channel.kneeLow * 0.5f,
                                           channel.kneeHigh * 2.0f};

                    for (const auto x : edges)
                    {
                        const auto expected = libraryFormulaGain (channel, x);
                        if (expected == 0.0f || expected == 1.0f)
                            EXPECT_EQ (channel.getGain (x), expected)
                                << expander << " " << ratio << " " << knee << " level " << x;
                    }

                    // In the middle of a run, so the vector loop meets them among ordinary levels.
                    std::vector<float> levels (40, 0.01f);
                    for (size_t i = 0; i < std::size (unusual); ++i)
                        levels[7 + 5 * i] = unusual[i];

                    std::vector<float> gains (levels.size());
                    channel.getGains (levels.data(), gains.data(), static_cast<int> (levels.size()));

                    for (size_t i = 0; i < levels.size(); ++i)
                    {
                        const auto expected = libraryFormulaGain (channel, levels[i]);
                        if (std::isnan (expected))
                            EXPECT_TRUE (std::isnan (gains[i])) << levels[i];
                        else if (levels[i] != 0.01f)
                            EXPECT_EQ (gains[i], expected)
                                << expander << " " << ratio << " " << knee << " level " << levels[i];
                    }
                }
    }
}

namespace
{
/** Noise that swells through the knee and beyond, with transients, stretches of silence on the key
    alone and on everything, and short bursts of NaN and infinity on the key. */
juce::AudioBuffer<float> testSignal (int numChannels, int length, bool withBursts)
{
    std::mt19937 random (17);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);

    return makeBuffer (numChannels, length,
                       [&] (int ch, int i)
                       {
                           const auto noise = unit (random);
                           const auto silentAll = i >= 30000 && i < 42000;
                           const auto isKey = ch >= 2 || numChannels == 2;

                           if (silentAll || (isKey && i >= 12000 && i < 24000))
                               return 0.0f;

                           if (withBursts && isKey && i >= 5000 && i < 5003)
                               return ch % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.5f;

                           // An infinite key holds a follower at infinity from then on: near the end.
                           if (withBursts && isKey && i >= length - 2000 && i < length - 1998)
                               return std::numeric_limits<float>::infinity();

                           const auto swell = 0.02 + 0.9 * std::abs (std::sin (0.0004 * i + 0.3 * ch));
                           const auto transient = i % 4000 < 20 ? 3.0 : 1.0;
                           return static_cast<float> (swell * transient * noise);
                       });
}

struct RenderCase
{
    const char* why;
    int flags;
    std::vector<std::pair<const char*, float>> settings;
    bool moveRamps;
};

const RenderCase renderCases[] = {
    {"the Dynamics form: key, reduction output, mix, soft knee",
     Compressor::externalSidechain | Compressor::reductionOutput | Compressor::withMix,
     {{"threshold", -27.0f},
      {"ratio", 2.3f},
      {"knee", 31.4f},
      {"attack", 0.25f},
      {"release", 21.8f},
      {"pf_release", 0.77f},
      {"gain", 5.2f},
      {"mix", 0.8f}},
     false},
    {"the exciter form: key from the input, hard knee",
     0,
     {{"threshold", -30.8f},
      {"ratio", 4.0f},
      {"knee", 0.0f},
      {"attack", 0.0f},
      {"release", 22.0f},
      {"pf_release", 100.0f},
      {"gain", 28.0f}},
     false},
    {"an expander with its reduction output and bypass",
     Compressor::reductionOutput | Compressor::expander | Compressor::withBypass,
     {{"threshold", -20.0f},
      {"ratio", 3.0f},
      {"knee", 6.0f},
      {"attack", 1.0f},
      {"release", 40.0f},
      {"pf_release", 5.0f}},
     false},
    {"make-up and mix ramping while the key is keyed",
     Compressor::externalSidechain | Compressor::reductionOutput | Compressor::withMix,
     {{"threshold", -40.0f},
      {"ratio", 50.0f},
      {"knee", 6.0f},
      {"attack", 2.0f},
      {"release", 1.0f},
      {"pf_release", 0.01f}},
     true},
};

/** The per-sample step on a pair of channels as the node set them, and the output formula
    out = in (1 - m) + in a g m with the reduction 1 / a (see reductionFor). */
struct PerSampleReference
{
    Compressor::MonoCompressor channels[2];
    kwfx::LinearRamp makeup{1.0f}, wet{1.0f};
};
} // namespace

TEST (CompressorVectorPath, BlocksFollowThePerSampleStepBitForBit)
{
    // Every block size that matters, and blocks of random sizes, on both vector builds; the
    // reference is the per-sample step (whose curve is the node's own), one sample at a time.
    constexpr int length = 48000;
    const int blockSizes[] = {1, 37, 64, 113, 512, 4096, 0}; // 0: random sizes from 1 to 700

    for (const auto wide : vectorBuilds())
        for (const auto flushDenormals : {false, true})
            for (const auto& c : renderCases)
                for (const auto blockSize : blockSizes)
                {
                    const ScopedWideVectors scope (wide);
                    // Flushed as the plug-in runs its nodes: followers and gains then come to rest, so
                    // the shortcuts for silence run too.
                    std::unique_ptr<juce::ScopedNoDenormals> flushing;
                    if (flushDenormals)
                        flushing = std::make_unique<juce::ScopedNoDenormals>();

                    auto compressor = std::make_unique<Compressor> (c.flags);
                    for (const auto& [id, value] : c.settings)
                        setPlain (*compressor, id, value);
                    prepare (*compressor, rate, 4096);

                    const auto numChannels =
                        2 * std::max (compressor->getBusCount (true), compressor->getBusCount (false));
                    const auto keyOffset = (c.flags & Compressor::externalSidechain) != 0 ? 2 : 0;
                    auto buffer = testSignal (numChannels, length, true);
                    const auto input = buffer;

                    PerSampleReference reference;
                    for (auto& channel : reference.channels)
                    {
                        channel.sampleRate = rate;
                        channel.flags = c.flags;
                        channel.setParameters (plain (*compressor, "attack"), plain (*compressor, "release"),
                                               plain (*compressor, "pf_release"), plain (*compressor, "threshold"),
                                               plain (*compressor, "ratio"), plain (*compressor, "knee"));
                    }

                    const auto hasMix = (c.flags & Compressor::withMix) != 0;
                    const auto rampLength = kwfx::LinearRamp::lengthFor (rate, 0.01);
                    reference.makeup.reset (rampLength);
                    reference.wet.reset (rampLength);
                    reference.makeup.setCurrentAndTargetValue (kwfx::decibelsToGain (plain (*compressor, "gain")));
                    reference.wet.setCurrentAndTargetValue (hasMix ? plain (*compressor, "mix") : 1.0f);

                    std::mt19937 random (3);
                    std::uniform_int_distribution<int> randomLength (1, 700);
                    int moves = 0;

                    for (int start = 0; start < length;)
                    {
                        const auto count = std::min (blockSize > 0 ? blockSize : randomLength (random), length - start);

                        // Ramps start at block starts, as a host's parameter changes do.
                        if (c.moveRamps && start >= 2000 * (moves + 1))
                        {
                            ++moves;
                            const auto gainDb = moves % 2 == 0 ? 3.0f : 9.0f;
                            const auto mix = moves % 2 == 0 ? 0.3f : 0.9f;
                            setPlain (*compressor, "gain", gainDb);
                            setPlain (*compressor, "mix", mix);
                            reference.makeup.setTargetValue (kwfx::decibelsToGain (plain (*compressor, "gain")));
                            reference.wet.setTargetValue (plain (*compressor, "mix"));
                        }

                        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), numChannels, start, count);
                        process (*compressor, part);

                        for (int i = start; i < start + count; ++i)
                        {
                            const auto m = reference.wet.getNextValue();
                            const auto g = reference.makeup.getNextValue();

                            for (int ch = 0; ch < 2; ++ch)
                            {
                                const auto a = reference.channels[ch].advance (input.getSample (keyOffset + ch, i));
                                const auto in = input.getSample (ch, i);
                                const auto expected = in * (1.0f - m) + in * a * g * m;
                                const auto actual = buffer.getSample (ch, i);
                                ASSERT_TRUE (actual == expected || (std::isnan (actual) && std::isnan (expected)))
                                    << c.why << ", block " << blockSize << (wide ? ", AVX2" : "") << ", channel " << ch
                                    << ", sample " << i << ": " << actual << " for " << expected;

                                if ((c.flags & Compressor::reductionOutput) != 0)
                                    ASSERT_EQ (buffer.getSample (2 + ch, i), Compressor::reductionFor (a))
                                        << c.why << ", block " << blockSize << ", sample " << i;
                            }
                        }

                        start += count;
                    }
                }
}

TEST (CompressorVectorPath, RendersStayWithinTheCurveBoundOfTheLibraryFormula)
{
    // The whole node against the per-sample law with the library's curve, on signals without NaN
    // or infinity (with them, the bit-for-bit test above holds). The smoothing only averages
    // targets, so the applied gains keep the curve's relative bound (1e-5 covers these settings
    // with room to spare), and so does the output's compressed part.
    constexpr int length = 48000;

    for (const auto& c : renderCases)
        for (const auto blockSize : {1, 64, 512, 4096})
        {
            auto compressor = std::make_unique<Compressor> (c.flags);
            for (const auto& [id, value] : c.settings)
                setPlain (*compressor, id, value);
            prepare (*compressor, rate, 4096);

            const auto numChannels = 2 * std::max (compressor->getBusCount (true), compressor->getBusCount (false));
            const auto keyOffset = (c.flags & Compressor::externalSidechain) != 0 ? 2 : 0;
            auto buffer = testSignal (numChannels, length, false);
            const auto input = buffer;
            processInBlocks (*compressor, buffer, blockSize);

            Compressor::MonoCompressor reference[2];
            for (auto& channel : reference)
            {
                channel.sampleRate = rate;
                channel.flags = c.flags;
                channel.setParameters (plain (*compressor, "attack"), plain (*compressor, "release"),
                                       plain (*compressor, "pf_release"), plain (*compressor, "threshold"),
                                       plain (*compressor, "ratio"), plain (*compressor, "knee"));
            }

            const auto m = (c.flags & Compressor::withMix) != 0 ? plain (*compressor, "mix") : 1.0f;
            const auto g = kwfx::decibelsToGain (plain (*compressor, "gain"));
            float level[2] = {0.0f, 0.0f}, gain[2] = {1.0f, 1.0f};

            for (int i = 0; i < length; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    level[ch] = reference[ch].followPeak (level[ch], input.getSample (keyOffset + ch, i));
                    gain[ch] = reference[ch].smoothGain (gain[ch], libraryFormulaGain (reference[ch], level[ch]));
                    const auto in = static_cast<double> (input.getSample (ch, i));
                    const auto expected = in * (1.0 - m) + in * gain[ch] * g * m;
                    ASSERT_NEAR (buffer.getSample (ch, i), expected, 1.0e-5 * std::abs (in) * (1.0 + g))
                        << c.why << ", block " << blockSize << ", channel " << ch << ", sample " << i;
                }
        }
}

TEST (CompressorVectorPath, ASilentKeyAtRestHoldsTheGainWhileTheMainSignalPlays)
{
    // With the detectors and gains at rest and a silent key, the node only applies the held gain;
    // its twin hears a 1e-30 hiss on the key, which keeps it on the full path. Their outputs and
    // states agree to the hiss alone.
    constexpr int flags = Compressor::externalSidechain | Compressor::reductionOutput | Compressor::withMix;
    const auto settings = {std::pair{"threshold", -30.0f}, std::pair{"ratio", 6.0f},       std::pair{"release", 1.0f},
                           std::pair{"attack", 0.5f},      std::pair{"pf_release", 0.01f}, std::pair{"gain", 4.0f},
                           std::pair{"mix", 0.7f}};
    constexpr int length = 60000, keyedUntil = 20000;
    constexpr float hiss = 1.0e-30f;

    for (const auto expander : {false, true})
    {
        auto held = std::make_unique<Compressor> (flags | (expander ? Compressor::expander : 0));
        auto hissing = std::make_unique<Compressor> (flags | (expander ? Compressor::expander : 0));
        // A twin of the held one without the reduction output (whose forecast is never silent)
        // tells when their detectors and gains rest.
        auto resting = std::make_unique<Compressor> ((flags & ~Compressor::reductionOutput) |
                                                     (expander ? Compressor::expander : 0));
        for (auto* node : {held.get(), hissing.get(), resting.get()})
        {
            for (const auto& [id, value] : settings)
                setPlain (*node, id, value);
            prepare (*node, rate, 512);
        }

        const auto main = [] (int ch, int i) { return static_cast<float> (0.4 * std::sin (0.01 * i + ch)); };
        const auto key = [] (int ch, int i) { return static_cast<float> (0.9 * std::sin (0.003 * i + ch)); };
        auto a = makeBuffer (4, length,
                             [&] (int ch, int i) {
                                 return ch < 2 ? main (ch, i) : i < keyedUntil ? key (ch, i) : 0.0f;
                             });
        auto b =
            makeBuffer (4, length,
                        [&] (int ch, int i) {
                            return ch < 2 ? main (ch, i) : i < keyedUntil ? key (ch, i) : (i % 2 == 0 ? hiss : -hiss);
                        });

        auto twin = a;
        const juce::ScopedNoDenormals noDenormals; // as the plug-in runs its nodes
        processInBlocks (*held, a, 512);
        processInBlocks (*hissing, b, 512);
        processInBlocks (*resting, twin, 512);

        // The held path was taken: the detector and gain came to rest on the silent key (the gain
        // where its smoothing's rounding no longer moves it).
        EXPECT_EQ (resting->forecastNextBlock(), kwfx::Processor::Forecast::silentOnSilence) << expander;

        for (int ch = 0; ch < 2; ++ch)
        {
            for (const auto channel : {ch, ch + 2})
            {
                float worst = 0.0f;
                for (int i = 0; i < length; ++i)
                    worst = std::max (worst, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
                EXPECT_LE (worst, 1.0e-6f) << (expander ? "expander" : "compressor") << ", channel " << channel;
            }
        }
    }
}

} // namespace compressor_vector_path_tests
