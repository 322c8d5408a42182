#include "dsp/DoubleDynamics.h"
#include "dsp/NodeTestHelpers.h"
#include "dsp/ParameterText.h"
#include "dsp/WideVectors.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace double_dynamics_tests
{

using namespace node_testing;

namespace
{
constexpr double rate = 48000.0;
const juce::String infinity = kwfx::c_infinitySymbol;

/** Detector and gain follow at once, so a steady input shows the static curve sample by sample. */
void makeInstant (kwfx::DoubleDynamics& node)
{
    for (const char* id : {"paramPFAttack", "paramPFRelease", "paramAttack", "paramRelease"})
        setPlain (node, id, 0.0f);
}

/** The static curve written out independently: above part minus below part, limited, in dB. */
float expectedChange (float L, float Ta, float ra, float Tb, float rb, float K, float maxGain)
{
    const auto sa = ra > 100.1f ? 0.0f : 1.0f / ra;
    const auto sb = rb > 100.1f ? 0.0f : 1.0f / rb;
    float ya = 0.0f, yb = 0.0f;

    if (L > Ta + K / 2)
        ya = (sa - 1) * (L - Ta);
    else if (L > Ta - K / 2)
        ya = (sa - 1) * std::pow (L - Ta + K / 2, 2.0f) / (2 * K);

    if (L < Tb - K / 2)
        yb = (sb - 1) * (Tb - L);
    else if (L < Tb + K / 2)
        yb = (sb - 1) * std::pow (Tb - L + K / 2, 2.0f) / (2 * K);

    return std::min (maxGain, ya - yb);
}

struct Rendered
{
    juce::AudioBuffer<float> buffer;
    float lastGain() const { return buffer.getSample (0, buffer.getNumSamples() - 1); }
};

/** Runs a steady level through the node (both channels) and returns the buffer. */
Rendered renderSteady (kwfx::DoubleDynamics& node, float level, int numSamples = 256)
{
    Rendered r{makeBuffer (4, numSamples, [level] (int ch, int) { return ch < 2 ? level : 0.0f; })};
    juce::MidiBuffer midi;
    juce::ScopedNoDenormals noDenormals;
    node.processBlock (r.buffer, midi);
    return r;
}
} // namespace

TEST (DoubleDynamics, RatioTextsBothWays)
{
    struct Case
    {
        float value;
        juce::String text;
    };

    const Case toText[] = {{100.2f, infinity + " : 1"},
                           {66.7f, "66.700 : 1"},
                           {1.0f, "1.000 : 1"},
                           {0.5f, "1 : 2.000"},
                           {4.0f, "4.000 : 1"}};

    const Case fromText[] = {{4.0f, "4"},      {66.7f, "66.700 : 1"}, {0.5f, "1 : 2.000"}, {100.2f, infinity + " : 1"},
                             {100.2f, "INF"},  {1.0f, "0 : 1"},       {1.0f, "-3"},        {1.0f, "abc"},
                             {100.2f, "-inf"}, {2.0f, " 4 : 2"}};

    // As a host reads and types them, through both ratio parameters.
    kwfx::DoubleDynamics node;
    for (const auto* id : {"paramAboveRatio", "paramBelowRatio"})
    {
        auto& ratio = parameter (node, id);
        for (const auto& c : toText)
            EXPECT_EQ (ratio.getText (ratio.convertTo0to1 (c.value), 10), c.text) << id << " " << c.value;

        for (const auto& c : fromText)
            EXPECT_NEAR (ratio.convertFrom0to1 (ratio.getValueForText (c.text)), c.value, c.value * 1.0e-5f)
                << id << " " << c.text;
    }
}

TEST (DoubleDynamics, ParametersCarryTheirRangesTextsAndDefaults)
{
    kwfx::DoubleDynamics node;
    ASSERT_EQ (node.getParameters().size(), kwfx::DoubleDynamics::numParameters);

    // The max gain's raw default is 36, shown as its decibel value.
    EXPECT_FLOAT_EQ (plain (node, "paramMaxGain"), 36.0f);
    EXPECT_EQ (parameter (node, "paramMaxGain").getCurrentValueAsText(), "+31.13");
    // Skews put these values at mid-travel.
    EXPECT_NEAR (parameter (node, "paramAttack").convertFrom0to1 (0.5f), 500.0f, 0.5f);
    EXPECT_NEAR (parameter (node, "paramKnee").convertFrom0to1 (0.5f), 25.0f, 1e-3f);
    EXPECT_NEAR (parameter (node, "paramTimeFactor").convertFrom0to1 (0.5f), 1.0f, 1e-5f);
    EXPECT_NEAR (parameter (node, "paramAboveRatio").convertFrom0to1 (1.0f), 100.2f, 1e-3f);

    // Texts the factory documents write land on their values.
    setText (node, "paramAboveRatio", infinity + " : 1");
    EXPECT_GT (plain (node, "paramAboveRatio"), 100.1f);
    setText (node, "paramBelowRatio", "66.700 : 1");
    EXPECT_NEAR (plain (node, "paramBelowRatio"), 66.7f, 0.01f);
    setText (node, "paramMaxGain", "+26.04");
    EXPECT_NEAR (plain (node, "paramMaxGain"), std::pow (10.0f, 26.04f / 20.0f), 1e-3f);
    setText (node, "paramTimeFactor", "250");
    EXPECT_NEAR (plain (node, "paramTimeFactor"), 2.5f, 1e-4f);
}

TEST (DoubleDynamics, SteadyLevelsFollowTheStaticCurve)
{
    struct Case
    {
        const char* why;
        float levelDb, aboveT, aboveR, belowT, belowR, knee, maxGain;
    };

    const Case cases[] = {
        {"downward above the upper threshold", -3.0f, -6.0f, 4.0f, -24.0f, 1.0f, 0.0f, 36.0f},
        {"inside the upper knee", -7.0f, -6.0f, 4.0f, -24.0f, 1.0f, 6.0f, 36.0f},
        {"between the thresholds nothing moves", -12.0f, -6.0f, 4.0f, -24.0f, 2.0f, 6.0f, 36.0f},
        {"upward below the lower threshold", -40.0f, -6.0f, 1.0f, -24.0f, 2.0f, 0.0f, 36.0f},
        {"inside the lower knee", -26.0f, -6.0f, 1.0f, -24.0f, 2.0f, 8.0f, 36.0f},
        {"the lift stops at the raw max gain (36 dB, not 31.13)", -74.0f, -6.0f, 1.0f, -24.0f, 100.2f, 0.0f, 36.0f},
        {"an infinite upper ratio holds the threshold", -1.0f, -12.0f, 100.2f, -60.0f, 1.0f, 0.0f, 36.0f},
        {"ratios below 1 reverse the upper side", -3.0f, -6.0f, 0.5f, -24.0f, 1.0f, 0.0f, 36.0f},
        {"both knees overlap", -15.0f, -12.0f, 3.0f, -18.0f, 3.0f, 20.0f, 36.0f},
    };

    for (const auto& c : cases)
    {
        kwfx::DoubleDynamics node;
        makeInstant (node);
        setPlain (node, "paramAboveThreshold", c.aboveT);
        setPlain (node, "paramAboveRatio", c.aboveR);
        setPlain (node, "paramBelowThreshold", c.belowT);
        setPlain (node, "paramBelowRatio", c.belowR);
        setPlain (node, "paramKnee", c.knee);
        setPlain (node, "paramMaxGain", c.maxGain);
        prepare (node, rate, 256);

        // Parameters land on their range's float grid: expect from the values the node holds.
        const auto expected =
            expectedChange (c.levelDb, plain (node, "paramAboveThreshold"), plain (node, "paramAboveRatio"),
                            plain (node, "paramBelowThreshold"), plain (node, "paramBelowRatio"),
                            plain (node, "paramKnee"), plain (node, "paramMaxGain"));
        const auto level = std::pow (10.0f, c.levelDb / 20.0f);
        const auto r = renderSteady (node, level);
        const auto measured = 20.0f * std::log10 (r.lastGain() / level);

        EXPECT_NEAR (measured, expected, 0.01f) << c.why;
        // The reduction output is the reciprocal of the applied gain.
        EXPECT_NEAR (r.buffer.getSample (2, 255) * r.lastGain() / level, 1.0f, 1e-4f) << c.why;
        EXPECT_EQ (r.buffer.getSample (2, 255), r.buffer.getSample (3, 255)) << c.why;
    }
}

TEST (DoubleDynamics, SilenceAndVeryQuietSignalsAreNeverLifted)
{
    for (const auto level : {0.0f, 5.0e-7f /* -126 dB */})
    {
        kwfx::DoubleDynamics node;
        makeInstant (node);
        setPlain (node, "paramBelowRatio", 100.2f);
        prepare (node, rate, 256);
        const auto r = renderSteady (node, level);
        EXPECT_FLOAT_EQ (r.lastGain(), level);
        EXPECT_FLOAT_EQ (r.buffer.getSample (2, 255), 1.0f);
    }
}

TEST (DoubleDynamics, WetZeroAndAmountZeroPassTheSignalUnchanged)
{
    for (const auto* id : {"paramWetMix", "paramAmountFactor"})
    {
        kwfx::DoubleDynamics node;
        makeInstant (node);
        setPlain (node, "paramPreGain", 12.0f);
        setPlain (node, "paramPostGain", -6.0f);
        setPlain (node, "paramAboveThreshold", -40.0f);
        setPlain (node, "paramAboveRatio", 10.0f);
        setPlain (node, id, 0.0f);
        prepare (node, rate, 256);

        const auto r = renderSteady (node, 0.5f);
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_FLOAT_EQ (r.buffer.getSample (0, i), 0.5f) << id;
            ASSERT_FLOAT_EQ (r.buffer.getSample (1, i), 0.5f) << id;
            ASSERT_FLOAT_EQ (r.buffer.getSample (2, i), 1.0f) << id;
        }
    }
}

