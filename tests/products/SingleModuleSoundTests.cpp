// What a mixing engineer hears from a single-module product, as a table over the products whose module
// Korvo Pro carries whole: exactly what Korvo Pro gives with Solo on that module and the same
// controls, sample for sample, and nothing at all from a fresh instance.

#include "products/ProductSoundSupport.h"
#include "products/max/MaxTestSupport.h"
#include "products/mod/ModTestSupport.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "products/sat/SatTestSupport.h"
#include "products/tone/ToneTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace single_module_sound_tests
{

using namespace testing_support;

namespace
{
constexpr double twoPi = 6.283185307179586;

struct SoundCase
{
    juce::String what;
    PlainSettings product, pro; // the mode and what else each product is set to
    float audible;              // how far the first channel must move from the input; 0: not checked
};

struct Product
{
    const char* name;
    std::function<std::unique_ptr<DulpAudioProcessor>()> make;
    double seconds;
    std::function<juce::AudioBuffer<float> (int numSamples, double rate)> programme;
    std::function<std::vector<SoundCase>()> cases;
    std::function<void (DulpAudioProcessor&)> afterPrepare; // may be empty
};

void PrintTo (const Product& product, std::ostream* out) { *out << product.name; }

/** A case that sets the same controls in both products, each product's mode by its own ID, with
    Korvo Pro soloed on the module (the solo choices: None, Saturate, Dynamics, Tone, Mod, Max). */
SoundCase sameControls (juce::String what, const char* modeID, const char* proModeID, float solo, int mode,
                        const PlainSettings& controls, float audible)
{
    PlainSettings product{{modeID, static_cast<float> (mode)}}, pro{{"paramSolo", solo}, {proModeID, (float)mode}};
    product.insert (product.end(), controls.begin(), controls.end());
    pro.insert (pro.end(), controls.begin(), controls.end());
    return {std::move (what), product, pro, controls.empty() ? 0.0f : audible};
}

// Korvo Tone ------------------------------------------------------------------------------------------

std::vector<SoundCase> toneCases()
{
    const auto toneCase = [] (juce::String what, int mode, const PlainSettings& controls)
    { return sameControls (std::move (what), "paramToneMode", "ToneMode", 3.0f, mode, controls, 1.0e-3f); };
    const auto allBandsAt = [] (float value)
    {
        PlainSettings controls;
        for (const auto* id :
             {"paramToneBandGain_Sub", "paramToneBandFreq_Sub", "paramToneBandGain_Low", "paramToneBandFreq_Low",
              "paramToneBandGain_Mid", "paramToneBandFreq_Mid", "paramToneBandGain_HiMid", "paramToneBandFreq_HiMid",
              "paramToneBandGain_High", "paramToneBandFreq_High"})
            controls.emplace_back (id, value);
        return controls;
    };

    std::vector<SoundCase> cases{toneCase ("defaults", 0, {})};
    const char* const modes[] = {"Clean", "Present", "Warm", "Blue", "Tube", "Clarity"};
    for (int mode = 0; mode < 6; ++mode)
        cases.push_back (toneCase (modes[mode], mode, {{"paramToneBandGain_Mid", 0.5f}, {"paramExciterGain", 0.5f}}));
    cases.push_back (toneCase ("every band control at -1", 1, allBandsAt (-1.0f)));
    cases.push_back (toneCase ("every band control at +1", 2, allBandsAt (1.0f)));
    cases.push_back (toneCase ("Air at 1", 4, {{"paramExciterGain", 1.0f}}));
    cases.push_back (toneCase ("HPF 80 Hz and LPF 12 kHz at 48 dB/oct", 3,
                               {{"paramToneHPF", 80.0f},
                                {"paramToneLPF", 12000.0f},
                                {"paramToneHPFSlope", 3.0f},
                                {"paramToneLPFSlope", 3.0f}}));
    return cases;
}

// Korvo Mod -------------------------------------------------------------------------------------------

std::vector<SoundCase> modCases()
{
    const auto allFourAt = [] (float mod, float depth, float drift, float analog) -> PlainSettings {
        return {{"paramMod", mod}, {"paramDepth", depth}, {"paramDrift", drift}, {"paramAnalog", analog}};
    };
    // Mod above 0 moves the sound.
    const auto modCase = [] (juce::String what, int mode, const PlainSettings& controls)
    {
        return sameControls (std::move (what), "paramSfxMode", "ModMode", 4.0f, mode, controls,
                             controls.empty() || controls.front().second == 0.0f ? 0.0f : 1.0e-2f);
    };

    std::vector<SoundCase> cases{modCase ("defaults", 0, {})};
    const char* const modes[] = {"J Chorus", "Doubler", "Thick", "M Phaser", "Retro"};
    for (int mode = 0; mode < 5; ++mode)
        cases.push_back (modCase (modes[mode], mode, allFourAt (0.5f, 0.5f, 0.5f, 0.5f)));
    cases.push_back (modCase ("every control at its top, J Chorus", 0, allFourAt (1.0f, 1.0f, 1.0f, 1.0f)));
    cases.push_back (modCase ("every control at its top, M Phaser", 3, allFourAt (1.0f, 1.0f, 1.0f, 1.0f)));
    cases.push_back (modCase ("every control at its bottom, Retro", 4, allFourAt (0.0f, -1.0f, 0.0f, -1.0f)));
    cases.push_back (modCase ("Mod and Drift full, Depth and Analog at their bottom, Doubler", 1,
                              allFourAt (1.0f, -1.0f, 1.0f, -1.0f)));
    return cases;
}

// Korvo Sat -------------------------------------------------------------------------------------------

/** Half a second of low, middle and high sines over noise, different on the two channels, then half a
    second of full-scale noise: the waveshapers meet both gentle and clipping levels. */
juce::AudioBuffer<float> satProgramme (int numSamples, double rate)
{
    const auto half = numSamples / 2;
    juce::AudioBuffer<float> buffer (2, 2 * half);
    juce::Random random (4243);
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < 2 * half; ++s)
        {
            const auto t = static_cast<double> (s) / rate;
            const auto sines = 0.4 * std::sin (twoPi * (60.0 + 7.0 * ch) * t) + 0.3 * std::sin (twoPi * 1000.0 * t) +
                               0.1 * std::sin (twoPi * 9000.0 * t);
            const auto noise = random.nextFloat() * 2.0f - 1.0f;
            buffer.setSample (ch, s, s < half ? static_cast<float> (sines) + 0.15f * noise : noise);
        }
    return buffer;
}

/** Each mode at its defaults and at Saturation 0.5 and 1 with Character -1, 0 and +1. */
std::vector<SoundCase> satCases()
{
    std::vector<SoundCase> cases;
    for (int mode = 0; mode < 6; ++mode)
    {
        const auto satCase = [mode] (const PlainSettings& controls)
        {
            juce::String what = satModeNames[mode];
            for (const auto& [id, plain] : controls)
                what << ", " << id << " " << plain;
            return sameControls (what, "paramSatMode", "SaturateMode", 1.0f, mode, controls, 1.0e-2f);
        };
        cases.push_back (satCase ({}));
        for (const auto saturation : {0.5f, 1.0f})
            for (const auto character : {-1.0f, 0.0f, 1.0f})
                cases.push_back (satCase ({{"paramSaturation", saturation}, {"paramSaturationCharacter", character}}));
    }
    return cases;
}

// Korvo Max -------------------------------------------------------------------------------------------

/** Noise with sines in the low, middle and high bands on top, different on the two channels, with
    a loud half that reaches above full scale and a quiet one, so the clipper and the upward and
    downward stages all act. */
juce::AudioBuffer<float> maxProgramme (int numSamples, double rate)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (4242);
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < numSamples; ++s)
        {
            const auto t = static_cast<double> (s) / rate;
            const auto level = s < numSamples / 2 ? 1.4 : 0.05;
            const auto sines = 0.3 * std::sin (twoPi * (60.0 + 7.0 * ch) * t) + 0.2 * std::sin (twoPi * 1000.0 * t) +
                               0.1 * std::sin (twoPi * 9000.0 * t);
            buffer.setSample (ch, s,
                              static_cast<float> (level * sines) +
                                  static_cast<float> (level) * 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        }
    return buffer;
}

