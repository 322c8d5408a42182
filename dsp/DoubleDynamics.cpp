/*
 * Stereo two-threshold dynamics: one linked detector drives a single gain that is applied to both
 * channels. Parameter listeners only raise atomic flags, and processBlock takes those flags at the
 * top of each block. refreshSettings then rebuilds BlockSettings only when the stored values have
 * moved. processBlock applies the pre gain and dispatches to one of eight processSamples variants,
 * chosen by detector mode, by rise-versus-fall order and by whether the pre gain is folded in. It
 * then applies the post gain. When the buffer has at least four channels, channels 2 and 3 receive
 * the reciprocal of the applied gain.
 */
#include "dsp/DoubleDynamics.h"

#include "dsp/AtomicFlag.h"
#include "dsp/Decibels.h"
#include "dsp/DoubleDynamicsKernels.h"
#include "dsp/ParameterText.h"
#include "dsp/TimeConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kwfx
{
namespace kernels = doubleDynamicsKernels;

namespace
{
// Length of the pre, post, amount and wet ramps, which resetState passes to LinearRamp::lengthFor.
constexpr double rampSeconds = 0.01;
// Sits above infiniteRatio (100.1) and equals the top of both ratio ranges, so a typed "inf" lands
// on the range end, which slopeOf treats as slope 0.
constexpr float infiniteRatioValue = 100.2f;
// Detector levels below this (-120 dB) are treated as silence and never lifted.
constexpr float quietestLevel = 1.0e-6f;
// In the second time mode the detector runs this much faster than the stated times.
constexpr float detectorTimeScale = 0.075f;

// Advances a moving ramp by exactly count steps, keeping it in step with the samples of one piece.
// A ramp at rest is not advanced, and every entry gets its target.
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

// Output decibels per input decibel past a threshold. Ratio 4 gives 0.25, ratio 0.5 gives 2
// (expansion), and anything above 100.1 gives 0 (a hard limit).
float slopeOf (float ratio) noexcept { return ratio > DoubleDynamics::infiniteRatio ? 0.0f : 1.0f / ratio; }

// Sets the skew factor directly, so `skew` is the exponent and not a centre value.
juce::NormalisableRange<float> skewedRange (float start, float end, float skew)
{
    juce::NormalisableRange<float> range (start, end);
    range.skew = skew;
    return range;
}

// Unreadable text gives 0, which stringToRatio then rejects as not positive.
float readNumber (const juce::String& text)
{
    const auto number = readLeadingNumber (text);
    return number.has_value() ? static_cast<float> (number->value) : 0.0f;
}
} // namespace

DoubleDynamics::DoubleDynamics() : Processor (1, 2)
{
    initParams();

    auto numFloats = 0;

    // Float parameters are collected in index order, which is the order refreshSettings writes
    // into its row. The two choices fail the cast and are left out.
    for (int index = 0; index < numParameters; ++index)
    {
        parameters[index]->addListener (this);

        if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameters[index]))
            floatParameters[numFloats++] = floatParameter;
    }

    // The two modes are the only choices: refreshSettings' row has room for exactly these.
    jassert (numFloats == numFloatParameters);

    // The time mode's enablement flags exist from the start: a mode change (on the audio thread
    // as often as not) only flips them.
    const auto manualTimes = timeParamMode->getIndex() == 0;
    setParameterEnabled (pfAttackIndex, manualTimes);
    setParameterEnabled (pfReleaseIndex, manualTimes);
}

