#include "dsp/Graph.h"

#include "dsp/ParameterText.h"

#include <algorithm>
#include <map>
#include <set>

namespace kwfx
{
namespace
{
constexpr float defaultFadeTimeMs = 10.0f;
constexpr float maxFadeTimeMs = 1000.0f;
// While the wet path rests silent, one child is reset ahead per this many samples played (at least
// one per block): about a steady block's work in a block, at any block size.
constexpr int samplesPerResetAhead = 64;

/** The nodes a child node holds inside itself (not graph children: a graph below keeps its own
    marks), each visited once. */
template <typename Function> void forEachNodeWithin (Processor& node, Function&& f)
{
    for (auto* inner : node.getChildNodes())
    {
        if (dynamic_cast<Graph*> (inner) != nullptr)
            continue;

        f (*inner);
        forEachNodeWithin (*inner, f);
    }
}

} // namespace

/** Whether the child or a node it holds was touched since the child's last reset. */
bool Graph::ResetEntry::isTouched() const noexcept
{
    auto touched = node->isTouchedSinceReset();
    for (auto* inner : within)
        touched = touched || inner->isTouchedSinceReset();
    return touched;
}

/** Clears the marks of the child and every node it holds: the child's reset resets them all. */
bool Graph::ResetEntry::takeTouched() const noexcept
{
    auto touched = node->takeTouched();
    for (auto* inner : within)
        touched = inner->takeTouched() || touched;
    return touched;
}

/** Marks a node held inside a child (a MultiProcessor's) touched when one of its parameters
    changes: the child's reset is what resets it. */
class Graph::DescendantWatch : public juce::AudioProcessorListener
{
public:
    // Only ever listening to nodes: a mode's document sets hundreds of parameters in one block, so
    // no dynamic cast per change.
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int, float) override
    {
        static_cast<Processor*> (processor)->markTouched();
    }

    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails&) override
    {
        static_cast<Processor*> (processor)->markTouched();
    }
};

//==============================================================================
/** A ring of the most recent input per channel: the aligned dry path reads it at a whole-sample
    delay, and the re-prime reads the last samples it holds. */
class Graph::HistoryDelay
{
public:
    void setSize (int numChannels, int capacity)
    {
        if (numChannels != ring.getNumChannels() || capacity > ring.getNumSamples())
            ring.setSize (numChannels, std::max (capacity, ring.getNumSamples()));
        clear();
    }

    void clear()
    {
        ring.clear();
        writePos = 0;
    }

    int getCapacity() const noexcept { return ring.getNumSamples(); }
    int getNumChannels() const noexcept { return ring.getNumChannels(); }
    void setDelay (int newDelay) noexcept { delay = juce::jlimit (0, std::max (0, getCapacity() - 1), newDelay); }

    /** Pushes each sample of the first channels and replaces it with the one from `delay` samples
        before. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        const auto capacity = getCapacity();
        if (capacity == 0)
            return;

        const auto channels = std::min (buffer.getNumChannels(), getNumChannels());

        for (int ch = 0; ch < channels; ++ch)
        {
            auto* data = buffer.getWritePointer (ch);
            auto* store = ring.getWritePointer (ch);
            auto w = writePos;

            for (int i = 0; i < numSamples; ++i)
            {
                store[w] = data[i];
                data[i] = store[(w - delay + capacity) % capacity];
                w = (w + 1) % capacity;
            }
        }

        writePos = (writePos + numSamples) % capacity;
    }

    /** Copies the last `length` samples of a channel, oldest first. */
    void readHistory (int channel, int length, float* dest) const
    {
        const auto capacity = getCapacity();
        const auto* store = ring.getReadPointer (channel);

        for (int k = 0; k < length; ++k)
            dest[k] = store[((writePos - length + k) % capacity + capacity) % capacity];
    }

private:
    juce::AudioBuffer<float> ring;
    int writePos = 0;
    int delay = 0;
};

