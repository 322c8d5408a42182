#pragma once

#include "dsp/Decibels.h"
#include "dsp/DoubleDynamics.h"
#include "dsp/FastLog2Exp2.h"
#include "dsp/WideVectors.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if KORVO_SSE2
#include <emmintrin.h>
#endif

// The loops of DoubleDynamics' block: the detector, the gain curve, the smoothing and the applied
// gains, each written so that it compiles to vector code, with a wide build where that pays.
namespace kwfx::doubleDynamicsKernels
{
// The reduction output is clamped where the applied gain reaches the silence floor.
constexpr float smallestReportedGain = 1.0e-5f;
// Base-2 forms of 20 log10(x) and 10^(d / 20).
constexpr float decibelsPerOctave = 6.0205999f;  // 20 log10(2)
constexpr float octavesPerDecibel = 0.16609640f; // log2(10) / 20
// Curves that no factory document reaches (ratios below 1 on huge inputs) could ask for thousands
// of decibels of gain; +100 dB keeps the gain and everything after it finite.
constexpr float largestLiftDecibels = 100.0f;
// The full law works through a block in pieces of this many samples, laid out on the stack.
constexpr int pieceLength = 64;

/** Whether two rows of `length` values (16-byte aligned, a multiple of 4 long) differ anywhere,
    NaN counting as differing from everything: "not equal or unordered", as !(a == b). */
inline bool rowsDiffer (const float* now, const float* held, int length) noexcept
{
#if KORVO_SSE2
    auto differs = _mm_setzero_ps();

    for (int k = 0; k < length; k += 4)
        differs = _mm_or_ps (differs, _mm_cmpneq_ps (_mm_load_ps (now + k), _mm_load_ps (held + k)));

    return _mm_movemask_ps (differs) != 0;
#else
    auto changed = false;

    for (int k = 0; k < length; ++k)
        changed = changed || !(now[k] == held[k]);

    return changed;
#endif
}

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
inline EnvelopeRun detect (float* left, float* right, float pre, int count, const DetectorLaw& law, float& env,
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
inline EnvelopeRun detectAndSmooth (float* left, float* right, float pre, int count, const DetectorLaw& law, float& env,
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
inline void smooth (const float* targets, int count, float rise, float fall, float& gain, float* gains) noexcept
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

inline KORVO_TARGET_WIDE void curveTargetsWide (const DoubleDynamics::BlockSettings& s, const float* envelopes,
                                                const float* amounts, int count, float* targets) noexcept
{
    curveTargets (s, envelopes, amounts, count, targets);
}

/** The law for an envelope that is not finite (a NaN after a NaN or infinite input), with the
    library's own functions, as always. */
inline float libraryTarget (const DoubleDynamics::BlockSettings& s, float e, float amount) noexcept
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

inline KORVO_TARGET_WIDE void applyGainsWide (float* left, float* right, float* reductionLeft, float* reductionRight,
                                              const float* gains, const float* wets, int count, bool postScaled,
                                              float post) noexcept
{
    applyGains (left, right, reductionLeft, reductionRight, gains, wets, count, postScaled, post);
}
} // namespace kwfx::doubleDynamicsKernels