// Detaches from every parameter the constructor listened to.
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
    const auto timeRange = skewedRange (0.0f, 5000.0f, kwfx::tenthAtMidTravelSkew);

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
    // Logarithmic so that 0.1 to 1 (expansion) and 1 to 100 (compression) share the travel. The
    // default of 1 leaves this side unchanged.
    addFloat (aboveRatioIndex, "paramAboveRatio", "Above Ratio", logarithmicRange (0.1f, 100.2f), 1.0f, ratio);
    addFloat (belowThresholdIndex, "paramBelowThreshold", "Below Threshold", {-100.0f, 0.0f}, -24.0f, decibels);
    addFloat (belowRatioIndex, "paramBelowRatio", "Below Ratio", logarithmicRange (0.1f, 100.2f), 1.0f, ratio);
    parameters[maxGainIndex] = addOwnedParameter (
        newGainParameter ({"paramMaxGain", 1}, "Max Gain", 1.0f, 100000.0f, 36.0f, getGainParameterAttributes()));
    // Mid-travel at 25 dB.
    addFloat (kneeIndex, "paramKnee", "Knee Width", skewedRange (0.0f, 100.0f, 0.5f), 0.0f, decibels);
    // Kept as a typed pointer as well, because getIndex is needed by the listener, refreshSettings
    // and computeSettings.
    timeParamMode = addOwnedParameter (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{"paramTimeParamMode", 1}, "Time Param Mode", juce::StringArray{"Tesk", "Ableton"}, 0));
    parameters[timeParamModeIndex] = timeParamMode;
    envelopeMode = addOwnedParameter (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{"paramEnvelopeMode", 1}, "Envelope Mode", juce::StringArray{"Peak", "RMS"}, 0));
    parameters[envelopeModeIndex] = envelopeMode;
    // The peak follower times are read only in time mode 0. In mode 1 the detector takes Attack
    // and Release instead.
    addFloat (pfAttackIndex, "paramPFAttack", "Peak Follower Attack", timeRange, 0.0f, milliseconds);
    addFloat (pfReleaseIndex, "paramPFRelease", "Peak Follower Release", timeRange, 50.0f, milliseconds);
    addFloat (attackIndex, "paramAttack", "Attack", timeRange, 10.0f, milliseconds);
    addFloat (releaseIndex, "paramRelease", "Release", timeRange, 10.0f, milliseconds);
    addFloat (amountFactorIndex, "paramAmountFactor", "Amount Factor", {0.0f, 1.0f}, 1.0f, percent);
    // Multiplies Attack and Release in both time modes. It never touches the peak follower times.
    addFloat (timeFactorIndex, "paramTimeFactor", "Time Factor", logarithmicRange (0.1f, 10.0f), 1.0f, percent);
}

// Maps the normalised stored value back into the parameter's own range.
float DoubleDynamics::plain (ParameterIndex index) const noexcept
{
    auto* parameter = parameters[index];
    return parameter->convertFrom0to1 (parameter->getValue());
}

//==============================================================================
juce::String DoubleDynamics::ratioToString (float value, int)
{
    // For example, 4 gives "4.000 : 1" and 0.5 gives "1 : 2.000". Anything over infiniteRatio
    // shows the infinity symbol.
    if (value > infiniteRatio)
        return c_infinitySymbol + " : 1";

    if (value >= 1.0f)
        return juce::String (value, 3) + " : 1";

    return "1 : " + juce::String (1.0f / value, 3);
}

// Traced: "1 : 2" gives 0.5 and "3" gives 3. "0 : 1" or text with no number gives 1, because
// either side must be positive.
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

// Each part is 0 on its unaffected side of the knee and a straight line past the knee. Inside the
// knee it is a quadratic that meets both. Example above: threshold -6, ratio 4, knee 6, level -6
// gives x = 3 and -0.75 x 9 / 12 = -0.5625 dB. With knee 0 the quadratic branch is never reached,
// so the division by zero never happens.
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

    // Example below: threshold -24, ratio 2 (slope 0.5), level -30 gives (0.5 - 1) x 6 = -3.
    // Subtracting it gives a 3 dB lift, which the max gain then caps.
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
    // Coefficients depend on the sample rate even when no parameter moved, so the cached row is
    // marked stale.
    ScopedAudioLock lock (*this);
    sampleRate = newSampleRate;
    settingsValid = false;
    reset();
}

