// Korvo Pro's 54 host parameters as a host sees them: order, IDs, names, ranges, defaults, texts,
// parsing and which of them mapping expressions may name.

#include "products/HostParameterRows.h"
#include "products/HostParameterSteps.h"
#include "products/ProductTestSupport.h"
#include "products/pro/TelvarPluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace pro_parameters_tests
{

namespace
{
using testing_support::HostParameterRow;

// Each module's controls stand as in the product of that module alone, behind the shell's and the
// modules' enables, modes and trims. A choice at mid-travel with an even number of choices lies on a
// tie, which JUCE rounds to the even index: 2.5 gives 2.
const std::vector<HostParameterRow> rows = testing_support::joined ({
    testing_support::shellRows(),
    {
        {3, "paramSolo", "Solo", 0, 5, 0, "None", "Dynamics", "Max", 0, ""},
        {4, "SaturateEnable", "Saturate Enable", 0, 1, 1, "Off", "On", "On", 0, ""},
        {5, "SaturateMode", "Saturate Mode", 0, 5, 0, "N Strip", "2\" Tape", "Drive", 0, ""},
        {6, "SaturateTrim", "Saturate Trim", -12, 12, 0, "-12.0", "0.0", "+12.0", 0, "dB"},
        {7, "DynamicsEnable", "Dynamics Enable", 0, 1, 1, "Off", "On", "On", 0, ""},
        {8, "DynamicsMode", "Dynamics Mode", 0, 5, 0, "Opto X", "FET", "Satin", 0, ""},
        {9, "DynamicsTrim", "Dynamics Trim", -12, 12, 0, "-12.0", "0.0", "+12.0", 0, "dB"},
        {10, "ToneEnable", "Tone Enable", 0, 1, 1, "Off", "On", "On", 0, ""},
        {11, "ToneMode", "Tone Mode", 0, 5, 0, "Clean", "Warm", "Clarity", 0, ""},
        {12, "ToneTrim", "Tone Trim", -12, 12, 0, "-12.0", "0.0", "+12.0", 0, "dB"},
        {13, "ModEnable", "Mod Enable", 0, 1, 1, "Off", "On", "On", 0, ""},
        {14, "ModMode", "Mod Mode", 0, 4, 0, "J Chorus", "Thick", "Retro", 0, ""},
        {15, "ModTrim", "Mod Trim", -12, 12, 0, "-12.0", "0.0", "+12.0", 0, "dB"},
        {16, "MaxEnable", "Max Enable", 0, 1, 1, "Off", "On", "On", 0, ""},
        {17, "MaxMode", "Max Mode", 0, 4, 0, "OTT", "Tight", "Crush", 0, ""},
        {18, "MaxTrim", "Max Trim", -12, 12, 0, "-12.0", "0.0", "+12.0", 0, "dB"},
    },
    testing_support::placed (19, 0, testing_support::saturateModuleRows()),
    testing_support::placed (21, 2, testing_support::compressorRows()),
    testing_support::placed (24, 5, testing_support::transientRows()),
    testing_support::placed (26, 7, testing_support::toneModuleRows()),
    {{41, "paramToneRouting", "Tone Routing", 0, 2, 1, "Pre", "Post Dyn", "Post", 0, ""}},
    testing_support::placed (42, 18, testing_support::modModuleRows()),
    testing_support::placed (46, 22, testing_support::maxModuleRows()),
});

// Looks a parameter up by its position in the host's list, not by ID; the parameter there must be
// a RangedAudioParameter, since the result of the cast is dereferenced.
juce::RangedAudioParameter& parameterAt (juce::AudioProcessor& p, int index)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
}

} // namespace

TEST (ProParameters, HostSeesTheFiftyFourParametersInOrderWithTheirRangesDefaultsAndTexts)
{
    // Every host parameter is checked against the joined row table, in row order, so a row
    // missing, added or moved anywhere in the table fails here.
    auto pro = testing_support::makePro();
    testing_support::expectHostParameters (*pro, rows);
}

TEST (ProParameters, TwentySevenMappableParametersInTheirListOrder)
{
    // Only rows with a positive mappable position count; a position of zero marks a parameter that
    // mapping expressions may not name.
    std::set<int> positions;
    for (const auto& row : rows)
        if (row.mappablePosition > 0)
            positions.insert (row.mappablePosition);

    // A set of 27 distinct integers whose smallest is 1 and largest is 27 must hold each of 1 to
    // 27 exactly once; the set alone would hide a duplicate, which the next loop catches.
    EXPECT_EQ (positions.size(), 27u);
    EXPECT_EQ (*positions.begin(), 1);
    EXPECT_EQ (*positions.rbegin(), 27);

    // Declared in list order: positions rise with the host index.
    int last = 0;
    // Walking the rows in host order, each mappable position must be one more than the previous,
    // so a gap, repeat or swap such as 5 before 4 fails.
    for (const auto& row : rows)
        if (row.mappablePosition > 0)
        {
            EXPECT_EQ (row.mappablePosition, last + 1) << row.id;
            last = row.mappablePosition;
        }
}

