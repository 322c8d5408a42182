// Korvo Mod's parameters beyond what a host sees of every product's: the percent texts as a host types
// them, and the mode choice's text.

#include "products/HostParameterRows.h"
#include "products/HostParameterSteps.h"
#include "products/mod/ModTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mod_parameters_tests
{

using namespace testing_support;

TEST (ModParameters, ThePercentControlsReadAndParseAsAHostTypesThem)
{
    auto mod = makeMod();

    for (const char* id : {"paramMod", "paramDepth", "paramDrift", "paramAnalog"})
    {
        SCOPED_TRACE (id);
        auto& parameter = hostParameter (*mod, id);
        EXPECT_FALSE (parameter.isDiscrete());
        EXPECT_EQ (parameter.getNormalisableRange().interval, 0.0f);
        EXPECT_EQ (parameter.getNormalisableRange().skew, 1.0f);
    }

    // The bipolar two rest at mid-travel and read "0" there; a quarter of the way reads "-50".
    for (const char* id : {"paramDepth", "paramAnalog"})
    {
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (hostParameter (*mod, id)).getValue(), 0.5f) << id;
        EXPECT_EQ (hostParameter (*mod, id).getCurrentValueAsText(), "0") << id;
        EXPECT_EQ (hostParameter (*mod, id).getText (0.25f, 100), "-50") << id;
    }

    // Typed texts: the leading number over 100; rounding to whole percents only in what is shown.
    expectTypedTexts (*mod, {
                                {"paramAnalog", "-25", -0.25f, "-25"},
                                {"paramDepth", "40 %", 0.4f, "40"},
                                {"paramMod", "12.6", 0.126f, "13"},
                                {"paramDrift", "100", 1.0f, "100"},
                                {"paramDepth", "-100", -1.0f, "-100"},
                                {"paramMod", "0", 0.0f, "0"},
                            });
}

TEST (ModParameters, TheModeChoiceReadsItsNamesAndTheModuleHoldsItsFourControls)
{
    auto mod = makeMod();

    // What a host shows for the mode at each fifth of the travel; three quarters is "M Phaser".
    EXPECT_EQ (hostParameter (*mod, "paramSfxMode").getText (0.75f, 100), "M Phaser");

    // The module keeps its four parameters.
    EXPECT_EQ (mod->sfxModule.paramMod, &hostParameter (*mod, "paramMod"));
    EXPECT_EQ (mod->sfxModule.paramDepth, &hostParameter (*mod, "paramDepth"));
    EXPECT_EQ (mod->sfxModule.paramDrift, &hostParameter (*mod, "paramDrift"));
    EXPECT_EQ (mod->sfxModule.paramAnalog, &hostParameter (*mod, "paramAnalog"));
}

} // namespace mod_parameters_tests