void DoubleDynamics::reset()
{
    ScopedAudioLock lock (*this);
    // resetState does everything a pending reset would, so the flag is cleared here.
    resetPending = false;
    resetState();
}

// Clears the detector and gain state, re-reads the gain targets (which makes a pending
// gainsChanged moot) and snaps every ramp to its target, so the first block does not fade in.
void DoubleDynamics::resetState() noexcept
{
    envelope = 0.0f;
    smoothedGain = 0.0f;
    gainsChanged = false;
    updateGainsAndAmount();

    // Recomputed here because prepareToPlay may have changed the sample rate.
    const auto steps = LinearRamp::lengthFor (sampleRate, rampSeconds);

    for (auto* ramp : {&preGain, &postGain, &amount, &wetAmount})
    {
        ramp->reset (steps);
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());
    }
}

// The pre and post decibels are scaled by the amount factor, then blended toward unity by the wet
// mix. Example: 6 dB, amount 0.5, wet 0.5 gives 3 dB, about 1.413, a change of 0.413, and a target
// of about 1.206.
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

// Listeners may run on any thread, so this only flags work for the next block. Thresholds, ratios,
// knee and times need no case, because refreshSettings notices them by comparing rows.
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

        // exchange makes the compare and the store one step. Of two callers reporting the same new
        // mode, only one schedules the reset.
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
void DoubleDynamics::refreshSettings() noexcept
{
    // Reading the stored values is cheap; turning them into times and curve constants (logarithmic
    // ranges, exponentials, powers) is not, and they rarely move.
    alignas (16) float now[keyLength]{};

#pragma GCC unroll 16
    // The row holds 15 float values, then the two choice indices. keyLength is (17 + 3) / 4 x 4 =
    // 20, and the three padding slots stay 0 in both rows, so they always compare equal.
    for (int k = 0; k < numFloatParameters; ++k)
        now[k] = floatParameters[k]->get();

    now[numFloatParameters] = static_cast<float> (timeParamMode->getIndex());
    now[numFloatParameters + 1] = static_cast<float> (envelopeMode->getIndex());

    // A NaN never equals itself, so it is worked out again every block.
    if (!settingsValid || kernels::rowsDiffer (now, settingsKey, keyLength))
    {
        // The row is stored before computing, so the settings always correspond to the key they
        // were made from.
        std::copy (now, now + keyLength, settingsKey);
        computeSettings();
        settingsValid = true;
    }
}

