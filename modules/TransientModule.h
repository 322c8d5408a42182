#pragma once

#include "dsp/GainNodes.h"
#include "dsp/Graph.h"
#include "dsp/TransientShaper.h"
#include "modules/Module.h"
#include "modules/TransientDisplayParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The Dynamics module's transient stage: the transient shaper, the node its display reads its
    settings from, and the trim. The shaper follows the two host controls through the documents'
    mappers, so the stage has no reaction of its own. Owns nothing once its graph has been added to
    its user's graph. */
class TransientModule : public Module
{
public:
    /** Declares "Transient" then "Transient Shape" (both signed, -1 to 1), mappable in that order. */
    void setupParameters (Layout& layout, juce::Array<juce::RangedAudioParameter*>& mappable,
                          const DulpAudioProcessor& owner) override;

    /** Builds "TransientModule.graph" (one stereo input bus) and its nodes. */
    void setupGraph() override;

    ModuleGraphList getGraphs() const override { return {graph}; }
    const char* getTag() const override { return "Dynamics"; }

    // The graph and the nodes the editor and the module tests read, valid once setupGraph has run.
    kwfx::Graph* graph = nullptr; // "TransientModule.graph"
    kwfx::TransientShaper* transientShaper = nullptr;
    TransientDisplayParameters* transientDisplayParams = nullptr;
    kwfx::Gain* transientTrimGain = nullptr;

    // Set when the host parameters are declared; the parameter state owns them.
    juce::AudioParameterFloat* paramTransient = nullptr;
    juce::AudioParameterFloat* paramTransientShape = nullptr;
};
