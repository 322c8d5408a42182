#include "dsp/Compressor.h"

#include "bridge/Approx.h"
#include "dsp/AtomicFlag.h"
#include "dsp/Decibels.h"
#include "dsp/FastLog2Exp2.h"
#include "dsp/GainNodes.h"
#include "dsp/ParameterText.h"
#include "dsp/Silence.h"
#include "dsp/TimeConstants.h"
#include "dsp/VolumeMeter.h"
#include "dsp/WideVectors.h"

#include <cstdint>
#include <limits>

namespace kwfx
{
namespace
{
// Levels and knee edges at or below this are 0 (linear).
constexpr float levelFloorDecibels = -200.0f;

// Besides the attack and release times (a fifth of their ranges at mid-travel): skews that put
// mid-travel at 10:1 of 50:1 and halfway.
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

// A block runs in pieces of this many samples, laid out on the stack: the detector, the curve, the
// gain smoothing and the output each take a whole piece at a time.
constexpr int pieceLength = 64;

// Gains of 2 to the power of less than this are 0 in the vector curve (where the library's pow gives
// a subnormal gain, or 0), and exponents above the other end never occur within the settings' ranges.
constexpr float lowestOctave = -126.0f;
constexpr float highestOctave = 125.0f;

constexpr float largestFinite = std::numeric_limits<float>::max();

/** What the vector curve reads of a channel, copied into locals so a loop keeps them in registers. */
struct CurveConstants
{
    float kneeLow, kneeHigh, inverseThreshold, kneeStartDb, kneeEndDb, kneeOctaveFactor, exponent;
};

/** log2 of a positive finite number; with subnormals, those are first scaled into the normal range
    by 2^32, and the 32 octaves taken off again. */
template <bool withSubnormals> forcedinline float octavesOf (float x) noexcept
{
    if constexpr (withSubnormals)
    {
        const auto subnormal = x < std::numeric_limits<float>::min();
        return fastLog2Short (fastmath::select (subnormal, x * 4294967296.0f, x)) -
               fastmath::select (subnormal, 32.0f, 0.0f);
    }
    else
    {
        return fastLog2Short (x);
    }
}

/** Levels the vector curve takes; the others (infinite, undefined, or overflowing over the
    threshold) go through the library. */
forcedinline bool isOrdinaryLevel (const CurveConstants& k, float x) noexcept
{
    return x * k.inverseThreshold <= largestFinite;
}

// Marks a gain of 0 between the passes below: any exponent below lowestOctave would do.
constexpr float closedOctave = -1000.0f;

/** The curve over a run of levels, each as the library formula forms it, with
    pow (q, e) = exp2 (e log2 q) and the knee's quadratic in decibels taken to octaves at once: the
    knee's and the power's forms share one log2 and one exp2 of our own, and masks choose each
    level's form. Three passes of plain arithmetic, each a short chain of operations per level: the
    CPU overlaps many levels of a short chain, where one long chain per level keeps it waiting.
    Returns how many of the levels are not ordinary; their gains are meaningless. */
template <bool isExpander>
forcedinline int runVectorCurve (const CurveConstants k, const float* levels, float* gains, int count) noexcept
{
    using fastmath::select;
    int unusual = 0;

    // The octaves of the level in the knee, and of the level over the threshold outside it. Only
    // an expander's levels below its knee may be subnormal there: the settings keep the knee's own
    // levels normal.
    for (int i = 0; i < count; ++i)
    {
        const auto x = levels[i];
        const auto inKnee = !(k.kneeLow >= x) & !(x >= k.kneeHigh);
        gains[i] = octavesOf<isExpander> (select (inKnee, x, x * k.inverseThreshold));
        unusual += isOrdinaryLevel (k, x) ? 0 : 1;
    }

    // The exponent of 2 for each level's form; closedOctave where a knee falls below the silence
    // floor or a power below the smallest normal gain.
    for (int i = 0; i < count; ++i)
    {
        const auto x = levels[i];
        const auto inKnee = !(k.kneeLow >= x) & !(x >= k.kneeHigh);
        const auto octaves = gains[i];
        const auto scaled = decibelsPerOctave * octaves;
        const auto levelDb = select (scaled > silenceFloorDecibels, scaled, silenceFloorDecibels);
        const auto distance = isExpander ? k.kneeEndDb - levelDb : levelDb - k.kneeStartDb;
        const auto kneeOctaves = k.kneeOctaveFactor * distance * distance;
        const auto power = select (inKnee, kneeOctaves, k.exponent * octaves);
        const auto open =
            (power >= lowestOctave) & (!inKnee | (kneeOctaves > silenceFloorDecibels * octavesPerDecibel));
        gains[i] = select (open, power, closedOctave);
    }

    // 2 to that power; 1 below a compressor's knee or above an expander's, and 0 for an
    // expander's silent detector.
    for (int i = 0; i < count; ++i)
    {
        const auto x = levels[i];
        const auto power = gains[i];
        const auto bounded =
            select (power >= lowestOctave, select (power <= highestOctave, power, highestOctave), lowestOctave);
        const auto curved = select (power >= lowestOctave, fastExp2Short (bounded), 0.0f);

        if constexpr (isExpander)
            gains[i] = select (x == 0.0f, 0.0f, select ((x >= k.kneeHigh) & !(k.kneeLow >= x), 1.0f, curved));
        else
            gains[i] = select (k.kneeLow >= x, 1.0f, curved);
    }

    return unusual;
}

template <bool isExpander> int curveRun (const CurveConstants& k, const float* levels, float* gains, int count) noexcept
{
    return runVectorCurve<isExpander> (k, levels, gains, count);
}

template <bool isExpander>
KORVO_TARGET_WIDE int curveRunWide (const CurveConstants& k, const float* levels, float* gains, int count) noexcept
{
    return runVectorCurve<isExpander> (k, levels, gains, count);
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

    const auto isExpander = (flags & expander) != 0;
    curveExponent = isExpander ? ratio - 1.0f : inverseRatio - 1.0f;
    kneeFactor = isExpander ? 1.0f - ratio : inverseRatio - 1.0f;
    halfKnee = kneeDb / 2.0f;
    twiceKnee = 2.0f * kneeDb;

    // Within the parameters' ranges every exponent of 2 the curve forms is 0 or less, and a level
    // over the threshold never underflows to 0; settings beyond them keep the library's curve.
    vectorCurve = kneeLow >= std::numeric_limits<float>::min() && kneeLow <= thresholdLevel && thresholdLevel <= 1.0f &&
                  thresholdLevel <= kneeHigh && ratio >= 1.0f && ratio <= largestFinite && kneeDb >= 0.0f &&
                  kneeDb <= largestFinite;
}

void Compressor::MonoCompressor::getGains (const float* levels, float* gains, int count) const noexcept
{
    if (!vectorCurve)
    {
        for (int i = 0; i < count; ++i)
            gains[i] = libraryGain (levels[i]);

        return;
    }

    const CurveConstants k{kneeLow,
                           kneeHigh,
                           inverseThreshold,
                           thresholdDb - halfKnee,
                           thresholdDb + halfKnee,
                           kneeFactor / twiceKnee * octavesPerDecibel,
                           curveExponent};
    const auto isExpander = (flags & expander) != 0;
    const auto unusual = wideVectors::available() ? (isExpander ? curveRunWide<true> (k, levels, gains, count)
                                                                : curveRunWide<false> (k, levels, gains, count))
                                                  : (isExpander ? curveRun<true> (k, levels, gains, count)
                                                                : curveRun<false> (k, levels, gains, count));

    if (unusual != 0)
        for (int i = 0; i < count; ++i)
            if (!isOrdinaryLevel (k, levels[i]))
                gains[i] = libraryGain (levels[i]);
}

float Compressor::MonoCompressor::getGain (float x) const noexcept
{
    float result;
    getGains (&x, &result, 1);
    return result;
}

float Compressor::MonoCompressor::libraryGain (float x) const noexcept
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
    attack = addOwnedParameter (
        floatParameter ("attack", "Attack", 0.0f, 500.0f, kwfx::fifthAtMidTravelSkew, 10.0f, milliseconds));
    release = addOwnedParameter (
        floatParameter ("release", "Release", 0.0f, 2000.0f, kwfx::fifthAtMidTravelSkew, 10.0f, milliseconds));
    peakRelease = addOwnedParameter (floatParameter ("pf_release", "Peak Follower Release", 0.0f, 500.0f,
                                                     kwfx::fifthAtMidTravelSkew, 50.0f, milliseconds));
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

