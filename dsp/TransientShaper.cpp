#include "dsp/TransientShaper.h"

#include "dsp/AtomicFlag.h"
#include "dsp/ParameterText.h"
#include "dsp/TimeConstants.h"

#include <cmath>

namespace kwfx
{
namespace
{

std::unique_ptr<juce::AudioParameterFloat> makeTime (const char* id, const char* name, float maximumMs, float defaultMs,
                                                     ValueToTextFunction text)
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{id, 1}, name,
        juce::NormalisableRange<float> (0.0f, maximumMs, 0.0f, kwfx::tenthAtMidTravelSkew), defaultMs,
        juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (std::move (text)));
}

std::unique_ptr<juce::AudioParameterFloat> makeGain (const char* id, const char* name, float minimum, float maximum,
                                                     float defaultValue)
{
    return newGainParameter ({id, 1}, name, minimum, maximum, defaultValue, getGainParameterAttributes());
}
} // namespace

TransientShaper::TransientShaper() : Processor (1, 1)
{
    const auto plusOneHundredthDB = std::pow (10.0f, 0.0005f);
    const auto plus12dB = std::pow (10.0f, 0.6f);
    const auto plus1dB = std::pow (10.0f, 0.05f);
    const auto minus48dB = std::pow (10.0f, -2.4f);
    const auto plus48dB = std::pow (10.0f, 2.4f);

    parameters[fastAttack] =
        addOwnedParameter (makeTime ("paramFastAttack", "Detector 'fast' attack", 500.0f, 0.0f, decimalToString<5>));
    parameters[fastRelease] =
        addOwnedParameter (makeTime ("paramFastRelease", "Detector 'fast' release", 500.0f, 50.0f, decimalToString<5>));
    parameters[slowAttack] =
        addOwnedParameter (makeTime ("paramSlowAttack", "Detector 'slow' attack", 500.0f, 25.0f, decimalToString<5>));
    parameters[slowRelease] = addOwnedParameter (
        makeTime ("paramSlowRelease", "Detector 'slow' release", 500.0f, 100.0f, decimalToString<5>));
    parameters[detectionThreshold] = addOwnedParameter (
        makeGain ("paramDetectionThreshold", "Detector threshold", plusOneHundredthDB, plus12dB, plus1dB));
    parameters[attackGain] = addOwnedParameter (makeGain ("paramAttackGain", "Attack gain", minus48dB, plus48dB, 1.0f));
    parameters[attackSpeed] =
        addOwnedParameter (makeTime ("paramAttackSpeed", "Attack speed", 1000.0f, 50.0f, decimalToString<5>));
    parameters[sustainGain] =
        addOwnedParameter (makeGain ("paramSustainGain", "Sustain gain", minus48dB, plus48dB, 1.0f));
    parameters[sustainSpeed] =
        addOwnedParameter (makeTime ("paramSustainSpeed", "Sustain speed", 1000.0f, 200.0f, decimalToString<5>));
    parameters[smoothing] =
        addOwnedParameter (makeTime ("paramSmoothing", "Gain smoothing", 10.0f, 0.0f, decimalToString<2>));

    for (auto* parameter : getParameters())
        parameter->addListener (this);
}

TransientShaper::~TransientShaper()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

void TransientShaper::updateCoefficients() noexcept
{
    const auto coefficient = [this] (int index) { return timeConstantCoefficient (value (index), sampleRate); };

    fastAttackCoefficient = coefficient (fastAttack);
    fastReleaseCoefficient = coefficient (fastRelease);
    slowAttackCoefficient = coefficient (slowAttack);
    slowReleaseCoefficient = coefficient (slowRelease);
    attackSpeedCoefficient = coefficient (attackSpeed);
    sustainSpeedCoefficient = coefficient (sustainSpeed);
    smoothingCoefficient = coefficient (smoothing);
    sustainTarget = value (sustainGain);
}

