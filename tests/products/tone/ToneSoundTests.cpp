// What a mixing engineer hears from Korvo Tone: exactly what Korvo Pro gives with Solo on Tone and the
// same controls, sample for sample, and nothing at all from a fresh instance.

#include "products/HostRender.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "products/tone/ToneTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tone_sound_tests
{

using namespace testing_support;

namespace
{
constexpr double twoPi = 6.283185307179586;

/** Noise with sines of the low, middle and high bands on top, different on the two channels. */
juce::AudioBuffer<float> programme (int numSamples, double rate)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (4242);
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < numSamples; ++s)
        {
            const auto t = static_cast<double> (s) / rate;
            const auto sines = 0.2 * std::sin (twoPi * (60.0 + 7.0 * ch) * t) + 0.15 * std::sin (twoPi * 1000.0 * t) +
                               0.1 * std::sin (twoPi * 9000.0 * t);
            buffer.setSample (ch, s, static_cast<float> (sines) + 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        }
    return buffer;
}

struct SoundCase
{
    const char* what;
    std::vector<std::pair<const char*, float>> controls; // plain values, the same IDs in both products
    int mode;
};

const char* const bandIDs[] = {"paramToneBandGain_Sub",   "paramToneBandFreq_Sub",   "paramToneBandGain_Low",
                               "paramToneBandFreq_Low",   "paramToneBandGain_Mid",   "paramToneBandFreq_Mid",
                               "paramToneBandGain_HiMid", "paramToneBandFreq_HiMid", "paramToneBandGain_High",
                               "paramToneBandFreq_High"};

std::vector<std::pair<const char*, float>> allBandsAt (float value)
{
    std::vector<std::pair<const char*, float>> controls;
    for (auto* id : bandIDs)
        controls.emplace_back (id, value);
    return controls;
}

std::vector<SoundCase> soundCases()
{
    std::vector<SoundCase> cases{{"defaults", {}, 0}};
    const char* const modes[] = {"Clean", "Present", "Warm", "Blue", "Tube", "Clarity"};
    for (int mode = 0; mode < 6; ++mode)
        cases.push_back ({modes[mode], {{"paramToneBandGain_Mid", 0.5f}, {"paramExciterGain", 0.5f}}, mode});
    cases.push_back ({"every band control at -1", allBandsAt (-1.0f), 1});
    cases.push_back ({"every band control at +1", allBandsAt (1.0f), 2});
    cases.push_back ({"Air at 1", {{"paramExciterGain", 1.0f}}, 4});
    cases.push_back ({"HPF 80 Hz and LPF 12 kHz at 48 dB/oct",
                      {{"paramToneHPF", 80.0f},
                       {"paramToneLPF", 12000.0f},
                       {"paramToneHPFSlope", 3.0f},
                       {"paramToneLPFSlope", 3.0f}},
                      3});
    return cases;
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
    for (int turn = 0; turn < 3; ++turn)
        drainMessages();
    return processor;
}

class ToneSound : public ::testing::TestWithParam<RenderSession>
{
};
} // namespace

TEST_P (ToneSound, EveryOutputSampleEqualsKorvoProSoloedOnTone)
{
    const auto session = GetParam();
    const auto length = static_cast<int> (2.0 * session.rate);
    const auto input = programme (length, session.rate);
    const auto lengths = blockLengths (length, session.varyingBlocks);

    for (const auto& c : soundCases())
    {
        SCOPED_TRACE (c.what);
        auto tone = setUp<ToneProcessor> (c, "paramToneMode", session.rate);
        // Solo "Tone" is the fourth choice: None, Saturate, Dynamics, Tone.
        auto pro = setUp<TelvarPluginProcessor> (c, "ToneMode", session.rate, {{"paramSolo", 3.0f}});

        const auto fromTone = render (*tone, input, lengths);
        const auto fromPro = render (*pro, input, lengths);
        ASSERT_TRUE (allFinite (fromTone));

        const auto differences = compareSamples (fromTone, fromPro);
        EXPECT_EQ (differences.count, 0) << "first differing sample " << differences.first;

        // The case changed the sound (the defaults aside), so the comparison is not of two copies of
        // the input.
        if (!c.controls.empty())
        {
            float largestChange = 0.0f;
            for (int s = 0; s < length; ++s)
                largestChange = std::max (largestChange, std::abs (fromTone.getSample (0, s) - input.getSample (0, s)));
            EXPECT_GT (largestChange, 1.0e-3f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Sessions, ToneSound, renderSessions(), renderSessionName);

TEST (ToneSound, FreshInstancePassesNoiseAndSinesUnchangedWithoutLatency)
{
    // The pre-filters open, the bands of "Clean" at their centres, Air at 0, gains at unity: the
    // documents' near-zero section gains leave at most 0.002 of the peak, as in Korvo Pro.
    constexpr float relativeTolerance = 0.002f;

    for (const auto rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        auto tone = makeTone();
        drainMessages();
        tone->prepareToPlay (rate, 512);
        EXPECT_EQ (tone->getLatencySamples(), 0);

        const auto length = static_cast<int> (rate / 2);
        const auto input = programme (length, rate);
        const auto output = render (*tone, input, blockLengths (length, false));
        ASSERT_TRUE (allFinite (output));

        const auto tolerance = relativeTolerance * input.getMagnitude (0, length);
        float largestError = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < length; ++s)
                largestError = std::max (largestError, std::abs (output.getSample (ch, s) - input.getSample (ch, s)));
        EXPECT_LE (largestError, tolerance);
    }
}

} // namespace tone_sound_tests