//==============================================================================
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
    void planReaders()
    {
        for (size_t k = 0; k < steps.size(); ++k)
        {
            auto& step = steps[k];
            auto eligible = step.node != nullptr && step.graph == nullptr && step.node->readsOnly() &&
                            step.numChannels > 0 && step.processor->getLatencySamples() == 0 &&
                            step.numOutputChannels <= step.processor->getTotalNumInputChannels();

            for (const auto& in : step.inputs)
                eligible = eligible && (in.sources.empty() || (in.sources.size() == 1 && in.sources[0].delayLine < 0));

            // An output read elsewhere has to be the reader's source itself: one without a source
            // would have to be read as zeros.
            const auto readsOfReader = [&] (const std::vector<Input>& inputs)
            {
                for (const auto& in : inputs)
                    for (const auto& s : in.sources)
                        if (s.step == static_cast<int> (k) &&
                            (s.channel >= step.numOutputChannels ||
                             step.inputs[static_cast<size_t> (s.channel)].sources.empty()))
                            eligible = false;
            };

            for (size_t later = k + 1; later < steps.size() && eligible; ++later)
                readsOfReader (steps[later].inputs);
            readsOfReader (outputs);

            if (!eligible)
                continue;

            step.readsInPlace = true;
            step.firstReaderChannel = static_cast<int> (readerChannels.size());
            readerChannels.resize (readerChannels.size() + static_cast<size_t> (step.numChannels), nullptr);

            const auto alias = [&] (std::vector<Input>& inputs)
            {
                for (auto& in : inputs)
                    for (auto& s : in.sources)
                        if (s.step == static_cast<int> (k))
                        {
                            const auto delayLine = s.delayLine;
                            s = step.inputs[static_cast<size_t> (s.channel)].sources.front();
                            s.delayLine = delayLine;
                        }
            };

            for (size_t later = k + 1; later < steps.size(); ++later)
                alias (steps[later].inputs);
            alias (outputs);
        }

        if (!readerChannels.empty())
            zeros.assign (static_cast<size_t> (std::max (1, blockSize)), 0.0f);
    }

    /** Places every step's channels in a slot under the given rules. False when the graph's
        output could not then be gathered into the block without overwriting block channels it
        still has to read. */
    bool place (bool shareSlots, bool childrenInBlock, bool inputInBlock, std::vector<int>& slotChannels)
    {
        const auto numSteps = static_cast<int> (steps.size());
        const auto blockCapacity = static_cast<int> (blockChannels.size());

        // The last reader of each produced channel. Producer 0 is the input, k + 1 is step k;
        // reader numSteps is the graph's output.
        std::vector<std::vector<int>> lastRead (steps.size() + 1);
        lastRead[0].assign (static_cast<size_t> (numInputChannels), -1);
        for (size_t k = 0; k < steps.size(); ++k)
            lastRead[k + 1].assign (static_cast<size_t> (steps[k].numChannels), -1);

        const auto noteReads = [&] (const std::vector<Input>& inputs, int reader)
        {
            for (const auto& in : inputs)
                for (const auto& s : in.sources)
                    if (juce::isPositiveAndBelow (s.channel,
                                                  static_cast<int> (lastRead[static_cast<size_t> (s.step + 1)].size())))
                    {
                        auto& last = lastRead[static_cast<size_t> (s.step + 1)][static_cast<size_t> (s.channel)];
                        last = std::max (last, reader);
                    }
        };

        for (int k = 0; k < numSteps; ++k)
            noteReads (steps[static_cast<size_t> (k)].inputs, k);
        noteReads (outputs, numSteps);

        // Which producer each slot channel holds (producers write their channel c to channel c
        // of their slot), -1 for nothing.
        std::vector<std::vector<int>> owners (1, std::vector<int> (static_cast<size_t> (blockCapacity), -1));
        inputSlot = inputInBlock ? 0 : 1;
        if (!inputInBlock)
            owners.emplace_back (static_cast<size_t> (numInputChannels), -1);
        for (int ch = 0; ch < numInputChannels; ++ch)
            owners[static_cast<size_t> (inputSlot)][static_cast<size_t> (ch)] = 0;

        const auto slotOf = [&] (int step) { return step < 0 ? inputSlot : steps[static_cast<size_t> (step)].slot; };

        // Where a channel's sum may start from what already lies in the destination: its first
        // source, or its second when neither of the first two is delayed, since a sum of two is
        // the same whichever comes first (the two then change places).
        const auto inPlaceSource = [] (const std::vector<Source>& sources, int key, int channel)
        {
            const auto lies = [&] (size_t i)
            {
                return i < sources.size() && sources[i].step + 1 == key && sources[i].channel == channel &&
                       sources[i].delayLine < 0;
            };

            if (lies (0))
                return 0;

            return lies (1) && sources[0].delayLine < 0 ? 1 : -1;
        };

        // A reader may write channels [0, numChannels) of a slot when nothing there is read later,
        // and what the reader itself reads there is the first, undelayed source of that same
        // channel and read nowhere else: it is then already in place.
        const auto canOverwrite = [&] (int slot, int numChannels, const std::vector<Input>& inputs, int reader)
        {
            const auto& owner = owners[static_cast<size_t> (slot)];

            for (int ch = 0; ch < std::min (numChannels, static_cast<int> (owner.size())); ++ch)
            {
                const auto key = owner[static_cast<size_t> (ch)];
                if (key < 0)
                    continue;

                const auto last = lastRead[static_cast<size_t> (key)][static_cast<size_t> (ch)];
                if (last < reader)
                    continue;
                if (last > reader || ch >= static_cast<int> (inputs.size()))
                    return false;

                if (inPlaceSource (inputs[static_cast<size_t> (ch)].sources, key, ch) < 0)
                    return false;

                int reads = 0;
                for (const auto& in : inputs)
                    for (const auto& s : in.sources)
                        reads += s.step + 1 == key && s.channel == ch ? 1 : 0;
                if (reads != 1)
                    return false;
            }

            return true;
        };

        const auto markInPlace = [&] (int slot, std::vector<Input>& inputs, int reader)
        {
            const auto& owner = owners[static_cast<size_t> (slot)];

            for (size_t ch = 0; ch < inputs.size(); ++ch)
            {
                const auto key = ch < owner.size() ? owner[ch] : -1;
                auto& sources = inputs[ch].sources;
                inputs[ch].firstInPlace =
                    key >= 0 && lastRead[static_cast<size_t> (key)][ch] == reader && !sources.empty();

                if (inputs[ch].firstInPlace && inPlaceSource (sources, key, static_cast<int> (ch)) == 1)
                    std::swap (sources[0], sources[1]);
            }
        };

        for (int k = 0; k < numSteps; ++k)
        {
            auto& step = steps[static_cast<size_t> (k)];
            const auto channels = step.numChannels;
            int chosen = -1;

            if (step.readsInPlace)
            {
                step.slot = -1;
                continue;
            }

            if (shareSlots)
            {
                // First the slot holding the first (or the second) source of the first fed
                // channel, then any slot whose content is used up.
                for (const auto& in : step.inputs)
                {
                    if (in.sources.empty())
                        continue;

                    const auto undelayedPair =
                        in.sources.size() > 1 && in.sources[0].delayLine < 0 && in.sources[1].delayLine < 0;

                    for (size_t i = 0; i < (undelayedPair ? 2u : 1u) && chosen < 0; ++i)
                    {
                        const auto candidate = slotOf (in.sources[i].step);
                        const auto allowed = candidate != 0 || (childrenInBlock && channels <= blockCapacity);
                        if (allowed && canOverwrite (candidate, channels, step.inputs, k))
                            chosen = candidate;
                    }
                    break;
                }

                for (int slot = 1; chosen < 0 && slot < static_cast<int> (owners.size()); ++slot)
                    if (canOverwrite (slot, channels, step.inputs, k))
                        chosen = slot;
            }

            if (chosen < 0)
            {
                chosen = static_cast<int> (owners.size());
                owners.emplace_back();
            }

            step.slot = chosen;
            markInPlace (chosen, step.inputs, k);

            auto& owner = owners[static_cast<size_t> (chosen)];
            if (static_cast<int> (owner.size()) < channels)
                owner.resize (static_cast<size_t> (channels), -1);
            for (int ch = 0; ch < channels; ++ch)
                owner[static_cast<size_t> (ch)] = k + 1;
        }

        if (!canOverwrite (0, static_cast<int> (outputs.size()), outputs, numSteps))
            return false;

        markInPlace (0, outputs, numSteps);

        slotChannels.clear();
        for (const auto& owner : owners)
            slotChannels.push_back (static_cast<int> (owner.size()));
        return true;
    }

    /** Flattens the placed inputs for the render loop; once the slots exist. */
    void compile()
    {
        slotPointers.assign (slots.size(), nullptr);
        slotPointers[0] = blockChannels.data();
        for (size_t slot = 1; slot < slots.size(); ++slot)
            slotPointers[slot] = slots[slot].getArrayOfWritePointers();

        feeds.clear();
        gathers.clear();

        const auto add = [this] (const std::vector<Input>& inputs)
        {
            for (const auto& in : inputs)
            {
                gathers.push_back (
                    {static_cast<int> (feeds.size()), static_cast<int> (in.sources.size()), in.firstInPlace});

                for (const auto& source : in.sources)
                    feeds.push_back ({source.step + 1,
                                      source.step < 0 ? inputSlot : steps[static_cast<size_t> (source.step)].slot,
                                      source.channel, source.delayLine});
            }
        };

        for (auto& step : steps)
        {
            step.firstGather = static_cast<int> (gathers.size());
            add (step.inputs);

            if (!shortcuts || step.node == nullptr)
                step.ask = Step::Ask::never;
            else
                step.ask = step.graph != nullptr ? Step::Ask::whenSwitched : Step::Ask::always;

            step.hasDelays = false;
            auto producer = step.numChannels > 0 ? -2 : -1;

            for (auto g = gathers.begin() + step.firstGather; g != gathers.end(); ++g)
            {
                const auto* first = feeds.data() + g->firstFeed;

                for (const auto* it = first; it != first + g->numFeeds; ++it)
                    step.hasDelays |= it->delayLine >= 0;

                if (g->numFeeds != 1 || !g->firstInPlace || first->delayLine >= 0 ||
                    (producer != -2 && producer != first->producer))
                    producer = -1;
                else
                    producer = first->producer;
            }

            step.inPlaceProducer = producer < 0 ? -1 : producer;

            // A reader whose channels are one producer's, each at its own index, reads that
            // producer's slot as it is.
            if (step.readsInPlace)
            {
                producer = -2;
                step.slot = -1;

                for (int ch = 0; ch < step.numChannels && producer != -1; ++ch)
                {
                    const auto& g = gathers[static_cast<size_t> (step.firstGather + ch)];
                    const auto* f = feeds.data() + g.firstFeed;

                    if (g.numFeeds != 1 || f->channel != ch || (producer != -2 && f->producer != producer))
                        producer = -1;
                    else
                    {
                        producer = f->producer;
                        step.slot = f->slot;
                    }
                }

                step.inPlaceProducer = producer < 0 ? -1 : producer;
            }
        }

        firstOutputGather = static_cast<int> (gathers.size());
        add (outputs);

        // Now that `gathers` and the slots no longer move.
        for (auto& step : steps)
        {
            step.inputGathers = gathers.data() + step.firstGather;
            step.slotChannels = step.slot >= 0 ? channelsOf (step.slot) : nullptr;
        }

        outputProducer = outputs.empty() ? -1 : -2;
        for (auto g = gathers.begin() + firstOutputGather; g != gathers.end() && outputProducer != -1; ++g)
        {
            const auto* first = feeds.data() + g->firstFeed;
            if (g->numFeeds != 1 || !g->firstInPlace || first->delayLine >= 0 ||
                (outputProducer != -2 && outputProducer != first->producer))
                outputProducer = -1;
            else
                outputProducer = first->producer;
        }

        silent.assign (steps.size() + 1, 0);
    }

    void clearDelays()
    {
        for (auto& d : delays)
        {
            std::fill (d.ring.begin(), d.ring.end(), 0.0f);
            d.pos = 0;
        }
    }
};

