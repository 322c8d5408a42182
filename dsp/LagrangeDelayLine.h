#pragma once

#include "dsp/LagrangeInterpolation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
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
        passedSinceClear.assign (memory.size(), 0);
        readable.assign (memory.size(), totalSize);

        // A setting left from a longer line would reach past this one.
        if (delay > static_cast<T> (getMaximumDelayInSamples()))
            setDelay (delay);

        reset();
    }

    /** Clears the memory and the positions; the delay setting stays. Only what was written since
        the memory was last clear is cleared, so a line that played little costs little. */
    void reset() noexcept
    {
        for (size_t ch = 0; ch < memory.size(); ++ch)
            clearOldest (ch, slotsToClear (ch));

        std::fill (writePos.begin(), writePos.end(), 0);
        std::fill (readPos.begin(), readPos.end(), 0);
        std::fill (readable.begin(), readable.end(), totalSize);
    }

    /** What reset() gives, as far as reads through makeReadable see, with nothing cleared now: the
        slots written before are cleared only as reads come to reach them, so a line that is
        restarted while it plays costs its first block about the delays read, not the whole line.
        Only for a line whose reads are preceded by makeReadable. */
    void restart() noexcept
    {
        for (size_t ch = 0; ch < memory.size(); ++ch)
        {
            // Where the write position stands is no part of what is read: it stays, and with it
            // the written slots just above it.
            readPos[ch] = writePos[ch];
            readable[ch] = slotsToClear (ch) == 0 ? totalSize : 0;
        }
    }

    /** Clears what a restart left in the slots that reads from the channel's read position at
        delays up to `longest` reach, before those reads: they then read as after a reset. */
    void makeReadable (int channel, T longest) noexcept
    {
        const auto ch = static_cast<size_t> (channel);

        if (readable[ch] >= totalSize)
            return;

        // Ages count the slots above the write position, the newest sample's 1; the read position's
        // slot is the write position's own (the oldest, totalSize) before a push.
        auto offset = (readPos[ch] - writePos[ch] + totalSize) % totalSize;
        if (offset == 0)
            offset = totalSize;

        const auto deepest = offset + lagrange::land (longest, longestDelay()).whole + 3;
        clearAges (ch, readable[ch], deepest);
        readable[ch] = std::min (totalSize, std::max (readable[ch], deepest));
    }

    /** Slots one part of a clear spread over blocks takes: 32 KiB of memory, about what a steady
        64-sample block of Korvo Pro costs. */
    static constexpr int slotsPerPart = 32768 / static_cast<int> (2 * sizeof (T));

    /** Clears up to `maxSlots` of the slots written since the memory was last clear, oldest first,
        and leaves the positions alone: a reset spread over the blocks a node rests. True once the
        memory holds only zeros, when what reset has left to do costs nothing. */
    bool clearPart (int maxSlots) noexcept
    {
        auto clear = true;

        for (size_t ch = 0; ch < memory.size(); ++ch)
        {
            const auto slots = std::min (std::max (0, maxSlots), slotsToClear (ch));
            clearOldest (ch, slots);
            maxSlots -= slots;
            if (passedSinceClear[ch] == 0)
                readable[ch] = totalSize;
            clear = clear && passedSinceClear[ch] == 0;
        }

        return clear;
    }

    /** Slots cleared since the line was made (a sample's two copies count as one): what clearing
        has cost, read by the modulation tests. */
    std::int64_t getSlotsCleared() const noexcept { return slotsCleared; }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 2; }

    /** Samples each channel holds: after this many zero pushes the line holds only zeros. */
    int getLength() const noexcept { return totalSize; }

    /** Moves every write and read position on as `numSamples` pushes and advancing reads would,
        leaving the memory alone: for a line that holds only zeros and is fed zeros. */
    void skip (int numSamples) noexcept
    {
        const auto steps = numSamples % totalSize;

        // The slots passed over become the newest, read as zeros: any a restart left is cleared.
        for (size_t ch = 0; ch < memory.size(); ++ch)
            if (readable[ch] < totalSize)
            {
                clearAges (ch, std::max (readable[ch], totalSize - std::min (numSamples, totalSize)), totalSize);
                readable[ch] = static_cast<int> (
                    std::min (static_cast<std::int64_t> (totalSize), std::int64_t (readable[ch]) + numSamples));
            }

        // The slots passed over are counted as written: what was written before stays where it
        // lies, within the slots behind the write position that a clear covers.
        for (auto& passed : passedSinceClear)
            passed += numSamples;

        for (auto* positions : {&writePos, &readPos})
            for (auto& position : *positions)
                position = (position - steps + totalSize) % totalSize;
    }
    int getNumChannels() const noexcept { return static_cast<int> (memory.size()); }
    T getDelay() const noexcept { return delay; }

    /** Clamps to 0 .. the maximum. */
    void setDelay (T newDelay) noexcept
    {
        delay = std::clamp (newDelay, T (0), longestDelay());
        const auto at = lagrange::land (delay, longestDelay());
        delayInt = at.whole;
        delayFrac = at.fraction;
    }

    void push (int channel, T sample) noexcept
    {
        auto& position = writePos[static_cast<size_t> (channel)];
        auto* data = memory[static_cast<size_t> (channel)].data();
        data[position] = sample;
        data[position + totalSize] = sample;
        position = position == 0 ? totalSize - 1 : position - 1;
        ++passedSinceClear[static_cast<size_t> (channel)];
        auto& fresh = readable[static_cast<size_t> (channel)];
        fresh += fresh < totalSize ? 1 : 0;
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
        const auto at = lagrange::land (delayInSamples, longestDelay());
        auto& position = readPos[static_cast<size_t> (channel)];
        const auto result =
            lagrange::interpolate (memory[static_cast<size_t> (channel)].data() + position + at.whole, at.fraction);

        if (advance)
            position = position == 0 ? totalSize - 1 : position - 1;

        return result;
    }

    //==============================================================================
    // Block access, for a line whose channels are pushed and read in step (each sample one push,
    // then reads of which one advances): a run of samples may be pushed first and read back
    // after, reading exactly what the interleaved order reads, as long as the later pushes have
    // not yet overwritten the oldest neighbours of the earlier reads.

    /** How many of `wanted` samples may be pushed with pushBlock and then read with readBlock at
        delays up to `longest`: the run's last push lands `run - 1` slots behind its first
        read, which reaches back whole + 3 slots of the line's totalSize. Never less than one
        (a run of one is the interleaved order itself). */
    int getBlockLength (T longest, int wanted) const noexcept
    {
        for (size_t ch = 0; ch < memory.size(); ++ch)
            if (writePos[ch] != readPos[ch])
                return std::min (wanted, 1);

        const auto deepest = lagrange::land (longest, longestDelay()).whole + 3;
        return std::min (wanted, std::max (1, totalSize - deepest));
    }

    /** Pushes `numSamples` samples, as that many calls of push would. */
    template <typename Sample> void pushBlock (int channel, const Sample* samples, int numSamples) noexcept
    {
        auto& position = writePos[static_cast<size_t> (channel)];
        auto* data = memory[static_cast<size_t> (channel)].data();
        passedSinceClear[static_cast<size_t> (channel)] += numSamples;
        auto& fresh = readable[static_cast<size_t> (channel)];
        fresh = std::min (totalSize, fresh + std::min (numSamples, totalSize));

        for (int done = 0; done < numSamples;)
        {
            // Positions step backwards until the first slot, then wrap to the last.
            const auto run = std::min (numSamples - done, position + 1);
            auto* lower = data + position;
            auto* upper = lower + totalSize;

            for (int k = 0; k < run; ++k)
            {
                const auto sample = static_cast<T> (samples[done + k]);
                lower[-k] = sample;
                upper[-k] = sample;
            }

            done += run;
            position -= run;
            if (position < 0)
                position = totalSize - 1;
        }
    }

    /** out[k] = read (channel, delays[k], advance) at the k-th of `numSamples` steps, the samples
        of all the steps already pushed by pushBlock (at most getBlockLength of them); the read
        position moves on by `numSamples` when advance is true. */
    void readBlock (int channel, const T* delays, T* out, int numSamples, bool advance) noexcept
    {
        auto position = readPos[static_cast<size_t> (channel)];
        const auto* data = memory[static_cast<size_t> (channel)].data();
        for (int done = 0; done < numSamples;)
        {
            const auto run = std::min (numSamples - done, position + 1);
            lagrange::readRun (data + position, delays + done, out + done, run, longestDelay());
            done += run;
            position -= run;
            if (position < 0)
                position = totalSize - 1;
        }

        if (advance)
            readPos[static_cast<size_t> (channel)] = position;
    }

    /** readBlock of the first two channels at the same delays, both advancing: where their read
        positions agree, each sample's landing and weights are worked out once for both. */
    void readBlockPair (const T* delays, T* outFirst, T* outSecond, int numSamples) noexcept
    {
        if constexpr (std::is_same_v<T, double>)
        {
            if (readPos[0] == readPos[1])
            {
                auto position = readPos[0];

                for (int done = 0; done < numSamples;)
                {
                    const auto run = std::min (numSamples - done, position + 1);
                    lagrange::readPair (memory[0].data() + position, memory[1].data() + position, delays + done,
                                        outFirst + done, outSecond + done, run, longestDelay());
                    done += run;
                    position -= run;
                    if (position < 0)
                        position = totalSize - 1;
                }

                readPos[0] = readPos[1] = position;
                return;
            }
        }

        readBlock (0, delays, outFirst, numSamples, true);
        readBlock (1, delays, outSecond, numSamples, true);
    }

