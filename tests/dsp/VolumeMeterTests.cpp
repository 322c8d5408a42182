#include "dsp/VolumeMeter.h"
#include "dsp/WideVectors.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace volume_meter_tests
{

namespace
{
using namespace node_testing;
using Meter = kwfx::VolumeMeter;

constexpr double rate = 48000.0;
constexpr int holdSamplesAt48k = 4800; // 100 ms

double decibels (double gain) { return 20.0 * std::log10 (gain); }

/** exp(-ln 2 / (t / 1000 x rate)): the envelope halves every t milliseconds. The meter holds it in
    single precision, which matters once it is raised to thousands of samples. */
double coefficientFor (double milliseconds)
{
    return static_cast<float> (std::exp (-std::log (2.0) / (milliseconds / 1000.0 * rate)));
}

/** The release factor over n sample periods at the default 100 ms release. */
double releasedBy (double samplePeriods) { return std::pow (coefficientFor (100.0), samplePeriods); }

/** A sine whose period of 48 samples puts samples exactly on its peaks. */
juce::AudioBuffer<float> sine (double amplitude, int numSamples)
{
    return makeBuffer (
        2, numSamples,
        [amplitude] (int, int i)
        { return static_cast<float> (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * i / 48.0)); });
}

juce::AudioBuffer<float> constant (float value, int numSamples)
{
    return makeBuffer (2, numSamples, [value] (int, int) { return value; });
}

/** A meter on a clock the test moves by hand. */
struct MeterFixture
{
    explicit MeterFixture (Meter::MeterMode mode, juce::Array<Meter::CustomMappingPoint> points = {})
        : meter (mode, points)
    {
        meter.setMillisecondClock ([this] { return now; });
        prepare (meter, rate, 512);
    }

    void feed (juce::AudioBuffer<float> buffer) { processInBlocks (meter, buffer, 512); }

    /** Where a level lands on the default -50 to 0 dB scale of a level meter. */
    static double levelPosition (double gain) { return juce::jlimit (0.0, 1.0, (decibels (gain) + 50.0) / 50.0); }

    juce::uint32 now = 100000;
    Meter meter;
};

TEST (VolumeMeter, PeakReadingsOnTheDefaultDecibelScale)
{
    struct Case
    {
        double amplitude;
        double expectedPosition;
        const char* why;
    };

    const Case cases[] = {
        {1.0, 1.0, "a full-scale sine reads the top"},
        {std::pow (10.0, -25.0 / 20.0), 0.5, "-25 dBFS reads half way on a -50 to 0 dB scale"},
        {std::pow (10.0, -10.0 / 20.0), 0.8, "-10 dBFS"},
        {2.0, 1.0, "above the scale clamps to the top"},
        {std::pow (10.0, -60.0 / 20.0), 0.0, "below the scale reads the bottom"},
        {0.0, 0.0, "silence reads the bottom"},
    };

    for (const auto& c : cases)
    {
        MeterFixture f (Meter::signalLevel);
        f.feed (sine (c.amplitude, 4096));
        EXPECT_NEAR (f.meter.getMeterValue (0), c.expectedPosition, 1.0e-5) << c.why;
        EXPECT_NEAR (f.meter.getMeterValue (1), c.expectedPosition, 1.0e-5) << c.why;
    }
}

TEST (VolumeMeter, PassesItsInputThroughUnchanged)
{
    MeterFixture f (Meter::signalLevel);
    const auto input = stressBuffer (2, 2048, 11u);
    auto buffer = input;
    processInBlocks (f.meter, buffer, 512);
    EXPECT_TRUE (bitIdentical (buffer, input, 2));
}

TEST (VolumeMeter, HoldsForTheHoldTimeThenReleases)
{
    MeterFixture f (Meter::signalLevel);

    // One peak sample: the hold counts from the last time the envelope rose.
    f.feed (constant (1.0f, 1));
    ASSERT_EQ (f.meter.getEnvelope (0), 1.0f) << "attack 0 jumps to the peak";

    // 4799 silent samples later the envelope has not moved; the 4800th starts the release.
    f.feed (constant (0.0f, holdSamplesAt48k - 1));
    EXPECT_EQ (f.meter.getEnvelope (0), 1.0f);
    f.feed (constant (0.0f, 1));
    const auto release = coefficientFor (100.0);
    EXPECT_NEAR (f.meter.getEnvelope (0), release, 1.0e-7);

    // From there it falls by the release law: after k released samples, release^k.
    struct Step
    {
        int releasedSamples;
    };

    int released = 1;

    for (const auto step : {Step{4800}, Step{24000}, Step{39000}, Step{40500}})
    {
        f.feed (constant (0.0f, step.releasedSamples - released));
        released = step.releasedSamples;
        const auto expectedEnvelope = std::pow (release, released);
        EXPECT_NEAR (f.meter.getEnvelope (0), expectedEnvelope, 1.0e-4 * expectedEnvelope) << released;
        EXPECT_NEAR (f.meter.getMeterValue (0), MeterFixture::levelPosition (expectedEnvelope), 1.0e-4) << released;
    }

    EXPECT_EQ (f.meter.getMeterValue (0), 0.0f) << "below -50 dB the reading is the bottom";
}

TEST (VolumeMeter, AttackFollowsItsTimeConstant)
{
    struct Case
    {
        float attackMs;
        int samples;
    };

    for (const auto& c : {Case{0.0f, 1}, Case{0.001f, 1}, Case{1.0f, 48}, Case{10.0f, 100}, Case{10.0f, 1000}})
    {
        MeterFixture f (Meter::signalLevel);
        setPlain (f.meter, "attack", c.attackMs);
        f.feed (constant (0.5f, c.samples));

        // From 0 towards a level L: envelope after n samples = L (1 - a^n); a = 0 at or below 0.001 ms.
        const auto a = c.attackMs > 0.001f ? coefficientFor (c.attackMs) : 0.0;
        const auto expected = 0.5 * (1.0 - std::pow (a, c.samples));
        EXPECT_NEAR (f.meter.getEnvelope (0), expected, 1.0e-5) << c.attackMs << " ms, " << c.samples;
    }

    // With attack 0 each new peak is taken at once.
    MeterFixture f (Meter::signalLevel);
    for (const auto peak : {0.2f, 0.5f, 0.9f})
    {
        f.feed (constant (peak, 1));
        EXPECT_EQ (f.meter.getEnvelope (0), peak);
    }
}

TEST (VolumeMeter, RMSOfAFullScaleSineSettlesAtMinus3dB)
{
    MeterFixture f (Meter::signalLevel);
    setText (f.meter, "calcMode", "RMS");

    // A full-scale step a quarter of the way into the 10 ms (480-sample) window reads half scale.
    f.feed (constant (1.0f, 120));
    EXPECT_NEAR (f.meter.getEnvelope (0), 0.5, 1.0e-6);
    f.meter.reset();

    // The window holds whole periods of the sine once full: mean of squares 1/2.
    f.feed (sine (1.0, 4800));
    EXPECT_NEAR (f.meter.getEnvelope (0), std::sqrt (0.5), 1.0e-4);
    EXPECT_NEAR (f.meter.getMeterValue (1), MeterFixture::levelPosition (std::sqrt (0.5)), 1.0e-4);
}

TEST (VolumeMeter, RMSStaysFiniteWhenTheRunningSumDriftsBelowZero)
{
    // 0.1 ms at 48 kHz is a window of 5 samples; this sequence leaves the running sum a hair
    // below zero once the loud samples have left the window.
    MeterFixture f (Meter::signalLevel);
    setText (f.meter, "calcMode", "RMS");
    setPlain (f.meter, "rmsWindow", 0.1f);

    const float sequence[] = {999.7f, 3.3f, 1000.0f, 0.3f, 1000.0f, 0.7f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    juce::AudioBuffer<float> buffer (2, static_cast<int> (std::size (sequence)));
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, sequence, buffer.getNumSamples());

    f.feed (buffer);
    EXPECT_TRUE (std::isfinite (f.meter.getEnvelope (0)));
    EXPECT_TRUE (std::isfinite (f.meter.getMeterValue (0)));
}

TEST (VolumeMeter, RMSWindowFlushesClampsAndResumsExactly)
{
    struct Case
    {
        float pushed;
        double expectedSquare;
        const char* why;
    };

    const Case cases[] = {
        {0.5f, 0.25, "an ordinary sample"},
        {1.0e-9f, 0.0, "tiny values are flushed to 0"},
        {5000.0f, 1.0e6, "magnitudes clamp to 1000"},
        {-5000.0f, 1.0e6, "on both sides"},
        {std::numeric_limits<float>::infinity(), 0.0, "infinity counts as 0"},
        {std::numeric_limits<float>::quiet_NaN(), 0.0, "not a number counts as 0"},
    };

    for (const auto& c : cases)
    {
        Meter::RMSWindow window;
        window.resize (4);
        window.pushSample (c.pushed);
        EXPECT_EQ (window.squares[0], c.expectedSquare) << c.why;
        EXPECT_EQ (window.sum, c.expectedSquare) << c.why;
    }

    // The running sum is recomputed exactly on every 1,000,001st push.
    Meter::RMSWindow window;
    window.resize (480);
    for (int i = 0; i < Meter::RMSWindow::refreshInterval; ++i)
        window.pushSample (std::sin (0.001f * static_cast<float> (i)) * 0.7f);

    EXPECT_EQ (window.pushCount, Meter::RMSWindow::refreshInterval);
    window.pushSample (0.25f);
    EXPECT_EQ (window.pushCount, 0);
    EXPECT_EQ (window.sum, std::accumulate (window.squares.begin(), window.squares.end(), 0.0));
    EXPECT_NEAR (window.lastRefreshError, 0.0, 1.0e-6) << "the drift over a million pushes is tiny";
}

TEST (VolumeMeter, GainAsReductionReadsLikeTheMatchingReductionFactor)
{
    MeterFixture reduction (Meter::reductionFactor);
    MeterFixture gain (Meter::gainAsReduction);
    reduction.feed (constant (2.0f, 1024));
    gain.feed (constant (0.5f, 1024));

    // Reduction meters default to a 0 to +48 dB scale.
    const auto expected = decibels (2.0) / 48.0;
    EXPECT_NEAR (reduction.meter.getMeterValue (0), expected, 1.0e-5);
    EXPECT_NEAR (gain.meter.getMeterValue (0), expected, 1.0e-5);
}

TEST (VolumeMeter, GainAsReductionStaysFiniteForZeroAndNonFiniteGains)
{
    struct Case
    {
        float gain;
        float expectedEnvelope;
        const char* why;
    };

    const Case cases[] = {
        {0.0f, Meter::largestReduction, "a gain of 0 is the largest reduction, not infinity"},
        {-0.0f, Meter::largestReduction, "negative zero too"},
        {1.0e-30f, Meter::largestReduction, "a vanishing gain too"},
        {std::numeric_limits<float>::infinity(), 0.0f, "an infinite gain is no reduction at all"},
        {-std::numeric_limits<float>::infinity(), 0.0f, "of either sign"},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, "not a number reads as no reduction"},
    };

    for (const auto& c : cases)
    {
        MeterFixture f (Meter::gainAsReduction);
        f.feed (constant (c.gain, 1));
        EXPECT_EQ (f.meter.getEnvelope (0), c.expectedEnvelope) << c.why;
        EXPECT_TRUE (std::isfinite (f.meter.getMeterValue (0))) << c.why;
    }

    // After a 0 sample the meter reads full scale, then releases back down while unity gain flows
    // (100 dB at 6 dB per 100 ms takes under 2 s), instead of sticking at the top until a reset.
    MeterFixture f (Meter::gainAsReduction);
    f.feed (constant (0.0f, 1));
    EXPECT_EQ (f.meter.getMeterValue (0), 1.0f);
    // Near unity a single-precision envelope stops short by a few hundred ulps (release steps
    // smaller than half an ulp round away): under 0.005 dB, below a thousandth of the scale.
    f.feed (constant (1.0f, static_cast<int> (3 * rate)));
    EXPECT_LT (f.meter.getMeterValue (0), 1.0e-3f);
    EXPECT_NEAR (f.meter.getEnvelope (0), 1.0f, 5.0e-4f);
}