//==============================================================================
Graph::Graph (int numIn, int numOut)
    : Processor (numIn, 1), dryDelay (std::make_unique<HistoryDelay>()),
      descendantWatch (std::make_unique<DescendantWatch>())
{
    juce::ignoreUnused (numOut);

    innerGraph.setPlayConfigDetails (2 * numInputBuses, 2, sampleRate, blockSize);

    using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
    using UpdateKind = juce::AudioProcessorGraph::UpdateKind;
    inputNode = innerGraph.addNode (std::make_unique<IO> (IO::audioInputNode), {}, UpdateKind::async)->nodeID;
    outputNode = innerGraph.addNode (std::make_unique<IO> (IO::audioOutputNode), {}, UpdateKind::async)->nodeID;

    mute = addOwnedParameter (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"mute", 1}, "Mute", false));
    bypass = addOwnedParameter (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"bypass", 1}, "Bypass", false));
    fadeTime = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"fadeTime", 1}, "Mute/Bypass Fade Time",
        juce::NormalisableRange<float> (0.0f, maxFadeTimeMs, 0.0f, kwfx::tenthAtMidTravelSkew), defaultFadeTimeMs,
        juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (decimalToString<1>)));

    mute->addListener (this);
    bypass->addListener (this);
    fadeTime->addListener (this);

    rebuildRenderPlan();
}

Graph::~Graph()
{
    mute->removeListener (this);
    bypass->removeListener (this);
    fadeTime->removeListener (this);

    plan.reset();
    innerGraph.clear (juce::AudioProcessorGraph::UpdateKind::async);
}

int Graph::numDryChannels() const noexcept { return 2 * std::min (numInputBuses, numOutputBuses); }

float Graph::dryTarget() const noexcept { return bypass->get() && !mute->get() ? 1.0f : 0.0f; }

float Graph::wetTarget() const noexcept { return !bypass->get() && !mute->get() ? 1.0f : 0.0f; }

bool Graph::actsOnRepeatedValue (int parameterIndex) const noexcept
{
    return getParameters()[parameterIndex] != fadeTime;
}

void Graph::updateRampLengths()
{
    rampFadeTimeMs = fadeTime->get();
    const auto seconds = rampFadeTimeMs / 1000.0;
    dryGain.reset (sampleRate, seconds);
    wetGain.reset (sampleRate, seconds);
}

//==============================================================================
Graph::NodeID Graph::addNodeToGraph (Processor* node)
{
    if (node == nullptr)
        return {};

    const ScopedAudioLock lock (*this);
    juce::AudioProcessorGraph::Node::Ptr added;

    {
        const juce::ScopedLock structure (innerGraph.getCallbackLock());
        added = innerGraph.addNode (std::unique_ptr<juce::AudioProcessor> (node), {},
                                    juce::AudioProcessorGraph::UpdateKind::async);
    }

    if (added == nullptr)
        return {};

    node->setNodeID (added->nodeID.uid);
    node->addListener (this);

    forEachNodeWithin (*node, [this] (Processor& inner) { inner.addListener (descendantWatch.get()); });

    ResetEntry entry{node, dynamic_cast<Graph*> (node), {}};
    if (entry.graph == nullptr)
        forEachNodeWithin (*node, [&entry] (Processor& inner) { entry.within.push_back (&inner); });
    resetEntries.push_back (std::move (entry));
    node->setRateAndBufferSizeDetails (sampleRate, blockSize);
    node->prepareToPlay (sampleRate, blockSize);
    rebuildRenderPlan();
    return added->nodeID;
}

