// Korvo Comp's parameters beyond what a host sees of every product's: Comp Color's resting place, the
// labels, its buses and its mode table.

#include "products/HostParameterRows.h"
#include "products/comp/CompTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace comp_parameters_tests
{

using namespace testing_support;

TEST (CompParameters, CompColorRestsAtMidTravelAndTheModuleHoldsTheHostParameters)
{
    auto comp = makeComp();

    // Comp Color's default sits at mid-travel and reads 100.
    auto& colour = hostParameter (*comp, "paramCompColor");
    EXPECT_NEAR (colour.getDefaultValue(), 0.5f, 1.0e-6f);
    EXPECT_EQ (colour.getCurrentValueAsText(), "100");
    EXPECT_NEAR (colour.convertFrom0to1 (0.25f), std::sqrt (0.5f), 1.0e-5f);

    for (const char* id : {"paramComp", "paramCompColor", "paramSidechainAmount"})
        EXPECT_EQ (hostParameter (*comp, id).getLabel(), "%") << id;

    // The module's pointers are the host parameters.
    EXPECT_EQ (comp->compressorModule.paramComp, &hostParameter (*comp, "paramComp"));
    EXPECT_EQ (comp->compressorModule.paramCompColor, &hostParameter (*comp, "paramCompColor"));
    EXPECT_EQ (comp->compressorModule.paramSidechainAmount, &hostParameter (*comp, "paramSidechainAmount"));
}

TEST (CompParameters, BusesAndTheModeTableWithItsIconsOutOfOrder)
{
    auto comp = makeComp();

    ASSERT_EQ (comp->getBusCount (true), 2);
    ASSERT_EQ (comp->getBusCount (false), 1);
    EXPECT_EQ (comp->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (comp->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (comp->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (comp->getBus (true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (comp->getBus (true, 1)->isEnabledByDefault());
    EXPECT_FALSE (comp->getBus (true, 1)->isEnabled());
    EXPECT_TRUE (comp->getBus (true, 0)->isEnabled());
    EXPECT_EQ (comp->getName(), "Korvo Comp");

    struct Mode
    {
        const char* name;
        const char* document;
        int icon;
    };
    const Mode modes[] = {
        {"Opto X", "KorvoComp_OptoX", 1}, {"Vintage", "KorvoComp_Vintage", 0}, {"FET", "KorvoComp_FET", 4},
        {"Solid", "KorvoComp_Solid", 2},  {"Glue", "KorvoComp_Glue", 3},       {"Satin", "KorvoComp_Satin", 5},
    };
    ASSERT_NE (comp->modeManager, nullptr);
    ASSERT_EQ (comp->modeManager->getNumModes(), 6);
    EXPECT_EQ (comp->modeManager->modeParameter, &hostParameter (*comp, "paramDynMode"));

    for (int mode = 0; mode < 6; ++mode)
    {
        const auto& info = comp->modeManager->modes[mode];
        EXPECT_EQ (info.name, modes[mode].name);
        EXPECT_EQ (info.backgroundPresetName, modes[mode].document);
        EXPECT_EQ (info.iconIndex, modes[mode].icon) << modes[mode].name;
        EXPECT_EQ (comp->modeManager->modeParameter->choices[mode], modes[mode].name);
    }
}

} // namespace comp_parameters_tests
