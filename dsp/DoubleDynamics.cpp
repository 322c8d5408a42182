#include "dsp/DoubleDynamics.h"

#include "dsp/Decibels.h"
#include "dsp/FastLog2Exp2.h"
#include "dsp/ParameterText.h"
#include "dsp/TimeConstants.h"

#include <cmath>
#include <limits>

namespace kwfx
{
namespace
{
constexpr double rampSeconds = 0.01;
constexpr float infiniteRatioValue = 100.2f;
// Detector levels below this (-120 dB) are treated as silence and never lifted.
constexpr float quietestLevel = 1.0e-6f;
// The reduction output is clamped where the applied gain reaches the silence floor.
constexpr float smallestReportedGain = 1.0e-5f;
// Base-2 forms of 20 log10(x) and 10^(d / 20).
constexpr float decibelsPerOctave = 6.0205999f;  // 20 log10(2)
constexpr float octavesPerDecibel = 0.16609640f; // log2(10) / 20
// Curves that no factory document reaches (ratios below 1 on huge inputs) could ask for thousands
// of decibels of gain; +100 dB keeps the gain and everything after it finite.
constexpr float largestLiftDecibels = 100.0f;
// In the second time mode the detector runs this much faster than the stated times.
constexpr float detectorTimeScale = 0.075f;
// The full law works through a block in pieces of this many samples, laid out on the stack.
constexpr int pieceLength = 64;

void fillFromRamp (LinearRamp& ramp, float* values, int count) noexcept
{
    if (ramp.isSmoothing())
    {
        for (int k = 0; k < count; ++k)
            values[k] = ramp.getNextValue();
    }
    else
    {
        const auto value = ramp.getTargetValue();

        for (int k = 0; k < count; ++k)
            values[k] = value;
    }
}

float slopeOf (float ratio) noexcept { return ratio > DoubleDynamics::infiniteRatio ? 0.0f : 1.0f / ratio; }

juce::NormalisableRange<float> logarithmicRange (float start, float end)
{
    return {start, end, mapFrom01ToLogarithmic, mapFromLogarithmicTo01};
}

juce::NormalisableRange<float> skewedRange (float start, float end, float skew)
{
    juce::NormalisableRange<float> range (start, end);
    range.skew = skew;
    return range;
}

float readNumber (const juce::String& text)
{
    auto position = text.getCharPointer();
    return static_cast<float> (juce::CharacterFunctions::readDoubleValue (position));
}
} // namespace

DoubleDynamics::DoubleDynamics() : Processor (1, 2)
{
    initParams();

    for (auto* parameter : parameters)
        parameter->addListener (this);
}

DoubleDynamics::~DoubleDynamics()
{
    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

void DoubleDynamics::initParams()
{
    using Attributes = juce::AudioParameterFloatAttributes;
    const auto decibels = Attributes().withLabel ("dB").withStringFromValueFunction (decimalToString<2>);
    const auto percent = Attributes()
                             .withLabel ("%")
                             .withStringFromValueFunction (percentToString<1>)
                             .withValueFromStringFunction (stringToPercent);
    const auto ratio =
        Attributes().withStringFromValueFunction (ratioToString).withValueFromStringFunction (stringToRatio);
    const auto milliseconds = Attributes().withLabel ("ms").withStringFromValueFunction (decimalToString<3>);
    // Mid-travel at 500 ms.
    const auto timeRange = skewedRange (0.0f, 5000.0f, 0.30103f);

    auto addFloat = [this] (ParameterIndex index, const char* id, const char* parameterName,
                            juce::NormalisableRange<float> range, float defaultValue, const Attributes& attributes)
    {
        parameters[index] = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{id, 1}, parameterName, range, defaultValue, attributes));
    };

