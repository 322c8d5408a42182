#pragma once

#include "bridge/Approx.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kwfx
{
// JUCE 7.0.5 bridge: its SmoothedValue compares targets exactly, so a target that differs only by
// rounding restarts the ramp; this one keeps the system's approximate equality.
/** A value that moves linearly to its target over a fixed number of samples.

    Follows the smoother semantics the nodes rely on: a target approximately equal to the current
    target changes nothing, a length below one sample jumps at once, otherwise the ramp runs its
    full length from the current value. */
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

    /** The system's one rule for a ramp's length: floor(seconds x rate) samples, never negative. */
    static int lengthFor (double sampleRate, double seconds) noexcept
    {
        return std::max (0, static_cast<int> (std::floor (seconds * sampleRate)));
    }

    /** Sets the length for a time in seconds at a sample rate (lengthFor). */
    void reset (double sampleRate, double seconds) noexcept { reset (lengthFor (sampleRate, seconds)); }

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

    /** Hands the next count values (count at most the countdown) to f (index, value): exactly the
        values getNextValue would return, without its per-sample branch. */
    template <typename Function> void advance (int count, Function&& f) noexcept
    {
        const auto reachesTarget = count >= countdown;
        const auto stepped = reachesTarget ? countdown - 1 : count;
        auto value = current;

        for (int i = 0; i < stepped; ++i)
        {
            value += step;
            f (i, value);
        }

        if (reachesTarget)
        {
            value = target;
            f (stepped, value);
        }

        current = value;
        countdown = reachesTarget ? 0 : countdown - count;
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }
    /** Read by the shared-rule tests to check the length a reset sets. */
    int getLength() const noexcept { return length; }
    int getRemainingSamples() const noexcept { return countdown; }

    /** Multiplies channels firstChannel .. firstChannel + numChannels - 1 by the ramp, one gain per
        sample shared by those channels, while it moves; the rest of the range is one buffer
        operation at the target (nothing at unity, a clear at zero, else a vector multiply). */
    void applyGainToChannels (juce::AudioBuffer<float>& buffer, int firstChannel, int numChannels, int startSample,
                              int numSamples) noexcept
    {
        firstChannel = std::max (0, firstChannel);
        const auto endChannel = std::min (firstChannel + numChannels, buffer.getNumChannels());
        const auto rampSamples = std::min (std::max (countdown, 0), std::max (0, numSamples));

        if (rampSamples > 0)
        {
            const auto numRampChannels = endChannel - firstChannel;

            if (buffer.hasBeenCleared() || numRampChannels <= 0)
            {
                // Silence stays silent, but the ramp advances exactly as it would have.
                advance (rampSamples, [] (int, float) {});
            }
            else if (numRampChannels == 2)
            {
                auto* const* channels = buffer.getArrayOfWritePointers();
                auto* left = channels[firstChannel] + startSample;
                auto* right = channels[firstChannel + 1] + startSample;
                advance (rampSamples,
                         [left, right] (int i, float gain)
                         {
                             left[i] *= gain;
                             right[i] *= gain;
                         });
            }
            else
            {
                auto* const* channels = buffer.getArrayOfWritePointers();
                advance (rampSamples,
                         [&] (int i, float gain)
                         {
                             for (int ch = firstChannel; ch < endChannel; ++ch)
                                 channels[ch][startSample + i] *= gain;
                         });
            }
        }

        if (numSamples > rampSamples)
            for (int ch = firstChannel; ch < endChannel; ++ch)
                buffer.applyGain (ch, startSample + rampSamples, numSamples - rampSamples, target);
    }

    /** Multiplies the first numChannels channels by the ramp, as applyGainToChannels. */
    void applyGain (juce::AudioBuffer<float>& buffer, int numChannels, int startSample, int numSamples) noexcept
    {
        applyGainToChannels (buffer, 0, numChannels, startSample, numSamples);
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
