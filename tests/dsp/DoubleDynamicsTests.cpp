#include "dsp/DoubleDynamics.h"
#include "dsp/NodeTestHelpers.h"
#include "dsp/ParameterText.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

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
