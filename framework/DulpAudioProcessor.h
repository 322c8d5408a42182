#pragma once

#include "bridge/LinearRamp.h"
#include "dsp/AsyncCalls.h"
#include "dsp/Graph.h"
#include "dsp/NodeOwner.h"
#include "framework/AssetCatalogue.h"
#include "framework/SwitchParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class PresetManager;

/** The base of every product's audio processor: start-up sequence, host parameters, the audio path
    with sanitising and stall recovery, faded state changes, latency, host state and presets.
    A product supplies its buses, parameters, graph, start-up presets and editor. */
class DulpAudioProcessor : public juce::AudioProcessor,
                           public kwfx::NodeOwner,
                           public juce::AudioProcessorParameter::Listener,
                           public juce::AudioProcessorListener,
                           private juce::Timer
{
public:
    enum StateXmlType
    {
        hostState = 0,
        presetFile = 1
    };

    /** What is fixed per product at compile time. */
    struct ProductOptions
    {
        juce::String pluginName;
        bool hasSidechainBus = false;
        AssetCatalogue catalogue{};
    };

    DulpAudioProcessor (const BusesProperties& buses, ProductOptions options);
    ~DulpAudioProcessor() override;

    /** The standard buses of a product: stereo "Input" and "Output", plus an inactive stereo
        "Sidechain" when the product has one. */
    static BusesProperties makeBuses (bool hasSidechainBus);

    //==============================================================================
    const juce::String getName() const override { return options.pluginName; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    /** The one program is named after the built-in preset: VST3 validators reject an unnamed
        factory program and LV2 hosts would list an empty preset label. */
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    //==============================================================================
    virtual void init();
    virtual std::unique_ptr<juce::XmlElement> getStateXml (StateXmlType type);
    virtual void setStateXml (const juce::XmlElement& xml, StateXmlType type);
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* source,
                                const juce::AudioProcessorListener::ChangeDetails& details) override;
    virtual bool isParameterIncludedInPreset (int parameterIndex);
    virtual void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) = 0;
    virtual void setupGraph() = 0;
    virtual void loadInitialBackgroundPreset() {}

    /** What a product's own nodes and modules flagged on the audio thread, delivered on the message
        thread with the rest (deliverAudioThreadSignals). */
    virtual void deliverProductSignals() {}

    //==============================================================================
    /** Runs a graph re-wiring on the message thread while the output fades out, stays silent for
        the latency and fades back in. Callable from any thread; posts nothing off the message
        thread (the timer picks the change up). Products register theirs (addStateChange); the fade
        tests queue one of their own. */
    void enqueueStateChangeWithFade (std::function<void()> change);

    /** Registers a re-wiring that a host parameter change triggers (a product's routing) and returns
        its handle. Call before audio runs (constructors, init). It runs on the message thread
        without the audio lock and takes the lock itself, only to swap in what it prepared. */
    int addStateChange (std::function<void()> change);

    /** Queues a registered re-wiring as the function form does, in storage reserved ahead: no heap
        operation, so the host's audio thread may call it every block. One already queued and not
        yet run is not queued again; it reads its parameters when it runs. */
    void enqueueStateChangeWithFade (int handle);
    /** processStateChangeQueue and updateLatency: the lock-hold, fade and Comp tests call them
        directly. */
    void processStateChangeQueue();
    void updateLatency();

    /** Acts on what the audio thread has flagged since the last call (a finished fade-out, a
        latency to report, a preset's modified flag). The 25 ms timer calls it on the message
        thread; the audio thread itself never posts a message. Public for the tests, which deliver
        without waiting for the timer. */
    void deliverAudioThreadSignals();

    /** Something the audio thread flagged waits for deliverAudioThreadSignals. Read by the
        threading tests and the automation benchmarks to drain the signals. */
    bool hasAudioThreadSignalsDue() const noexcept
    {
        return documentLoadsDue.load() || stateChangeQueueDue.load() || latencyReportDue.load() ||
               directStateChangesDue.load();
    }

    /** Registers the load of one of `documents` (background-preset names, empty for none), the one
        `selected` returns the index of (-1: none), that a host parameter change triggers (a module's
        mode, a clipper character), and returns its handle. Call before audio runs (constructors,
        init). init compiles each background preset once into the values it gives the node
        parameters and the mappings it attaches, so that a change applies it through one function
        on whichever thread sees the change first, without allocating: that thread tells the nodes
        every value as a load does and switches the targets' mappers, made at start, to the
        background preset's mappings. `selected` is called on the audio thread. */
    int addDocumentLoad (std::function<int()> selected, juce::StringArray documents);

    /** A background preset that names `node` is in force, but what it makes heard has not been told
        yet: a host value set now is set under it. Any thread; no lock. */
    bool hasUntoldBackgroundPreset (const kwfx::Processor& node) const noexcept;

    /** Puts the background preset of the new choice in force, which decides what every thread
        applies, and has it loaded where the calling thread allows:
        - a real-time thread (host automation) cannot parse or allocate: the thread that runs the
          blocks tells the new choice at once, so values the host sets after it in the same block
          stand (any other from its next block), and a flag has the message thread's timer make
          what the editor needs of it (deliverAudioThreadSignals), whatever another thread does
          meanwhile (a restore too);
        - a restore loads its choices once its parameters' listeners have returned (setStateXml),
          so the audio thread's automation of a mode never waits for them on a listener lock;
        - the message thread (an editor click, a host's change there) is inside JUCE's call to the
          parameter's listeners, whose lock the audio thread's automation of the same parameter
          waits on: while blocks run on another thread, it puts the choice in force as a real-time
          thread does, for the next block, and posts the load, which runs once the call has
          returned and tells whatever no block has; a host value it sets meanwhile over a setting
          of the choice stands where the module keeps it so (MaxModule's crossovers);
        - the message thread with no blocks on another thread, an offline render, or a thread
          without a message manager loads at once, so a host value it sets after the choice stands
          and a bounce hears every change where it happens. */
    void requestDocumentLoad (int handle) noexcept;

    /** True on any thread but the message thread unless the processor renders offline: a host may
        deliver automation on its audio thread before the first block it renders there (JUCE's VST3
        wrapper does), so every other thread counts as real-time from the start. */
    bool isRealtimeAudioThread() const noexcept;

    /** No registered load runs after this returns, nor is one still running: a product calls it
        first in its destructor, since hosts may destroy it on a thread other than the message
        thread whose timer runs the flagged loads. */
    void endDocumentLoads();

    /** Holds the message thread between two messages until the processor is gone, ends everything
        that thread calls into the processor (the timer, the flagged loads, the asynchronous calls) and runs `detach`
        (a product's own listeners and asynchronous updates). Hosts may destroy a processor on a
        thread of their own while the plug-in's message thread runs (JUCE's LV2 wrapper does), and a
        callback already under way there would otherwise call into a part being destroyed. A product
        calls it first in its destructor; holding no lock, since callbacks take the audio lock. */
    void detachFromMessageThread (const std::function<void()>& detach = {});

    //==============================================================================
    juce::CriticalSection& getAudioLock() noexcept override { return audioLock; }
    kwfx::Graph& getRootGraph() noexcept { return rootGraph; }
    juce::AudioParameterBool* getGlobalEnable() const noexcept { return globalEnable; }
    /** Read by the tests and benchmarks to set parameters by ID. */
    juce::AudioProcessorValueTreeState* getParameterState() const noexcept { return parameterState.get(); }
    PresetManager* getPresetManager() const noexcept { return presetManager.get(); }
    const ProductOptions& getProductOptions() const noexcept { return options; }
    bool hasSidechainBus() const noexcept { return options.hasSidechainBus; }

    /** The embedded background preset of that name, or null. Read by the document and graph tests. */
    juce::XmlElement* getBackgroundPresetXml (const juce::String& presetName) const;

    /** Reads the indexed background preset of that name from its XML and applies it to every node
        carrying its tag, on the calling thread; `filter` admits node parameters (empty admits all).
        Unknown names do nothing. The products load their start-up documents through it, in init,
        before audio runs; a change applies its compiled settings instead (requestDocumentLoad). */
    void loadBackgroundPreset (const juce::String& presetName,
                               std::function<bool (juce::AudioProcessorParameter*)> filter);

    /** The host parameter the product registered for mapping expressions under that ID, or null. */
    juce::AudioProcessorParameter* getMappableParameter (const juce::String& parameterID) const override;

    /** Counts the starts and ends of host-state and preset restores: odd while one is applying its
        values. A reaction that one parameter's change makes to another, and that it defers, uses it
        to stay out of a restore (the restored values already hold the result) and to drop itself
        when a restore came between. */
    juce::uint32 getStateRestoreCount() const noexcept { return stateRestoreCount.load(); }
    static bool isApplyingState (juce::uint32 restoreCount) noexcept { return (restoreCount & 1u) != 0; }
    /** Message thread: runs a deferred reaction unless a restore began since `requestedAt`, and
        holds off a restore on another thread (an LV2 host restores on its own) until it is done,
        so the reaction cannot overwrite a value the restore sets meanwhile. Never on the audio thread. */
    template <typename React> void reactOutsideRestores (juce::uint32 requestedAt, React&& react) const
    {
        const juce::ScopedLock noRestore (restoreLock);
        if (getStateRestoreCount() == requestedAt)
            react();
    }

    int getStallThreshold() const noexcept { return stallThreshold.load (std::memory_order_relaxed); }
    int getStallCounter() const noexcept { return stallCounter.load(); }
    /** areStateChangeFadesEnabled and getFadeState: read by the fade and automation tests and
        benchmarks to wait for a fade. */
    bool areStateChangeFadesEnabled() const noexcept { return stateChangeFadesEnabled; }
    int getFadeState() const noexcept { return fadeState; }

    enum FadeState
    {
        idle = 0,
        fadingOut = 1,
        waitingForChange = 2,
        postChangeSilence = 3,
        fadingIn = 4
    };

    /** Message thread only. An open editor carries the timer's jobs (the stall watchdog and
        deliverAudioThreadSignals) on the tick it runs anyway, calling runCarriedTimerJobs on each:
        while any carries them the processor's own timer is stopped and wakes the message thread no
        more; it starts again when the last lets go. */
    void carryTimerJobs (bool carry);
    /** The timer's jobs, once a watchdog period of elapsed time is due: at most once a call, so a
        late tick counts one period, as a late timer fires once. */
    void runCarriedTimerJobs();
    /** How many times the processor's own timer has woken the message thread. Read by the idle
        editor tests. */
    int getOwnTimerCallbacks() const noexcept { return ownTimerCallbacks; }