TEST (VolumeMeter, ReadOutsDecayInWallClockTimeWhenBlocksStop)
{
    MeterFixture f (Meter::signalLevel);
    f.feed (constant (1.0f, 64));
    const auto blockTime = f.now;

    // Held for 100 ms after the last block.
    for (const juce::uint32 later : {0u, 50u, 100u})
    {
        f.now = blockTime + later;
        EXPECT_EQ (f.meter.getMeterValue (0), 1.0f) << later << " ms";
    }

    // Then the release law per elapsed sample period, from 100 ms after the block: at 100 ms
    // release, each further 100 ms (4800 sample periods) halves the envelope.
    struct Step
    {
        juce::uint32 msAfterBlock;
        double expectedEnvelope;
    };

    for (const auto step : {Step{200, releasedBy (4800)}, Step{250, releasedBy (7200)}, Step{300, releasedBy (9600)},
                            Step{300, releasedBy (9600)}, Step{700, releasedBy (28800)}})
    {
        f.now = blockTime + step.msAfterBlock;
        EXPECT_NEAR (f.meter.getMeterValue (0), MeterFixture::levelPosition (step.expectedEnvelope), 1.0e-4)
            << step.msAfterBlock;
        EXPECT_NEAR (f.meter.getEnvelope (1), step.expectedEnvelope, 1.0e-4 * step.expectedEnvelope) << "both channels";
    }

    // Far below 0.00001 the envelope snaps to exact 0.
    f.now = blockTime + 3000;
    f.meter.getMeterValue (0);
    EXPECT_EQ (f.meter.getEnvelope (0), 0.0f);

    // When blocks resume the envelope continues from where it decayed to.
    MeterFixture g (Meter::signalLevel);
    g.feed (constant (1.0f, 64));
    g.now += 200;
    g.meter.getMeterValue (0);
    g.feed (constant (0.0f, 16));
    EXPECT_NEAR (g.meter.getEnvelope (0), releasedBy (4800), 1.0e-6) << "held again from the decayed value";
}

