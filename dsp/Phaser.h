#pragma once

#include "dsp/Processor.h"

#include <algorithm>
#include <array>

namespace kwfx
{
/** A stereo phaser: up to 32 first-order all-pass stages per channel whose shared cutoff a sine
    LFO sweeps logarithmically between two frequencies, the right channel's sweep leading by a
    stereo phase, with feedback around the chain. Outputs the effected signal only. Parameters are
    read once per block. */
class Phaser : public Processor, public juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int maximumStages = 32;

    /** The highest cutoff as a fraction of the sample rate: at half the rate the stage coefficient
        tan(pi f / rate) is infinite, so sweeps are held just below it (which only happens below
        about 41 kHz, where the 20 kHz end of the range would reach it). */
    static constexpr double cutoffLimitFraction = 0.49;

    Phaser();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;

    void parameterValueChanged (int, float) override {}
    // Its parameters are read per block.
    bool actsOnRepeatedValue (int) const noexcept override { return false; }
    void parameterGestureChanged (int, bool) override {}

private:
    /** The stage coefficient G = g / (1 + g), g = tan (pi f / rate), with f held below the limit. */
    static float stageCoefficient (float cutoff, double rate) noexcept
    {
        // g / (1 + g) with g = tan w is sin w / (sin w + cos w). For w in [0, pi / 2] the Taylor
        // series to w^13 and w^14 stay within 1e-9 of sine and cosine, so G stays within about 1e-9 of
        // the exact value, at a fraction of a library tangent's cost and vectorisable over a chunk.
        const auto w = juce::MathConstants<double>::pi *
                       std::min (static_cast<double> (cutoff), cutoffLimitFraction * rate) / rate;
        const auto w2 = w * w;
        const auto sine =
            w * (1.0 + w2 * (-1.0 / 6.0 +
                             w2 * (1.0 / 120.0 +
                                   w2 * (-1.0 / 5040.0 + w2 * (1.0 / 362880.0 + w2 * (-1.0 / 39916800.0 +
                                                                                      w2 * (1.0 / 6227020800.0)))))));
        const auto cosine =
            1.0 +
            w2 * (-0.5 + w2 * (1.0 / 24.0 +
                               w2 * (-1.0 / 720.0 + w2 * (1.0 / 40320.0 + w2 * (-1.0 / 3628800.0 +
                                                                                w2 * (1.0 / 479001600.0 +
                                                                                      w2 * (-1.0 / 87178291200.0)))))));
        return static_cast<float> (sine / (sine + cosine));
    }

    void processWithoutStages (float* left, float* right, int numSamples, double increment, float feedback) noexcept;

    juce::AudioParameterFloat* lfoFreq = nullptr;
    juce::AudioParameterFloat* minCutoff = nullptr;
    juce::AudioParameterFloat* maxCutoff = nullptr;
    juce::AudioParameterFloat* stereoPhase = nullptr;
    juce::AudioParameterInt* numStages = nullptr;
    juce::AudioParameterFloat* feedback = nullptr;

    double sampleRate = 44100.0;
    double phase = 0.0;

    // Stage states, left and right of stage k side by side (index 2k and 2k + 1), so that both
    // channels run through their chains together.
    alignas (16) std::array<float, 4 * maximumStages> states{};
    float memory[2] = {0.0f, 0.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Phaser)
};
} // namespace kwfx