private:
    void runTimerJobs();
    int timerJobCarriers = 0, ownTimerCallbacks = 0;
    double carriedTimerJobsDueMs = 0.0;

protected:
    /** One 25 ms tick of the stall watchdog; the message thread calls it. Ticks without a block
        make a stall, which resets the graph at the next block, unless the host's transport rolled
        on from the end of the last block to the start of this one (a late block, not a break). */
    void timerCallback() override;

    /** Taken by detachFromMessageThread and released only when the processor's last member has
        gone: the parameter state's own timer and the nodes' guarded asynchronous calls may not run
        while any part is destroyed. Declared first, so it goes last. */
    std::optional<juce::MessageManagerLock> messageThreadHeld;

    /** The host as JUCE identifies it; only FL Studio and Adobe Audition change behaviour. */
    juce::PluginHostType::HostType hostType;

    const ProductOptions options;

    juce::CriticalSection audioLock;
    juce::AudioParameterBool* globalEnable = nullptr;
    kwfx::Graph rootGraph;
    std::unique_ptr<juce::AudioProcessorValueTreeState> parameterState;
    std::atomic<bool> stateChangeFadesEnabled{false};
    std::atomic<juce::uint32> stateRestoreCount{0};
    juce::CriticalSection restoreLock;
    // Set by prepareToPlay; an open editor reads it on its tick to rest slower once stalled.
    std::atomic<int> stallThreshold{4};
    std::atomic<int> stallCounter{0};
    // Where the host's rolling transport will be at the next block; audio thread only. A gap in
    // the blocks is a stall only where this timeline does not go on (timelineContinues).
    bool timelineRolling = false;
    juce::int64 timelineEnd = 0;
    juce::HashMap<juce::String, juce::AudioProcessorParameter*> mappableParameters{101};
    juce::AudioBuffer<float> workBuffer;
    // What the root graph processes: per work channel, either the host channel itself or a
    // channel of workBuffer. Refers to at most four channels, so re-pointing it never allocates.
    juce::AudioBuffer<float> workView;
    int fadeState = idle;
    kwfx::LinearRamp fadeGain;
    int silenceSamplesRemaining = 0;
    int preparedBlockSize = 0;
    std::atomic<bool> stateChangeQueueDue{false};
    std::atomic<bool> latencyReportDue{false};
    // A state change has re-wired the graph: the next block resets it first.
    std::atomic<bool> resetDue{false};
    /** A queued re-wiring: a registered one by its handle, or a function of its own. */
    struct QueuedChange
    {
        int handle = -1;
        std::function<void()> function;
    };

    // Reserved at construction and cleared, never shrunk, after each run, so queueing from the audio
    // thread finds its storage there. Registered changes are queued at most once, so they always fit.
    std::vector<QueuedChange> pendingStateChanges;
    // Changes that run without a fade (stalled, or before fades are enabled): the timer runs those
    // another thread queued, so the audio thread posts nothing, and a prepared message those the
    // message thread queued. Same storage rules.
    std::vector<QueuedChange> directStateChanges, directStateChangesRunning;
    std::atomic<bool> directStateChangesDue{false};
    kwfx::PreparedCall directStateChangesRun{[this]
                                             {
                                                 if (directStateChangesDue.exchange (false))
                                                     runDirectStateChanges();
                                             }};
    std::vector<std::function<void()>> registeredStateChanges;
    bool latencyReportingEnabled = true;
    int extraLatencySamples = 0;
    // Decided on whichever thread changed the graph, reported on the message thread: both sides
    // take the audio lock, so a latency decided meanwhile is never lost or reported stale. The
    // reported value is kept here too, because the library's own copy may only be read on the
    // message thread.
    std::optional<int> pendingLatency;
    int reportedLatency = 0;
    std::unique_ptr<PresetManager> presetManager;

    using PresetSetting = kwfx::Processor::PresetSetting;

    struct DocumentLoad
    {
        std::atomic<bool> due{false};
        std::function<int()> selected;
        juce::StringArray documents;
        // Per background preset, in the order a load sets them, but for the settings of nodes that
        // only show (shownFrom on), which come last, and the nodes it names; filled by init and not
        // changed after, so whichever thread puts one in force applies the same settings.
        std::vector<std::vector<PresetSetting>> prepared;
        // Per background preset, what the audio thread keeps of its applies of each setting; that thread's
        // alone (another applies a document working its values out afresh).
        std::vector<std::vector<PresetSetting::Memory>> audioMemory;
        std::vector<size_t> shownFrom;
        std::vector<std::vector<kwfx::Processor*>> named;
        // Per background preset, the mappers its settings switch and what to (PresetSetting::mapper), apart:
        // an apply switches them first, visiting no other setting for it.
        using MapperSwitch = std::pair<kwfx::ConfigurableParamMapper*, const kwfx::ConfigurableParamMapper::Mapping*>;
        std::vector<std::vector<MapperSwitch>> switches;
        // The one owner of the choice: the background preset the latest change put in force
        // (documentInForce), whichever thread made it, and which of its parts are still to be told:
        // what is heard, and a block later what only shows. Every thread applies what this word
        // names, never a choice it read itself; the thread that takes a part's flag tells that part,
        // so no part is told twice, and a part no block took a load takes. One word, so a part is
        // taken for the background preset it was due for.
        std::atomic<juce::uint32> inForce{0};
        // The block the audio thread told the heard part of a change in.
        juce::uint64 heardInBlock = 0;
    };

    // Filled before audio runs and never resized afterwards, so the audio thread may index it.
    std::vector<std::unique_ptr<DocumentLoad>> documentLoads;
    std::atomic<bool> documentLoadsDue{false};
    // The message thread's own changes load once JUCE's listener call has returned.
    kwfx::PreparedCall dueDocumentLoads{[this]
                                        {
                                            if (documentLoadsDue.exchange (false))
                                                runDueDocumentLoads();
                                        }};
    // The thread that ran the last block: a change it makes between blocks is applied where the
    // host put it among the block's other changes.
    std::atomic<juce::Thread::ThreadID> processingThread{nullptr};
    // Blocks processed so far; written by the audio thread alone.
    std::atomic<juce::uint64> blocksProcessed{0};
    // Held while a background preset loads (the message thread's, a restore's once its listeners
    // have returned, an offline render's); taken before any mapper lock or the audio lock, and
    // never by real-time processing.
    juce::CriticalSection documentLoadLock;
    // The thread telling a restore's values in setStateXml: its changes load once the listeners
    // returned.
    std::atomic<juce::Thread::ThreadID> restoringThread{nullptr};
    bool documentLoadsEnded = false;
    std::unordered_map<juce::String, std::unique_ptr<juce::XmlElement>> backgroundPresets;

private:
    void indexBackgroundPresets();
    void processBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void processPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int start, int numSamples, int mainIn,
                       int mainOut, int sidechain);
    void processStateChangeFade (juce::AudioBuffer<float>& buffer, int start, int numSamples);
    /** The host's transport rolled through the last block and this block starts where it ended. */
    bool timelineContinues (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) const noexcept;
    void followTimeline (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, int numSamples) noexcept;
    void setRootBypass (bool shouldBypass);
    float rootBypassValue() const;
    void reportPendingLatency();
    void createPresetManager();
    void runDueDocumentLoads();
    void runDocumentLoad (DocumentLoad& entry);
    int putChoiceInForce (DocumentLoad& entry) noexcept;
    void prepareDocumentLoads();
    std::vector<PresetSetting> prepareDocument (const juce::String& presetName, std::vector<kwfx::Processor*>& named);
    void applyDocumentsInForce() noexcept;
    void applyDocumentInForce (DocumentLoad& entry) noexcept;
    void queueStateChange (QueuedChange change);
    void runQueuedChange (const QueuedChange& change);
    void runDirectStateChanges();

    JUCE_DECLARE_WEAK_REFERENCEABLE (DulpAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DulpAudioProcessor)
};