TEST (VolumeMeter, OnlyCalculationChangesResetTheEnvelopes)
{
    struct Case
    {
        const char* parameterID;
        float plainValue;
        bool resets;
    };

    const Case cases[] = {
        {"calcMode", 1.0f, true},  {"rmsWindow", 20.0f, true}, {"min", 0.01f, false},   {"max", 2.0f, false},
        {"skew", 2.0f, false},     {"scaleMode", 0.0f, false}, {"attack", 5.0f, false}, {"hold", 10.0f, false},
        {"release", 50.0f, false}, {"show6dB", 0.0f, false},
    };

    for (const auto& c : cases)
    {
        MeterFixture f (Meter::signalLevel);
        f.feed (constant (0.5f, 64));
        setPlain (f.meter, c.parameterID, c.plainValue);
        EXPECT_EQ (f.meter.getEnvelope (0), c.resets ? 0.0f : 0.5f) << c.parameterID;
    }

    // Re-selecting the calculation already in force changes nothing.
    MeterFixture f (Meter::signalLevel);
    f.feed (constant (0.5f, 64));
    setText (f.meter, "calcMode", "Peak");
    EXPECT_EQ (f.meter.getEnvelope (0), 0.5f);
}

// A document tells the meter its values one after another, inside a setting run: what they set up is
// set up once, under one lock, and the meter then reads exactly as after the changes one by one.
TEST (VolumeMeter, ASettingRunSetsUpOnceAndReadsAsItsChangesOneByOne)
{
    struct Change
    {
        const char* parameterID;
        float plainValue;
    };

    const std::vector<std::vector<Change>> cases = {
        {{"calcMode", 1.0f}, {"rmsWindow", 20.0f}, {"min", 0.01f}, {"max", 2.0f}, {"skew", 2.0f}, {"attack", 5.0f}},
        {{"scaleMode", 0.0f}, {"hold", 10.0f}, {"release", 50.0f}, {"skew", 0.5f}},
        {{"calcMode", 0.0f}, {"show6dB", 0.0f}},
    };

    for (size_t k = 0; k < cases.size(); ++k)
    {
        MeterFixture oneByOne (Meter::signalLevel), inARun (Meter::signalLevel);

        for (auto* f : {&oneByOne, &inARun})
            f->feed (sine (0.5, 960));

        for (const auto& change : cases[k])
            setPlain (oneByOne.meter, change.parameterID, change.plainValue);

        const auto setUpsBefore = inARun.meter.getSetUps();
        inARun.meter.beginSettingRun();
        for (const auto& change : cases[k])
            setPlain (inARun.meter, change.parameterID, change.plainValue);
        inARun.meter.endSettingRun();
        EXPECT_EQ (inARun.meter.getSetUps() - setUpsBefore, 1) << "case " << k;

        for (auto* f : {&oneByOne, &inARun})
            f->feed (sine (0.25, 480));

        // Then silence past the longest hold: both release from the same sample on.
        for (int step = 0; step <= holdSamplesAt48k / 480; ++step)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_EQ (inARun.meter.getEnvelope (ch), oneByOne.meter.getEnvelope (ch)) << "case " << k;
                EXPECT_EQ (inARun.meter.positionOf (inARun.meter.takeReading (ch)),
                           oneByOne.meter.positionOf (oneByOne.meter.takeReading (ch)))
                    << "case " << k;
            }
            for (auto* f : {&oneByOne, &inARun})
                f->feed (constant (0.0f, 480));
        }
    }
}

