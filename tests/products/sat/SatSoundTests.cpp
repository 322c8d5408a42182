// What a mixing engineer hears from a fresh Korvo Sat instance: what Korvo Pro's fresh chain gives
// (that it sounds as Korvo Pro soloed on Saturate is checked with the other products).

#include "products/HostRender.h"
#include "products/sat/SatTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sat_sound_tests
{

using namespace testing_support;

namespace
{
constexpr double twoPi = 6.283185307179586;
} // namespace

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
