#include "dsp/Chorus.h"

#include "dsp/ParameterText.h"
#include "dsp/Silence.h"
#include "dsp/SineRotator.h"
#include "dsp/WideVectors.h"

#include <algorithm>
#include <cmath>

namespace kwfx
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// log10 (2): half of the control's travel lands on a tenth of the range.
constexpr float tenthAtMidTravel = 0.30103f;

// Room beyond the longest delay for the interpolator's neighbours.
constexpr int lineMargin = 8;

// Samples per block pass: the LFOs and delays of a pass sit in arrays on the stack.
constexpr int passLength = 128;

struct DelayShape
{
    double base, width, samplesPerMs, offsetCosine, offsetSine;
};

/** One voice's delays in samples for both channels, from its LFO's sines and cosines, the right
    channel's phase shifted by the stereo offset. */
[[gnu::always_inline]] inline void lfoDelaysBody (const DelayShape& s, const double* sines, const double* cosines,
                                                  float* left, float* right, int numSamples) noexcept
{
    for (int k = 0; k < numSamples; ++k)
    {
        // SineRotator::sinShifted, written out.
        const auto shifted = sines[k] * s.offsetCosine + cosines[k] * s.offsetSine;
        left[k] = static_cast<float> (((0.5 * sines[k] + 0.5) * s.width + s.base) * s.samplesPerMs);
        right[k] = static_cast<float> (((0.5 * shifted + 0.5) * s.width + s.base) * s.samplesPerMs);
    }
}

#if KORVO_WIDE_VECTORS
KORVO_TARGET_WIDE void lfoDelaysWide (const DelayShape& s, const double* sines, const double* cosines, float* left,
                                      float* right, int numSamples) noexcept
{
    lfoDelaysBody (s, sines, cosines, left, right, numSamples);
}
#endif

void lfoDelays (const DelayShape& s, const double* sines, const double* cosines, float* left, float* right,
                int numSamples) noexcept
{
#if KORVO_WIDE_VECTORS
    if (wideVectors::available())
        return lfoDelaysWide (s, sines, cosines, left, right, numSamples);
#endif
    lfoDelaysBody (s, sines, cosines, left, right, numSamples);
}
} // namespace

Chorus::Chorus() : Processor (1, 1)
{
    delay = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"delay", 1}, "Delay", juce::NormalisableRange<float> (0.0f, 100.0f, 0.0f, tenthAtMidTravel),
        30.0f,
        juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (decimalToString<2>)));
    depth = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"depth", 1}, "Depth", juce::NormalisableRange<float> (0.0f, 20.0f, 0.0f, tenthAtMidTravel),
        1.0f, juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (decimalToString<2>)));
    stereoPhase = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"stereoPhase", 1}, "Stereo Phase", juce::NormalisableRange<float> (-180.0f, 180.0f), 45.0f,
        juce::AudioParameterFloatAttributes().withLabel ("degrees").withStringFromValueFunction (decimalToString<2>)));

    for (int v = 0; v < numVoices; ++v)
        lfoFreq[v] = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{"lfoFreq" + juce::String (v), 1}, "Voice " + juce::String (v + 1) + " LFO frequency",
            juce::NormalisableRange<float> (0.0f, 10.0f, 0.0f, tenthAtMidTravel), static_cast<float> (v + 1) * 0.5f,
            juce::AudioParameterFloatAttributes().withLabel ("Hz").withStringFromValueFunction (decimalToString<3>)));
}

void Chorus::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    // The longest delay the ranges allow: their ends summed and scaled in float, as milliseconds.
    const auto longestSeconds = (delay->range.end + depth->range.end) / 1000.0f;
    line.prepare (2, static_cast<int> (std::ceil (static_cast<double> (longestSeconds) * sampleRate)) + lineMargin);
    reset();
}

void Chorus::reset()
{
    line.reset();
    silentPushes = line.getLength();

    for (auto& p : phases)
        p = 0.0;
}

