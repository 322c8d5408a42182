#pragma once

#include "dsp/Chorus.h"
#include "dsp/GainNodes.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/Phaser.h"
#include "dsp/PitchDrifter.h"
#include "dsp/PitchShifter.h"
#include "dsp/Waveshaper.h"
#include "modules/ModOscilloscopeParameters.h"
#include "modules/Module.h"

/** The Mod module: chorus, doubler and phaser paths in parallel with the dry signal, a
    band-limited "telephone" colour over their sum, then a slow pitch drift. Every node parameter
    that follows the four host controls does so through the current mode's background preset, so
    the module has no reaction of its own. Its nodes answer to the tag "Sfx". Owns nothing once its
    graph has been added to its user's graph. */
struct SfxModule : public Module
{
    /** Declares "paramMod", "paramDepth", "paramDrift" and "paramAnalog" in that order, appends
        each to `mappable` and keeps its pointer. */
    void setupParameters (Layout& layout, juce::Array<juce::RangedAudioParameter*>& mappable,
                          const DulpAudioProcessor& owner) override;

    /** Builds "SfxModule.graph" and its 31 nodes. */
    void setupGraph() override;

    ModuleGraphList getGraphs() const override { return {graph}; }
    const char* getTag() const override { return "Sfx"; }

    // The graph and its nodes, valid once setupGraph has run: the editor reads the scope's
    // parameters, the Mod tests the rest.
    kwfx::Graph* graph = nullptr; // "SfxModule.graph"
    kwfx::Graph* sfxGraph = nullptr;

    kwfx::Graph* widenerGraph = nullptr;
    kwfx::PitchShifter* widenerPitch1 = nullptr;
    kwfx::PitchShifter* widenerPitch2 = nullptr;
    kwfx::StereoGain* widenerGain1 = nullptr;
    kwfx::StereoGain* widenerGain2 = nullptr;
    kwfx::IIRFilter* widenerLPF = nullptr;
    kwfx::Gain* widenerLevel = nullptr;

    kwfx::Graph* saturationGraph = nullptr;
    kwfx::Waveshaper* saturationWaveshaper = nullptr;
    kwfx::IIRFilter* saturationLPF = nullptr;
    kwfx::IIRFilter* saturationHPF = nullptr;
    kwfx::Gain* saturationLevel = nullptr;

    kwfx::Graph* chorusGraph = nullptr;
    kwfx::IIRFilter* chorusHPF = nullptr;
    kwfx::Chorus* chorus = nullptr;
    kwfx::Gain* chorusLevel = nullptr;

    kwfx::Graph* phaserGraph = nullptr;
    kwfx::Gain* phaserLevel = nullptr;
    kwfx::Phaser* phaser = nullptr;
    kwfx::Gain* phaserOutputGain = nullptr;

    kwfx::GainDB* sfxDryPath = nullptr;

    kwfx::Graph* telephoneGraph = nullptr;
    kwfx::Gain* telephoneWet = nullptr;
    kwfx::Gain* telephoneDry = nullptr;
    kwfx::IIRFilter* telephoneHPF = nullptr;
    kwfx::IIRFilter* telephoneLPF = nullptr;

    kwfx::PitchDrifter* pitchDrifter = nullptr;
    kwfx::Gain* sfxTrimGain = nullptr;
    ModOscilloscopeParameters* modOscilloscopeParameters = nullptr;

    juce::AudioParameterFloat* paramMod = nullptr;
    juce::AudioParameterFloat* paramDrift = nullptr;
    juce::AudioParameterFloat* paramDepth = nullptr;
    juce::AudioParameterFloat* paramAnalog = nullptr;
};