TEST (VolumeMeter, ScalesMapGainsToPositions)
{
    struct Case
    {
        const char* scale;
        float minimum, maximum, skew, gain;
        double expected;
        const char* why;
    };

    const Case cases[] = {
        {"Linear", 0.0f, 1.0f, 1.0f, 0.25f, 0.25, "linear proportion"},
        {"Linear", 0.0f, 1.0f, 2.0f, 0.5f, 0.25, "skew raises the proportion to its power"},
        {"Linear", 0.5f, 1.0f, 1.0f, 0.25f, 0.0, "below the minimum reads 0"},
        {"Decibel", 0.01f, 1.0f, 1.0f, 0.1f, 0.5, "-20 dB on a -40 to 0 dB scale"},
        {"Decibel", 0.01f, 1.0f, 0.5f, 0.1f, std::sqrt (0.5), "skewed decibel scale"},
        {"Decibel", 0.0f, 1.0f, 1.0f, 0.1f, 0.8, "a minimum of 0 means -100 dB"},
        {"Decibel", 0.01f, 1.0f, 1.0f, 0.0f, 0.0, "silence reads 0"},
        {"Decibel", 1.0f, 0.5f, 1.0f, 0.7f, 0.0, "an inverted scale reads its bottom"},
    };

    for (const auto& c : cases)
    {
        MeterFixture f (Meter::signalLevel);
        setText (f.meter, "scaleMode", c.scale);
        setPlain (f.meter, "min", c.minimum);
        setPlain (f.meter, "max", c.maximum);
        setPlain (f.meter, "skew", c.skew);

        // The range parameters round-trip through their normalised values, a few ulps off.
        EXPECT_NEAR (f.meter.mapGainTo01 (c.gain), c.expected, 1.0e-5) << c.why;
    }
}

TEST (VolumeMeter, CustomScaleInterpolatesBetweenItsPoints)
{
    juce::Array<Meter::CustomMappingPoint> points;
    points.add ({-60.0f, 0.0f});
    points.add ({-20.0f, 0.5f});
    points.add ({0.0f, 0.9f});
    MeterFixture f (Meter::signalLevel, points);
    EXPECT_EQ (f.meter.getParameters()[3]->getCurrentValueAsText(), "Custom (match graphics asset)")
        << "the default with points";

    struct Case
    {
        double decibels;
        double expected;
        const char* why;
    };

    const Case cases[] = {
        {-70.0, 0.0, "below the first point"},
        {-60.0, 0.0, "at the first point"},
        {-40.0, 0.25, "between the first two points"},
        {-10.0, 0.7, "between the last two points"},
        {0.0, 0.9, "at the last point"},
        {3.0, 1.0, "above the last point"},
    };

    for (const auto& c : cases)
        EXPECT_NEAR (f.meter.mapGainTo01 (static_cast<float> (std::pow (10.0, c.decibels / 20.0))), c.expected, 1.0e-5)
            << c.why;

    MeterFixture plainMeter (Meter::signalLevel);
    EXPECT_EQ (plainMeter.meter.getParameters()[3]->getCurrentValueAsText(), "Decibel") << "the default without points";
}

