// Korvo Comp's seven host parameters as a host sees them (order, IDs, names, ranges, defaults, texts,
// parsing, which of them mapping expressions may name), its buses and its mode table.

#include "products/HostParameterRows.h"
#include "products/comp/CompTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace comp_parameters_tests
{

using namespace testing_support;

namespace
{
const juce::String minusInfinity = "-" + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
const float g12 = std::pow (10.0f, 0.6f);

// Gains: silence to +12 dB, unity at mid-travel. Comp Color is logarithmic from 0.5 to 2, so its
// mid-travel is the geometric mean sqrt(0.5 x 2) = 1, its default, shown as percent. Six modes at
// mid-travel give 2.5, which JUCE rounds to index 2.
const HostParameterRow rows[] = {
    {0, "globalEnable", "Global Enable", 0, 1, 1, "Off", "On", "On", 0},
    {1, "input_gain", "Input Gain", 0, g12, 1, minusInfinity, "0.0", "+12", 0},
    {2, "output_gain", "Output Gain", 0, g12, 1, minusInfinity, "0.0", "+12", 0},
    {3, "paramDynMode", "Mode", 0, 5, 0, "Opto X", "FET", "Satin", 0},
    {4, "paramComp", "Comp", 0, 1, 0, "0", "50", "100", 1},
    {5, "paramCompColor", "Comp Color", 0.5f, 2, 1, "50", "100", "200", 2},
    {6, "paramSidechainAmount", "Sidechain Amount", 0, 1, 0, "0", "50", "100", 3},
};
} // namespace

TEST (CompParameters, HostSeesTheSevenParametersInOrderWithTheirRangesDefaultsAndTexts)
{
    auto comp = makeComp();
    expectHostParameters (*comp, rows);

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