TEST (DoubleDynamics, PreAndPostGainsScaleWithAmountAndWet)
{
    kwfx::DoubleDynamics node;
    makeInstant (node);
    setPlain (node, "paramPreGain", 12.0f);
    setPlain (node, "paramPostGain", -6.0f);
    setPlain (node, "paramWetMix", 0.5f);
    setPlain (node, "paramAmountFactor", 0.5f);
    // Thresholds far apart: no dynamic change at the level used.
    setPlain (node, "paramAboveThreshold", 0.0f);
    setPlain (node, "paramBelowThreshold", -100.0f);
    prepare (node, rate, 256);

    // Each gain is 1 + w (10^(dB a / 20) - 1).
    auto blended = [] (float dB) { return 1.0f + 0.5f * (std::pow (10.0f, dB * 0.5f / 20.0f) - 1.0f); };
    const auto r = renderSteady (node, 0.1f);
    EXPECT_NEAR (r.lastGain(), 0.1f * blended (12.0f) * blended (-6.0f), 1e-5f);
}

TEST (DoubleDynamics, AfterResetTheGainRisesFromSilenceWithTheAttackHalfLife)
{
    kwfx::DoubleDynamics node;
    setPlain (node, "paramAttack", 10.0f);
    prepare (node, rate, 1024);

    // g(k) = 1 - c^k with c = exp(-ln 2 / (10 ms x rate)): half way after 480 samples.
    const auto r = renderSteady (node, 0.1f, 1024);
    const auto c = std::exp (-std::log (2.0) / (0.01 * rate));
    for (const auto i : {0, 100, 479, 1023})
        EXPECT_NEAR (r.buffer.getSample (0, i) / 0.1f, 1.0 - std::pow (c, i + 1), 1e-4) << i;
}