void Graph::addConnectionToGraph (NodeID source, NodeID destination, int sourceChannel, int destinationChannel, int)
{
    const ScopedAudioLock lock (*this);
    const juce::ScopedLock structure (innerGraph.getCallbackLock());
    bool changed = false;

    for (int offset = 0; offset < 2; ++offset)
    {
        const juce::AudioProcessorGraph::Connection c{{source, sourceChannel + offset},
                                                      {destination, destinationChannel + offset}};

        if (innerGraph.canConnect (c))
            changed |= innerGraph.addConnection (c, juce::AudioProcessorGraph::UpdateKind::async);
    }

    if (changed)
        rebuildRenderPlan();
}

void Graph::removeConnectionFromGraph (NodeID source, NodeID destination, int sourceChannel, int destinationChannel)
{
    const ScopedAudioLock lock (*this);
    const juce::ScopedLock structure (innerGraph.getCallbackLock());
    bool changed = false;

    for (int offset = 0; offset < 2; ++offset)
        changed |=
            innerGraph.removeConnection ({{source, sourceChannel + offset}, {destination, destinationChannel + offset}},
                                         juce::AudioProcessorGraph::UpdateKind::async);

    if (changed)
        rebuildRenderPlan();
}

void Graph::disconnectNodeInGraph (NodeID node)
{
    const ScopedAudioLock lock (*this);
    const juce::ScopedLock structure (innerGraph.getCallbackLock());

    if (innerGraph.disconnectNode (node, juce::AudioProcessorGraph::UpdateKind::async))
        rebuildRenderPlan();
}

void Graph::removeNodeFromGraph (NodeID node)
{
    const ScopedAudioLock lock (*this);
    const juce::ScopedLock structure (innerGraph.getCallbackLock());

    if (auto n = innerGraph.getNodeForId (node))
    {
        n->getProcessor()->removeListener (this);
        if (auto* child = dynamic_cast<Processor*> (n->getProcessor()))
            forEachNodeWithin (*child, [this] (Processor& inner) { inner.removeListener (descendantWatch.get()); });
        resetEntries.erase (std::remove_if (resetEntries.begin(), resetEntries.end(),
                                            [n] (const ResetEntry& entry) { return entry.node == n->getProcessor(); }),
                            resetEntries.end());
        plan.reset();
        innerGraph.removeNode (node, juce::AudioProcessorGraph::UpdateKind::async);
        rebuildRenderPlan();
    }
}

std::vector<juce::AudioProcessorGraph::Connection> Graph::getConnections() const
{
    // JUCE's graph never renders here, so its own callback lock guards the connections alone: they
    // are copied without the audio lock.
    const juce::ScopedLock structure (innerGraph.getCallbackLock());
    return innerGraph.getConnections();
}

juce::Array<Processor*> Graph::getChildren()
{
    // Room is made outside the lock, which then covers the copy alone; a list that grew meanwhile
    // makes room again.
    juce::Array<Processor*> children;

    for (int room = 0;;)
    {
        children.ensureStorageAllocated (room);

        const ScopedAudioLock lock (*this);
        const auto count = plan != nullptr ? plan->children.size() : 0;

        if (count <= room)
        {
            if (plan != nullptr)
                children.addArray (plan->children);
            return children;
        }

        room = count;
    }
}

Processor::Children Graph::getChildNodes() noexcept
{
    return plan != nullptr ? Children{plan->children.begin(), plan->children.size()} : Children{};
}

void Graph::setPositionInfo (const juce::AudioPlayHead::PositionInfo& position)
{
    // Called once per block on the audio thread: only the children it can reach something in.
    if (plan != nullptr)
        for (auto* child : plan->positionFollowers)
            child->setPositionInfo (position);
}

//==============================================================================
void Graph::rebuildRenderPlan()
{
    plan = makeRenderPlan (getConnections());
    ++structureVersion;
}

void Graph::rewire (const std::vector<Link>& removals, const std::vector<Link>& additions)
{
    using Connection = juce::AudioProcessorGraph::Connection;

    const auto pairOf = [] (const Link& link, int offset) -> Connection {
        return {{link.source, link.sourceChannel + offset}, {link.destination, link.destinationChannel + offset}};
    };

    // What a block reads is the plan alone: the connections are read and changed under the lock of
    // the structure only, and the audio lock is held just to put the new plan in place.
    const auto version = structureVersion.load();
    auto connections = getConnections();

    for (const auto& link : removals)
        for (int offset = 0; offset < 2; ++offset)
            connections.erase (std::remove (connections.begin(), connections.end(), pairOf (link, offset)),
                               connections.end());

    std::vector<Connection> added;
    for (const auto& link : additions)
        for (int offset = 0; offset < 2; ++offset)
        {
            const auto c = pairOf (link, offset);
            if (std::find (connections.begin(), connections.end(), c) == connections.end() && innerGraph.canConnect (c))
            {
                connections.push_back (c);
                added.push_back (c);
            }
        }

    auto newPlan = makeRenderPlan (connections);

    {
        const juce::ScopedLock structure (innerGraph.getCallbackLock());
        using UpdateKind = juce::AudioProcessorGraph::UpdateKind;

        for (const auto& link : removals)
            for (int offset = 0; offset < 2; ++offset)
                innerGraph.removeConnection (pairOf (link, offset), UpdateKind::async);

        for (const auto& c : added)
            innerGraph.addConnection (c, UpdateKind::async);
    }

    installRenderPlan (std::move (newPlan), version);
}

void Graph::installRenderPlan (std::unique_ptr<RenderPlan> newPlan, int builtAtVersion)
{
    {
        const ScopedAudioLock lock (*this);

        // A preparation or another change that came between rebuilds the plan here instead.
        if (structureVersion.load() == builtAtVersion)
        {
            std::swap (plan, newPlan);
            ++structureVersion;
        }
        else
        {
            rebuildRenderPlan();
        }
    }
    // The plan replaced is freed here, outside the lock.
}