TEST (VolumeMeter, ParametersShowTheirTexts)
{
    MeterFixture level (Meter::signalLevel);
    MeterFixture reduction (Meter::reductionFactor);

    struct Case
    {
        kwfx::VolumeMeter& meter;
        const char* parameterID;
        const char* text;
    };

    const Case cases[] = {
        {level.meter, "rmsWindow", "10.00"}, {level.meter, "skew", "1.000"},     {level.meter, "attack", "0.000"},
        {level.meter, "hold", "100.000"},    {level.meter, "min", "-50.00"},     {level.meter, "max", "0.00"},
        {reduction.meter, "min", "0.00"},    {reduction.meter, "max", "+48.00"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (parameter (c.meter, c.parameterID).getCurrentValueAsText(), c.text) << c.parameterID;

    EXPECT_EQ (parameter (level.meter, "hold").getLabel(), "ms");
    EXPECT_EQ (parameter (level.meter, "min").getLabel(), "dB");
    EXPECT_NEAR (parameter (level.meter, "hold").convertFrom0to1 (0.5f), 100.0f, 0.01f) << "100 ms at mid-travel";
    EXPECT_NEAR (parameter (level.meter, "rmsWindow").convertFrom0to1 (0.5f), 100.0f, 0.01f) << "100 ms at mid-travel";
    EXPECT_NEAR (parameter (level.meter, "skew").convertFrom0to1 (0.5f), 1.0f, 1.0e-4f) << "1 at mid-travel";
}

TEST (VolumeMeter, PeakEnvelopesFollowThePerSampleLawExactlyThroughHoldsReleasesAndSilence)
{
    // The node skips stretches that change nothing but its hold counter. Whatever it skips, its
    // envelope must be the one of the per-sample law, bit for bit, after every block:
    //   level > env:  env = level + (env - level) x attack, counter = 0
    //   otherwise:    counter counts up to the hold length; once there,
    //                 env = level + (env - level) x release
    // with level = |x| (1 / gain for gain-as-reduction meters, within the largest reduction).
    // The signal has noise, single peaks, long steady stretches (a held and a released
    // envelope meeting equal levels), a rising ramp, silence, a -600 dB hiss and sound again, and the blocks have
    // varying sizes so that the skipped stretches start and end anywhere.
    struct Case
    {
        Meter::MeterMode mode;
        float attackMs;
        float holdMs;
        const char* what;
    };

    const Case cases[] = {
        {Meter::signalLevel, 1.0f, 100.0f, "level meter, the start-up settings"},
        {Meter::signalLevel, 0.0f, 2.0f, "level meter, a short hold"},
        {Meter::reductionFactor, 0.0f, 100.0f, "reduction meter"},
        {Meter::gainAsReduction, 0.0f, 100.0f, "gain-as-reduction meter"},
        {Meter::signalLevel, 0.0f, 0.0f, "no hold at all"},
    };

    const auto reductionFromGain = [] (float gain)
    {
        if (std::isnan (gain))
            return 1.0f;
        return std::abs (gain) <= 1.0f / Meter::largestReduction ? Meter::largestReduction : 1.0f / gain;
    };

    // Sound, steady stretches, silence, hiss, sound again.
    juce::Random random (3);
    std::vector<float> signal;
    const auto append = [&signal] (int count, const std::function<float (int)>& f)
    {
        for (int i = 0; i < count; ++i)
            signal.push_back (f (i));
    };
    append (3000, [&] (int) { return random.nextFloat() * 0.5f - 0.25f; });
    append (1, [] (int) { return 0.9f; });
    append (6000, [] (int) { return 0.3f; });
    append (2000, [&] (int) { return random.nextFloat() * 0.4f; });
    append (9000, [] (int) { return 1.0f; });
    append (3000, [] (int i) { return 0.5f + 1.0e-4f * static_cast<float> (i); });
    append (7000, [] (int) { return 0.0f; });
    append (3000, [] (int i) { return i % 2 == 0 ? 1.0e-30f : -1.0e-30f; });
    append (4000, [&] (int) { return random.nextFloat() * 2.0f - 1.0f; });
    append (2000, [&] (int) { return random.nextFloat() * 0.2f; });

    for (const auto& c : cases)
    {
        MeterFixture f (c.mode);
        setPlain (f.meter, "attack", c.attackMs);
        setPlain (f.meter, "hold", c.holdMs);
        const auto attack = c.attackMs > 0.001f ? static_cast<float> (coefficientFor (c.attackMs)) : 0.0f;
        const auto release = static_cast<float> (coefficientFor (100.0));
        const auto holdLength = static_cast<int> (std::lround (c.holdMs / 1000.0 * rate));

        float env = 0.0f;
        int counter = 0;
        juce::Random sizes (5);
        size_t start = 0;
        bool same = true;

        while (start < signal.size() && same)
        {
            const auto length = std::min (signal.size() - start, static_cast<size_t> (1 + sizes.nextInt (700)));
            auto block = makeBuffer (2, static_cast<int> (length),
                                     [&] (int, int i) { return signal[start + static_cast<size_t> (i)]; });
            process (f.meter, block);

            for (size_t i = start; i < start + length; ++i)
            {
                const auto x = signal[i];
                const auto level = std::abs (c.mode == Meter::gainAsReduction ? reductionFromGain (x) : x);

                if (level > env)
                {
                    env = level + (env - level) * attack;
                    counter = 0;
                }
                else
                {
                    counter = std::min (counter + 1, holdLength);
                    if (counter >= holdLength)
                        env = level + (env - level) * release;
                }
            }

            start += length;
            const auto node = f.meter.getEnvelope (0);
            same = std::memcmp (&node, &env, sizeof (float)) == 0;
            EXPECT_TRUE (same) << c.what << ": after " << start << " samples " << node << " instead of " << env;
            EXPECT_EQ (f.meter.getEnvelope (1), node) << c.what << ": both channels carry the same signal";
        }
    }
}

/** Feeds a buffer to the meter one sample at a time on the baseline build of the vector loops:
    what every split of blocks, on either build, must leave in its envelopes. Leaves the wide
    build off. */
void processSampleBySample (Meter& meter, const juce::AudioBuffer<float>& buffer)
{
    kwfx::wideVectors::setAllowed (false);
    juce::AudioBuffer<float> one (buffer.getNumChannels(), 1);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            one.setSample (ch, 0, buffer.getSample (ch, i));

        process (meter, one);
    }
}

/** Bit for bit; any not-a-number matches any other (every reader shows them alike). */
bool sameEnvelope (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0 || (std::isnan (a) && std::isnan (b));
}

TEST (VolumeMeter, AnySplitOfBlocksLeavesTheEnvelopesOfOneSampleAtATime)
{
    // The meter skips stretches that change only its hold counter and runs both channels at once
    // in vector code; a meter fed one sample at a time on the baseline build is what every block
    // size, on both builds, must leave in its envelopes, bit for bit. What a sample does to the
    // envelope is stated by the tests of the attack, hold, release and RMS above.
    // Two different channels (so that one can hold while the other releases) through noise, a
    // peak and a steady level, a level a step above a stuck release, smooth falls and rises as a reduction signal
    // makes, silence, a -600 dB hiss, sound again, and at the end infinities and not-a-numbers. The blocks come in
    // every size that matters; between some of them the meter is read after a pause long enough
    // for the idle decay; in some cases the hold is shortened below the running count and lengthened
    // again mid-stream.
    juce::Random random (17);
    std::vector<float> left;
    const auto append = [&left] (int count, const std::function<float (int)>& f)
    {
        for (int i = 0; i < count; ++i)
            left.push_back (f (i));
    };
    append (3000, [&] (int) { return random.nextFloat() - 0.5f; });
    append (1, [] (int) { return 0.9f; });
    append (6000, [] (int) { return 0.3f; });
    // A release toward a steady level sticks a few steps above it (the step rounds away), and a
    // level one step higher must still attack.
    const auto steps = [] (float from, int n)
    {
        for (int k = 0; k < n; ++k)
            from = std::nextafter (from, 1.0f);
        return from;
    };
    append (1, [&] (int) { return steps (0.25f, 3); });
    append (5000, [] (int) { return 0.25f; });
    append (1000, [&] (int) { return steps (0.25f, 4); });
    append (3000, [] (int i) { return 0.8f - 2.0e-4f * static_cast<float> (i); });
    append (2000, [] (int i) { return 0.2f + 3.5e-4f * static_cast<float> (i); });
    append (5500, [] (int) { return 0.0f; });
    append (1500, [] (int i) { return i % 2 == 0 ? 1.0e-30f : -1.0e-30f; });
    append (3000, [&] (int) { return random.nextFloat() * 1.2f - 0.6f; });
    const auto soundEnd = left.size();
    append (3, [] (int) { return std::numeric_limits<float>::infinity(); });
    append (500, [&] (int) { return random.nextFloat() - 0.5f; });
    append (3, [] (int) { return std::numeric_limits<float>::quiet_NaN(); });
    append (500, [&] (int) { return random.nextFloat() - 0.5f; });

    // The right channel runs the same material 2500 samples later, quieter, with its own noise.
    std::vector<float> right (left.size());
    for (size_t i = 0; i < right.size(); ++i)
        right[i] = (i < 2500 ? random.nextFloat() * 0.2f : 0.7f * left[i - 2500]);

    struct Case
    {
        Meter::MeterMode mode;
        bool rms;
        float attackMs, holdMs, releaseMs;
        bool changeHold;
        const char* what;
    };

    const Case cases[] = {
        {Meter::signalLevel, false, 0.0f, 100.0f, 100.0f, false, "level meter as the products run it"},
        {Meter::signalLevel, false, 1.0f, 100.0f, 100.0f, true, "level meter with an attack time"},
        {Meter::reductionFactor, false, 0.0f, 100.0f, 100.0f, true, "reduction meter"},
        {Meter::gainAsReduction, false, 0.0f, 100.0f, 100.0f, false, "gain-as-reduction meter"},
        {Meter::gainAsReduction, false, 5.0f, 2.0f, 300.0f, true, "gain-as-reduction, attack and short hold"},
        {Meter::signalLevel, false, 0.0f, 0.0f, 100.0f, false, "no hold at all"},
        {Meter::signalLevel, false, 0.0f, 0.02f, 50.0f, false, "a hold of one sample"},
        {Meter::reductionFactor, false, 0.0f, 100.0f, 0.0f, false, "no release time"},
        {Meter::signalLevel, true, 0.0f, 100.0f, 100.0f, true, "RMS level meter"},
        {Meter::gainAsReduction, true, 2.0f, 10.0f, 100.0f, false, "RMS gain-as-reduction meter"},
    };

    // 0 stands for random sizes from 1 to 700.
    const int blockSizes[] = {1, 7, 64, 512, 4096, 0};

    // Both builds of the vector loops, where the CPU has the wide one.
    struct WideBuildsBackOn
    {
        ~WideBuildsBackOn() { kwfx::wideVectors::setAllowed (true); }
    } wideBuildsBackOn;

    for (const bool wide : vectorBuilds())
        for (const bool flushDenormals : {false, true})
            for (const auto& c : cases)
                for (const auto blockSize : blockSizes)
                {
                    kwfx::wideVectors::setAllowed (wide);
                    SCOPED_TRACE (std::string (c.what) + ", blocks of " + std::to_string (blockSize) +
                                  (flushDenormals ? ", denormals flushed" : "") + (wide ? ", wide build" : ""));
                    std::optional<juce::ScopedNoDenormals> noDenormals;
                    if (flushDenormals)
                        noDenormals.emplace();

                    MeterFixture f (c.mode), g (c.mode);

                    for (auto* meter : {&f.meter, &g.meter})
                    {
                        setPlain (*meter, "calcMode", c.rms ? 1.0f : 0.0f);
                        setPlain (*meter, "rmsWindow", 10.0f);
                        setPlain (*meter, "attack", c.attackMs);
                        setPlain (*meter, "hold", c.holdMs);
                        setPlain (*meter, "release", c.releaseMs);
                    }

                    juce::Random sizes (5);
                    size_t start = 0;
                    int blockIndex = 0;

                    while (start < left.size() && !::testing::Test::HasFailure())
                    {
                        const auto wanted = blockSize > 0 ? blockSize : 1 + sizes.nextInt (700);
                        const auto length = std::min (left.size() - start, static_cast<size_t> (wanted));
                        auto block = makeBuffer (2, static_cast<int> (length),
                                                 [&] (int ch, int i)
                                                 { return (ch == 0 ? left : right)[start + static_cast<size_t> (i)]; });
                        processSampleBySample (g.meter, block);
                        kwfx::wideVectors::setAllowed (wide);
                        process (f.meter, block);
                        start += length;

                        for (int ch = 0; ch < 2; ++ch)
                            EXPECT_TRUE (sameEnvelope (f.meter.getEnvelope (ch), g.meter.getEnvelope (ch)))
                                << "channel " << ch << " after " << start << " samples: " << f.meter.getEnvelope (ch)
                                << " instead of " << g.meter.getEnvelope (ch);

                        // Every ninth block (of the larger sizes) a pause: the read lets the envelopes
                        // fall on their own, and both go on from there.
                        if (++blockIndex % 9 == 0 && length >= 64)
                            for (auto* fixture : {&f, &g})
                            {
                                fixture->now += 250;
                                fixture->meter.getMeterValue (0);
                            }

                        if (c.changeHold && (blockIndex == 20 || blockIndex == 40) && start < soundEnd)
                            for (auto* meter : {&f.meter, &g.meter})
                                setPlain (*meter, "hold", blockIndex == 20 ? 2.0f : c.holdMs);
                    }
                }
}

TEST (VolumeMeter, AHoldShortenedBelowItsCountAndLengthenedAgainGoesOnFromTheCount)
{
    // A peak, then 1000 samples into the 100 ms hold it is cut to 10 ms: the envelope releases at
    // once, the count stays at 1000. Lengthened to 100 ms again, the hold goes on for the 3800
    // samples it had left, then releases.
    struct Step
    {
        int samples;
        float holdMsAfter;
    };

    const Step steps[] = {{1001, 10.0f}, {300, 100.0f}, {4200, 100.0f}};

    // Released samples after n samples: none up to 1001, then the 300 of the short hold, then none
    // until the count reaches 4800 on sample 1301 + 3800, which releases again.
    const auto releasedAfter = [] (int n)
    {
        if (n <= 1001)
            return 0;
        if (n <= 1301)
            return n - 1001;
        return 300 + std::max (0, n - 5100);
    };
    const auto release = coefficientFor (100.0);

    for (const auto blockSize : {1, 37, 64, 512})
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        MeterFixture f (Meter::signalLevel);
        int sample = 0;

        for (const auto& step : steps)
        {
            for (int done = 0; done < step.samples;)
            {
                const auto length = std::min (blockSize, step.samples - done);
                auto block = makeBuffer (2, length, [&] (int, int i) { return sample + i == 0 ? 0.8f : 0.5f; });
                process (f.meter, block);
                done += length;
                sample += length;

                // From 0.8 towards 0.5; one released sample moves it by about 4e-5.
                const auto expected = 0.5 + 0.3 * std::pow (release, releasedAfter (sample));
                ASSERT_NEAR (f.meter.getEnvelope (0), expected, 5.0e-6) << "after " << sample << " samples";
            }

            setPlain (f.meter, "hold", step.holdMsAfter);
        }

        EXPECT_LT (f.meter.getEnvelope (0), 0.8f) << "released after the rest of the hold";
    }
}