// Mode 0 uses separate detector times and separate gain smoothing times. Mode 1 drives only the
// detector, from Attack and Release scaled by the time factor and 0.075, so 10 ms becomes 0.75 ms.
// Zero gain coefficients make processSamples use the targets directly.
void DoubleDynamics::computeSettings() noexcept
{
    auto& s = settings;
    const auto timeFactor = static_cast<double> (plain (timeFactorIndex));

    if (timeParamMode->getIndex() == 0)
    {
        s.detectorRise = timeConstantCoefficient (plain (pfAttackIndex), sampleRate);
        s.detectorFall = timeConstantCoefficient (plain (pfReleaseIndex), sampleRate);
        s.gainRise = timeConstantCoefficient (plain (attackIndex) * timeFactor, sampleRate);
        s.gainFall = timeConstantCoefficient (plain (releaseIndex) * timeFactor, sampleRate);
    }
    else
    {
        s.detectorRise = timeConstantCoefficient (plain (attackIndex) * timeFactor * detectorTimeScale, sampleRate);
        s.detectorFall = timeConstantCoefficient (plain (releaseIndex) * timeFactor * detectorTimeScale, sampleRate);
        s.gainRise = s.gainFall = 0.0f;
    }

    s.aboveThreshold = plain (aboveThresholdIndex);
    s.aboveRatio = plain (aboveRatioIndex);
    s.belowThreshold = plain (belowThresholdIndex);
    s.belowRatio = plain (belowRatioIndex);
    s.knee = plain (kneeIndex);
    // The raw linear value is the limit in decibels: the factory documents rely on it.
    s.maxGain = plain (maxGainIndex);
    s.rms = envelopeMode->getIndex() == 1;

    // Between the lower knee's top and the upper knee's bottom the static change is 0 dB, so the
    // target is exactly 1 there: compare in the detector's own units and skip the logarithm. A
    // ratio of exactly 1 has slope 1 and adds (1 - 1) x distance = 0 dB at every level, so its side
    // of the band reaches all the way.
    const auto rms = s.rms;
    auto toDetector = [rms] (float decibels)
    {
        const auto level = std::pow (10.0f, decibels / 20.0f);
        return rms ? level * level : level;
    };
    // Example: below threshold -24, knee 0, peak mode gives 10^(-24/20), about 0.0631. RMS mode
    // squares this to about 0.00398. A unity below ratio opens the band down to 0.
    s.unityLow = slopeOf (s.belowRatio) == 1.0f ? 0.0f : toDetector (s.belowThreshold + s.knee * 0.5f);
    s.unityHigh = slopeOf (s.aboveRatio) == 1.0f ? std::numeric_limits<float>::infinity()
                                                 : toDetector (s.aboveThreshold - s.knee * 0.5f);
    // Squared in RMS mode because the detector then holds power, not amplitude.
    s.quietest = rms ? quietestLevel * quietestLevel : quietestLevel;

    // Halved in RMS mode, where the detector holds squared values, so a given decibel level needs
    // half the scale.
    s.levelScale = rms ? kernels::decibelsPerOctave * 0.5f : kernels::decibelsPerOctave;
    s.aboveSlopeMinusOne = slopeOf (s.aboveRatio) - 1.0f;
    s.belowSlopeMinusOne = slopeOf (s.belowRatio) - 1.0f;
    s.halfKnee = s.knee * 0.5f;
    // Without a knee these are not finite, but then no level falls inside a knee.
    s.aboveKneeScale = s.aboveSlopeMinusOne / (2.0f * s.knee);
    s.belowKneeScale = s.belowSlopeMinusOne / (2.0f * s.knee);
}

