/*
 * Checks the transient display node's parameter list and that it leaves audio alone. The first
 * test walks a table of expected IDs, names, ranges and defaults. It then checks the texts and
 * units a host shows, the midpoint of the skew's range, and switching the scale choice by its
 * text. The second test prepares and runs the node and compares the buffer bit for bit. Row i is
 * compared with parameter i, so the table must follow the order in which the node lists its
 * parameters.
 */
#include "modules/TransientDisplayParameters.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

namespace transient_display_parameters_tests
{

namespace
{
using namespace node_testing;

TEST (TransientDisplayParameters, HoldsTheDisplaySettingsTheModesSet)
{
    // One expected parameter, with its range and default in the parameter's own units.
    struct Row
    {
        const char* id;
        const char* name;
        float minimum, maximum, defaultValue;
    };

    // Switches run 0 to 1; the scale type's choices are Linear (0) and Decibel (1).
    const Row rows[] = {
        {"paramEnvTime", "Time axis range", 0.1f, 3.0f, 1.0f},
        {"paramScaleType", "Gain scale type", 0.0f, 1.0f, 1.0f},
        {"paramAutoGainRange", "Auto gain range", 0.0f, 1.0f, 0.0f},
        {"paramGainMin", "Min gain (dB)", -48.0f, 0.0f, -12.0f},
        {"paramGainMax", "Max gain (dB)", 0.0f, 48.0f, 12.0f},
        {"paramGainSkew", "Gain skew", 0.1f, 10.0f, 1.0f},
        {"paramLineWidth", "Line width", 0.0f, 10.0f, 4.0f},
        {"paramCircleRadius", "Circle radius", 0.0f, 20.0f, 12.0f},
        {"paramCircleBlurRadius", "Circle blur radius", 0.0f, 20.0f, 4.0f},
        {"paramCircleOpacity", "Circle opacity", 0.0f, 1.0f, 0.5f},
        {"paramShowDebugBounds", "[DEBUG] Show bounds", 0.0f, 1.0f, 0.0f},
        {"paramShowDebugCircle", "[DEBUG] Show circle", 0.0f, 1.0f, 0.0f},
    };

    TransientDisplayParameters node;
    // The count is asserted first, so the loop can never index past the end of rows.
    ASSERT_EQ (node.getParameters().size(), static_cast<int> (std::size (rows)));

    for (int i = 0; i < node.getParameters().size(); ++i)
    {
        const auto& row = rows[i];
        // dynamic_cast gives null for a parameter that isn't ranged, and the ASSERT then ends the
        // test before anything is dereferenced.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (node.getParameters()[i]);
        ASSERT_NE (p, nullptr) << row.id;
        EXPECT_EQ (p->getParameterID(), row.id);
        // A limit of 100 characters asks for the full name, not a shortened form.
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, row.minimum) << row.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, row.maximum) << row.id;
        // The default is read in plain units through the helper, so the table can list it as the
        // user sees it rather than as a normalised value.
        EXPECT_FLOAT_EQ (plain (node, row.id), row.defaultValue) << row.id;
    }

    // The texts and labels a node inspector shows; the skew's range is logarithmic, so its middle
    // is the geometric mean of 0.1 and 10.
    struct Text
    {
        const char* id;
        const char* text;
        const char* label;
    };
    // Nothing has been changed yet, so each text is the default value as formatted, with the
    // parameter's own decimals and label.
    for (const auto t :
         {Text{"paramEnvTime", "1.00", "s"}, Text{"paramGainMin", "-12.0", "dB"}, Text{"paramGainMax", "12.0", "dB"},
          Text{"paramGainSkew", "1.00", ""}, Text{"paramLineWidth", "4.0", "pixels"},
          Text{"paramCircleRadius", "12.0", "pixels"}, Text{"paramCircleOpacity", "0.50", ""}})
    {
        auto& p = parameter (node, t.id);
        EXPECT_EQ (p.getCurrentValueAsText(), t.text) << t.id;
        EXPECT_EQ (p.getLabel(), t.label) << t.id;
    }
    EXPECT_NEAR (node.gainSkew->getNormalisableRange().convertFrom0to1 (0.5f), 1.0f, 1.0e-5f);

    // The default index 1 matches the table's default of 1.0 for paramScaleType.
    EXPECT_EQ (node.scaleType->getCurrentChoiceName(), "Decibel");
    EXPECT_EQ (node.circleBlurRadius->getLabel(), "pixels");
    // Setting by text goes through the parameter's text-to-value conversion, so the name Linear
    // must map back to index 0.
    setText (node, "paramScaleType", "Linear");
    EXPECT_EQ (node.scaleType->getIndex(), TransientDisplayParameters::linear);
}

TEST (TransientDisplayParameters, PassesNoAudio)
{
    TransientDisplayParameters node;
    EXPECT_EQ (node.getBusCount (true), 1);
    EXPECT_EQ (node.getBusCount (false), 1);
    // One input and one output bus; prepared at 48 kHz with 64-sample blocks before any
    // processing.
    prepare (node, 48000.0, 64);

    // Whatever is in the buffer stays as it was: the node is a holder, not a processor of audio.
    const auto input = stressBuffer (2, 64, 9u);
    // A copy is processed so the untouched input remains for the comparison.
    auto buffer = input;
    process (node, buffer);
    node.reset();
    // All 2 channels must match exactly, so even a rounding change in any sample fails the test.
    EXPECT_TRUE (bitIdentical (buffer, input, 2));
}
} // namespace

} // namespace transient_display_parameters_tests
