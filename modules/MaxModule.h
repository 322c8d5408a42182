#pragma once

#include "dsp/Graph.h"
#include "modules/Module.h"

#include <array>
#include <atomic>

namespace kwfx
{
class Crossover;
class DoubleDynamics;
class DryWetMixer;
class Gain;
class VolumeMeter;
class Waveshaper;
} // namespace kwfx

class DulpAudioProcessor;

/** The Max module: builds its multiband graph and its soft-clipper graph, and keeps the host
    crossover controls and the crossover node in step. Owns nothing once its graphs have been
    added to its user's graph. */
class MaxModule : public Module,
                  public juce::AudioProcessorParameter::Listener,
                  public kwfx::Processor::Listener,
                  private juce::AsyncUpdater
{
public:
    MaxModule() = default;
    ~MaxModule() override;

    /** Drops a copy of the crossovers not yet made; the processor calls it while it holds the
        message thread, before its parts go. */
    void detach() override;

    /** Builds "MaxModule.graph" and "MaxModule.softClipperGraph", the clipper after the bands. */
    void setupGraph() override;

    ModuleGraphList getGraphs() const override { return {graph, softClipperGraph}; }
    const char* getTag() const override { return "Max"; }
    juce::AudioProcessorParameter::Listener* getParameterListener() noexcept override { return this; }

    /** Declares the module's host parameters in host order (Multi, Max, the three band amounts, the
        two crossovers, the clipper character), the five amounts mappable; this module listens to
        Multi and the crossovers. Every product that sells the module calls it; the copy of a mode's
        crossovers to the host stays out of `owner`'s restores. */
    void setupParameters (Layout& layout, juce::Array<juce::RangedAudioParameter*>& mappable,
                          const DulpAudioProcessor& owner) override;

    /** Registers with `processor` the load of the clipper document of the stored "Maximize
        Character" choice, from the product's names for Off, Soft and Hard (a choice outside them
        loads nothing), compiled to be in force from the block after a change on a real-time thread
        (DulpAudioProcessor::addDocumentLoad); returns its handle. */
    int addClipCharacterLoad (DulpAudioProcessor& processor, const char* const (&clipPresetNames)[3]);

    /** The stored "Maximize Character" choice, or -1 before the parameter exists. */
    int getClipCharacter() const noexcept { return paramMaxCharacter != nullptr ? paramMaxCharacter->getIndex() : -1; }

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    /** A mode's background preset moved the crossover node: its frequencies are copied to the host controls on
        the message thread (see handleAsyncUpdate); loaded on another thread, the controls hold them
        at once and are told on the message thread. While a state is restored the host controls hold
        the saved frequencies instead, and the node takes them back. */
    void onBackgroundPresetLoaded() override;

    /** Makes a copy that a thread other than the message thread asked for. The processor's timer
        calls it on the message thread. */
    void deliverAudioThreadSignals() override;

    // The graph and its nodes, valid once setupGraph has run: the editor reads the meters, the Max
    // tests the rest.
    kwfx::Graph* graph = nullptr; // "MaxModule.graph"
    kwfx::Graph* multibandGraph = nullptr;
    kwfx::Crossover* crossover = nullptr;
    kwfx::DoubleDynamics* dynLow = nullptr;
    kwfx::DoubleDynamics* dynMid = nullptr;
    kwfx::DoubleDynamics* dynHigh = nullptr;
    /** Low down, low up, mid down, mid up, high down, high up: what the editor's Max meters read. */
    std::array<kwfx::VolumeMeter*, 6> bandMeters{};
    kwfx::DryWetMixer* maxDryWetMixer = nullptr;
    kwfx::DoubleDynamics* limiter1 = nullptr;
    kwfx::DoubleDynamics* limiter2 = nullptr;
    kwfx::Gain* maxTrimGain = nullptr;
    kwfx::Graph* softClipperGraph = nullptr; // "MaxModule.softClipperGraph"
    kwfx::Waveshaper* softClipper = nullptr;

    // Set when the host parameters are declared; the module listens to Multi and the crossovers.
    juce::AudioParameterFloat* paramMulti = nullptr;
    juce::AudioParameterFloat* paramMax = nullptr;
    juce::AudioParameterFloat* paramLowAmount = nullptr;
    juce::AudioParameterFloat* paramMidAmount = nullptr;
    juce::AudioParameterFloat* paramHighAmount = nullptr;
    juce::AudioParameterFloat* paramLowCrossover = nullptr;
    juce::AudioParameterFloat* paramHighCrossover = nullptr;
    juce::AudioParameterChoice* paramMaxCharacter = nullptr;

private:
    /** The copy of the crossover node's frequencies to the host controls. It runs on the message
        thread rather than inside the mode change that caused it: a plug-in wrapper does not pass on
        a parameter change made while the host is setting another one (JUCE's VST3 wrapper drops
        it), so a copy made there would never reach the host, and the host's crossovers and the
        saved state would disagree with what plays. */
    void handleAsyncUpdate() override;
    void copyCrossoversToHost();
    /** A host crossover to the node, noting whether a background preset yet to be told will set it. */
    void forwardHostCrossover (juce::AudioParameterFloat& node, juce::AudioParameterFloat& host,
                               std::atomic<bool>& hostOver) noexcept;
    /** Off the message thread: the host controls hold the node's frequencies untold, and the
        timer's copy tells them. */
    void holdCrossoversUntold (juce::uint32 restores) noexcept;

    /** Hears one of the crossover node's frequencies move, which a mode's background preset put in
        force off the message thread's load does without a load. */
    struct CrossoverNodeListener final : juce::AudioProcessorParameter::Listener
    {
        CrossoverNodeListener (MaxModule& owner, bool isHigh) : module (owner), high (isHigh) {}
        void parameterValueChanged (int, float) override;
        void parameterGestureChanged (int, bool) override {}
        MaxModule& module;
        const bool high;
    };
    CrossoverNodeListener lowNodeListener{*this, false}, highNodeListener{*this, true};

    /** The processor whose restores a pending copy stays out of: restored values stand as saved. */
    const DulpAudioProcessor* stateOwner = nullptr;
    /** The owner's restore count when the copy was asked for. */
    std::atomic<juce::uint32> copyRequestedAtRestore{0};
    /** A copy asked for off the message thread. */
    std::atomic<bool> copyDue{false};
    /** A crossover the host control holds, but nobody has been told yet: the copy tells it unless a
        notified change (the host's) came first. */
    std::atomic<bool> lowUntold{false}, highUntold{false};
    /** The host set a crossover after a mode's background preset was put in force and before it
        was told: the node takes the host's value back when the background preset sets it; its
        load ends the flag, which a value the background preset keeps never reaches. */
    std::atomic<bool> lowHostOver{false}, highHostOver{false};

    // The thread that is copying the crossover frequencies of a mode's background preset to the host controls, so
    // the host-to-node path does not write them back on that thread; a host change arriving on
    // another thread meanwhile still reaches the crossover.
    std::atomic<juce::Thread::ThreadID> crossoverCopyThread{nullptr};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MaxModule)
};

/** A crossover frequency's text: one decimal below 100 Hz when allowed ("88.3"), kilohertz from
    1000 Hz with two decimals below 10 kHz when allowed ("2.50k") or one ("12.5k"), else whole hertz. */
juce::String crossoverFreqToString (float value, bool allowDecimalBelow100, bool allowTwoDecimalsBelow10k);

/** The texts of the host's low and high crossover controls. */
juce::String lowCrossoverFreqToString (float value, int maximumLength);
juce::String highCrossoverFreqToString (float value, int maximumLength);