//==============================================================================
template <bool rms, bool detectorRiseAtMostFall, bool preScaled>
void DoubleDynamics::processSamples (float* left, float* right, float* reductionLeft, float* reductionRight,
                                     int numSamples, float pre, bool postScaled, float post) noexcept
{
    using namespace kernels;
    // settings is read only here, so one block sees one consistent set even if the parameters move
    // mid-block.
    const auto& s = settings;
    const auto wide = wideVectors::available();
    // Smoothing is off only when both gain coefficients are 0, which computeSettings sets in time
    // mode 1.
    const auto smoothing = !(s.gainRise == 0.0f && s.gainFall == 0.0f);
    const auto gainRiseAtMostFall = s.gainRise <= s.gainFall;
    const DetectorLaw law{s.detectorRise, s.detectorFall, s.quietest, s.unityLow, s.unityHigh};
    // Working copies of the detector and gain state. They are written back once the whole block is
    // done.
    auto env = envelope;
    auto gain = smoothedGain;

    // The detector runs one piece ahead of the rest, so that its chain can overlap the gain
    // smoothing of the piece before (and the vector code around them).
    float envelopeRooms[2][pieceLength];
    auto* envelopes = envelopeRooms[0];
    auto* nextEnvelopes = envelopeRooms[1];
    // Primes the first piece. Each loop pass then detects the piece after it, and on the last pass
    // nextCount is 0.
    auto run = detect<rms, detectorRiseAtMostFall, preScaled> (left, right, pre, std::min (pieceLength, numSamples),
                                                               law, env, envelopes);

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const auto n = std::min (pieceLength, numSamples - start);
        const auto next = start + n;
        const auto nextCount = std::min (pieceLength, numSamples - next);
        EnvelopeRun nextRun;

        // At rest, while every target is 1 and the ramps stand still, the gain stays where it is and
        // the applied gain is one constant.
        const auto restsAtUnity = (gain - 1.0f) * (gain < 1.0f ? s.gainRise : s.gainFall) + 1.0f == gain;

        // The fast path needs the amount and wet ramps at rest, the gain settled, and either a
        // zero amount or a detector run that needs no curve.
        if (!amount.isSmoothing() && !wetAmount.isSmoothing() && restsAtUnity &&
            (amount.getTargetValue() == 0.0f || !run.needsCurve))
        {
            nextRun = detect<rms, detectorRiseAtMostFall, preScaled> (left + next, right + next, pre, nextCount, law,
                                                                      env, nextEnvelopes);
            const auto applied = 1.0f + (gain - 1.0f) * wetAmount.getTargetValue();

            // When both the dynamic gain and the post gain differ from 1, one loop applies both.
            // When only one differs, it is a single vector multiply. When neither differs, the
            // samples are left alone.
            if (applied != 1.0f && postScaled)
            {
                for (int k = start; k < next; ++k)
                {
                    left[k] = left[k] * applied * post;
                    right[k] = right[k] * applied * post;
                }
            }
            else if (applied != 1.0f || postScaled)
            {
                const auto factor = applied != 1.0f ? applied : post;
                juce::FloatVectorOperations::multiply (left + start, factor, n);
                juce::FloatVectorOperations::multiply (right + start, factor, n);
            }

            if (reductionLeft != nullptr)
            {
                // The reciprocal of the applied gain, capped at 1 / smallestReportedGain so that a
                // gain near zero does not report a huge value. Example: 0.5 reports 2.
                const auto reduction = applied > smallestReportedGain ? 1.0f / applied : 1.0f / smallestReportedGain;
                juce::FloatVectorOperations::fill (reductionLeft + start, reduction, n);
                juce::FloatVectorOperations::fill (reductionRight + start, reduction, n);
            }
        }
        else
        {
            float amounts[pieceLength], targets[pieceLength], gains[pieceLength];
            fillFromRamp (amount, amounts, n);

            if (wide)
                curveTargetsWide (s, envelopes, amounts, n, targets);
            else
                curveTargets (s, envelopes, amounts, n, targets);

            // !(x <= max) is true for +infinity and for NaN. Those entries take libraryTarget
            // instead of the vector curve's result.
            if (!run.finite)
                for (int k = 0; k < n; ++k)
                    if (!(envelopes[k] <= std::numeric_limits<float>::max()))
                        targets[k] = libraryTarget (s, envelopes[k], amounts[k]);

            if (!smoothing)
            {
                // Without smoothing the gain is each target itself: (gain - target) x 0 + target.
                nextRun = detect<rms, detectorRiseAtMostFall, preScaled> (left + next, right + next, pre, nextCount,
                                                                          law, env, nextEnvelopes);
                std::copy (targets, targets + n, gains);
                // The last target carries into the next piece as the starting gain.
                gain = targets[n - 1];
            }
            else
            {
                // The fused kernel detects the next piece while smoothing this piece's first
                // nextCount gains, and the call below smooths the rest. nextCount never exceeds n,
                // because only the final piece can be short, and its nextCount is 0.
                auto fused = gainRiseAtMostFall ? &detectAndSmooth<rms, detectorRiseAtMostFall, preScaled, true>
                                                : &detectAndSmooth<rms, detectorRiseAtMostFall, preScaled, false>;
                nextRun = fused (left + next, right + next, pre, nextCount, law, env, nextEnvelopes, targets,
                                 s.gainRise, s.gainFall, gain, gains);

                if (gainRiseAtMostFall)
                    smooth<true> (targets + nextCount, n - nextCount, s.gainRise, s.gainFall, gain, gains + nextCount);
                else
                    smooth<false> (targets + nextCount, n - nextCount, s.gainRise, s.gainFall, gain, gains + nextCount);
            }

            // The wet ramp reuses the amounts' room.
            auto* wets = amounts;
            // The amounts are no longer needed once the targets exist, so the wet ramp overwrites
            // them.
            fillFromRamp (wetAmount, wets, n);
            auto* pieceReductionLeft = reductionLeft != nullptr ? reductionLeft + start : nullptr;
            auto* pieceReductionRight = reductionRight != nullptr ? reductionRight + start : nullptr;

            if (wide)
                applyGainsWide (left + start, right + start, pieceReductionLeft, pieceReductionRight, gains, wets, n,
                                postScaled, post);
            else
                applyGains (left + start, right + start, pieceReductionLeft, pieceReductionRight, gains, wets, n,
                            postScaled, post);
        }

        run = nextRun;
        // The envelopes just detected for the next piece become the current ones.
        std::swap (envelopes, nextEnvelopes);
    }

    // Carries the detector and gain state into the next block.
    envelope = env;
    smoothedGain = gain;
}

