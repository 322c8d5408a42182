#include "dsp/DelayLine.h"

#include "dsp/ParameterText.h"
#include "dsp/Rounding.h"

#include <algorithm>

namespace kwfx
{
int DelayLine::Tap::samplesFor (float timeInUnit) const noexcept
{
    switch (unit)
    {
    case milliseconds:
        return roundHalfEven (static_cast<double> (timeInUnit / 1000.0f) * sampleRate);
    case samples:
        return roundHalfEven (timeInUnit);
    default:
        return 0;
    }
}

void DelayLine::Tap::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    delaySamples = std::max (0, samplesFor (delayTime));
    const auto length = std::max (delaySamples, samplesFor (longestTime));

    if (length <= 0)
        return;

    if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != length)
        buffer.setSize (2, length);

    if (!buffer.hasBeenCleared())
        buffer.clear();

    writeIndex = 0;
}

void DelayLine::Tap::setDelayTime (float delayTimeInUnit) noexcept
{
    delayTime = delayTimeInUnit;

    if (sampleRate <= 0.0)
        return; // prepare works the samples out

    delaySamples = juce::jlimit (0, buffer.getNumSamples(), samplesFor (delayTime));
    writeIndex = 0;
    reset();
}

void DelayLine::Tap::reset()
{
    // Only the part in use ever holds sound.
    if (!buffer.hasBeenCleared())
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (ch),
                                                std::min (delaySamples, buffer.getNumSamples()));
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

    taps.reserveInstances (reservedTaps, [this] { return std::make_unique<Tap> (0.0f, unit, maximumDelay); });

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

    // The taps were made with memory for the longest delay, so the change only sets one up.
    const auto time = delayTime->get();
    const ScopedAudioLock lock (*this);
    const ScopedStackLock stackLock (taps.getLock(), getAudioLock() != nullptr);

    if (!keepsTimeInForce (time))
        handOver (time);
}

bool DelayLine::keepsTimeInForce (float time) noexcept
{
    // A new tap starts from a cleared memory: fading to it for a time the line already has would
    // drop the delayed sound for the length of the delay.
    if (timeWaiting && waitingTime == time)
        return true;

    const auto* newest = taps.getInstanceWithLockHeld (0);

    if (newest != nullptr && newest->delayTime == time)
    {
        timeWaiting = false;
        return true;
    }

    // Back to the time heard before a block heard the newest tap: that tap goes unheard.
    const auto* heard = taps.getInstanceWithLockHeld (1);

    if (!timeWaiting && heard != nullptr && heard->delayTime == time && taps.withdrawUnheardWithLockHeld())
        return true;

    return false;
}

void DelayLine::handOver (float time) noexcept
{
    if (taps.pushSpareWithLockHeld ([time] (Tap& tap) { tap.setDelayTime (time); }))
    {
        timeWaiting = false;
    }
    else
    {
        // Every tap is fading: the newest time waits for the first to come free.
        waitingTime = time;
        timeWaiting = true;
    }
}

void DelayLine::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const ScopedAudioLock lock (*this);

    if (timeWaiting.load (std::memory_order_relaxed))
    {
        const ScopedStackLock stackLock (taps.getLock(), getAudioLock() != nullptr);

        if (timeWaiting)
            handOver (waitingTime);
    }

    // Every push, reset and prepare of the taps holds the audio lock, which this block holds when
    // there is an owner; only a line without one needs the stack's own lock.
    if (getAudioLock() != nullptr)
        taps.processUnderWritersLock (buffer);
    else
        taps.process (buffer);
}
} // namespace kwfx
