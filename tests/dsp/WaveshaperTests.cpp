/*
 * Checks the waveshaper node, and a MultiProcessor holding three of them, against double-precision
 * reference formulas. Each test builds a fresh node and sets its parameters through configure. It
 * then prepares the node at 48 kHz, processes stereo buffers and compares the output with
 * expectedOutput. expectedOutput reads the node's own stored parameter values, so parameter
 * resolution is not counted as error. Further tests cover bit-for-bit agreement between the
 * baseline and wide vector builds, the 480-sample linear ramps of gains, shape, mix and topology,
 * and preset text parsing. The last ones check that steady and crossfading processing allocates
 * nothing and that changes from another thread leave the output finite.
 */
#include "dsp/MultiProcessor.h"
#include "dsp/Waveshaper.h"
#include "dsp/WideVectors.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace waveshaper_tests
{

namespace
{
using namespace node_testing;

// Every node here is prepared at this rate, which makes rampLength the length of both the
// parameter ramps and the topology crossfade.
constexpr double rate = 48000.0;
constexpr int rampLength = 480; // floor(10 ms x 48 kHz)

/** The curves as written, in double precision: the node's single-precision approximations must
    stay within curveTolerance of these. */
double exactCurve (int curve, double v, double u)
{
    // The curve index is compared with the node's own enum constants; any other index, off
    // included, falls through to the identity.
    switch (curve)
    {
    case kwfx::Waveshaper::hardClip:
        // The shape is the clip level: with v = 0.5 an input of 1.0 gives 0.5 and -1.0 gives -0.5.
        return std::clamp (u, -v, v);
    case kwfx::Waveshaper::cubic:
    {
        // b is the output limit beyond |u| = 1. At v = 0, b = 2/3 and the inner curve is u -
        // u^3/3; at v = 1, b = 1 and the curve is u itself, a plain clip. At u = 1 the inner curve
        // gives 1 + (b - 1) = b, so the pieces join.
        const auto b = v / 3.0 + 2.0 / 3.0;
        return u > 1.0 ? b : (u < -1.0 ? -b : u + (b - 1.0) * u * u * u);
    }
    case kwfx::Waveshaper::arctan:
    {
        // k runs from 0.01 at shape 0 to 3.1415928 at shape 1. Dividing by k keeps the slope at
        // zero equal to 1, so the output tends to (pi/2) / k for large inputs.
        const auto k = v * 3.1315928 + 0.01;
        return std::atan (k * u) / k;
    }
    case kwfx::Waveshaper::tanh:
    {
        // k runs from 0.01 at shape 0 to 2.0 at shape 1, giving unit slope at zero and a limit of
        // 1 / k, which is 0.5 at shape 1.
        const auto k = v * 1.99 + 0.01;
        return std::tanh (k * u) / k;
    }
    default:
        return u;
    }
}

/** 1e-5 absolute up to unit magnitude, relative beyond it (where single precision itself is
    coarser than 1e-5). */
double curveTolerance (double expected) { return 1.0e-5 * std::max (1.0, std::abs (expected)); }

// Decibels to linear amplitude: dB (6.0) is about 1.995 and dB (-20.0) is 0.1.
double dB (double decibels) { return std::pow (10.0, decibels / 20.0); }

// wet is a plain 0..1 fraction here; the parameter's text shows it in percent.
struct ShaperSettings
{
    const char* type;
    float shape;
    float preGain;
    float postGain;
    float wet;
};

// Sets only values; callers prepare afterwards, so a node configured before prepare starts at
// these values instead of ramping to them.
void configure (kwfx::Waveshaper& shaper, const ShaperSettings& s)
{
    setText (shaper, "type", s.type);
    setPlain (shaper, "shape", s.shape);
    setPlain (shaper, "pregain", s.preGain);
    setPlain (shaper, "postgain", s.postGain);
    setPlain (shaper, "wetMix", s.wet);
}

/** What one shaper with these settings (parameters at rest) makes of one sample, from the
    formula: x (1 - w) + q f(p x) w, with the parameters' stored plain values. */
double expectedOutput (kwfx::Waveshaper& shaper, double x)
{
    const auto curve = shaper.getTypeParameter().getIndex();

    // Off bypasses gains and mix alike, so the dry sample is returned whatever wet is.
    if (curve == kwfx::Waveshaper::off)
        return x;

    // The shape is clamped to [0, 1] as in the bit-for-bit test. All four values are read back
    // from the parameters, not taken from the settings, so their stored resolution is part of the
    // reference.
    const double p = plain (shaper, "pregain"), v = std::clamp (plain (shaper, "shape"), 0.0f, 1.0f),
                 q = plain (shaper, "postgain"), w = plain (shaper, "wetMix");
    // Example, the Tanh wet-mix case with p = 2, v = 1 (k = 2), q = 1, w = 0.25 and x = 0.5: 0.5 x
    // 0.75 + tanh (2) / 2 x 0.25 = 0.375 + 0.1205, about 0.4955.
    return x * (1.0 - w) + q * exactCurve (curve, v, p * x) * w;
}

TEST (Waveshaper, CurvesFollowTheirFormulas)
{
    struct Case
    {
        ShaperSettings settings;
        float input;
        double expected;
        const char* why;
    };

    // Worked first case: 6 dB of pre gain lifts 1.0 to about 1.995, which the 0.5 clip level cuts
    // to 0.5.
    const Case cases[] = {
        {{"Hard Clip", 0.5f, float (dB (6.0)), 1.0f, 1.0f}, 1.0f, 0.5, "the shape is the clip level"},
        {{"Hard Clip", 0.5f, float (dB (6.0)), 1.0f, 1.0f}, -1.0f, -0.5, "clipping is symmetric"},
        {{"Hard Clip", 0.5f, 1.0f, 1.0f, 1.0f}, 0.3f, 0.3, "below the level the signal passes"},
        {{"Cubic", 0.0f, 1.0f, 1.0f, 1.0f}, 0.5f, 0.5 - 0.125 / 3.0, "shape 0 is u - u^3/3"},
        {{"Cubic", 0.0f, 1.0f, 1.0f, 1.0f}, 2.0f, 2.0 / 3.0, "shape 0 limits at 2/3"},
        {{"Cubic", 1.0f, 1.0f, 1.0f, 1.0f}, 0.7f, 0.7, "shape 1 is a plain clip at 1"},
        {{"Cubic", 1.0f, 1.0f, 1.0f, 1.0f}, -3.0f, -1.0, "shape 1 is a plain clip at -1"},
        {{"Arctan", 1.0f, 1.0f, 1.0f, 1.0f}, 0.5f, std::atan (3.1415928 * 0.5) / 3.1415928, "shape 1 factor pi"},
        {{"Arctan", 0.0f, 1.0f, 1.0f, 1.0f}, 0.5f, std::atan (0.01 * 0.5) / 0.01, "shape 0 is nearly linear"},
        {{"Arctan", 1.0f, 1.0f, 1.0f, 1.0f}, 1.0e4f, std::atan (3.1415928e4) / 3.1415928, "towards the limit pi/2 / k"},
        {{"Tanh", 1.0f, 1.0f, 1.0f, 1.0f}, 0.25f, std::tanh (2.0 * 0.25) / 2.0, "shape 1 factor 2"},
        {{"Tanh", 0.0f, 1.0f, 1.0f, 1.0f}, -3.0f, std::tanh (0.01 * -3.0) / 0.01, "shape 0 is nearly linear"},
        {{"Tanh", 1.0f, 1.0f, 1.0f, 1.0f}, 50.0f, 0.5, "limit 1 / k"},
        {{"Arctan", 0.44436f, float (dB (17.05)), float (dB (-10.01)), 1.0f},
         0.2f,
         dB (-10.01) * std::atan ((0.44436 * 3.1315928 + 0.01) * dB (17.05) * 0.2) / (0.44436 * 3.1315928 + 0.01),
         "pre and post gains around the curve"},
        {{"Tanh", 1.0f, 2.0f, 1.0f, 0.25f},
         0.5f,
         0.5 * 0.75 + std::tanh (2.0 * 2.0 * 0.5) / 2.0 * 0.25,
         "wet mix blends dry and shaped"},
    };

    for (const auto& c : cases)
    {
        // A fresh node per case, configured before prepare, so all 64 samples must already sit at
        // the settled value.
        kwfx::Waveshaper shaper;
        configure (shaper, c.settings);
        prepare (shaper, rate, 64);

        // Channel 1 carries the negated input; every curve is odd, so its output must be exactly
        // the negation.
        auto buffer = makeBuffer (2, 64, [&] (int ch, int) { return ch == 0 ? c.input : -c.input; });
        process (shaper, buffer);

        // The stored gains differ from the typed ones by the parameter's resolution; the case's
        // expectation is checked against the formula with the stored values too.
        EXPECT_NEAR (expectedOutput (shaper, c.input), c.expected, 1.0e-5 * std::max (1.0, std::abs (c.expected)))
            << c.why;

        for (int i = 0; i < 64; ++i)
        {
            EXPECT_NEAR (buffer.getSample (0, i), c.expected, curveTolerance (c.expected)) << c.why;
            EXPECT_NEAR (buffer.getSample (1, i), -c.expected, curveTolerance (c.expected)) << c.why << " (odd)";
        }
    }
}

TEST (Waveshaper, EveryCurveStaysWithinToleranceOfTheExactOneAcrossItsRange)
{
    // Dense sweeps through the knees and far into the limits, at every shape the modes use.
    const char* types[] = {"Hard Clip", "Cubic", "Arctan", "Tanh"};
    // Both ends of the shape range, plus values in between.
    const float shapes[] = {0.0f, 0.1f, 0.44436f, 0.5f, 0.7620165f, 1.0f};
    // t steps by 2 / 40000, so channel 0 moves 0.004 per sample across [-80, 80], and channel 1 (2
    // t^3) is far finer near zero.
    constexpr int numSamples = 40001;
    constexpr float range = 80.0f;

    for (const auto* type : types)
        for (const auto shape : shapes)
        {
            kwfx::Waveshaper shaper;
            configure (shaper, {type, shape, 1.0f, 1.0f, 1.0f});
            // Prepared for the whole sweep, so it is processed as a single block.
            prepare (shaper, rate, numSamples);

            auto input = makeBuffer (2, numSamples,
                                     [] (int ch, int i)
                                     {
                                         const auto t = static_cast<float> (i) / (numSamples - 1) * 2.0f - 1.0f;
                                         // Channel 1 sweeps the small values finely.
                                         return ch == 0 ? t * range : t * t * t * 2.0f;
                                     });
            // The copy is processed in place; input stays untouched for computing the reference.
            auto output = input;
            process (shaper, output);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < numSamples; ++i)
                {
                    const auto expected = expectedOutput (shaper, input.getSample (ch, i));
                    // ASSERT stops at the first miss instead of reporting thousands of samples.
                    ASSERT_NEAR (output.getSample (ch, i), expected, curveTolerance (expected))
                        << type << " shape " << shape << " input " << input.getSample (ch, i);
                }
        }
}

TEST (Waveshaper, BothBuildsShapeEverySampleAsTheCurveFunctionBitForBit)
{
    // The sample loops have a baseline and a wide build; at rest each sample must be exactly
    // x (1 - w) + (q w) f(p x) with f the node's own curve function, on noise, huge values, tiny
    // values, NaNs and infinities, in blocks of any size. While the ramps move the two builds must
    // agree bit for bit.
    const ShaperSettings cases[] = {
        {"Hard Clip", 0.7f, 2.0f, 0.9f, 1.0f},
        {"Cubic", 0.44436f, 3.0f, 1.2f, 0.8f},
        {"Arctan", 0.33f, 1.0f, 0.99885f, 1.0f},
        {"Tanh", 0.7620165f, 5.0f, 0.5f, 0.6f},
    };
    // Sizes of 1, odd counts and powers of two, so some blocks are shorter than, and some not a
    // multiple of, a wider vector step.
    const int sizes[] = {1, 7, 64, 333, 512, 4096};
    // Within each stretch of 97 positions, residue 3 is NaN, 5 is +inf, 7 is -inf and 11 is 3e38;
    // every other position is 0, which the input generator replaces with a sine.
    const auto special = [] (int i)
    {
        switch (i % 97)
        {
        case 3:
            return std::numeric_limits<float>::quiet_NaN();
        case 5:
            return std::numeric_limits<float>::infinity();
        case 7:
            return -std::numeric_limits<float>::infinity();
        case 11:
            return 3.0e38f;
        default:
            return 0.0f;
        }
    };

    // The list of builds available here; with only one, the cross-build comparison below is
    // skipped.
    const auto builds = vectorBuilds();

    for (const auto& settings : cases)
        for (const auto size : sizes)
        {
            const auto input = makeBuffer (2, size,
                                           [&] (int ch, int i)
                                           {
                                               // Indexing by i + ch puts the special values at
                                               // different sample positions in the two channels.
                                               const auto s = special (i + ch);
                                               return s != 0.0f ? s : std::sin (0.37f * i + ch) * 4.0f;
                                           });
            juce::AudioBuffer<float> outputs[2];

            for (const auto wide : builds)
            {
                // A global switch, set before the node is built and prepared so the whole run uses
                // one build.
                kwfx::wideVectors::setAllowed (wide);
                kwfx::Waveshaper shaper;
                configure (shaper, settings);
                prepare (shaper, rate, size);

                // At rest: against the formula, sample by sample.
                auto steady = input;
                process (shaper, steady);
                const auto curve = shaper.getTypeParameter().getIndex();
                // The ramps follow the stored values.
                const auto stored = [&] (const char* id)
                { return dynamic_cast<juce::AudioParameterFloat&> (parameter (shaper, id)).get(); };
                // The single-precision stored values, so the reference uses the same operands as
                // the node.
                const auto p = stored ("pregain"), q = stored ("postgain"), w = stored ("wetMix");
                const auto v = std::clamp (stored ("shape"), 0.0f, 1.0f);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < size; ++i)
                    {
                        const auto x = input.getSample (ch, i);
                        // q w is grouped as in the stated formula x (1 - w) + (q w) f(p x);
                        // regrouping could change the rounding and fail the memcmp.
                        const auto expected =
                            x * (1.0f - w) + (q * w) * kwfx::Waveshaper::shapeSample (curve, v, p * x);
                        const auto got = steady.getSample (ch, i);
                        // NaNs match by class, since payloads may differ; every other value must
                        // match bit for bit, so +0 and -0 count as different.
                        EXPECT_TRUE ((std::isnan (expected) && std::isnan (got)) ||
                                     std::memcmp (&expected, &got, sizeof got) == 0)
                            << settings.type << " size " << size << (wide ? " wide" : "") << " sample " << i << ": "
                            << got << " vs " << expected;
                    }

                // Moving: every ramp retargeted at once.
                setPlain (shaper, "pregain", p * 0.5f);
                // The shape is mirrored and the wet value moved too, so all four ramps are in
                // motion within the same block.
                setPlain (shaper, "shape", 1.0f - v);
                setPlain (shaper, "postgain", q * 1.5f);
                setPlain (shaper, "wetMix", 1.0f - w * 0.5f);
                // Slot 0 holds the baseline's ramping output and slot 1 the wide build's.
                outputs[wide ? 1 : 0] = input;
                process (shaper, outputs[wide ? 1 : 0]);
            }

            if (builds.size() < 2)
                continue;

            int at = 0;
            auto same = true;
            // Scans both channels and stops at the first pair that differs.
            for (int ch = 0; ch < 2 && same; ++ch)
                for (at = 0; at < size && same; ++at)
                {
                    const auto a = outputs[0].getSample (ch, at), b = outputs[1].getSample (ch, at);
                    same = (std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof a) == 0;
                }
            EXPECT_TRUE (same) << settings.type << " size " << size << ": the builds differ while ramping";
        }

    // Leaves the wide build allowed for the tests that follow.
    kwfx::wideVectors::setAllowed (true);
}

