#pragma once

#include "dsp/Graph.h"

/** The Mod module: its graph and its four host controls. Owns nothing once its graph has been
    added to its user's graph. */
struct SfxModule
{
    /** Declares "paramMod", "paramDepth", "paramDrift" and "paramAnalog" in that order, appends
        each to `mappable` and keeps its pointer. */
    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                          juce::Array<juce::RangedAudioParameter*>& mappable);

    /** Builds "SfxModule.graph"; the caller adds it to its graph and tags it. */
    void setupGraph();

    kwfx::Graph* graph = nullptr; // "SfxModule.graph"

    juce::AudioParameterFloat* paramMod = nullptr;
    juce::AudioParameterFloat* paramDrift = nullptr;
    juce::AudioParameterFloat* paramDepth = nullptr;
    juce::AudioParameterFloat* paramAnalog = nullptr;
};
