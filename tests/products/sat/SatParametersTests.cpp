// Korvo Sat's parameters beyond what a host sees of every product's: the module holding them and percent
// texts with and without a sign.

#include "products/HostParameterRows.h"
#include "products/sat/SatTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sat_parameters_tests
{

using namespace testing_support;

TEST (SatParameters, TheModuleHoldsTheHostParameters)
{
    auto sat = makeSat();

    EXPECT_EQ (sat->saturateModule.paramSaturation, &hostParameter (*sat, "paramSaturation"));
    EXPECT_EQ (sat->saturateModule.paramSaturationCharacter, &hostParameter (*sat, "paramSaturationCharacter"));
}

TEST (SatParameters, PercentTextsWithAndWithoutASign)
{
    auto sat = makeSat();
    auto& saturation = hostParameter (*sat, "paramSaturation");
    auto& character = hostParameter (*sat, "paramSaturationCharacter");

    struct Case
    {
        juce::RangedAudioParameter& parameter;
        float plain;
        const char* text;
    };
    const Case cases[] = {
        {saturation, 0.5f, "50"},   {saturation, 0.004f, "0"}, {character, 0.25f, "+25"},
        {character, -0.25f, "-25"}, {character, 0.004f, "0"},  {character, -0.004f, "0"},
        {character, 0.0f, "0"},     {character, 1.0f, "+100"}, {character, -1.0f, "-100"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter.getParameterID() + " at " + juce::String (c.plain));
        EXPECT_EQ (c.parameter.getText (c.parameter.convertTo0to1 (c.plain), 100), c.text);
        EXPECT_FALSE (c.parameter.isMetaParameter());
        EXPECT_TRUE (c.parameter.isAutomatable());
    }

    // Typed in percent, with or without the sign and the unit.
    EXPECT_NEAR (character.convertFrom0to1 (character.getValueForText ("-25")), -0.25f, 1.0e-6f);
    EXPECT_NEAR (character.convertFrom0to1 (character.getValueForText ("+25 %")), 0.25f, 1.0e-6f);
    EXPECT_NEAR (saturation.convertFrom0to1 (saturation.getValueForText ("75")), 0.75f, 1.0e-6f);
}

} // namespace sat_parameters_tests