TEST (Waveshaper, OffAndWetZeroLeaveTheSignalExactlyAsItWas)
{
    // Off with full wet and big gains, and each curve at wet 0 (one with post gain 0): all must
    // pass the dry signal unchanged.
    const ShaperSettings cases[] = {
        {"Off", 0.3f, 15.0f, 0.1f, 1.0f},    {"Hard Clip", 0.1f, 15.0f, 0.1f, 0.0f},
        {"Cubic", 0.0f, 15.0f, 15.0f, 0.0f}, {"Arctan", 1.0f, 15.0f, 0.0f, 0.0f},
        {"Tanh", 0.5f, 15.0f, 3.0f, 0.0f},
    };

    for (const auto& settings : cases)
    {
        kwfx::Waveshaper shaper;
        configure (shaper, settings);
        prepare (shaper, rate, 256);

        const auto input = makeBuffer (2, 256, [] (int ch, int i) { return std::sin (0.05f * i + ch) * 2.0f; });
        auto output = input;
        process (shaper, output);

        // An exact comparison of both channels, not a tolerance.
        EXPECT_TRUE (bitIdentical (input, output, 2)) << settings.type << " wet " << settings.wet;
    }
}

TEST (Waveshaper, GainsShapeAndMixRampOverTenMilliseconds)
{
    // Hard clip at level 1 with a small input is linear, so the output shows the ramps directly.
    kwfx::Waveshaper shaper;
    // Hard clip at level 1 with an input of 0.01 and pre gains up to about 2 never reaches the
    // clip, so the output is 0.01 x p.
    configure (shaper, {"Hard Clip", 1.0f, 1.0f, 1.0f, 1.0f});
    prepare (shaper, rate, 1024);

    // Set after prepare, so the node ramps from 1 towards the new value instead of starting at it.
    setPlain (shaper, "pregain", 2.0f);
    auto buffer = makeBuffer (2, 1024, [] (int, int) { return 0.01f; });
    process (shaper, buffer);

    // The stored target, which can differ from 2.0 by the parameter's resolution.
    const auto target = plain (shaper, "pregain");

    for (int i = 0; i < 1024; ++i)
    {
        // A linear ramp reaches sample i + 1 of its 480 steps at sample i.
        const auto p = i < rampLength ? 1.0 + (target - 1.0) * (i + 1) / rampLength : target;
        // Worked: at i = 0, p = 1 + (target - 1) / 480; at i = 479 it has reached target and stays
        // there.
        EXPECT_NEAR (buffer.getSample (0, i), 0.01 * p, 1.0e-6) << i;
    }
}

