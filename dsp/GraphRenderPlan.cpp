/*
 * Turns the inner graph's nodes and connections into a flat render plan that renderSteps walks
 * block by block. makeRenderPlan orders the children topologically and records each input
 * channel's sources, with a compensation delay wherever latencies differ. planReaders then turns
 * read-only nodes into readers of their sources' channels. place gives every other step a slot (a
 * set of channels) that it may share with producers whose content is used up. compile flattens
 * inputs into gathers and feeds and fixes the pointers the audio thread reads. The order matters:
 * place needs readers marked first, and compile needs the slots and vectors that no longer grow.
 */
#include "dsp/GraphRenderPlan.h"

#include <algorithm>
#include <map>
#include <set>

namespace kwfx
{
void Graph::RenderPlan::planReaders()
{
    // A step becomes a reader when it is a plain Processor with no latency that reads its audio
    // only, and each fed channel has at most one undelayed source; later reads of it are then sent
    // to those sources, so it needs no slot.
    for (size_t k = 0; k < steps.size(); ++k)
    {
        auto& step = steps[k];
        // Outputs may not outnumber inputs, so each output channel passed on has a matching input
        // channel whose source can stand for it.
        auto eligible = step.node != nullptr && step.graph == nullptr && step.node->readsOnly() &&
                        step.numChannels > 0 && step.processor->getLatencySamples() == 0 &&
                        step.numOutputChannels <= step.processor->getTotalNumInputChannels();

        for (const auto& in : step.inputs)
            eligible = eligible && (in.sources.empty() || (in.sources.size() == 1 && in.sources[0].delayLine < 0));

        // An output read elsewhere has to be the reader's source itself: one without a source
        // would have to be read as zeros.
        const auto readsOfReader = [&] (const std::vector<Input>& inputs)
        {
            // Refuses the step when anything reads one of its channels past its outputs, or one
            // whose input has no source: the aliasing below would have nothing to send that read
            // to.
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
        // Reserves numChannels pointers that renderSteps fills per block with the sources'
        // channels or the zeros buffer.
        readerChannels.resize (readerChannels.size() + static_cast<size_t> (step.numChannels), nullptr);

        const auto alias = [&] (std::vector<Input>& inputs)
        {
            for (auto& in : inputs)
                for (auto& s : in.sources)
                    if (s.step == static_cast<int> (k))
                    {
                        const auto delayLine = s.delayLine;
                        // Each read of the reader's channel c becomes a read of its input c's
                        // single source, keeping the reading side's own delay line. For example,
                        // step 3 reading channel 0 of reader step 2, fed from step 1 channel 0,
                        // now reads step 1 channel 0; readers are aliased in step order, so chains
                        // of readers end at a real producer.
                        s = step.inputs[static_cast<size_t> (s.channel)].sources.front();
                        s.delayLine = delayLine;
                    }
        };

        for (size_t later = k + 1; later < steps.size(); ++later)
            alias (steps[later].inputs);
        alias (outputs);
    }

    // The zeros stand in for an unfed or silent reader channel, at least one sample long even with
    // a zero block size.
    if (!readerChannels.empty())
        zeros.assign (static_cast<size_t> (std::max (1, blockSize)), 0.0f);
}

bool Graph::RenderPlan::place (bool shareSlots, bool childrenInBlock, bool inputInBlock, std::vector<int>& slotChannels)
{
    const auto numSteps = static_cast<int> (steps.size());
    const auto blockCapacity = static_cast<int> (blockChannels.size());

    // The last reader of each produced channel. Producer 0 is the input, k + 1 is step k;
    // reader numSteps is the graph's output.
    std::vector<std::vector<int>> lastRead (steps.size() + 1);
    // For each channel of each producer, the highest reader index; -1 means never read, so its
    // slot channel is free at once.
    lastRead[0].assign (static_cast<size_t> (numInputChannels), -1);
    for (size_t k = 0; k < steps.size(); ++k)
        lastRead[k + 1].assign (static_cast<size_t> (steps[k].numChannels), -1);

    const auto noteReads = [&] (const std::vector<Input>& inputs, int reader)
    {
        // Sources naming a channel the producer does not have are not counted.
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
    // With the input in the block, slot 0 starts owned by producer 0 in its first
    // numInputChannels; otherwise the input gets slot 1 and slot 0 starts unowned.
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

        // For example, sources {step 1 ch 0 delayed, step 2 ch 0} with key 3 give -1, since the
        // delayed first source cannot change places; with it undelayed they give 1.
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
            // A channel last read before this reader is used up and may be overwritten.
            if (last < reader)
                continue;
            // A channel read after this reader must be kept, and so must one this reader reads
            // into an index it has no input for.
            if (last > reader || ch >= static_cast<int> (inputs.size()))
                return false;

            if (inPlaceSource (inputs[static_cast<size_t> (ch)].sources, key, ch) < 0)
                return false;

            // Overwriting is only sound when the reader's sum for ch starts from that very content
            // and nothing else in the reader reads it: a producer channel feeding two of the
            // reader's channels refuses the slot.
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
            // Tells the gather that channel ch already holds its first source, so summing starts
            // from it; a new, unowned slot leaves this false.
            inputs[ch].firstInPlace = key >= 0 && lastRead[static_cast<size_t> (key)][ch] == reader && !sources.empty();

            // Swaps an undelayed pair so the source lying in the slot comes first.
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

                // Only the first input channel with sources is tried, and its second source only
                // when its first two are both undelayed.
                for (size_t i = 0; i < (undelayedPair ? 2u : 1u) && chosen < 0; ++i)
                {
                    const auto candidate = slotOf (in.sources[i].step);
                    // The block, slot 0, takes a child only when childrenInBlock is set and the
                    // child fits its channels, counting scratch channels appended after them.
                    const auto allowed = candidate != 0 || (childrenInBlock && channels <= blockCapacity);
                    if (allowed && canOverwrite (candidate, channels, step.inputs, k))
                        chosen = candidate;
                }
                break;
            }

            // This fallback search starts at slot 1, so slot 0 is never chosen here.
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
        // A slot is as wide as its widest user; channels past this step's count keep their old
        // owners.
        if (static_cast<int> (owner.size()) < channels)
            owner.resize (static_cast<size_t> (channels), -1);
        for (int ch = 0; ch < channels; ++ch)
            owner[static_cast<size_t> (ch)] = k + 1;
    }

    // The outputs must end in slot 0; when something left there is read later, or the outputs
    // cannot start from it, the whole placement fails and the caller tries a more cautious one.
    if (!canOverwrite (0, static_cast<int> (outputs.size()), outputs, numSteps))
        return false;

    markInPlace (0, outputs, numSteps);

    slotChannels.clear();
    for (const auto& owner : owners)
        slotChannels.push_back (static_cast<int> (owner.size()));
    return true;
}

void Graph::RenderPlan::compile()
{
    // Slot 0's pointers are the blockChannels array itself, so channels pointed in per block are
    // seen by every feed naming slot 0.
    slotPointers.assign (slots.size(), nullptr);
    slotPointers[0] = blockChannels.data();
    for (size_t slot = 1; slot < slots.size(); ++slot)
        slotPointers[slot] = slots[slot].getArrayOfWritePointers();

    feeds.clear();
    gathers.clear();

    // Each input channel becomes one gather, a run of consecutive feeds; each source becomes a
    // feed naming its producer (0 for the input), its slot, channel and delay line.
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

        // Decides whether renderSteps asks forecastNextBlock: never with shortcuts off or for a
        // non-Processor, for a graph below only while muted or bypassed, otherwise on every block.
        if (!shortcuts || step.node == nullptr)
            step.ask = Step::Ask::never;
        else
            step.ask = step.graph != nullptr ? Step::Ask::whenSwitched : Step::Ask::always;

        step.hasDelays = false;
        // -2 means no producer seen yet; it ends as a producer only when every channel reads
        // exactly one undelayed, in-place feed and all from the same producer, letting renderSteps
        // skip the gathers. A step with no channels starts at -1.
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
            // A reader writes nothing, so it needs no in-place flag: each channel c must have one
            // feed from channel c of a single producer, whose slot it then reads as it lies.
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
        // Pointers into gathers and the slots are taken only now, since adding to gathers may move
        // its storage.
        step.inputGathers = gathers.data() + step.firstGather;
        step.slotChannels = step.slot >= 0 ? channelsOf (step.slot) : nullptr;
    }

