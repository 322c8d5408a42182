#pragma once

#include "dsp/Graph.h"

/** The Tone module's object: builds the module's nodes into the graph the processor gives it and
    drives the pre-filters from the LPF and HPF host parameters, on the thread that changed them. */
class ToneModule : public juce::AudioProcessorParameter::Listener
{
public:
    ToneModule() = default;

    /** Builds the module's nodes into "ToneModule.graph" (one stereo input bus); the caller names,
        adds and tags the graph. */
    void buildGraph (kwfx::Graph& moduleGraph);

    /** Applies the LPF, HPF and slope parameters to the pre-filters; -1 when none changed. */
    void updateHPFLPF (int changedParameterIndex);

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    kwfx::Graph* graph = nullptr; // "ToneModule.graph"

    // Set when the host parameters are declared; the module listens to the LPF, HPF and slopes.
    juce::AudioParameterFloat* paramToneBandGain[5] = {};
    juce::AudioParameterFloat* paramToneBandFreq[5] = {};
    juce::AudioParameterFloat* paramToneLPF = nullptr;
    juce::AudioParameterFloat* paramToneHPF = nullptr;
    juce::AudioParameterChoice* paramToneLPFSlope = nullptr;
    juce::AudioParameterChoice* paramToneHPFSlope = nullptr;
    juce::AudioParameterFloat* paramExciterGain = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToneModule)
};