TEST (Waveshaper, OffLeavesTheRampsWhereTheyWere)
{
    kwfx::Waveshaper shaper;
    configure (shaper, {"Hard Clip", 1.0f, 1.0f, 1.0f, 1.0f});
    prepare (shaper, rate, 256);

    // While off, a new pre gain and a long stretch of audio: the ramp must not move.
    setText (shaper, "type", "Off");
    // While Off, 20 blocks of 256 samples (5120, more than ten ramp lengths) pass with a new pre
    // gain pending.
    setPlain (shaper, "pregain", 4.0f);
    for (int b = 0; b < 20; ++b)
    {
        auto buffer = makeBuffer (2, 256, [] (int, int) { return 0.01f; });
        process (shaper, buffer);
    }

    // Once the curve is back on, the ramp starts from 1: sample 0 is one step in, and sample 255
    // is 256 steps of 480.
    setText (shaper, "type", "Hard Clip");
    auto buffer = makeBuffer (2, 256, [] (int, int) { return 0.01f; });
    process (shaper, buffer);

    const auto target = plain (shaper, "pregain");
    EXPECT_NEAR (buffer.getSample (0, 0), 0.01 * (1.0 + (target - 1.0) / rampLength), 1.0e-6);
    EXPECT_NEAR (buffer.getSample (0, 255), 0.01 * (1.0 + (target - 1.0) * 256 / rampLength), 1.0e-6);
}

