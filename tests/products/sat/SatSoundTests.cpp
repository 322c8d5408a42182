// What a mixing engineer hears from Korvo Sat: exactly what Korvo Pro gives with Solo on Saturate and
// the same controls, sample for sample, and from a fresh instance what Korvo Pro's fresh chain gives.

#include "products/HostRender.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "products/sat/SatTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sat_sound_tests
{

using namespace testing_support;

namespace
{
constexpr double twoPi = 6.283185307179586;

/** Half a second of low, middle and high sines over noise, different on the two channels, then half a
    second of full-scale noise: the waveshapers meet both gentle and clipping levels. */
juce::AudioBuffer<float> programme (double rate)
{
    const auto half = static_cast<int> (rate / 2);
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

struct SoundCase
{
    int mode;
    std::vector<std::pair<const char*, float>> controls; // plain values, the same IDs in both products
};

/** Each mode at its defaults and at Saturation 0.5 and 1 with Character -1, 0 and +1. */
std::vector<SoundCase> soundCases()
{
    std::vector<SoundCase> cases;
    for (int mode = 0; mode < 6; ++mode)
    {
        cases.push_back ({mode, {}});
        for (const auto saturation : {0.5f, 1.0f})
            for (const auto character : {-1.0f, 0.0f, 1.0f})
                cases.push_back ({mode, {{"paramSaturation", saturation}, {"paramSaturationCharacter", character}}});
    }
    return cases;
}

juce::String describe (const SoundCase& c)
{
    juce::String text = satModeNames[c.mode];
    for (const auto& [id, plain] : c.controls)
        text << ", " << id << " " << plain;
    return text;
}

/** A product set up as the case says before it is prepared, offline, with its messages drained. */
template <typename Processor>
std::unique_ptr<Processor> setUp (const SoundCase& c, const char* modeID, double rate,
                                  std::vector<std::pair<const char*, float>> extra = {})
{
    auto processor = std::make_unique<Processor>();
    processor->init();
    extra.emplace_back (modeID, static_cast<float> (c.mode));
    for (const auto& controls : {extra, c.controls})
        for (const auto& [id, plain] : controls)
            setPlain (*processor, id, plain);
    processor->setNonRealtime (true);
    processor->prepareToPlay (rate, 512);
    drainMessages();
    return processor;
}

class SatSound : public ::testing::TestWithParam<RenderSession>
{
};
} // namespace

TEST_P (SatSound, EveryOutputSampleEqualsKorvoProSoloedOnSaturate)
{
    const auto session = GetParam();
    const auto input = programme (session.rate);
    const auto lengths = blockLengths (input.getNumSamples(), session.varyingBlocks);

    for (const auto& c : soundCases())
    {
        SCOPED_TRACE (describe (c));
        auto sat = setUp<SaturateProcessor> (c, "paramSatMode", session.rate);
        // Solo "Saturate" is the second choice: None, Saturate, ...
        auto pro = setUp<TelvarPluginProcessor> (c, "SaturateMode", session.rate, {{"paramSolo", 1.0f}});

        const auto fromSat = render (*sat, input, lengths);
        const auto fromPro = render (*pro, input, lengths);
        ASSERT_TRUE (allFinite (fromSat));

        const auto differences = compareSamples (fromSat, fromPro);
        EXPECT_EQ (differences.count, 0) << "first differing sample " << differences.first;

        // Saturation changed the sound, so the comparison is not of two copies of the input.
        if (!c.controls.empty())
        {
            float largestChange = 0.0f;
            for (int s = 0; s < input.getNumSamples(); ++s)
                largestChange = std::max (largestChange, std::abs (fromSat.getSample (0, s) - input.getSample (0, s)));
            EXPECT_GT (largestChange, 1.0e-2f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Sessions, SatSound, renderSessions(), renderSessionName);

TEST (SatSound, FreshInstancePassesNoiseAndSinesWithinKorvoProsBoundWithoutLatency)
{
    // "N Strip" at zero saturation: every waveshaper dry, the tone filters' mapped gains at the
    // middle of their spans, written to two decimals; like Korvo Pro's fresh chain, the deviation
    // stays below 0.002 of the signal's peak (-54 dB).
    constexpr float relativeTolerance = 0.002f;

    for (const auto rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        auto sat = makeSat();
        drainMessages();
        sat->prepareToPlay (rate, 512);
        EXPECT_EQ (sat->getLatencySamples(), 0);

        const auto length = static_cast<int> (rate / 2);
        juce::Random random (17);
        struct Signal
        {
            const char* name;
            float amplitude;
            double frequency; // 0: noise
        };
        const Signal signals[] = {
            {"noise at -6 dBFS", 0.5f, 0.0}, {"full-scale noise", 1.0f, 0.0}, {"50 Hz sine", 0.5f, 50.0},
            {"1 kHz sine", 0.5f, 1000.0},    {"15 kHz sine", 0.9f, 15000.0},
        };
        for (const auto& signal : signals)
        {
            SCOPED_TRACE (signal.name);
            juce::AudioBuffer<float> input (2, length);
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < length; ++s)
                    input.setSample (ch, s,
                                     signal.amplitude *
                                         (signal.frequency > 0.0
                                              ? static_cast<float> (std::sin (twoPi * signal.frequency * s / rate))
                                              : random.nextFloat() * 2.0f - 1.0f));

            const auto output = render (*sat, input, blockLengths (length, false));
            ASSERT_TRUE (allFinite (output));

            const auto tolerance = relativeTolerance * input.getMagnitude (0, length);
            float largestError = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < length; ++s)
                    largestError =
                        std::max (largestError, std::abs (output.getSample (ch, s) - input.getSample (ch, s)));
            EXPECT_LE (largestError, tolerance);
        }
    }
}

} // namespace sat_sound_tests
