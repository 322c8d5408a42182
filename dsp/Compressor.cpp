#include "dsp/Compressor.h"

#include "dsp/Approx.h"
#include "dsp/Decibels.h"
#include "dsp/GainNodes.h"
#include "dsp/ParameterText.h"
#include "dsp/Silence.h"
#include "dsp/TimeConstants.h"
#include "dsp/VolumeMeter.h"

namespace kwfx
{
namespace
{
// Levels and knee edges at or below this are 0 (linear).
constexpr float levelFloorDecibels = -200.0f;

// Skews that put mid-travel at 100 ms of 500, 400 ms of 2000 and 10:1 of 50:1.
constexpr float timeSkew = 0.43067655f;
constexpr float ratioSkew = 0.40903395f;
constexpr float kneeSkew = 0.5f;

float levelFromDecibels (float decibels) noexcept
{
    return decibels > levelFloorDecibels ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

// Base-2 forms of 20 log10(x) and 10^(d / 20): the same values to a few ulp, and the knee runs them per
// sample, where base 2 is cheaper than base 10.
constexpr float decibelsPerOctave = 6.0205999f;  // 20 log10(2)
constexpr float octavesPerDecibel = 0.16609640f; // log2(10) / 20

/** The detector level in decibels inside the knee: never below the silence floor. */
float kneeDecibels (float level) noexcept
{
    return level > 0.0f ? std::max (decibelsPerOctave * std::log2 (level), silenceFloorDecibels) : silenceFloorDecibels;
}

/** A knee result in decibels as a gain: 0 at or below the silence floor. */
float kneeGain (float decibels) noexcept
{
    return decibels > silenceFloorDecibels ? std::exp2 (decibels * octavesPerDecibel) : 0.0f;
}

juce::AudioParameterFloatAttributes attributes (const char* label, ValueToTextFunction text)
{
    return juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (std::move (text));
}

std::unique_ptr<juce::AudioParameterFloat> floatParameter (const char* id, const char* name, float minimum,
                                                           float maximum, float skew, float defaultValue,
                                                           const juce::AudioParameterFloatAttributes& textAttributes)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{id, 1}, name,
                                                        juce::NormalisableRange<float> (minimum, maximum, 0.0f, skew),
                                                        defaultValue, textAttributes);
}
} // namespace

//==============================================================================
void Compressor::MonoCompressor::setParameters (float attackMs, float releaseMs, float peakReleaseMs,
                                                float newThresholdDb, float newRatio, float newKneeDb) noexcept
{
    attackCoefficient = timeConstantCoefficient (attackMs, sampleRate);
    releaseCoefficient = timeConstantCoefficient (releaseMs, sampleRate);
    peakReleaseCoefficient = timeConstantCoefficient (peakReleaseMs, sampleRate);

    thresholdDb = newThresholdDb;
    thresholdLevel = levelFromDecibels (thresholdDb);
    inverseThreshold = 1.0f / thresholdLevel;

    ratio = newRatio;
    inverseRatio = 1.0f / ratio;
    kneeDb = newKneeDb;

    kneeLow = levelFromDecibels (thresholdDb - kneeDb / 2.0f);
    kneeHigh = levelFromDecibels (thresholdDb + kneeDb / 2.0f);
}

float Compressor::MonoCompressor::getGain (float x) const noexcept
{
    if ((flags & expander) == 0)
    {
        if (kneeLow >= x)
            return 1.0f;

        if (x >= kneeHigh)
            return std::pow (x * inverseThreshold, inverseRatio - 1.0f);

        const auto over = kneeDecibels (x) - thresholdDb + kneeDb / 2.0f;
        return kneeGain ((inverseRatio - 1.0f) * over * over / (2.0f * kneeDb));
    }

    if (x == 0.0f)
        return 0.0f;

    if (kneeLow >= x)
        return std::pow (x * inverseThreshold, ratio - 1.0f);

    if (x >= kneeHigh)
        return 1.0f;

    const auto under = thresholdDb - kneeDecibels (x) + kneeDb / 2.0f;
    return kneeGain ((1.0f - ratio) * under * under / (2.0f * kneeDb));
}

