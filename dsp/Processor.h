#pragma once

#include "dsp/ConfigurableParamMapper.h"
#include "dsp/NodeOwner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace kwfx
{
/** The base of every processing node: fixed stereo buses, a name and a module tag by which
    background presets address it, child nodes, the owning plug-in processor whose audio lock it
    takes, parameter mappers and per-parameter enablement flags. */
class Processor : public juce::AudioProcessor
{
public:
    /** Notified synchronously on the thread that caused the change. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onParamMappersChanged() {}
        virtual void onParamEnablementChanged (juce::AudioProcessorParameter*, bool) {}
        virtual void onBackgroundPresetLoaded() {}
    };

    Processor (int numInputBuses, int numOutputBuses);
    ~Processor() override;

    //==============================================================================
    const juce::String getName() const override { return name; }
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    void reset() override = 0;
    /** Does a part of what reset() does, about a steady 64-sample block's work, and tells whether
        the node is now in the state reset() gives; each call goes on where the last one stopped.
        Called while the node rests unplayed, so a reset that costs much is spread ahead of need;
        one that costs little is done at once. Audio lock held. */
    virtual bool resetPart()
    {
        reset();
        return true;
    }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    using juce::AudioProcessor::processBlock;

    //==============================================================================
    virtual void setName (const juce::String& newName) { name = newName; }
    virtual void setTag (const juce::String& newTag);
    virtual void loadPresetXml (juce::XmlElement* processorElement,
                                std::function<bool (juce::AudioProcessorParameter*)> filter);

    /** One node parameter as a preset element sets it: a normalised value, or what a mapping of
        host parameters gives. Fixed once prepared: any thread may apply it (applyPresetSettings),
        and what a thread keeps of its applies it keeps apart (Memory). */
    struct PresetSetting
    {
        juce::AudioProcessorParameter* target = nullptr;
        float value = 0.0f;
        std::optional<ConfigurableParamMapper::Mapping> mapping;
        // The node whose parameter it is: a node's settings lie next to each other.
        Processor* node = nullptr;
        // Where some document of its kind maps the target: the mapper made for it at start, and
        // what applying the document switches it to (the mapper's copy of `mapping`, or null).
        ConfigurableParamMapper* mapper = nullptr;
        const ConfigurableParamMapper::Mapping* switchTo = nullptr;

        /** What the audio thread keeps of its last apply of a mapped setting, so that a document
            applied again in a mode's block converts nothing for what has not moved: the mapping's
            evaluation and, for a plain float target, the value last asked of it with the plain
            value it then held (as bits). A value the parameter snaps reads back otherwise than it
            was set, and must not count as changed every block. */
        struct Memory
        {
            std::optional<ConfigurableParamMapper::Mapping::Memory> mapping;
            float lastAsked = std::numeric_limits<float>::quiet_NaN();
            std::uint32_t lastHeldPlain = 0;
        };

        // Whether a value the target holds already must still be told: its node acts on a repeat.
        bool repeatsAct = true;
        // The target when it is exactly a juce::AudioParameterFloat, else null: its plain value is
        // compared as stored, since converting it back costs a skewed range's power function per
        // setting and block.
        const juce::AudioParameterFloat* plainTarget = nullptr;
        // For a fixed value and a plain float target: the plain value setting it stores, as bits.
        std::uint32_t valuePlainBits = 0;
        // The target when it stores a whole number (a choice, an integer), else null; one of the
        // two typed pointers reads the number it holds without a conversion.
        const juce::RangedAudioParameter* wholeTarget = nullptr;
        const juce::AudioParameterChoice* choiceTarget = nullptr;
        const juce::AudioParameterInt* intTarget = nullptr;
        // The whole number `value` stores, for a fixed value.
        float valueWhole = 0.0f;
        // The target when it stores the normalised value itself (a switch), else null.
        const juce::AudioParameterBool* switchTarget = nullptr;
    };

    /** Appends what loadPresetXml sets from that element (every parameter), in its order, prepared
        to be applied without allocating; leaves out what a load would refuse or take from the
        node's previous state (a text that is no value, a mapping that does not compile). */
    void preparePresetXml (const juce::XmlElement& processorElement, std::vector<PresetSetting>& settings);

    /** A memory for each of the settings, in their order, for the one thread that keeps it.
        Allocates. */
    static std::vector<PresetSetting::Memory> makeMemory (const std::vector<PresetSetting>& settings);

    /** Sets each of the settings [first, last) in order as a load does, each node's settings in a
        row as one setting run of that node; no heap operation of its own, no lock but the audio
        lock below. A setting's listeners are told even where its value stays, as a load of the
        document tells them (a graph switched on again restarts its nodes), unless none of them acts
        on a repeat (PresetSetting::repeatsAct, actsOnRepeatedValueNow); a kind of parameter that
        does not show that its stored value stays is always told.
        `audioMemory`: on the audio thread, its memory of these settings (makeMemory); the runs
        then end together once every setting is told, under one hold of the owner's audio lock.
        Null on any other thread, where each run ends on its own: an end that designs there
        allocates, which it may not do under the audio lock. */
    static void applyPresetSettings (const std::vector<PresetSetting>& settings, size_t first, size_t last,
                                     std::vector<PresetSetting::Memory>* audioMemory) noexcept;

    /** All of them, off the audio thread. */
    static void applyPresetSettings (const std::vector<PresetSetting>& settings) noexcept
    {
        applyPresetSettings (settings, 0, settings.size(), nullptr);
    }

    /** Gives every target that one of the documents maps its mapper now, holding each document's
        mapping of it, so that applying a document's settings switches the mappers without
        allocating (PresetSetting::mapper, switchMappers). Allocates: before audio runs. */
    static void prepareSwitchedMappers (std::vector<std::vector<PresetSetting>*> documents);

    /** What a load of the document the settings were prepared from leaves besides the values and
        the mappers' switches, once those are applied (applyPresetSettings): the mappers' shapes
        shown, and each of `nodes` (those the document names) told that the document has loaded.
        Tells no target. Allocates: never on a real-time thread. */
    static void showPresetMappings (const std::vector<PresetSetting>& settings, const std::vector<Processor*>& nodes);

    /** Whether the node passes its audio on untouched and its settings change only what an editor
        shows (a meter, an analyser): a document applied on the audio thread sets them a block
        after the settings that are heard. */
    virtual bool onlyShows() const noexcept { return false; }

    /** Whether telling the parameter's listeners the value it already holds still does something
        that is heard (a restart, a redesign, a fade). A document applied on the audio thread leaves
        a setting that keeps its value untold only where this says no: a node whose listeners take
        a repeat as nothing says so. Asked when a document is prepared. */
    virtual bool actsOnRepeatedValue (int parameterIndex) const noexcept
    {
        juce::ignoreUnused (parameterIndex);
        return true;
    }

    /** For a parameter that acts on a repeat: whether telling it the value it holds would do
        anything now (a hold it restarts may not be running). Asked on the audio thread as a
        document is applied there, without a lock: an answer gone stale by a change on another
        thread may only tell a repeat that does nothing, or leave untold a restart of what that
        change has just begun. */
    virtual bool actsOnRepeatedValueNow (int parameterIndex) const noexcept
    {
        juce::ignoreUnused (parameterIndex);
        return true;
    }

    /** Brackets the settings a document or preset gives this node at once, on the calling thread
        (a thread may nest them; another thread's changes meanwhile are not part of the run). A node
        whose every parameter change redoes costly work may do it once when the run ends, provided
        the node then stands, and sounds, exactly as the changes one by one would leave it.
        Real-time safe; any thread. */
    virtual void beginSettingRun() noexcept {}
    virtual void endSettingRun() noexcept {}

    /** The child nodes in place: a view valid until the children change. Walks made on the
        audio thread use it, since it builds nothing. */
    struct Children
    {
        Processor* const* first = nullptr;
        int count = 0;

        Processor* const* begin() const noexcept { return first; }
        Processor* const* end() const noexcept { return first + count; }
    };

    virtual Children getChildNodes() noexcept { return {}; }

    /** The child nodes as an array of their own, for callers that keep or change the list. */
    virtual juce::Array<Processor*> getChildren();
    virtual void setPositionInfo (const juce::AudioPlayHead::PositionInfo& position);
    /** Whether the position does anything for this node or a node it holds: a graph passes it on
        only to such children and to graphs below, since it is called for every block. A node that
        overrides setPositionInfo answers true; the base asks the children. */
    virtual bool followsPosition() noexcept;
    virtual void setPluginProcessor (NodeOwner* owner, bool recursive);

    /** What the node's next block would do, as far as the node knows without running it. The
        parent graph leaves out work whose outcome is already known, so a node answers only what
        holds exactly, for the output channels and for every bit of state the block would move
        (pending parameter changes and running ramps included). */
    enum class Forecast
    {
        unknown,        ///< the block has to run
        unchanged,      ///< the output channels keep the input of the same channels; no state moves
        silent,         ///< the output channels become zeros whatever the input; no state moves
        silentOnSilence ///< all-zero input gives all-zero output channels; no state moves
    };

    /** Asked on the audio thread before each block, with the audio lock held. */
    virtual Forecast forecastNextBlock() const noexcept { return Forecast::unknown; }

    /** Whether the node's block only reads its channels and leaves every sample as it was, so that
        its outputs are its inputs (a meter, an analyser): its graph may then hand it the channels
        of the node it reads where they lie, instead of a copy, and let the node's readers read
        those. Asked when the graph plans its rendering. */
    virtual bool readsOnly() const noexcept { return false; }

    /** Whether the node may have left the state its reset gives: it processed a block, one of its
        parameters changed, or it was prepared, since the last reset its graph gave it. A node that
        was not touched is already clean, so its graph leaves its reset out. Any thread. */
    bool isTouchedSinceReset() const noexcept { return touchedSinceReset.load (std::memory_order_relaxed); }
    void markTouched() noexcept { touchedSinceReset.store (true, std::memory_order_relaxed); }
    /** Clears the mark and tells whether it was set; cleared before the reset it leads to, so a
        change that lands during that reset marks the node again. */
    bool takeTouched() noexcept { return touchedSinceReset.exchange (false, std::memory_order_relaxed); }

    /** Read by the node, module and graph tests to check which document reaches a node. */
    const juce::String& getTag() const noexcept { return tag; }
    NodeOwner* getPluginProcessor() const noexcept { return pluginProcessor; }
    juce::uint32 getNodeID() const noexcept { return nodeID; }
    void setNodeID (juce::uint32 newID) noexcept { nodeID = newID; }
    int getNumInputBusesDeclared() const noexcept { return numInputBuses; }
    int getNumOutputBusesDeclared() const noexcept { return numOutputBuses; }

    void setParameterEnabled (int parameterIndex, bool enabled);
    /** Read by the node tests to check which parameters a setting disables. */
    bool isParameterEnabled (int parameterIndex) const;

    void addNodeListener (Listener* listener) { nodeListeners.add (listener); }
    void removeNodeListener (Listener* listener) { nodeListeners.remove (listener); }

    /** The mapper the parameter follows, or null. Read by the document and graph tests. */
    ConfigurableParamMapper* getParamMapper (int parameterIndex) const;

    /** Depth first, each node before its descendants, following getChildren(). */
    template <typename Function> void forEachContainedProcessor (Function&& f)
    {
        f (*this);

        for (auto* child : getChildren())
            child->forEachContainedProcessor (f);
    }

    template <typename Function> void forEachProcessorWithTag (const juce::String& tagToFind, Function&& f)
    {
        forEachContainedProcessor (
            [&] (Processor& node)
            {
                if (node.getTag() == tagToFind)
                    f (node);
            });
    }

    /** Locks the owning plug-in's audio lock for its lifetime; nothing while the node has no owner
        yet, or when this thread holds the lock through an outer scope already. */
    class ScopedAudioLock
    {
    public:
        explicit ScopedAudioLock (const Processor& node);
        /** The owner's lock itself, for the owner's own block. */
        explicit ScopedAudioLock (NodeOwner& owner);
        ~ScopedAudioLock();

    private:
        NodeOwner* owner; // null when nothing was entered: no owner, or the lock held already
        JUCE_DECLARE_NON_COPYABLE (ScopedAudioLock)
    };

    const juce::CriticalSection* getAudioLock() const noexcept;

protected:
    /** Hands the parameter to the node (which owns it from now on) and returns it for caching. */
    template <typename ParameterType> ParameterType* addOwnedParameter (std::unique_ptr<ParameterType> parameter)
    {
        auto* raw = parameter.get();
        addParameter (parameter.release());
        return raw;
    }

    juce::uint32 nodeID = 0;
    NodeOwner* pluginProcessor = nullptr;
    std::vector<std::unique_ptr<ConfigurableParamMapper>> paramMappers;
    juce::String name{"KWFX processor"};
    juce::String tag;
    const int numInputBuses;
    const int numOutputBuses;
    juce::ListenerList<Listener> nodeListeners;
    juce::Array<bool> parameterEnabled;

private:
    /** Records how the setting's target stores its value and whether a repeat must be told. */
    void describeTarget (PresetSetting& setting) const;

    // A new node has never been reset.
    std::atomic<bool> touchedSinceReset{true};

    static BusesProperties makeBuses (int numInputBuses, int numOutputBuses);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};
} // namespace kwfx