std::unique_ptr<Graph::RenderPlan>
Graph::makeRenderPlan (const std::vector<juce::AudioProcessorGraph::Connection>& connections) const
{
    auto newPlan = std::make_unique<RenderPlan>();
    newPlan->blockSize = blockSize;
    newPlan->shortcuts = renderShortcuts;
    newPlan->numInputChannels = 2 * numInputBuses;

    const auto& nodes = innerGraph.getNodes();

    // Topological order (Kahn), ties broken by node order; nodes on a cycle are left out.
    std::set<juce::uint32> candidates;
    for (auto* node : nodes)
        if (node->nodeID != inputNode && node->nodeID != outputNode)
            candidates.insert (node->nodeID.uid);

    std::map<juce::uint32, std::set<juce::uint32>> predecessors;
    for (const auto& c : connections)
        if (candidates.count (c.destination.nodeID.uid) != 0 && candidates.count (c.source.nodeID.uid) != 0)
            predecessors[c.destination.nodeID.uid].insert (c.source.nodeID.uid);

    std::vector<juce::AudioProcessorGraph::Node*> order;
    std::set<juce::uint32> placed;

    for (bool progress = true; progress;)
    {
        progress = false;

        for (auto* node : nodes)
        {
            const auto id = node->nodeID.uid;
            if (candidates.count (id) == 0 || placed.count (id) != 0)
                continue;

            const auto& preds = predecessors[id];
            if (std::all_of (preds.begin(), preds.end(), [&] (auto p) { return placed.count (p) != 0; }))
            {
                order.push_back (node);
                placed.insert (id);
                progress = true;
            }
        }
    }

    std::map<juce::uint32, int> stepIndex;
    for (auto* node : order)
        stepIndex[node->nodeID.uid] = static_cast<int> (stepIndex.size());

    newPlan->steps.resize (order.size());

    auto sourceLatency = [&] (const juce::AudioProcessorGraph::Connection& c)
    {
        if (c.source.nodeID == inputNode)
            return 0;
        const auto it = stepIndex.find (c.source.nodeID.uid);
        return it == stepIndex.end() ? -1 : newPlan->steps[static_cast<size_t> (it->second)].outputLatency;
    };

    // Per channel of the destination (numChannels of them, the first numInputs fed).
    auto makeSources = [&] (juce::AudioProcessorGraph::NodeID dest, int numInputs, int numChannels, int& inputLatency)
    {
        std::vector<RenderPlan::Input> inputs (static_cast<size_t> (numChannels));
        inputLatency = 0;

        for (const auto& c : connections)
            if (c.destination.nodeID == dest)
                inputLatency = std::max (inputLatency, sourceLatency (c));

        for (const auto& c : connections)
        {
            if (c.destination.nodeID != dest || c.destination.channelIndex >= numInputs)
                continue;

            const auto latency = sourceLatency (c);
            if (latency < 0)
                continue;

            RenderPlan::Source s;
            s.step = c.source.nodeID == inputNode ? -1 : stepIndex[c.source.nodeID.uid];
            s.channel = c.source.channelIndex;

            if (latency < inputLatency)
            {
                RenderPlan::CompensationDelay d;
                d.ring.assign (static_cast<size_t> (inputLatency - latency), 0.0f);
                newPlan->delays.push_back (std::move (d));
                s.delayLine = static_cast<int> (newPlan->delays.size()) - 1;
            }

            inputs[static_cast<size_t> (c.destination.channelIndex)].sources.push_back (s);
        }

        return inputs;
    };

    for (size_t i = 0; i < order.size(); ++i)
    {
        auto* processor = order[i]->getProcessor();
        auto& step = newPlan->steps[i];
        step.processor = processor;
        step.node = dynamic_cast<Processor*> (processor);
        step.graph = dynamic_cast<Graph*> (processor);
        step.numChannels = std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        step.numOutputChannels = processor->getTotalNumOutputChannels();

        int inputLatency = 0;
        step.inputs =
            makeSources (order[i]->nodeID, processor->getTotalNumInputChannels(), step.numChannels, inputLatency);
        step.outputLatency = inputLatency + processor->getLatencySamples();
    }

    // Children in node order, as the inner graph holds them.
    for (auto* node : nodes)
        if (auto* child = dynamic_cast<Processor*> (node->getProcessor()))
        {
            newPlan->children.add (child);
            if (child->followsPosition())
                newPlan->positionFollowers.push_back (child);
        }

    int outputLatency = 0;
    newPlan->outputs = makeSources (outputNode, 2 * numOutputBuses, 2 * numOutputBuses, outputLatency);
    newPlan->latency = outputLatency;

    if (renderShortcuts)
        newPlan->planReaders();

    // Slot 0 is the block: the input arrives there and the output leaves from there.
    newPlan->numBlockChannels = 2 * std::max (numInputBuses, numOutputBuses);
    newPlan->standIn.setSize (newPlan->numBlockChannels, blockSize);

    int widestChild = 0;
    for (const auto& step : newPlan->steps)
        widestChild = std::max (widestChild, step.readsInPlace ? 0 : step.numChannels);

    const auto scratchChannels = renderShortcuts ? std::max (0, widestChild - newPlan->numBlockChannels) : 0;
    newPlan->blockScratch.setSize (scratchChannels, blockSize);
    newPlan->blockChannels.assign (static_cast<size_t> (newPlan->numBlockChannels), nullptr);
    for (int ch = 0; ch < scratchChannels; ++ch)
        newPlan->blockChannels.push_back (newPlan->blockScratch.getWritePointer (ch));

    std::vector<int> slotChannels;
    if (!renderShortcuts)
        newPlan->place (false, false, false, slotChannels);
    else if (!newPlan->place (true, true, true, slotChannels) && !newPlan->place (true, false, true, slotChannels))
        newPlan->place (true, false, false, slotChannels);

    newPlan->slots.resize (slotChannels.size());
    for (size_t slot = 1; slot < slotChannels.size(); ++slot)
        newPlan->slots[slot].setSize (slotChannels[slot], blockSize);

    newPlan->compile();
    return newPlan;
}

bool Graph::renderChildren (juce::AudioBuffer<float>& buffer, int numSamples, bool inputSilent)
{
    auto& p = *plan;
    const auto blockCapacity = p.numBlockChannels;
    const auto numOutputs = static_cast<int> (p.outputs.size());
    const auto useStandIn = buffer.getNumChannels() < blockCapacity;
    bool outputSilent = true;

    for (int start = 0; start < numSamples; start += p.blockSize)
    {
        const auto n = std::min (p.blockSize, numSamples - start);

        // A block with fewer channels than the graph's is rendered in a stand-in whose missing
        // channels are silent.
        for (int ch = 0; ch < blockCapacity; ++ch)
        {
            if (!useStandIn)
            {
                p.blockChannels[static_cast<size_t> (ch)] = buffer.getWritePointer (ch, start);
                continue;
            }

            auto* dest = p.standIn.getWritePointer (ch);
            p.blockChannels[static_cast<size_t> (ch)] = dest;

            if (ch < buffer.getNumChannels())
                juce::FloatVectorOperations::copy (dest, buffer.getReadPointer (ch, start), n);
            else
                juce::FloatVectorOperations::clear (dest, n);
        }

        outputSilent &= renderSteps (n, inputSilent);

        if (useStandIn)
            for (int ch = 0; ch < std::min (numOutputs, buffer.getNumChannels()); ++ch)
                buffer.copyFrom (ch, start, p.standIn, ch, 0, n);

        for (int ch = numOutputs; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, start, n);
    }

    return outputSilent && p.shortcuts;
}