TEST (Waveshaper, PresetTextsSetTheirValues)
{
    struct Case
    {
        const char* id;
        const char* text;
        double expected;
    };

    // Gains take signed decibel texts, shape takes a plain number and wetMix takes percent, so
    // "38" becomes 0.38.
    const Case cases[] = {
        {"pregain", "+14.03", dB (14.03)},
        {"postgain", "-22.56", dB (-22.56)},
        {"pregain", "+24.00", dB (24.0)},
        {"shape", "1.0000000", 1.0},
        {"shape", "0.7620165", 0.7620165},
        {"wetMix", "38", 0.38},
        {"wetMix", "100", 1.0},
    };

    for (const auto& c : cases)
    {
        kwfx::Waveshaper shaper;
        setText (shaper, c.id, c.text);
        // 2e-6 absolute up to 1 and relative above it, for the dB-to-linear conversion.
        EXPECT_NEAR (plain (shaper, c.id), c.expected, 2.0e-6 * std::max (1.0, c.expected)) << c.id << " " << c.text;
    }

    kwfx::Waveshaper shaper;
    // A new node starts at shape 1 with the type Off.
    EXPECT_EQ (parameter (shaper, "shape").getCurrentValueAsText(), "1.0000000");
    EXPECT_EQ (parameter (shaper, "type").getCurrentValueAsText(), "Off");
    setPlain (shaper, "wetMix", 0.45f);
    EXPECT_EQ (parameter (shaper, "wetMix").getCurrentValueAsText(), "45");
    EXPECT_EQ (parameter (shaper, "wetMix").getLabel(), "% wet");
}

