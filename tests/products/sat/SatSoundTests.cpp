// What a mixing engineer hears from a fresh Korvo Sat instance: what Korvo Pro's fresh chain gives
// (that it sounds as Korvo Pro soloed on Saturate is checked with the other products).

#include "products/ProductSoundSupport.h"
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
    // stays below 0.002 of the signal's peak (-54 dB), each signal alone at its loudest.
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
        expectFreshInstanceTransparent (
            [] { return makeSat(); },
            [&signal] (int length, double rate)
            {
                juce::Random random (17);
                juce::AudioBuffer<float> input (2, length);
                for (int ch = 0; ch < 2; ++ch)
                    for (int s = 0; s < length; ++s)
                        input.setSample (ch, s,
                                         signal.amplitude *
                                             (signal.frequency > 0.0
                                                  ? static_cast<float> (std::sin (twoPi * signal.frequency * s / rate))
                                                  : random.nextFloat() * 2.0f - 1.0f));
                return input;
            },
            0.002f);
    }
}

} // namespace sat_sound_tests
