/*
 * Builds the meter's parameters and turns each change into set-ups of the scale, the envelope law,
 * the calculation mode or the RMS windows, all done under the audio lock, either at once or
 * gathered until the thread's setting run ends. A read first lets the envelopes decay by
 * wall-clock time when no block has arrived for blockSilenceMs, then copies the envelope and the
 * scale under the lock, so the display position is worked out without it. positionOf maps a gain
 * onto the linear, decibel or custom scale, and levelDecibelsAt inverts that mapping. Until
 * prepareToPlay runs, sampleRate is 0, so the envelope coefficients and window lengths are not
 * meaningful.
 */
#include "dsp/VolumeMeter.h"

#include "dsp/Decibels.h"
#include "dsp/ParameterText.h"
#include "dsp/Rounding.h"
#include "dsp/TimeConstants.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#if JUCE_LINUX
#include <time.h>
#endif

namespace kwfx
{
namespace
{
constexpr float silentEnvelope = 0.00001f;   // below this a decaying read-out snaps to 0
constexpr juce::uint32 blockSilenceMs = 100; // no block for this long: the read-out decays on its own
constexpr float rmsWindowSkew = 0.43046248f; // 100 ms at mid-travel of 0.1 to 500 ms
constexpr float skewSkew = 0.28906482f;      // 1 at mid-travel of 0.1 to 10

// One range and display for attack, hold and release: 0 to 500 ms, shown with three decimals in
// milliseconds.
std::unique_ptr<juce::AudioParameterFloat> makeTimeParameter (const char* id, const char* name, float defaultMs)
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{id, 1}, name, juce::NormalisableRange<float> (0.0f, 500.0f, 0.0f, kwfx::fifthAtMidTravelSkew),
        defaultMs,
        juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (decimalToString<3>));
}

} // namespace

//==============================================================================
void VolumeMeter::RMSWindow::resize (int length)
{
    // A zero or negative length still gives one slot, so the write position can wrap and the mean
    // in levelsOf never divides by zero. The lengths prepareToPlay reserves for make this an
    // in-place refill.
    squares.assign (static_cast<size_t> (std::max (1, length)), 0.0);
    clear();
}

void VolumeMeter::RMSWindow::clear() noexcept
{
    std::fill (squares.begin(), squares.end(), 0.0);
    sum = 0.0;
    position = 0;
    pushCount = 0;
}

void VolumeMeter::RMSWindow::pushSample (float x) noexcept
{
    // Only a window that was never resized is empty.
    if (squares.empty())
        return;

    // Adding and taking away 0.1 in single precision flushes tiny values to 0.
    auto value = std::isfinite (x) ? (x + 0.1f) - 0.1f : 0.0f;
    // The clamp bounds each square at 1e6, and a non-finite sample was already turned into 0, so
    // one bad sample cannot leave the running sum infinite or not-a-number.
    value = juce::jlimit (-1000.0f, 1000.0f, value);

    const auto square = static_cast<double> (value) * value;
    auto& slot = squares[static_cast<size_t> (position)];
    // The oldest square leaves as the new one enters. For example, a window of 4 holding 1, 1, 1,
    // 1 (sum 4) that gets 0.5 over the oldest slot gives 4 - 1 + 0.25 = 3.25.
    sum = sum - slot + square;
    slot = square;

    if (++position >= static_cast<int> (squares.size()))
        position = 0;

    // The running sum drifts by rounding; an exact re-sum bounds it. Kept, not printed: this runs
    // on the audio thread.
    if (pushCount >= refreshInterval)
    {
        // A full re-sum costs one pass over the window, so it runs only once per refreshInterval
        // pushes.
        const auto exact = std::accumulate (squares.begin(), squares.end(), 0.0);
        lastRefreshError = exact - sum;
        sum = exact;
        pushCount = 0;
    }
    else
    {
        ++pushCount;
    }
}