//==============================================================================
using MultiWaveshaper = kwfx::MultiProcessor<kwfx::Waveshaper, 3>;

// Three different curves, gains and partial wet mixes, so series and parallel give clearly
// different outputs.
const ShaperSettings childSettings[3] = {
    {"Arctan", 1.0f, float (dB (14.03)), float (dB (-9.35)), 0.38f},
    {"Tanh", 0.44436f, float (dB (17.05)), float (dB (-10.01)), 0.45f},
    {"Cubic", 0.7620165f, float (dB (24.0)), float (dB (-22.56)), 0.29f},
};

void configureChildren (MultiWaveshaper& multi)
{
    for (int i = 0; i < 3; ++i)
        configure (multi.getProcessor (i), childSettings[i]);
}

// A slow sine of amplitude 0.8, with channel 1 offset by 0.7 rad.
double sineInput (int ch, int i) { return 0.8 * std::sin (0.013 * i + 0.7 * ch); }

TEST (MultiProcessor, NamesItsChildrenAndPassesTagsDown)
{
    MultiWaveshaper multi;
    multi.setName ("multiWaveshaper");
    multi.setTag ("Saturate");

    // The children come back in index order and point at the same nodes getProcessor returns.
    const auto children = multi.getChildren();
    ASSERT_EQ (children.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (children[i], &multi.getProcessor (i));
        // Each child's name is the parent's name with its index appended.
        EXPECT_EQ (children[i]->getName(), "multiWaveshaper.processors[" + juce::String (i) + "]");
        EXPECT_EQ (children[i]->getTag(), "Saturate");
    }

    // A new MultiProcessor starts in Series.
    EXPECT_EQ (parameter (multi, "paramConfiguration").getCurrentValueAsText(), "Series");
    EXPECT_EQ (parameter (multi, "paramConfiguration").getName (100), "Configuration");
}

