#pragma once

#include "bridge/LinearRamp.h"
#include "dsp/LagrangeDelayLine.h"
#include "dsp/Processor.h"
#include "dsp/SineRotator.h"

#include <atomic>

namespace kwfx
{
/** A slow, analogue-style pitch drift: an LFO of six shapes plus smoothed random jitter sets a
    target delay around a centre chosen so that a sine LFO raises the pitch by up to the depth in
    cents; the actual delay follows at a limited speed, and jumps beyond a threshold are
    crossfaded. Below 0.1 cents of depth the effect fades out over 10 ms and then goes idle,
    passing audio untouched without doing any work. */
class PitchDrifter : public Processor, public juce::AudioProcessorParameter::Listener
{
public:
    enum Shape
    {
        sine = 0,
        triangle,
        sawPos,
        sawNeg,
        square,
        flat
    };

    /** Depths below this many cents switch the effect off. */
    static constexpr float idleDepthCents = 0.1f;

    PitchDrifter();
    ~PitchDrifter() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;
    /** Clears the one-second line a part at a time. */
    bool resetPart() override;

    /** Depth, rate, adjust speed and threshold changes reach the audio path at its next block. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    // A change raises a flag the next block takes, retargeting the centre where it goes already.
    bool actsOnRepeatedValue (int) const noexcept override { return false; }
    void parameterGestureChanged (int, bool) override {}

    /** The LFO value of a shape at a phase in [0, 1), in [-1, 1]. */
    static double shapeValue (int shape, double phase) noexcept;

    /** Makes the jitter's random sequence repeatable: for tests that compare two renders. */
    void setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    /** Read by the pitch and Mod tests to check that the drift rests at depth 0. */
    bool isIdle() const noexcept { return idle; }

private:
    /** A linear ramp over doubles, with the float ramp's rules. */
    struct DoubleRamp
    {
        double current = 0.0, target = 0.0, step = 0.0;
        int countdown = 0, length = 0;

        void snap (double value) noexcept
        {
            current = target = value;
            countdown = 0;
        }

        void setTarget (double value) noexcept
        {
            if (approximatelyEqual (value, target))
                return;

            if (length <= 0)
                return snap (value);

            target = value;
            countdown = length;
            step = (target - current) / static_cast<double> (length);
        }

        double next() noexcept
        {
            if (countdown <= 0)
                return target;

            current = --countdown > 0 ? current + step : target;
            return current;
        }
    };

    /** What the per-sample steps move on, held in locals through a block. */
    struct DriftState
    {
        double lfoPhase, jitterPhase, previousJitter, currentJitter, currentDelay, oldDelay;
        DoubleRamp centre;
    };

    /** The parameters the per-sample steps use, read once per block. */
    struct Controls
    {
        int shape;
        double lfoIncrement, jitterIncrement, smoothing, jitterScale;
        bool crossfadesOn;
    };

    void updateMidPlayPos() noexcept;
    void updateActiveTarget() noexcept;
    Controls readControls() const noexcept;
    void processActive (float* left, float* right, int numSamples) noexcept;
    /** Moves the LFO, the jitter and the delay on by sample i of the block (which may start a
        crossfade); returns the rate-limited step the delay was asked to take. */
    [[gnu::always_inline]] inline double controlStep (DriftState& state, const Controls& controls, SineRotator& sineLfo,
                                                      int i) noexcept;
    /** Pushes sample i and reads it, crossfading from the old tap while a crossfade runs. */
    void renderCrossfadeSample (DriftState& state, float* left, float* right, int i, double limited) noexcept;
    /** Pushes and reads a run of samples at the given delays while no crossfade runs. */
    void renderSteadyRun (float* left, float* right, const double* delays, int numSamples) noexcept;

    juce::AudioParameterFloat* maxAdjustSpeed = nullptr;
    juce::AudioParameterBool* crossfadeEnable = nullptr;
    juce::AudioParameterFloat* crossfadeTime = nullptr;
    juce::AudioParameterFloat* adjustThreshold = nullptr;
    juce::AudioParameterFloat* lfoDepth = nullptr;
    juce::AudioParameterFloat* lfoRate = nullptr;
    juce::AudioParameterFloat* jitterRate = nullptr;
    juce::AudioParameterFloat* jitterAmount = nullptr;
    juce::AudioParameterFloat* jitterSmoothing = nullptr;
    juce::AudioParameterChoice* lfoShape = nullptr;

    double sampleRate = -1.0;
    LagrangeDelayLine<double> line;
    double currentDelay = 0.0, oldDelay = 0.0;
    DoubleRamp centre;
    LinearRamp crossfadeGain{1.0f};
    LinearRamp activeGain{0.0f};
    double rateLimit = 0.0, threshold = 0.0;
    double lfoPhase = 0.0, jitterPhase = 0.0;
    SineRotator::Step lfoStep;
    double previousJitter = 0.0, currentJitter = 0.0;
    // Per instance, so drawing a number touches no shared state: no lock, no allocation.
    juce::Random random;
    bool idle = true;

    // Set by parameter changes from any thread, taken by the audio path at its next block.
    std::atomic<bool> derivedValuesChanged{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchDrifter)
};
} // namespace kwfx
