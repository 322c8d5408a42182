// What a host sees of every single-module product's parameters, as a table over the products: the
// shell's three every product starts with, then the module's, each in its place with its ID, name,
// range, default and texts, typed back as shown, and whether mapping expressions may name it; and the
// mode table behind the mode choice: each mode's name, document and picture.

#include "framework/ModeManager.h"
#include "products/HostParameterRows.h"
#include "products/comp/CompTestSupport.h"
#include "products/max/MaxTestSupport.h"
#include "products/mod/ModTestSupport.h"
#include "products/sat/SatTestSupport.h"
#include "products/tone/ToneTestSupport.h"
#include "products/transient/TransientTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace single_module_parameters_tests
{

using namespace testing_support;

namespace
{
template <typename P> ModeManager* modeManagerOf (DulpAudioProcessor& processor)
{
    return dynamic_cast<P&> (processor).modeManager.get();
}

struct Product
{
    const char* name;
    std::function<std::unique_ptr<DulpAudioProcessor>()> make;
    std::vector<HostParameterRow> parameters;

    // The mode choice and the table behind it in choice order; none for a product without modes.
    ModeManager* (*modeManager) (DulpAudioProcessor&);
    const char* modeID;
    std::vector<ModeManager::ModeInfo> modes;
};

void PrintTo (const Product& product, std::ostream* out) { *out << product.name; }

const Product products[] = {
    // Six modes at mid-travel give 2.5, which JUCE rounds to index 2.
    {"Comp",
     [] { return makeInitialised<CompProcessor>(); },
     joined ({shellRows(),
              {{3, "paramDynMode", "Mode", 0, 5, 0, "Opto X", "FET", "Satin", 0, ""}},
              placed (4, 0, compressorRows())}),
     modeManagerOf<CompProcessor>,
     "paramDynMode",
     // The pictures out of the choice's order.
     {{"Opto X", "KorvoComp_OptoX", 1},
      {"Vintage", "KorvoComp_Vintage", 0},
      {"FET", "KorvoComp_FET", 4},
      {"Solid", "KorvoComp_Solid", 2},
      {"Glue", "KorvoComp_Glue", 3},
      {"Satin", "KorvoComp_Satin", 5}}},
    // Five modes at mid-travel give 2.0, "Tight".
    {"Max",
     [] { return makeInitialised<MaxProcessor>(); },
     joined ({shellRows(),
              {{3, "paramMaxMode", "Mode", 0, 4, 0, "OTT", "Tight", "Crush", 0, ""}},
              placed (4, 0, maxModuleRows())}),
     modeManagerOf<MaxProcessor>,
     "paramMaxMode",
     {{"OTT", "KorvoMax_OTT", 0},
      {"Massive", "KorvoMax_Massive", 1},
      {"Tight", "KorvoMax_Tight", 2},
      {"Open", "KorvoMax_Open", 3},
      {"Crush", "KorvoMax_Crush", 4}}},
    // Five modes at mid-travel give 2.0, "Thick".
    {"Mod",
     [] { return makeInitialised<SfxProcessor>(); },
     joined ({shellRows(),
              {{3, "paramSfxMode", "Mode", 0, 4, 0, "J Chorus", "Thick", "Retro", 0, ""}},
              placed (4, 0, modModuleRows())}),
     modeManagerOf<SfxProcessor>,
     "paramSfxMode",
     {{"J Chorus", "KorvoMod_JChorus", 0},
      {"Doubler", "KorvoMod_Doubler", 1},
      {"Thick", "KorvoMod_Thick", 2},
      {"M Phaser", "KorvoMod_Phaser", 3},
      {"Retro", "KorvoMod_Retro", 4}}},
    // Six modes at mid-travel lie on a tie (2.5), which JUCE rounds to the even index 2: the tape.
    {"Sat",
     [] { return makeInitialised<SaturateProcessor>(); },
     joined ({shellRows(),
              {{3, "paramSatMode", "Mode", 0, 5, 0, "N Strip", "2\" Tape", "Drive", 0, ""}},
              placed (4, 0, saturateModuleRows())}),
     modeManagerOf<SaturateProcessor>,
     "paramSatMode",
     // "Bus Sat" shows the third picture, the tape the fourth, "Cassette" the fifth; the tape's name
     // is the digit, a double quote, a blank and "Tape".
     {{"N Strip", "KorvoSat_NStrip", 0},
      {"A Strip", "KorvoSat_AStrip", 1},
      {"2\" Tape", "KorvoSat_2Tape", 3},
      {"Cassette", "KorvoSat_Cassette", 4},
      {"Bus Sat", "KorvoSat_BusSat", 2},
      {"Drive", "KorvoSat_Drive", 5}}},
    // Six modes at mid-travel give 2.5, which JUCE rounds to the even index 2.
    {"Tone",
     [] { return makeInitialised<ToneProcessor>(); },
     joined ({shellRows(),
              {{3, "paramToneMode", "Mode", 0, 5, 0, "Clean", "Warm", "Clarity", 0, ""}},
              placed (4, 0, toneModuleRows())}),
     modeManagerOf<ToneProcessor>,
     "paramToneMode",
     {{"Clean", "KorvoTone_Clean", 0},
      {"Present", "KorvoTone_Present", 1},
      {"Warm", "KorvoTone_Warm", 2},
      {"Blue", "KorvoTone_Blue", 3},
      {"Tube", "KorvoTone_Tube", 4},
      {"Clarity", "KorvoTone_Clarity", 5}}},
    // No mode: the module's controls follow the shell's.
    {"Transient",
     [] { return makeInitialised<TransientProcessor>(); },
     joined ({shellRows(), placed (3, 0, transientRows())}),
     modeManagerOf<TransientProcessor>,
     nullptr,
     {}},
};

class SingleModuleParameters : public ::testing::TestWithParam<Product>
{
};
} // namespace

TEST_P (SingleModuleParameters, HostSeesThemInOrderWithTheirRangesDefaultsAndTexts)
{
    auto processor = GetParam().make();
    expectHostParameters (*processor, GetParam().parameters);
}

TEST_P (SingleModuleParameters, TheModeChoiceIsTheModeTable)
{
    const auto& product = GetParam();
    auto processor = product.make();
    auto* modes = product.modeManager (*processor);

    if (product.modeID == nullptr)
    {
        EXPECT_EQ (modes, nullptr);
        return;
    }

    ASSERT_NE (modes, nullptr);
    ASSERT_EQ (modes->getNumModes(), static_cast<int> (product.modes.size()));
    EXPECT_EQ (modes->modeParameter, &hostParameter (*processor, product.modeID));

    for (size_t mode = 0; mode < product.modes.size(); ++mode)
    {
        const auto& expected = product.modes[mode];
        SCOPED_TRACE (expected.name);
        const auto& info = modes->modes[static_cast<int> (mode)];
        EXPECT_EQ (info.name, expected.name);
        EXPECT_EQ (info.backgroundPresetName, expected.backgroundPresetName);
        EXPECT_NE (processor->getBackgroundPresetXml (info.backgroundPresetName), nullptr)
            << "a mode that loads nothing";
        EXPECT_EQ (info.iconIndex, expected.iconIndex);
        EXPECT_EQ (modes->modeParameter->choices[static_cast<int> (mode)], expected.name);
    }
}

INSTANTIATE_TEST_SUITE_P (Products, SingleModuleParameters, ::testing::ValuesIn (products),
                          [] (const ::testing::TestParamInfo<Product>& info)
                          { return std::string ("Korvo") + info.param.name; });

} // namespace single_module_parameters_tests