    addFloat (preGainIndex, "paramPreGain", "Pre Gain", {-24.0f, 24.0f}, 0.0f, decibels);
    addFloat (postGainIndex, "paramPostGain", "Post Gain", {-24.0f, 24.0f}, 0.0f, decibels);
    addFloat (wetMixIndex, "paramWetMix", "Wet Mix", {0.0f, 1.0f}, 1.0f, percent);
    addFloat (aboveThresholdIndex, "paramAboveThreshold", "Above Threshold", {-100.0f, 0.0f}, -6.0f, decibels);
    addFloat (aboveRatioIndex, "paramAboveRatio", "Above Ratio", logarithmicRange (0.1f, 100.2f), 1.0f, ratio);
    addFloat (belowThresholdIndex, "paramBelowThreshold", "Below Threshold", {-100.0f, 0.0f}, -24.0f, decibels);
    addFloat (belowRatioIndex, "paramBelowRatio", "Below Ratio", logarithmicRange (0.1f, 100.2f), 1.0f, ratio);
    parameters[maxGainIndex] = addOwnedParameter (
        newGainParameter ({"paramMaxGain", 1}, "Max Gain", 1.0f, 100000.0f, 36.0f, getGainParameterAttributes()));
    // Mid-travel at 25 dB.
    addFloat (kneeIndex, "paramKnee", "Knee Width", skewedRange (0.0f, 100.0f, 0.5f), 0.0f, decibels);
    timeParamMode = addOwnedParameter (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{"paramTimeParamMode", 1}, "Time Param Mode", juce::StringArray{"Tesk", "Ableton"}, 0));
    parameters[timeParamModeIndex] = timeParamMode;
    envelopeMode = addOwnedParameter (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{"paramEnvelopeMode", 1}, "Envelope Mode", juce::StringArray{"Peak", "RMS"}, 0));
    parameters[envelopeModeIndex] = envelopeMode;
    addFloat (pfAttackIndex, "paramPFAttack", "Peak Follower Attack", timeRange, 0.0f, milliseconds);
    addFloat (pfReleaseIndex, "paramPFRelease", "Peak Follower Release", timeRange, 50.0f, milliseconds);
    addFloat (attackIndex, "paramAttack", "Attack", timeRange, 10.0f, milliseconds);
    addFloat (releaseIndex, "paramRelease", "Release", timeRange, 10.0f, milliseconds);
    addFloat (amountFactorIndex, "paramAmountFactor", "Amount Factor", {0.0f, 1.0f}, 1.0f, percent);
    addFloat (timeFactorIndex, "paramTimeFactor", "Time Factor", logarithmicRange (0.1f, 10.0f), 1.0f, percent);
}

float DoubleDynamics::plain (ParameterIndex index) const noexcept
{
    auto* parameter = parameters[index];
    return parameter->convertFrom0to1 (parameter->getValue());
}

//==============================================================================
juce::String DoubleDynamics::ratioToString (float value, int)
{
    if (value > infiniteRatio)
        return c_infinitySymbol + " : 1";

    if (value >= 1.0f)
        return juce::String (value, 3) + " : 1";

    return "1 : " + juce::String (1.0f / value, 3);
}

float DoubleDynamics::stringToRatio (const juce::String& text)
{
    if (text.contains (c_infinitySymbol) || text.containsIgnoreCase ("inf"))
        return infiniteRatioValue;

    float a = 0.0f, b = 1.0f;
    const auto colon = text.indexOfChar (':');

    if (colon >= 0)
    {
        a = readNumber (text.substring (0, colon));
        b = readNumber (text.substring (colon + 1));
    }
    else
    {
        a = readNumber (text);
    }

    return a > 0.0f && b > 0.0f ? a / b : 1.0f;
}

float DoubleDynamics::staticChangeDecibels (float level, float aboveThreshold, float aboveRatio, float belowThreshold,
                                            float belowRatio, float knee, float maxGain) noexcept
{
    const auto halfKnee = knee * 0.5f;
    float above = 0.0f, below = 0.0f;

    if (aboveThreshold - halfKnee >= level)
        above = 0.0f;
    else if (level >= aboveThreshold + halfKnee)
        above = (slopeOf (aboveRatio) - 1.0f) * (level - aboveThreshold);
    else
    {
        const auto x = level - aboveThreshold + halfKnee;
        above = (slopeOf (aboveRatio) - 1.0f) * x * x / (2.0f * knee);
    }

    if (level >= belowThreshold + halfKnee)
        below = 0.0f;
    else if (level <= belowThreshold - halfKnee)
        below = (slopeOf (belowRatio) - 1.0f) * (belowThreshold - level);
    else
    {
        const auto x = belowThreshold - level + halfKnee;
        below = (slopeOf (belowRatio) - 1.0f) * x * x / (2.0f * knee);
    }

    return std::min (maxGain, above - below);
}

//==============================================================================
void DoubleDynamics::prepareToPlay (double newSampleRate, int)
{
    ScopedAudioLock lock (*this);
    sampleRate = newSampleRate;
    reset();
}

