#pragma once

#include "dsp/Graph.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The Dynamics module's transient stage has no object of its own: its nodes are built into the
    graph the processor gives it ("TransientModule.graph", one stereo input bus), which the caller
    names, adds and tags. */
namespace TransientModule
{
void buildGraph (kwfx::Graph& moduleGraph);

/** The stage's host parameters, owned by the parameter state. */
struct Parameters
{
    juce::AudioParameterFloat* transient = nullptr;
    juce::AudioParameterFloat* shape = nullptr;
};

/** Declares "Transient" then "Transient Shape" (both signed, -1 to 1), mappable in that order; every
    product that sells the stage calls it. */
Parameters setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                            juce::Array<juce::RangedAudioParameter*>& mappable);
} // namespace TransientModule
