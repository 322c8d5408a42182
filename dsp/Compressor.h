#pragma once

#include "bridge/LinearRamp.h"
#include "dsp/Processor.h"

#include <atomic>
#include <cmath>

namespace kwfx
{
/** The stereo compressor node: per channel (unlinked) a peak follower, a soft-knee gain computer
    and attack/release gain smoothing, with make-up gain and a wet/dry mix. Construction flags add
    an external key on the second input bus, a reduction output (1 / applied gain) on the second
    output bus, a bypass and a mix parameter, or turn the gain computer into a downward expander. */
class Compressor : public Processor, public juce::AudioProcessorParameter::Listener
{
public:
    enum Flags
    {
        externalSidechain = 1,
        reductionOutput = 2,
        withBypass = 4,
        withMix = 8,
        expander = 16
    };

    /** One channel's detector and gain computer. */
    class MonoCompressor
    {
    public:
        void setParameters (float attackMs, float releaseMs, float peakReleaseMs, float newThresholdDb, float newRatio,
                            float newKneeDb) noexcept;

        /** The linear gain for a detector level (linear, 0 or more): the curve through our own log2
            and exp2 for finite levels within the settings' ranges, libraryGain for the rest. Its
            decibels keep to libraryGain's within 4 units in the last place of the level's decibels
            times the curve's slope, plus 4 units of their own (the tests hold it to that). */
        float getGain (float level) const noexcept;

        /** getGain for a run of levels, in vector code: each gain is the one getGain gives. */
        void getGains (const float* levels, float* gains, int count) const noexcept;

        /** The curve through the library's pow, log2 and exp2: what getGain gives for infinite or
            undefined levels and settings outside the parameter ranges. */
        float libraryGain (float level) const noexcept;

        /** Runs the peak follower and the gain smoothing for one detector sample and returns the
            applied gain. Public for the compressor tests, which follow the gain sample by sample. */
        float advance (float detectorSample) noexcept { return advance (detectorSample, envelope, appliedGain); }

        /** As advance, on a detector level and applied gain the caller holds: a loop that keeps
            them in locals keeps them in registers, where members would go through memory on every
            sample because the output stores may alias them. */
        forcedinline float advance (float detectorSample, float& level, float& currentGain) const noexcept
        {
            level = followPeak (level, detectorSample);
            currentGain = smoothGain (currentGain, getGain (level));
            return currentGain;
        }

        /** The peak follower's step: rises at once, falls at its release. */
        forcedinline float followPeak (float level, float detectorSample) const noexcept
        {
            auto x = std::abs (detectorSample);

            if (level > x)
                x += (level - x) * peakReleaseCoefficient;

            return x;
        }

        /** The gain smoothing's step towards a target: attack while falling, release while rising. */
        forcedinline float smoothGain (float current, float target) const noexcept
        {
            const auto c = current <= target ? releaseCoefficient : attackCoefficient;
            return (current - target) * c + target;
        }

        /** True when getGain gives exactly 1 for every one of the levels: below the knee of a
            compressor, above the knee of an expander. */
        bool givesUnity (const float* levels, int count) const noexcept;

        void clearState() noexcept
        {
            envelope = 0.0f;
            appliedGain = 1.0f;
        }

        double sampleRate = 44100.0;
        float envelope = 0.0f;
        float appliedGain = 1.0f;
        float attackCoefficient = 0.0f, releaseCoefficient = 0.0f, peakReleaseCoefficient = 0.0f;
        // The curve's settings: the compressor tests write the curve's formula out from them.
        float thresholdLevel = 1.0f, inverseThreshold = 1.0f;
        float ratio = 1.0f, inverseRatio = 1.0f;
        float thresholdDb = 0.0f, kneeDb = 0.0f;
        float kneeLow = 1.0f, kneeHigh = 1.0f;
        // The curve's own constants: the power of the level over the threshold outside the knee,
        // the knee's quadratic factor, and whether the settings let the vector curve run.
        float curveExponent = 0.0f, kneeFactor = 0.0f, halfKnee = 0.0f, twiceKnee = 0.0f;
        bool vectorCurve = false;
        int flags = 0;

