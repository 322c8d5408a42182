#pragma once

#include "dsp/Approx.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kwfx
{
/** A value that moves linearly to its target over a fixed number of samples.

    Follows the smoother semantics the nodes rely on: a target approximately equal to the current
    target changes nothing, a length below one sample jumps at once, otherwise the ramp runs its
    full length from the current value. (JUCE 7.0.5's smoother compares targets exactly.) */
class LinearRamp
{
public:
    explicit LinearRamp (float initial = 0.0f) noexcept : current (initial), target (initial) {}

    /** Sets the ramp length and stops any ramp in progress at its target. */
    void reset (int lengthInSamples) noexcept
    {
        length = std::max (0, lengthInSamples);
        setCurrentAndTargetValue (target);
    }

    /** The length for a time in seconds at a sample rate: floor(seconds x rate) samples. */
    void reset (double sampleRate, double seconds) noexcept
    {
        reset (static_cast<int> (std::floor (seconds * sampleRate)));
    }

    void setCurrentAndTargetValue (float value) noexcept
    {
        current = target = value;
        countdown = 0;
        step = 0.0f;
    }

    void setTargetValue (float newTarget) noexcept
    {
        if (approximatelyEqual (newTarget, target))
            return;

        if (length <= 0)
        {
            setCurrentAndTargetValue (newTarget);
            return;
        }

        target = newTarget;
        countdown = length;
        step = (target - current) / static_cast<float> (countdown);
    }

    /** Freezes the ramp where it is: the target becomes the current value. */
    void stop() noexcept { setCurrentAndTargetValue (current); }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current = countdown > 0 ? current + step : target;
        return current;
    }

    void skip (int numSamples) noexcept
    {
        if (numSamples >= countdown)
        {
            setCurrentAndTargetValue (target);
            return;
        }

        current += step * static_cast<float> (numSamples);
        countdown -= numSamples;
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }
    int getLength() const noexcept { return length; }
    int getRemainingSamples() const noexcept { return countdown; }

    /** Multiplies the first numChannels channels by the ramp, one gain per sample shared by all
        channels. At rest this is a plain vector multiply (or nothing at unity). */
    void applyGain (juce::AudioBuffer<float>& buffer, int numChannels, int startSample, int numSamples) noexcept
    {
        numChannels = std::min (numChannels, buffer.getNumChannels());

        if (! isSmoothing())
        {
            if (target == 1.0f)
                return;

            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch, startSample), target, numSamples);
            return;
        }

        auto* const* channels = buffer.getArrayOfWritePointers();

        for (int i = startSample; i < startSample + numSamples; ++i)
        {
            const auto gain = getNextValue();

            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][i] *= gain;
        }
    }

    void applyGain (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        applyGain (buffer, buffer.getNumChannels(), 0, numSamples);
    }

private:
    float current, target;
    float step = 0.0f;
    int countdown = 0;
    int length = 0;
};
} // namespace kwfx