void DoubleDynamics::reset()
{
    ScopedAudioLock lock (*this);
    resetPending = false;
    resetState();
}

void DoubleDynamics::resetState() noexcept
{
    envelope = 0.0f;
    smoothedGain = 0.0f;
    gainsChanged = false;
    updateGainsAndAmount();

    const auto steps = LinearRamp::lengthFor (sampleRate, rampSeconds);

    for (auto* ramp : {&preGain, &postGain, &amount, &wetAmount})
    {
        ramp->reset (steps);
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());
    }
}

void DoubleDynamics::updateGainsAndAmount() noexcept
{
    const auto amountFactor = plain (amountFactorIndex);
    const auto wet = plain (wetMixIndex);

    amount.setTargetValue (amountFactor);
    wetAmount.setTargetValue (wet);

    auto blendedGain = [&] (float decibels)
    {
        const auto scaled = decibels * amountFactor;
        const auto change = decibelsToGain (scaled) - 1.0f;
        return 1.0f + wet * change;
    };

    preGain.setTargetValue (blendedGain (plain (preGainIndex)));
    postGain.setTargetValue (blendedGain (plain (postGainIndex)));
}

void DoubleDynamics::parameterValueChanged (int parameterIndex, float)
{
    switch (parameterIndex)
    {
    case preGainIndex:
    case postGainIndex:
    case wetMixIndex:
    case amountFactorIndex:
        gainsChanged = true;
        break;

    case timeParamModeIndex:
    {
        const auto mode = timeParamMode->getIndex();
        setParameterEnabled (pfAttackIndex, mode == 0);
        setParameterEnabled (pfReleaseIndex, mode == 0);

        if (appliedTimeMode.exchange (mode) != mode)
            resetPending = true;

        break;
    }

    case envelopeModeIndex:
    {
        const auto mode = envelopeMode->getIndex();

        if (appliedEnvelopeMode.exchange (mode) != mode)
            resetPending = true;

        break;
    }

    default:
        break;
    }
}

