/*
 * Runs stereo audio through a one-second Lagrange delay line whose read delay follows an LFO plus
 * interpolated random jitter around a centre delay worked out from depth and rate. Parameter
 * callbacks only raise an atomic flag, and processBlock takes it to recompute the centre, speed
 * limit, jump threshold and active target before any audio work. processBlock also sends the
 * effect idle once activeGain has settled at 0, clearing a part of the line per block until it
 * becomes active again. processActive copies the per-sample state into a DriftState local and
 * advances it one controlStep per sample. Samples are rendered either in steady runs of
 * precomputed delays or one at a time while a crossfade runs, and the state is written back at the
 * end of the block.
 */
#include "dsp/PitchDrifter.h"

#include "dsp/AtomicFlag.h"
#include "dsp/ParameterText.h"
#include "dsp/Rounding.h"
#include "dsp/SineRotator.h"
#include "dsp/WideVectors.h"

#include <algorithm>
#include <cmath>

namespace kwfx
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double rampSeconds = 0.01;
constexpr double centsPerOctave = 1200.0;

// Samples per block pass: the pass's delays and wet taps sit in arrays on the stack.
constexpr int passLength = 128;

// Ramp length in whole samples, e.g. floor (0.01 * 44100) = 441; the default rate of -1 before
// prepareToPlay gives 0, which makes DoubleRamp::setTarget snap instead of ramp.
int rampLength (double sampleRate) noexcept
{
    return sampleRate > 0.0 ? static_cast<int> (std::floor (rampSeconds * sampleRate)) : 0;
}

/** The fractional part of a phase in cycles that grew by less than one cycle. */
inline double wrapCycles (double phase) noexcept { return phase >= 1.0 ? phase - std::floor (phase) : phase; }

/** out = a wet + (1 - a) dry per channel, the wet taps rounded to float first. */
[[gnu::always_inline]] inline void mixWetBody (float* left, float* right, const double* wetLeft, const double* wetRight,
                                               const float* gains, int numSamples) noexcept
{
    // a is the active gain: at a = 0.25 the output is a quarter wet tap and three quarters dry
    // input.
    for (int k = 0; k < numSamples; ++k)
    {
        const auto a = gains[k];
        left[k] = a * static_cast<float> (wetLeft[k]) + (1.0f - a) * left[k];
        right[k] = a * static_cast<float> (wetRight[k]) + (1.0f - a) * right[k];
    }
}

#if KORVO_WIDE_VECTORS
// The same loop body, compiled for the wider vector target; mixWet picks it only when the running
// processor reports support.
KORVO_TARGET_WIDE void mixWetWide (float* left, float* right, const double* wetLeft, const double* wetRight,
                                   const float* gains, int numSamples) noexcept
{
    mixWetBody (left, right, wetLeft, wetRight, gains, numSamples);
}
#endif

void mixWet (float* left, float* right, const double* wetLeft, const double* wetRight, const float* gains,
             int numSamples) noexcept
{
#if KORVO_WIDE_VECTORS
    if (wideVectors::available())
        return mixWetWide (left, right, wetLeft, wetRight, gains, numSamples);
#endif
    mixWetBody (left, right, wetLeft, wetRight, gains, numSamples);
}
} // namespace

