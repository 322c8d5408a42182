// Korvo Max's parameters beyond what a host sees of every product's and its mode table: the crossovers'
// texts, the character table, and what each module control's listener does.

#include "dsp/Crossover.h"
#include "dsp/GainNodes.h"
#include "products/HostParameterSteps.h"
#include "products/max/MaxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace max_parameters_tests
{

using namespace testing_support;

TEST (MaxParameters, TheCrossoversDefaultsReadAsTheirOwnTexts)
{
    auto max = makeMax();

    // The defaults' own texts.
    EXPECT_EQ (hostParameter (*max, "paramLowCrossover").getCurrentValueAsText(), "88.3");
    EXPECT_EQ (hostParameter (*max, "paramHighCrossover").getCurrentValueAsText(), "2.50k");
}

TEST (MaxParameters, APercentTextRoundsAndTheCharacterTable)
{
    auto max = makeMax();

    expectShownTexts (*max, {{"paramMulti", 0.254f, "25"}});

    EXPECT_STREQ (MaxProcessor::presetNames[0], "KorvoMax_Clip_Off");
    EXPECT_STREQ (MaxProcessor::presetNames[1], "KorvoMax_Clip_Soft");
    EXPECT_STREQ (MaxProcessor::presetNames[2], "KorvoMax_Clip_Hard");
    EXPECT_EQ (max->maxModule.paramMaxCharacter, &hostParameter (*max, "paramMaxCharacter"));
}

TEST (MaxParameters, EachListenerReachesItsNode)
{
    auto max = makeMax();
    auto& module = max->maxModule;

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