void DoubleDynamics::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    ScopedAudioLock lock (*this);
    const auto numSamples = buffer.getNumSamples();

    // Nothing is processed and no flags are taken, so pending changes wait for a usable block.
    if (numSamples < 1 || buffer.getNumChannels() < 2)
        return;

    // A reset takes precedence. resetState re-reads the gains itself and clears gainsChanged.
    if (takeFlag (resetPending))
        resetState();
    else if (takeFlag (gainsChanged))
        updateGainsAndAmount();

    refreshSettings();

    // A pre or post gain that stands still at anything but 0 or 1 is multiplied in on the way (the
    // detector's loop and the applied gain's), which saves two passes over the samples; a moving
    // ramp, a clear or a cleared buffer take the ramp's own pass, as before.
    const auto preTarget = preGain.getTargetValue();
    const auto preScaled = !buffer.hasBeenCleared() && !preGain.isSmoothing() && preTarget != 0.0f && preTarget != 1.0f;
    const auto postTarget = postGain.getTargetValue();
    const auto postScaled = !postGain.isSmoothing() && postTarget != 0.0f && postTarget != 1.0f;

    // The ramp's pass runs before detection, so the detector sees the pre gain either way.
    if (!preScaled)
        preGain.applyGainToChannels (buffer, 0, 2, 0, numSamples);

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    // Meter channels are written only when the buffer carries at least four channels. Otherwise
    // processSamples skips the reduction output.
    auto* reductionLeft = buffer.getNumChannels() >= 4 ? buffer.getWritePointer (2) : nullptr;
    auto* reductionRight = buffer.getNumChannels() >= 4 ? buffer.getWritePointer (3) : nullptr;
    const auto riseAtMostFall = settings.detectorRise <= settings.detectorFall;

    using Samples = void (DoubleDynamics::*) (float*, float*, float*, float*, int, float, bool, float) noexcept;
    // Indexed as [rms][detector rise at most fall][pre gain folded in], matching the template's
    // parameter order.
    static constexpr Samples variants[2][2][2] = {
        {{&DoubleDynamics::processSamples<false, false, false>, &DoubleDynamics::processSamples<false, false, true>},
         {&DoubleDynamics::processSamples<false, true, false>, &DoubleDynamics::processSamples<false, true, true>}},
        {{&DoubleDynamics::processSamples<true, false, false>, &DoubleDynamics::processSamples<true, false, true>},
         {&DoubleDynamics::processSamples<true, true, false>, &DoubleDynamics::processSamples<true, true, true>}},
    };
    (this->*variants[settings.rms ? 1 : 0][riseAtMostFall ? 1 : 0][preScaled ? 1 : 0]) (
        left, right, reductionLeft, reductionRight, numSamples, preTarget, postScaled, postTarget);

    // Applied after the dynamic gain, unless processSamples already folded the post gain in.
    if (!postScaled)
        postGain.applyGainToChannels (buffer, 0, 2, 0, numSamples);
}
} // namespace kwfx