void Chorus::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    if (numSamples < 1 || buffer.getNumChannels() < 2)
        return;

    const auto base = static_cast<double> (delay->get());
    const auto width = static_cast<double> (depth->get());
    const auto offset = static_cast<double> (stereoPhase->get()) * juce::MathConstants<double>::pi / 180.0;
    const auto offsetCosine = std::cos (offset);
    const auto offsetSine = std::sin (offset);
    // Milliseconds to samples by one multiply; within rounding of dividing by 1000 first.
    const auto samplesPerMs = sampleRate / 1000.0;

    double increments[numVoices];
    for (int v = 0; v < numVoices; ++v)
        increments[v] = twoPi * static_cast<double> (lfoFreq[v]->get()) / sampleRate;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    float lastDelay = line.getDelay();

    if (silentPushes >= line.getLength() && isSilent (left, numSamples) && isSilent (right, numSamples))
    {
        // Zeros into a line of zeros read back as zeros: only the LFOs and the line's positions
        // move on, exactly as the full loop would move them.
        constexpr auto last = numVoices - 1;
        SineRotator lastVoice;

        for (int i = 0; i < numSamples; ++i)
        {
            if (i % SineRotator::reseedInterval == 0)
                lastVoice.seed (phases[last], increments[last]);

            if (i == numSamples - 1)
                lastDelay = static_cast<float> (
                    ((0.5 * lastVoice.sinShifted (offsetCosine, offsetSine) + 0.5) * width + base) * samplesPerMs);

            lastVoice.advance();

            for (int v = 0; v < numVoices; ++v)
            {
                const auto next = phases[v] + increments[v];
                phases[v] = next >= twoPi ? std::fmod (next, twoPi) : next;
            }
        }

        line.skip (numSamples);
        line.setDelay (lastDelay);
        return;
    }

    // How much of the line the zeros at the end of this block leave clear.
    int trailingZeros = 0;
    while (trailingZeros < numSamples && left[numSamples - 1 - trailingZeros] == 0.0f &&
           right[numSamples - 1 - trailingZeros] == 0.0f)
        ++trailingZeros;

    silentPushes = trailingZeros == numSamples ? std::min (silentPushes + numSamples, line.getLength()) : trailingZeros;

    // Block passes: the LFOs' delays for a pass first, then the pass's samples pushed as runs
    // the line can hold ahead of its reads, then each voice's reads; the same operations in the
    // same order as one sample at a time, so the sums round alike.
    SineRotator lfos[numVoices];

    for (int start = 0; start < numSamples;)
    {
        const auto passSamples = std::min (passLength, numSamples - start);
        double sines[numVoices][passLength], cosines[numVoices][passLength];

        for (int k = 0; k < passSamples; ++k)
        {
            if ((start + k) % SineRotator::reseedInterval == 0)
                for (int v = 0; v < numVoices; ++v)
                    lfos[v].seed (phases[v], increments[v]);

            for (int v = 0; v < numVoices; ++v)
            {
                sines[v][k] = lfos[v].sin();
                cosines[v][k] = lfos[v].cos();
                lfos[v].advance();

                const auto next = phases[v] + increments[v];
                phases[v] = next >= twoPi ? std::fmod (next, twoPi) : next;
            }
        }

        // Delay in ms = (0.5 sin + 0.5) x depth + base.
        float delays[2][numVoices][passLength];
        const DelayShape shape{base, width, samplesPerMs, offsetCosine, offsetSine};

        for (int v = 0; v < numVoices; ++v)
            lfoDelays (shape, sines[v], cosines[v], delays[0][v], delays[1][v], passSamples);

        float longest = 0.0f;
        for (const auto& channel : delays)
            for (const auto& voice : channel)
                for (int k = 0; k < passSamples; ++k)
                    longest = std::max (longest, voice[k]);

        for (int done = 0; done < passSamples;)
        {
            const auto run = line.getBlockLength (longest, passSamples - done);
            float* channels[2] = {left + start + done, right + start + done};

            for (int ch = 0; ch < 2; ++ch)
                line.pushBlock (ch, channels[ch], run);

            // All voices read relative to the same instant, so only the last read of a channel
            // moves its read position on.
            for (int ch = 0; ch < 2; ++ch)
            {
                float sums[passLength], voiceOut[passLength];
                std::fill (sums, sums + run, 0.0f);

                for (int v = 0; v < numVoices; ++v)
                {
                    line.readBlock (ch, delays[ch][v] + done, voiceOut, run, v == numVoices - 1);
                    for (int k = 0; k < run; ++k)
                        sums[k] += voiceOut[k];
                }

                std::copy (sums, sums + run, channels[ch]);
            }

            done += run;
        }

        lastDelay = delays[1][numVoices - 1][passSamples - 1];
        start += passSamples;
    }

    // The line's delay setting ends where the last read left it.
    line.setDelay (lastDelay);
}
} // namespace kwfx