bool Graph::renderNested (float* const* channels, int numChannels, int numSamples, bool inputSilent)
{
    auto& p = *plan;
    const auto blockCapacity = p.numBlockChannels;

    // What processChunk does for a graph that plays its children alone, in one piece: the parent's
    // channels are this graph's block as they lie. A shortcut: without them the block goes the
    // plain way, which the shortcut tests compare it with.
    if (p.shortcuts && graphLatency == 0 && numChannels >= blockCapacity && numSamples <= p.blockSize && !mute->get() &&
        !bypass->get() && !isFading())
    {
        markTouched();

        for (int ch = 0; ch < blockCapacity; ++ch)
            p.blockChannels[static_cast<size_t> (ch)] = channels[ch];

        const auto outputSilent = renderSteps (numSamples, inputSilent);

        for (int ch = static_cast<int> (p.outputs.size()); ch < numChannels; ++ch)
            juce::FloatVectorOperations::clear (channels[ch], numSamples);

        return outputSilent && p.shortcuts;
    }

    juce::AudioBuffer<float> view (channels, numChannels, numSamples);
    return renderBlock (view, inputSilent);
}

bool Graph::renderSteps (int n, bool inputSilent)
{
    auto& p = *plan;
    const auto numOutputs = static_cast<int> (p.outputs.size());
    juce::MidiBuffer& midi = nodeMidi;
    bool outputSilent = true;

    // No node here makes MIDI, so the buffer is nearly always empty already.
    const auto clearMidi = [&midi]
    {
        if (!midi.data.isEmpty())
            midi.clear();
    };

    p.silent[0] = inputSilent && p.shortcuts ? 1 : 0;

    if (p.inputSlot != 0)
    {
        auto* const* copy = p.channelsOf (p.inputSlot);
        for (int ch = 0; ch < p.numInputChannels; ++ch)
            juce::FloatVectorOperations::copy (copy[ch], p.blockChannels[static_cast<size_t> (ch)], n);
    }

    using Ask = RenderPlan::Step::Ask;
    auto* const silentFlags = p.silent.data();
    auto* stepSilent = silentFlags;
    auto* const stepsEnd = p.steps.data() + p.steps.size();

    for (auto* stepIt = p.steps.data(); stepIt != stepsEnd; ++stepIt)
    {
        auto& step = *stepIt;
        auto& silent = *++stepSilent;
        const auto* inputs = step.inputGathers;
        // A graph below with its switches off forecasts nothing (it plays its children): it is
        // asked only when muted or bypassed.
        const auto asksForecast = step.ask == Ask::always || (step.ask == Ask::whenSwitched &&
                                                              (step.graph->mute->get() || step.graph->bypass->get()));
        const auto forecast = asksForecast ? step.node->forecastNextBlock() : Forecast::unknown;

        if (step.readsInPlace)
        {
            // Nothing reads its outputs (its readers read its sources): a block left out leaves
            // nothing to stand for.
            silent = 0;
            if (forecast == Forecast::silent || forecast == Forecast::unchanged ||
                (forecast == Forecast::silentOnSilence && p.allSilent (step, step.numChannels)))
                continue;

            float* const* channels = nullptr;

            if (step.inPlaceProducer >= 0 && silentFlags[step.inPlaceProducer] == 0)
            {
                channels = step.slotChannels;
            }
            else
            {
                auto* readerChannels = p.readerChannels.data() + step.firstReaderChannel;
                for (int ch = 0; ch < step.numChannels; ++ch)
                {
                    const auto* feed = p.feeds.data() + inputs[ch].firstFeed;
                    readerChannels[ch] = inputs[ch].numFeeds == 0 || p.isSilent (*feed)
                                             ? p.zeros.data()
                                             : p.channelsOf (feed->slot)[feed->channel];
                }
                channels = readerChannels;
            }

            p.view.setDataToReferTo (channels, step.numChannels, n);
            clearMidi();
            step.node->markTouched();
            step.processor->processBlock (p.view, midi);
            continue;
        }

        auto* const* channels = step.slotChannels;
        const auto outputs = std::min (step.numOutputChannels, step.numChannels);
        const auto producer = step.inPlaceProducer;
        // Sounding in place, the inputs are already where the step reads them.
        const auto inPlace = producer >= 0 && silentFlags[producer] == 0;

        // The commonest step at rest: a link of a chain that keeps what its producer left.
        if (forecast == Forecast::unchanged && inPlace && outputs > 0)
        {
            silent = 0;
            continue;
        }

        // A chain link reads one producer's channels where they lie: their silence is that
        // producer's, and nothing needs gathering.
        const auto inputsSilent = [&] (int count)
        {
            if (producer >= 0 && count > 0)
                return silentFlags[producer] != 0;

            return p.allSilent (step, count);
        };

        // Blocks whose outcome is known are left out; their output may then stand for zeros
        // without being written.
        if (forecast == Forecast::silent ||
            (forecast == Forecast::silentOnSilence && inputsSilent (step.numChannels)) ||
            (forecast == Forecast::unchanged && inputsSilent (outputs)))
        {
            if (step.hasDelays)
                for (int ch = 0; ch < step.numChannels; ++ch)
                    p.feedDelays (inputs[ch], n);

            silent = 1;
            continue;
        }

        silent = 0;

        if (forecast == Forecast::unchanged)
        {
            for (int ch = 0; ch < step.numChannels && !inPlace; ++ch)
            {
                if (ch < outputs)
                    p.gather (inputs[ch], channels[ch], n);
                else
                    p.feedDelays (inputs[ch], n);
            }
            continue;
        }

        bool silentInput = !inPlace;
        for (int ch = 0; ch < step.numChannels && !inPlace; ++ch)
            silentInput &= p.gather (inputs[ch], channels[ch], n);

        if (step.graph != nullptr)
        {
            // Under our own lock already when the child has the same owner.
            if (step.graph->getPluginProcessor() == getPluginProcessor())
                silent = step.graph->renderNested (channels, step.numChannels, n, silentInput) && p.shortcuts ? 1 : 0;
            else
            {
                p.view.setDataToReferTo (channels, step.numChannels, n);
                const ScopedAudioLock childLock (*step.graph);
                silent = step.graph->renderBlock (p.view, silentInput) && p.shortcuts ? 1 : 0;
            }
            continue;
        }

        p.view.setDataToReferTo (channels, step.numChannels, n);
        clearMidi();
        if (step.node != nullptr)
            step.node->markTouched();
        step.processor->processBlock (p.view, midi);
    }

    // Left out as silent, the producer's channels hold anything: the gathers below clear them.
    if (p.outputProducer >= 0 && p.silent[static_cast<size_t> (p.outputProducer)] == 0)
        return false;

    auto* const* block = p.blockChannels.data();
    const auto* outputGathers = p.gathers.data() + p.firstOutputGather;
    for (int ch = 0; ch < numOutputs; ++ch)
        outputSilent &= p.gather (outputGathers[ch], block[ch], n);

    return outputSilent;
}

