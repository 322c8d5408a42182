#pragma once

#include "dsp/Graph.h"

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

/** The Max module: builds its multiband graph and its soft-clipper graph, and keeps the host
    crossover controls and the crossover node in step. Owns nothing once its graphs have been
    added to its user's graph. */
class MaxModule : public juce::AudioProcessorParameter::Listener, public kwfx::Processor::Listener
{
public:
    MaxModule() = default;
    ~MaxModule() override;

    /** Builds "MaxModule.graph" and "MaxModule.softClipperGraph"; the caller adds and tags them. */
    void setupGraph();

    /** Declares the module's host parameters in host order (Multi, Max, the three band amounts, the
        two crossovers, the clipper character), the five amounts mappable; this module listens to
        Multi and the crossovers. Every product that sells the module calls it. */
    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                          juce::Array<juce::RangedAudioParameter*>& mappable);

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void onBackgroundPresetLoaded() override;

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
    // The thread that is copying a mode document's crossover frequencies to the host controls, so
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