/** Every mode with every clip character, at the defaults and with the multiband section and the
    crossovers moved. */
std::vector<SoundCase> maxCases()
{
    const std::pair<const char*, PlainSettings> settings[] = {
        {"defaults", {}},
        {"Multi and Max at 0.5", {{"paramMulti", 0.5f}, {"paramMax", 0.5f}}},
        {"Multi at 1, band amounts 0, 0.5 and 1",
         {{"paramMulti", 1.0f}, {"paramLowAmount", 0.0f}, {"paramMidAmount", 0.5f}, {"paramHighAmount", 1.0f}}},
        {"crossovers moved", {{"paramMulti", 0.7f}, {"paramLowCrossover", 200.0f}, {"paramHighCrossover", 6000.0f}}},
    };
    const char* const modes[] = {"OTT", "Massive", "Tight", "Open", "Crush"};
    const char* const characters[] = {"Off", "Soft", "Hard"};

    std::vector<SoundCase> cases;
    for (int mode = 0; mode < 5; ++mode)
        for (int character = 0; character < 3; ++character)
            for (const auto& [what, controls] : settings)
            {
                auto withCharacter = controls;
                withCharacter.emplace_back ("paramMaxCharacter", static_cast<float> (character));
                // The defaults with the clipper off are transparent.
                cases.push_back (sameControls (juce::String (modes[mode]) + ", " + characters[character] + ", " + what,
                                               "paramMaxMode", "MaxMode", 5.0f, mode, withCharacter,
                                               controls.empty() && character == 0 ? 0.0f : 1.0e-3f));
            }
    return cases;
}

