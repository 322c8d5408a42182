// What a mixing engineer hears from Korvo Mod: exactly what Korvo Pro gives with Solo on Mod and the
// same controls, sample for sample once the two instances' analogue jitter is seeded alike, and
// nothing at all from a fresh instance.

#include "products/ProductSoundSupport.h"
#include "products/mod/ModTestSupport.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mod_sound_tests
{

using namespace testing_support;

namespace
{
using Controls = std::vector<std::pair<const char*, float>>; // plain values, the same IDs in both products

struct SoundCase
{
    const char* what;
    Controls controls;
    int mode;
};

Controls allFourAt (float mod, float depth, float drift, float analog)
{
    return {{"paramMod", mod}, {"paramDepth", depth}, {"paramDrift", drift}, {"paramAnalog", analog}};
}

std::vector<SoundCase> soundCases()
{
    std::vector<SoundCase> cases{{"defaults", {}, 0}};
    const char* const modes[] = {"J Chorus", "Doubler", "Thick", "M Phaser", "Retro"};
    for (int mode = 0; mode < 5; ++mode)
        cases.push_back ({modes[mode], allFourAt (0.5f, 0.5f, 0.5f, 0.5f), mode});
    cases.push_back ({"every control at its top, J Chorus", allFourAt (1.0f, 1.0f, 1.0f, 1.0f), 0});
    cases.push_back ({"every control at its top, M Phaser", allFourAt (1.0f, 1.0f, 1.0f, 1.0f), 3});
    cases.push_back ({"every control at its bottom, Retro", allFourAt (0.0f, -1.0f, 0.0f, -1.0f), 4});
    cases.push_back (
        {"Mod and Drift full, Depth and Analog at their bottom, Doubler", allFourAt (1.0f, -1.0f, 1.0f, -1.0f), 1});
    return cases;
}

constexpr juce::int64 jitterSeed = 20261214;

/** A product set up as the case says before it is prepared, offline, with its messages drained and
    its jitter seeded. */
template <typename Processor>
std::unique_ptr<Processor> setUp (const SoundCase& c, const char* modeID, double rate, Controls extra = {})
{
    auto processor = std::make_unique<Processor>();
    processor->init();
    extra.emplace_back (modeID, static_cast<float> (c.mode));
    for (const auto& controls : {extra, c.controls})
        for (const auto& [id, plain] : controls)
            setPlain (*processor, id, plain);
    processor->setNonRealtime (true);
    processor->prepareToPlay (rate, 512);
    for (int turn = 0; turn < 3; ++turn)
        drainMessages();
    seedPitchDrifter (*processor, jitterSeed);
    return processor;
}

bool movesTheSound (const SoundCase& c)
{
    for (const auto& [id, plain] : c.controls)
        if (juce::String (id) == "paramMod" && plain > 0.0f)
            return true;
    return false;
}

struct Session
{
    double rate;
    bool varyingBlocks;
};

class ModSound : public ::testing::TestWithParam<Session>
{
};
} // namespace

TEST_P (ModSound, EveryOutputSampleEqualsKorvoProSoloedOnMod)
{
    const auto session = GetParam();
    const auto length = static_cast<int> (2.0 * session.rate);
    const auto input = soundProgramme (length, session.rate);
    const auto lengths = blockLengths (length, session.varyingBlocks);

    for (const auto& c : soundCases())
    {
        SCOPED_TRACE (c.what);
        auto mod = setUp<SfxProcessor> (c, "paramSfxMode", session.rate);
        // Solo "Mod" is the fifth choice: None, Saturate, Dynamics, Tone, Mod.
        auto pro = setUp<TelvarPluginProcessor> (c, "ModMode", session.rate, {{"paramSolo", 4.0f}});

        const auto fromMod = render (*mod, input, lengths);
        const auto fromPro = render (*pro, input, lengths);
        ASSERT_TRUE (allFinite (fromMod));

        const auto differences = compareSamples (fromMod, fromPro);
        EXPECT_EQ (differences.count, 0) << "first differing sample " << differences.first;

        // The case changed the sound, so the comparison is not of two copies of the input.
        if (movesTheSound (c))
        {
            const auto largestChange = largestDeviation (fromMod, input);
            EXPECT_GT (largestChange, 1.0e-2f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Sessions, ModSound,
                          ::testing::Values (Session{44100.0, false}, Session{44100.0, true}, Session{96000.0, false},
                                             Session{96000.0, true}),
                          [] (const ::testing::TestParamInfo<Session>& info)
                          {
                              return std::to_string (static_cast<int> (info.param.rate)) +
                                     (info.param.varyingBlocks ? "VaryingBlocks" : "Blocksof512");
                          });

TEST (ModSound, FreshInstancePassesNoiseAndSinesUnchangedWithoutLatency)
{
    // "J Chorus" at Mod 0: the wet paths silent, the dry path and the telephone's plain branch at
    // 0 dB as the documents write them (to two decimals), the drift at depth 0: Korvo Pro's bound,
    // at most 0.002 of the peak.
    expectFreshInstanceTransparent ([] { return makeMod(); }, soundProgramme, 0.002f);
}

} // namespace mod_sound_tests
