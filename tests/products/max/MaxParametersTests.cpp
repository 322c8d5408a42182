// Korvo Max's 12 host parameters as a host sees them: order, IDs, names, ranges, defaults, texts,
// parsing, which of them mapping expressions may name, and what each one's listener does.

#include "dsp/Crossover.h"
#include "dsp/GainNodes.h"
#include "products/max/MaxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace max_parameters_tests
{

using namespace testing_support;

namespace
{
const juce::String minusInfinity = "-" + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
const float g12 = std::pow (10.0f, 0.6f);

// Gains: silence to +12 dB, unity at mid-travel. Amounts: unsigned percent. The crossovers sit at
// their ranges' geometric means at mid-travel: sqrt(30 x 3000) = 300 Hz and sqrt(300 x 15000) =
// 2121 Hz. Five modes at mid-travel give 2.0, "Tight".
const HostParameterRow rows[] = {
    {0, "globalEnable", "Global Enable", 0, 1, 1, "Off", "On", "On", 0},
    {1, "input_gain", "Input Gain", 0, g12, 1, minusInfinity, "0.0", "+12", 0},
    {2, "output_gain", "Output Gain", 0, g12, 1, minusInfinity, "0.0", "+12", 0},
    {3, "paramMaxMode", "Mode", 0, 4, 0, "OTT", "Tight", "Crush", 0},
    {4, "paramMulti", "Multi", 0, 1, 0, "0", "50", "100", 1},
    {5, "paramMax", "Max", 0, 1, 0, "0", "50", "100", 2},
    {6, "paramLowAmount", "Low Amount", 0, 1, 1, "0", "50", "100", 3},
    {7, "paramMidAmount", "Mid Amount", 0, 1, 1, "0", "50", "100", 4},
    {8, "paramHighAmount", "High Amount", 0, 1, 1, "0", "50", "100", 5},
    {9, "paramLowCrossover", "Low Crossover", 30, 3000, 88.3f, "30.0", "300", "3.0k", 0},
    {10, "paramHighCrossover", "High Crossover", 300, 15000, 2500, "300", "2.12k", "15.0k", 0},
    {11, "paramMaxCharacter", "Maximize Character", 0, 2, 0, "Off", "Soft", "Hard", 0},
};
} // namespace

TEST (MaxParameters, HostSeesTheTwelveParametersInOrderWithTheirRangesDefaultsAndTexts)
{
    auto max = makeMax();
    expectHostParameters (*max, rows);

    // The defaults' own texts.
    EXPECT_EQ (hostParameter (*max, "paramLowCrossover").getCurrentValueAsText(), "88.3");
    EXPECT_EQ (hostParameter (*max, "paramHighCrossover").getCurrentValueAsText(), "2.50k");
}

TEST (MaxParameters, LabelsAndTheModeAndCharacterTables)
{
    auto max = makeMax();

    for (const char* id : {"paramMulti", "paramMax", "paramLowAmount", "paramMidAmount", "paramHighAmount"})
        EXPECT_EQ (hostParameter (*max, id).getLabel(), "%") << id;
    EXPECT_EQ (hostParameter (*max, "paramLowCrossover").getLabel(), "Hz");
    EXPECT_EQ (hostParameter (*max, "paramMulti").getText (0.254f, 100), "25");

    const char* const names[] = {"OTT", "Massive", "Tight", "Open", "Crush"};
    ASSERT_NE (max->modeManager, nullptr);
    ASSERT_EQ (max->modeManager->getNumModes(), 5);
    EXPECT_EQ (max->modeManager->modeParameter, &hostParameter (*max, "paramMaxMode"));

    for (int mode = 0; mode < 5; ++mode)
    {
        const auto& info = max->modeManager->modes[mode];
        EXPECT_EQ (info.name, names[mode]);
        EXPECT_EQ (info.backgroundPresetName, juce::String ("KorvoMax_") + names[mode]);
        EXPECT_EQ (info.iconIndex, mode);
        EXPECT_EQ (max->modeManager->modeParameter->choices[mode], names[mode]);
    }

    EXPECT_STREQ (MaxProcessor::presetNames[0], "KorvoMax_Clip_Off");
    EXPECT_STREQ (MaxProcessor::presetNames[1], "KorvoMax_Clip_Soft");
    EXPECT_STREQ (MaxProcessor::presetNames[2], "KorvoMax_Clip_Hard");
    EXPECT_EQ (max->maxModule.paramMaxCharacter, &hostParameter (*max, "paramMaxCharacter"));
}

TEST (MaxParameters, EachListenerReachesItsNode)
{
    auto max = makeMax();
    auto& module = max->maxModule;

    // The host gains reach their nodes: +12 dB at the top, though the node itself reaches +24 dB.
    EXPECT_NEAR (max->inOutGain.inputGainNode->getGainParameter().getNormalisableRange().end, std::pow (10.0f, 1.2f),
                 1.0e-3f);
    hostParameter (*max, "input_gain").setValueNotifyingHost (1.0f);
    EXPECT_NEAR (max->inOutGain.inputGainNode->getGainParameter().get(), g12, 1.0e-4f);
    setPlain (*max, "output_gain", 0.5f);
    EXPECT_NEAR (max->inOutGain.outputGainNode->getGainParameter().get(), 0.5f, 1.0e-4f);

    // Multi switches the multiband section; the crossovers reach the crossover node.
    EXPECT_TRUE (module.multibandGraph->getGraphBypass().get());
    setPlain (*max, "paramMulti", 0.5f);
    EXPECT_FALSE (module.multibandGraph->getGraphBypass().get());
    setPlain (*max, "paramLowCrossover", 150.0f);
    setPlain (*max, "paramHighCrossover", 6000.0f);
    EXPECT_NEAR (module.crossover->getLowCrossoverFreqParameter().get(), 150.0f, 0.01f);
    EXPECT_NEAR (module.crossover->getHighCrossoverFreqParameter().get(), 6000.0f, 0.5f);

    // Max and the band amounts act only through the modes' mappers.
    for (const char* id : {"paramMulti", "paramMax", "paramLowAmount", "paramMidAmount", "paramHighAmount"})
        EXPECT_EQ (max->getMappableParameter (id), &hostParameter (*max, id)) << id;
    for (const char* id : {"paramLowCrossover", "paramHighCrossover", "paramMaxMode", "paramMaxCharacter"})
        EXPECT_EQ (max->getMappableParameter (id), nullptr) << id;
}

} // namespace max_parameters_tests