TEST (DoubleDynamics, ALevelStepMovesTheGainHalfWayInOneHalfLife)
{
    // With the detector following at once, a step from below the upper threshold into it pulls the
    // gain down with the release time, and the step back lets it rise with the attack time, each
    // scaled by the time factor: the gain crosses half the distance between its two settled values
    // one half-life after the step (to within a sample), and settles where the curve puts it.
    struct Case
    {
        float attackMs, releaseMs, timeFactor;
    };

    const Case cases[] = {{5.0f, 40.0f, 1.0f}, {30.0f, 2.0f, 1.0f}, {4.0f, 10.0f, 2.5f}};
    const auto quiet = std::pow (10.0f, -30.0f / 20.0f), loud = std::pow (10.0f, -10.0f / 20.0f);
    const auto settled = 48000;

    for (const auto& c : cases)
    {
        kwfx::DoubleDynamics node;
        setPlain (node, "paramPFAttack", 0.0f);
        setPlain (node, "paramPFRelease", 0.0f);
        setPlain (node, "paramAttack", c.attackMs);
        setPlain (node, "paramRelease", c.releaseMs);
        setPlain (node, "paramTimeFactor", c.timeFactor);
        setPlain (node, "paramAboveThreshold", -20.0f);
        setPlain (node, "paramAboveRatio", 4.0f);
        prepare (node, rate, 512);

        auto quietGain = 0.0f;

        // Settle on the quiet level: below the threshold the gain is unity (to the last steps a
        // single-precision approach rounds away).
        {
            auto buffer = makeBuffer (4, settled, [quiet] (int ch, int) { return ch < 2 ? quiet : 0.0f; });
            processInBlocks (node, buffer, 512);
            quietGain = buffer.getSample (0, settled - 1) / quiet;
            ASSERT_NEAR (quietGain, 1.0f, 1e-4f);
        }

        struct Phase
        {
            const char* what;
            float level;
            double halfLifeMs;
            float settledDecibels;
        };

        const Phase phases[] = {{"the step up falls with the release time", loud, c.releaseMs * c.timeFactor, -7.5f},
                                {"the step down rises with the attack time", quiet, c.attackMs * c.timeFactor, 0.0f}};
        auto before = quietGain;

        for (const auto& phase : phases)
        {
            auto buffer = makeBuffer (4, settled, [&phase] (int ch, int) { return ch < 2 ? phase.level : 0.0f; });
            processInBlocks (node, buffer, 512);
            const auto after = buffer.getSample (0, settled - 1) / phase.level;
            EXPECT_NEAR (20.0f * std::log10 (after), phase.settledDecibels, 0.01f) << phase.what;

            const auto halfWay = (before + after) * 0.5f;
            int crossed = -1;
            for (int i = 0; i < settled && crossed < 0; ++i)
            {
                const auto gain = buffer.getSample (0, i) / phase.level;
                if (after < before ? gain <= halfWay : gain >= halfWay)
                    crossed = i + 1;
            }

            EXPECT_NEAR (crossed, phase.halfLifeMs / 1000.0 * rate, 1.0)
                << phase.what << " (attack " << c.attackMs << " ms, release " << c.releaseMs << " ms, time factor "
                << c.timeFactor << ")";
            before = after;
        }
    }
}

