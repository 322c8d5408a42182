/*
 * Gain stages that smooth parameter changes through one linear ramp per parameter, plus a
 * two-input crossfader and a bus multiplier. A parameter listener only raises an atomic flag. Each
 * block first calls takeParameterChanges, which retargets the ramps from the parameters' current
 * values, and then applies the ramps to the channels. prepareToPlay sets the ramp lengths from the
 * sample rate, and reset then snaps every ramp to its parameter, so no fade follows a preparation.
 * forecastForGains reports unknown while any ramp moves or a change waits, so callers can skip
 * work only on settled gains.
 */
#include "dsp/GainNodes.h"

#include "dsp/AtomicFlag.h"
#include "dsp/Decibels.h"
#include "dsp/ParameterText.h"

#include <cmath>

namespace kwfx
{
namespace
{
// Shared ramp time of 10 ms; at 48 kHz that is 480 samples.
constexpr double rampSeconds = 0.01;
} // namespace

//==============================================================================
RampedNode::~RampedNode()
{
    // Undoes listenToParameters for each parameter, so no change notification reaches a node being
    // destroyed.
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

int RampedNode::rampLengthFor (double rate) noexcept { return LinearRamp::lengthFor (rate, rampSeconds); }

void RampedNode::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    // Each parameter index has its own ramp through getRamp, so this bound resets every ramp once;
    // for StereoGain it resets both.
    for (int i = 0; i < getParameters().size(); ++i)
        getRamp (i).reset (sampleRate, rampSeconds);

    // Runs after the lengths are set, so the snap uses the new rate; any fade running before the
    // preparation ends at once.
    reset();
}

void RampedNode::reset()
{
    // Cleared first because the loop below already takes the current values; a flag left raised
    // would only retarget ramps to where they already are.
    parametersChanged = false;

    for (int i = 0; i < getParameters().size(); ++i)
        getRamp (i).setCurrentAndTargetValue (getRampedValue (i));
}

void RampedNode::parameterValueChanged (int parameterIndex, float)
{
    // Indices outside the node's list are ignored; any valid index raises the single shared flag,
    // so one retarget covers changes to every parameter.
    if (juce::isPositiveAndBelow (parameterIndex, getParameters().size()))
        parametersChanged = true;
}

void RampedNode::takeParameterChanges() noexcept
{
    // Cleared before reading, so a change that lands while we read is taken next block.
    if (!takeFlag (parametersChanged))
        return;

    // Every ramp is retargeted, not only the changed parameter's, since the single flag does not
    // say which one moved.
    for (int i = 0; i < getParameters().size(); ++i)
        getRamp (i).setTargetValue (getRampedValue (i));
}

void RampedNode::listenToParameters()
{
    for (int i = 0; i < getParameters().size(); ++i)
    {
        getParameters()[i]->addListener (this);
        // Snaps the ramp from its construction value of 1 to the parameter's default; for example,
        // a Gain built with default 0.5 starts at 0.5 instead of fading down from 1.
        getRamp (i).setCurrentAndTargetValue (getRampedValue (i));
    }
}

Processor::Forecast RampedNode::forecastForGains (std::initializer_list<const LinearRamp*> ramps) const noexcept
{
    // A pending change means the targets read below may be stale, so nothing is promised until the
    // next block takes it.
    if (parametersChanged.load())
        return Forecast::unknown;

    bool unity = true, zero = true;

    for (const auto* ramp : ramps)
    {
        if (ramp->isSmoothing())
            return Forecast::unknown;

        // The comparisons are exact: a target of 0.999 is neither unity nor zero. StereoGain
        // targets of 1 and 0 leave both flags false, which gives silentOnSilence.
        unity = unity && ramp->getTargetValue() == 1.0f;
        zero = zero && ramp->getTargetValue() == 0.0f;
    }

    // At unity and at zero the block is one buffer operation that keeps or clears the channels.
    return unity ? Forecast::unchanged : zero ? Forecast::silent : Forecast::silentOnSilence;
}

//==============================================================================
Gain::Gain (float minimum, float maximum, float defaultValue) : RampedNode (1, 1)
{
    gain = addOwnedParameter (
        newGainParameter ({"gain", 1}, "Gain", minimum, maximum, defaultValue, getGainParameterAttributes()));
    listenToParameters();
}

float Gain::getRampedValue (int) const noexcept { return gain->get(); }

void Gain::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    // An empty block returns before takeParameterChanges, so a raised flag waits for the next
    // block that has samples.
    if (numSamples < 1)
        return;

    takeParameterChanges();
    ramp.applyGainToChannels (buffer, 0, 2, 0, numSamples);
}

//==============================================================================
GainDB::GainDB() : RampedNode (1, 1)
{
    gainDecibels = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"gain", 1}, "Gain", juce::NormalisableRange<float> (silenceFloorDecibels, 0.0f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (
            decimalToStringWithSign<2>)));
    listenToParameters();
}

float GainDB::decibelsToFactor (float decibels) noexcept { return decibelsToGain (decibels); }

// The ramp moves in linear factor, not in decibels: a change from -20 dB to 0 dB fades along a
// straight line between the two factors.
float GainDB::getRampedValue (int) const noexcept { return decibelsToFactor (gainDecibels->get()); }

void GainDB::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    if (numSamples < 1)
        return;

    takeParameterChanges();
    ramp.applyGainToChannels (buffer, 0, 2, 0, numSamples);
}

//==============================================================================
StereoGain::StereoGain() : RampedNode (1, 1)
{
    constexpr float maximumGain = 15.848932f; // +24 dB

    gains[0] = addOwnedParameter (
        newGainParameter ({"gain0", 1}, "Left Gain", 0.0f, maximumGain, 1.0f, getGainParameterAttributes()));
    gains[1] = addOwnedParameter (
        newGainParameter ({"gain1", 1}, "Right Gain", 0.0f, maximumGain, 1.0f, getGainParameterAttributes()));
    listenToParameters();
}

