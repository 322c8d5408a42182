#pragma once

#include "dsp/Graph.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The Saturate module has no object of its own: its graph is built into the graph the processor
    gives it ("saturateModule.graph", one stereo input bus), which the caller names, adds and tags. */
namespace SaturateModule
{
void buildGraph (kwfx::Graph& moduleGraph);

/** The module's host parameters, owned by the parameter state. */
struct Parameters
{
    juce::AudioParameterFloat* saturation = nullptr;
    juce::AudioParameterFloat* character = nullptr;
};

/** Declares "Saturation" then "Saturation Character" (signed), both mappable in that order; every
    product that sells the module calls it. */
Parameters setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                            juce::Array<juce::RangedAudioParameter*>& mappable);
} // namespace SaturateModule