TEST (DoubleDynamics, TimeModesChooseTheirCoefficientsAndResetTheNode)
{
    kwfx::DoubleDynamics node;
    prepare (node, rate, 512);
    const auto pfAttack = parameter (node, "paramPFAttack").getParameterIndex();
    const auto pfRelease = parameter (node, "paramPFRelease").getParameterIndex();

    setText (node, "paramTimeParamMode", "Ableton");
    EXPECT_FALSE (node.isParameterEnabled (pfAttack));
    EXPECT_FALSE (node.isParameterEnabled (pfRelease));

    // Second mode: the gain follows its target at once, so a steady level between the thresholds
    // passes at unity from the first sample even though the reset put the gain at 0.
    setPlain (node, "paramAttack", 10.0f);
    auto r = renderSteady (node, 0.1f);
    EXPECT_FLOAT_EQ (r.buffer.getSample (0, 0), 0.1f);

    setText (node, "paramTimeParamMode", "Tesk");
    EXPECT_TRUE (node.isParameterEnabled (pfAttack));
    EXPECT_TRUE (node.isParameterEnabled (pfRelease));

    // Back in the first mode the switch reset the node: the gain starts again from 0.
    r = renderSteady (node, 0.1f);
    const auto c = std::exp (-std::log (2.0) / (0.01 * rate));
    EXPECT_NEAR (r.buffer.getSample (0, 0) / 0.1f, 1.0 - c, 1e-5);

    // The detector of the second mode runs at 7.5 % of the stated times: a release of 10 ms
    // becomes a half-life of 0.75 ms.
    kwfx::DoubleDynamics detector;
    setText (detector, "paramTimeParamMode", "Ableton");
    setPlain (detector, "paramAttack", 0.0f);
    setPlain (detector, "paramRelease", 10.0f);
    setPlain (detector, "paramBelowThreshold", -100.0f);
    setPlain (detector, "paramAboveThreshold", -20.0f);
    setPlain (detector, "paramAboveRatio", 100.2f);
    prepare (detector, rate, 512);
    renderSteady (detector, 1.0f);
    // After the level drops to 0.01 (-40 dB) the envelope halves its distance every 36 samples;
    // above -20 dB the brick wall holds the output at the threshold.
    r = renderSteady (detector, 0.01f, 36);
    const auto envelope = 0.01f + (1.0f - 0.01f) * 0.5f;
    EXPECT_NEAR (r.lastGain() / 0.01f, 0.1f / envelope, 2e-3f);
}

TEST (DoubleDynamics, RewritingTheSameModesKeepsTheDetectorRunning)
{
    kwfx::DoubleDynamics node;
    setText (node, "paramTimeParamMode", "Ableton");
    setText (node, "paramEnvelopeMode", "RMS");
    setPlain (node, "paramAboveThreshold", 0.0f);
    setPlain (node, "paramBelowThreshold", -10.0f);
    setPlain (node, "paramBelowRatio", 4.0f);
    prepare (node, rate, 512);
    renderSteady (node, 0.5f, 4096);

    // A loud, settled signal sits between the thresholds at unity gain. A mode document that writes
    // the modes the node already has must not restart the detector from zero, which would lift the
    // loud signal for a few milliseconds.
    setText (node, "paramTimeParamMode", "Ableton");
    setText (node, "paramEnvelopeMode", "RMS");
    const auto r = renderSteady (node, 0.5f, 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (r.buffer.getSample (0, i), 0.5f, 1e-4f) << i;
}

TEST (DoubleDynamics, HugeInputsKeepTheReductionOutputFinite)
{
    kwfx::DoubleDynamics node;
    makeInstant (node);
    setPlain (node, "paramAboveThreshold", -100.0f);
    setPlain (node, "paramAboveRatio", 100.2f);
    prepare (node, rate, 256);

    // 1e6 is +120 dB: the change is -220 dB, the gain 0, and 1/G would be infinite.
    const auto r = renderSteady (node, 1.0e6f);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (r.buffer.getSample (ch, i)));

    EXPECT_FLOAT_EQ (r.buffer.getSample (0, 255), 0.0f);
    EXPECT_FLOAT_EQ (r.buffer.getSample (2, 255), 1.0e5f);
}

