#include "bridge/LinearRamp.h"
#include "dsp/Decibels.h"
#include "dsp/DoubleDynamics.h"
#include "dsp/FastLog2Exp2.h"
#include "dsp/NodeTestHelpers.h"
#include "dsp/ParameterText.h"
#include "dsp/WideVectors.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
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

    for (const auto& c : toText)
        EXPECT_EQ (kwfx::DoubleDynamics::ratioToString (c.value, 10), c.text) << c.value;

    const Case fromText[] = {{4.0f, "4"},      {66.7f, "66.700 : 1"}, {0.5f, "1 : 2.000"}, {100.2f, infinity + " : 1"},
                             {100.2f, "INF"},  {1.0f, "0 : 1"},       {1.0f, "-3"},        {1.0f, "abc"},
                             {100.2f, "-inf"}, {2.0f, " 4 : 2"}};

    for (const auto& c : fromText)
        EXPECT_FLOAT_EQ (kwfx::DoubleDynamics::stringToRatio (c.text), c.value) << c.text;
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
/** The node's law one sample after another, as it was computed before the node worked through a
    block in pieces, kept here so the piecewise, vector and fused forms can be checked bit for bit:
      x = (|l| + |r|) / 2, or (l^2 + r^2) / 2 in RMS mode
      env = (env - x) c + x, c = detector rise while env < x, else fall
      L = 6.0205999 log2(env) (half that in RMS mode), with the node's own fastLog2
      change = min(100, min(max gain, above part - below part) m), every branch as in the node
      target = 1 outside the curve (no amount, env below 1e-6 (squared in RMS mode) or inside the
               0 dB band, L below -120 dB), 0 at -100 dB or less, else fastExp2(change log2(10) / 20);
               an envelope that is not finite takes the library's log2 and exp2
      gain = (gain - target) g + target, g = gain rise while gain < target, else gain fall
      y = x (1 + (gain - 1) w), reduction output 1 / max(1e-5, 1 + (gain - 1) w)
    with the pre and post gains, the amount m and the wet mix w ramped as the node's ramps. */
class ReferenceDynamics
{
public:
    ReferenceDynamics (kwfx::DoubleDynamics& nodeToRead, bool secondTimeMode)
        : node (nodeToRead), secondMode (secondTimeMode)
    {
        const auto steps = kwfx::LinearRamp::lengthFor (rate, 0.01);
        takeGains();

        for (auto* ramp : {&preGain, &postGain, &amount, &wet})
        {
            ramp->reset (steps);
            ramp->setCurrentAndTargetValue (ramp->getTargetValue());
        }
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        takeGains();
        const auto n = buffer.getNumSamples();
        const auto coefficient = [] (double ms)
        { return ms > 0.001 ? static_cast<float> (std::exp (-std::log (2.0) / (ms / 1000.0 * rate))) : 0.0f; };
        const auto timeFactor = static_cast<double> (get ("paramTimeFactor"));
        const auto detectorRise =
            secondMode ? coefficient (get ("paramAttack") * timeFactor * 0.075) : coefficient (get ("paramPFAttack"));
        const auto detectorFall =
            secondMode ? coefficient (get ("paramRelease") * timeFactor * 0.075) : coefficient (get ("paramPFRelease"));
        const auto gainRise = secondMode ? 0.0f : coefficient (get ("paramAttack") * timeFactor);
        const auto gainFall = secondMode ? 0.0f : coefficient (get ("paramRelease") * timeFactor);
        const auto rms = get ("paramEnvelopeMode") > 0.5f;
        const auto Ta = get ("paramAboveThreshold"), ra = get ("paramAboveRatio");
        const auto Tb = get ("paramBelowThreshold"), rb = get ("paramBelowRatio");
        const auto K = get ("paramKnee"), maxGain = get ("paramMaxGain");
        const auto sa = ra > 100.1f ? 0.0f : 1.0f / ra, sb = rb > 100.1f ? 0.0f : 1.0f / rb;
        const auto toDetector = [rms] (float dB)
        {
            const auto level = std::pow (10.0f, dB / 20.0f);
            return rms ? level * level : level;
        };
        const auto unityLow = sb == 1.0f ? 0.0f : toDetector (Tb + K * 0.5f);
        const auto unityHigh = sa == 1.0f ? std::numeric_limits<float>::infinity() : toDetector (Ta - K * 0.5f);
        const auto quietest = rms ? 1.0e-12f : 1.0e-6f;
        const auto levelScale = rms ? 6.0205999f * 0.5f : 6.0205999f;
        const auto octavesPerDecibel = 0.16609640f;

        preGain.applyGainToChannels (buffer, 0, 2, 0, n);

        for (int i = 0; i < n; ++i)
        {
            const auto l = buffer.getSample (0, i), r = buffer.getSample (1, i);
            const auto x = rms ? (l * l + r * r) * 0.5f : (std::abs (l) + std::abs (r)) * 0.5f;
            env = (env - x) * (env < x ? detectorRise : detectorFall) + x;
            const auto m = amount.getNextValue();
            auto target = 1.0f;

            if (env <= std::numeric_limits<float>::max())
            {
                const auto level = levelScale * kwfx::fastLog2 (env);
                const auto halfKnee = K * 0.5f;
                const auto xa = level - Ta + halfKnee;
                const auto above = Ta - halfKnee >= level   ? 0.0f
                                   : level >= Ta + halfKnee ? (sa - 1.0f) * (level - Ta)
                                                            : xa * xa * ((sa - 1.0f) / (2.0f * K));
                const auto xb = Tb - level + halfKnee;
                const auto below = level >= Tb + halfKnee   ? 0.0f
                                   : level <= Tb - halfKnee ? (sb - 1.0f) * (Tb - level)
                                                            : xb * xb * ((sb - 1.0f) / (2.0f * K));
                const auto limited = maxGain < above - below ? maxGain : above - below;
                const auto scaled = limited * m;
                const auto change = 100.0f < scaled ? 100.0f : scaled;
                const auto exponent = (change > -100.0f ? change : -100.0f) * octavesPerDecibel;
                const auto curve = m != 0.0f && env >= quietest && !(env >= unityLow && env <= unityHigh) &&
                                   level > -200.0f && level >= -120.0f;
                if (curve)
                    target = change > -100.0f ? kwfx::fastExp2 (exponent) : 0.0f;
            }
            else if (m != 0.0f && env >= quietest && !(env >= unityLow && env <= unityHigh))
            {
                const auto level = levelScale * std::log2 (env);

                if (level > -200.0f && level >= -120.0f)
                {
                    const auto change = std::min (
                        100.0f, kwfx::DoubleDynamics::staticChangeDecibels (level, Ta, ra, Tb, rb, K, maxGain) * m);
                    target = change > -100.0f ? std::exp2 (change * octavesPerDecibel) : 0.0f;
                }
            }

            gain = (gain - target) * (gain < target ? gainRise : gainFall) + target;
            const auto applied = 1.0f + (gain - 1.0f) * wet.getNextValue();
            buffer.setSample (0, i, l * applied);
            buffer.setSample (1, i, r * applied);

            if (buffer.getNumChannels() >= 4)
            {
                const auto reduction = 1.0f / (applied > 1.0e-5f ? applied : 1.0e-5f);
                buffer.setSample (2, i, reduction);
                buffer.setSample (3, i, reduction);
            }
        }

        postGain.applyGainToChannels (buffer, 0, 2, 0, n);
    }

private:
    float get (const char* id) const { return plain (node, id); }