    private:
        friend class Compressor;

        /** Silence leaves the detector and the applied gain exactly where they are. */
        bool isStationaryOnSilence() const noexcept
        {
            if (envelope != 0.0f)
                return false;

            const auto target = gainAtSilence();
            const auto c = appliedGain <= target ? releaseCoefficient : attackCoefficient;
            return (appliedGain - target) * c + target == appliedGain;
        }

        /** What getGain (0) gives, without running the curve (asked for every block): a level of
            0 silences an expander and lies below a compressor's knee. */
        float gainAtSilence() const noexcept
        {
            if ((flags & expander) != 0)
                return 0.0f;

            return kneeLow >= 0.0f ? 1.0f : getGain (0.0f);
        }
    };

    explicit Compressor (int flags);
    ~Compressor() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    // A change raises a flag the next block takes, retargeting ramps where they go already.
    bool actsOnRepeatedValue (int) const noexcept override { return false; }
    void parameterGestureChanged (int, bool) override {}

    int getFlags() const noexcept { return flags; }

    /** Silent on silence while the detectors and gains rest and nothing waits to move them. */
    Forecast forecastNextBlock() const noexcept override;

    /** What the reduction output shows at most: an expander's gain of 0 would otherwise read as an
        infinite reduction. Public for the compressor tests, which compute the reduction output with
        it. */
    static float reductionFor (float appliedGain) noexcept;

private:
    float makeupTarget() const noexcept;
    float wetTarget() const noexcept;
    void takeParameterChanges() noexcept;
    /** The detectors and gains at rest, and a silent key: they stay exactly where they are. */
    bool isKeySilentAtRest (const juce::AudioBuffer<float>& buffer) const noexcept;

    /** Where a block's audio, key and reduction output are (the key may be the audio itself, and
        the reduction output may take the key's place), and how it is to be written. */
    struct BlockChannels
    {
        float* left;
        float* right;
        const float* keyLeft;
        const float* keyRight;
        float* reductionLeft;
        float* reductionRight;
        bool bypassed, debug;
    };

    template <bool rampsMoving, bool withReduction>
    void processSamples (const BlockChannels& io, int numSamples) noexcept;

    template <bool rampsMoving, bool withReduction>
    void processHeldGains (const BlockChannels& io, int numSamples) noexcept;

    /** The output and reduction of a piece from its applied gains. */
    template <bool rampsMoving, bool withReduction>
    void writePiece (const BlockChannels& io, int start, int count, const float* gainsL, const float* gainsR) noexcept;

    const int flags;
    juce::AudioParameterBool* bypass = nullptr;
    juce::AudioParameterBool* sidechainDebug = nullptr;
    juce::AudioParameterFloat* attack = nullptr;
    juce::AudioParameterFloat* release = nullptr;
    juce::AudioParameterFloat* peakRelease = nullptr;
    juce::AudioParameterFloat* threshold = nullptr;
    juce::AudioParameterFloat* ratio = nullptr;
    juce::AudioParameterFloat* knee = nullptr;
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterFloat* mix = nullptr;

    /** The parameters the channels were last set from: they are set again only when one moves. */
    struct ChannelSettings
    {
        float attack, release, peakRelease, threshold, ratio, knee;

        bool operator== (const ChannelSettings& other) const noexcept
        {
            return attack == other.attack && release == other.release && peakRelease == other.peakRelease &&
                   threshold == other.threshold && ratio == other.ratio && knee == other.knee;
        }
    };

    ChannelSettings currentChannelSettings() const noexcept;
    void updateChannelSettings() noexcept;

    double sampleRate = 44100.0;
    ChannelSettings channelSettings{};
    bool channelsSet = false;
    LinearRamp makeupGain{1.0f};
    LinearRamp wetAmount{1.0f};
    MonoCompressor channels[2];

    // Listeners may run on any thread while a block runs: they only raise this flag, and the audio
    // path retargets the ramps at the start of its next block.
    std::atomic<bool> rampTargetsChanged{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Compressor)
};
} // namespace kwfx
