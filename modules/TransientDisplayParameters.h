#pragma once

#include "dsp/Processor.h"

/** The transient display's settings as a node, so that the Dynamics modes set them like any node
    parameter (by value or through a mapper). It sits unconnected in the transient stage's graph and
    passes no audio; the display reads its parameters. */
class TransientDisplayParameters : public kwfx::Processor
{
public:
    TransientDisplayParameters();

    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using kwfx::Processor::processBlock;
    bool readsOnly() const noexcept override { return true; }
    /** It only holds the display's settings: its blocks do nothing. */
    Forecast forecastNextBlock() const noexcept override { return Forecast::unchanged; }
    void reset() override {}
    // Only the display reads its parameters.
    bool actsOnRepeatedValue (int) const noexcept override { return false; }

    enum ScaleType
    {
        linear = 0,
        decibel = 1
    };

    juce::AudioParameterFloat* envTime = nullptr;
    juce::AudioParameterChoice* scaleType = nullptr;
    juce::AudioParameterBool* autoGainRange = nullptr;
    juce::AudioParameterFloat* gainMin = nullptr;
    juce::AudioParameterFloat* gainMax = nullptr;
    juce::AudioParameterFloat* gainSkew = nullptr;
    juce::AudioParameterFloat* lineWidth = nullptr;
    juce::AudioParameterFloat* circleRadius = nullptr;
    juce::AudioParameterInt* circleBlurRadius = nullptr;
    juce::AudioParameterFloat* circleOpacity = nullptr;
    juce::AudioParameterBool* showDebugBounds = nullptr;
    juce::AudioParameterBool* showDebugCircle = nullptr;
};