private:
    T longestDelay() const noexcept { return static_cast<T> (getMaximumDelayInSamples()); }

    /** The slots of a channel written since its memory was last clear: the write position steps
        backwards, so they are the ones just above it, up to the whole line. */
    int slotsToClear (size_t channel) const noexcept
    {
        return static_cast<int> (std::min (passedSinceClear[channel], static_cast<std::int64_t> (totalSize)));
    }

    /** Zeros both copies of the `count` oldest of a channel's written slots. */
    void clearOldest (size_t channel, int count) noexcept
    {
        if (count <= 0)
            return;

        const auto written = slotsToClear (channel);
        // The oldest written slot, and the first of the `count` cleared (wrapping below the first slot).
        const auto oldest = (writePos[channel] + written) % totalSize;
        const auto first = oldest - count + 1;
        auto* data = memory[channel].data();

        const auto zero = [data, this] (int from, int to)
        {
            std::fill (data + from, data + to, T (0));
            std::fill (data + from + totalSize, data + to + totalSize, T (0));
        };

        if (first >= 0)
        {
            zero (first, oldest + 1);
        }
        else
        {
            zero (first + totalSize, totalSize);
            zero (0, oldest + 1);
        }

        passedSinceClear[channel] = written - count;
        slotsCleared += count;
    }

    /** Zeros both copies of the slots at ages (from, to] (the newest sample's age is 1) that may
        hold what was written before: those above the written slots are zeros already. */
    void clearAges (size_t channel, int from, int to) noexcept
    {
        to = std::min (to, slotsToClear (channel));

        if (to <= from)
            return;

        auto* data = memory[channel].data();
        // The slot of age a lies a above the write position, wrapping past the last slot.
        auto first = writePos[channel] + from + 1;
        if (first >= totalSize)
            first -= totalSize;
        auto count = to - from;

        while (count > 0)
        {
            const auto run = std::min (count, totalSize - first);
            std::fill (data + first, data + first + run, T (0));
            std::fill (data + first + totalSize, data + first + run + totalSize, T (0));
            count -= run;
            first = 0;
        }

        slotsCleared += to - from;
    }

    T interpolate (int channel) const noexcept
    {
        return lagrange::interpolate (memory[static_cast<size_t> (channel)].data() +
                                          readPos[static_cast<size_t> (channel)] + delayInt,
                                      delayFrac);
    }

    std::vector<std::vector<T>> memory;
    std::vector<int> writePos, readPos;
    // Per channel, how far the write position moved since the memory was last clear.
    std::vector<std::int64_t> passedSinceClear;
    // Per channel, the newest slots (counted from the write position) that read as after a reset:
    // written since, or zero. Below the whole line only after a restart.
    std::vector<int> readable;
    std::int64_t slotsCleared = 0;
    int totalSize = 4;
    T delay = 0, delayFrac = 0;
    int delayInt = 0;
};
} // namespace kwfx
