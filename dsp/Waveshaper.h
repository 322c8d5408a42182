#pragma once

#include "bridge/LinearRamp.h"
#include "dsp/Processor.h"

#include <atomic>

namespace kwfx
{
/** A stereo static waveshaper: a pre gain drives one of four curves whose knee or hardness the
    shape sets, followed by a post gain and a wet/dry blend. */
class Waveshaper : public Processor, public juce::AudioProcessorParameter::Listener
{
public:
    /** The choice indices of the `type` parameter. */
    enum Curve
    {
        off = 0,
        hardClip = 1,
        cubic = 2,
        arctan = 3,
        tanh = 4
    };

    Waveshaper();
    ~Waveshaper() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    // A change raises a flag the next block takes, retargeting ramps where they go already.
    bool actsOnRepeatedValue (int) const noexcept override { return false; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioParameterChoice& getTypeParameter() const noexcept { return *type; }

    /** The curve itself, f(u), for a shape already limited to [0, 1]; what the node applies per
        sample (through the vectorised form of the same approximations). */
    static float shapeSample (int curve, float shape, float u) noexcept;

private:
    enum RampIndex
    {
        preGainRamp = 0,
        shapeRamp,
        postGainRamp,
        wetMixRamp,
        numRamps
    };

    float rampTarget (int rampIndex) const noexcept;
    void takeParameterChanges() noexcept;
    bool anyRampMoving() const noexcept;

    juce::AudioParameterChoice* type = nullptr;
    juce::AudioParameterFloat* rampedParameters[numRamps] = {};

    double sampleRate = 0.0;
    LinearRamp ramps[numRamps];

    // Parameters change on any thread; the audio path takes the new targets at its next block, so
    // the ramps are only ever touched by processing, prepare and reset.
    std::atomic<bool> parametersChanged{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Waveshaper)
};
} // namespace kwfx
