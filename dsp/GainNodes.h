#pragma once

#include "bridge/LinearRamp.h"
#include "dsp/Processor.h"

#include <atomic>
#include <initializer_list>

namespace kwfx
{
/** What the ramped nodes share: the ramps' 10 ms length and the handover of parameter changes.

    A parameter change may come from any thread while a block runs, so the listener only raises a
    flag; the audio path reads the parameters and retargets its ramps at the start of the next
    block. Ramps are therefore only ever touched by the audio path (blocks, prepare, reset). */
class RampedNode : public Processor, public juce::AudioProcessorParameter::Listener
{
public:
    RampedNode (int numInputs, int numOutputs) : Processor (numInputs, numOutputs) {}
    ~RampedNode() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    // A change raises a flag the next block takes, retargeting ramps where they go already.
    bool actsOnRepeatedValue (int) const noexcept override { return false; }
    void parameterGestureChanged (int, bool) override {}

    /** Samples a gain-like ramp takes: floor(10 ms x rate); 0 until the first prepareToPlay. */
    static int rampLengthFor (double sampleRate) noexcept;

protected:
    /** Every parameter of a ramped node has a ramp; this is the one of the parameter at that index. */
    virtual LinearRamp& getRamp (int parameterIndex) noexcept = 0;

    /** What that ramp follows, from its parameter's current plain value. */
    virtual float getRampedValue (int parameterIndex) const noexcept = 0;

    /** Called at the start of each block: retargets the ramps if a parameter changed. */
    void takeParameterChanges() noexcept;

    /** Registers the node as listener of every parameter it has created. */
    void listenToParameters();

    /** The forecast of a node that multiplies its channels by these ramps: unchanged at unity,
        silent at zero, silent on silence at any other gain; unknown while a ramp moves or a
        parameter change waits for the next block. */
    Forecast forecastForGains (std::initializer_list<const LinearRamp*> ramps) const noexcept;

    double sampleRate = 0.0;

private:
    std::atomic<bool> parametersChanged{false};
};

/** A linear gain shown in decibels. */
class Gain : public RampedNode
{
public:
    Gain (float minimum, float maximum, float defaultValue);

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;

    juce::AudioParameterFloat& getGainParameter() const noexcept { return *gain; }
    Forecast forecastNextBlock() const noexcept override { return forecastForGains ({&ramp}); }

protected:
    LinearRamp& getRamp (int) noexcept override { return ramp; }
    float getRampedValue (int) const noexcept override;

private:
    juce::AudioParameterFloat* gain = nullptr;
    LinearRamp ramp{1.0f};
};

/** A gain set in decibels from -100 (silence) to 0. */
class GainDB : public RampedNode
{
public:
    GainDB();

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;

    /** Read by the gain and Mod graph tests to check the decibels set. */
    juce::AudioParameterFloat& getGainParameter() const noexcept { return *gainDecibels; }
    Forecast forecastNextBlock() const noexcept override { return forecastForGains ({&ramp}); }

    /** The factor a decibel value stands for: 0 at or below -100 dB. */
    static float decibelsToFactor (float decibels) noexcept;

protected:
    LinearRamp& getRamp (int) noexcept override { return ramp; }
    float getRampedValue (int) const noexcept override;

private:
    juce::AudioParameterFloat* gainDecibels = nullptr;
    LinearRamp ramp{1.0f};
};

/** Separate linear gains for the left and right channel. */
class StereoGain : public RampedNode
{
public:
    StereoGain();

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;

    juce::AudioParameterFloat& getGainParameter (int channel) const noexcept { return *gains[channel == 0 ? 0 : 1]; }
    Forecast forecastNextBlock() const noexcept override { return forecastForGains ({&ramps[0], &ramps[1]}); }

protected:
    LinearRamp& getRamp (int parameterIndex) noexcept override { return ramps[parameterIndex == 0 ? 0 : 1]; }
    float getRampedValue (int parameterIndex) const noexcept override;

private:
    juce::AudioParameterFloat* gains[2] = {};
    LinearRamp ramps[2]{LinearRamp{1.0f}, LinearRamp{1.0f}};
};

/** Crossfades from the dry input (bus 0) to the wet input (bus 1). */
class DryWetMixer : public RampedNode
{
public:
    DryWetMixer();

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;

    /** Silent on silence while the mix rests; never unchanged, since a non-finite wet sample
        would reach the output even at a mix of 0. */
    Forecast forecastNextBlock() const noexcept override;

protected:
    LinearRamp& getRamp (int) noexcept override { return ramp; }
    float getRampedValue (int) const noexcept override;

private:
    juce::AudioParameterFloat* wetMix = nullptr;
    LinearRamp ramp{1.0f};
};

/** Passes input bus 0 ("A"), input bus 1 ("B") or their product ("A * B"). */
class Multiplier : public Processor
{
public:
    enum OutputType
    {
        outputA = 0,
        outputB = 1,
        outputAB = 2
    };

    Multiplier();

    void prepareToPlay (double, int) override {}
    void reset() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;

    Forecast forecastNextBlock() const noexcept override { return Forecast::silentOnSilence; }
    // Its parameters are read per block.
    bool actsOnRepeatedValue (int) const noexcept override { return false; }

private:
    juce::AudioParameterChoice* outputType = nullptr;
};
} // namespace kwfx
