#pragma once

#include "dsp/Graph.h"
#include "modules/Module.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace kwfx
{
class Compressor;
class FFTDisplay;
class Gain;
class IIRFilter;
} // namespace kwfx

/** The Tone module's object: builds the module's nodes (high- and low-pass pre-filters, ten
    equaliser bands, the analyser, the air exciter and the trim) into "ToneModule.graph", drives the pre-filters from
   the LPF and HPF host parameters on the thread that changed them, and relays every filter's change message to the EQ
   curve view. */
class ToneModule : public Module,
                   public juce::AudioProcessorParameter::Listener,
                   public juce::ChangeListener,
                   private juce::AsyncUpdater
{
public:
    static constexpr int numBands = 10;
    static constexpr int numBandControls = 5; // Sub, Low, Mid, HiMid, High

    ToneModule() = default;

    /** Stops relaying; the module's filters (owned by the graph, which outlives the module in the
        processor) stop reporting to it. */
    ~ToneModule() override;

    /** Stops relaying and drops a push not yet made; the processor calls it while it holds the
        message thread, before its parts go. */
    void detach() override;

    /** Declares the module's host parameters, in host order: each band's gain then frequency (Sub,
        Low, Mid, HiMid, High), the LPF and HPF frequencies and slopes (which this module follows),
        then Air; the bands and Air join `mappable` in that order. The processor whose state restores
        the half-octave push stays out of becomes `stateOwner`. Korvo Pro and Korvo Tone both call it. */
    void setupParameters (Layout& layout, juce::Array<juce::RangedAudioParameter*>& mappable,
                          const DulpAudioProcessor& owner) override;

    /** Builds "ToneModule.graph" (one stereo input bus) and the module's nodes in it, and sets the
        pre-filters from the parameters. */
    void setupGraph() override;

    ModuleGraphList getGraphs() const override { return {graph}; }
    const char* getTag() const override { return "Tone"; }
    juce::AudioProcessorParameter::Listener* getParameterListener() noexcept override { return this; }

    /** Applies the LPF, HPF and slope parameters to the pre-filters; -1 when none changed. Moving
        one frequency within half an octave of the other pushes the other away, on the message
        thread (see handleAsyncUpdate). A change on any other thread posts nothing: it leaves a
        flag for deliverAudioThreadSignals. */
    void updateHPFLPF (int changedParameterIndex);

    /** Relays what the module's filters flagged on other threads and makes a push they asked for.
        The processor's timer calls it on the message thread. */
    void deliverAudioThreadSignals() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** A change of one of the module's filters: relayed on the module's broadcaster. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Where the EQ curve view listens: one asynchronous, coalesced message per burst of filter
        changes. */
    juce::ChangeBroadcaster& getChangeBroadcaster() noexcept { return changeRelay; }

    // Set when the host parameters are declared; the module listens to the LPF, HPF and slopes.
    juce::AudioParameterFloat* paramToneBandGain[numBandControls] = {};
    juce::AudioParameterFloat* paramToneBandFreq[numBandControls] = {};
    juce::AudioParameterFloat* paramToneLPF = nullptr;
    juce::AudioParameterFloat* paramToneHPF = nullptr;
    juce::AudioParameterChoice* paramToneLPFSlope = nullptr;
    juce::AudioParameterChoice* paramToneHPFSlope = nullptr;
    juce::AudioParameterFloat* paramExciterGain = nullptr;

    // The nodes, valid once setupGraph has run.
    // The graph and its nodes, valid once setupGraph has run: the editor reads the bands and the
    // analyser, the Tone tests and lock probes the rest.
    kwfx::Graph* graph = nullptr; // "ToneModule.graph"
    kwfx::IIRFilter* tonePreHPF = nullptr;
    kwfx::IIRFilter* tonePreLPF = nullptr;
    kwfx::Graph* toneGraph = nullptr;
    kwfx::IIRFilter* eqBands[numBands] = {};
    kwfx::FFTDisplay* eqFFTDisplay = nullptr;
    kwfx::Graph* exciterGraph = nullptr;
    kwfx::Gain* exciterGain = nullptr;
    kwfx::IIRFilter* exciterFilterA = nullptr;
    kwfx::IIRFilter* exciterFilterB = nullptr;
    kwfx::Compressor* exciterCompressorC = nullptr;
    kwfx::Compressor* exciterCompressorD = nullptr;
    kwfx::Compressor* exciterCompressorE = nullptr;
    kwfx::Gain* toneTrimGain = nullptr;

    /** The number of dB per octave a slope choice stands for ("6", "12", "24" or "48"). */
    static int slopeFromChoice (const juce::AudioParameterChoice& choice);

private:
    /** The half-octave push. It runs on the message thread rather than inside the change that
        caused it: a plug-in wrapper does not pass on a parameter change made while the host is
        setting another one (JUCE's VST3 wrapper drops it), so a push made there would never
        reach the host, and the host's value and the saved state would disagree. */
    void handleAsyncUpdate() override;

    void applyPreFilter (kwfx::IIRFilter& filter, const juce::AudioParameterFloat& frequency,
                         const juce::AudioParameterChoice& slopeChoice, bool open);
    void pushApart (bool hpfMoved);

    juce::ChangeBroadcaster changeRelay;

    enum MovedFilter
    {
        noneMoved = 0,
        lpfMoved,
        hpfMoved
    };

    /** Which pre-filter frequency moved last; the push that follows keeps that one in place. */
    std::atomic<int> lastMoved{noneMoved};
    /** The owner's restore count when the push was asked for: a restore in between makes it stale. */
    std::atomic<juce::uint32> pushRequestedAtRestore{0};
    /** A push asked for off the message thread. */
    std::atomic<bool> pushDue{false};

public:
    /** The processor whose host-state and preset restores the push stays out of: restored values
        are applied as they were saved. Read by the Tone graph tests. */
    const DulpAudioProcessor* stateOwner = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToneModule)
};
