#include "dsp/Chorus.h"

#include "dsp/ParameterText.h"
#include "dsp/Silence.h"
#include "dsp/SineRotator.h"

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

    SineRotator lfos[numVoices];

    for (int i = 0; i < numSamples; ++i)
    {
        if (i % SineRotator::reseedInterval == 0)
            for (int v = 0; v < numVoices; ++v)
                lfos[v].seed (phases[v], increments[v]);

        // Delay in ms = (0.5 sin + 0.5) x depth + base; all voices read relative to the same
        // instant, so only the last read of a channel moves its read position on.
        line.push (0, left[i]);
        line.push (1, right[i]);
        float outLeft = 0.0f, outRight = 0.0f;

        for (int v = 0; v < numVoices; ++v)
        {
            const auto delayLeft = ((0.5 * lfos[v].sin() + 0.5) * width + base) * samplesPerMs;
            const auto delayRight =
                ((0.5 * lfos[v].sinShifted (offsetCosine, offsetSine) + 0.5) * width + base) * samplesPerMs;
            outLeft += line.read (0, static_cast<float> (delayLeft), v == numVoices - 1);
            outRight += line.read (1, static_cast<float> (delayRight), v == numVoices - 1);
            lastDelay = static_cast<float> (delayRight);
            lfos[v].advance();

            const auto next = phases[v] + increments[v];
            phases[v] = next >= twoPi ? std::fmod (next, twoPi) : next;
        }

        left[i] = outLeft;
        right[i] = outRight;
    }

    // The line's delay setting ends where the last read left it.
    line.setDelay (lastDelay);
}
} // namespace kwfx