PitchDrifter::PitchDrifter() : Processor (1, 1)
{
    using Attributes = juce::AudioParameterFloatAttributes;

    maxAdjustSpeed = addOwnedParameter (
        std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"paramMaxAdjustSpeed", 1}, "Max Adjust Speed",
                                                     juce::NormalisableRange<float> (1.0f, 10.0f), 1.0f,
                                                     Attributes()
                                                         .withLabel ("%")
                                                         .withStringFromValueFunction (percentToString<1>)
                                                         .withValueFromStringFunction (stringToPercent)));
    crossfadeEnable = addOwnedParameter (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID{"paramCrossfadeEnable", 1}, "Crossfade Enable", true));
    crossfadeTime = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"paramCrossfade", 1}, "Crossfade Time", juce::NormalisableRange<float> (0.1f, 50.0f), 10.0f,
        Attributes().withLabel ("ms").withStringFromValueFunction (decimalToString<3>)));
    adjustThreshold = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"paramCrossfadeAdjustThreshold", 1}, "Adjust Threshold for Crossfade",
        juce::NormalisableRange<float> (1.0f, 5000.0f), 1000.0f,
        Attributes().withLabel ("ms").withStringFromValueFunction (decimalToString<1>)));
    lfoDepth = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"paramLfoDepth", 1}, "LFO Depth", juce::NormalisableRange<float> (0.0f, 300.0f), 100.0f,
        Attributes().withLabel ("cents").withStringFromValueFunction (decimalToString<1>)));
    // The skews put 5 Hz and 50 Hz at mid-travel.
    lfoRate = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"paramLfoRate", 1}, "LFO Rate",
        juce::NormalisableRange<float> (0.01f, 50.0f, 0.0f, 0.3007946f), 1.0f,
        Attributes().withLabel ("Hz").withStringFromValueFunction (decimalToString<3>)));
    jitterRate = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"paramLfoJitterRate", 1}, "LFO Jitter Rate",
        juce::NormalisableRange<float> (1.0f, 500.0f, 0.0f, 0.2986692f), 100.0f,
        Attributes().withLabel ("Hz").withStringFromValueFunction (decimalToString<3>)));
    jitterAmount = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"paramLfoJitter", 1}, "LFO Jitter Amount", juce::NormalisableRange<float> (0.0f, 2.0f), 0.0f,
        Attributes().withStringFromValueFunction (decimalToString<3>)));
    jitterSmoothing = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"paramLfoSmooth", 1}, "LFO Jitter Smoothing", juce::NormalisableRange<float> (0.0f, 1.0f),
        0.0f, Attributes().withStringFromValueFunction (decimalToString<3>)));
    lfoShape = addOwnedParameter (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{"paramLfoShape", 1}, "LFO Shape",
        juce::StringArray{"Sine", "Triangle", "Saw Pos", "Saw Neg", "Square", "Flat"}, 0));

    // Every parameter is listened to, but parameterValueChanged only raises the flag for the four
    // that feed the derived values.
    for (auto* parameter : getParameters())
        parameter->addListener (this);

    // Each instance gets its own jitter sequence; setRandomSeed replaces it for repeatable
    // renders.
    random.setSeedRandomly();
}

PitchDrifter::~PitchDrifter()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

// Sine is also computed here, but controlStep uses the rotator for it; flat and any unknown index
// give 0.
double PitchDrifter::shapeValue (int shape, double p) noexcept
{
    switch (shape)
    {
    case sine:
        return std::sin (twoPi * p);
    case triangle:
        // Rises from 0 to 1 at p = 0.25, falls to -1 at p = 0.75, then climbs back, e.g. p = 0.5
        // gives 1 - 4 * 0.25 = 0.
        return p < 0.25 ? 4.0 * p : p < 0.75 ? 1.0 - 4.0 * (p - 0.25) : 4.0 * (p - 0.75) - 1.0;
    case sawPos:
        return 2.0 * p - 1.0;
    case sawNeg:
        return 1.0 - 2.0 * p;
    case square:
        return p < 0.5 ? -1.0 : 1.0;
    default:
        return 0.0;
    }
}

void PitchDrifter::parameterValueChanged (int parameterIndex, float)
{
    // May run on any thread, so it only compares pointers and sets the atomic flag.
    const auto* changed = getParameters()[parameterIndex];

    if (changed == lfoRate || changed == lfoDepth || changed == maxAdjustSpeed || changed == adjustThreshold)
        derivedValuesChanged = true;
}