//==============================================================================
VolumeMeter::VolumeMeter (MeterMode mode, const juce::Array<CustomMappingPoint>& points)
    : Processor (1, 1), customPoints (points), meterMode (mode)
{
    const auto hasCustomScale = !customPoints.isEmpty();
    const auto isLevelMeter = meterMode == signalLevel;

    // Level meters span silence to +24 dB (default -50 to 0 dB); reduction meters 0 to +100 dB
    // (default 0 to +48 dB).
    const auto rangeLow = isLevelMeter ? 0.0f : 1.0f;
    // Level meters use linear gain ranges: 10^1.2 is +24 dB and 10^-2.5 is -50 dB. Reduction
    // ranges start at 1 (0 dB) because a reduction factor is 1 or more.
    const auto rangeHigh = isLevelMeter ? std::pow (10.0f, 1.2f) : 100000.0f;
    const auto defaultMinimum = isLevelMeter ? std::pow (10.0f, -2.5f) : 1.0f;
    const auto defaultMaximum = isLevelMeter ? 1.0f : std::pow (10.0f, 2.4f);

    juce::StringArray scaleNames{"Linear", "Decibel"};
    if (hasCustomScale)
        scaleNames.add ("Custom (match graphics asset)");

    show6dB = addOwnedParameter (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"show6dB", 1},
                                                                             "Show markers (testing only)", true));
    calcModeParameter = addOwnedParameter (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{"calcMode", 1}, "Calculation", juce::StringArray{"Peak", "RMS"}, 0));
    rmsWindow = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"rmsWindow", 1}, "RMS Window Size",
        juce::NormalisableRange<float> (0.1f, 500.0f, 0.0f, rmsWindowSkew), 10.0f,
        juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (decimalToString<2>)));
    // The default index is the custom scale when points were given, otherwise the decibel scale,
    // so index 2 exists only with custom points.
    scaleModeParameter = addOwnedParameter (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{"scaleMode", 1}, "Scale", scaleNames, hasCustomScale ? 2 : 1));
    minimum = addOwnedParameter (newGainParameter ({"min", 1}, "Minimum Value", rangeLow, rangeHigh, defaultMinimum,
                                                   getGainParameterAttributes()));
    maximum = addOwnedParameter (newGainParameter ({"max", 1}, "Maximum Value", rangeLow, rangeHigh, defaultMaximum,
                                                   getGainParameterAttributes()));
    skew = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"skew", 1}, "Skew", juce::NormalisableRange<float> (0.1f, 10.0f, 0.0f, skewSkew), 1.0f,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (decimalToString<3>)));
    attack = addOwnedParameter (makeTimeParameter ("attack", "Attack", 0.0f));
    hold = addOwnedParameter (makeTimeParameter ("hold", "Hold", 100.0f));
    release = addOwnedParameter (makeTimeParameter ("release", "Release", 100.0f));

    // Every parameter is listened to; those with no set-up (show6dB) map to 0 in setupFor and are
    // ignored by setUp.
    for (auto* parameter : getParameters())
        parameter->addListener (this);
}

VolumeMeter::~VolumeMeter()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

void VolumeMeter::setMillisecondClock (MillisecondClock newClock)
{
    // Taken under the lock so that a block, which reads the clock while holding it, never sees the
    // function half replaced.
    const ScopedAudioLock lock (*this);
    clock = std::move (newClock);
}

juce::uint32 VolumeMeter::readClock() const noexcept
{
    if (clock)
        return clock();

#if JUCE_LINUX
    // The coarse clock is the kernel's last tick, read without the time stamp counter: a few
    // milliseconds of resolution are nothing to a decay that starts 100 ms after the last block,
    // and every block of every meter reads it.
    timespec now{};
    // Seconds and nanoseconds combine into milliseconds; the cast to 32 bits wraps as the JUCE
    // counter does. If the call fails, the JUCE counter is used instead.
    if (clock_gettime (CLOCK_MONOTONIC_COARSE, &now) == 0)
        return static_cast<juce::uint32> (static_cast<juce::uint64> (now.tv_sec) * 1000u +
                                          static_cast<juce::uint64> (now.tv_nsec) / 1000000u);
#endif

    return juce::Time::getMillisecondCounter();
}