    // The time constants follow the rate.
    channelsSet = false;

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
    if (!takeFlag (rampTargetsChanged))
        return;

    makeupGain.setTargetValue (makeupTarget());
    wetAmount.setTargetValue (wetTarget());
}

namespace
{
/** The output of a piece: out = in (1 - m) + in a g m per sample, with the wet amount m and make-up g
    constant or ramping. */
template <bool rampsMoving>
forcedinline void mixPiece (float* audio, const float* applied, const float* wets, const float* makeups, float wet,
                            float makeup, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto m = rampsMoving ? wets[i] : wet;
        const auto g = rampsMoving ? makeups[i] : makeup;
        const auto in = audio[i];
        audio[i] = in * (1.0f - m) + in * applied[i] * g * m;
    }
}

/** reductionFor over a piece, without a branch. */
forcedinline void reductionPiece (float* reduction, const float* applied, int count) noexcept
{
    constexpr auto largest = VolumeMeter::largestReduction;

    for (int i = 0; i < count; ++i)
        reduction[i] = fastmath::select (applied[i] > 1.0f / largest, 1.0f / applied[i], largest);
}

void fillFromRamp (LinearRamp& ramp, float* values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] = ramp.getNextValue();
}

} // namespace

bool Compressor::MonoCompressor::givesUnity (const float* levels, int count) const noexcept
{
    int unity = 0;

    if ((flags & expander) == 0)
        for (int i = 0; i < count; ++i)
            unity += kneeLow >= levels[i] ? 1 : 0;
    else
        for (int i = 0; i < count; ++i)
            unity += ((levels[i] != 0.0f) & !(kneeLow >= levels[i]) & (levels[i] >= kneeHigh)) ? 1 : 0;

    return unity == count;
}