void TransientShaper::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void TransientShaper::reset()
{
    parametersChanged = false;
    updateCoefficients();

    fastEnvelope = slowEnvelope = 0.0f;
    attackEnvelope = 1.0f;
    sustainEnvelope = sustainTarget;
    aboveThreshold = false;
    outputGain = 0.0f; // where a new node's starts, so a reset one plays as a new one
    samplesSinceTrigger.exchange (noTransientSeen);
}

void TransientShaper::parameterValueChanged (int parameterIndex, float)
{
    // The threshold and the attack gain are read per block; everything else is taken by the audio
    // path at its next block.
    if (juce::isPositiveAndBelow (parameterIndex, numParameters) && parameterIndex != detectionThreshold &&
        parameterIndex != attackGain)
        parametersChanged = true;
}

namespace
{
/** One step of an envelope, (value - input) c + input with c = attack while the input is above the
    value and release otherwise, without a select in front of the multiply: both products are
    formed and the one c would give is picked by size (the larger with attack <= release, where a
    negative difference meets the smaller factor, else the smaller). Rounding is monotonic, so the
    pick is exact, and the release product wins every comparison with a NaN, as the release factor
    does in the plain form. The chain from one sample to the next gets shorter by the select. */
template <bool attackAtMostRelease> inline float follow (float value, float input, float attack, float release) noexcept
{
    const auto difference = value - input;
    const auto viaAttack = difference * attack;
    const auto viaRelease = difference * release;
    const auto product = attackAtMostRelease ? (viaAttack > viaRelease ? viaAttack : viaRelease)
                                             : (viaAttack < viaRelease ? viaAttack : viaRelease);
    return product + input;
}
} // namespace

template <bool fastAttackAtMostRelease, bool slowAttackAtMostRelease>
int TransientShaper::processSamples (float* left, float* right, int numSamples, float threshold,
                                     float attackJump) noexcept
{
    // The state lives in registers through the block: the samples written below could otherwise
    // alias it, and every envelope would go through memory on every sample.
    const auto fastAttackCoeff = fastAttackCoefficient, fastReleaseCoeff = fastReleaseCoefficient;
    const auto slowAttackCoeff = slowAttackCoefficient, slowReleaseCoeff = slowReleaseCoefficient;
    const auto attackSpeedCoeff = attackSpeedCoefficient, sustainSpeedCoeff = sustainSpeedCoefficient;
    const auto smoothingSpeed = smoothingCoefficient, sustain = sustainTarget;
    auto fast = fastEnvelope, slow = slowEnvelope;
    auto attackEnv = attackEnvelope, sustainEnv = sustainEnvelope, gainOut = outputGain;
    auto wasAbove = aboveThreshold;
    int latestTrigger = -1;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = std::max (std::abs (left[i]), std::abs (right[i]));

        fast = follow<fastAttackAtMostRelease> (fast, x, fastAttackCoeff, fastReleaseCoeff);
        slow = follow<slowAttackAtMostRelease> (slow, x, slowAttackCoeff, slowReleaseCoeff);

        // 0 / 0 is not a number and never compares above; a level over a slow envelope of 0 is
        // infinite and always does.
        const auto ratio = fast / slow;
        const auto above = ratio > threshold;

        if (above && !wasAbove)
        {
            attackEnv = attackJump;
            sustainEnv = 1.0f;
            latestTrigger = i;
        }

        wasAbove = above;

        const auto gain = attackEnv * sustainEnv;
        attackEnv = (attackEnv - 1.0f) * attackSpeedCoeff + 1.0f;
        sustainEnv = (sustainEnv - sustain) * sustainSpeedCoeff + sustain;
        gainOut = (gainOut - gain) * smoothingSpeed + gain;

        left[i] *= gainOut;

        if (right != left)
            right[i] *= gainOut;
    }

    fastEnvelope = fast;
    slowEnvelope = slow;
    attackEnvelope = attackEnv;
    sustainEnvelope = sustainEnv;
    outputGain = gainOut;
    aboveThreshold = wasAbove;
    return latestTrigger;
}