//==============================================================================
Compressor::Compressor (int constructionFlags)
    : Processor ((constructionFlags & externalSidechain) != 0 ? 2 : 1,
                 (constructionFlags & reductionOutput) != 0 ? 2 : 1),
      flags (constructionFlags)
{
    if ((flags & withBypass) != 0)
        bypass = addOwnedParameter (
            std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"bypass", 1}, "Bypass", false));

    if ((flags & externalSidechain) != 0)
        sidechainDebug = addOwnedParameter (std::make_unique<juce::AudioParameterBool> (
            juce::ParameterID{"sidechainDebug", 1}, "Output sidechain on right (for testing)", false));

    const auto milliseconds = attributes ("ms", decimalToString<3>);
    attack = addOwnedParameter (floatParameter ("attack", "Attack", 0.0f, 500.0f, timeSkew, 10.0f, milliseconds));
    release = addOwnedParameter (floatParameter ("release", "Release", 0.0f, 2000.0f, timeSkew, 10.0f, milliseconds));
    peakRelease = addOwnedParameter (
        floatParameter ("pf_release", "Peak Follower Release", 0.0f, 500.0f, timeSkew, 50.0f, milliseconds));
    threshold = addOwnedParameter (
        floatParameter ("threshold", "Threshold", -80.0f, 0.0f, 1.0f, -6.0f, attributes ("dB", decimalToString<3>)));
    ratio = addOwnedParameter (
        floatParameter ("ratio", "Ratio", 1.0f, 50.0f, ratioSkew, 4.0f, attributes (":1", decimalToString<3>)));
    knee = addOwnedParameter (
        floatParameter ("knee", "Knee Width", 0.0f, 100.0f, kneeSkew, 0.0f, attributes ("dB", decimalToString<2>)));
    gain = addOwnedParameter (
        floatParameter ("gain", "Gain", -30.0f, 30.0f, 1.0f, 0.0f, attributes ("dB", decimalToStringWithSign<3>)));

    if ((flags & withMix) != 0)
        mix = addOwnedParameter (
            floatParameter ("mix", "Mix", 0.0f, 1.0f, 1.0f, 1.0f, attributes ("wet", decimalToString<3>)));

    for (auto* parameter :
         {static_cast<juce::AudioProcessorParameter*> (gain), static_cast<juce::AudioProcessorParameter*> (mix),
          static_cast<juce::AudioProcessorParameter*> (bypass)})
        if (parameter != nullptr)
            parameter->addListener (this);

    for (auto& channel : channels)
        channel.flags = flags;

    makeupGain.setCurrentAndTargetValue (makeupTarget());
    wetAmount.setCurrentAndTargetValue (wetTarget());
}

Compressor::~Compressor()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

float Compressor::reductionFor (float appliedGain) noexcept
{
    constexpr auto largest = VolumeMeter::largestReduction;
    return appliedGain > 1.0f / largest ? 1.0f / appliedGain : largest;
}

float Compressor::makeupTarget() const noexcept { return decibelsToGain (gain->get()); }

float Compressor::wetTarget() const noexcept
{
    if (bypass != nullptr && bypass->get())
        return 0.0f;

    return mix != nullptr ? mix->get() : 1.0f;
}

void Compressor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    for (auto& channel : channels)
    {
        channel.sampleRate = newSampleRate;
        channel.clearState();
    }

    const auto steps = RampedNode::rampLengthFor (sampleRate);
    makeupGain.reset (steps);
    wetAmount.reset (steps);
    reset();
}

void Compressor::reset()
{
    rampTargetsChanged = false;
    makeupGain.setCurrentAndTargetValue (makeupTarget());
    // A bypassed compressor stays dry after a reset.
    wetAmount.setCurrentAndTargetValue (wetTarget());

    for (auto& channel : channels)
        channel.clearState();
}

void Compressor::parameterValueChanged (int parameterIndex, float)
{
    const auto* changed = getParameters()[parameterIndex];

    if (changed != nullptr && (changed == gain || changed == mix || changed == bypass))
        rampTargetsChanged = true;
}

void Compressor::takeParameterChanges() noexcept
{
    // Cleared before reading, so a change that lands while we read is taken next block.
    if (!rampTargetsChanged.exchange (false))
        return;

    makeupGain.setTargetValue (makeupTarget());
    wetAmount.setTargetValue (wetTarget());
}

