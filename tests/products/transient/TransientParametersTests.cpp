// Korvo Transient's parameters beyond what a host sees of every product's (no mode among them): signed
// texts and parsing, and the transient shaper's ten node parameters, which belong to the node and
// never to the host or its saved state.

#include "products/HostParameterRows.h"
#include "products/HostParameterSteps.h"
#include "products/transient/TransientTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace transient_parameters_tests
{

using namespace testing_support;

namespace
{

// These are the shaper's ten node parameters. The last test checks that none of them is a host
// parameter, appears in the saved state or is found by getMappableParameter.
const char* const shaperParameterIDs[] = {
    "paramFastAttack", "paramFastRelease", "paramSlowAttack",  "paramSlowRelease",  "paramDetectionThreshold",
    "paramAttackGain", "paramAttackSpeed", "paramSustainGain", "paramSustainSpeed", "paramSmoothing",
};
} // namespace

TEST (TransientParameters, TheModuleHoldsTheHostParametersWithNoModesAndNoSidechain)
{
    auto transient = makeTransient();

    // Both sides are pointers, so the module must hold the very objects the parameter state owns,
    // not copies.
    EXPECT_EQ (transient->transientModule.paramTransient,
               transient->getParameterState()->getParameter ("paramTransient"));
    EXPECT_EQ (transient->transientModule.paramTransientShape,
               transient->getParameterState()->getParameter ("paramTransientShape"));
    EXPECT_EQ (transient->modeManager, nullptr);
    // Two main input channels and a single input bus: stereo, with no sidechain bus.
    EXPECT_EQ (transient->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (transient->getBusCount (true), 1) << "no sidechain";
}

TEST (TransientParameters, SignedPercentTextsAndTypedValues)
{
    auto transient = makeTransient();

    for (const char* id : {"paramTransient", "paramTransientShape"})
    {
        SCOPED_TRACE (id);
        // Both controls must be continuous (interval 0) and linear (skew 1).
        EXPECT_EQ (hostParameter (*transient, id).getNormalisableRange().interval, 0.0f);
        EXPECT_EQ (hostParameter (*transient, id).getNormalisableRange().skew, 1.0f);

        // Texts are signed whole percents: 0.25 shows "+25" and 1 shows "+100". Values that round
        // to zero, such as ±0.004 (±0.4 %), show a bare "0" with no sign.
        expectShownTexts (*transient, {{id, 0.25f, "+25"},
                                       {id, -0.25f, "-25"},
                                       {id, 0.004f, "0"},
                                       {id, -0.004f, "0"},
                                       {id, 1.0f, "+100"},
                                       {id, 0.0f, "0"}});
        // Typed texts are read as percents and accept a leading sign or a trailing "%": "-30"
        // gives -0.3, "+25" gives 0.25 and "50 %" gives 0.5.
        expectTypedTexts (*transient, {{id, "-30", -0.3f}, {id, "+25", 0.25f}, {id, "50 %", 0.5f}, {id, "0", 0.0f}});
    }
}

TEST (TransientParameters, TheShapersTenNodeParametersFollowTheirTable)
{
    // Times: skew log10(2), so mid-travel sits at a tenth of the range. The threshold is a gain above
    // unity on a logarithmic range (its geometric mean at mid-travel); the attack and sustain gains
    // span -48 to +48 dB with unity at mid-travel.
    const auto dB = [] (double decibels) { return std::pow (10.0, decibels / 20.0); };
    // Each row holds one parameter's identity, its plain range and default, the plain value at
    // normalised 0.5, and a sample plain value with its expected text.
    struct NodeRow
    {
        const char* id;
        const char* name;
        double minimum, maximum, defaultValue, midTravel;
        const char* label;
        double sample; // a plain value and its text
        const char* sampleText;
    };
    // Worked example for a time: with skew log10(2), normalised 0.5 maps to 0.5^(1/0.30103) = 0.1
    // of the span, so 0 to 500 gives 50 ms, 0 to 1000 gives 100 ms, and 0 to 10 gives 1 ms.
    const NodeRow nodeRows[] = {
        {"paramFastAttack", "Detector 'fast' attack", 0, 500, 0, 50, "ms", 16.0, "16.00000"},
        {"paramFastRelease", "Detector 'fast' release", 0, 500, 50, 50, "ms", 0.01, "0.01000"},
        {"paramSlowAttack", "Detector 'slow' attack", 0, 500, 25, 50, "ms", 9.99999, "9.99999"},
        {"paramSlowRelease", "Detector 'slow' release", 0, 500, 100, 50, "ms", 43.0, "43.00000"},
        {"paramDetectionThreshold", "Detector threshold", dB (0.01), dB (12), dB (1), std::sqrt (dB (0.01) * dB (12)),
         "dB", dB (10), "+10.00"},
        {"paramAttackGain", "Attack gain", dB (-48), dB (48), 1, 1, "dB", dB (16), "+16.00"},
        {"paramAttackSpeed", "Attack speed", 0, 1000, 50, 100, "ms", 48.05117, "48.05117"},
        {"paramSustainGain", "Sustain gain", dB (-48), dB (48), 1, 1, "dB", dB (-9.23), "-9.23"},
        {"paramSustainSpeed", "Sustain speed", 0, 1000, 200, 100, "ms", 508.57593, "508.57593"},
        {"paramSmoothing", "Gain smoothing", 0, 10, 0, 1, "ms", 0.37, "0.37"},
    };

    auto transient = makeTransient();
    auto& shaper = *transient->transientModule.transientShaper;
    // Rows are matched to parameters by index, so the shaper's parameter order must follow the
    // table. The size check stops the loop from reading past the table's end.
    ASSERT_EQ (shaper.getParameters().size(), static_cast<int> (std::size (nodeRows)));

    for (int index = 0; index < shaper.getParameters().size(); ++index)
    {
        const auto& row = nodeRows[index];
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (shaper.getParameters()[index]);
        ASSERT_NE (parameter, nullptr);
        const auto& range = parameter->getNormalisableRange();
        // The tolerance is absolute 1e-5 up to 1 and relative above it; for example, 500 allows
        // 0.005.
        const auto tolerance = [] (double value) { return 1.0e-5 * std::max (1.0, std::abs (value)); };

        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getLabel(), row.label);
        EXPECT_EQ (range.interval, 0.0f);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_NEAR (range.start, row.minimum, tolerance (row.minimum));
        EXPECT_NEAR (range.end, row.maximum, tolerance (row.maximum));
        // The default is compared as a plain value, converting the normalised default back through
        // the range.
        EXPECT_NEAR (range.convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue,
                     tolerance (row.defaultValue));
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), row.midTravel, tolerance (row.midTravel));
        // Only the time rows are checked for the log10(2) skew; the threshold and the gains are
        // checked only through their mid-travel values.
        if (juce::String (row.label) == "ms")
            EXPECT_NEAR (range.skew, std::log10 (2.0), 1.0e-5);

        // The text's form (sign, decimals) exactly; its number within what the trip through the
        // normalised value loses in single precision.
        const auto text = parameter->getText (parameter->convertTo0to1 (static_cast<float> (row.sample)), 100);
        const juce::String expectedText (row.sampleText);
        // The number of characters after the first "." must match, so "16.00000" needs five
        // decimals. A text with no "." yields an empty tail, which must then match an expected
        // text with none either.
        EXPECT_EQ (text.fromFirstOccurrenceOf (".", false, false).length(),
                   expectedText.fromFirstOccurrenceOf (".", false, false).length())
            << text;
        // The first character pins the sign: "+10.00" must start with '+' and "-9.23" with '-',
        // while a time starts with a digit.
        EXPECT_EQ (text[0], expectedText[0]) << text;
        EXPECT_NEAR (text.getDoubleValue(), expectedText.getDoubleValue(), 2.0e-5 * std::max (1.0, row.sample)) << text;
        // Parsing the sample text back must return the sample's plain value to within 1e-4, scaled
        // by the value above 1.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (row.sampleText)), row.sample,
                     1.0e-4 * std::max (1.0, row.sample))
            << "typed back";
    }
}