TEST (MultiProcessor, SeriesIsThreePassesAndParallelTheAverageOfThreeShapers)
{
    for (const auto* configuration : {"Series", "Parallel"})
    {
        MultiWaveshaper multi;
        configureChildren (multi);
        setText (multi, "paramConfiguration", configuration);
        prepare (multi, rate, 256);

        auto buffer = makeBuffer (2, 256, [] (int ch, int i) { return float (sineInput (ch, i)); });
        process (multi, buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                const auto x = sineInput (ch, i);
                double expected;

                // Series feeds child 0 into 1 into 2; Parallel averages the three children, each
                // given the same dry input.
                if (juce::String (configuration) == "Series")
                    expected = expectedOutput (
                        multi.getProcessor (2),
                        expectedOutput (multi.getProcessor (1), expectedOutput (multi.getProcessor (0), x)));
                else
                    expected =
                        (expectedOutput (multi.getProcessor (0), x) + expectedOutput (multi.getProcessor (1), x) +
                         expectedOutput (multi.getProcessor (2), x)) /
                        3.0;

                // 2e-5 allows for single-precision error built up over three shapers.
                ASSERT_NEAR (buffer.getSample (ch, i), expected, 2.0e-5) << configuration << " sample " << i;
            }
    }
}

// Averaging three identical outputs must give one child's output.
TEST (MultiProcessor, ParallelWithThreeIdenticalChildrenEqualsOneChild)
{
    MultiWaveshaper multi;
    kwfx::Waveshaper single;
    for (int i = 0; i < 3; ++i)
        configure (multi.getProcessor (i), childSettings[0]);
    configure (single, childSettings[0]);
    setText (multi, "paramConfiguration", "Parallel");
    prepare (multi, rate, 128);
    prepare (single, rate, 128);

    auto a = makeBuffer (2, 128, [] (int ch, int i) { return float (sineInput (ch, i)); });
    auto b = a;
    process (multi, a);
    process (single, b);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            EXPECT_NEAR (a.getSample (ch, i), b.getSample (ch, i), 1.0e-6);
}