TEST (ProParameters, GainsAndColourPutTheirNeutralValueAtMidTravel)
{
    auto pro = testing_support::makePro();

    struct Case
    {
        int index;
        float plain;
        float normalised;
        const char* why;
    };

    // Worked numbers: 10^0.6 ≈ 3.981 is +12 dB as a linear gain, since 20 × 0.6 = 12; for colour,
    // log(1/0.5) / log(2/0.5) = log 2 / log 4 = 0.5.
    const Case cases[] = {
        {1, 1.0f, 0.5f, "input gain: unity at mid-travel"},
        {2, 1.0f, 0.5f, "output gain: unity at mid-travel"},
        {1, std::pow (10.0f, 0.6f), 1.0f, "input gain: +12 dB at the top"},
        {22, 1.0f, 0.5f, "comp colour: 1 at mid-travel (log(1/0.5) / log(2/0.5) = 0.5)"},
        {36, 632.455532f, 0.5f, "LPF: geometric mean at mid-travel"},
    };

    // Each case is checked both ways, plain to normalised and back, so a range that only converts
    // one way still fails.
    for (const auto& c : cases)
    {
        const auto& range = parameterAt (*pro, c.index).getNormalisableRange();
        EXPECT_NEAR (range.convertTo0to1 (c.plain), c.normalised, 1.0e-5f) << c.why;
        // The tolerance scales with the plain value: 1e-4 of 632.46 allows about 0.063 Hz, while
        // unity gain allows 1e-4.
        EXPECT_NEAR (range.convertFrom0to1 (c.normalised), c.plain, 1.0e-4f * c.plain) << c.why;
    }

    // JUCE's skew law normalised = proportion^skew gives the gain's skew: ln 0.5 / ln (1 / 10^0.6).
    const auto expectedSkew = std::log (0.5) / std::log (1.0 / std::pow (10.0, 0.6));
    // Worked: with unity at a proportion of 1/10^0.6 ≈ 0.2512, ln 0.5 / ln 0.2512 ≈ −0.6931 /
    // −1.3816 ≈ 0.5017, which the next line pins to six places.
    EXPECT_NEAR (parameterAt (*pro, 1).getNormalisableRange().skew, expectedSkew, 1.0e-5);
    EXPECT_NEAR (expectedSkew, 0.501717, 1.0e-6);
}

TEST (ProParameters, TextsAUserReadsAtTypicalValues)
{
    auto pro = testing_support::makePro();

    // Each case sets a value and compares the text shown: 3.46 rounds to one decimal as "+3.5",
    // 0.04 rounds to "0.0" with no sign, and 1260 Hz becomes 1.26k, shown with one decimal as
    // "1.3k".
    testing_support::expectShownTexts (
        *pro, {
                  {"SaturateTrim", 3.46f, "+3.5", "a trim shows one decimal and its sign"},
                  {"SaturateTrim", 0.04f, "0.0", "a trim that rounds to zero has no sign"},
                  {"paramDepth", -0.25f, "-25", "depth shows no plus sign"},
                  {"paramDepth", 0.25f, "25", "depth shows no plus sign"},
                  {"paramTransient", 0.25f, "+25", "transient shows a plus sign"},
                  {"paramLowCrossover", 88.3f, "88.3", "low crossover keeps a decimal below 100 Hz"},
                  {"paramLowCrossover", 1260.0f, "1.3k", "low crossover: one decimal in kilohertz"},
                  {"paramHighCrossover", 2500.0f, "2.50k", "high crossover: two decimals below 10 kHz"},
                  {"paramHighCrossover", 12500.0f, "12.5k", "high crossover: one decimal from 10 kHz"},
                  {"paramHighCrossover", 450.4f, "450", "high crossover: whole hertz below 1 kHz"},
              });

    // Units come from the parameters' labels, not from the texts above, which carry no unit.
    EXPECT_EQ (pro->getParameterState()->getParameter ("SaturateTrim")->getLabel(), "dB");
    EXPECT_EQ (pro->getParameterState()->getParameter ("paramToneLPFSlope")->getLabel(), "dB/oct");
    EXPECT_EQ (pro->getParameterState()->getParameter ("paramSaturation")->getLabel(), "%");
    EXPECT_EQ (pro->getParameterState()->getParameter ("paramToneLPF")->getLabel(), "Hz");
    // The two tone filters report themselves as meta parameters, while the low crossover does not,
    // so the crossover alone must not be treated as moving other parameters.
    EXPECT_TRUE (pro->getParameterState()->getParameter ("paramToneLPF")->isMetaParameter());
    EXPECT_TRUE (pro->getParameterState()->getParameter ("paramToneHPF")->isMetaParameter());
    EXPECT_FALSE (pro->getParameterState()->getParameter ("paramLowCrossover")->isMetaParameter());
}

