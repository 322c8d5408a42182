#pragma once

#include "dsp/Graph.h"

#include <vector>

namespace kwfx
{
/** The render order of the children and the buffers they render into, built whenever the
    structure or the preparation changes so that processing itself never allocates.

    Buffers are slots of channels. Slot 0 is the block being processed; the others are the plan's
    own. With shortcuts, a child whose input channels already sit aligned in a slot that nothing
    later reads takes that slot over and processes there, so a chain runs in one buffer without
    copies, and slots whose content is used up are handed to later children. */
struct Graph::RenderPlan
{
    // Its steps point into its own vectors once compiled: a copy would point into this one.
    RenderPlan() = default;
    RenderPlan (const RenderPlan&) = delete;
    RenderPlan& operator= (const RenderPlan&) = delete;

    struct Source
    {
        int step = -1; // -1 = the graph's input
        int channel = 0;
        int delayLine = -1; // latency compensation, -1 when none
    };

    /** What one channel of a child (or of the graph's output) receives: the sum of its sources. */
    struct Input
    {
        std::vector<Source> sources;
        bool firstInPlace = false; // the first source already sits in the destination channel
    };

    struct Gather;

    struct Step
    {
        juce::AudioProcessor* processor = nullptr;
        Processor* node = nullptr; // for its forecast, null for foreign processors
        Graph* graph = nullptr;    // a child graph, rendered directly
        int numChannels = 0;
        int numOutputChannels = 0;
        int slot = 0;
        std::vector<Input> inputs; // per channel; a channel without sources is cleared
        int outputLatency = 0;
        int firstGather = 0; // its channels' gathers in `gathers`

        // Decided once the plan is compiled, so a block need not look at each channel's gather:
        // some of its inputs pass through a compensation delay, and, when every channel is fed
        // by the same producer's channel already in place, that producer (else -1).
        bool hasDelays = false;
        int inPlaceProducer = -1;

        // With shortcuts, a node that only reads (a meter, an analyser) and whose every channel has
        // one undelayed source or none: it is handed its sources' channels where they lie, from
        // `readerChannels` on, and whoever reads its outputs reads those sources instead. It has
        // no slot.
        bool readsInPlace = false;
        int firstReaderChannel = 0;

        // Resolved once the plan is compiled, so that a block reads them as they are: whether its
        // forecast is asked (never for a foreign processor or without shortcuts; for a graph below
        // only while it is muted or bypassed), its gathers, and its slot's channels.
        enum class Ask : char
        {
            never,
            always,
            whenSwitched
        };
        Ask ask = Ask::never;
        const Gather* inputGathers = nullptr;
        float* const* slotChannels = nullptr;
    };

    /** What the render loop reads of a source, resolved once the slots are placed: the producer
        (0 = the graph's input, k + 1 = step k) whose silence flag it follows, and where it sits. */
    struct Feed
    {
        int producer = 0;
        int slot = 0;
        int channel = 0;
        int delayLine = -1;
    };

    /** One channel's sum, as a run of `feeds`. */
    struct Gather
    {
        int firstFeed = 0;
        int numFeeds = 0;
        bool firstInPlace = false;
    };

    struct CompensationDelay
    {
        std::vector<float> ring;
        int pos = 0;

        float process (float x) noexcept
        {
            const auto y = ring[static_cast<size_t> (pos)];
            ring[static_cast<size_t> (pos)] = x;
            pos = (pos + 1) % static_cast<int> (ring.size());
            return y;
        }
    };

    std::vector<Step> steps;
    std::vector<Input> outputs; // per graph output channel
    int firstOutputGather = 0;
    // When every output channel is one producer's channel already in the block, that producer
    // (else -1): while it sounds, the outputs need no gathering.
    int outputProducer = -1;

    // The inputs flattened into two arrays for the render loop, so a block walks memory in order
    // instead of following a vector per channel.
    std::vector<Feed> feeds;
    std::vector<Gather> gathers;
    std::vector<float* const*> slotPointers; // per slot, its channel pointers
    std::vector<CompensationDelay> delays;
    juce::Array<Processor*> children;
    // The children the play position is passed on to: graphs and nodes that follow it.
    std::vector<Processor*> positionFollowers;
    // Per reader in place, its channels for the block being rendered, and the zeros it reads
    // where its source stands for zeros or it has none (it never writes them).
    std::vector<float*> readerChannels;
    std::vector<float> zeros;
    std::vector<juce::AudioBuffer<float>> slots; // [0] stays empty: slot 0 is the block itself
    std::vector<float*> blockChannels;           // slot 0's channels for the piece being rendered
    int numBlockChannels = 0;                    // the graph's own; those after them are `blockScratch`'s
    juce::AudioBuffer<float> standIn;            // slot 0 when the block has fewer channels than the graph
    // With shortcuts, slot 0 has as many channels as the widest child: one with more channels than
    // the graph (a four-channel limiter in a stereo graph) then processes in the block too, its
    // channels beyond the graph's here, where nothing else is written.
    juce::AudioBuffer<float> blockScratch;
    // What a child is handed for its block, pointed at the step's channels each time: no buffer is
    // built and destroyed per step.
    juce::AudioBuffer<float> view;
    int inputSlot = 0; // where the input is read: 0 = the block itself, else a copy of it
    int numInputChannels = 0;
    int blockSize = 0;
    int latency = 0;
    bool shortcuts = false;