float StereoGain::getRampedValue (int parameterIndex) const noexcept
{
    // Index 0 reads the left gain; any other index reads the right.
    return gains[parameterIndex == 0 ? 0 : 1]->get();
}

void StereoGain::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    if (numSamples < 1)
        return;

    takeParameterChanges();
    // Each ramp covers one channel: ramps[0] covers channel 0, and ramps[1] covers channel 1.
    ramps[0].applyGainToChannels (buffer, 0, 1, 0, numSamples);
    ramps[1].applyGainToChannels (buffer, 1, 1, 0, numSamples);
}

//==============================================================================
DryWetMixer::DryWetMixer() : RampedNode (2, 1)
{
    wetMix = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"paramWetMix", 1}, "Wet mix", juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f,
        juce::AudioParameterFloatAttributes()
            .withLabel ("%")
            .withStringFromValueFunction (percentToString<1>)
            .withValueFromStringFunction (stringToPercent)));
    listenToParameters();
}

float DryWetMixer::getRampedValue (int) const noexcept { return wetMix->get(); }

Processor::Forecast DryWetMixer::forecastNextBlock() const noexcept
{
    // forecastForGains is used here only to detect a moving ramp or a waiting change; a settled
    // mix of 0 or 1 still gives silentOnSilence.
    return forecastForGains ({&ramp}) == Forecast::unknown ? Forecast::unknown : Forecast::silentOnSilence;
}

void DryWetMixer::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    // Dry is bus 0 (channels 0 and 1), wet is bus 1 (channels 2 and 3); the output is bus 0.
    if (numSamples < 1 || buffer.getNumChannels() < 4)
        return;

    takeParameterChanges();

    // Only the part of the block the ramp still covers is mixed per sample; for example, 100
    // remaining ramp samples in a 256-sample block mix 100 along the ramp and 156 at the target.
    const auto rampSamples = std::min (ramp.getRemainingSamples(), numSamples);

    if (rampSamples > 0)
    {
        auto* dryLeft = buffer.getWritePointer (0);
        auto* dryRight = buffer.getWritePointer (1);
        const auto* wetLeft = buffer.getReadPointer (2);
        const auto* wetRight = buffer.getReadPointer (3);

        // The callback gets each sample's index and wet fraction and writes the crossfade into the
        // dry channels in place; the wet channels are only read.
        ramp.advance (rampSamples,
                      [=] (int i, float wet)
                      {
                          dryLeft[i] = dryLeft[i] * (1.0f - wet) + wetLeft[i] * wet;
                          dryRight[i] = dryRight[i] * (1.0f - wet) + wetRight[i] * wet;
                      });
    }

    if (rampSamples < numSamples)
    {
        // Past the ramp the mix is constant: a wet of 0.25 gives out = 0.75 × dry + 0.25 × wet.
        const auto wet = ramp.getTargetValue();
        const auto dry = 1.0f - wet;
        const auto rest = numSamples - rampSamples;

        // A cleared buffer or a zero wet goes through the buffer's own gain and add calls; every
        // other case takes the loop below.
        if (buffer.hasBeenCleared() || wet == 0.0f)
        {
            buffer.applyGain (0, rampSamples, rest, dry);
            buffer.applyGain (1, rampSamples, rest, dry);
            buffer.addFrom (0, rampSamples, buffer, 2, rampSamples, rest, wet);
            buffer.addFrom (1, rampSamples, buffer, 3, rampSamples, rest, wet);
            return;
        }

        // The buffer's own gain-then-add in one pass, each case as it computes it: a dry factor of 0
        // clears (then the wet adds to 0), a factor of 1 leaves the dry alone, a wet of 1 adds as is.
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* out = buffer.getWritePointer (ch) + rampSamples;
            const auto* in = buffer.getReadPointer (ch + 2) + rampSamples;

            if (dry == 0.0f)
                for (int i = 0; i < rest; ++i)
                    out[i] = 0.0f + (wet == 1.0f ? in[i] : in[i] * wet);
            else if (dry == 1.0f)
                for (int i = 0; i < rest; ++i)
                    out[i] = out[i] + in[i] * wet;
            else
                for (int i = 0; i < rest; ++i)
                    out[i] = out[i] * dry + in[i] * wet;
        }
    }
}

//==============================================================================
Multiplier::Multiplier() : Processor (2, 1)
{
    // Choice indices follow the string order, matching the enum values 0, 1 and 2; the default is
    // the product.
    outputType = addOwnedParameter (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{"outputType", 1}, "Output Type", juce::StringArray{"A", "B", "A * B"},
        static_cast<int> (outputAB)));
}

void Multiplier::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    if (numSamples < 1 || buffer.getNumChannels() < 4)
        return;

    switch (outputType->getIndex())
    {
    case outputB:
        // Output B replaces the dry bus with the second input's channels 2 and 3.
        buffer.copyFrom (0, 0, buffer, 2, 0, numSamples);
        buffer.copyFrom (1, 0, buffer, 3, 0, numSamples);
        break;

    case outputAB:
        // A buffer marked cleared holds zeros on both buses, and their product would be zeros too,
        // so the multiply is skipped.
        if (!buffer.hasBeenCleared())
        {
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (0), buffer.getReadPointer (2), numSamples);
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (1), buffer.getReadPointer (3), numSamples);
        }
        break;

    case outputA:
    // Output A, and any index outside the enum, leave bus 0 as it arrived.
    default:
        break;
    }
}
} // namespace kwfx
