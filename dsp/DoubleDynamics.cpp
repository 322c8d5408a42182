#include "dsp/DoubleDynamics.h"

#include "dsp/AtomicFlag.h"
#include "dsp/Decibels.h"
#include "dsp/FastLog2Exp2.h"
#include "dsp/ParameterText.h"
#include "dsp/TimeConstants.h"
#include "dsp/WideVectors.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if KORVO_SSE2
#include <emmintrin.h>
#endif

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

juce::NormalisableRange<float> skewedRange (float start, float end, float skew)
{
    juce::NormalisableRange<float> range (start, end);
    range.skew = skew;
    return range;
}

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
    settingsValid = false;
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
void DoubleDynamics::refreshSettings() noexcept
{
    // Reading the stored values is cheap; turning them into times and curve constants (logarithmic
    // ranges, exponentials, powers) is not, and they rarely move.
    alignas (16) float now[keyLength]{};

#pragma GCC unroll 16
    for (int k = 0; k < numFloatParameters; ++k)
        now[k] = floatParameters[k]->get();

    now[numFloatParameters] = static_cast<float> (timeParamMode->getIndex());
    now[numFloatParameters + 1] = static_cast<float> (envelopeMode->getIndex());

    // A NaN never equals itself, so it is worked out again every block, as before: the vector
    // comparison is "not equal or unordered", the same test as !(a == b).
    auto changed = !settingsValid;
#if KORVO_SSE2
    auto differs = _mm_setzero_ps();

    for (int k = 0; k < keyLength; k += 4)
        differs = _mm_or_ps (differs, _mm_cmpneq_ps (_mm_load_ps (now + k), _mm_load_ps (settingsKey + k)));

    changed = changed || _mm_movemask_ps (differs) != 0;
#else
    for (int k = 0; k < keyLength; ++k)
        changed = changed || !(now[k] == settingsKey[k]);
#endif

    if (changed)
    {
        std::copy (now, now + keyLength, settingsKey);
        computeSettings();
        settingsValid = true;
    }
}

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
    s.unityLow = slopeOf (s.belowRatio) == 1.0f ? 0.0f : toDetector (s.belowThreshold + s.knee * 0.5f);
    s.unityHigh = slopeOf (s.aboveRatio) == 1.0f ? std::numeric_limits<float>::infinity()
                                                 : toDetector (s.aboveThreshold - s.knee * 0.5f);
    s.quietest = rms ? quietestLevel * quietestLevel : quietestLevel;

    s.levelScale = rms ? decibelsPerOctave * 0.5f : decibelsPerOctave;
    s.aboveSlopeMinusOne = slopeOf (s.aboveRatio) - 1.0f;
    s.belowSlopeMinusOne = slopeOf (s.belowRatio) - 1.0f;
    s.halfKnee = s.knee * 0.5f;
    // Without a knee these are not finite, but then no level falls inside a knee.
    s.aboveKneeScale = s.aboveSlopeMinusOne / (2.0f * s.knee);
    s.belowKneeScale = s.belowSlopeMinusOne / (2.0f * s.knee);
}

//==============================================================================
namespace
{
/** One step of a follower, (value - input) c + input with c = rise while value < input and fall
    otherwise, without a select in front of the multiply (the chain from one sample to the next is
    then a subtraction, a multiply, a minimum or maximum and an addition). Both products are formed:
    with rise <= fall the one c would give is the larger (a negative difference times the smaller
    factor), else the smaller. Rounding is monotonic, so equal products are equal bits, and the fall
    product wins every comparison with a NaN, as the fall factor does in the plain form. */
template <bool riseAtMostFall> inline float follow (float value, float input, float rise, float fall) noexcept
{
    const auto difference = value - input;
    const auto viaRise = difference * rise;
    const auto viaFall = difference * fall;
    const auto product =
        riseAtMostFall ? (viaRise > viaFall ? viaRise : viaFall) : (viaRise < viaFall ? viaRise : viaFall);
    return product + input;
}

template <bool rms> inline float detectorInput (float left, float right) noexcept
{
    return rms ? (left * left + right * right) * 0.5f : (std::abs (left) + std::abs (right)) * 0.5f;
}

/** The detector's factors and the band of its values that leave the target at exactly 1. */
struct DetectorLaw
{
    float rise, fall, quietest, unityLow, unityHigh;
};

/** What a run of envelopes holds: a value that is not finite, a value that needs the curve. */
struct EnvelopeRun
{
    bool finite = true;
    bool needsCurve = false;

