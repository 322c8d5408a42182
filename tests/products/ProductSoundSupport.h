#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <vector>

// What the sound tests of Korvo Mod share beside ProductTestSupport.h: the material and the
// comparisons.
namespace testing_support
{
/** Noise with sines of the low, middle and high bands on top, different on the two channels. */
inline juce::AudioBuffer<float> soundProgramme (int numSamples, double rate)
{
    constexpr double twoPi = 6.283185307179586;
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

/** How many samples of two renders differ, and the first position where one does (-1: none). */
struct SampleDifferences
{
    int count = 0;
    int first = -1;
};

inline SampleDifferences compareSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    SampleDifferences differences;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int s = 0; s < a.getNumSamples(); ++s)
            if (a.getSample (ch, s) != b.getSample (ch, s))
            {
                ++differences.count;
                differences.first = differences.first < 0 ? s : std::min (differences.first, s);
            }
    return differences;
}

/** The largest distance between output and input samples over both channels. */
inline float largestDeviation (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input)
{
    float largest = 0.0f;
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        for (int s = 0; s < input.getNumSamples(); ++s)
            largest = std::max (largest, std::abs (output.getSample (ch, s) - input.getSample (ch, s)));
    return largest;
}
} // namespace testing_support