template <bool rampsMoving, bool withReduction>
void Compressor::writePiece (const BlockChannels& io, int start, int count, const float* gainsL,
                             const float* gainsR) noexcept
{
    const auto wet = wetAmount.getTargetValue();
    const auto makeup = makeupGain.getTargetValue();
    float wets[pieceLength], makeups[pieceLength];

    if constexpr (rampsMoving)
    {
        fillFromRamp (wetAmount, wets, count);
        fillFromRamp (makeupGain, makeups, count);
    }

    mixPiece<rampsMoving> (io.left + start, gainsL, wets, makeups, wet, makeup, count);

    // The key is read before the reduction output may overwrite it.
    if (io.debug)
        std::copy (io.keyRight + start, io.keyRight + start + count, io.right + start);
    else
        mixPiece<rampsMoving> (io.right + start, gainsR, wets, makeups, wet, makeup, count);

    if constexpr (withReduction)
    {
        if (io.bypassed)
        {
            std::fill (io.reductionLeft + start, io.reductionLeft + start + count, 1.0f);
            std::fill (io.reductionRight + start, io.reductionRight + start + count, 1.0f);
        }
        else
        {
            reductionPiece (io.reductionLeft + start, gainsL, count);
            reductionPiece (io.reductionRight + start, gainsR, count);
        }
    }
}

