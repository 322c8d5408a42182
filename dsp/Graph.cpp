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
constexpr float fadeTimeSkew = 0.30103f; // 100 ms at mid-travel
} // namespace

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
    structure or the preparation changes so that processing itself never allocates. */
struct Graph::RenderPlan
{
    struct Source
    {
        int step = -1; // -1 = the graph's input
        int channel = 0;
        int delayLine = -1; // latency compensation, -1 when none
    };

    struct Step
    {
        juce::AudioProcessor* processor = nullptr;
        juce::AudioBuffer<float> buffer;
        std::vector<std::vector<Source>> inputs; // per input channel
        int outputLatency = 0;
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
    std::vector<std::vector<Source>> outputs; // per graph output channel
    std::vector<CompensationDelay> delays;
    juce::Array<Processor*> children;
    juce::AudioBuffer<float> inputCopy;
    int blockSize = 0;
    int latency = 0;

    const float* sourceData (const Source& s) const
    {
        return s.step < 0 ? inputCopy.getReadPointer (s.channel)
                          : steps[static_cast<size_t> (s.step)].buffer.getReadPointer (s.channel);
    }

    /** Fills `dest` with the sum of the sources, compensated for latency. */
    void gather (const std::vector<Source>& sources, float* dest, int numSamples)
    {
        if (sources.empty())
        {
            juce::FloatVectorOperations::clear (dest, numSamples);
            return;
        }

        bool first = true;

        for (const auto& s : sources)
        {
            const auto* src = sourceData (s);

            if (s.delayLine >= 0)
            {
                auto& d = delays[static_cast<size_t> (s.delayLine)];
                for (int i = 0; i < numSamples; ++i)
                    dest[i] = (first ? 0.0f : dest[i]) + d.process (src[i]);
            }
            else if (first)
                juce::FloatVectorOperations::copy (dest, src, numSamples);
            else
                juce::FloatVectorOperations::add (dest, src, numSamples);

            first = false;
        }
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
Graph::Graph (int numIn, int numOut) : Processor (numIn, 1), dryDelay (std::make_unique<HistoryDelay>())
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
        juce::NormalisableRange<float> (0.0f, maxFadeTimeMs, 0.0f, fadeTimeSkew), defaultFadeTimeMs,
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

void Graph::updateRampLengths()
{
    const auto seconds = fadeTime->get() / 1000.0;
    dryGain.reset (sampleRate, seconds);
    wetGain.reset (sampleRate, seconds);
}

//==============================================================================
Graph::NodeID Graph::addNodeToGraph (Processor* node)
{
    if (node == nullptr)
        return {};

    const ScopedAudioLock lock (*this);

    auto added = innerGraph.addNode (std::unique_ptr<juce::AudioProcessor> (node), {},
                                     juce::AudioProcessorGraph::UpdateKind::async);
    if (added == nullptr)
        return {};

    node->setNodeID (added->nodeID.uid);
    node->addListener (this);
    node->setRateAndBufferSizeDetails (sampleRate, blockSize);
    node->prepareToPlay (sampleRate, blockSize);
    rebuildRenderPlan();
    return added->nodeID;
}

void Graph::addConnectionToGraph (NodeID source, NodeID destination, int sourceChannel, int destinationChannel, int)
{
    const ScopedAudioLock lock (*this);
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

    if (innerGraph.disconnectNode (node, juce::AudioProcessorGraph::UpdateKind::async))
        rebuildRenderPlan();
}

void Graph::removeNodeFromGraph (NodeID node)
{
    const ScopedAudioLock lock (*this);

    if (auto n = innerGraph.getNodeForId (node))
    {
        n->getProcessor()->removeListener (this);
        plan.reset();
        innerGraph.removeNode (node, juce::AudioProcessorGraph::UpdateKind::async);
        rebuildRenderPlan();
    }
}

std::vector<juce::AudioProcessorGraph::Connection> Graph::getConnections() const
{
    const ScopedAudioLock lock (*this);
    return innerGraph.getConnections();
}

juce::Array<Processor*> Graph::getChildren()
{
    const ScopedAudioLock lock (*this);
    return plan != nullptr ? plan->children : juce::Array<Processor*>();
}

void Graph::setPositionInfo (const juce::AudioPlayHead::PositionInfo& position)
{
    // Walks the cached child list: called once per block on the audio thread.
    for (auto* child : plan->children)
        child->setPositionInfo (position);
}

//==============================================================================
void Graph::rebuildRenderPlan()
{
    auto newPlan = std::make_unique<RenderPlan>();
    newPlan->blockSize = blockSize;

    const auto& nodes = innerGraph.getNodes();
    const auto connections = innerGraph.getConnections();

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

    newPlan->inputCopy.setSize (2 * numInputBuses, blockSize);
    newPlan->steps.resize (order.size());

    auto sourceLatency = [&] (const juce::AudioProcessorGraph::Connection& c)
    {
        if (c.source.nodeID == inputNode)
            return 0;
        const auto it = stepIndex.find (c.source.nodeID.uid);
        return it == stepIndex.end() ? -1 : newPlan->steps[static_cast<size_t> (it->second)].outputLatency;
    };

    auto makeSources = [&] (juce::AudioProcessorGraph::NodeID dest, int numChannels, int& inputLatency)
    {
        std::vector<std::vector<RenderPlan::Source>> inputs (static_cast<size_t> (numChannels));
        inputLatency = 0;

        for (const auto& c : connections)
            if (c.destination.nodeID == dest)
                inputLatency = std::max (inputLatency, sourceLatency (c));

        for (const auto& c : connections)
        {
            if (c.destination.nodeID != dest || c.destination.channelIndex >= numChannels)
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

            inputs[static_cast<size_t> (c.destination.channelIndex)].push_back (s);
        }

        return inputs;
    };

    for (size_t i = 0; i < order.size(); ++i)
    {
        auto* processor = order[i]->getProcessor();
        auto& step = newPlan->steps[i];
        step.processor = processor;

        const auto channels = std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        step.buffer.setSize (channels, blockSize);

        int inputLatency = 0;
        step.inputs = makeSources (order[i]->nodeID, processor->getTotalNumInputChannels(), inputLatency);
        step.outputLatency = inputLatency + processor->getLatencySamples();

        if (auto* child = dynamic_cast<Processor*> (processor))
            newPlan->children.add (child);
    }

    // Children in node order, as the inner graph holds them.
    newPlan->children.clearQuick();
    for (auto* node : nodes)
        if (auto* child = dynamic_cast<Processor*> (node->getProcessor()))
            newPlan->children.add (child);

    int outputLatency = 0;
    newPlan->outputs = makeSources (outputNode, 2 * numOutputBuses, outputLatency);
    newPlan->latency = outputLatency;

    plan = std::move (newPlan);
}

void Graph::renderChildren (juce::AudioBuffer<float>& buffer, int numSamples)
{
    auto& p = *plan;

    for (int start = 0; start < numSamples; start += p.blockSize)
    {
        const auto n = std::min (p.blockSize, numSamples - start);
        const auto inChannels = std::min (p.inputCopy.getNumChannels(), buffer.getNumChannels());

        for (int ch = 0; ch < inChannels; ++ch)
            p.inputCopy.copyFrom (ch, 0, buffer, ch, start, n);
        for (int ch = inChannels; ch < p.inputCopy.getNumChannels(); ++ch)
            p.inputCopy.clear (ch, 0, n);

        for (auto& step : p.steps)
        {
            const auto channels = step.buffer.getNumChannels();

            for (int ch = 0; ch < channels; ++ch)
            {
                auto* dest = step.buffer.getWritePointer (ch);
                if (ch < static_cast<int> (step.inputs.size()))
                    p.gather (step.inputs[static_cast<size_t> (ch)], dest, n);
                else
                    juce::FloatVectorOperations::clear (dest, n);
            }

            juce::AudioBuffer<float> view (step.buffer.getArrayOfWritePointers(), channels, n);
            nodeMidi.clear();
            step.processor->processBlock (view, nodeMidi);
        }

        const auto outChannels = std::min (static_cast<int> (p.outputs.size()), buffer.getNumChannels());

        for (int ch = 0; ch < outChannels; ++ch)
            p.gather (p.outputs[static_cast<size_t> (ch)], buffer.getWritePointer (ch, start), n);
        for (int ch = outChannels; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, start, n);
    }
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
    }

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
    for (auto* node : innerGraph.getNodes())
        node->getProcessor()->reset();

    if (plan != nullptr)
        plan->clearDelays();
}

void Graph::reset()
{
    const ScopedAudioLock lock (*this);

    dryGain.setCurrentAndTargetValue (dryTarget());
    wetGain.setCurrentAndTargetValue (wetTarget());
    dryDelay->clear();
    reprimePending = false;
    resetChildren();
}

void Graph::setNonRealtime (bool isNonRealtime) noexcept
{
    const ScopedAudioLock lock (*this);

    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    innerGraph.setNonRealtime (isNonRealtime);
}

//==============================================================================
void Graph::parameterValueChanged (int parameterIndex, float)
{
    const ScopedAudioLock lock (*this);
    auto* parameter = getParameters()[parameterIndex];

    if (parameter == fadeTime)
    {
        updateRampLengths();
        return;
    }

    if (parameter != mute && parameter != bypass)
        return;

    dryGain.setTargetValue (dryTarget());
    wetGain.setTargetValue (wetTarget());

    // The wet path comes back clean: children restart from silence on every notification that
    // leaves both switches off.
    if (wetTarget() == 1.0f)
    {
        resetChildren();
        if (graphLatency > 0)
            reprimePending = true;
    }
}

void Graph::audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails& details)
{
    if (!details.latencyChanged)
        return;

    const ScopedAudioLock lock (*this);
    rebuildRenderPlan();
    updateLatency (true);
}

void Graph::updateLatency (bool recurse)
{
    const ScopedAudioLock lock (*this);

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

    graphLatency = plan != nullptr ? plan->latency : 0;
    setLatencySamples (graphLatency);

    const auto capacity = 2 * (blockSize + graphLatency);
    if (dryDelay->getCapacity() < capacity)
        dryDelay->setSize (numDryChannels(), capacity);

    if (reprimeBuffer.getNumSamples() < graphLatency)
        reprimeBuffer.setSize (std::max (2 * numInputBuses, 2 * numOutputBuses), graphLatency);

    dryDelay->clear();
    dryDelay->setDelay (graphLatency);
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
    renderChildren (temp, latency);
}

void Graph::processChunk (juce::AudioBuffer<float>& buffer, int numSamples)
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
    juce::AudioBuffer<float> dry (dryBuffer.getArrayOfWritePointers(), dryChannels, numSamples);

