#pragma once

#include "dsp/FFTEngine.h"
#include "dsp/Processor.h"
#include "dsp/SettingRun.h"

#include <vector>

namespace kwfx
{
/** One band of the analyser curve: a run of FFT bins, where it sits on the display and its
    smoothed level. */
struct AnalyserBand
{
    int firstBin = 0;
    int lastBin = 0;
    float centreFrequency = 0.0f; ///< Hz
    float x = 0.0f;               ///< pixels from the display's left edge; -1 left of it, the width right of it
    float level = 0.0f;           ///< smoothed linear amplitude, never negative
    int holdCounter = 0;          ///< frames since the level last rose
};

/** The stereo spectrum analyser behind the Tone module's curve. Passes audio through untouched,
    analyses channels 0 and 1 in overlapping windowed frames, reduces each spectrum to bands laid
    out in display pixels and smooths their levels with attack, hold and release per frame.

    A frame is analysed in parts, so that no block pays for much more than half a channel's
    transform: the block that fills it windows both channels and splits each into its even and odd
    samples, each of the next four blocks transforms one half of one channel (left first), and the
    one after joins the halves into amplitudes and bands (an empty block counts). A block runs more
    than one part only when the parts left would otherwise not end before the next frame fills, at
    the pace of blocks of its own size. The frame becomes visible, and is counted, with its last
    part; a block that fills another frame first finishes the one still open. A reset drops an open
    frame but counts it: the reset clears what it would have shown.

    Everything here lives under the analyser's own lock, never the plug-in's audio lock: the audio
    thread holds it for a block, parameter changes and the editor for as long as they need it. The
    editor sets the display geometry with setDisplayGeometry() and reads with copyDisplayState(),
    which holds the lock only to copy. */
class FFTDisplay : public Processor, public juce::AudioProcessorParameter::Listener
{
public:
    /** Parameter indices, in creation order. */
    enum ParameterIndex
    {
        fftSizeIndex = 0,
        windowingMethodIndex,
        windowingBetaIndex,
        ampMinIndex,
        ampMaxIndex,
        ampSkewIndex,
        attackIndex,
        holdIndex,
        releaseIndex,
        targetFPSIndex,
        minPixelsPerBandIndex,
        curveFactorXIndex,
        curveFactorYIndex,
        numParameters
    };

    /** The frame lengths the fftSize choice offers: 2^7 to 2^14. */
    static constexpr int minFFTOrder = 7;
    static constexpr int maxFFTOrder = 14;

    /** What the view needs to draw one frame, copied out under the lock. */
    struct DisplayState
    {
        juce::int64 frameCounter = -1;
        juce::int64 layoutVersion = -1; ///< moves with every rebuild and amplitude-range change
        bool rangesInvalid = false;
        juce::NormalisableRange<float> amplitudeRange;
        juce::Rectangle<float> displayBounds;
        std::vector<AnalyserBand> bands;
    };

    FFTDisplay();
    ~FFTDisplay() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    bool readsOnly() const noexcept override { return true; }
    void reset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;

    /** A repeated value works out what it did before; a repeated frame setting would only drop the
        open frame and blank the display, which a mode switch that keeps it must not do. */
    bool actsOnRepeatedValue (int) const noexcept override { return false; }
    bool onlyShows() const noexcept override { return true; }
    void parameterGestureChanged (int, bool) override {}

    /** Within a setting run, the resets that the frame length, window and band spacing ask for
        one after another are made once, when the run ends or before any other change: the
        analyser then stands as the changes one by one leave it. */
    void beginSettingRun() noexcept override;
    void endSettingRun() noexcept override;

    /** Recomputes the amplitude range from ampMin, ampMax and ampSkew; an inverted range sets
        rangesInvalid and keeps the previous range. */
    void updateRanges();

    /** The editor's frequency axis and display size (x and y are set to 0); rebuilds the bands. */
    void setDisplayGeometry (juce::NormalisableRange<float> newFrequencyRange, float width, float height);

    /** Copies the display state when a frame was analysed or the layout changed since the state's
        own counters; returns false (copying nothing) otherwise. Holds the lock only to copy: the
        band vector is grown outside it, so a view that keeps its state allocates only when the
        band count grows, and never while the audio thread may be waiting. */
    bool copyDisplayState (DisplayState& state) const;

    juce::int64 getFrameCounter() const;

    /** The analyser's own lock; recursive, so an editor holding it may call reset(). The lock
        probes of the benchmarks hold it as an editor would. */
    juce::CriticalSection& getLock() const noexcept { return lock; }

    /** Read by the analyser and Tone tests to size their signals to the frame in force. Call it
        with the lock held. */
    int getFrameLength() const noexcept { return frameLength; }
    /** A channel's amplitudes of the last frame; all zero after a reset until the next frame. Read
        by the analyser tests, which check bin by bin what the bands average. */
    const kwconv::AlignedBuffer<float>& getMagnitudes (int channel) const noexcept
    {
        if (spectrumSilent)
            return silentMagnitudes;

        return channel == 0 ? leftMagnitudes : rightMagnitudes;
    }

