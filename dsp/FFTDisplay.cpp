/*
 * Turns stereo audio into display bands of a smoothed spectrum. processBlock copies input into
 * overlapping frames. When a frame fills, finishOpenFrame completes the analysis still pending
 * from the previous frame, and startFrame splits the new one. That frame's transforms and band
 * update then run one part at a time across the following blocks. parameterValueChanged either
 * resets, updates the ballistics or updates the ranges straight away, or defers the work until
 * endSettingRun when a setting run is open. A single lock guards this state against
 * copyDisplayState, which gives a reader the bands only when the frame counter or layout version
 * has moved.
 */
#include "dsp/FFTDisplay.h"

#include "dsp/Decibels.h"
#include "dsp/ParameterText.h"
#include "dsp/TimeConstants.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kwfx
{
namespace
{
constexpr float plus24dB = 15.848932f;             // 10^1.2
constexpr float minus50dB = 0.0031622776f;         // 10^-2.5
constexpr float ampSkewCentredAtOne = 0.28906482f; // puts 1 at mid-travel of 0.1 .. 10
// The frame length at the largest FFT order; every buffer is sized for it once, in the
// constructor.
constexpr int largestFrameLength = 1 << FFTDisplay::maxFFTOrder;

// Builds float attributes that carry a unit label and a value-to-text function.
juce::AudioParameterFloatAttributes decimals (kwfx::ValueToTextFunction text, const juce::String& label = {})
{
    return juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (std::move (text));
}
} // namespace

FFTDisplay::FFTDisplay() : Processor (1, 1)
{
    using Float = juce::AudioParameterFloat;
    using Choice = juce::AudioParameterChoice;
    using Range = juce::NormalisableRange<float>;

    // Keeps each parameter's raw pointer in `parameters` under its index, so reset and the update
    // methods can read values by index. It also returns the pointer, so the typed members can hold
    // it too.
    auto add = [this] (ParameterIndex index, auto parameter)
    {
        auto* raw = addOwnedParameter (std::move (parameter));
        parameters[index] = raw;
        return raw;
    };

    // The default choice is index 3, "1024", because reset takes index + minFFTOrder as the order.
    fftSize = add (
        fftSizeIndex,
        std::make_unique<Choice> (juce::ParameterID{"fftSize", 1}, "FFT Size",
                                  juce::StringArray{"128", "256", "512", "1024", "2048", "4096", "8192", "16384"}, 3));
    windowingMethod =
        add (windowingMethodIndex,
             std::make_unique<Choice> (juce::ParameterID{"windowingMethod", 1}, "Windowing Method",
                                       juce::StringArray{"Rectangular", "Triangular", "Hann", "Hamming", "Blackman",
                                                         "Blackman-Harris", "Flat Top", "Kaiser"},
                                       3));
    add (windowingBetaIndex, std::make_unique<Float> (juce::ParameterID{"windowingBeta", 1},
                                                      "Beta (for Kaiser windowing only)", Range (0.0f, 10.0f), 0.0f));
    // The amplitude bounds are plain gains from 0 to +24 dB; updateRanges turns them into
    // decibels.
    add (ampMinIndex, newGainParameter ({"ampMin", 1}, "Minimum Amplitude", 0.0f, plus24dB, minus50dB,
                                        getGainParameterAttributes()));
    add (ampMaxIndex,
         newGainParameter ({"ampMax", 1}, "Maximum Amplitude", 0.0f, plus24dB, 1.0f, getGainParameterAttributes()));
    add (ampSkewIndex,
         std::make_unique<Float> (juce::ParameterID{"ampSkew", 1}, "Amplitude Skew",
                                  Range (0.1f, 10.0f, 0.0f, ampSkewCentredAtOne), 1.0f, decimals (decimalToString<3>)));

    // Attack, hold and release share a 0 to 500 ms range; updateBallistics converts them into
    // per-frame values.
    const Range timeRange (0.0f, 500.0f, 0.0f, kwfx::fifthAtMidTravelSkew);
    add (attackIndex, std::make_unique<Float> (juce::ParameterID{"attack", 1}, "Attack", timeRange, 0.0f,
                                               decimals (decimalToString<3>, "ms")));
    add (holdIndex, std::make_unique<Float> (juce::ParameterID{"hold", 1}, "Hold", timeRange, 100.0f,
                                             decimals (decimalToString<3>, "ms")));
    add (releaseIndex, std::make_unique<Float> (juce::ParameterID{"release", 1}, "Release", timeRange, 100.0f,
                                                decimals (decimalToString<3>, "ms")));
    // The default choice is index 3, "30"; reset parses the choice's name, not its index.
    targetFPS =
        add (targetFPSIndex, std::make_unique<Choice> (juce::ParameterID{"targetFPS", 1}, "Target frames per second",
                                                       juce::StringArray{"0", "10", "20", "30", "45", "60"}, 3));
    add (minPixelsPerBandIndex,
         std::make_unique<Float> (juce::ParameterID{"minPixelsPerBand", 1}, "Min pixels per band", Range (0.0f, 4.0f),
                                  1.0f, decimals (decimalToString<2>)));
    add (curveFactorXIndex, std::make_unique<Float> (juce::ParameterID{"curveFactorX", 1}, "Curve Factor X",
                                                     Range (0.0f, 1.0f), 0.25f, decimals (decimalToString<4>)));
    add (curveFactorYIndex, std::make_unique<Float> (juce::ParameterID{"curveFactorY", 1}, "Curve Factor Y",
                                                     Range (0.0f, 1.0f), 0.25f, decimals (decimalToString<4>)));

    // Everything is sized here for the largest frame length, so that neither a change of FFT size
    // nor a reset from the audio path's stall recovery ever allocates.
    for (auto* buffer : {&leftInput, &rightInput, &window, &openLeft, &openRight})
    {
        buffer->resize (largestFrameLength);
        buffer->clear();
    }

    for (auto* buffer : {&leftMagnitudes, &rightMagnitudes, &summedMagnitudes, &silentMagnitudes})
    {
        // A real transform of N samples has N / 2 + 1 bins, from DC up to Nyquist.
        buffer->resize (largestFrameLength / 2 + 1);
        buffer->clear();
    }

    // The engine is prepared once for the largest order, so that smaller orders can use it without
    // preparing again.
    engine.prepare (maxFFTOrder);
    // The band layout never holds more than one band per bin, so rebuildBands' push_back never
    // reallocates.
    bands.reserve (static_cast<size_t> (largestFrameLength / 2 + 1));

    // Sets amplitudeRange and rangesInvalid before any listener can call in.
    updateRanges();

    // Listeners are added last, so no callback can arrive while the object is still half built.
    for (auto* parameter : getParameters())
        parameter->addListener (this);
}

FFTDisplay::~FFTDisplay()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

//==============================================================================
void FFTDisplay::prepareToPlay (double newSampleRate, int)
{
    const juce::ScopedLock sl (lock);

    // A rate that is not positive leaves the previous sample rate in place.
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    reset();
}

void FFTDisplay::reset()
{
    const juce::ScopedLock sl (lock);
    ++resets;

    // What an open frame would show, the reset clears: it is dropped, and counted as it was filled.
    if (openPart != FramePart::none)
    {
        openPart = FramePart::none;
        ++frameCounter;
    }

    // For example, choice index 3 gives order minFFTOrder + 3. The clamp keeps the order within
    // the range the engine was prepared for.
    fftOrder = juce::jlimit (minFFTOrder, maxFFTOrder, fftSize->getIndex() + minFFTOrder);
    frameLength = 1 << fftOrder;

    // Every frame writes all the amplitudes it reads and the input it reads again from the start:
    // nothing to clear. The spectrum reads as silence until the next frame.
    spectrumSilent = true;

    fillCount = 0;

    // A target of 0 frames per second would give a hop of 0 samples, and a frame loop that never
    // advances on the audio thread: analyse nothing instead.
    const auto fps = targetFPS->getCurrentChoiceName().getIntValue();

    if (fps > 0)
    {
        // For example, at 48000 Hz and 30 fps the hop would be 1600. With a 1024-sample frame it
        // clamps to 1024, so frames do not overlap, and the frame rate becomes 46.875.
        hopSize = juce::jlimit (1, frameLength, juce::roundToInt (sampleRate / fps));
        frameRate = sampleRate / hopSize;
    }
    else
    {
        hopSize = 0;
        frameRate = 0.0;
    }

    // Must come after frameRate is set, because the coefficients and the hold length are counted
    // in frames.
    updateBallistics();

    // A background preset tells the analyser every value it holds, one reset each: the window and
    // the band layout are built again only when what they are made from has changed.
    const WindowSource windowSource{
        frameLength, windowingMethod->getIndex(),
        parameters[windowingBetaIndex]->convertFrom0to1 (parameters[windowingBetaIndex]->getValue())};

    if (!(windowSource == builtWindow))
    {
        // The choice list is in the order of JUCE's WindowingMethod enum, so the index casts
        // straight across. The true argument asks for a normalised window.
        juce::dsp::WindowingFunction<float>::fillWindowingTables (
            window.data(), static_cast<size_t> (frameLength),
            static_cast<juce::dsp::WindowingFunction<float>::WindowingMethod> (windowSource.method), true,
            windowSource.beta);
        builtWindow = windowSource;
        ++tableBuilds;
    }

    // rangesInvalid is part of the source, so a change in the ranges' validity also rebuilds the
    // layout, which is empty while the ranges are invalid.
    const BandSource bandSource{
        frameLength, sampleRate, rangesInvalid,
        parameters[minPixelsPerBandIndex]->convertFrom0to1 (parameters[minPixelsPerBandIndex]->getValue())};

    if (!(bandSource == builtBands))
    {
        rebuildBands();
        builtBands = bandSource;
        ++tableBuilds;
    }
    else
    {
        // The same layout starts again from silence, as a rebuilt one would.
        for (auto& band : bands)
        {
            band.level = 0.0f;
            band.holdCounter = 0;
        }
    }

    // Readers of copyDisplayState compare this version, so every reset makes them copy again.
    ++layoutVersion;
}

void FFTDisplay::updateBallistics() noexcept
{
    auto milliseconds = [this] (ParameterIndex index)
    { return parameters[index]->convertFrom0to1 (parameters[index]->getValue()); };

    // The system's half-life time constant, counted in analysed frames instead of samples.
    attackCoefficient = timeConstantCoefficient (milliseconds (attackIndex), frameRate);
    releaseCoefficient = timeConstantCoefficient (milliseconds (releaseIndex), frameRate);
    // For example, 100 ms of hold at 46.875 frames per second gives 4.6875, which rounds to 5
    // frames. At a frame rate of 0 it gives 0 frames.
    holdFrames = juce::roundToInt (milliseconds (holdIndex) / 1000.0 * frameRate);
}

void FFTDisplay::updateRanges()
{
    const juce::ScopedLock sl (lock);

    auto level = [this] (ParameterIndex index)
    { return gainToDecibels (parameters[index]->convertFrom0to1 (parameters[index]->getValue())); };

    const auto minimum = level (ampMinIndex);
    const auto maximum = level (ampMaxIndex);
    const auto skew = parameters[ampSkewIndex]->convertFrom0to1 (parameters[ampSkewIndex]->getValue());

    // A maximum at or below the minimum, or a NaN in either, marks the ranges invalid and keeps
    // the last valid amplitudeRange.
    rangesInvalid = !(maximum > minimum);

    if (!rangesInvalid)
    {
        amplitudeRange.start = minimum;
        amplitudeRange.end = maximum;
        amplitudeRange.skew = skew;
    }

    // Bumped even when the ranges are invalid, so readers pick up the new rangesInvalid flag.
    ++layoutVersion;
}

// A run of setting changes starts here; changes made inside it on this thread are only recorded.
void FFTDisplay::beginSettingRun() noexcept { settingRun.begin(); }

void FFTDisplay::endSettingRun() noexcept
{
    const juce::ScopedLock sl (lock);

    // The deferred work runs under the same lock that parameterValueChanged takes.
    settingRun.end ([this] { makeDeferredChanges(); });
}

void FFTDisplay::makeDeferredReset()
{
    // Ranges deferred without a pending reset are left for makeDeferredChanges.
    if (!resetDeferred)
        return;

    // The ranges changed before the reset was asked for, as one by one; the reset works out the
    // ballistics itself.
    if (std::exchange (rangesDeferred, false))
        updateRanges();

    // Clearing ballisticsDeferred is enough, because reset calls updateBallistics itself.
    resetDeferred = false;
    ballisticsDeferred = false;
    reset();
}

void FFTDisplay::makeDeferredChanges()
{
    // The reset goes first: it may bring the ranges up to date and recompute the ballistics, which
    // clears their flags.
    makeDeferredReset();

    if (std::exchange (rangesDeferred, false))
        updateRanges();

    if (std::exchange (ballisticsDeferred, false))
        updateBallistics();
}

void FFTDisplay::parameterValueChanged (int parameterIndex, float)
{
    const juce::ScopedLock sl (lock);
    // Only a run opened on this same thread defers; calls from any other thread act at once.
    const auto inRun = settingRun.isOpenOnThisThread();

    switch (parameterIndex)
    {
    case fftSizeIndex:
    case windowingMethodIndex:
    case windowingBetaIndex:
    case minPixelsPerBandIndex:
        // Changes to the FFT size, windowing or band spacing all need a reset, because they change
        // the frame, the window or the band layout.
        if (inRun)
            resetDeferred = true;
        else
            reset();
        return;
    default:
        break;
    }

    // What the reset reads may change below: the resets asked for so far come first.
    if (inRun)
        makeDeferredReset();

    switch (parameterIndex)
    {
    // These times change only the coefficients and the hold length, not the frame or the layout.
    case attackIndex:
    case holdIndex:
    case releaseIndex:
        if (inRun)
            ballisticsDeferred = true;
        else
            updateBallistics();
        break;
    // The amplitude bounds and skew feed rangesInvalid, which the band source compares at the next
    // reset.
    case ampMinIndex:
    case ampMaxIndex:
    case ampSkewIndex:
        if (inRun)
            rangesDeferred = true;
        else
            updateRanges();
        break;
    default:
        // targetFPS takes effect at the next reset; the curve factors are the view's.
        break;
    }
}

void FFTDisplay::setDisplayGeometry (juce::NormalisableRange<float> newFrequencyRange, float width, float height)
{
    const juce::ScopedLock sl (lock);
    frequencyRange = newFrequencyRange;
    displayBounds = {0.0f, 0.0f, width, height};
    // Clearing the built source forces rebuildBands on this reset, even if frame length, rate and
    // spacing are unchanged.
    builtBands = {};
    reset();
}

//==============================================================================
AnalyserBand FFTDisplay::buildBand (int firstBin, int lastBin) const noexcept
{
    // The width of one bin in Hz; bin b sits at b × binWidth.
    const auto binWidth = sampleRate / frameLength;
    const auto width = displayBounds.getWidth();

    AnalyserBand band;
    band.firstBin = firstBin;
    band.lastBin = std::max (firstBin, lastBin);
    // The centre is the geometric mean of the edge bins' frequencies. For example, with bins 10 to
    // 40 at 46.875 Hz per bin, sqrt(468.75 × 1875) = 937.5 Hz.
    band.centreFrequency = firstBin == band.lastBin
                               ? static_cast<float> (firstBin * binWidth)
                               : static_cast<float> (std::sqrt ((firstBin * binWidth) * (band.lastBin * binWidth)));

    // x = -1 marks a band left of the display, and x = width marks one at or past its right edge.
    if (band.centreFrequency < frequencyRange.start)
        band.x = -1.0f;
    else if (band.centreFrequency > frequencyRange.end)
        band.x = width;
    else
        band.x = width * juce::jlimit (0.0f, 1.0f, frequencyRange.convertTo0to1 (band.centreFrequency));

    return band;
}

void FFTDisplay::rebuildBands()
{
    bands.clear();

    const auto width = displayBounds.getWidth();

    // Without an area to draw in, or with invalid ranges, the layout stays empty and the analysis
    // updates no bands.
    if (!(width > 0.0f && displayBounds.getHeight() > 0.0f) || rangesInvalid)
        return;

    const auto lastBin = frameLength / 2;

    // One band per bin, stopping after the first band that reaches the right edge, so at most one
    // band lies past it.
    for (int bin = 0; bin <= lastBin; ++bin)
    {
        bands.push_back (buildBand (bin, bin));

        if (bands.back().x >= width)
            break;
    }

    const auto count = static_cast<int> (bands.size());

    // With fewer than three bands there is nothing to merge.
    if (count < 3)
        return;

    // Merging from right to left: band i is compared with the (possibly merged) band right of it.
    // The merged bands are kept in place at the tail of the array, from index `next` on, so the
    // pass does no erasing in the middle and so stays linear.
    const auto minPixels =
        parameters[minPixelsPerBandIndex]->convertFrom0to1 (parameters[minPixelsPerBandIndex]->getValue());
    // The last band, at or past the right edge, is never merged; band count - 2 is the first merge
    // target.
    auto next = count - 2;

    for (int i = count - 3; i >= 0; --i)
    {
        // Band 0 is never dropped this way, because the check needs i >= 1.
        if (i >= 1 && bands[(size_t)i].x < 0.0f)
        {
            // Left of the display: keep bands i - 1 and i so the curve leaves the edge, drop the rest.
            std::move (bands.begin() + next, bands.end(), bands.begin() + i + 1);
            // Leaves bands 0..i followed by the merged tail. The erase then removes bands 0..i-2.
            bands.resize (static_cast<size_t> (i + 1 + count - next));
            bands.erase (bands.begin(), bands.begin() + (i - 1));
            return;
        }

        if (bands[(size_t)next].x - bands[(size_t)i].x < minPixels)
        {
            // Building the band again updates its centre and x, so band i - 1 is compared with the
            // merged band's position, not the old one's.
            bands[(size_t)next] = buildBand (bands[(size_t)i].firstBin, bands[(size_t)next].lastBin);
        }
        else
        {
            --next;
            // The gap is wide enough, so band i becomes the new left end of the kept tail.
            bands[(size_t)next] = bands[(size_t)i];
        }
    }

    // The slots before `next` hold bands already moved into the tail, or none at all.
    bands.erase (bands.begin(), bands.begin() + next);
}

//==============================================================================
void FFTDisplay::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const juce::ScopedLock sl (lock);

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    if (openPart != FramePart::none)
    {
        // Shared evenly by the blocks of this size up to the one that fills the next frame; an empty
        // block runs one.
        const auto pending = static_cast<int> (openPart);
        // openPart's value is taken as the number of parts still to run. For example, with a 1024
        // frame, fillCount 0 and 256-sample blocks, 4 blocks share 5 parts, giving 2 parts now.
        const auto blocksToShare = numSamples > 0 ? (frameLength - fillCount + numSamples - 1) / numSamples : pending;
        const auto partsNow = (pending + blocksToShare - 1) / blocksToShare;

        for (int part = 0; part < partsNow; ++part)
            analyseOpenPart();
    }

    // Pending parts run even when no frames are being taken.
    if (hopSize <= 0 || numChannels < 1 || numSamples < 1)
        return;

    const auto* left = buffer.getReadPointer (0);
    // A mono buffer feeds channel 0 to both sides.
    const auto* right = buffer.getReadPointer (std::min (1, numChannels - 1));

    for (int position = 0; position < numSamples;)
    {
        // Never copies past the end of the frame, so each frame finishes exactly at frameLength
        // samples.
        const auto chunk = std::min (numSamples - position, frameLength - fillCount);

        juce::FloatVectorOperations::copy (leftInput.data() + fillCount, left + position, chunk);
        juce::FloatVectorOperations::copy (rightInput.data() + fillCount, right + position, chunk);
        fillCount += chunk;
        position += chunk;

        if (fillCount >= frameLength)
        {
            // The previous frame's remaining parts must finish first, because startFrame
            // overwrites openLeft and openRight.
            finishOpenFrame();
            startFrame();
        }
    }
}