//==============================================================================
void DoubleDynamics::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    ScopedAudioLock lock (*this);
    const auto numSamples = buffer.getNumSamples();

    if (numSamples < 1 || buffer.getNumChannels() < 2)
        return;

    if (resetPending.exchange (false))
        resetState();
    else if (gainsChanged.exchange (false))
        updateGainsAndAmount();

    const auto timeFactor = static_cast<double> (plain (timeFactorIndex));
    float detectorRise, detectorFall, gainRise, gainFall;

    if (timeParamMode->getIndex() == 0)
    {
        detectorRise = timeConstantCoefficient (plain (pfAttackIndex), sampleRate);
        detectorFall = timeConstantCoefficient (plain (pfReleaseIndex), sampleRate);
        gainRise = timeConstantCoefficient (plain (attackIndex) * timeFactor, sampleRate);
        gainFall = timeConstantCoefficient (plain (releaseIndex) * timeFactor, sampleRate);
    }
    else
    {
        detectorRise = timeConstantCoefficient (plain (attackIndex) * timeFactor * detectorTimeScale, sampleRate);
        detectorFall = timeConstantCoefficient (plain (releaseIndex) * timeFactor * detectorTimeScale, sampleRate);
        gainRise = gainFall = 0.0f;
    }

    const auto aboveThreshold = plain (aboveThresholdIndex);
    const auto aboveRatio = plain (aboveRatioIndex);
    const auto belowThreshold = plain (belowThresholdIndex);
    const auto belowRatio = plain (belowRatioIndex);
    const auto knee = plain (kneeIndex);
    // The raw linear value is the limit in decibels: the factory documents rely on it.
    const auto maxGain = plain (maxGainIndex);
    const auto rms = envelopeMode->getIndex() == 1;

    // Between the lower knee's top and the upper knee's bottom the static change is 0 dB, so the
    // target is exactly 1 there: compare in the detector's own units and skip the logarithm. A
    // ratio of exactly 1 has slope 1 and adds (1 - 1) x distance = 0 dB at every level, so its side
    // of the band reaches all the way.
    auto toDetector = [rms] (float decibels)
    {
        const auto level = std::pow (10.0f, decibels / 20.0f);
        return rms ? level * level : level;
    };
    const auto unityLow = slopeOf (belowRatio) == 1.0f ? 0.0f : toDetector (belowThreshold + knee * 0.5f);
    const auto unityHigh = slopeOf (aboveRatio) == 1.0f ? std::numeric_limits<float>::infinity()
                                                        : toDetector (aboveThreshold - knee * 0.5f);
    const auto quietest = rms ? quietestLevel * quietestLevel : quietestLevel;

    preGain.applyGainToChannels (buffer, 0, 2, 0, numSamples);

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    auto* reductionLeft = buffer.getNumChannels() >= 4 ? buffer.getWritePointer (2) : nullptr;
    auto* reductionRight = buffer.getNumChannels() >= 4 ? buffer.getWritePointer (3) : nullptr;
    auto env = envelope;
    auto gain = smoothedGain;

    auto detect = [&] (int i)
    {
        const auto x =
            rms ? (left[i] * left[i] + right[i] * right[i]) * 0.5f : (std::abs (left[i]) + std::abs (right[i])) * 0.5f;
        const auto c = env < x ? detectorRise : detectorFall;
        env = (env - x) * c + x;
    };
    auto needsCurve = [&] (float m) { return m != 0.0f && env >= quietest && !(env >= unityLow && env <= unityHigh); };

    // The gain rests where a target of 1 leaves it as it is: exactly 1, or a hair below it that the
    // smoothing's rounding can no longer close.
    auto restsAtUnity = [&] { return (gain - 1.0f) * (gain < 1.0f ? gainRise : gainFall) + 1.0f == gain; };

    const auto levelScale = rms ? decibelsPerOctave * 0.5f : decibelsPerOctave;
    const auto aboveSlopeMinusOne = slopeOf (aboveRatio) - 1.0f;
    const auto belowSlopeMinusOne = slopeOf (belowRatio) - 1.0f;
    const auto halfKnee = knee * 0.5f;
    // Without a knee these are not finite, but then no level falls inside a knee.
    const auto aboveKneeScale = aboveSlopeMinusOne / (2.0f * knee);
    const auto belowKneeScale = belowSlopeMinusOne / (2.0f * knee);

    int i = 0;

    while (i < numSamples)
    {
        auto detected = false;

        // At rest, while every target is 1 and the ramps stand still, the gain stays where it is and
        // the applied gain is one constant: only the detector needs running sample by sample.
        if (!amount.isSmoothing() && !wetAmount.isSmoothing() && restsAtUnity())
        {
            const auto m = amount.getTargetValue();
            const auto applied = 1.0f + (gain - 1.0f) * wetAmount.getTargetValue();
            const auto start = i;

            for (; i < numSamples; ++i)
            {
                detect (i);

                if (needsCurve (m))
                {
                    detected = true;
                    break;
                }
            }

            const auto length = i - start;

            if (applied != 1.0f)
            {
                juce::FloatVectorOperations::multiply (left + start, applied, length);
                juce::FloatVectorOperations::multiply (right + start, applied, length);
            }

            if (reductionLeft != nullptr)
            {
                const auto reduction = applied > smallestReportedGain ? 1.0f / applied : 1.0f / smallestReportedGain;
                juce::FloatVectorOperations::fill (reductionLeft + start, reduction, length);
                juce::FloatVectorOperations::fill (reductionRight + start, reduction, length);
            }

            if (!detected)
                break;
        }

        // The full law for a piece: the detector (one sample after another), then every target of
        // the piece (independent of each other, so they compile to vector code), then the gain
        // smoothing and the applied gain.
        const auto n = std::min (pieceLength, numSamples - i);
        float envelopes[pieceLength], amounts[pieceLength], targets[pieceLength], gains[pieceLength];
        auto finite = true;

        for (int k = 0; k < n; ++k)
        {
            if (k > 0 || !detected)
                detect (i + k);

            envelopes[k] = env;
            finite &= env <= std::numeric_limits<float>::max();
        }

        fillFromRamp (amount, amounts, n);

        if (finite)
        {
            // Loops of plain arithmetic and selects, one step each, so that every one compiles to
            // vector code (a single loop of all of them kept its branches).
            float levels[pieceLength], changes[pieceLength], exponents[pieceLength];

            // 20 log10(level), straight from the mean square in RMS mode: 10 log10(env).
            for (int k = 0; k < n; ++k)
                levels[k] = levelScale * fastLog2 (envelopes[k]);

            // staticChangeDecibels, every branch worked out and the right one selected.
            for (int k = 0; k < n; ++k)
            {
                const auto level = levels[k];
                const auto xa = level - aboveThreshold + halfKnee;
                const auto aboveKnee = xa * xa * aboveKneeScale;
                const auto aboveLine = aboveSlopeMinusOne * (level - aboveThreshold);
                const auto above =
                    fastmath::select (aboveThreshold - halfKnee >= level, 0.0f,
                                      fastmath::select (level >= aboveThreshold + halfKnee, aboveLine, aboveKnee));
                const auto xb = belowThreshold - level + halfKnee;
                const auto belowKnee = xb * xb * belowKneeScale;
                const auto belowLine = belowSlopeMinusOne * (belowThreshold - level);
                const auto below =
                    fastmath::select (level >= belowThreshold + halfKnee, 0.0f,
                                      fastmath::select (level <= belowThreshold - halfKnee, belowLine, belowKnee));
                const auto limited = fastmath::select (maxGain < above - below, maxGain, above - below);
                const auto scaled = limited * amounts[k];
                const auto change = fastmath::select (largestLiftDecibels < scaled, largestLiftDecibels, scaled);
                changes[k] = change;
                exponents[k] =
                    fastmath::select (change > silenceFloorDecibels, change, silenceFloorDecibels) * octavesPerDecibel;
            }

            for (int k = 0; k < n; ++k)
                exponents[k] = fastExp2 (exponents[k]);

            for (int k = 0; k < n; ++k)
            {
                const auto e = envelopes[k];
                const auto level = levels[k];
                const auto change = changes[k];
                // With no amount the change is 0 dB whatever the level: the target stays exactly 1.
                // Below -120 dB (or the quietest level, in detector units) nothing is lifted.
                const auto curve = (amounts[k] != 0.0f) & (e >= quietest) & !((e >= unityLow) & (e <= unityHigh)) &
                                   (level > -200.0f) & (level >= -120.0f);
                targets[k] = curve ? (change > silenceFloorDecibels ? exponents[k] : 0.0f) : 1.0f;
            }
        }
        else
        {
            // Infinite or undefined levels take the library's own functions, as always.
            for (int k = 0; k < n; ++k)
            {
                const auto e = envelopes[k];
                targets[k] = 1.0f;

                if (amounts[k] != 0.0f && e >= quietest && !(e >= unityLow && e <= unityHigh))
                {
                    const auto level = levelScale * std::log2 (e);

                    if (level > -200.0f && level >= -120.0f)
                    {
                        const auto change = std::min (largestLiftDecibels,
                                                      staticChangeDecibels (level, aboveThreshold, aboveRatio,
                                                                            belowThreshold, belowRatio, knee, maxGain) *
                                                          amounts[k]);
                        targets[k] = change > silenceFloorDecibels ? std::exp2 (change * octavesPerDecibel) : 0.0f;
                    }
                }
            }
        }

        if (gainRise == 0.0f && gainFall == 0.0f)
        {
            // Without smoothing the gain is each target itself: (gain - target) x 0 + target.
            for (int k = 0; k < n; ++k)
                gains[k] = targets[k];

            gain = targets[n - 1];
        }
        else
        {
            for (int k = 0; k < n; ++k)
            {
                const auto target = targets[k];
                gain = (gain - target) * (gain < target ? gainRise : gainFall) + target;
                gains[k] = gain;
            }
        }

        // The wet ramp reuses the amounts' room.
        auto* wets = amounts;

        fillFromRamp (wetAmount, wets, n);

        auto* pieceLeft = left + i;
        auto* pieceRight = right + i;

        for (int k = 0; k < n; ++k)
        {
            const auto applied = 1.0f + (gains[k] - 1.0f) * wets[k];
            pieceLeft[k] *= applied;
            pieceRight[k] *= applied;
            gains[k] = applied;
        }

        if (reductionLeft != nullptr)
        {
            for (int k = 0; k < n; ++k)
            {
                const auto applied = gains[k];
                const auto reduction =
                    1.0f / fastmath::select (applied > smallestReportedGain, applied, smallestReportedGain);
                reductionLeft[i + k] = reduction;
                reductionRight[i + k] = reduction;
            }
        }

        i += n;
    }

    envelope = env;
    smoothedGain = gain;

    postGain.applyGainToChannels (buffer, 0, 2, 0, numSamples);
}
} // namespace kwfx
