// Korvo Sat's parameters beyond what a host sees of every product's: the module holding them and percent
// texts with and without a sign.

#include "products/HostParameterRows.h"
#include "products/HostParameterSteps.h"
#include "products/sat/SatTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sat_parameters_tests
{

using namespace testing_support;

// Compares addresses, so the module's two pointers must be the very objects the host sees under
// these IDs, not copies that only hold equal values.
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

    // Character shows a sign and Saturation shows none; Character's -1 to +1 shows as -100 to
    // +100. Values under half a percent round to "0" on either side, so -0.004 (-0.4) shows "0"
    // and never "-0".
    expectShownTexts (*sat, {
                                {"paramSaturation", 0.5f, "50"},
                                {"paramSaturation", 0.004f, "0"},
                                {"paramSaturationCharacter", 0.25f, "+25"},
                                {"paramSaturationCharacter", -0.25f, "-25"},
                                {"paramSaturationCharacter", 0.004f, "0"},
                                {"paramSaturationCharacter", -0.004f, "0"},
                                {"paramSaturationCharacter", 0.0f, "0"},
                                {"paramSaturationCharacter", 1.0f, "+100"},
                                {"paramSaturationCharacter", -1.0f, "-100"},
                            });
    // Both are plain automatable host parameters; neither is a meta parameter, which in JUCE is
    // one that changes others.
    for (const auto* parameter : {&saturation, &character})
    {
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_TRUE (parameter->isAutomatable());
    }

    // Typed in percent, with or without the sign and the unit.
    expectTypedTexts (*sat, {
                                {"paramSaturationCharacter", "-25", -0.25f},
                                {"paramSaturationCharacter", "+25 %", 0.25f},
                                {"paramSaturation", "75", 0.75f},
                            });
}

} // namespace sat_parameters_tests