TEST (TransientParameters, TheShapersParametersAreNeitherHostParametersNorSaved)
{
    auto transient = makeTransient();
    setPlain (*transient, "paramTransient", 0.6f);

    juce::StringArray hostIDs;
    for (auto* parameter : transient->getParameters())
        hostIDs.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->getParameterID());

    const auto state = transient->getStateXml (DulpAudioProcessor::hostState);
    ASSERT_NE (state, nullptr);
    const auto stateText = state->toString();
    int savedParameters = 0;
    // Every saved PARAM element must name a host parameter, and exactly five are saved.
    for (auto* element : state->getChildWithTagNameIterator ("PARAM"))
    {
        ++savedParameters;
        EXPECT_TRUE (hostIDs.contains (element->getStringAttribute ("id"))) << element->getStringAttribute ("id");
    }
    EXPECT_EQ (savedParameters, 5);
    // This shows that the substring search below does find IDs in the saved text, so a shaper ID's
    // absence means it really was not saved.
    EXPECT_TRUE (stateText.contains ("paramTransient")) << "the check would see a saved node parameter";

    for (const auto* id : shaperParameterIDs)
    {
        EXPECT_FALSE (hostIDs.contains (id)) << id;
        EXPECT_FALSE (stateText.contains (id)) << id;
        // A null result means no shaper parameter can be reached through the mappable-parameter
        // lookup either.
        EXPECT_EQ (transient->getMappableParameter (id), nullptr) << id;
    }
}

} // namespace transient_parameters_tests
