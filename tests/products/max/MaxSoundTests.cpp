// What a mixing engineer hears from Korvo Max: exactly what Korvo Pro gives with Solo on Max and the
// same controls, sample for sample, and nothing at all from a fresh instance.

#include "products/ProductSoundSupport.h"
#include "products/max/MaxTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace max_sound_tests
{

using namespace testing_support;

namespace
{
constexpr double twoPi = 6.283185307179586;

/** Noise with sines in the low, middle and high bands on top, different on the two channels, with
    a loud half that reaches above full scale and a quiet one, so the clipper and the upward and
    downward stages all act. */
juce::AudioBuffer<float> programme (int numSamples, double rate)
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

using Controls = std::vector<std::pair<const char*, float>>; // plain values, the same IDs in both products

struct Settings
{
    const char* what;
    Controls controls;
};

const Settings settings[] = {
    {"defaults", {}},
    {"Multi and Max at 0.5", {{"paramMulti", 0.5f}, {"paramMax", 0.5f}}},
    {"Multi at 1, band amounts 0, 0.5 and 1",
     {{"paramMulti", 1.0f}, {"paramLowAmount", 0.0f}, {"paramMidAmount", 0.5f}, {"paramHighAmount", 1.0f}}},
    {"crossovers moved", {{"paramMulti", 0.7f}, {"paramLowCrossover", 200.0f}, {"paramHighCrossover", 6000.0f}}},
};

const char* const modeNames[] = {"OTT", "Massive", "Tight", "Open", "Crush"};
const char* const characterNames[] = {"Off", "Soft", "Hard"};

/** A product set up as asked before it is prepared, offline, with its messages drained. */
template <typename Processor> std::unique_ptr<Processor> setUp (const Controls& controls, double rate)
{
    auto processor = std::make_unique<Processor>();
    processor->init();
    for (const auto& [id, plain] : controls)
        setPlain (*processor, id, plain);
    processor->setNonRealtime (true);
    processor->prepareToPlay (rate, 512);
    for (int turn = 0; turn < 3; ++turn)
        drainMessages();
    return processor;
}

class MaxSound : public ::testing::TestWithParam<RenderSession>
{
};
} // namespace

TEST_P (MaxSound, EveryOutputSampleEqualsKorvoProSoloedOnMax)
{
    const auto session = GetParam();
    const auto length = static_cast<int> (session.rate);
    const auto input = programme (length, session.rate);
    const auto lengths = blockLengths (length, session.varyingBlocks);

    for (int mode = 0; mode < 5; ++mode)
        for (int character = 0; character < 3; ++character)
            for (const auto& setting : settings)
            {
                SCOPED_TRACE (juce::String (modeNames[mode]) + ", " + characterNames[character] + ", " + setting.what);
                auto controls = setting.controls;
                controls.emplace_back ("paramMaxCharacter", static_cast<float> (character));

                auto maxControls = controls;
                maxControls.insert (maxControls.begin(), {"paramMaxMode", static_cast<float> (mode)});
                auto max = setUp<MaxProcessor> (maxControls, session.rate);

                // Solo "Max" is the sixth choice: None, Saturate, Dynamics, Tone, Mod, Max.
                auto proControls = controls;
                proControls.insert (proControls.begin(), {{"paramSolo", 5.0f}, {"MaxMode", static_cast<float> (mode)}});
                auto pro = setUp<TelvarPluginProcessor> (proControls, session.rate);

                const auto fromMax = render (*max, input, lengths);
                const auto fromPro = render (*pro, input, lengths);
                ASSERT_TRUE (allFinite (fromMax));

                const auto differences = compareSamples (fromMax, fromPro);
                EXPECT_EQ (differences.count, 0) << "first differing sample " << differences.first;

                // The case changed the sound (the transparent defaults aside), so the comparison is
                // not of two copies of the input.
                if (!setting.controls.empty() || character != 0)
                    EXPECT_GT (largestDeviation (fromMax, input, 0), 1.0e-3f);
            }
}

INSTANTIATE_TEST_SUITE_P (Sessions, MaxSound, renderSessions(), renderSessionName);

TEST (MaxSound, FreshInstancePassesNoiseAndSinesUnchangedWithoutLatency)
{
    // Multi and Max at 0 leave the multiband section switched off and the limiters dry, the clipper
    // is "Off", the gains at unity: within Korvo Pro's bound of 0.002 of the peak.
    expectFreshInstanceTransparent ([] { return makeMax(); }, programme, 0.002f);
}

} // namespace max_sound_tests
