#pragma once

#include "dsp/NodeOwner.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>

/** What the filter and crossover tests compute on their own, independently of the node: the
    analog prototypes of each design mapped to the digital frequency axis, a sine measurement and an
    owner with an audio lock. */
namespace filter_testing
{
using Complex = std::complex<double>;

constexpr double pi = 3.14159265358979323846;

inline double toDecibels (double magnitude) { return 20.0 * std::log10 (magnitude); }

/** Every design is an analog prototype with its corner at 1 rad/s taken through the bilinear
    transform prewarped at the corner, so a digital frequency f sits at s = jW with
    W = tan(pi f / fs) / tan(pi f0 / fs). */
inline Complex analogPoint (double f, double f0, double fs)
{
    return {0.0, std::tan (pi * f / fs) / std::tan (pi * f0 / fs)};
}

// Second-order pass sections: H(s) = 1 / (s^2 + s/Q + 1) and s^2 / (s^2 + s/Q + 1).
inline Complex lowPass2 (Complex s, double q) { return 1.0 / (s * s + s / q + 1.0); }
inline Complex highPass2 (Complex s, double q) { return s * s / (s * s + s / q + 1.0); }

// First-order sections: 1 / (s + 1) and s / (s + 1).
inline Complex lowPass1 (Complex s) { return 1.0 / (s + 1.0); }
inline Complex highPass1 (Complex s) { return s / (s + 1.0); }

/** Butterworth of order n: |H|^2 = 1 / (1 + W^2n) for the low pass, W replaced by 1/W for the high. */
inline double butterworthMagnitude (double w, int order, bool highPass)
{
    const auto x = highPass ? 1.0 / w : w;
    return 1.0 / std::sqrt (1.0 + std::pow (x, 2.0 * order));
}

// Audio EQ Cookbook prototypes with A = 10^(dB / 40):
// peak        H(s) = (s^2 + s A/Q + 1) / (s^2 + s/(A Q) + 1)
// low shelf   H(s) = A (s^2 + (sqrt(A)/Q) s + A) / (A s^2 + (sqrt(A)/Q) s + 1)
// high shelf  H(s) = A (A s^2 + (sqrt(A)/Q) s + 1) / (s^2 + (sqrt(A)/Q) s + A)
inline Complex peak (Complex s, double q, double gainDecibels)
{
    const auto a = std::pow (10.0, gainDecibels / 40.0);
    return (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0);
}

inline Complex lowShelf (Complex s, double q, double gainDecibels)
{
    const auto a = std::pow (10.0, gainDecibels / 40.0);
    const auto k = std::sqrt (a) / q;
    return a * (s * s + k * s + a) / (a * s * s + k * s + 1.0);
}

inline Complex highShelf (Complex s, double q, double gainDecibels)
{
    const auto a = std::pow (10.0, gainDecibels / 40.0);
    const auto k = std::sqrt (a) / q;
    return a * (a * s * s + k * s + 1.0) / (s * s + k * s + a);
}

/** Least-squares amplitude and phase of a sine of known frequency in samples [start, end). */
inline Complex measureSine (const float* samples, int start, int end, double frequency, double fs)
{
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;

    for (int i = start; i < end; ++i)
    {
        const auto phase = 2.0 * pi * frequency * i / fs;
        const auto s = std::sin (phase), c = std::cos (phase);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += samples[i] * s;
        yc += samples[i] * c;
    }

    // y = a sin + b cos, solved from the 2 x 2 normal equations.
    const auto det = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / det;
    const auto b = (yc * ss - ys * sc) / det;
    return {a, b}; // amplitude |.|, relative to a unit sine starting at phase 0
}

/** A sine of amplitude 1 on both channels. */
inline juce::AudioBuffer<float> sineBuffer (int numChannels, int numSamples, double frequency, double fs)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, static_cast<float> (std::sin (2.0 * pi * frequency * i / fs)));

    return buffer;
}

/** Stands in for the plug-in processor: an audio lock and no mappable parameters. */
class FakeOwner : public kwfx::NodeOwner
{
public:
    juce::CriticalSection& getAudioLock() noexcept override { return lock; }
    juce::AudioProcessorParameter* getMappableParameter (const juce::String&) const override { return nullptr; }

    juce::CriticalSection lock;
};
} // namespace filter_testing
