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
    // Comp Color is logarithmic from 0.5 to 2, so its
    // mid-travel is the geometric mean sqrt(0.5 x 2) = 1, its default, shown as percent. Six modes at
    // mid-travel give 2.5, which JUCE rounds to index 2.
    {"Comp",
     [] { return makeInitialised<CompProcessor>(); },
     withShellRows ({
         {3, "paramDynMode", "Mode", 0, 5, 0, "Opto X", "FET", "Satin", 0},
         {4, "paramComp", "Comp", 0, 1, 0, "0", "50", "100", 1},
         {5, "paramCompColor", "Comp Color", 0.5f, 2, 1, "50", "100", "200", 2},
         {6, "paramSidechainAmount", "Sidechain Amount", 0, 1, 0, "0", "50", "100", 3},
     }),
     modeManagerOf<CompProcessor>,
     "paramDynMode",
     // The pictures out of the choice's order.
     {{"Opto X", "KorvoComp_OptoX", 1},
      {"Vintage", "KorvoComp_Vintage", 0},
      {"FET", "KorvoComp_FET", 4},
      {"Solid", "KorvoComp_Solid", 2},
      {"Glue", "KorvoComp_Glue", 3},
      {"Satin", "KorvoComp_Satin", 5}}},
    // Amounts: unsigned percent. The crossovers sit at
    // their ranges' geometric means at mid-travel: sqrt(30 x 3000) = 300 Hz and sqrt(300 x 15000) =
    // 2121 Hz. Five modes at mid-travel give 2.0, "Tight".
    {"Max",
     [] { return makeInitialised<MaxProcessor>(); },
     withShellRows ({
         {3, "paramMaxMode", "Mode", 0, 4, 0, "OTT", "Tight", "Crush", 0},
         {4, "paramMulti", "Multi", 0, 1, 0, "0", "50", "100", 1},
         {5, "paramMax", "Max", 0, 1, 0, "0", "50", "100", 2},
         {6, "paramLowAmount", "Low Amount", 0, 1, 1, "0", "50", "100", 3},
         {7, "paramMidAmount", "Mid Amount", 0, 1, 1, "0", "50", "100", 4},
         {8, "paramHighAmount", "High Amount", 0, 1, 1, "0", "50", "100", 5},
         {9, "paramLowCrossover", "Low Crossover", 30, 3000, 88.3f, "30.0", "300", "3.0k", 0},
         {10, "paramHighCrossover", "High Crossover", 300, 15000, 2500, "300", "2.12k", "15.0k", 0},
         {11, "paramMaxCharacter", "Maximize Character", 0, 2, 0, "Off", "Soft", "Hard", 0},
     }),
     modeManagerOf<MaxProcessor>,
     "paramMaxMode",
     {{"OTT", "KorvoMax_OTT", 0},
      {"Massive", "KorvoMax_Massive", 1},
      {"Tight", "KorvoMax_Tight", 2},
      {"Open", "KorvoMax_Open", 3},
      {"Crush", "KorvoMax_Crush", 4}}},
    // Mod and Drift: 0 to 100 %; Depth and Analog: -100
    // to 100 %, resting at mid-travel, shown without a plus sign. Five modes at mid-travel give 2.0,
    // "Thick".
    {"Mod",
     [] { return makeInitialised<SfxProcessor>(); },
     withShellRows ({
         {3, "paramSfxMode", "Mode", 0, 4, 0, "J Chorus", "Thick", "Retro", 0},
         {4, "paramMod", "Mod", 0, 1, 0, "0", "50", "100", 1},
         {5, "paramDepth", "Depth", -1, 1, 0, "-100", "0", "100", 2},
         {6, "paramDrift", "Drift", 0, 1, 0, "0", "50", "100", 3},
         {7, "paramAnalog", "Analog", -1, 1, 0, "-100", "0", "100", 4},
     }),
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
     withShellRows ({
         {3, "paramSatMode", "Mode", 0, 5, 0, "N Strip", "2\" Tape", "Drive", 0},
         {4, "paramSaturation", "Saturation", 0, 1, 0, "0", "50", "100", 1},
         {5, "paramSaturationCharacter", "Saturation Character", -1, 1, 0, "-100", "0", "+100", 2},
     }),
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
    // Band controls: signed percent; Air: percent. The
    // filter frequencies sit at the geometric mean at mid-travel, sqrt(20 x 20000) = 632 Hz. A choice of
    // four at mid-travel lies on a tie (1.5), which JUCE rounds to the even index 2; six modes give 2.5,
    // index 2 as well.
    {"Tone",
     [] { return makeInitialised<ToneProcessor>(); },
     withShellRows ({
         {3, "paramToneMode", "Mode", 0, 5, 0, "Clean", "Warm", "Clarity", 0},
         {4, "paramToneBandGain_Sub", "Tone Sub", -1, 1, 0, "-100", "0", "+100", 1},
         {5, "paramToneBandFreq_Sub", "Tone Sub Freq", -1, 1, 0, "-100", "0", "+100", 2},
         {6, "paramToneBandGain_Low", "Tone Low", -1, 1, 0, "-100", "0", "+100", 3},
         {7, "paramToneBandFreq_Low", "Tone Low Freq", -1, 1, 0, "-100", "0", "+100", 4},
         {8, "paramToneBandGain_Mid", "Tone Mid", -1, 1, 0, "-100", "0", "+100", 5},
         {9, "paramToneBandFreq_Mid", "Tone Mid Freq", -1, 1, 0, "-100", "0", "+100", 6},
         {10, "paramToneBandGain_HiMid", "Tone HiMid", -1, 1, 0, "-100", "0", "+100", 7},
         {11, "paramToneBandFreq_HiMid", "Tone HiMid Freq", -1, 1, 0, "-100", "0", "+100", 8},
         {12, "paramToneBandGain_High", "Tone High", -1, 1, 0, "-100", "0", "+100", 9},
         {13, "paramToneBandFreq_High", "Tone High Freq", -1, 1, 0, "-100", "0", "+100", 10},
         {14, "paramToneLPF", "LPF Freq", 20, 20000, 20000, "20", "632", "20.0k", 0},
         {15, "paramToneHPF", "HPF Freq", 20, 20000, 20, "20", "632", "20.0k", 0},
         {16, "paramToneLPFSlope", "LPF Slope", 0, 3, 1, "6", "24", "48", 0},
         {17, "paramToneHPFSlope", "HPF Slope", 0, 3, 1, "6", "24", "48", 0},
         {18, "paramExciterGain", "Air Amount", 0, 1, 0, "0", "50", "100", 11},
     }),
     modeManagerOf<ToneProcessor>,
     "paramToneMode",
     {{"Clean", "KorvoTone_Clean", 0},
      {"Present", "KorvoTone_Present", 1},
      {"Warm", "KorvoTone_Warm", 2},
      {"Blue", "KorvoTone_Blue", 3},
      {"Tube", "KorvoTone_Tube", 4},
      {"Clarity", "KorvoTone_Clarity", 5}}},
    // Transient and Transient Shape: signed percent, 0 at
    // mid-travel, the only sources a mapping expression may name.
    {"Transient",
     [] { return makeInitialised<TransientProcessor>(); },
     withShellRows ({
         {3, "paramTransient", "Transient", -1, 1, 0, "-100", "0", "+100", 1},
         {4, "paramTransientShape", "Transient Shape", -1, 1, 0, "-100", "0", "+100", 2},
     }),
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