TEST (VolumeMeter, AMonoBufferMetersItsOnlyChannel)
{
    // Its only channel reads as the left channel of a stereo meter given that channel on both sides.
    MeterFixture f (Meter::signalLevel), stereo (Meter::signalLevel);
    juce::Random random (2);

    for (int b = 0; b < 40; ++b)
    {
        const auto amplitude = b % 10 < 5 ? 0.5f : 0.05f;
        auto block = makeBuffer (1, 333, [&] (int, int) { return (random.nextFloat() - 0.5f) * amplitude; });
        auto both = makeBuffer (2, 333, [&] (int, int i) { return block.getSample (0, i); });
        process (f.meter, block);
        process (stereo.meter, both);

        ASSERT_TRUE (sameEnvelope (f.meter.getEnvelope (0), stereo.meter.getEnvelope (0))) << "after block " << b;
        ASSERT_GT (f.meter.getEnvelope (0), 0.0f);
        ASSERT_EQ (f.meter.getEnvelope (1), 0.0f) << "the missing channel stays silent";
    }
}

TEST (VolumeMeter, AnEmptyBlockAndAResetBehave)
{
    MeterFixture f (Meter::signalLevel);
    f.feed (constant (0.5f, 64));
    juce::AudioBuffer<float> empty (2, 0);
    process (f.meter, empty);
    EXPECT_EQ (f.meter.getEnvelope (0), 0.5f) << "an empty block changes nothing";

    f.meter.reset();
    EXPECT_EQ (f.meter.getEnvelope (0), 0.0f);
    EXPECT_EQ (f.meter.getMeterValue (0), 0.0f);
}