    /** Both flags are worked out beside the detector's chain, where they cost nothing. */
    void take (const DetectorLaw& law, float e) noexcept
    {
        finite &= e <= std::numeric_limits<float>::max();
        needsCurve |= (e >= law.quietest) & !((e >= law.unityLow) & (e <= law.unityHigh));
    }
};

/** The samples the detector takes, with the pre gain applied on the way when it is one constant
    (written back, as a separate multiply would leave them). */
template <bool preScaled> inline float scaledSample (float* samples, int k, float pre) noexcept
{
    if constexpr (preScaled)
    {
        const auto sample = samples[k] * pre;
        samples[k] = sample;
        return sample;
    }
    else
    {
        return samples[k];
    }
}

/** The detector over a run of samples. */
template <bool rms, bool riseAtMostFall, bool preScaled>
EnvelopeRun detect (float* left, float* right, float pre, int count, const DetectorLaw& law, float& env,
                    float* envelopes) noexcept
{
    const auto detectorLaw = law;
    auto e = env;
    EnvelopeRun run;

    for (int k = 0; k < count; ++k)
    {
        const auto l = scaledSample<preScaled> (left, k, pre);
        const auto r = scaledSample<preScaled> (right, k, pre);
        e = follow<riseAtMostFall> (e, detectorInput<rms> (l, r), detectorLaw.rise, detectorLaw.fall);
        envelopes[k] = e;
        run.take (detectorLaw, e);
    }

    env = e;
    return run;
}

/** The detector over the next run and the gain smoothing over this one, in one loop: two chains
    that do not wait for each other run side by side. */
template <bool rms, bool detectorRiseAtMostFall, bool preScaled, bool gainRiseAtMostFall>
EnvelopeRun detectAndSmooth (float* left, float* right, float pre, int count, const DetectorLaw& law, float& env,
                             float* envelopes, const float* targets, float gainRise, float gainFall, float& gain,
                             float* gains) noexcept
{
    const auto detectorLaw = law;
    auto e = env;
    auto g = gain;
    EnvelopeRun run;

    for (int k = 0; k < count; ++k)
    {
        const auto l = scaledSample<preScaled> (left, k, pre);
        const auto r = scaledSample<preScaled> (right, k, pre);
        e = follow<detectorRiseAtMostFall> (e, detectorInput<rms> (l, r), detectorLaw.rise, detectorLaw.fall);
        envelopes[k] = e;
        run.take (detectorLaw, e);
        g = follow<gainRiseAtMostFall> (g, targets[k], gainRise, gainFall);
        gains[k] = g;
    }

    env = e;
    gain = g;
    return run;
}

template <bool riseAtMostFall>
void smooth (const float* targets, int count, float rise, float fall, float& gain, float* gains) noexcept
{
    auto g = gain;

    for (int k = 0; k < count; ++k)
    {
        g = follow<riseAtMostFall> (g, targets[k], rise, fall);
        gains[k] = g;
    }

    gain = g;
}

/** The gain targets of a run of finite envelopes: loops of plain arithmetic and selects, one step
    each, so that every one compiles to vector code. Always inlined, so the wide build below is
    compiled for its own instruction set. */
[[gnu::always_inline]] inline void curveTargets (const DoubleDynamics::BlockSettings& s, const float* envelopes,
                                                 const float* amounts, int count, float* targets) noexcept
{
    float levels[pieceLength], changes[pieceLength], exponents[pieceLength];
    const auto aboveThreshold = s.aboveThreshold, belowThreshold = s.belowThreshold, halfKnee = s.halfKnee;
    const auto aboveKneeScale = s.aboveKneeScale, belowKneeScale = s.belowKneeScale;
    const auto aboveSlopeMinusOne = s.aboveSlopeMinusOne, belowSlopeMinusOne = s.belowSlopeMinusOne;
    const auto maxGain = s.maxGain, levelScale = s.levelScale;

    // 20 log10(level), straight from the mean square in RMS mode: 10 log10(env).
    for (int k = 0; k < count; ++k)
        levels[k] = levelScale * fastLog2 (envelopes[k]);

    // staticChangeDecibels, every branch worked out and the right one selected.
    for (int k = 0; k < count; ++k)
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

    for (int k = 0; k < count; ++k)
        exponents[k] = fastExp2 (exponents[k]);

    const auto quietest = s.quietest, unityLow = s.unityLow, unityHigh = s.unityHigh;

    for (int k = 0; k < count; ++k)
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

KORVO_TARGET_WIDE void curveTargetsWide (const DoubleDynamics::BlockSettings& s, const float* envelopes,
                                         const float* amounts, int count, float* targets) noexcept
{
    curveTargets (s, envelopes, amounts, count, targets);
}

/** The law for an envelope that is not finite (a NaN after a NaN or infinite input), with the
    library's own functions, as always. */
float libraryTarget (const DoubleDynamics::BlockSettings& s, float e, float amount) noexcept
{
    if (amount != 0.0f && e >= s.quietest && !(e >= s.unityLow && e <= s.unityHigh))
    {
        const auto level = s.levelScale * std::log2 (e);

        if (level > -200.0f && level >= -120.0f)
        {
            const auto change =
                std::min (largestLiftDecibels,
                          DoubleDynamics::staticChangeDecibels (level, s.aboveThreshold, s.aboveRatio, s.belowThreshold,
                                                                s.belowRatio, s.knee, s.maxGain) *
                              amount);
            return change > silenceFloorDecibels ? std::exp2 (change * octavesPerDecibel) : 0.0f;
        }
    }

    return 1.0f;
}

/** The applied gains, then the post gain when it is one constant (0 and 1 excepted: those are a
    clear and nothing, after the rest). */
[[gnu::always_inline]] inline void applyGains (float* left, float* right, float* reductionLeft, float* reductionRight,
                                               const float* gains, const float* wets, int count, bool postScaled,
                                               float post) noexcept
{
    float applied[pieceLength];

    for (int k = 0; k < count; ++k)
        applied[k] = 1.0f + (gains[k] - 1.0f) * wets[k];

    if (postScaled)
    {
        for (int k = 0; k < count; ++k)
        {
            left[k] = left[k] * applied[k] * post;
            right[k] = right[k] * applied[k] * post;
        }
    }
    else
    {
        for (int k = 0; k < count; ++k)
        {
            left[k] *= applied[k];
            right[k] *= applied[k];
        }
    }

    if (reductionLeft != nullptr)
    {
        for (int k = 0; k < count; ++k)
        {
            const auto reduction =
                1.0f / fastmath::select (applied[k] > smallestReportedGain, applied[k], smallestReportedGain);
            reductionLeft[k] = reduction;
            reductionRight[k] = reduction;
        }
    }
}

KORVO_TARGET_WIDE void applyGainsWide (float* left, float* right, float* reductionLeft, float* reductionRight,
                                       const float* gains, const float* wets, int count, bool postScaled,
                                       float post) noexcept
{
    applyGains (left, right, reductionLeft, reductionRight, gains, wets, count, postScaled, post);
}
} // namespace

//==============================================================================
template <bool rms, bool detectorRiseAtMostFall, bool preScaled>
void DoubleDynamics::processSamples (float* left, float* right, float* reductionLeft, float* reductionRight,
                                     int numSamples, float pre, bool postScaled, float post) noexcept
{
    const auto& s = settings;
    const auto wide = wideVectors::available();
    const auto smoothing = !(s.gainRise == 0.0f && s.gainFall == 0.0f);
    const auto gainRiseAtMostFall = s.gainRise <= s.gainFall;
    const DetectorLaw law{s.detectorRise, s.detectorFall, s.quietest, s.unityLow, s.unityHigh};
    auto env = envelope;
    auto gain = smoothedGain;

    // The detector runs one piece ahead of the rest, so that its chain can overlap the gain
    // smoothing of the piece before (and the vector code around them).
    float envelopeRooms[2][pieceLength];
    auto* envelopes = envelopeRooms[0];
    auto* nextEnvelopes = envelopeRooms[1];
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

        if (!amount.isSmoothing() && !wetAmount.isSmoothing() && restsAtUnity &&
            (amount.getTargetValue() == 0.0f || !run.needsCurve))
        {
            nextRun = detect<rms, detectorRiseAtMostFall, preScaled> (left + next, right + next, pre, nextCount, law,
                                                                      env, nextEnvelopes);
            const auto applied = 1.0f + (gain - 1.0f) * wetAmount.getTargetValue();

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
                gain = targets[n - 1];
            }
            else
            {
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
        std::swap (envelopes, nextEnvelopes);
    }

    envelope = env;
    smoothedGain = gain;
}

void DoubleDynamics::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    ScopedAudioLock lock (*this);
    const auto numSamples = buffer.getNumSamples();

