/*
 * Builds the five owned parameters, sizes the delay line in prepareToPlay, and turns each block's
 * settings into a per-sample delay slope and a window around the centre delay. Each sample pushes
 * both channels into the line, reads the main tap and, during a crossfade, the old tap, and mixes
 * the two by a linear weight. The tap state (mainDelay, oldDelay, crossfading, crossfadeCounter)
 * carries across blocks; reset and resetPart put it back so that the first processed sample jumps
 * the tap.
 */
#include "dsp/PitchShifter.h"

#include "dsp/ParameterText.h"
#include "dsp/Rounding.h"

#include <cmath>

namespace kwfx
{
PitchShifter::PitchShifter() : Processor (1, 1)
{
    delay = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"delay", 1}, "Delay", juce::NormalisableRange<float> (1.0f, 100.0f), 10.0f,
        juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (decimalToString<1>)));
    shiftCoarse = addOwnedParameter (
        std::make_unique<juce::AudioParameterInt> (juce::ParameterID{"shiftCoarse", 1}, "Shift Coarse", -12, 12, 0,
                                                   juce::AudioParameterIntAttributes().withLabel ("semitones")));
    shiftFine = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"shiftFine", 1}, "Shift Fine", juce::NormalisableRange<float> (-0.5f, 0.5f), 0.0f,
        juce::AudioParameterFloatAttributes()
            .withLabel ("semitones")
            .withStringFromValueFunction (decimalToString<3>)));
    grainSize = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"grainSize", 1}, "Grain Size", juce::NormalisableRange<float> (0.0f, 1.0f), 0.75f,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (decimalToString<3>)));
    crossFade = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"crossFade", 1}, "Grain Crossfade", juce::NormalisableRange<float> (0.1f, 100.0f), 35.0f,
        juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (decimalToString<3>)));
}

// Example: at 48 kHz and the default 35 ms, 48000 * 35 / 1000 = 1680 samples.
int PitchShifter::crossfadeLength (double rate, float crossFadeMs) noexcept
{
    // Below 5 kHz the shortest crossfade rounds to no samples, and the fade weight would divide by it.
    return std::max (1, roundHalfEven (static_cast<float> (rate) * crossFadeMs / 1000.0f));
}

void PitchShifter::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    // One second plus one block.
    line.prepare (2, static_cast<int> (std::ceil (sampleRate)) + std::max (0, maximumBlockSize));
    reset();
}

void PitchShifter::reset()
{
    line.reset();
    // Below every window, so the first sample restarts the tap with a full crossfade.
    mainDelay = -1.0f;
    oldDelay = 0.0f;
    crossfading = false;
    crossfadeCounter = 0;
}

bool PitchShifter::resetPart()
{
    // The tap state is reset only once clearPart returns true; until then each call returns false
    // and leaves the taps as they are.
    if (!line.clearPart (line.slotsPerPart))
        return false;

    reset();
    return true;
}

void PitchShifter::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    // Mono or empty buffers pass through unprocessed; the loop below writes exactly channels 0 and
    // 1.
    if (numSamples < 1 || buffer.getNumChannels() < 2)
        return;

    const auto semitones = static_cast<float> (shiftCoarse->get()) + shiftFine->get();
    const auto ratio = std::pow (2.0f, semitones / 12.0f);
    // Delay change per sample: negative raises the pitch, positive lowers it.
    const auto slope = 1.0f - ratio;
    const auto length = crossfadeLength (sampleRate, crossFade->get());
    const auto centre = static_cast<float> (sampleRate) * delay->get() / 1000.0f;
    const auto grain = grainSize->get();
    // Example: 48 kHz, 10 ms and grain 0.75 give centre 480, lower 120 and upper 840 samples.
    const auto lower = centre - grain * centre;
    const auto upper = centre + grain * centre;
    // The tap restarts at the end it moves away from. With slope 0 it settles at the centre and
    // never leaves, since a zero step keeps it inside the window.
    const auto restart = slope < 0.0f ? upper : slope > 0.0f ? lower : centre;

    auto* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        // Rises from 0 to (length - 1) / length, so a jump starts on the old tap alone; with
        // length 4 the weights run 0, 0.25, 0.5, 0.75, then 1.
        const auto weight = crossfading ? static_cast<float> (crossfadeCounter) / static_cast<float> (length) : 1.0f;

        for (int ch = 0; ch < 2; ++ch)
        {
            line.push (ch, channels[ch][i]);
            const auto old = crossfading ? line.pop (ch, oldDelay, false) : 0.0f;
            const auto main = line.pop (ch, mainDelay, true);
            channels[ch][i] = main * weight + old * (1.0f - weight);
        }

        if (crossfading)
        {
            // The old tap keeps the same slope, so both taps carry the same pitch while they
            // blend.
            oldDelay += slope;

            if (++crossfadeCounter >= length)
                crossfading = false;
        }

        mainDelay += slope;

        if (mainDelay < lower || mainDelay > upper)
        {
            // A jump during a running crossfade restarts it and drops the older tap.
            crossfading = true;
            crossfadeCounter = 0;
            // The old tap continues from the position just outside the window, with no
            // discontinuity in its own read.
            oldDelay = mainDelay;
            mainDelay = restart;
        }
    }
}
} // namespace kwfx