//==============================================================================
void VolumeMeter::setUpScale()
{
    // The index is cached so that readings and levelDecibelsAt use the scale as it was when it was
    // set up, under the lock.
    scaleMode = scaleModeParameter->getIndex();

    switch (scaleMode)
    {
    case 0:
        scaleLow = minimum->get();
        scaleHigh = maximum->get();
        break;

    case 1:
        // On the decibel scale the ends are compared with the gain after it has been converted to
        // decibels in positionOf.
        scaleLow = toDisplayDecibels (minimum->get());
        scaleHigh = toDisplayDecibels (maximum->get());
        break;

    default:
        // The custom scale spans the first to the last point, the same bounds mapCustom clamps to.
        scaleLow = customPoints.isEmpty() ? 0.0f : customPoints.getFirst().decibels;
        scaleHigh = customPoints.isEmpty() ? 0.0f : customPoints.getLast().decibels;
        break;
    }

    scalePower = skew->get();
    // Written as a negation so that a not-a-number end also counts as invalid.
    rangeInvalid = !(scaleLow < scaleHigh);
}

void VolumeMeter::setUpEnvelope()
{
    attackCoefficient = timeConstantCoefficient (attack->get(), sampleRate);
    releaseCoefficient = timeConstantCoefficient (release->get(), sampleRate);
    // For example, 100 ms at 48 kHz gives 4800 samples; a negative hold clamps to 0.
    holdSamples = std::max (0, roundHalfEven (hold->get() / 1000.0 * sampleRate));
}

int VolumeMeter::rmsWindowLengthFor (float milliseconds) const noexcept
{
    // At least one sample, so that a meter used before it is prepared still divides by something.
    return std::max (1, roundHalfEven (milliseconds / 1000.0 * sampleRate));
}

void VolumeMeter::setUpRMSWindows()
{
    for (auto& window : rmsWindows)
        window.resize (rmsWindowSamples);
}

float VolumeMeter::toDisplayDecibels (float gain) const noexcept { return gainToDecibels (gain); }

//==============================================================================
void VolumeMeter::prepareToPlay (double newSampleRate, int)
{
    const ScopedAudioLock lock (*this);
    sampleRate = newSampleRate;
    calcMode = calcModeParameter->getIndex();
    setUpScale();
    setUpEnvelope();
    rmsWindowSamples = rmsWindowLengthFor (rmsWindow->get());

    // Room for the longest window, so that moving the window size allocates nothing.
    for (auto& window : rmsWindows)
        window.squares.reserve (static_cast<size_t> (rmsWindowLengthFor (rmsWindow->range.end)));

    setUpRMSWindows();
    // Also stamps the clock, so that the idle decay waits blockSilenceMs from now.
    reset();
}

void VolumeMeter::reset()
{
    const ScopedAudioLock lock (*this);
    envelope[0] = envelope[1] = 0.0f;

    for (auto& window : rmsWindows)
        window.clear();

    // Equal times mark that no idle decay has happened since the last block; decayWhileIdle relies
    // on this.
    lastBlockTime = lastDecayTime = readClock();
}

int VolumeMeter::setupFor (int parameterIndex) const noexcept
{
    // Matched by pointer, so the order of the parameters in the list does not matter.
    auto* parameter = getParameters()[parameterIndex];

    if (parameter == calcModeParameter)
        return calculationSetup;
    if (parameter == rmsWindow)
        return windowSetup;
    if (parameter == skew)
        return skewSetup;
    if (parameter == scaleModeParameter || parameter == minimum || parameter == maximum)
        return scaleSetup;
    if (parameter == attack || parameter == hold || parameter == release)
        return envelopeSetup;
    return 0;
}