//==============================================================================
void Graph::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const ScopedAudioLock lock (*this);

    sampleRate = newSampleRate;
    blockSize = std::max (1, maximumBlockSize);
    updateRampLengths();

    const auto dryChannels = numDryChannels();
    dryDelay->setSize (dryChannels, std::max (dryDelay->getCapacity(), 2 * (blockSize + graphLatency)));
    dryDelay->setDelay (graphLatency);
    dryBuffer.setSize (dryChannels, blockSize);

    innerGraph.setPlayConfigDetails (2 * numInputBuses, 2 * numOutputBuses, sampleRate, blockSize);

    for (auto* node : innerGraph.getNodes())
    {
        auto* processor = node->getProcessor();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);

        // What a preparation leaves is not known to be what a reset gives.
        if (auto* child = dynamic_cast<Processor*> (processor))
        {
            child->markTouched();
            forEachNodeWithin (*child, [] (Processor& inner) { inner.markTouched(); });
        }
    }

    markTouched();
    rebuildRenderPlan();
    reset();
}

void Graph::releaseResources()
{
    const ScopedAudioLock lock (*this);

    for (auto* node : innerGraph.getNodes())
        node->getProcessor()->releaseResources();
}

void Graph::resetChildren()
{
    // The audio lock is held for one node's reset at a time, never for a whole graph's: another
    // thread resetting keeps the audio thread waiting for no more than the largest node. A graph
    // below locks for each of its parts itself.
    for (const auto& entry : resetEntries)
    {
        if (entry.graph != nullptr)
        {
            entry.graph->reset();
            continue;
        }

        // A node nothing touched since its last reset is in the state a reset gives: a switch that
        // brings the wet path back costs only what was played (or reset ahead of it) since.
        if (!entry.takeTouched())
            continue;

        const ScopedAudioLock lock (*this);
        entry.node->reset();
    }

    const ScopedAudioLock lock (*this);

    if (plan != nullptr)
        plan->clearDelays();
}

void Graph::reset()
{
    // The dry history is only written by this graph's own blocks.
    const auto rendered = takeTouched();

    {
        const ScopedAudioLock lock (*this);

        dryGain.setCurrentAndTargetValue (dryTarget());
        wetGain.setCurrentAndTargetValue (wetTarget());
        if (rendered)
            dryDelay->clear();
        reprimePending = false;
    }

    resetChildren();
}

bool Graph::resetOneAhead()
{
    for (const auto& entry : resetEntries)
    {
        if (entry.graph != nullptr)
        {
            const ScopedAudioLock childLock (*entry.graph);
            if (entry.graph->resetOneAhead())
                return true;
            continue;
        }

        if (entry.isTouched())
        {
            // A node reset in parts stays marked until its last one: a switch before then resets
            // what is left.
            entry.takeTouched();
            if (!entry.node->resetPart())
                entry.node->markTouched();
            return true;
        }
    }

    return false;
}

void Graph::audioProcessorParameterChanged (juce::AudioProcessor* processor, int, float)
{
    // The graph listens to the nodes it was given alone (addNodeToGraph).
    static_cast<Processor*> (processor)->markTouched();
}

void Graph::setNonRealtime (bool isNonRealtime) noexcept
{
    // Hosts tell it before every block (JUCE's VST3 wrapper does): an unchanged value takes no lock.
    if (juce::AudioProcessor::isNonRealtime() == isNonRealtime)
        return;

    const ScopedAudioLock lock (*this);

    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    innerGraph.setNonRealtime (isNonRealtime);
}

//==============================================================================
void Graph::parameterValueChanged (int parameterIndex, float)
{
    auto* parameter = getParameters()[parameterIndex];

    if (parameter == fadeTime)
    {
        const ScopedAudioLock lock (*this);

        // Setting the ramps' length ends a running fade at once, a step in the sound: the length
        // they have already (a document telling it again) leaves them alone.
        if (fadeTime->get() != rampFadeTimeMs)
            updateRampLengths();

        return;
    }

    if (parameter != mute && parameter != bypass)
        return;

    // The wet path comes back clean: children restart from silence on every notification that
    // leaves both switches off. They are reset before the wet gain starts to rise, so a graph at
    // rest in bypass or mute renders none of them half reset.
    const auto wetComesBack = wetTarget() == 1.0f;

    if (wetComesBack)
        resetChildren();

    const ScopedAudioLock lock (*this);
    dryGain.setTargetValue (dryTarget());
    wetGain.setTargetValue (wetTarget());
    resetAheadPending = !wetComesBack;

    if (wetComesBack && graphLatency > 0)
        reprimePending = true;
}

void Graph::audioProcessorChanged (juce::AudioProcessor* processor,
                                   const juce::AudioProcessorListener::ChangeDetails& details)
{
    static_cast<Processor*> (processor)->markTouched();

    if (!details.latencyChanged)
        return;

    // A child's latency moves the delays that keep the paths aligned: the plan is built again outside
    // the lock (only the thread that changes the structure writes the connections) and put in place
    // under it; one built meanwhile by another change is built again there instead.
    const auto version = structureVersion.load();
    auto newPlan = makeRenderPlan (getConnections());

    installRenderPlan (std::move (newPlan), version);

    // The plan replaced is freed on leaving, outside the lock.
    updateLatency (true);
}

