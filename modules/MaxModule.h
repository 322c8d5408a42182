#pragma once

#include "dsp/Graph.h"

/** The Max module: builds its multiband graph and its soft-clipper graph, and keeps the host
    crossover controls and the crossover node in step. Owns nothing once its graphs have been
    added to its user's graph. */
class MaxModule : public juce::AudioProcessorParameter::Listener, public kwfx::Processor::Listener
{
public:
    MaxModule() = default;

    /** Builds "MaxModule.graph" and "MaxModule.softClipperGraph"; the caller adds and tags them. */
    void setupGraph();

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void onBackgroundPresetLoaded() override;

    kwfx::Graph* graph = nullptr;            // "MaxModule.graph"
    kwfx::Graph* softClipperGraph = nullptr; // "MaxModule.softClipperGraph"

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
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MaxModule)
};

/** A crossover frequency's text: one decimal below 100 Hz when allowed ("88.3"), kilohertz from
    1000 Hz with two decimals below 10 kHz when allowed ("2.50k") or one ("12.5k"), else whole hertz. */
juce::String crossoverFreqToString (float value, bool allowDecimalBelow100, bool allowTwoDecimalsBelow10k);

/** The texts of the host's low and high crossover controls. */
juce::String lowCrossoverFreqToString (float value, int maximumLength);
juce::String highCrossoverFreqToString (float value, int maximumLength);