    juce::RangedAudioParameter& getAnalyserParameter (ParameterIndex index) const noexcept
    {
        return *parameters[index];
    }

    /** The band for bins a to b at the current rate, frame length, axis and display width. */
    AnalyserBand buildBand (int firstBin, int lastBin) const noexcept;

    /** How many windows and band layouts resets have built; read by the analyser tests of what a
        change rebuilds. Call it with the lock held. */
    juce::int64 getTableBuilds() const noexcept { return tableBuilds; }

    /** How many resets ran; read by the analyser tests of setting runs. Call it with the lock held. */
    juce::int64 getResets() const noexcept { return resets; }

    /** How many parts of a filled frame are still to run, 0 when none is open; read by the analyser
        tests of the frame's parts. Call it with the lock held. */
    int getPendingParts() const noexcept { return static_cast<int> (openPart); }

    /** The parts a frame still has to run after the block that fills it. */
    static constexpr int partsAfterFilling = 5;

private:
    /** What the window is made from. */
    struct WindowSource
    {
        int frameLength = 0; // 0: none built yet
        int method = 0;
        float beta = 0.0f;

        bool operator== (const WindowSource& other) const noexcept
        {
            return frameLength == other.frameLength && method == other.method && beta == other.beta;
        }
    };

    /** What the band layout is made from, beside the display geometry, whose change forgets it. */
    struct BandSource
    {
        int frameLength = 0; // 0: none built yet
        double sampleRate = 0.0;
        bool rangesInvalid = false;
        float minPixels = 0.0f;

        bool operator== (const BandSource& other) const noexcept
        {
            return frameLength == other.frameLength && sampleRate == other.sampleRate &&
                   rangesInvalid == other.rangesInvalid && minPixels == other.minPixels;
        }
    };

    void updateBallistics() noexcept;
    void rebuildBands();
    void makeDeferredReset();
    void makeDeferredChanges();
    /** The parts of a frame, in the order they run; each value is how many remain once the frame
        waits for that part. */
    enum class FramePart
    {
        none = 0,
        spectra = 1,
        rightOddTransform = 2,
        rightEvenTransform = 3,
        leftOddTransform = 4,
        leftEvenTransform = partsAfterFilling
    };

    void startFrame() noexcept;
    void analyseOpenPart() noexcept;
    void finishOpenFrame() noexcept;

    mutable juce::CriticalSection lock;

    // Until the first prepareToPlay: the rate of the other nodes' default.
    double sampleRate = 44100.0;
    juce::NormalisableRange<float> frequencyRange{0.0f, 1.0f};
    juce::NormalisableRange<float> amplitudeRange{-50.0f, 0.0f};
    bool rangesInvalid = false;
    juce::Rectangle<float> displayBounds;

    int fftOrder = 8;
    int frameLength = 256;
    int hopSize = 256; ///< 0 while the target frame rate is 0: nothing is analysed
    double frameRate = 0.0;

    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    int holdFrames = 0;

    // Sized once for the largest frame length, so that no reset or block allocates.
    kwconv::AlignedBuffer<float> leftInput, rightInput, window;
    // The open frame: each channel windowed and split into its even and odd samples, then their
    // transforms in place; whether a channel holds signal (a silent one is never transformed); the
    // ballistics as they stood when it filled.
    kwconv::AlignedBuffer<float> openLeft, openRight;
    bool openLeftSounds = false;
    bool openRightSounds = false;
    FramePart openPart = FramePart::none;
    float openAttackCoefficient = 0.0f;
    float openReleaseCoefficient = 0.0f;
    int openHoldFrames = 0;
    kwconv::AlignedBuffer<float> leftMagnitudes, rightMagnitudes, summedMagnitudes;
    int fillCount = 0;
    // A reset leaves the amplitudes as they are and shows these zeros instead: clearing three
    // spectra cost a switch's block more than the rest of the reset.
    kwconv::AlignedBuffer<float> silentMagnitudes;
    bool spectrumSilent = true;

    kwconv::FFTEngine_pffft engine;
    std::vector<AnalyserBand> bands;
    juce::int64 frameCounter = 0;
    juce::int64 layoutVersion = 0;
    WindowSource builtWindow;
    BandSource builtBands;
    juce::int64 tableBuilds = 0;
    juce::int64 resets = 0;

    // The open setting run, and whether its thread left a reset, ranges or ballistics to work out
    // (under the lock): a document tells every value, and each of these reads several.
    SettingRun settingRun;
    bool resetDeferred = false;
    bool rangesDeferred = false;
    bool ballisticsDeferred = false;

    juce::RangedAudioParameter* parameters[numParameters] = {};
    juce::AudioParameterChoice* fftSize = nullptr;
    juce::AudioParameterChoice* windowingMethod = nullptr;
    juce::AudioParameterChoice* targetFPS = nullptr;
};
} // namespace kwfx