void Graph::updateLatency (bool recurse)
{
    // Each graph below takes the lock for its own part; the walk lists children outside it.
    if (recurse)
    {
        for (auto* child : getChildren())
            child->forEachContainedProcessor (
                [] (Processor& node)
                {
                    if (auto* graph = dynamic_cast<Graph*> (&node))
                        graph->updateLatency (false);
                });
    }

    // Room for a longer latency is made outside the lock and swapped in under it; what it replaces
    // is freed on leaving, outside the lock too.
    std::unique_ptr<HistoryDelay> roomierDelay;
    juce::AudioBuffer<float> roomierReprime;
    int latency = 0;

    for (;;)
    {
        int delayNeeded = 0, reprimeNeeded = 0;

        {
            const ScopedAudioLock lock (*this);
            latency = plan != nullptr ? plan->latency : 0;
            const auto capacity = 2 * (blockSize + latency);

            if (dryDelay->getCapacity() < capacity &&
                (roomierDelay == nullptr || roomierDelay->getCapacity() < capacity))
                delayNeeded = capacity;

            if (reprimeBuffer.getNumSamples() < latency && roomierReprime.getNumSamples() < latency)
                reprimeNeeded = latency;

            if (delayNeeded == 0 && reprimeNeeded == 0)
            {
                if (dryDelay->getCapacity() < capacity)
                    std::swap (dryDelay, roomierDelay);

                if (reprimeBuffer.getNumSamples() < latency)
                    std::swap (reprimeBuffer, roomierReprime);

                graphLatency = latency;
                dryDelay->clear();
                dryDelay->setDelay (latency);
                break;
            }
        }

        if (delayNeeded > 0)
        {
            roomierDelay = std::make_unique<HistoryDelay>();
            roomierDelay->setSize (numDryChannels(), delayNeeded);
        }

        if (reprimeNeeded > 0)
            roomierReprime.setSize (std::max (2 * numInputBuses, 2 * numOutputBuses), reprimeNeeded);
    }

    // Outside the lock: the graph above hears of it at once and builds its plan again.
    setLatencySamples (latency);
}

//==============================================================================
void Graph::reprimeChildren (int numChannels)
{
    const auto latency = graphLatency;
    juce::AudioBuffer<float> temp (reprimeBuffer.getArrayOfWritePointers(),
                                   std::min (numChannels, reprimeBuffer.getNumChannels()), latency);
    temp.clear();

    for (int ch = 0; ch < std::min (temp.getNumChannels(), dryDelay->getNumChannels()); ++ch)
        dryDelay->readHistory (ch, latency, temp.getWritePointer (ch));

    dryDelay->setDelay (latency);
    renderChildren (temp, latency, false);
}

bool Graph::processChunk (juce::AudioBuffer<float>& buffer, int numSamples, bool inputSilent)
{
    const auto latency = graphLatency;
    const auto outChannels = std::min (2 * numOutputBuses, buffer.getNumChannels());

    if (latency > 0 && reprimePending)
    {
        reprimeChildren (buffer.getNumChannels());
        reprimePending = false;
    }

    const bool ramping = dryGain.isSmoothing() || wetGain.isSmoothing();
    const bool muted = mute->get();
    const bool bypassed = bypass->get();
    const auto dryChannels = std::min (dryBuffer.getNumChannels(), buffer.getNumChannels());

    // Steadily muted or bypassed without latency, the dry copy would only be copied back.
    const auto needsDry = latency > 0 || ramping || (!renderShortcuts && (muted || bypassed));

    // Most blocks of a graph below render its children alone and read no dry path.
    if (!needsDry && !muted && !bypassed)
        return renderChildren (buffer, numSamples, inputSilent);

    juce::AudioBuffer<float> dry (dryBuffer.getArrayOfWritePointers(), dryChannels, numSamples);

    if (needsDry)
    {
        for (int ch = 0; ch < dryChannels; ++ch)
            dry.copyFrom (ch, 0, buffer, ch, 0, numSamples);

        if (latency > 0)
            dryDelay->process (dry, numSamples);
    }

    if (ramping)
    {
        renderChildren (buffer, numSamples, inputSilent);
        dryGain.applyGain (dry, dryChannels, 0, numSamples);
        wetGain.applyGain (buffer, outChannels, 0, numSamples);

        for (int ch = 0; ch < std::min (outChannels, dryChannels); ++ch)
            buffer.addFrom (ch, 0, dry, ch, 0, numSamples);

        return false;
    }

    // At rest with the wet path silent, the children wait unplayed: a few are reset each block, so
    // the switch that brings them back has little left to do.
    for (int budget = std::max (1, numSamples / samplesPerResetAhead);
         resetAheadPending && (muted || bypassed) && budget > 0; --budget)
        resetAheadPending = resetOneAhead();

    if (muted)
    {
        for (int ch = 0; ch < outChannels; ++ch)
            buffer.clear (ch, 0, numSamples);

        return renderShortcuts;
    }

    if (bypassed)
    {
        for (int ch = 0; ch < outChannels; ++ch)
        {
            if (!needsDry && ch < dryChannels)
                continue; // already the dry input

            if (ch < dryChannels)
                buffer.copyFrom (ch, 0, dry, ch, 0, numSamples);
            else
                buffer.clear (ch, 0, numSamples);
        }

        return false;
    }

    return renderChildren (buffer, numSamples, inputSilent);
}

bool Graph::renderBlock (juce::AudioBuffer<float>& buffer, bool inputSilent)
{
    markTouched();
    const auto total = buffer.getNumSamples();

    if (total <= blockSize)
        return processChunk (buffer, total, inputSilent);

    // Larger than prepared: work through it in prepared-size pieces.
    bool silent = true;

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        silent &= processChunk (view, n, inputSilent);
    }

    return silent;
}

void Graph::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const ScopedAudioLock lock (*this);
    renderBlock (buffer, false);
}

Processor::Forecast Graph::forecastNextBlock() const noexcept
{
    if (graphLatency > 0 || reprimePending || resetAheadPending || isFading())
        return Forecast::unknown;

    if (mute->get())
        return Forecast::silent;

    return bypass->get() ? Forecast::unchanged : Forecast::unknown;
}

void Graph::setRenderShortcuts (bool enabled)
{
    const ScopedAudioLock lock (*this);
    renderShortcuts = enabled;
    rebuildRenderPlan();

    for (auto* child : plan->children)
        if (auto* graph = dynamic_cast<Graph*> (child))
            graph->setRenderShortcuts (enabled);
}
} // namespace kwfx