TEST (VolumeMeter, ARangeWithoutRoomIsFlaggedInvalidUntilRepaired)
{
    Meter unprepared (Meter::signalLevel, {});
    EXPECT_FALSE (unprepared.isRangeInvalid()) << "nothing is known before the first prepare";

    struct Case
    {
        const char* scale;
        float minimum, maximum;
        bool invalid;
        const char* why;
    };

    const Case cases[] = {
        {"Decibel", 0.01f, 1.0f, false, "-40 to 0 dB"},
        {"Decibel", 1.0f, 1.0f, true, "minimum at the maximum"},
        {"Decibel", 1.0f, 0.5f, true, "minimum above the maximum"},
        {"Decibel", 0.0f, 0.000005f, true, "both ends at the -100 dB floor"},
        {"Linear", 0.0f, 0.000005f, false, "the linear scale has room between 0 and 5 x 10^-6"},
        {"Decibel", 0.01f, 1.0f, false, "repaired again"},
    };

    MeterFixture f (Meter::signalLevel);
    EXPECT_FALSE (f.meter.isRangeInvalid()) << "the default -50 to 0 dB";

    for (const auto& c : cases)
    {
        setText (f.meter, "scaleMode", c.scale);
        setPlain (f.meter, "min", c.minimum);
        setPlain (f.meter, "max", c.maximum);
        EXPECT_EQ (f.meter.isRangeInvalid(), c.invalid) << c.why;
    }

    juce::Array<Meter::CustomMappingPoint> onePoint;
    onePoint.add ({-6.0f, 0.5f});
    MeterFixture custom (Meter::signalLevel, onePoint);
    EXPECT_TRUE (custom.meter.isRangeInvalid()) << "a custom scale of one point has no room";
}

