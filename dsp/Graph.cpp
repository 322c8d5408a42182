#include "dsp/Graph.h"

#include "dsp/GraphRenderPlan.h"
#include "dsp/ParameterText.h"

#include <algorithm>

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
Graph::Graph (int numIn)
    : Processor (numIn, 1), dryDelay (std::make_unique<HistoryDelay>()),
      descendantWatch (std::make_unique<DescendantWatch>())
{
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

void Graph::addConnectionToGraph (NodeID source, NodeID destination, int sourceChannel, int destinationChannel)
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