constexpr juce::int64 jitterSeed = 20261214;

const Product products[] = {
    {"Tone", [] { return std::make_unique<ToneProcessor>(); }, 2.0, soundProgramme, toneCases, {}},
    // Once the two instances' analogue jitter is seeded alike.
    {"Mod", [] { return std::make_unique<SfxProcessor>(); }, 2.0, soundProgramme, modCases,
     [] (DulpAudioProcessor& processor) { seedPitchDrifter (processor, jitterSeed); }},
    {"Sat", [] { return std::make_unique<SaturateProcessor>(); }, 1.0, satProgramme, satCases, {}},
    {"Max", [] { return std::make_unique<MaxProcessor>(); }, 1.0, maxProgramme, maxCases, {}},
};

/** A product set up with those controls before it is prepared, offline, with its messages drained. */
std::unique_ptr<DulpAudioProcessor> setUp (const Product& product, std::unique_ptr<DulpAudioProcessor> processor,
                                           const PlainSettings& controls, double rate)
{
    processor->init();
    setPlain (*processor, controls);
    prepareOffline (*processor, rate);
    if (product.afterPrepare)
        product.afterPrepare (*processor);
    return processor;
}

class SingleModuleSound : public ::testing::TestWithParam<std::tuple<Product, RenderSession>>
{
};

class SingleModuleFreshSound : public ::testing::TestWithParam<Product>
{
};
} // namespace

TEST_P (SingleModuleSound, EveryOutputSampleEqualsKorvoProSoloedOnItsModule)
{
    const auto& [product, session] = GetParam();
    const auto input = product.programme (static_cast<int> (product.seconds * session.rate), session.rate);
    const auto lengths = blockLengths (input.getNumSamples(), session.varyingBlocks);

    for (const auto& c : product.cases())
    {
        SCOPED_TRACE (c.what);
        auto single = setUp (product, product.make(), c.product, session.rate);
        auto pro = setUp (product, std::make_unique<TelvarPluginProcessor>(), c.pro, session.rate);

        const auto fromSingle = render (*single, input, lengths);
        const auto fromPro = render (*pro, input, lengths);
        ASSERT_TRUE (allFinite (fromSingle));

        const auto differences = compareSamples (fromSingle, fromPro);
        EXPECT_EQ (differences.count, 0) << "first differing sample " << differences.first;

        // The case changed the sound, so the comparison is not of two copies of the input.
        if (c.audible > 0.0f)
            EXPECT_GT (largestDeviation (fromSingle, input, 0), c.audible);
    }
}

INSTANTIATE_TEST_SUITE_P (Products, SingleModuleSound,
                          ::testing::Combine (::testing::ValuesIn (products), renderSessions()),
                          [] (const ::testing::TestParamInfo<std::tuple<Product, RenderSession>>& info)
                          {
                              return std::string ("Korvo") + std::get<0> (info.param).name + "_" +
                                     renderSessionName ({std::get<1> (info.param), info.index});
                          });

TEST_P (SingleModuleFreshSound, PassesNoiseAndSinesUnchangedWithoutLatency)
{
    // At Korvo Pro's bound of 0.002 of the peak: documents write their near-neutral gains to two
    // decimals (Tone's section gains at "Clean", Mod's dry path and telephone branch at "J Chorus"),
    // and Max's limiters are dry at Multi and Max 0 with the clipper "Off".
    const auto& product = GetParam();
    expectFreshInstanceTransparent (
        [&]
        {
            auto processor = product.make();
            processor->init();
            return processor;
        },
        product.programme, 0.002f);
}

// Korvo Sat's fresh instance is checked on its own against single signals at their loudest.
INSTANTIATE_TEST_SUITE_P (Products, SingleModuleFreshSound, ::testing::Values (products[0], products[1], products[3]),
                          [] (const ::testing::TestParamInfo<Product>& info)
                          { return std::string ("Korvo") + info.param.name; });

} // namespace single_module_sound_tests
