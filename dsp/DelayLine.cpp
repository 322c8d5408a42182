#include "dsp/DelayLine.h"

#include "dsp/ParameterText.h"
#include "dsp/Rounding.h"

#include <algorithm>

namespace kwfx
{
void DelayLine::Tap::prepare (const juce::dsp::ProcessSpec& spec)
{
    switch (unit)
    {
    case milliseconds:
        delaySamples = roundHalfEven (static_cast<double> (delayTime / 1000.0f) * spec.sampleRate);
        break;
    case samples:
        delaySamples = roundHalfEven (delayTime);
        break;
    default:
        delaySamples = 0;
        return;
    }

    if (delaySamples <= 0)
        return;

    if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != delaySamples)
        buffer.setSize (2, delaySamples);

    if (!buffer.hasBeenCleared())
        buffer.clear();

    writeIndex = 0;
}

void DelayLine::Tap::reset()
{
    if (!buffer.hasBeenCleared())
        buffer.clear();
}

void DelayLine::Tap::process (const float* const* input, float* const* output, int numSamples) noexcept
{
    if (delaySamples <= 0)
    {
        for (int ch = 0; ch < 2; ++ch)
            if (input[ch] != output[ch])
                juce::FloatVectorOperations::copy (output[ch], input[ch], numSamples);
        return;
    }

    // Each sample leaves as the one written delaySamples earlier, read before write so that
    // in-place works; done in runs up to the memory's wrap.
    auto* const* memory = buffer.getArrayOfWritePointers();
    int done = 0;

    while (done < numSamples)
    {
        const auto run = std::min (numSamples - done, delaySamples - writeIndex);

        for (int ch = 0; ch < 2; ++ch)
        {
            auto* slot = memory[ch] + writeIndex;
            auto* out = output[ch] + done;
            const auto* in = input[ch] + done;

            if (in == out)
            {
                std::swap_ranges (out, out + run, slot);
            }
            else
            {
                juce::FloatVectorOperations::copy (out, slot, run);
                juce::FloatVectorOperations::copy (slot, in, run);
            }
        }

        done += run;
        writeIndex += run;

        if (writeIndex >= delaySamples)
            writeIndex = 0;
    }
}

//==============================================================================
DelayLine::DelayLine (int timeUnit, float maximum) : Processor (1, 1), unit (timeUnit), maximumDelay (maximum)
{
    const char* label = unit == milliseconds ? "ms" : unit == samples ? "samples" : "";

    auto parameter = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"delayTime", 1}, "Delay Time", juce::NormalisableRange<float> (0.0f, maximumDelay), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (decimalToString<2>));
    delayTime = parameter.get();
    addParameter (parameter.release());
    delayTime->addListener (this);

    // Pushes the first tap into the still unprepared stack.
    parameterValueChanged (delayTime->getParameterIndex(), -1.0f);
}

DelayLine::~DelayLine() { delayTime->removeListener (this); }

void DelayLine::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const ScopedAudioLock lock (*this);
    sampleRate = newSampleRate;
    taps.prepare ({sampleRate, static_cast<juce::uint32> (std::max (0, maximumBlockSize)), 2});
    reset();
}

void DelayLine::reset()
{
    const ScopedAudioLock lock (*this);
    taps.reset();
}

void DelayLine::parameterValueChanged (int parameterIndex, float)
{
    if (parameterIndex != delayTime->getParameterIndex())
        return;

    // The tap and its memory are built before the audio lock is taken, so a block never waits for
    // this allocation; only the swap happens under the lock.
    taps.releaseRetired();
    auto tap = std::make_unique<Tap> (delayTime->get(), unit);
    const auto preparedWith = taps.getSpec();
    const auto wasPrepared = taps.isPrepared();

    if (wasPrepared)
        tap->prepare (preparedWith);

    const ScopedAudioLock lock (*this);
    const juce::ScopedLock stackLock (taps.getLock());

    // A prepare in between changed the format: size the tap again for the new one.
    const auto spec = taps.getSpec();
    if (taps.isPrepared() && (!wasPrepared || spec.sampleRate != preparedWith.sampleRate ||
                              spec.maximumBlockSize != preparedWith.maximumBlockSize))
        tap->prepare (spec);

    taps.push (std::move (tap));
}

void DelayLine::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const ScopedAudioLock lock (*this);

    // Every push, reset and prepare of the taps holds the audio lock, which this block holds when
    // there is an owner; only a line without one needs the stack's own lock.
    if (getAudioLock() != nullptr)
        taps.processUnderWritersLock (buffer);
    else
        taps.process (buffer);
}
} // namespace kwfx