TEST (VolumeMeter, LevelsAtDisplayPositionsInvertTheScale)
{
    struct Case
    {
        const char* scale;
        float minimum, maximum, skew, position;
        double expectedDecibels;
        const char* why;
    };

    // The scale maps p = ((level - low) / (high - low))^skew, so level = low + p^(1 / skew) (high - low).
    const Case cases[] = {
        {"Decibel", 0.01f, 1.0f, 1.0f, 0.5f, -20.0, "mid-way on -40 to 0 dB"},
        {"Decibel", 0.01f, 1.0f, 0.5f, std::sqrt (0.5f), -20.0, "the skew's root"},
        {"Decibel", 0.01f, 1.0f, 1.0f, 0.0f, -40.0, "the bottom"},
        {"Decibel", 0.01f, 1.0f, 1.0f, 1.0f, 0.0, "the top"},
        {"Decibel", 0.0f, 1.0f, 1.0f, 0.0f, -100.0, "a minimum of 0 is the -100 dB floor"},
        {"Linear", 0.0f, 1.0f, 1.0f, 0.25f, 20.0 * std::log10 (0.25), "a quarter of the linear scale"},
        {"Linear", 0.0f, 1.0f, 2.0f, 0.25f, 20.0 * std::log10 (0.5), "linear with skew 2"},
        {"Linear", 0.0f, 1.0f, 1.0f, 0.0f, -100.0, "gain 0 reads as the floor"},
        {"Decibel", 0.01f, 1.0f, 1.0f, 1.5f, 0.0, "positions beyond the bar are its ends"},
    };

    for (const auto& c : cases)
    {
        MeterFixture f (Meter::signalLevel);
        setText (f.meter, "scaleMode", c.scale);
        setPlain (f.meter, "min", c.minimum);
        setPlain (f.meter, "max", c.maximum);
        setPlain (f.meter, "skew", c.skew);
        // The range parameters round-trip through their normalised values, a few ulps off.
        EXPECT_NEAR (f.meter.levelDecibelsAt (c.position), c.expectedDecibels, 1.0e-3) << c.why;
    }

    juce::Array<Meter::CustomMappingPoint> points;
    points.add ({-60.0f, 0.0f});
    points.add ({-20.0f, 0.5f});
    points.add ({0.0f, 0.9f});
    MeterFixture custom (Meter::signalLevel, points);
    EXPECT_NEAR (custom.meter.levelDecibelsAt (0.25f), -40.0, 1.0e-4) << "between the first two points";
    EXPECT_NEAR (custom.meter.levelDecibelsAt (0.7f), -10.0, 1.0e-4) << "between the last two points";
    EXPECT_NEAR (custom.meter.levelDecibelsAt (1.0f), 0.0, 1.0e-4) << "above the last point is its level";
    EXPECT_NEAR (custom.meter.levelDecibelsAt (0.0f), -60.0, 1.0e-4) << "the first point";
}

TEST (VolumeMeter, KeepsTheMarkerGainsItIsGiven)
{
    MeterFixture f (Meter::signalLevel);
    EXPECT_TRUE (f.meter.getMarkerGains().isEmpty()) << "no markers by default";
    f.meter.setMarkerGains ({0.5f, 0.25f});
    EXPECT_EQ (f.meter.getMarkerGains(), (juce::Array<float>{0.5f, 0.25f}));
}
} // namespace

} // namespace volume_meter_tests