void PitchDrifter::updateMidPlayPos() noexcept
{
    // Written as a negation so that a NaN rate is skipped as well as the unprepared -1.
    if (!(sampleRate > 0.0))
        return;

    // The relative pitch deviation of the depth: a sine of amplitude M around M changes the delay
    // by at most M 2 pi rate / sampleRate = k samples per sample.
    const auto k = std::pow (2.0, static_cast<double> (lfoDepth->get()) / centsPerOctave) - 1.0;
    // Worked example: 100 cents gives k = 2^(1/12) - 1, about 0.0595; at 48 kHz and a 1 Hz rate
    // the centre is 0.0595 * 48000 / 1 / 2 pi, about 454 samples. The ramp runs over centre.length
    // samples.
    centre.setTarget (k * sampleRate / static_cast<double> (lfoRate->get()) / twoPi);
    // Full speed is a multiple of the depth's own slope, e.g. 1 times 0.0595 samples per sample.
    rateLimit = static_cast<double> (maxAdjustSpeed->get()) * k;
    // The distance the delay covers at full speed in the threshold time.
    const auto thresholdSamples = static_cast<float> (sampleRate / 1000.0) * adjustThreshold->get();
    // With the 1000 ms default at 48 kHz: 48000 samples times 0.0595, about 2854 samples of delay
    // difference before a move counts as a jump.
    threshold = static_cast<double> (thresholdSamples) * rateLimit;
}

void PitchDrifter::updateActiveTarget() noexcept
{
    // Only the target is set here; the fade length comes from the reset in reset().
    activeGain.setTargetValue (lfoDepth->get() < idleDepthCents ? 0.0f : 1.0f);
}

void PitchDrifter::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // One second.
    line.prepare (2, roundHalfEven (sampleRate));
    reset();
}

void PitchDrifter::reset()
{
    // The flag is dropped because the recomputation just below already reads the current
    // parameters.
    derivedValuesChanged = false;
    line.reset();
    updateMidPlayPos();

    // The length must be set before the snap, so later retargets ramp over 10 ms while the start
    // is exact.
    centre.length = rampLength (sampleRate);
    centre.snap (centre.target);
    currentDelay = centre.current;
    // oldDelay is used only while crossfadeGain ramps; setting that gain to 1 here means no
    // crossfade runs.
    oldDelay = 0.0;
    crossfadeGain.setCurrentAndTargetValue (1.0f);

    lfoPhase = jitterPhase = 0.0;
    previousJitter = currentJitter = 0.0;

    // The active state follows the depth directly; a depth below the threshold starts the block
    // idle, with no fade.
    const auto active = lfoDepth->get() >= idleDepthCents;
    activeGain.reset (rampLength (sampleRate));
    activeGain.setCurrentAndTargetValue (active ? 1.0f : 0.0f);
    idle = !active;
}

bool PitchDrifter::resetPart()
{
    // Only when clearPart returns true is the rest of the state reset.
    if (!line.clearPart (line.slotsPerPart))
        return false;

    reset();
    return true;
}

void PitchDrifter::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    if (numSamples < 1 || buffer.getNumChannels() < 2)
        return;

    // A raised flag recomputes the derived values once, at block start, never in the middle of a
    // block.
    if (takeFlag (derivedValuesChanged))
    {
        updateMidPlayPos();
        updateActiveTarget();
    }

    // Idle means the fade-out has finished at exactly 0; the buffer is left as it came in, so the
    // dry signal passes through.
    if (!activeGain.isSmoothing() && activeGain.getCurrentValue() == 0.0f)
    {
        // Idle, the line is cleared a part per block, so leaving idle finds it clean.
        idle = true;
        line.clearPart (line.slotsPerPart);
        return;
    }

    if (idle)
    {
        // The first active block after idle starts from a fully cleared line, so the wet tap has
        // no leftover audio in it.
        line.reset();
        idle = false;
    }

    processActive (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
}

PitchDrifter::Controls PitchDrifter::readControls() const noexcept
{
    // Rates become cycles per sample, e.g. 1 Hz at 48 kHz is about 2.08e-5.
    return {lfoShape->getIndex(),
            static_cast<double> (lfoRate->get()) / sampleRate,
            static_cast<double> (jitterRate->get()) / sampleRate,
            static_cast<double> (jitterSmoothing->get()),
            static_cast<double> (jitterAmount->get()),
            crossfadeEnable->get()};
}

