#pragma once

#include "dsp/GainNodes.h"
#include "dsp/GainReductionCalculator.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/MultiProcessor.h"
#include "dsp/VolumeMeter.h"
#include "dsp/Waveshaper.h"
#include "modules/Module.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The Saturate module: three waveshapers in series or parallel, two tone filters in series and the
    trim, with a side path that meters the reduction the waveshapers make. Every node follows the
    two host controls through the current mode's documents, so the module has no reaction of its
    own. Owns nothing once its graph has been added to its user's graph. */
class SaturateModule : public Module
{
public:
    /** Declares "Saturation" then "Saturation Character" (signed), both mappable in that order. */
    void setupParameters (Layout& layout, juce::Array<juce::RangedAudioParameter*>& mappable,
                          const DulpAudioProcessor& owner) override;

    /** Builds "saturateModule.graph" (one stereo input bus) and its nodes. */
    void setupGraph() override;

    ModuleGraphList getGraphs() const override { return {graph}; }
    const char* getTag() const override { return "Saturate"; }

    // The graph and the nodes the editor and the module tests read, valid once setupGraph has run.
    kwfx::Graph* graph = nullptr; // "saturateModule.graph"
    kwfx::MultiProcessor<kwfx::Waveshaper, 3>* multiWaveshaper = nullptr;
    kwfx::GainReductionCalculator* saturationGainReductionCalculator = nullptr;
    kwfx::VolumeMeter* satInputMeter = nullptr;
    kwfx::VolumeMeter* saturationMeter = nullptr;
    kwfx::IIRFilter* toneFilter[2] = {nullptr, nullptr};
    kwfx::Gain* satTrimGain = nullptr;

    // Set when the host parameters are declared; the parameter state owns them.
    juce::AudioParameterFloat* paramSaturation = nullptr;
    juce::AudioParameterFloat* paramSaturationCharacter = nullptr;
};