    // During a render: per producer (0 = the graph's input, k + 1 = step k), its output channels
    // stand for exact zeros (the slot's content itself may be anything).
    std::vector<char> silent;

    float* const* channelsOf (int slot) const noexcept { return slotPointers[static_cast<size_t> (slot)]; }

    const float* sourceData (const Feed& s) const noexcept { return channelsOf (s.slot)[s.channel]; }

    bool isSilent (const Feed& s) const noexcept { return silent[static_cast<size_t> (s.producer)] != 0; }

    const Gather* gathersOf (const Step& step) const noexcept { return step.inputGathers; }

    /** Every source of the first channels stands for zeros; a delayed one may still sound. */
    bool allSilent (const Step& step, int numChannels) const noexcept
    {
        if (numChannels <= 0)
            return true;

        // A step's gathers own consecutive runs of feeds.
        const auto* g = gathersOf (step);
        const auto* it = feeds.data() + g[0].firstFeed;
        const auto* end = feeds.data() + g[numChannels - 1].firstFeed + g[numChannels - 1].numFeeds;

        for (; it != end; ++it)
            if (it->delayLine >= 0 || !isSilent (*it))
                return false;

        return true;
    }

    /** For a channel whose gather is left out: its delay lines still take the block. */
    void feedDelays (const Gather& input, int numSamples) noexcept
    {
        const auto* begin = feeds.data() + input.firstFeed;

        for (const auto* it = begin; it != begin + input.numFeeds; ++it)
        {
            const auto& s = *it;
            if (s.delayLine < 0)
                continue;

            auto& d = delays[static_cast<size_t> (s.delayLine)];
            const auto* src = isSilent (s) ? nullptr : sourceData (s);

            for (int i = 0; i < numSamples; ++i)
                d.process (src != nullptr ? src[i] : 0.0f);
        }
    }

    /** Fills `dest` with the sum of the sources, compensated for latency; sources that stand for
        zeros are left out. True when nothing but zeros arrived (`dest` then holds zeros). */
    bool gather (const Gather& input, float* dest, int numSamples) noexcept
    {
        const auto* it = feeds.data() + input.firstFeed;
        const auto* const end = it + input.numFeeds;
        bool written = false;

        if (input.firstInPlace)
        {
            written = !isSilent (*it);
            ++it;
        }

        for (; it != end; ++it)
        {
            const auto& s = *it;
            const auto silence = isSilent (s);

            if (s.delayLine >= 0)
            {
                // The line takes every sample, silent or not, so it stays in step.
                auto& d = delays[static_cast<size_t> (s.delayLine)];
                const auto* src = silence ? nullptr : sourceData (s);

                for (int i = 0; i < numSamples; ++i)
                    dest[i] = (written ? dest[i] : 0.0f) + d.process (src != nullptr ? src[i] : 0.0f);

                written = true;
            }
            else if (silence)
            {
                continue;
            }
            else if (!written)
            {
                juce::FloatVectorOperations::copy (dest, sourceData (s), numSamples);
                written = true;
            }
            else
            {
                juce::FloatVectorOperations::add (dest, sourceData (s), numSamples);
            }
        }

        if (!written)
            juce::FloatVectorOperations::clear (dest, numSamples);

        return !written;
    }

    /** Marks the steps that read in place (see Step::readsInPlace) and points whoever reads their
        outputs at their sources, which those outputs are. Before the slots are placed. */
    void planReaders();

    /** Places every step's channels in a slot under the given rules. False when the graph's
        output could not then be gathered into the block without overwriting block channels it
        still has to read. */
    bool place (bool shareSlots, bool childrenInBlock, bool inputInBlock, std::vector<int>& slotChannels);

    /** Flattens the placed inputs for the render loop; once the slots exist. */
    void compile();

    void clearDelays();
};
} // namespace kwfx