double PitchDrifter::controlStep (DriftState& s, const Controls& c, SineRotator& sineLfo, int i) noexcept
{
    double lfo = 0.0;

    if (c.shape == sine)
    {
        // processActive calls this once for each consecutive i from 0, so a fresh rotator is
        // always seeded on the first sample and then reseeded from the exact phase every
        // reseedInterval samples.
        if (i % SineRotator::reseedInterval == 0)
            sineLfo.seed (twoPi * s.lfoPhase, lfoStep);

        lfo = sineLfo.sin();
        sineLfo.advance();
    }
    else
    {
        lfo = shapeValue (c.shape, s.lfoPhase);
    }

    // Linear interpolation from the previous jitter value to the current one across one jitter
    // cycle.
    const auto jitter = s.previousJitter + (s.currentJitter - s.previousJitter) * s.jitterPhase;
    s.lfoPhase = wrapCycles (s.lfoPhase + c.lfoIncrement);

    const auto mid = s.centre.next();
    // The target is kept within [0, 2 mid]: with mid 454, lfo 0.5 and no jitter it is 681 samples.
    auto target = std::min (mid * (1.0 + lfo + c.jitterScale * jitter), 2.0 * mid);
    if (target < 0.0)
        target = 0.0;

    const auto difference = target - s.currentDelay;
    // A jump can only happen when crossfades are enabled; otherwise a large difference is only
    // followed at the limited speed.
    const auto jump = c.crossfadesOn && std::abs (difference) > threshold;

    if (jump)
    {
        // The old tap stays where the delay was and the new tap lands on the target; the gain then
        // ramps from 0 to 1 over the crossfade time, e.g. 10 ms at 48 kHz is 480 samples.
        s.oldDelay = s.currentDelay;
        s.currentDelay = target;
        crossfadeGain.reset (static_cast<int> (std::floor (crossfadeTime->get() / 1000.0 * sampleRate)));
        crossfadeGain.setCurrentAndTargetValue (0.0f);
        crossfadeGain.setTargetValue (1.0f);
    }

    // On a jump the delay itself does not take this step, but the value is still returned so
    // renderCrossfadeSample can move the old tap by it.
    const auto limited = juce::jlimit (-rateLimit, rateLimit, difference);

    if (!jump)
        s.currentDelay += limited;

    s.jitterPhase += c.jitterIncrement;

    if (s.jitterPhase >= 1.0)
    {
        // nextDouble is in [0, 1), so r is in [-1, 1). Smoothing blends it towards the last value:
        // smoothing 0.5, r 0.8 and previous 0.2 give 0.5, and smoothing 1 holds the previous
        // value.
        const auto r = 2.0 * random.nextDouble() - 1.0;
        s.previousJitter = s.currentJitter;
        s.currentJitter = r + c.smoothing * (s.previousJitter - r);
        s.jitterPhase = wrapCycles (s.jitterPhase);
    }

    return limited;
}

void PitchDrifter::renderCrossfadeSample (DriftState& s, float* left, float* right, int i, double limited) noexcept
{
    line.push (0, static_cast<double> (left[i]));
    line.push (1, static_cast<double> (right[i]));

    double wetLeft, wetRight;

    if (crossfadeGain.isSmoothing())
    {
        const auto g = static_cast<double> (crossfadeGain.getNextValue());
        const auto oldLeft = line.read (0, s.oldDelay, false);
        wetLeft = g * line.read (0, s.currentDelay, true) + (1.0 - g) * oldLeft;
        const auto oldRight = line.read (1, s.oldDelay, false);
        wetRight = g * line.read (1, s.currentDelay, true) + (1.0 - g) * oldRight;
        // The fading tap keeps moving at the same limited speed as the delay.
        s.oldDelay += limited;

        // An old tap driven below zero ends the crossfade at once, with full gain on the new tap.
        if (s.oldDelay < 0.0)
            crossfadeGain.setCurrentAndTargetValue (1.0f);
    }
    else
    {
        wetLeft = line.read (0, s.currentDelay, true);
        wetRight = line.read (1, s.currentDelay, true);
    }

    // The active fade is applied per sample here, the same blend that mixWet applies to steady
    // runs.
    const auto a = activeGain.getNextValue();
    left[i] = a * static_cast<float> (wetLeft) + (1.0f - a) * left[i];
    right[i] = a * static_cast<float> (wetRight) + (1.0f - a) * right[i];
}