TEST (DoubleDynamics, ProcessingAndParameterChangesDoNotAllocate)
{
    kwfx::DoubleDynamics node;
    setText (node, "paramEnvelopeMode", "RMS");
    setPlain (node, "paramBelowRatio", 3.0f);
    prepare (node, rate, 512);
    auto buffer = makeBuffer (4, 512, [] (int, int i) { return 0.3f * std::sin (0.01f * static_cast<float> (i)); });
    juce::MidiBuffer midi;
    node.processBlock (buffer, midi);

    auto& preGain = parameter (node, "paramPreGain");
    auto& envelopeMode = parameter (node, "paramEnvelopeMode");

    testing_support::ScopedAllocationCounter counter;
    for (int block = 0; block < 50; ++block)
    {
        preGain.setValueNotifyingHost (preGain.convertTo0to1 (static_cast<float> (block % 12)));
        if (block % 10 == 0)
            envelopeMode.setValueNotifyingHost (block % 20 == 0 ? 0.0f : 1.0f);
        node.processBlock (buffer, midi);
    }
    EXPECT_EQ (counter.count(), 0u);
}

TEST (DoubleDynamics, AtRestAndBackTheOutputFollowsThePerSampleLawThroughSoundSilenceAndChanges)
{
    // While every gain target is 1 and the ramps stand still, the node only runs its detector; the
    // moment a level needs the curve (or a ramp moves) it is back to the full law, which works out
    // the targets of a piece of samples together with log2 and exp2 approximations. The rest must
    // leave the detector and the gain exactly where the law puts them: a burst heard while the wet
    // mix is 0 still pulls the gain down, and when the mix (or the amount) rises, the output shows
    // the gain recovering from that burst. Expected values come from the law written out below,
    // sample by sample, in the same single precision as the node keeps its state:
    //   x = (|l| + |r|) / 2, or (l^2 + r^2) / 2 in RMS mode
    //   env = (env - x) c + x, c = detector rise while env < x, else detector fall
    //   L = 20 log10(env) (10 log10 in RMS mode); target = 10^(min(100, change(L) m) / 20),
    //       or 1 when env is 0 or L is below -120 dB, or 0 when the change is -100 dB or less
    //   gain = (gain - target) g + target, g = gain rise while gain < target, else gain fall
    //   y = x (1 + (gain - 1) w), reduction output 1 / (1 + (gain - 1) w)
    // with w and m ramping linearly over 10 ms after a change. Tolerance 2e-6 of full scale on the
    // audio, 1e-4 relative on the reduction output (lifts of up to 36 dB magnify it): the law below
    // takes logarithms in base 10 where the node uses base 2 and approximations of its own.
    struct Case
    {
        const char* what;
        bool rms, secondTimeMode;
        float aboveThreshold, aboveRatio, belowThreshold, belowRatio, knee;
        float pfAttack, pfRelease, attack, release;
        const char* changedId;
        float before, after;
    };

    const Case cases[] = {
        {"the first Max limiter at Max 0, then wet", true, false, 0.0f, 100.2f, -24.0f, 1.0f, 0.0f, 0.02f, 0.659f, 0.0f,
         71.518f, "paramWetMix", 0.0f, 0.5f},
        {"the second Max limiter at Max 0, then wet", true, false, -0.3f, 100.2f, 0.0f, 1.0f, 0.0f, 0.073f, 0.024f,
         0.05f, 70.06f, "paramWetMix", 0.0f, 0.5f},
        {"a band at amount 0, then amount", true, true, -33.8f, 66.7f, -40.8f, 4.17f, 20.0f, 0.0f, 50.0f, 47.8f, 282.0f,
         "paramAmountFactor", 0.0f, 1.0f},
        {"peak detector with a knee, wet from 0", false, false, -12.0f, 4.0f, -30.0f, 1.0f, 6.0f, 0.0f, 20.0f, 5.0f,
         80.0f, "paramWetMix", 0.0f, 1.0f},
        // The curve at work all the time: pieces of targets are worked out together, with log2 and
        // exp2 of their own.
        {"a Max band at full amount, then less", true, true, -33.8f, 66.7f, -40.8f, 4.17f, 20.0f, 0.0f, 50.0f, 47.8f,
         282.0f, "paramAmountFactor", 1.0f, 0.4f},
        {"peak, both thresholds and a knee, smoothed gain, wet falls", false, false, -20.0f, 3.0f, -45.0f, 0.5f, 10.0f,
         0.5f, 30.0f, 2.0f, 60.0f, "paramWetMix", 1.0f, 0.3f},
        {"peak, hard knees, instant gain, amount from 0", false, true, -15.0f, 100.2f, -50.0f, 2.0f, 0.0f, 0.0f, 0.0f,
         1.0f, 40.0f, "paramAmountFactor", 0.0f, 1.0f},
    };

    // Sound within the band, a loud burst, silence, a -600 dB hiss, sound again, another burst.
    juce::Random random (7);
    std::vector<float> left, right;
    const auto append = [&] (int count, float amplitude)
    {
        for (int i = 0; i < count; ++i)
        {
            left.push_back (amplitude * (random.nextFloat() * 2.0f - 1.0f));
            right.push_back (amplitude * (random.nextFloat() * 2.0f - 1.0f));
        }
    };
    append (4000, 0.25f);
    append (300, 1.6f);
    append (3000, 0.0f);
    for (int i = 0; i < 3000; ++i)
    {
        left.push_back (i % 2 == 0 ? 1.0e-30f : -1.0e-30f);
        right.push_back (-left.back());
    }
    append (3000, 0.3f);
    append (200, 1.4f);
    append (6000, 0.3f);
    const auto changeAt = 4500; // first block at or after this sample: during the recovery from the burst

    for (const auto& c : cases)
    {
        kwfx::DoubleDynamics node;
        setText (node, "paramEnvelopeMode", c.rms ? "RMS" : "Peak");
        setText (node, "paramTimeParamMode", c.secondTimeMode ? "Ableton" : "Tesk");
        setPlain (node, "paramAboveThreshold", c.aboveThreshold);
        setPlain (node, "paramAboveRatio", c.aboveRatio);
        setPlain (node, "paramBelowThreshold", c.belowThreshold);
        setPlain (node, "paramBelowRatio", c.belowRatio);
        setPlain (node, "paramKnee", c.knee);
        setPlain (node, "paramPFAttack", c.pfAttack);
        setPlain (node, "paramPFRelease", c.pfRelease);
        setPlain (node, "paramAttack", c.attack);
        setPlain (node, "paramRelease", c.release);
        setPlain (node, c.changedId, c.before);
        prepare (node, rate, 1024);

        const auto coefficient = [] (double ms)
        { return ms > 0.001 ? static_cast<float> (std::exp (-std::log (2.0) / (ms / 1000.0 * rate))) : 0.0f; };
        const auto detectorScale = c.secondTimeMode ? 0.075 : 1.0;
        const auto detectorRise = coefficient (c.secondTimeMode ? c.attack * detectorScale : c.pfAttack);
        const auto detectorFall = coefficient (c.secondTimeMode ? c.release * detectorScale : c.pfRelease);
        const auto gainRise = c.secondTimeMode ? 0.0f : coefficient (c.attack);
        const auto gainFall = c.secondTimeMode ? 0.0f : coefficient (c.release);
        const auto maxGain = plain (node, "paramMaxGain");
        const auto ramp = static_cast<int> (std::floor (0.01 * rate));
        const auto isWet = juce::String (c.changedId) == "paramWetMix";

        float env = 0.0f, gain = 0.0f;
        int changedFrom = -1;
        juce::Random sizes (11);
        size_t start = 0;
        float worst = 0.0f, worstReduction = 0.0f;

        while (start < left.size())
        {
            if (changedFrom < 0 && start >= static_cast<size_t> (changeAt))
            {
                setPlain (node, c.changedId, c.after);
                changedFrom = static_cast<int> (start);
            }

            const auto length = std::min (left.size() - start, static_cast<size_t> (1 + sizes.nextInt (600)));
            auto block = makeBuffer (4, static_cast<int> (length),
                                     [&] (int ch, int i)
                                     {
                                         const auto k = start + static_cast<size_t> (i);
                                         return ch == 0 ? left[k] : ch == 1 ? right[k] : 0.0f;
                                     });
            juce::MidiBuffer midi;
            juce::ScopedNoDenormals noDenormals;
            node.processBlock (block, midi);

            for (size_t k = start; k < start + length; ++k)
            {
                const auto l = left[k], r = right[k];
                const auto x = c.rms ? (l * l + r * r) * 0.5f : (std::abs (l) + std::abs (r)) * 0.5f;
                env = (env - x) * (env < x ? detectorRise : detectorFall) + x;

                const auto sinceChange = changedFrom < 0 ? 0 : static_cast<int> (k) - changedFrom + 1;
                const auto progress = std::min (1.0, static_cast<double> (sinceChange) / ramp);
                const auto changed = static_cast<float> (c.before + (c.after - c.before) * progress);
                const auto w = isWet ? changed : 1.0f;
                const auto m = isWet ? 1.0f : changed;

                auto target = 1.0f;
                const auto L = static_cast<float> ((c.rms ? 10.0 : 20.0) * std::log10 (static_cast<double> (env)));
                if (env > 0.0f && L > -200.0f && L >= -120.0f && m != 0.0f)
                {
                    const auto change =
                        std::min (100.0f, expectedChange (L, c.aboveThreshold, c.aboveRatio, c.belowThreshold,
                                                          c.belowRatio, c.knee, maxGain) *
                                              m);
                    target = change > -100.0f ? std::pow (10.0f, change / 20.0f) : 0.0f;
                }

                gain = (gain - target) * (gain < target ? gainRise : gainFall) + target;
                const auto applied = 1.0f + (gain - 1.0f) * w;
                const auto i = static_cast<int> (k - start);
                worst = std::max (worst, std::abs (block.getSample (0, i) - l * applied));
                worst = std::max (worst, std::abs (block.getSample (1, i) - r * applied));
                worstReduction = std::max (worstReduction, std::abs (block.getSample (2, i) * applied - 1.0f));
            }

            start += length;
        }

        EXPECT_LE (worst, 2.0e-6f) << c.what;
        EXPECT_LE (worstReduction, 1.0e-4f) << c.what << ": the reduction output is 1 / the applied gain";
    }
}

