#pragma once

#include "bridge/LinearRamp.h"
#include "dsp/Processor.h"

#include <atomic>
#include <memory>
#include <vector>

namespace kwfx
{
/** The container node every signal flow is built from: child nodes connected in stereo pairs, with
    mute and bypass that cross-fade instead of switching, and a dry path delayed by the children's
    latency so that dry and wet stay aligned.

    JUCE's graph holds the nodes and connections; the rendering is our engine's, so that preparing
    and processing work on any thread (JUCE's graph rebuilds its render order on the message thread
    only, which would deadlock offline renders and silence blocks prepared elsewhere). */
class Graph : public Processor, public juce::AudioProcessorListener, public juce::AudioProcessorParameter::Listener
{
public:
    using NodeID = juce::AudioProcessorGraph::NodeID;

    /** Stereo input buses (a sidechain is a second one) and one stereo output. */
    explicit Graph (int numInputBuses);
    ~Graph() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    juce::Array<Processor*> getChildren() override;
    /** The caller holds the audio lock or is the thread that changes the graph. */
    Children getChildNodes() noexcept override;
    void setPositionInfo (const juce::AudioPlayHead::PositionInfo& position) override;
    /** True: what a graph holds may change after its parent planned, so the parent always asks it. */
    bool followsPosition() noexcept override { return true; }

    void parameterValueChanged (int parameterIndex, float newValue) override;
    /** Mute and bypass act on every telling (the wet path coming back restarts the children); a
        fade time told again keeps the ramps as they run. */
    bool actsOnRepeatedValue (int parameterIndex) const noexcept override;
    void parameterGestureChanged (int, bool) override {}
    /** A child's parameter changed: the child is marked as touched. */
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int, float) override;
    void audioProcessorChanged (juce::AudioProcessor* processor,
                                const juce::AudioProcessorListener::ChangeDetails& details) override;

    /** Takes ownership of the node, gives it a fresh ID and prepares it at once. */
    NodeID addNodeToGraph (Processor* node);

    /** Connects the stereo pair starting at the given channels; refused or existing pairs are
        skipped. */
    void addConnectionToGraph (NodeID source, NodeID destination, int sourceChannel, int destinationChannel);

    /** A stereo pair from a node's channels to another's. */
    struct Link
    {
        NodeID source, destination;
        int sourceChannel = 0, destinationChannel = 0;
    };

    /** Removes and then adds stereo pairs as one change (refused or existing pairs are skipped). The
        new render order is worked out before the audio lock is taken, which is then held only to
        put the connections and that order in place: the thread that re-wires keeps the audio
        thread waiting for no more than a swap. Call from the thread that changes the structure. */
    void rewire (const std::vector<Link>& removals, const std::vector<Link>& additions);

    void updateLatency (bool recurse);

    /** Every channel connection between the graph's nodes, as JUCE's graph keeps them. Read by the
        tests' graph dump. */
    std::vector<juce::AudioProcessorGraph::Connection> getConnections() const;

    NodeID getInputNodeID() const noexcept { return inputNode; }
    NodeID getOutputNodeID() const noexcept { return outputNode; }
    int getGraphLatency() const noexcept { return graphLatency; }

    juce::AudioParameterBool& getGraphBypass() const noexcept { return *bypass; }

    /** Steadily muted or bypassed without latency, the graph's block is known in advance. */
    Forecast forecastNextBlock() const noexcept override;

    /** Shortcuts: children process in the buffer of the node they read instead of a copy, and
        blocks whose outcome is known (silence in, a muted or bypassed graph, a gain at unity or
        zero) are left out. The output is the same either way; off, every child renders into a
        buffer of its own. For this graph and every graph below it; on by default. Switched by the
        shortcut tests and the render benchmark, which compare and time both ways. */
    void setRenderShortcuts (bool enabled);

    /** Read by the graph and module tests to play until a bypass fade has ended. */
    bool isFading() const noexcept { return dryGain.isSmoothing() || wetGain.isSmoothing(); }

private:
    struct RenderPlan;
    class HistoryDelay;

    void rebuildRenderPlan();
    /** Puts a plan built outside the audio lock in place under it, unless the structure changed
        since `builtAtVersion`, in which case the plan is built again there. The old one is freed
        outside the lock. */
    void installRenderPlan (std::unique_ptr<RenderPlan> newPlan, int builtAtVersion);
    std::unique_ptr<RenderPlan>
    makeRenderPlan (const std::vector<juce::AudioProcessorGraph::Connection>& connections) const;

    /** The block with the audio lock held; true when the output channels came out as exact zeros
        known without looking (`inputSilent`: the input channels are all exact zeros). */
    bool renderBlock (juce::AudioBuffer<float>& buffer, bool inputSilent);
    bool renderChildren (juce::AudioBuffer<float>& buffer, int numSamples, bool inputSilent);
    /** A graph below with the same owner, in the channels its parent gives it. */
    bool renderNested (float* const* channels, int numChannels, int numSamples, bool inputSilent);
    /** One piece of at most the plan's block size in the plan's block channels; true when the
        outputs came out as zeros known without looking. */
    bool renderSteps (int numSamples, bool inputSilent);
    bool processChunk (juce::AudioBuffer<float>& buffer, int numSamples, bool inputSilent);
    class DescendantWatch;

    void reprimeChildren (int numChannels);
    /** Resets the children touched since their last reset; the others are clean already. */
    void resetChildren();
    /** While the wet path rests silent, resets one touched node of this graph or a graph below, or
        a part of one that resets in parts;
        false once none is left. Audio lock held. */
    bool resetOneAhead();
    void updateRampLengths();
    float dryTarget() const noexcept;
    float wetTarget() const noexcept;
    int numDryChannels() const noexcept;

    juce::AudioParameterBool* mute = nullptr;
    juce::AudioParameterBool* bypass = nullptr;
    juce::AudioParameterFloat* fadeTime = nullptr;

    double sampleRate = 44100.0;
    // The fade time the ramps were last set up with; audio lock.
    float rampFadeTimeMs = -1.0f;
    int blockSize = 1024;
    int graphLatency = 0;
    bool reprimePending = false;
    // The wet path went silent: its children are reset one per block while it rests, so that the
    // switch that brings it back finds them clean. Audio lock held.
    bool resetAheadPending = false;
    bool renderShortcuts = true;
    LinearRamp dryGain, wetGain;
    std::unique_ptr<HistoryDelay> dryDelay;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> reprimeBuffer;
    juce::AudioProcessorGraph innerGraph;
    NodeID inputNode, outputNode;
    std::unique_ptr<RenderPlan> plan;
    // Counts the plans built: a plan built outside the lock is only put in place when nothing else
    // built one meanwhile.
    std::atomic<int> structureVersion{0};
    juce::MidiBuffer nodeMidi;
    std::unique_ptr<DescendantWatch> descendantWatch;

    /** A child as its resets walk it, cast once when it was added: a graph below resets itself;
        a node carries the nodes it holds, which its own reset resets. */
    struct ResetEntry
    {
        Processor* node = nullptr;
        Graph* graph = nullptr;
        std::vector<Processor*> within;

        bool isTouched() const noexcept;
        bool takeTouched() const noexcept;
    };
    // Every child in the order it was added, which is the inner graph's node order. Changed with
    // the nodes, under the audio lock.
    std::vector<ResetEntry> resetEntries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Graph)
};
} // namespace kwfx