void FFTDisplay::startFrame() noexcept
{
    const auto n = frameLength;

    // A channel split as silent skips its transforms, and its amplitudes are cleared later.
    openLeftSounds = engine.splitFrame (fftOrder, leftInput.data(), window.data(), openLeft);
    openRightSounds = engine.splitFrame (fftOrder, rightInput.data(), window.data(), openRight);

    // The frame keeps the ballistics it started with, so a change made while its parts are spread
    // over blocks applies from the next frame.
    openAttackCoefficient = attackCoefficient;
    openReleaseCoefficient = releaseCoefficient;
    openHoldFrames = holdFrames;
    openPart = FramePart::leftEvenTransform;

    // The frames overlap: keep the newest N - hop samples for the next one.
    const auto kept = n - hopSize;
    // With the hop equal to the frame length, nothing is kept and the next frame starts empty.
    std::memmove (leftInput.data(), leftInput.data() + hopSize, sizeof (float) * static_cast<size_t> (kept));
    std::memmove (rightInput.data(), rightInput.data() + hopSize, sizeof (float) * static_cast<size_t> (kept));
    fillCount = kept;
}

void FFTDisplay::finishOpenFrame() noexcept
{
    while (openPart != FramePart::none)
        analyseOpenPart();
}

// Runs one part of the open frame per call. Each transform step subtracts 1 from openPart, and the
// spectra step ends at none.
void FFTDisplay::analyseOpenPart() noexcept
{
    const auto half = frameLength / 2;

    switch (openPart)
    {
    case FramePart::none:
        return;
    case FramePart::leftEvenTransform:
    case FramePart::leftOddTransform:
        if (openLeftSounds)
            engine.transformHalf (fftOrder, openPart == FramePart::leftEvenTransform ? 0 : 1, openLeft);
        openPart = static_cast<FramePart> (static_cast<int> (openPart) - 1);
        return;
    case FramePart::rightEvenTransform:
    case FramePart::rightOddTransform:
        if (openRightSounds)
            engine.transformHalf (fftOrder, openPart == FramePart::rightEvenTransform ? 0 : 1, openRight);
        openPart = static_cast<FramePart> (static_cast<int> (openPart) - 1);
        return;
    case FramePart::spectra:
        break;
    }

    // A silent channel's amplitudes are zero.
    auto amplitudesOf =
        [this, half] (bool sounds, const kwconv::AlignedBuffer<float>& halves, kwconv::AlignedBuffer<float>& magnitudes)
    {
        if (sounds)
            engine.joinHalves (fftOrder, halves, magnitudes);
        else
            juce::FloatVectorOperations::clear (magnitudes.data(), half + 1);
    };

    amplitudesOf (openLeftSounds, openLeft, leftMagnitudes);
    amplitudesOf (openRightSounds, openRight, rightMagnitudes);
    juce::FloatVectorOperations::add (summedMagnitudes.data(), leftMagnitudes.data(), rightMagnitudes.data(), half + 1);

    // 0.5 / N: the mean of the two channels, unscaled transform back to amplitude units.
    const auto scale = 0.5f / static_cast<float> (frameLength);

    for (auto& band : bands)
    {
        const auto first = juce::jlimit (0, half, band.firstBin);
        const auto last = juce::jlimit (0, half, band.lastBin);
        // A merged band shows the loudest bin in its span, not the mean of its bins.
        const auto raw =
            last >= first
                ? scale * juce::FloatVectorOperations::findMaximum (summedMagnitudes.data() + first, last - first + 1)
                : 0.0f;

        if (raw > band.level)
        {
            band.level = raw + (band.level - raw) * openAttackCoefficient;
            band.holdCounter = 0;
        }
        else
        {
            ++band.holdCounter;

            // With 0 hold frames, release starts on the first frame that does not rise.
            if (band.holdCounter >= openHoldFrames)
                band.level = raw + (band.level - raw) * openReleaseCoefficient;
        }
    }

    openPart = FramePart::none;
    spectrumSilent = false;
    // Counts frames, so that copyDisplayState sees there is something new.
    ++frameCounter;
}

//==============================================================================
juce::int64 FFTDisplay::getFrameCounter() const
{
    const juce::ScopedLock sl (lock);
    return frameCounter;
}

bool FFTDisplay::copyDisplayState (DisplayState& state) const
{
    for (;;)
    {
        size_t needed = 0;

        {
            const juce::ScopedLock sl (lock);

            // Nothing has changed since the state's last copy, so the copy is skipped.
            if (state.frameCounter == frameCounter && state.layoutVersion == layoutVersion)
                return false;

            needed = bands.size();

            if (state.bands.capacity() >= needed)
            {
                state.frameCounter = frameCounter;
                state.layoutVersion = layoutVersion;
                state.rangesInvalid = rangesInvalid;
                state.amplitudeRange = amplitudeRange;
                state.displayBounds = displayBounds;
                state.bands.assign (bands.begin(), bands.end());
                return true;
            }
        }

        // Memory is reserved outside the lock, then the loop checks again, because the band count
        // may change in the meantime.
        state.bands.reserve (needed);
    }
}
} // namespace kwfx