    if (numSamples < 1 || buffer.getNumChannels() < 2)
        return;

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

    if (!preScaled)
        preGain.applyGainToChannels (buffer, 0, 2, 0, numSamples);

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    auto* reductionLeft = buffer.getNumChannels() >= 4 ? buffer.getWritePointer (2) : nullptr;
    auto* reductionRight = buffer.getNumChannels() >= 4 ? buffer.getWritePointer (3) : nullptr;
    const auto riseAtMostFall = settings.detectorRise <= settings.detectorFall;

    using Samples = void (DoubleDynamics::*) (float*, float*, float*, float*, int, float, bool, float) noexcept;
    static constexpr Samples variants[2][2][2] = {
        {{&DoubleDynamics::processSamples<false, false, false>, &DoubleDynamics::processSamples<false, false, true>},
         {&DoubleDynamics::processSamples<false, true, false>, &DoubleDynamics::processSamples<false, true, true>}},
        {{&DoubleDynamics::processSamples<true, false, false>, &DoubleDynamics::processSamples<true, false, true>},
         {&DoubleDynamics::processSamples<true, true, false>, &DoubleDynamics::processSamples<true, true, true>}},
    };
    (this->*variants[settings.rms ? 1 : 0][riseAtMostFall ? 1 : 0][preScaled ? 1 : 0]) (
        left, right, reductionLeft, reductionRight, numSamples, preTarget, postScaled, postTarget);

    if (!postScaled)
        postGain.applyGainToChannels (buffer, 0, 2, 0, numSamples);
}
} // namespace kwfx