void VolumeMeter::setUp (int setups)
{
    if (setups == 0)
        return;

    const ScopedAudioLock lock (*this);
    // Counts locked set-ups, so one setting run of many changes counts once.
    ++setUps;

    // Resets only on a real change of mode, because peak and RMS envelopes are not continuous with
    // each other.
    if ((setups & calculationSetup) != 0 && calcModeParameter->getIndex() != calcMode)
    {
        calcMode = calcModeParameter->getIndex();
        reset();
    }

    if ((setups & windowSetup) != 0)
    {
        const auto length = rmsWindowLengthFor (rmsWindow->get());

        // A new length drops the old squares and envelopes rather than mixing windows of two
        // lengths.
        if (length != rmsWindowSamples)
        {
            rmsWindowSamples = length;
            setUpRMSWindows();
            reset();
        }
    }

    // The skew is only the exponent of the position, so nothing else needs to be recomputed.
    if ((setups & skewSetup) != 0)
        scalePower = skew->get();

    if ((setups & scaleSetup) != 0)
        setUpScale();

    if ((setups & envelopeSetup) != 0)
        setUpEnvelope();
}

void VolumeMeter::beginSettingRun() noexcept { settingRun.begin(); }

void VolumeMeter::endSettingRun() noexcept
{
    settingRun.end (
        [this]
        {
            // Cleared before the set-up so that the next run starts from nothing; a run with
            // nothing due calls setUp (0), which takes no lock.
            const auto setups = setupsDue;
            setupsDue = 0;
            setUp (setups);
        });
}

void VolumeMeter::parameterValueChanged (int parameterIndex, float)
{
    // Inside a run the set-ups are combined by OR: changing the minimum and the maximum gives one
    // scaleSetup at the end.
    if (settingRun.isOpenOnThisThread())
        setupsDue |= setupFor (parameterIndex);
    else
        setUp (setupFor (parameterIndex));
}

//==============================================================================
void VolumeMeter::decayWhileIdle (juce::uint32 now) noexcept
{
    // Differences of the wrapping counter, signed: `now` was read before the lock was taken, so a
    // block (or another read) may have come after it.
    const auto since = [now] (juce::uint32 then) { return static_cast<juce::int32> (now - then); };

    // While blocks still arrive (within 100 ms of the last one), processBlock's envelope stands.
    if (since (lastBlockTime) <= static_cast<juce::int32> (blockSilenceMs))
        return;

    // The first idle decay is measured from the end of the grace period. For example, with the
    // last block at 1000 ms and now at 1250 ms, lastDecayTime becomes 1100 and 150 ms decay.
    if (lastDecayTime == lastBlockTime)
        lastDecayTime = lastBlockTime + blockSilenceMs;

    // Zero or negative when `now` was read before a later block or read moved the times on.
    if (since (lastDecayTime) <= 0)
        return;

    // For example, 150 ms at 48 kHz is 7200 samples, and the factor is releaseCoefficient^7200:
    // the release law toward a level of 0 applied 7200 times.
    const auto elapsedSamples = since (lastDecayTime) / 1000.0 * sampleRate;
    const auto factor = static_cast<float> (std::pow (static_cast<double> (releaseCoefficient), elapsedSamples));

    for (auto& env : envelope)
    {
        env *= factor;

        if (env < silentEnvelope)
            env = 0.0f;
    }

    // Later reads decay only the new interval; lastDecayTime no longer equals lastBlockTime, so
    // the grace-period step is skipped until the next block.
    lastDecayTime = now;
}

VolumeMeter::Reading VolumeMeter::takeReading (int channel)
{
    // Meters poll many nodes every tick: the audio thread must wait for a copy at most. The clock
    // (a system call on some machines) is read before the lock is taken.
    const auto now = readClock();
    const ScopedAudioLock lock (*this);
    decayWhileIdle (now);
    // Any channel but 0 reads channel 1.
    return readingOf (envelope[channel == 0 ? 0 : 1]);
}

float VolumeMeter::getMeterValue (int channel) { return positionOf (takeReading (channel)); }

