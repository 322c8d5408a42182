#pragma once

#include "dsp/Graph.h"

/** The Dynamics module's compressor stage and its sidechain ducking stage. Owns nothing: its graphs
    own their nodes, and the graph its user adds them to owns the graphs. */
struct CompressorModule
{
    /** Builds both stage graphs; the caller adds them to its graph and tags them. */
    void setupGraph();

    kwfx::Graph* graph = nullptr;          // "CompressorModule.graph"
    kwfx::Graph* sidechainGraph = nullptr; // "CompressorModule.sidechainGraph": main input, then the key

    // Set when the host parameters are declared.
    juce::RangedAudioParameter* paramComp = nullptr;
    juce::RangedAudioParameter* paramCompColor = nullptr;
    juce::RangedAudioParameter* paramSidechainAmount = nullptr;
};