    /** Pre and post gains blended by amount and wet: 1 + wet (10^(dB amount / 20) - 1). */
    void takeGains()
    {
        const auto amountFactor = get ("paramAmountFactor"), wetMix = get ("paramWetMix");
        const auto blended = [&] (float dB)
        { return 1.0f + wetMix * (kwfx::decibelsToGain (dB * amountFactor) - 1.0f); };
        amount.setTargetValue (amountFactor);
        wet.setTargetValue (wetMix);
        preGain.setTargetValue (blended (get ("paramPreGain")));
        postGain.setTargetValue (blended (get ("paramPostGain")));
    }

    kwfx::DoubleDynamics& node;
    const bool secondMode;
    kwfx::LinearRamp preGain{0.0f}, postGain{0.0f}, amount{0.0f}, wet{0.0f};
    float env = 0.0f, gain = 0.0f;
};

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
} // namespace

TEST (DoubleDynamics, BlocksOfAnySizeMatchTheSampleBySampleLawBitForBit)
{
    // The node detects one piece ahead, runs its detector and gain smoothing side by side, picks a
    // follower's product by size instead of its factor, works the curve out in vector code (a wide
    // build where the CPU has one) and reads its parameters only when they move. None of that may
    // change a single bit of the output: compared with the law above on noise, bursts, silence,
    // -600 dB hiss, parameter ramps and a NaN and an infinity at the end, in blocks of 1, odd sizes,
    // 64, 512, 4096 and random sizes, with the wide build on and off.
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
                prepare (node, rate, 4096);
                ReferenceDynamics reference (node, c.secondTimeMode);

                juce::Random sizes (5);
                size_t start = 0, nextMove = 0;
                auto same = true;

                while (start < left.size() && same)
                {
                    for (; nextMove < std::size (moves) && moves[nextMove].at <= start; ++nextMove)
                    {
                        const auto& move = moves[nextMove];
                        auto& stored = parameter (node, move.id);

                        if (move.silently)
                            stored.setValue (stored.convertTo0to1 (move.value));
                        else
                            setPlain (node, move.id, move.value);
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
                    node.processBlock (block, midi);
                    reference.process (expected);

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