TEST (ProParameters, ModeChoicesFollowTheModeTablesAndTheirManagersHoldThem)
{
    auto pro = testing_support::makePro();

    struct Module
    {
        const char* modeId;
        juce::StringArray modes;
        juce::StringArray presets;
        std::vector<int> icons;
    };

    // Icon indices need not follow mode order: Saturate's third mode, 2" Tape, uses icon 3, and
    // Dynamics swaps the first two icons.
    const Module modules[] = {
        {"SaturateMode",
         {"N Strip", "A Strip", "2\" Tape", "Cassette", "Bus Sat", "Drive"},
         {"KorvoPro_Sat_NStrip", "KorvoPro_Sat_AStrip", "KorvoPro_Sat_2Tape", "KorvoPro_Sat_Cassette",
          "KorvoPro_Sat_BusSat", "KorvoPro_Sat_Drive"},
         {0, 1, 3, 4, 2, 5}},
        {"DynamicsMode",
         {"Opto X", "Vintage", "FET", "Solid", "Glue", "Satin"},
         {"KorvoPro_Dyn_OptoX", "KorvoPro_Dyn_Vintage", "KorvoPro_Dyn_FET", "KorvoPro_Dyn_Solid", "KorvoPro_Dyn_Glue",
          "KorvoPro_Dyn_Satin"},
         {1, 0, 4, 2, 3, 5}},
        {"ToneMode",
         {"Clean", "Present", "Warm", "Blue", "Tube", "Clarity"},
         {"KorvoPro_Tone_Clean", "KorvoPro_Tone_Present", "KorvoPro_Tone_Warm", "KorvoPro_Tone_Blue",
          "KorvoPro_Tone_Tube", "KorvoPro_Tone_Clarity"},
         {0, 1, 2, 3, 4, 5}},
        {"ModMode",
         {"J Chorus", "Doubler", "Thick", "M Phaser", "Retro"},
         {"KorvoPro_Mod_JChorus", "KorvoPro_Mod_Doubler", "KorvoPro_Mod_Thick", "KorvoPro_Mod_Phaser",
          "KorvoPro_Mod_Retro"},
         {0, 1, 2, 3, 4}},
        {"MaxMode",
         {"OTT", "Massive", "Tight", "Open", "Crush"},
         {"KorvoPro_Max_OTT", "KorvoPro_Max_Massive", "KorvoPro_Max_Tight", "KorvoPro_Max_Open", "KorvoPro_Max_Crush"},
         {0, 1, 2, 3, 4}},
    };

    // The double quote of 2" Tape is the character itself.
    EXPECT_EQ (modules[0].modes[2].length(), 7);
    // "2\" Tape" is seven characters, 2, the quote, a space and four letters, so position 1 is the
    // bare quote character and no escape sequence.
    EXPECT_EQ (modules[0].modes[2][1], '"');

    // The bound is the processor's module count, so this array must list exactly that many
    // modules, in the order getModeManager numbers them.
    for (int m = 0; m < TelvarPluginProcessor::numModules; ++m)
    {
        const auto& module = modules[m];
        SCOPED_TRACE (module.modeId);
        auto* choice =
            dynamic_cast<juce::AudioParameterChoice*> (pro->getParameterState()->getParameter (module.modeId));
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (choice->choices, module.modes);

        auto& manager = pro->getModeManager (m);
        // Compared as pointers: the manager must hold the very choice object the parameter state
        // returns, not a copy with the same ID.
        EXPECT_EQ (manager.modeParameter, choice);
        ASSERT_EQ (manager.modes.size(), module.modes.size());

        // The manager's modes match the choice list entry by entry, so the choice index selects
        // both the name and the background preset loaded for it.
        for (int i = 0; i < module.modes.size(); ++i)
        {
            EXPECT_EQ (manager.modes[i].name, module.modes[i]);
            EXPECT_EQ (manager.modes[i].backgroundPresetName, module.presets[i]);
            // The icon table is a std::vector, so the int loop index is cast to size_t for it.
            EXPECT_EQ (manager.modes[i].iconIndex, module.icons[static_cast<size_t> (i)]);
        }

        // A fresh instance is in its first mode.
        EXPECT_EQ (choice->getIndex(), 0);
    }

    // The processor's name is checked separately from the parameters, as the host would show it.
    EXPECT_EQ (pro->getName(), "Korvo Pro");
}

} // namespace pro_parameters_tests