bool TransientShaper::holdsSteadyGain() const noexcept
{
    // One step of each gain envelope, as processSamples takes it: where none of them moves, none
    // moves on any later sample either until a transient restarts them, and every sample is
    // multiplied by the applied gain as it stands.
    const auto attackNext = (attackEnvelope - 1.0f) * attackSpeedCoefficient + 1.0f;
    const auto sustainNext = (sustainEnvelope - sustainTarget) * sustainSpeedCoefficient + sustainTarget;
    const auto gain = attackEnvelope * sustainEnvelope;
    const auto gainNext = (outputGain - gain) * smoothingCoefficient + gain;
    return attackNext == attackEnvelope && sustainNext == sustainEnvelope && gainNext == outputGain;
}

template <bool fastAttackAtMostRelease, bool slowAttackAtMostRelease>
bool TransientShaper::detectWithoutTransient (const float* left, const float* right, int numSamples,
                                              float threshold) noexcept
{
    // The detector of processSamples, step for step; at a transient it leaves everything as it was.
    const auto fastAttackCoeff = fastAttackCoefficient, fastReleaseCoeff = fastReleaseCoefficient;
    const auto slowAttackCoeff = slowAttackCoefficient, slowReleaseCoeff = slowReleaseCoefficient;
    auto fast = fastEnvelope, slow = slowEnvelope;
    auto wasAbove = aboveThreshold;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = std::max (std::abs (left[i]), std::abs (right[i]));

        fast = follow<fastAttackAtMostRelease> (fast, x, fastAttackCoeff, fastReleaseCoeff);
        slow = follow<slowAttackAtMostRelease> (slow, x, slowAttackCoeff, slowReleaseCoeff);

        const auto above = fast / slow > threshold;

        if (above && !wasAbove)
            return false;

        wasAbove = above;
    }

    fastEnvelope = fast;
    slowEnvelope = slow;
    aboveThreshold = wasAbove;
    return true;
}

void TransientShaper::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    if (takeFlag (parametersChanged))
        updateCoefficients();

    const auto threshold = value (detectionThreshold);
    const auto attackJump = value (attackGain);
    auto* left = buffer.getNumChannels() > 0 ? buffer.getWritePointer (0) : nullptr;
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;
    int latestTrigger = -1;

    if (left != nullptr && numSamples > 0)
    {
        const auto fastOrdered = fastAttackCoefficient <= fastReleaseCoefficient;
        const auto slowOrdered = slowAttackCoefficient <= slowReleaseCoefficient;

        const auto steady =
            holdsSteadyGain() &&
            (fastOrdered ? (slowOrdered ? detectWithoutTransient<true, true> (left, right, numSamples, threshold)
                                        : detectWithoutTransient<true, false> (left, right, numSamples, threshold))
                         : (slowOrdered ? detectWithoutTransient<false, true> (left, right, numSamples, threshold)
                                        : detectWithoutTransient<false, false> (left, right, numSamples, threshold)));

        if (steady)
        {
            // The gain the full path applies to every sample, applied alike: a multiply even by one
            // flushes a denormal input, as the full path's does.
            juce::FloatVectorOperations::multiply (left, outputGain, numSamples);
            if (right != left)
                juce::FloatVectorOperations::multiply (right, outputGain, numSamples);
        }
        else if (fastOrdered)
            latestTrigger = slowOrdered ? processSamples<true, true> (left, right, numSamples, threshold, attackJump)
                                        : processSamples<true, false> (left, right, numSamples, threshold, attackJump);
        else
            latestTrigger = slowOrdered ? processSamples<false, true> (left, right, numSamples, threshold, attackJump)
                                        : processSamples<false, false> (left, right, numSamples, threshold, attackJump);
    }

    if (latestTrigger >= 0)
        samplesSinceTrigger.exchange (numSamples - latestTrigger);
    else
        samplesSinceTrigger.fetch_add (numSamples);
}
} // namespace kwfx