namespace
{
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int& firstDifference)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto x = a.getSample (ch, i), y = b.getSample (ch, i);

            if (!(std::isnan (x) && std::isnan (y)) && std::memcmp (&x, &y, sizeof x) != 0)
            {
                firstDifference = i;
                return false;
            }
        }

    return true;
}

/** Feeds a buffer to the node one sample at a time, on the baseline build of the vector loops:
    what every split of blocks, on either build, must give. Leaves the wide build off. */
void processSampleBySample (kwfx::DoubleDynamics& node, juce::AudioBuffer<float>& buffer)
{
    kwfx::wideVectors::setAllowed (false);
    juce::AudioBuffer<float> one (buffer.getNumChannels(), 1);
    juce::MidiBuffer midi;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            one.setSample (ch, 0, buffer.getSample (ch, i));

        node.processBlock (one, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, one.getSample (ch, 0));
    }
}
} // namespace

TEST (DoubleDynamics, AnySplitOfBlocksSoundsAsOneSampleAtATime)
{
    // The node detects one piece ahead, runs its detector and gain smoothing side by side, picks a
    // follower's product by size instead of its factor, works the curve out in vector code (a wide
    // build where the CPU has one) and reads its parameters only when they move. None of that may
    // change a single bit of the output: a node fed one sample at a time on the baseline build is
    // what blocks of 1, odd sizes, 64, 512, 4096 and random sizes must give, on both builds, through
    // noise, bursts, silence, -600 dB hiss, parameter ramps and a NaN and an infinity at the end.
    // What a single sample does is stated by the tests above.
    struct Case
    {
        const char* what;
        bool rms, secondTimeMode;
        float aboveThreshold, aboveRatio, belowThreshold, belowRatio, knee;
        float pfAttack, pfRelease, attack, release;
    };

    const Case cases[] = {
        {"a Max band", true, true, -33.8f, 66.7f, -40.8f, 4.17f, 20.0f, 0.0f, 50.0f, 47.8f, 282.0f},
        {"the first Max limiter", true, false, -0.15f, 100.2f, -24.0f, 1.0f, 0.0f, 0.02f, 0.659f, 0.001f, 71.518f},
        {"the second Max limiter (detector falls faster than it rises)", true, false, -0.3f, 100.2f, 0.0f, 1.0f, 0.0f,
         0.073f, 0.024f, 0.05f, 70.06f},
        {"peak, a knee, gain rises slower than it falls", false, false, -20.0f, 3.0f, -45.0f, 0.5f, 10.0f, 0.5f, 30.0f,
         80.0f, 2.0f},
        {"peak, hard knees, instant detector and gain", false, false, -15.0f, 100.2f, -50.0f, 2.0f, 0.0f, 0.0f, 0.0f,
         0.0f, 0.0f},
    };

    // Sound, a loud burst, silence, -600 dB hiss, quieter sound, another burst; a NaN and an
    // infinity last, since a NaN stays in the detector until a reset.
    juce::Random random (3);
    std::vector<float> left, right;
    const auto append = [&] (int count, float amplitude)
    {
        for (int i = 0; i < count; ++i)
        {
            left.push_back (amplitude * (random.nextFloat() * 2.0f - 1.0f));
            right.push_back (amplitude * (random.nextFloat() * 2.0f - 1.0f));
        }
    };
    append (3000, 0.25f);
    append (300, 1.6f);
    append (2000, 0.0f);
    for (int i = 0; i < 2000; ++i)
    {
        left.push_back (i % 2 == 0 ? 1.0e-30f : -1.0e-30f);
        right.push_back (-left.back());
    }
    append (3000, 0.05f);
    append (200, 1.4f);
    append (6000, 0.3f);
    const auto finiteLength = left.size();
    left.push_back (std::numeric_limits<float>::quiet_NaN());
    right.push_back (0.5f);
    append (500, 0.3f);
    left.push_back (std::numeric_limits<float>::infinity());
    right.push_back (0.5f);
    append (300, 0.3f);

    // Parameter moves at fixed samples, taken at the first block that starts at or after them. The
    // curve's and the times' values are stored without telling anyone, as a mapper or a preset load
    // stores a value before it notifies: the very next block must use them all the same.
    struct Move
    {
        size_t at;
        const char* id;
        float value;
        bool silently = false;
    };
    const Move moves[] = {{1000, "paramWetMix", 0.4f},
                          {2500, "paramAmountFactor", 0.5f},
                          {4000, "paramPreGain", 6.0f},
                          {6000, "paramPostGain", -3.0f},
                          {7000, "paramAboveThreshold", -9.0f},
                          {9000, "paramAmountFactor", 0.0f},
                          {9500, "paramAmountFactor", 1.0f},
                          {11000, "paramWetMix", 0.0f},
                          {11300, "paramWetMix", 1.0f},
                          {12500, "paramKnee", 3.0f},
                          {12800, "paramAboveThreshold", -14.0f, true},
                          {13100, "paramAboveRatio", 8.0f, true},
                          {13400, "paramBelowThreshold", -8.0f, true},
                          {13700, "paramBelowRatio", 3.0f, true},
                          {14000, "paramMaxGain", 4.0f, true},
                          {14300, "paramKnee", 9.0f, true},
                          {14600, "paramAttack", 1.5f, true},
                          {14900, "paramRelease", 25.0f, true},
                          {15200, "paramPFAttack", 2.0f, true},
                          {15500, "paramPFRelease", 6.0f, true},
                          {15800, "paramTimeFactor", 1.7f, true}};
    const int fixedSizes[] = {1, 37, 64, 129, 512, 4096, 0};

    for (const auto wide : vectorBuilds())
    {
        kwfx::wideVectors::setAllowed (wide);

        for (const auto& c : cases)
            for (const auto fixedSize : fixedSizes)
            {
                kwfx::DoubleDynamics node, sampleBySample;

                for (auto* each : {&node, &sampleBySample})
                {
                    setText (*each, "paramEnvelopeMode", c.rms ? "RMS" : "Peak");
                    setText (*each, "paramTimeParamMode", c.secondTimeMode ? "Ableton" : "Tesk");
                    setPlain (*each, "paramAboveThreshold", c.aboveThreshold);
                    setPlain (*each, "paramAboveRatio", c.aboveRatio);
                    setPlain (*each, "paramBelowThreshold", c.belowThreshold);
                    setPlain (*each, "paramBelowRatio", c.belowRatio);
                    setPlain (*each, "paramKnee", c.knee);
                    setPlain (*each, "paramPFAttack", c.pfAttack);
                    setPlain (*each, "paramPFRelease", c.pfRelease);
                    setPlain (*each, "paramAttack", c.attack);
                    setPlain (*each, "paramRelease", c.release);
                    prepare (*each, rate, 4096);
                }

                juce::Random sizes (5);
                size_t start = 0, nextMove = 0;
                auto same = true;

                while (start < left.size() && same)
                {
                    for (; nextMove < std::size (moves) && moves[nextMove].at <= start; ++nextMove)
                    {
                        const auto& move = moves[nextMove];

                        for (auto* each : {&node, &sampleBySample})
                        {
                            auto& stored = parameter (*each, move.id);

                            if (move.silently)
                                stored.setValue (stored.convertTo0to1 (move.value));
                            else
                                setPlain (*each, move.id, move.value);
                        }
                    }

                    const auto size = fixedSize > 0 ? fixedSize : 1 + sizes.nextInt (700);
                    const auto length = std::min (left.size() - start, static_cast<size_t> (size));
                    auto block = makeBuffer (4, static_cast<int> (length),
                                             [&] (int ch, int i)
                                             {
                                                 const auto k = start + static_cast<size_t> (i);
                                                 return ch == 0 ? left[k] : ch == 1 ? right[k] : 0.0f;
                                             });
                    juce::AudioBuffer<float> expected (block);
                    juce::MidiBuffer midi;
                    juce::ScopedNoDenormals noDenormals;
                    processSampleBySample (sampleBySample, expected);
                    kwfx::wideVectors::setAllowed (wide);
                    node.processBlock (block, midi);

                    auto at = 0;
                    same = sameSamples (block, expected, at);
                    EXPECT_TRUE (same) << c.what << ", blocks of " << fixedSize << (wide ? ", wide" : "")
                                       << ": first difference at sample " << start + static_cast<size_t> (at)
                                       << (start + static_cast<size_t> (at) >= finiteLength ? " (after the NaN)" : "");
                    start += length;
                }
            }
    }

    kwfx::wideVectors::setAllowed (true);
}

} // namespace double_dynamics_tests