TEST (MultiProcessor, ATopologySwitchCrossfadesFromSeriesToParallelInTenMilliseconds)
{
    constexpr int blockSize = 128;
    constexpr int total = 1024;

    MultiWaveshaper multi;
    configureChildren (multi);
    prepare (multi, rate, blockSize);

    // One block in series, then the switch; blocks of 128 split the 480-sample ramp unevenly.
    auto buffer = makeBuffer (2, total, [] (int ch, int i) { return float (sineInput (ch, i)); });
    // Views over buffer's own memory, so both parts are processed in place and checked in buffer.
    juce::AudioBuffer<float> first (buffer.getArrayOfWritePointers(), 2, 0, blockSize);
    process (multi, first);
    setText (multi, "paramConfiguration", "Parallel");
    juce::AudioBuffer<float> rest (buffer.getArrayOfWritePointers(), 2, blockSize, total - blockSize);
    // The remaining 896 samples go in blocks of 128; the ramp ends at sample 607, partway through
    // a block.
    processInBlocks (multi, rest, blockSize);

    const auto y = [&] (int child, double x) { return expectedOutput (multi.getProcessor (child), x); };

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
        {
            // u climbs by 1/480 per sample from the switch: 0 is the series chain, 1 the average.
            const auto step = i - blockSize + 1;
            // step is 1 at sample 128, the first after the switch, so u = 1/480 there and reaches
            // 1 at sample 607.
            const auto u = std::clamp (static_cast<double> (step) / rampLength, 0.0, 1.0);
            const auto x = sineInput (ch, i);
            const auto y0 = y (0, x);
            // While crossfading, each later child is fed a blend of the dry input and the previous
            // child's output. At u = 0 this is the chain; at u = 1 every child gets x and the
            // result is their mean.
            const auto y1 = y (1, u * x + (1.0 - u) * y0);
            const auto y2 = y (2, u * x + (1.0 - u) * y1);
            const auto expected = (1.0 - u) * y2 + u / 3.0 * (y0 + y1 + y2);

            ASSERT_NEAR (buffer.getSample (ch, i), expected, 2.0e-5) << "sample " << i;
        }

    // Continuity: no step between neighbouring samples beyond what the slow sine itself moves.
    for (int i = 1; i < total; ++i)
        EXPECT_LT (std::abs (buffer.getSample (0, i) - buffer.getSample (0, i - 1)), 0.05f) << i;
}

TEST (MultiProcessor, AResetJumpsToTheSelectedTopology)
{
    MultiWaveshaper multi;
    configureChildren (multi);
    prepare (multi, rate, 64);
    setText (multi, "paramConfiguration", "Parallel");
    // The reset comes after the switch, so processing starts directly in the new topology.
    multi.reset();

    // The first samples are already the parallel average: no crossfade from the series chain.
    auto buffer = makeBuffer (2, 64, [] (int ch, int i) { return float (sineInput (ch, i)); });
    process (multi, buffer);
    const auto x = sineInput (0, 5);
    const auto expected = (expectedOutput (multi.getProcessor (0), x) + expectedOutput (multi.getProcessor (1), x) +
                           expectedOutput (multi.getProcessor (2), x)) /
                          3.0;
    EXPECT_NEAR (buffer.getSample (0, 5), expected, 2.0e-5);
}