    // When every output comes undelayed and in place from one producer's channels in slot 0,
    // renderSteps can skip the output gathers once that producer sounded.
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

    // One silence flag per producer: index 0 for the input, k + 1 for step k.
    silent.assign (steps.size() + 1, 0);
}

void Graph::RenderPlan::clearDelays()
{
    for (auto& d : delays)
    {
        // Zeroes each ring and rewinds its position; the delay lengths stay as planned.
        std::fill (d.ring.begin(), d.ring.end(), 0.0f);
        d.pos = 0;
    }
}

//==============================================================================
std::unique_ptr<Graph::RenderPlan>
Graph::makeRenderPlan (const std::vector<juce::AudioProcessorGraph::Connection>& connections) const
{
    auto newPlan = std::make_unique<RenderPlan>();
    newPlan->blockSize = blockSize;
    // The plan keeps its own copies of the block size and shortcut switch.
    newPlan->shortcuts = renderShortcuts;
    newPlan->numInputChannels = 2 * numInputBuses;

    const auto& nodes = innerGraph.getNodes();

    // Topological order (Kahn), ties broken by node order; nodes on a cycle are left out.
    std::set<juce::uint32> candidates;
    // Only children are ordered; connections from the input node are not predecessors.
    for (auto* node : nodes)
        if (node->nodeID != inputNode && node->nodeID != outputNode)
            candidates.insert (node->nodeID.uid);

    std::map<juce::uint32, std::set<juce::uint32>> predecessors;
    for (const auto& c : connections)
        if (candidates.count (c.destination.nodeID.uid) != 0 && candidates.count (c.source.nodeID.uid) != 0)
            predecessors[c.destination.nodeID.uid].insert (c.source.nodeID.uid);

    std::vector<juce::AudioProcessorGraph::Node*> order;
    std::set<juce::uint32> placed;

    // Each pass places, in node order, every node whose predecessors are all placed, including
    // ones freed earlier in the same pass; a pass placing nothing ends the loop, leaving out cycle
    // nodes and everything fed by them. For nodes [B, A] with A→B, pass one places A, pass two B,
    // pass three stops.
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
    // Since C++17 the right side is evaluated before the insertion, so steps are numbered 0, 1, 2
    // in order.
    for (auto* node : order)
        stepIndex[node->nodeID.uid] = static_cast<int> (stepIndex.size());

    newPlan->steps.resize (order.size());

    // Steps are filled in order, so a source's outputLatency is set before any destination reads
    // it; a source left out of the order gives -1 and its connection is dropped.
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

        // The destination's latency is the largest of all its sources', counting connections to
        // channels it does not feed.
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

            // Earlier sources are delayed by the difference, each connection with a ring of its
            // own: sources at 0 and 256 samples give the first a 256-sample delay.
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
        // The child processes in place, so its channel count covers both sides; channels past its
        // inputs get no sources.
        step.numChannels = std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        step.numOutputChannels = processor->getTotalNumOutputChannels();

        int inputLatency = 0;
        step.inputs =
            makeSources (order[i]->nodeID, processor->getTotalNumInputChannels(), step.numChannels, inputLatency);
        // Latency accumulates: an input aligned to 256 plus the child's own 64 gives 320 for its
        // readers.
        step.outputLatency = inputLatency + processor->getLatencySamples();
    }

    // Children in node order, as the inner graph holds them.
    for (auto* node : nodes)
        if (auto* child = dynamic_cast<Processor*> (node->getProcessor()))
        {
            // Children include every Processor node, even ones left out of the order.
            newPlan->children.add (child);
            if (child->followsPosition())
                newPlan->positionFollowers.push_back (child);
        }

    int outputLatency = 0;
    // The outputs are aligned the same way, and their latency becomes the plan's.
    newPlan->outputs = makeSources (outputNode, 2 * numOutputBuses, 2 * numOutputBuses, outputLatency);
    newPlan->latency = outputLatency;

    // Readers are marked before placement, which gives them no slot.
    if (renderShortcuts)
        newPlan->planReaders();

    // Slot 0 is the block: the input arrives there and the output leaves from there.
    newPlan->numBlockChannels = 2 * std::max (numInputBuses, numOutputBuses);
    newPlan->standIn.setSize (newPlan->numBlockChannels, blockSize);

    int widestChild = 0;
    for (const auto& step : newPlan->steps)
        widestChild = std::max (widestChild, step.readsInPlace ? 0 : step.numChannels);

    // With shortcuts, scratch channels follow the block's so the widest slot-using child can run
    // in slot 0: a block of 4 and a child of 6 add 2.
    const auto scratchChannels = renderShortcuts ? std::max (0, widestChild - newPlan->numBlockChannels) : 0;
    newPlan->blockScratch.setSize (scratchChannels, blockSize);
    // The block's own pointers start null; renderChildren and renderNested point them at the
    // block's channels each time.
    newPlan->blockChannels.assign (static_cast<size_t> (newPlan->numBlockChannels), nullptr);
    for (int ch = 0; ch < scratchChannels; ++ch)
        newPlan->blockChannels.push_back (newPlan->blockScratch.getWritePointer (ch));

    std::vector<int> slotChannels;
    // Without shortcuts each child gets a new slot and the input its own, which always succeeds.
    // With them the most sharing is tried first, then children kept out of the block, then the
    // input too; the last leaves slot 0 without any owner, so its output check cannot fail.
    if (!renderShortcuts)
        newPlan->place (false, false, false, slotChannels);
    else if (!newPlan->place (true, true, true, slotChannels) && !newPlan->place (true, false, true, slotChannels))
        newPlan->place (true, false, false, slotChannels);

    // Slot 0 stays an empty buffer: its channels come from blockChannels.
    newPlan->slots.resize (slotChannels.size());
    for (size_t slot = 1; slot < slotChannels.size(); ++slot)
        newPlan->slots[slot].setSize (slotChannels[slot], blockSize);

    newPlan->compile();
    return newPlan;
}
} // namespace kwfx