template <bool rampsMoving, bool withReduction>
void Compressor::processSamples (const BlockChannels& io, int numSamples) noexcept
{
    const auto* keyLeft = io.keyLeft;
    const auto* keyRight = io.keyRight;
    const auto& stateLeft = channels[0];
    const auto& stateRight = channels[1];
    auto envelopeL = stateLeft.envelope, envelopeR = stateRight.envelope;
    auto gainL = stateLeft.appliedGain, gainR = stateRight.appliedGain;

    // A piece at a time: levels, then targets (which need the levels), then gains (which need the
    // targets). The detectors of the next piece run beside the gain smoothing of this one, so each
    // serial step carries both. Levels and gains hold the left channel's piece, then the right's.
    float levels[2 * pieceLength], gains[2 * pieceLength];

    // The detectors alone, one sample after another; both channels in one pass, so their
    // recurrences overlap in the CPU.
    const auto detect = [&] (int from, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            envelopeL = stateLeft.followPeak (envelopeL, keyLeft[from + i]);
            envelopeR = stateRight.followPeak (envelopeR, keyRight[from + i]);
            levels[i] = envelopeL;
            levels[count + i] = envelopeR;
        }
    };

    detect (0, std::min (pieceLength, numSamples));

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const auto n = std::min (pieceLength, numSamples - start);
        const auto nextStart = start + n;
        const auto nextLength = std::max (0, std::min (pieceLength, numSamples - nextStart));
        auto* gainsR = gains + n;

        // The targets, independent of each other: vector code, or all 1 below the knee. Both
        // channels' curves are set from the same parameters.
        const auto unityL = stateLeft.givesUnity (levels, n);
        const auto unityR = stateRight.givesUnity (levels + n, n);

        if (unityL && unityR && gainL == 1.0f && gainR == 1.0f)
        {
            // (1 - 1) c + 1 is 1: the gains stay exactly where they are, and only the detectors run.
            std::fill (gains, gains + 2 * n, 1.0f);
            detect (nextStart, nextLength);
        }
        else
        {
            if (!unityL && !unityR)
                stateLeft.getGains (levels, gains, 2 * n);
            else
            {
                unityL ? std::fill (gains, gains + n, 1.0f) : stateLeft.getGains (levels, gains, n);
                unityR ? std::fill (gainsR, gainsR + n, 1.0f) : stateRight.getGains (levels + n, gainsR, n);
            }

            // The smoothing over the targets in place, beside the next piece's detectors (whose
            // levels take this piece's room: the targets are all read by then).
            auto* nextLevelsR = levels + nextLength;

            for (int i = 0; i < nextLength; ++i)
            {
                envelopeL = stateLeft.followPeak (envelopeL, keyLeft[nextStart + i]);
                envelopeR = stateRight.followPeak (envelopeR, keyRight[nextStart + i]);
                gainL = stateLeft.smoothGain (gainL, gains[i]);
                gainR = stateRight.smoothGain (gainR, gainsR[i]);
                levels[i] = envelopeL;
                nextLevelsR[i] = envelopeR;
                gains[i] = gainL;
                gainsR[i] = gainR;
            }

            // A last piece shorter than this one leaves the smoothing alone for the rest.
            for (int i = nextLength; i < n; ++i)
            {
                gainL = stateLeft.smoothGain (gainL, gains[i]);
                gainR = stateRight.smoothGain (gainR, gainsR[i]);
                gains[i] = gainL;
                gainsR[i] = gainR;
            }
        }

        writePiece<rampsMoving, withReduction> (io, start, n, gains, gainsR);
    }

    channels[0].envelope = envelopeL;
    channels[0].appliedGain = gainL;
    channels[1].envelope = envelopeR;
    channels[1].appliedGain = gainR;
}

template <bool rampsMoving, bool withReduction>
void Compressor::processHeldGains (const BlockChannels& io, int numSamples) noexcept
{
    float gainsL[pieceLength], gainsR[pieceLength];
    std::fill (gainsL, gainsL + pieceLength, channels[0].appliedGain);
    std::fill (gainsR, gainsR + pieceLength, channels[1].appliedGain);

    for (int start = 0; start < numSamples; start += pieceLength)
        writePiece<rampsMoving, withReduction> (io, start, std::min (pieceLength, numSamples - start), gainsL, gainsR);
}

Compressor::ChannelSettings Compressor::currentChannelSettings() const noexcept
{
    return {attack->get(), release->get(), peakRelease->get(), threshold->get(), ratio->get(), knee->get()};
}