float VolumeMeter::mapCustom (float decibels) const noexcept
{
    // With no points there is a step at 0 dB.
    if (customPoints.isEmpty())
        return decibels > 0.0f ? 1.0f : 0.0f;

    if (decibels < customPoints.getFirst().decibels)
        return 0.0f;

    if (decibels > customPoints.getLast().decibels)
        return 1.0f;

    // Linear interpolation between neighbours. For example, with points (-20 dB, 0.2) and (0 dB,
    // 0.8), -10 dB gives 0.2 + 10 / 20 * 0.6 = 0.5.
    for (int i = 0; i + 1 < customPoints.size(); ++i)
    {
        const auto& below = customPoints.getReference (i);
        const auto& above = customPoints.getReference (i + 1);

        if (decibels >= below.decibels && decibels <= above.decibels)
        {
            const auto span = above.decibels - below.decibels;

            // Two points at one level give the lower point's position rather than dividing by
            // zero.
            if (!(span > 0.0f))
                return below.position;

            return below.position + (decibels - below.decibels) / span * (above.position - below.position);
        }
    }

    // A single point, read exactly at its level.
    return customPoints.getFirst().position;
}

float VolumeMeter::mapGainTo01 (float gain)
{
    Reading reading;

    {
        // The lock covers only the copy; the mapping runs after it is released.
        const ScopedAudioLock lock (*this);
        reading = readingOf (gain);
    }

    return positionOf (reading);
}

float VolumeMeter::positionOf (const Reading& reading) const noexcept
{
    auto gain = reading.gain;

    // The decibel and custom scales both work in decibels.
    if (reading.scaleMode != 0)
        gain = toDisplayDecibels (gain);

    if (reading.scaleMode == 2)
        return mapCustom (gain);

    // An empty or inverted scale has no position to offer but its bottom.
    if (!(reading.high > reading.low) || std::isnan (gain))
        return 0.0f;

    // For example, on a -50 to 0 dB scale a gain of 0.1 (-20 dB) gives (-20 + 50) / 50 = 0.6, and
    // a skew of 2 turns this into 0.36.
    gain = juce::jlimit (reading.low, reading.high, gain);
    auto position = juce::jlimit (0.0f, 1.0f, (gain - reading.low) / (reading.high - reading.low));

    if (reading.power != 1.0f)
        position = std::pow (position, reading.power);

    return position;
}

//==============================================================================
float VolumeMeter::levelDecibelsAt (float position)
{
    const ScopedAudioLock lock (*this);
    position = juce::jlimit (0.0f, 1.0f, position);

    if (scaleMode == 2)
    {
        if (customPoints.isEmpty())
            return 0.0f;

        // A position outside every pair of neighbours takes the first or the last point's level.
        auto decibels = position <= customPoints.getFirst().position ? customPoints.getFirst().decibels
                                                                     : customPoints.getLast().decibels;

        for (int i = 0; i + 1 < customPoints.size(); ++i)
        {
            const auto& below = customPoints.getReference (i);
            const auto& above = customPoints.getReference (i + 1);

            if (position >= below.position && position <= above.position)
            {
                const auto span = above.position - below.position;
                // The inverse of mapCustom: interpolates decibels between the two points whose
                // positions bracket the given position.
                decibels = span > 0.0f
                               ? below.decibels + (position - below.position) / span * (above.decibels - below.decibels)
                               : below.decibels;
                break;
            }
        }

        return std::max (decibels, silenceFloorDecibels);
    }

    // mapGainTo01 raises the proportion to the skew; its inverse takes the skew's root.
    if (scalePower != 1.0f && position > 0.0f)
        position = std::pow (position, 1.0f / scalePower);

    const auto level = scaleLow + position * (scaleHigh - scaleLow);
    // On the linear scale the interpolated level is a gain and is converted to decibels; on the
    // decibel scale it already is one.
    return scaleMode == 0 ? gainToDecibels (level) : std::max (level, silenceFloorDecibels);
}

void VolumeMeter::setMarkerGains (const juce::Array<float>& gains)
{
    const ScopedAudioLock lock (*this);
    // The lock keeps the array copy from racing a view or test thread that reads it.
    markerGains = gains;
}

juce::Array<float> VolumeMeter::getMarkerGains() const
{
    const ScopedAudioLock lock (*this);
    return markerGains;
}
} // namespace kwfx