TEST (MultiProcessor, BlocksLongerThanPreparedAreProcessedWhole)
{
    MultiWaveshaper multi;
    configureChildren (multi);
    setText (multi, "paramConfiguration", "Parallel");
    // Prepared for 100 samples, then given a single block ten times longer.
    prepare (multi, rate, 100);

    auto buffer = makeBuffer (2, 1000, [] (int ch, int i) { return float (sineInput (ch, i)); });
    process (multi, buffer);

    // Every 37th sample, so the check reaches well past the prepared size.
    for (int i = 0; i < 1000; i += 37)
    {
        const auto x = sineInput (1, i);
        const auto expected = (expectedOutput (multi.getProcessor (0), x) + expectedOutput (multi.getProcessor (1), x) +
                               expectedOutput (multi.getProcessor (2), x)) /
                              3.0;
        EXPECT_NEAR (buffer.getSample (1, i), expected, 2.0e-5) << i;
    }
}

TEST (MultiProcessor, SteadyAndCrossfadingProcessingAllocatesNothing)
{
    MultiWaveshaper multi;
    configureChildren (multi);
    prepare (multi, rate, 256);
    const auto input = stressBuffer (2, 256, 11u);
    juce::AudioBuffer<float> buffer (2, 256);
    auto& configuration = parameter (multi, "paramConfiguration");
    // The parameter at index 1 of child 1, moved as a normalised value.
    auto* pregain = multi.getProcessor (1).getParameters()[1];

    auto run = [&] (int blocks)
    {
        // Blocks 0, 6, 12 ... switch to normalised 1 and blocks 3, 9 ... back to 0. Even blocks
        // alternate the parameter between 0.2 and 0.7, so both kinds of ramp keep restarting.
        for (int b = 0; b < blocks; ++b)
        {
            // A topology switch every third block and a gain move every other: both paths ramp.
            if (b % 3 == 0)
                configuration.setValueNotifyingHost ((b / 3) % 2 == 0 ? 1.0f : 0.0f);
            if (b % 2 == 0)
                pregain->setValueNotifyingHost (b % 4 == 0 ? 0.2f : 0.7f);

            // Each block starts from the same input, so its output cannot build up across blocks.
            buffer.makeCopyOf (input, true);
            process (multi, buffer);
        }
    };

    // Warm-up blocks outside the counter, so any allocation on first use is not counted.
    run (10);
    // Counts only allocations made during the 300 blocks below.
    const testing_support::ScopedAllocationCounter counter;
    run (300);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (testing_support::allFinite (buffer));
}

TEST (MultiProcessor, ChangesFromAnotherThreadWhileBlocksRunStayFinite)
{
    MultiWaveshaper multi;
    configureChildren (multi);
    prepare (multi, rate, 128);
    auto& configuration = parameter (multi, "paramConfiguration");
    // The audio loop polls this flag; finite is written only by the thread that processes.
    std::atomic<bool> changesDone{false};
    bool finite = true;

    const auto finished = testing_support::runWithWatchdog (
        [&]
        {
            std::thread changer (
                [&]
                {
                    // Each pass flips the topology and moves one of the first five parameters of
                    // child i % 3 to a value from 0.0 to 1.0.
                    for (int i = 0; i < 20000; ++i)
                    {
                        configuration.setValueNotifyingHost (i % 2 == 0 ? 1.0f : 0.0f);
                        auto& child = multi.getProcessor (i % 3);
                        child.getParameters()[i % 5]->setValueNotifyingHost (static_cast<float> (i % 11) / 10.0f);
                    }
                    changesDone = true;
                });

            while (!changesDone)
            {
                // A fresh buffer each block, so a non-finite output cannot carry over through the
                // input.
                auto buffer = stressBuffer (2, 128, 5u);
                process (multi, buffer);
                finite = finite && testing_support::allFinite (buffer);
            }

            changer.join();
        },
        20000);

    // The watchdog reports whether the body finished within its limit.
    ASSERT_TRUE (finished);
    EXPECT_TRUE (finite);
}
} // namespace

} // namespace waveshaper_tests
