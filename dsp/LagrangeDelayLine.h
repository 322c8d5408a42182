#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace kwfx
{
/** A multi-channel delay line read with third-order Lagrange interpolation, with the reading rules
    of juce::dsp::DelayLine<T, Lagrange3rd> that the modulation nodes rely on: the write and read
    positions of each channel step backwards once per push and per advancing read, and the delay
    setting is one value shared by all channels that only a non-negative request changes, so a
    negative request reads at whatever delay was asked for last (a reset leaves that setting alone).

    JUCE 7.0.5 bridge: that release keeps max + 1 samples, so a read at the maximum delay reaches
    samples already overwritten; like later releases this line keeps max + 2.

    Each sample is written twice, one line length apart, so that a read never wraps: the four
    neighbours of any delay up to the maximum lie in one contiguous run. */
template <typename T> class LagrangeDelayLine
{
public:
    /** Sizes the memory for the channels and the longest delay (allocates), then resets. */
    void prepare (int numChannels, int maximumDelayInSamples)
    {
        totalSize = std::max (4, std::max (0, maximumDelayInSamples) + 2);
        memory.assign (static_cast<size_t> (std::max (0, numChannels)),
                       std::vector<T> (2 * static_cast<size_t> (totalSize), T (0)));
        writePos.assign (memory.size(), 0);
        readPos.assign (memory.size(), 0);

        // A setting left from a longer line would reach past this one.
        if (delay > static_cast<T> (getMaximumDelayInSamples()))
            setDelay (delay);

        reset();
    }

    /** Clears the memory and the positions; the delay setting stays. */
    void reset() noexcept
    {
        std::fill (writePos.begin(), writePos.end(), 0);
        std::fill (readPos.begin(), readPos.end(), 0);

        for (auto& channel : memory)
            std::fill (channel.begin(), channel.end(), T (0));
    }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 2; }

    /** Samples each channel holds: after this many zero pushes the line holds only zeros. */
    int getLength() const noexcept { return totalSize; }

    /** Moves every write and read position on as `numSamples` pushes and advancing reads would,
        leaving the memory alone: for a line that holds only zeros and is fed zeros. */
    void skip (int numSamples) noexcept
    {
        const auto steps = numSamples % totalSize;

        for (auto* positions : {&writePos, &readPos})
            for (auto& position : *positions)
                position = (position - steps + totalSize) % totalSize;
    }
    int getNumChannels() const noexcept { return static_cast<int> (memory.size()); }
    T getDelay() const noexcept { return delay; }

    /** Clamps to 0 .. the maximum. */
    void setDelay (T newDelay) noexcept
    {
        delay = std::clamp (newDelay, T (0), static_cast<T> (getMaximumDelayInSamples()));
        // Truncation is the floor here: the clamped delay is never negative.
        delayInt = static_cast<int> (delay);
        delayFrac = delay - static_cast<T> (delayInt);

        // The four points sit around the read point: one newer, two older.
        if (delayInt >= 1)
        {
            delayFrac += T (1);
            --delayInt;
        }
    }

    void push (int channel, T sample) noexcept
    {
        auto& position = writePos[static_cast<size_t> (channel)];
        auto* data = memory[static_cast<size_t> (channel)].data();
        data[position] = sample;
        data[position + totalSize] = sample;
        position = position == 0 ? totalSize - 1 : position - 1;
    }

    /** The sample at a delay in samples; a negative delay reads at the current setting. The read
        position moves on only when advance is true (once per push). */
    T pop (int channel, T delayInSamples, bool advance) noexcept
    {
        if (delayInSamples >= T (0))
            setDelay (delayInSamples);

        const auto result = interpolate (channel);

        if (advance)
        {
            auto& position = readPos[static_cast<size_t> (channel)];
            position = position == 0 ? totalSize - 1 : position - 1;
        }

        return result;
    }

    /** pop for a delay known to be non-negative (a negative one reads at 0), without touching the
        shared setting (which stays what it was until setDelay is called): what the modulated
        readers use per sample, since keeping the setting in memory on every read costs more than
        the interpolation. */
    T read (int channel, T delayInSamples, bool advance) noexcept
    {
        const auto clamped = std::clamp (delayInSamples, T (0), static_cast<T> (getMaximumDelayInSamples()));
        auto whole = static_cast<int> (clamped);
        auto fraction = clamped - static_cast<T> (whole);

        if (whole >= 1)
        {
            fraction += T (1);
            --whole;
        }

        auto& position = readPos[static_cast<size_t> (channel)];
        const auto result = interpolate (memory[static_cast<size_t> (channel)].data() + position + whole, fraction);

        if (advance)
            position = position == 0 ? totalSize - 1 : position - 1;

        return result;
    }

private:
    T interpolate (int channel) const noexcept
    {
        return interpolate (memory[static_cast<size_t> (channel)].data() + readPos[static_cast<size_t> (channel)] +
                                delayInt,
                            delayFrac);
    }

    static T interpolate (const T* samples, T delayFrac) noexcept
    {
        const auto value1 = samples[0];
        const auto value2 = samples[1];
        const auto value3 = samples[2];
        const auto value4 = samples[3];

        const auto d1 = delayFrac - T (1);
        const auto d2 = delayFrac - T (2);
        const auto d3 = delayFrac - T (3);

        const auto c1 = -d1 * d2 * d3 / T (6);
        const auto c2 = d2 * d3 * T (0.5);
        const auto c3 = -d1 * d3 * T (0.5);
        const auto c4 = d1 * d2 / T (6);

        return value1 * c1 + delayFrac * (value2 * c2 + value3 * c3 + value4 * c4);
    }

    std::vector<std::vector<T>> memory;
    std::vector<int> writePos, readPos;
    int totalSize = 4;
    T delay = 0, delayFrac = 0;
    int delayInt = 0;
};
} // namespace kwfx