    if (latency > 0 || ramping || muted || bypassed)
    {
        for (int ch = 0; ch < dryChannels; ++ch)
            dry.copyFrom (ch, 0, buffer, ch, 0, numSamples);

        if (latency > 0)
            dryDelay->process (dry, numSamples);
    }

    if (ramping)
    {
        renderChildren (buffer, numSamples);
        dryGain.applyGain (dry, dryChannels, 0, numSamples);
        wetGain.applyGain (buffer, outChannels, 0, numSamples);

        for (int ch = 0; ch < std::min (outChannels, dryChannels); ++ch)
            buffer.addFrom (ch, 0, dry, ch, 0, numSamples);
    }
    else if (muted)
    {
        for (int ch = 0; ch < outChannels; ++ch)
            buffer.clear (ch, 0, numSamples);
    }
    else if (bypassed)
    {
        for (int ch = 0; ch < outChannels; ++ch)
        {
            if (ch < dryChannels)
                buffer.copyFrom (ch, 0, dry, ch, 0, numSamples);
            else
                buffer.clear (ch, 0, numSamples);
        }
    }
    else
    {
        renderChildren (buffer, numSamples);
    }
}

void Graph::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const ScopedAudioLock lock (*this);

    const auto total = buffer.getNumSamples();

    if (total <= blockSize)
    {
        processChunk (buffer, total);
        return;
    }

    // Larger than prepared: work through it in prepared-size pieces.
    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        processChunk (view, n);
    }
}
} // namespace kwfx