template <bool rampsMoving, bool withReduction>
void Compressor::processSamples (juce::AudioBuffer<float>& buffer, bool bypassed, bool debug) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto keyOffset = (flags & externalSidechain) != 0 ? 2 : 0;
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const auto* keyLeft = buffer.getReadPointer (keyOffset);
    const auto* keyRight = buffer.getReadPointer (keyOffset + 1);
    auto* reductionLeft = withReduction ? buffer.getWritePointer (2) : nullptr;
    auto* reductionRight = withReduction ? buffer.getWritePointer (3) : nullptr;
    const auto& stateLeft = channels[0];
    const auto& stateRight = channels[1];
    auto envelopeL = stateLeft.envelope, envelopeR = stateRight.envelope;
    auto gainL = stateLeft.appliedGain, gainR = stateRight.appliedGain;

    // At rest the ramps are constants for the whole block.
    auto m = wetAmount.getTargetValue();
    auto g = makeupGain.getTargetValue();

    // Both channels in one pass: their recurrences are independent, so they overlap in the CPU.
    for (int i = 0; i < numSamples; ++i)
    {
        if constexpr (rampsMoving)
        {
            m = wetAmount.getNextValue();
            g = makeupGain.getNextValue();
        }

        // Keys are read before the reduction output may overwrite them.
        const auto keyL = keyLeft[i];
        const auto keyR = keyRight[i];
        const auto inL = left[i];
        const auto inR = right[i];
        const auto appliedL = stateLeft.advance (keyL, envelopeL, gainL);
        const auto appliedR = stateRight.advance (keyR, envelopeR, gainR);

        left[i] = inL * (1.0f - m) + inL * appliedL * g * m;
        right[i] = debug ? keyR : inR * (1.0f - m) + inR * appliedR * g * m;

        if constexpr (withReduction)
        {
            reductionLeft[i] = bypassed ? 1.0f : reductionFor (appliedL);
            reductionRight[i] = bypassed ? 1.0f : reductionFor (appliedR);
        }
    }

    channels[0].envelope = envelopeL;
    channels[0].appliedGain = gainL;
    channels[1].envelope = envelopeR;
    channels[1].appliedGain = gainR;
}

bool Compressor::isSilentAtRest (const juce::AudioBuffer<float>& buffer) const noexcept
{
    if (!channels[0].isStationaryOnSilence() || !channels[1].isStationaryOnSilence())
        return false;

    const auto numSamples = buffer.getNumSamples();
    const auto keyOffset = (flags & externalSidechain) != 0 ? 2 : 0;

    for (const auto channel : {0, 1, keyOffset, keyOffset + 1})
        if (!isSilent (buffer.getReadPointer (channel), numSamples))
            return false;

    return true;
}

void Compressor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();
    const auto neededChannels = 2 * std::max (getNumInputBusesDeclared(), getNumOutputBusesDeclared());

    if (numSamples < 1 || buffer.getNumChannels() < neededChannels)
        return;

    takeParameterChanges();

    for (auto& channel : channels)
        channel.setParameters (attack->get(), release->get(), peakRelease->get(), threshold->get(), ratio->get(),
                               knee->get());

    const auto debug = sidechainDebug != nullptr && sidechainDebug->get();
    const auto bypassed = bypass != nullptr && bypass->get();

    const auto moving = wetAmount.isSmoothing() || makeupGain.isSmoothing();

    if (!moving && isSilentAtRest (buffer))
    {
        // Silent main and key at rest: the audio stays zero and the reduction stays put.
        if ((flags & reductionOutput) != 0)
        {
            juce::FloatVectorOperations::fill (buffer.getWritePointer (2),
                                               bypassed ? 1.0f : reductionFor (channels[0].appliedGain), numSamples);
            juce::FloatVectorOperations::fill (buffer.getWritePointer (3),
                                               bypassed ? 1.0f : reductionFor (channels[1].appliedGain), numSamples);
        }

        return;
    }

    if ((flags & reductionOutput) != 0)
        moving ? processSamples<true, true> (buffer, bypassed, debug)
               : processSamples<false, true> (buffer, bypassed, debug);
    else
        moving ? processSamples<true, false> (buffer, bypassed, debug)
               : processSamples<false, false> (buffer, bypassed, debug);
}
} // namespace kwfx