void Compressor::updateChannelSettings() noexcept
{
    const auto now = currentChannelSettings();

    if (channelsSet && now == channelSettings)
        return;

    for (auto& channel : channels)
        channel.setParameters (now.attack, now.release, now.peakRelease, now.threshold, now.ratio, now.knee);

    channelSettings = now;
    channelsSet = true;
}

bool Compressor::isKeySilentAtRest (const juce::AudioBuffer<float>& buffer) const noexcept
{
    if (!channels[0].isStationaryOnSilence() || !channels[1].isStationaryOnSilence())
        return false;

    const auto keyOffset = (flags & externalSidechain) != 0 ? 2 : 0;
    return isSilent (buffer.getReadPointer (keyOffset), buffer.getNumSamples()) &&
           isSilent (buffer.getReadPointer (keyOffset + 1), buffer.getNumSamples());
}

Processor::Forecast Compressor::forecastNextBlock() const noexcept
{
    // A block on silence at rest leaves the audio and every state as they are, unless what it
    // takes first would move them: a change waiting for its ramps, a ramp, settings not yet applied
    // (a gain that rounding holds short of 1 moves on under a shorter release). The reduction
    // output is never silent.
    if ((flags & reductionOutput) != 0 || !channels[0].isStationaryOnSilence() ||
        !channels[1].isStationaryOnSilence() || rampTargetsChanged.load (std::memory_order_relaxed) ||
        wetAmount.isSmoothing() || makeupGain.isSmoothing() || !channelsSet ||
        !(currentChannelSettings() == channelSettings))
        return Forecast::unknown;

    return Forecast::silentOnSilence;
}

void Compressor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();
    const auto neededChannels = 2 * std::max (getNumInputBusesDeclared(), getNumOutputBusesDeclared());

    if (numSamples < 1 || buffer.getNumChannels() < neededChannels)
        return;

    takeParameterChanges();
    updateChannelSettings();

    const auto keyOffset = (flags & externalSidechain) != 0 ? 2 : 0;
    const BlockChannels io{buffer.getWritePointer (0),
                           buffer.getWritePointer (1),
                           buffer.getReadPointer (keyOffset),
                           buffer.getReadPointer (keyOffset + 1),
                           (flags & reductionOutput) != 0 ? buffer.getWritePointer (2) : nullptr,
                           (flags & reductionOutput) != 0 ? buffer.getWritePointer (3) : nullptr,
                           bypass != nullptr && bypass->get(),
                           sidechainDebug != nullptr && sidechainDebug->get()};

    const auto moving = wetAmount.isSmoothing() || makeupGain.isSmoothing();
    // A silent key leaves detectors and gains at rest exactly where they are.
    const auto keyAtRest = isKeySilentAtRest (buffer);

    if (keyAtRest && !moving && (keyOffset == 0 || (isSilent (io.left, numSamples) && isSilent (io.right, numSamples))))
    {
        // Silent main and key at rest: the audio stays zero and the reduction stays put.
        if (io.reductionLeft != nullptr)
        {
            juce::FloatVectorOperations::fill (io.reductionLeft,
                                               io.bypassed ? 1.0f : reductionFor (channels[0].appliedGain), numSamples);
            juce::FloatVectorOperations::fill (io.reductionRight,
                                               io.bypassed ? 1.0f : reductionFor (channels[1].appliedGain), numSamples);
        }

        return;
    }

    if (keyAtRest)
    {
        if (io.reductionLeft != nullptr)
            moving ? processHeldGains<true, true> (io, numSamples) : processHeldGains<false, true> (io, numSamples);
        else
            moving ? processHeldGains<true, false> (io, numSamples) : processHeldGains<false, false> (io, numSamples);
    }
    else
    {
        if (io.reductionLeft != nullptr)
            moving ? processSamples<true, true> (io, numSamples) : processSamples<false, true> (io, numSamples);
        else
            moving ? processSamples<true, false> (io, numSamples) : processSamples<false, false> (io, numSamples);
    }
}
} // namespace kwfx