void PitchDrifter::renderSteadyRun (float* left, float* right, const double* delays, int numSamples) noexcept
{
    // The maximum of any grouping is the same: taken in lanes, so that it vectorises.
    constexpr int lanes = 4;
    // The maximum delay bounds how long a run getBlockLength allows; the outer loop repeats until
    // every sample is done.
    double longestInLane[lanes] = {};
    int k = 0;
    for (; k + lanes <= numSamples; k += lanes)
        for (int j = 0; j < lanes; ++j)
            longestInLane[j] = std::max (longestInLane[j], delays[k + j]);
    for (; k < numSamples; ++k)
        longestInLane[0] = std::max (longestInLane[0], delays[k]);
    const auto longest = *std::max_element (longestInLane, longestInLane + lanes);

    for (int done = 0; done < numSamples;)
    {
        const auto run = line.getBlockLength (longest, numSamples - done);
        line.pushBlock (0, left + done, run);
        line.pushBlock (1, right + done, run);

        // processActive passes at most passLength samples here, which is what sizes these stack
        // arrays.
        double wetLeft[passLength], wetRight[passLength];
        line.readBlockPair (delays + done, wetLeft, wetRight, run);

        float gains[passLength];
        // While the fade is still ramping, its values cover the start of the run; the rest of the
        // run is held at the target.
        const auto ramped = std::min (run, activeGain.getRemainingSamples());
        if (ramped > 0)
            activeGain.advance (ramped, [&gains] (int i, float gain) { gains[i] = gain; });
        std::fill (gains + ramped, gains + run, activeGain.getTargetValue());

        mixWet (left + done, right + done, wetLeft, wetRight, gains, run);
        done += run;
    }
}

void PitchDrifter::processActive (float* left, float* right, int numSamples) noexcept
{
    const auto controls = readControls();
    // The rotator's step is set once per block from the increment read with the controls.
    lfoStep.set (twoPi * controls.lfoIncrement);
    SineRotator sineLfo;
    // The per-sample state in locals through the block.
    DriftState s{lfoPhase, jitterPhase, previousJitter, currentJitter, currentDelay, oldDelay, centre};

    // While no crossfade runs, the delays of a pass are worked out first and its samples pushed
    // and read as runs; a crossfade (two taps per channel) goes sample by sample. The same
    // operations in the same order either way.
    for (int start = 0; start < numSamples;)
    {
        // A crossfade in progress is rendered one sample at a time until crossfadeGain stops
        // ramping.
        if (crossfadeGain.isSmoothing())
        {
            const auto limited = controlStep (s, controls, sineLfo, start);
            renderCrossfadeSample (s, left, right, start, limited);
            ++start;
            continue;
        }

        const auto wanted = std::min (passLength, numSamples - start);
        double delays[passLength];
        int steady = 0;
        auto crossfadeStarted = false;
        auto jumpLimited = 0.0;

        // A copy whose address goes nowhere, so that it stays in registers through the loop.
        auto steadyState = s;

        while (steady < wanted)
        {
            // If this step starts a crossfade, its control work is already done, so that sample is
            // rendered through renderCrossfadeSample with the returned step rather than stepped
            // again.
            const auto limited = controlStep (steadyState, controls, sineLfo, start + steady);

            if (crossfadeGain.isSmoothing())
            {
                crossfadeStarted = true;
                jumpLimited = limited;
                break;
            }

            delays[steady++] = steadyState.currentDelay;
        }

        s = steadyState;

        // steady may be 0 when the first step of a pass jumps; the run loop then does nothing.
        renderSteadyRun (left + start, right + start, delays, steady);
        start += steady;

        if (crossfadeStarted)
        {
            renderCrossfadeSample (s, left, right, start, jumpLimited);
            ++start;
        }
    }

    // The member state is updated only once, from the locals, at the end of the block.
    lfoPhase = s.lfoPhase;
    jitterPhase = s.jitterPhase;
    previousJitter = s.previousJitter;
    currentJitter = s.currentJitter;
    currentDelay = s.currentDelay;
    oldDelay = s.oldDelay;
    centre = s.centre;

    // The line's delay setting ends where the last read left it.
    line.setDelay (currentDelay);
}
} // namespace kwfx
