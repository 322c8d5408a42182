#pragma once

#include "dsp/Processor.h"
#include "dsp/SettingRun.h"

#include <atomic>
#include <functional>
#include <vector>

namespace kwfx
{
/** The node every level and gain-reduction meter reads: passes its stereo input through, follows
    each channel's peak or RMS level with an attack, hold and release envelope, and maps that
    envelope to a display position on a linear, decibel or custom scale. */
class VolumeMeter : public Processor, public juce::AudioProcessorParameter::Listener
{
public:
    /** What the input carries. */
    enum MeterMode
    {
        signalLevel = 0,     ///< audio
        reductionFactor = 1, ///< a reduction factor per sample, 1 or more
        gainAsReduction = 2  ///< a gain per sample, 1 or less, shown as the matching reduction
    };

    /** A level in decibels and the display position of that level on a meter graphic. */
    struct CustomMappingPoint
    {
        float decibels = 0.0f;
        float position = 0.0f;
    };

    /** Running mean of squares over a fixed number of samples. */
    struct RMSWindow
    {
        std::vector<double> squares;
        double sum = 0.0;
        int position = 0;
        // pushCount and lastRefreshError are read by the meter tests of the exact re-sum.
        int pushCount = 0;
        /** What the last exact re-sum corrected: the running sum's accumulated rounding drift. */
        double lastRefreshError = 0.0;

        void resize (int length);
        void clear() noexcept;
        void pushSample (float x) noexcept;

        /** Pushes between two exact re-sums of the running sum. */
        static constexpr int refreshInterval = 1000000;
    };

    /** Milliseconds from an arbitrary start, wrapping at 2^32, as juce::Time::getMillisecondCounter. */
    using MillisecondClock = std::function<juce::uint32()>;

    /** Points sorted by rising decibels; an empty array offers no custom scale. */
    VolumeMeter (MeterMode mode, const juce::Array<CustomMappingPoint>& points);
    ~VolumeMeter() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;
    /** It follows the level and passes its channels through untouched. */
    bool readsOnly() const noexcept override { return true; }

    void parameterValueChanged (int parameterIndex, float newValue) override;
    // A setting is worked out from the values again, and resets only on a different window or mode.
    bool actsOnRepeatedValue (int) const noexcept override { return false; }
    bool onlyShows() const noexcept override { return true; }
    void parameterGestureChanged (int, bool) override {}

    /** Within a setting run, what the changes of its thread set up (scale, envelope, calculation,
        window) is set up once, under one audio lock, when the run ends: each depends only on the
        values the run leaves. */
    void beginSettingRun() noexcept override;
    void endSettingRun() noexcept override;

    /** The display position of a channel's envelope, normally 0 to 1. While no blocks arrive the
        envelope falls with the release law in wall-clock time, from 100 ms after the last block.
        The same as positionOf (takeReading (channel)). */
    float getMeterValue (int channel);

    /** What a display position is computed from: a channel's envelope and the scale of the moment. */
    struct Reading
    {
        float gain = 0.0f;
        int scaleMode = 0;
        float low = 0.0f, high = 0.0f, power = 1.0f;
    };

    /** The only part of a meter read that holds the audio lock: lets the envelopes fall while no
        blocks arrive, then copies a channel's envelope and the scale. The views read both steps at
        once (getMeterValue); the meter tests and the poll benchmark read them apart. */
    Reading takeReading (int channel);

    /** The display position of a reading; takes no lock, so the audio thread never waits for it. */
    float positionOf (const Reading& reading) const noexcept;

    /** Maps a linear gain (or reduction factor) to a display position on the current scale. */
    float mapGainTo01 (float gain);

    /** Replaces the millisecond counter, for tests of the wall-clock decay; set it before the meter
        is read (reads call it without the audio lock). */
    void setMillisecondClock (MillisecondClock newClock);

    /** The current envelope of a channel (linear). Read by the meter and module tests. */
    float getEnvelope (int channel) const noexcept { return envelope[channel == 0 ? 0 : 1]; }
    /** How many times changes were set up under the audio lock; read by the meter tests of setting runs. */
    int getSetUps() const noexcept { return setUps; }

    /** The largest reduction a gain-as-reduction meter takes from one sample (+100 dB, the top of
        every reduction scale): a gain of 0 would otherwise make the envelope infinite. */
    static constexpr float largestReduction = 100000.0f;

    /** True while the display scale's lower end is not below its upper end (false until the first
        prepare): such a meter has no positions to show. Kept by the scale set-up. */
    bool isRangeInvalid() const noexcept { return rangeInvalid.load(); }

    /** The level in decibels (never below the silence floor) at a display position of the current
        scale, the inverse of mapGainTo01; what a meter view writes where the pointer is. */
    float levelDecibelsAt (float position);

    /** Gains marked on the meter's view; none in any product. Set by the meter and node view tests. */
    void setMarkerGains (const juce::Array<float>& gains);
    juce::Array<float> getMarkerGains() const;

private:
    /** A gain on the scale of this moment; the caller holds the audio lock. */
    Reading readingOf (float gain) const noexcept { return {gain, scaleMode, scaleLow, scaleHigh, scalePower}; }
    void decayWhileIdle (juce::uint32 now) noexcept;
    void setUpScale();
    void setUpEnvelope();

    /** What a parameter's change sets up. */
    enum Setup
    {
        calculationSetup = 1,
        windowSetup = 2,
        skewSetup = 4,
        scaleSetup = 8,
        envelopeSetup = 16
    };
    int setupFor (int parameterIndex) const noexcept;
    void setUp (int setups);

    // The open setting run, and what its thread's changes left to set up (that thread's alone).
    SettingRun settingRun;
    int setupsDue = 0;
    int setUps = 0;
    void setUpRMSWindows();
    int rmsWindowLengthFor (float milliseconds) const noexcept;
    float toDisplayDecibels (float gain) const noexcept;
    float mapCustom (float decibels) const noexcept;
    void levelsOf (int channel, const float* samples, float* levels, int numSamples, bool wide) noexcept;

    juce::AudioParameterBool* show6dB = nullptr;
    juce::AudioParameterChoice* calcModeParameter = nullptr;
    juce::AudioParameterFloat* rmsWindow = nullptr;
    juce::AudioParameterChoice* scaleModeParameter = nullptr;
    juce::AudioParameterFloat* minimum = nullptr;
    juce::AudioParameterFloat* maximum = nullptr;
    juce::AudioParameterFloat* skew = nullptr;
    juce::AudioParameterFloat* attack = nullptr;
    juce::AudioParameterFloat* hold = nullptr;
    juce::AudioParameterFloat* release = nullptr;

    juce::Array<CustomMappingPoint> customPoints;
    const MeterMode meterMode;
    double sampleRate = 0.0;
    int calcMode = 0;
    int scaleMode = 0;
    float scaleLow = 0.0f, scaleHigh = 0.0f;
    float scalePower = 1.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    int holdSamples = 0;
    int holdCounter[2] = {};
    float envelope[2] = {};
    juce::uint32 lastBlockTime = 0, lastDecayTime = 0;
    RMSWindow rmsWindows[2];
    int rmsWindowSamples = 1;
    /** Empty for the system's clock, which every block reads without a call through it. */
    MillisecondClock clock;
    juce::uint32 readClock() const noexcept;
    std::atomic<bool> rangeInvalid{false};
    juce::Array<float> markerGains;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeMeter)
};
} // namespace kwfx
