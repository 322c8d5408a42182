#include "dsp/FFTDisplay.h"
#include "dsp/FFTEngine.h"
#include "dsp/TimeConstants.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace fft_display_tests
{

namespace
{
using namespace node_testing;
using kwfx::FFTDisplay;

/** The settings every Tone mode gives the analyser. */
void applyToneSettings (FFTDisplay& analyser)
{
    setText (analyser, "fftSize", "2048");
    setText (analyser, "windowingMethod", "Triangular");
    setText (analyser, "ampMin", "-80");
    setText (analyser, "ampMax", "0");
    setPlain (analyser, "attack", 1.0f);
    setPlain (analyser, "hold", 100.0f);
    setPlain (analyser, "release", 150.0f);
    setText (analyser, "targetFPS", "10");
    setPlain (analyser, "minPixelsPerBand", 3.0f);
}

/** Plays the empty blocks in which the last frame the samples filled finishes: a frame's later parts
    run one a block. */
void finishFrame (FFTDisplay& analyser)
{
    juce::AudioBuffer<float> empty (2, 0);
    for (int part = 0; part < FFTDisplay::partsAfterFilling; ++part)
        process (analyser, empty);
}

/** Feeds a function of (channel, sample index from the start) through the node in blocks, then lets
    the last frame finish. */
void feed (FFTDisplay& analyser, int numSamples, const std::function<float (int, int)>& f, int start = 0,
           int blockSize = 512)
{
    auto buffer = makeBuffer (2, numSamples, [&] (int ch, int i) { return f (ch, start + i); });
    processInBlocks (analyser, buffer, blockSize);
    finishFrame (analyser);
}

/** The pace the analyser's settings stand for at a rate: a hop of min (N, round (rate / fps)) samples,
    rate / hop frames per second, the hold time in whole frames, and each ballistics time's half-life
    coefficient counted in frames. */
struct FramePace
{
    int hop;
    float attack, release;
    int holdFrames;
};

FramePace paceOf (FFTDisplay& analyser, double rate)
{
    const auto fps = parameter (analyser, "targetFPS").getCurrentValueAsText().getIntValue();
    const auto hop = std::min (analyser.getFrameLength(), juce::roundToInt (rate / fps));
    const auto frameRate = rate / hop;
    return {hop, kwfx::timeConstantCoefficient (plain (analyser, "attack"), frameRate),
            kwfx::timeConstantCoefficient (plain (analyser, "release"), frameRate),
            juce::roundToInt (plain (analyser, "hold") / 1000.0 * frameRate)};
}

/** What the view draws: the display state as the analyser copies it out. */
FFTDisplay::DisplayState shown (const FFTDisplay& analyser)
{
    FFTDisplay::DisplayState state;
    analyser.copyDisplayState (state);
    return state;
}

kwfx::AnalyserBand bandHoldingBin (const FFTDisplay& analyser, int bin)
{
    for (const auto& band : shown (analyser).bands)
        if (band.firstBin <= bin && bin <= band.lastBin)
            return band;

    throw std::runtime_error ("no band holds the bin");
}

TEST (FFTDisplay, FramesFollowRateSizeAndTargetFPS)
{
    struct Case
    {
        double rate;
        const char* fftSize;
        const char* fps;
        int frameLength;
        const char* why;
    };
    const Case cases[] = {
        {44100.0, "2048", "10", 2048, "Tone settings at 44.1 kHz: hop limited to the frame"},
        {48000.0, "2048", "10", 2048, "Tone settings at 48 kHz: 23.4375 frames per second"},
        {96000.0, "2048", "10", 2048, "Tone settings at 96 kHz"},
        {48000.0, "2048", "30", 2048, "30 fps overlaps frames by 448 samples"},
        {48000.0, "1024", "30", 1024, "a hop beyond the frame is limited to it"},
        {44100.0, "16384", "60", 16384, "largest frame, fastest rate"},
    };

    for (const auto& c : cases)
    {
        FFTDisplay analyser;
        applyToneSettings (analyser);
        setText (analyser, "fftSize", c.fftSize);
        setText (analyser, "targetFPS", c.fps);
        prepare (analyser, c.rate, 512);

        const auto hop = paceOf (analyser, c.rate).hop;
        EXPECT_EQ (analyser.getFrameLength(), c.frameLength) << c.why;

        // The first frame after N samples, then one per hop.
        const auto numSamples = 5 * c.frameLength + 3 * hop + 17;
        feed (analyser, numSamples, [] (int, int) { return 0.0f; });
        EXPECT_EQ (analyser.getFrameCounter(), 1 + (numSamples - c.frameLength) / hop) << c.why;
    }
}

TEST (FFTDisplay, ZeroFramesPerSecondAnalysesNothingAndReturns)
{
    FFTDisplay analyser;
    applyToneSettings (analyser);
    setText (analyser, "targetFPS", "0");
    prepare (analyser, 48000.0, 512);

    // A hop of 0 would spin for ever inside processBlock: run it where a hang fails the test.
    const auto finished = testing_support::runWithWatchdog (
        [&] { feed (analyser, 20 * 2048, [] (int, int i) { return std::sin (0.01f * static_cast<float> (i)); }); },
        20000);

    ASSERT_TRUE (finished);
    EXPECT_EQ (analyser.getFrameCounter(), 0);

    // Changing the rate takes effect at the next rebuild, and frames flow again.
    setText (analyser, "targetFPS", "10");
    feed (analyser, 2048, [] (int, int) { return 0.0f; });
    EXPECT_EQ (analyser.getFrameCounter(), 0);
    analyser.reset();
    feed (analyser, 2048, [] (int, int) { return 0.0f; });
    EXPECT_EQ (analyser.getFrameCounter(), 1);
}

TEST (FFTDisplay, PassesAudioThroughUntouched)
{
    FFTDisplay analyser;
    applyToneSettings (analyser);
    prepare (analyser, 48000.0, 256);
    analyser.setDisplayGeometry ({20.0f, 20000.0f}, 600.0f, 200.0f);

    const auto input = stressBuffer (2, 8192, 5u);
    auto buffer = input;
    processInBlocks (analyser, buffer, 256);
    EXPECT_TRUE (bitIdentical (buffer, input, 2));
}

/** A display 1000 pixels wide over 0 .. 24 kHz: bin k of 2048 points at 48 kHz sits at
    k x 23.4375 Hz. */
FFTDisplay& levelFixture (FFTDisplay& analyser, const char* windowName)
{
    applyToneSettings (analyser);
    setText (analyser, "windowingMethod", windowName);
    setPlain (analyser, "attack", 0.0f);
    setPlain (analyser, "hold", 0.0f);
    setPlain (analyser, "release", 0.0f);
    prepare (analyser, 48000.0, 512);
    analyser.setDisplayGeometry ({0.0f, 24000.0f}, 1000.0f, 300.0f);
    return analyser;
}

TEST (FFTDisplay, BinCentredSineGivesTheScaledLevel)
{
    // With a window normalised to sum N, a sine of amplitude A centred on bin k has |X_k| = A N / 2.
    // The band level is (0.5 / N) x (|L_k| + |R_k|) = (A_left + A_right) / 4.
    constexpr int n = 2048;
    constexpr int bin = 64; // 1500 Hz
    const auto omega = 2.0 * juce::MathConstants<double>::pi * bin / n;

    struct Case
    {
        const char* window;
        float leftAmplitude, rightAmplitude;
        double tolerance; // leakage from the negative-frequency image, none for the rectangle
        const char* why;
    };
    const Case cases[] = {
        {"Rectangular", 1.0f, 1.0f, 1.0e-4, "full scale on both channels reads half scale"},
        {"Triangular", 1.0f, 1.0f, 1.0e-3, "the Tone window predicts the same peak"},
        {"Hann", 1.0f, 0.0f, 1.0e-3, "one channel alone reads a quarter"},
        {"Triangular", 0.5f, 0.25f, 1.0e-3, "levels add over the two channels"},
    };

    for (const auto& c : cases)
    {
        FFTDisplay analyser;
        levelFixture (analyser, c.window);
        feed (analyser, n,
              [&] (int ch, int i)
              {
                  const auto amplitude = ch == 0 ? c.leftAmplitude : c.rightAmplitude;
                  return amplitude * static_cast<float> (std::sin (omega * i + (ch == 0 ? 0.3 : 1.1)));
              });

        ASSERT_EQ (analyser.getFrameCounter(), 1) << c.why;
        const auto expected = (c.leftAmplitude + c.rightAmplitude) / 4.0;
        EXPECT_NEAR (bandHoldingBin (analyser, bin).level, expected, c.tolerance) << c.why;
        EXPECT_NEAR (analyser.getMagnitudes (0)[bin], c.leftAmplitude * n / 2.0, c.tolerance * n) << c.why;
    }
}

TEST (FFTDisplay, SilentFrameGivesAZeroSpectrumWhileTheCounterMoves)
{
    constexpr int n = 2048;
    FFTDisplay analyser;
    levelFixture (analyser, "Hann");
    feed (analyser, n, [] (int, int i) { return 0.8f * std::sin (0.3f * static_cast<float> (i)); });
    ASSERT_GT (bandHoldingBin (analyser, 100).level, 0.0f);

    for (int frame = 2; frame <= 4; ++frame)
    {
        feed (analyser, n, [] (int, int) { return 0.0f; });
        EXPECT_EQ (analyser.getFrameCounter(), frame);

        for (int channel = 0; channel < 2; ++channel)
            for (int k = 0; k <= n / 2; ++k)
                ASSERT_EQ (analyser.getMagnitudes (channel)[k], 0.0f) << "frame " << frame << " bin " << k;

        // Hold and release of 0 ms: levels fall to the silent spectrum at once.
        for (const auto& band : shown (analyser).bands)
            ASSERT_EQ (band.level, 0.0f);
    }
}

TEST (FFTDisplay, ADCOffsetNeverMakesABandLevelNegative)
{
    // Signed real parts at bins 0 and N/2 once made a DC band negative and the view's decibels NaN.
    // A rectangle window of sum N: |X_0| = |c| N per channel (DC has no mirror image to share
    // with), so the level is (0.5 / N) x (|c_L| N + |c_R| N) = (|c_L| + |c_R|) / 2.
    struct Case
    {
        float left, right;
        const char* why;
    };
    const Case cases[] = {
        {-0.5f, -0.5f, "negative offset on both channels"},
        {0.5f, -0.5f, "opposite offsets do not cancel"},
        {-1.0f, 0.0f, "one channel"},
    };

    for (const auto& c : cases)
    {
        FFTDisplay analyser;
        levelFixture (analyser, "Rectangular");
        // Bin 0 needs an axis from 0 Hz: the fixture's starts there.
        feed (analyser, 2048,
              [&] (int ch, int i) { return (ch == 0 ? c.left : c.right) + (i % 2 == 0 ? -0.25f : 0.25f); });

        const auto expectedDC = (std::abs (c.left) + std::abs (c.right)) / 2.0f;
        EXPECT_NEAR (shown (analyser).bands.front().level, expectedDC, 1.0e-5f) << c.why;

        for (const auto& band : shown (analyser).bands)
            ASSERT_GE (band.level, 0.0f) << c.why << " band at bin " << band.firstBin;
    }
}

TEST (FFTDisplay, LevelsRiseWithAttackHoldThenRelease)
{
    // Frames at 48 kHz without overlap: 23.4375 per second. Attack 0 jumps, hold 100 ms is
    // round(2.34375) = 2 frames, release 150 ms falls by factor r = exp(-ln 2 / (0.15 x 23.4375)).
    constexpr int n = 2048;
    FFTDisplay analyser;
    levelFixture (analyser, "Rectangular");
    setPlain (analyser, "hold", 100.0f);
    setPlain (analyser, "release", 150.0f);
    const auto r = std::exp (-std::log (2.0) / (0.150 * 23.4375));

    auto dcFrame = [&] (float value) { feed (analyser, n, [=] (int, int) { return value; }); };
    auto level = [&] { return static_cast<double> (shown (analyser).bands.front().level); };

    // A DC value c on both channels reads (0.5 / N) x 2 c N = c.
    dcFrame (1.0f);
    EXPECT_NEAR (level(), 1.0, 1.0e-6);
    dcFrame (0.5f); // raw 0.5: hold frame 1 of 2
    EXPECT_NEAR (level(), 1.0, 1.0e-6);
    dcFrame (0.5f); // hold counter reaches 2: release starts
    EXPECT_NEAR (level(), 0.5 + 0.5 * r, 1.0e-6);
    dcFrame (0.5f);
    EXPECT_NEAR (level(), 0.5 + 0.5 * r * r, 1.0e-6);
    dcFrame (1.0f); // a rise resets the hold and jumps at attack 0
    EXPECT_NEAR (level(), 1.0, 1.0e-6);
    EXPECT_EQ (shown (analyser).bands.front().holdCounter, 0);
}

/** The synthetic axis of the layout cases: 48 kHz, 128 points, so bin k is at 375 k Hz. */
struct LayoutCase
{
    float rangeStart, rangeEnd, width, minPixels;
    std::vector<std::pair<int, int>> expectedBins;
    const char* why;
};

TEST (FFTDisplay, BandLayoutMergesStopsAndTruncates)
{
    auto pairs = [] (std::initializer_list<int> firsts, int last)
    {
        std::vector<std::pair<int, int>> bins;
        for (auto f : firsts)
            bins.emplace_back (f, f + 1);
        bins.emplace_back (last, last);
        return bins;
    };
    auto singles = [] (int first, int last)
    {
        std::vector<std::pair<int, int>> bins;
        for (int b = first; b <= last; ++b)
            bins.emplace_back (b, b);
        return bins;
    };

    const LayoutCase cases[] = {
        // x = 40 x f / 6000: bins 2.5 px apart up to bin 16 at the right edge. From the right, each
        // band merges with its right neighbour when closer than 3 px; a merged pair sits ~3.6 px
        // from the next band, so pairs (14,15), (12,13), ... (0,1) form and the last band stays.
        {0.0f, 6000.0f, 40.0f, 3.0f, pairs ({0, 2, 4, 6, 8, 10, 12, 14}, 16), "close bands merge in pairs"},
        // x = (f - 1000) / 100: bins 0 to 2 lie left of the axis; only bins 1 and 2 stay so the
        // curve enters from the left; bin 19 (7125 Hz) is past the end and ends the list.
        {1000.0f, 7000.0f, 60.0f, 1.0f, singles (1, 19), "left of the axis truncated to two bands"},
        // An axis past Nyquist: the list stops after bin N/2 = 64.
        {0.0f, 48000.0f, 1280.0f, 1.0f, singles (0, 64), "stops after the last bin"},
        // Bin 1 (375 Hz) is already past a 300 Hz axis: two bands, never merged.
        {0.0f, 300.0f, 100.0f, 4.0f, singles (0, 1), "two bands are not merged"},
    };

    for (const auto& c : cases)
    {
        FFTDisplay analyser;
        setText (analyser, "fftSize", "128");
        setPlain (analyser, "minPixelsPerBand", c.minPixels);
        prepare (analyser, 48000.0, 512);
        analyser.setDisplayGeometry ({c.rangeStart, c.rangeEnd}, c.width, 100.0f);

        const auto bands = shown (analyser).bands;
        ASSERT_EQ (bands.size(), c.expectedBins.size()) << c.why;

        for (size_t i = 0; i < bands.size(); ++i)
        {
            const auto [first, last] = c.expectedBins[i];
            EXPECT_EQ (bands[i].firstBin, first) << c.why << " band " << i;
            EXPECT_EQ (bands[i].lastBin, last) << c.why << " band " << i;

            // Centre: the bin's frequency, or the geometric mean of the ends; x linear over the axis.
            const auto centre = first == last ? 375.0 * first : std::sqrt (375.0 * first * 375.0 * last);
            const auto x = centre < c.rangeStart ? -1.0
                           : centre > c.rangeEnd ? c.width
                                                 : c.width * (centre - c.rangeStart) / (c.rangeEnd - c.rangeStart);
            EXPECT_NEAR (bands[i].centreFrequency, centre, 1.0e-3) << c.why << " band " << i;
            EXPECT_NEAR (bands[i].x, x, 1.0e-4) << c.why << " band " << i;
            EXPECT_EQ (bands[i].level, 0.0f);
        }
    }
}

TEST (FFTDisplay, NoBandsWithoutADisplay)
{
    FFTDisplay analyser;
    prepare (analyser, 48000.0, 512);
    EXPECT_TRUE (shown (analyser).bands.empty());

    analyser.setDisplayGeometry ({20.0f, 20000.0f}, 300.0f, 0.0f);
    EXPECT_TRUE (shown (analyser).bands.empty());

    // Frames are still analysed and counted.
    feed (analyser, 1024, [] (int, int) { return 0.1f; });
    EXPECT_EQ (analyser.getFrameCounter(), 1);
}

TEST (FFTDisplay, InvalidAmplitudeRangeEmptiesTheBandsAtTheNextRebuild)
{
    FFTDisplay analyser;
    applyToneSettings (analyser);
    prepare (analyser, 48000.0, 512);
    analyser.setDisplayGeometry ({20.0f, 20000.0f}, 400.0f, 200.0f);
    ASSERT_FALSE (shown (analyser).bands.empty());
    // Decibel texts go through the parameters' normalised positions: a hair of rounding.
    EXPECT_NEAR (shown (analyser).amplitudeRange.start, -80.0f, 1.0e-3f);
    EXPECT_NEAR (shown (analyser).amplitudeRange.end, 0.0f, 1.0e-3f);

    // At or below the minimum: invalid at once, the old range kept, the bands until the rebuild.
    setText (analyser, "ampMax", "-80");
    EXPECT_TRUE (shown (analyser).rangesInvalid);
    EXPECT_NEAR (shown (analyser).amplitudeRange.end, 0.0f, 1.0e-3f);
    EXPECT_FALSE (shown (analyser).bands.empty());

    analyser.reset();
    EXPECT_TRUE (shown (analyser).bands.empty());

    // Valid again: the range follows at once, the bands only at the next rebuild.
    setText (analyser, "ampMax", "+6.00");
    EXPECT_FALSE (shown (analyser).rangesInvalid);
    EXPECT_NEAR (shown (analyser).amplitudeRange.end, 6.0f, 1.0e-3f);
    EXPECT_TRUE (shown (analyser).bands.empty());
    analyser.reset();
    EXPECT_FALSE (shown (analyser).bands.empty());

    // A minimum of silence reads as -100 dB.
    setPlain (analyser, "ampMin", 0.0f);
    EXPECT_FLOAT_EQ (shown (analyser).amplitudeRange.start, -100.0f);
}

// A background preset tells the analyser every value it holds, each a reset: the window and the
// band layout are built again only when what they are made from changed, and the analyser then
// stands, and analyses, exactly as one built afresh with those values.
TEST (FFTDisplay, AResetBuildsTheWindowAndTheBandsOnlyWhenWhatTheyAreMadeOfChanged)
{
    struct Case
    {
        std::function<void (FFTDisplay&)> change;
        juce::int64 builds;
        double rate; // what the fresh analyser is prepared at
        float width; // and its display's width
        const char* why;
    };

    const Case cases[] = {
        {[] (FFTDisplay& a) { setText (a, "fftSize", "2048"); }, 0, 48000.0, 400.0f, "the same frame length again"},
        {[] (FFTDisplay& a) { setText (a, "windowingMethod", "Triangular"); }, 0, 48000.0, 400.0f,
         "the same window again"},
        {[] (FFTDisplay& a) { a.reset(); }, 0, 48000.0, 400.0f, "a stall's reset"},
        {[] (FFTDisplay& a) { setPlain (a, "minPixelsPerBand", 1.5f); }, 1, 48000.0, 400.0f, "bands merged otherwise"},
        {[] (FFTDisplay& a) { setText (a, "windowingMethod", "Hann"); }, 1, 48000.0, 400.0f, "another window"},
        {[] (FFTDisplay& a) { setPlain (a, "windowingBeta", 4.0f); }, 1, 48000.0, 400.0f, "another window parameter"},
        {[] (FFTDisplay& a) { setText (a, "fftSize", "4096"); }, 2, 48000.0, 400.0f, "another frame length"},
        {[] (FFTDisplay& a) { prepare (a, 44100.0, 512); }, 1, 44100.0, 400.0f, "another rate moves the bins"},
        {[] (FFTDisplay& a) {
             a.setDisplayGeometry ({20.0f, 20000.0f}, 300.0f, 200.0f);
         },
         1, 48000.0, 300.0f, "another width"},
        {[] (FFTDisplay& a)
         {
             setText (a, "ampMax", "-80");
             a.reset();
         },
         1, 48000.0, 400.0f, "an invalid range empties the bands"},
    };

    auto sine = [] (int ch, int i)
    { return 0.3f * std::sin (0.01f * static_cast<float> (i) + static_cast<float> (ch)); };
    constexpr int numSamples = 8192;

    for (const auto& c : cases)
    {
        FFTDisplay played;
        applyToneSettings (played);
        prepare (played, 48000.0, 512);
        played.setDisplayGeometry ({20.0f, 20000.0f}, 400.0f, 200.0f);
        feed (played, numSamples, sine);
        const auto heard = shown (played).bands;
        ASSERT_TRUE (std::any_of (heard.begin(), heard.end(),
                                  [] (const kwfx::AnalyserBand& band) { return band.level > 0.0f; }));

        const auto buildsBefore = played.getTableBuilds();
        c.change (played);
        EXPECT_EQ (played.getTableBuilds() - buildsBefore, c.builds) << c.why;

        FFTDisplay fresh;
        applyToneSettings (fresh);
        c.change (fresh);
        prepare (fresh, c.rate, 512);
        fresh.setDisplayGeometry ({20.0f, 20000.0f}, c.width, 200.0f);

        for (auto* analyser : {&played, &fresh})
            feed (*analyser, numSamples, sine);

        const auto bands = shown (played).bands;
        const auto freshBands = shown (fresh).bands;
        ASSERT_EQ (bands.size(), freshBands.size()) << c.why;
        for (size_t i = 0; i < bands.size(); ++i)
        {
            const auto& other = freshBands[i];
            EXPECT_TRUE (bands[i].firstBin == other.firstBin && bands[i].lastBin == other.lastBin &&
                         bands[i].x == other.x && bands[i].level == other.level &&
                         bands[i].holdCounter == other.holdCounter)
                << c.why << " band " << i;
        }
        for (int bin = 0; bin <= played.getFrameLength() / 2; ++bin)
            ASSERT_EQ (played.getMagnitudes (0)[bin], fresh.getMagnitudes (0)[bin]) << c.why << " bin " << bin;
    }
}

// A document tells the analyser its values one after another, inside a setting run: the resets that
// the frame length, the window and the band spacing ask for in a row are made once, the ranges and
// ballistics are worked out when the run ends or a reset needs them, and the analyser then stands,
// and analyses, exactly as after the changes one by one.
TEST (FFTDisplay, ASettingRunResetsOnceForEachRowOfResetsAndStandsAsTheChangesOneByOne)
{
    struct Change
    {
        const char* id;
        const char* text;
    };
    struct Case
    {
        std::vector<Change> changes;
        juce::int64 resetsInTheRun;
        const char* why;
    };

    const Case cases[] = {
        {{{"fftSize", "4096"},
          {"windowingMethod", "Hann"},
          {"windowingBeta", "4"},
          {"ampMin", "-70"},
          {"ampMax", "-6"},
          {"attack", "5"},
          {"targetFPS", "20"},
          {"minPixelsPerBand", "1.5"}},
         2,
         "a whole document: the window's row, then the band spacing after the other values"},
        {{{"fftSize", "1024"}, {"windowingMethod", "Hann"}}, 1, "one row"},
        {{{"fftSize", "4096"}, {"targetFPS", "45"}, {"windowingMethod", "Hann"}},
         2,
         "a frame rate between two resets waits for the second, as it would"},
        {{{"ampMax", "-80"}, {"minPixelsPerBand", "1.5"}}, 1, "an invalid range empties the bands at the reset"},
        {{{"attack", "5"}, {"ampMin", "-60"}}, 0, "no reset asked for"},
        {{{"attack", "20"},
          {"hold", "40"},
          {"release", "600"},
          {"ampMin", "-60"},
          {"ampMax", "-3"},
          {"ampSkew", "0.5"}},
         0,
         "ballistics and ranges told one by one, worked out at the end"},
        {{{"ampMax", "-90"}, {"fftSize", "4096"}, {"release", "40"}},
         1,
         "a range told before a reset is in force at the reset: the bands empty"},
        {{{"fftSize", "1024"}, {"ampMin", "-50"}, {"hold", "10"}, {"minPixelsPerBand", "1.5"}, {"ampSkew", "2"}},
         2,
         "ranges and ballistics on both sides of two resets"},
    };

    auto sine = [] (int ch, int i)
    { return 0.3f * std::sin (0.01f * static_cast<float> (i) + static_cast<float> (ch)); };
    constexpr int numSamples = 8192;

    for (const auto& c : cases)
    {
        FFTDisplay oneByOne, inARun;

        for (auto* analyser : {&oneByOne, &inARun})
        {
            applyToneSettings (*analyser);
            prepare (*analyser, 48000.0, 512);
            analyser->setDisplayGeometry ({20.0f, 20000.0f}, 400.0f, 200.0f);
            feed (*analyser, numSamples, sine);
        }

        for (const auto& change : c.changes)
            setText (oneByOne, change.id, change.text);

        const auto resetsBefore = inARun.getResets();
        inARun.beginSettingRun();
        for (const auto& change : c.changes)
            setText (inARun, change.id, change.text);
        inARun.endSettingRun();
        EXPECT_EQ (inARun.getResets() - resetsBefore, c.resetsInTheRun) << c.why;

        EXPECT_EQ (inARun.getFrameLength(), oneByOne.getFrameLength()) << c.why;
        EXPECT_EQ (shown (inARun).rangesInvalid, shown (oneByOne).rangesInvalid) << c.why;
        const auto range = shown (inARun).amplitudeRange;
        const auto expectedRange = shown (oneByOne).amplitudeRange;
        EXPECT_TRUE (range.start == expectedRange.start && range.end == expectedRange.end &&
                     range.skew == expectedRange.skew)
            << c.why;
        for (int bin = 0; c.resetsInTheRun > 0 && bin <= inARun.getFrameLength() / 2; ++bin)
            ASSERT_EQ (inARun.getMagnitudes (0)[bin], 0.0f) << c.why << ": a reset's spectrum is silent, bin " << bin;

        // The same frames, levels and holds from here on: the same hop and ballistics.
        const auto framesBefore = inARun.getFrameCounter(), oneByOneFramesBefore = oneByOne.getFrameCounter();
        for (auto* analyser : {&oneByOne, &inARun})
            feed (*analyser, numSamples, sine, numSamples);
        EXPECT_EQ (inARun.getFrameCounter() - framesBefore, oneByOne.getFrameCounter() - oneByOneFramesBefore) << c.why;

        const auto bands = shown (inARun).bands;
        const auto expectedBands = shown (oneByOne).bands;
        ASSERT_EQ (bands.size(), expectedBands.size()) << c.why;
        for (size_t i = 0; i < bands.size(); ++i)
        {
            const auto& other = expectedBands[i];
            EXPECT_TRUE (bands[i].firstBin == other.firstBin && bands[i].lastBin == other.lastBin &&
                         bands[i].x == other.x && bands[i].level == other.level &&
                         bands[i].holdCounter == other.holdCounter)
                << c.why << " band " << i;
        }
        for (int bin = 0; bin <= inARun.getFrameLength() / 2; ++bin)
            ASSERT_EQ (inARun.getMagnitudes (1)[bin], oneByOne.getMagnitudes (1)[bin]) << c.why << " bin " << bin;
    }
}

/** What the display reads after one frame: each band's level and hold count. */
struct FrameLevels
{
    std::vector<float> levels;
    std::vector<int> holds;

    static FrameLevels of (const std::vector<kwfx::AnalyserBand>& bands)
    {
        FrameLevels frame;
        for (const auto& band : bands)
        {
            frame.levels.push_back (band.level);
            frame.holds.push_back (band.holdCounter);
        }
        return frame;
    }

    bool operator== (const FrameLevels& other) const { return levels == other.levels && holds == other.holds; }
};

/** The levels after every frame of `input`, each frame analysed whole from its samples: both windowed
    spectra (each split, its halves transformed and joined at once), their sum, each band's largest
    bin and its ballistics, with the analyser's layout and window and the pace its settings stand for
    (read from an analyser prepared at 48 kHz with those settings that has analysed nothing). */
std::vector<FrameLevels> wholeFrameLevels (FFTDisplay& settings,
                                           juce::dsp::WindowingFunction<float>::WindowingMethod method,
                                           const juce::AudioBuffer<float>& input)
{
    const auto n = settings.getFrameLength();
    const auto half = n / 2;
    const auto order = juce::roundToInt (std::log2 (n));
    const auto pace = paceOf (settings, 48000.0);
    const auto hop = pace.hop;

    kwconv::FFTEngine_pffft engine;
    engine.prepare (order);
    kwconv::AlignedBuffer<float> window, halves, magnitudes[2];
    window.resize (n);
    halves.resize (n);
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), static_cast<size_t> (n), method, true);
    for (auto& m : magnitudes)
        m.resize (half + 1);

    auto bands = shown (settings).bands;
    std::vector<FrameLevels> frames;
    std::vector<float> summed (static_cast<size_t> (half + 1));

    for (int start = 0; start + n <= input.getNumSamples(); start += hop)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            if (engine.splitFrame (order, input.getReadPointer (ch, start), window.data(), halves))
            {
                engine.transformHalf (order, 0, halves);
                engine.transformHalf (order, 1, halves);
                engine.joinHalves (order, halves, magnitudes[ch]);
            }
            else
            {
                magnitudes[ch].clear();
            }
        }
        for (int k = 0; k <= half; ++k)
            summed[(size_t)k] = magnitudes[0][k] + magnitudes[1][k];

        for (auto& band : bands)
        {
            const auto raw = 0.5f / static_cast<float> (n) *
                             *std::max_element (summed.begin() + band.firstBin, summed.begin() + band.lastBin + 1);
            if (raw > band.level)
            {
                band.level = raw + (band.level - raw) * pace.attack;
                band.holdCounter = 0;
            }
            else if (++band.holdCounter >= pace.holdFrames)
            {
                band.level = raw + (band.level - raw) * pace.release;
            }
        }
        frames.push_back (FrameLevels::of (bands));
    }
    return frames;
}

/** Noise of changing loudness, the channels unlike, with a stretch of DC and one of silence long
    enough for a silent frame: levels rise, hold and fall. */
juce::AudioBuffer<float> analyserSignal (int numSamples, int frameLength)
{
    juce::Random random (17);
    return makeBuffer (2, numSamples,
                       [&] (int ch, int i)
                       {
                           const auto section = i / frameLength;
                           if (section == 3)
                               return ch == 0 ? -0.4f : 0.1f;
                           if (i >= 5 * frameLength && i < 7 * frameLength)
                               return 0.0f;
                           const auto loudness = section % 2 == 0 ? 0.8f : 0.05f;
                           return loudness * (random.nextFloat() - 0.5f) * (ch == 0 ? 1.0f : 0.7f);
                       });
}

/** An analyser at a frame length and rate, with ballistics that act over a few frames. */
void prepareForFrames (FFTDisplay& analyser, const char* fftSize, const char* fps, const char* windowName)
{
    applyToneSettings (analyser);
    setText (analyser, "fftSize", fftSize);
    setText (analyser, "targetFPS", fps);
    setText (analyser, "windowingMethod", windowName);
    setPlain (analyser, "attack", 20.0f);
    setPlain (analyser, "hold", 30.0f);
    setPlain (analyser, "release", 80.0f);
    prepare (analyser, 48000.0, 512);
    analyser.setDisplayGeometry ({20.0f, 20000.0f}, 400.0f, 200.0f);
}

// The analyser spreads a frame's work over the blocks after the one that fills it: whatever the
// block size, the display reads, frame by frame, the levels of the whole-frame analysis of the same
// samples, and no frame later than its parts' count of blocks after the one that filled it.
TEST (FFTDisplay, EveryFrameShowsTheWholeFrameAnalysisOfItsSamplesWhateverTheBlockSize)
{
    using Method = juce::dsp::WindowingFunction<float>::WindowingMethod;
    struct Case
    {
        const char* fftSize;
        const char* fps;
        const char* windowName;
        Method method;
        const char* why;
    };
    const Case cases[] = {
        {"1024", "60", "Hann", Method::hann, "overlapping frames: hop 800"},
        {"2048", "10", "Triangular", Method::triangular, "the Tone settings: hop of a whole frame"},
    };

    for (const auto& c : cases)
    {
        FFTDisplay settings;
        prepareForFrames (settings, c.fftSize, c.fps, c.windowName);
        const auto n = settings.getFrameLength();
        const auto hop = paceOf (settings, 48000.0).hop;
        const auto input = analyserSignal (12 * n + 37, n);
        const auto expected = wholeFrameLevels (settings, c.method, input);
        ASSERT_GT (expected.size(), 10u) << c.why;
        ASSERT_TRUE (std::any_of (expected.begin(), expected.end(),
                                  [] (const FrameLevels& f)
                                  { return std::count (f.holds.begin(), f.holds.end(), 1) > 0; }))
            << c.why << ": the signal makes levels hold";

        auto framesFilledBy = [&] (int samples) { return samples < n ? 0 : 1 + (samples - n) / hop; };

        for (const auto blockSize : {1, 64, n, 3 * n + 5})
        {
            const auto where = std::string (c.why) + ", blocks of " + std::to_string (blockSize);
            FFTDisplay analyser;
            prepareForFrames (analyser, c.fftSize, c.fps, c.windowName);
            FFTDisplay::DisplayState state;
            analyser.copyDisplayState (state);
            std::vector<int> ends (FFTDisplay::partsAfterFilling, 0);
            int framesSeen = 0;

            auto readDisplay = [&]
            {
                if (!analyser.copyDisplayState (state) || state.frameCounter == 0)
                    return;
                ++framesSeen;
                ASSERT_LE (state.frameCounter, static_cast<juce::int64> (expected.size())) << where;
                EXPECT_TRUE (FrameLevels::of (state.bands) == expected[(size_t)state.frameCounter - 1])
                    << where << ": frame " << state.frameCounter;
            };

            for (int start = 0; start < input.getNumSamples(); start += blockSize)
            {
                const auto length = std::min (blockSize, input.getNumSamples() - start);
                juce::AudioBuffer<float> block (2, length);
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, input, ch, start, length);
                process (analyser, block);
                ends.push_back (start + length);

                readDisplay();
                ASSERT_GE (state.frameCounter, framesFilledBy (ends[ends.size() - 1 - FFTDisplay::partsAfterFilling]))
                    << where << " at " << start;
                ASSERT_LE (state.frameCounter, framesFilledBy (start + length)) << where << " at " << start;
            }

            finishFrame (analyser);
            readDisplay();
            EXPECT_EQ (state.frameCounter, static_cast<juce::int64> (expected.size())) << where;
            // A block that fills two frames shows only the second.
            if (blockSize <= hop)
                EXPECT_EQ (framesSeen, static_cast<int> (expected.size())) << where;
            else
                EXPECT_GT (framesSeen, 3) << where;
        }
    }
}

// The blocks between two frames share the open frame's parts evenly, however many there are: no block
// runs more than its share, and only the newest frame filled is ever still open.
TEST (FFTDisplay, TheBlocksBeforeTheNextFrameShareTheOpenFramesPartsEvenly)
{
    struct Case
    {
        const char* fftSize;
        const char* fps;
        int blockSize;
        int mostPartsInABlock;
        const char* why;
    };
    constexpr auto parts = FFTDisplay::partsAfterFilling;
    const Case cases[] = {
        {"2048", "10", 64, 1, "the Tone settings at 64 samples: 32 blocks a frame, one part each"},
        {"1024", "60", 64, 1, "overlapping frames: 12 or 13 blocks between two"},
        {"2048", "10", 512, (parts + 3) / 4, "four blocks a frame"},
        {"2048", "10", 1024, (parts + 1) / 2, "two blocks a frame"},
        {"2048", "10", 2048, parts, "every block fills a frame and finishes the last one first"},
    };

    for (const auto& c : cases)
    {
        FFTDisplay analyser;
        prepareForFrames (analyser, c.fftSize, c.fps, "Hann");
        const auto n = analyser.getFrameLength();
        const auto hop = paceOf (analyser, 48000.0).hop;
        auto framesFilledBy = [&] (int samples) { return samples < n ? 0 : 1 + (samples - n) / hop; };
        const auto input = analyserSignal (10 * n, n);
        int most = 0;

        for (int start = 0; start + c.blockSize <= input.getNumSamples(); start += c.blockSize)
        {
            const auto where = std::string (c.why) + " at " + std::to_string (start);
            juce::AudioBuffer<float> block (2, c.blockSize);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, start, c.blockSize);
            const auto pendingBefore = analyser.getPendingParts();
            process (analyser, block);

            const auto framesStarted = framesFilledBy (start + c.blockSize) - framesFilledBy (start);
            ASSERT_LE (framesStarted, 1) << where;
            const auto partsRun = pendingBefore + parts * framesStarted - analyser.getPendingParts();
            EXPECT_LE (partsRun, c.mostPartsInABlock) << where;
            most = std::max (most, partsRun);
            EXPECT_GE (analyser.getFrameCounter(), framesFilledBy (start + c.blockSize) - 1) << where;
        }
        EXPECT_EQ (most, c.mostPartsInABlock) << c.why << ": the share is taken";
    }
}

// A reset while a frame is open (its later parts still to run) drops the frame but counts it, as the
// reset clears what the frame would have shown; the frames after it are those of an analyser that
// started afresh at the reset.
TEST (FFTDisplay, AResetWhileAFrameIsOpenLeavesWhatAFreshAnalyserWouldAnalyse)
{
    struct Case
    {
        std::function<void (FFTDisplay&)> change;
        const char* why;
    };
    const Case cases[] = {
        {[] (FFTDisplay& a) { a.reset(); }, "a reset"},
        {[] (FFTDisplay& a) { setText (a, "fftSize", "512"); }, "a shorter frame"},
        {[] (FFTDisplay& a) { setText (a, "fftSize", "2048"); }, "a longer frame"},
        {[] (FFTDisplay& a)
         {
             setText (a, "targetFPS", "20");
             a.reset();
         },
         "another hop"},
        {[] (FFTDisplay& a) { prepare (a, 44100.0, 512); }, "a prepare at another rate"},
        {[] (FFTDisplay& a) {
             a.setDisplayGeometry ({20.0f, 20000.0f}, 300.0f, 200.0f);
         },
         "another display"},
        {[] (FFTDisplay& a)
         {
             a.beginSettingRun();
             setText (a, "windowingMethod", "Blackman");
             setPlain (a, "release", 30.0f);
             a.endSettingRun();
         },
         "a setting run"},
    };

    constexpr int n = 1024;
    const auto before = analyserSignal (n, n);
    const auto after = analyserSignal (6 * n, n);

    for (const auto& c : cases)
    {
        for (int partsRun = 0; partsRun <= FFTDisplay::partsAfterFilling; ++partsRun)
        {
            const auto why = std::string (c.why) + " after " + std::to_string (partsRun) + " empty blocks";
            FFTDisplay played, fresh;
            for (auto* analyser : {&played, &fresh})
                prepareForFrames (*analyser, "1024", "60", "Hann");

            auto filled = before;
            process (played, filled);
            juce::AudioBuffer<float> empty (2, 0);
            for (int part = 0; part < partsRun; ++part)
                process (played, empty);
            EXPECT_EQ (played.getPendingParts(), FFTDisplay::partsAfterFilling - partsRun) << why;

            c.change (played);
            c.change (fresh);
            EXPECT_EQ (played.getPendingParts(), 0) << why;
            EXPECT_EQ (played.getFrameCounter(), 1) << why << ": the filled frame counts";
            for (const auto& band : shown (played).bands)
                ASSERT_TRUE (band.level == 0.0f && band.holdCounter == 0) << why;
            for (int channel = 0; channel < 2; ++channel)
                for (int bin = 0; bin <= played.getFrameLength() / 2; ++bin)
                    ASSERT_EQ (played.getMagnitudes (channel)[bin], 0.0f) << why << " bin " << bin;

            for (auto* analyser : {&played, &fresh})
            {
                auto buffer = after;
                processInBlocks (*analyser, buffer, 64);
                finishFrame (*analyser);
            }
            EXPECT_EQ (played.getFrameCounter(), fresh.getFrameCounter() + 1) << why;
            EXPECT_GT (fresh.getFrameCounter(), 2) << why;
            EXPECT_TRUE (FrameLevels::of (shown (played).bands) == FrameLevels::of (shown (fresh).bands)) << why;
            for (int bin = 0; bin <= played.getFrameLength() / 2; ++bin)
                ASSERT_EQ (played.getMagnitudes (1)[bin], fresh.getMagnitudes (1)[bin]) << why << " bin " << bin;
        }
    }
}

// A change that resets nothing (attack, hold, release, the amplitude range) leaves an open frame
// to finish as it filled: its levels move with the ballistics that stood then, as when the frame
// was analysed in the block that filled it.
TEST (FFTDisplay, AnOpenFrameFinishesWithTheBallisticsOfTheBlockThatFilledIt)
{
    constexpr int n = 1024;
    // The open frame ends loud after quiet frames: some bands rise (attack), others hold or fall.
    auto input = analyserSignal (8 * n, n);
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 7 * n + 64; i < 7 * n + 160; ++i)
            input.setSample (ch, i, std::sin (0.7f * static_cast<float> (i)) + random.nextFloat() - 0.5f);

    for (int partsRun = 0; partsRun < FFTDisplay::partsAfterFilling; ++partsRun)
    {
        FFTDisplay open, finished;
        for (auto* analyser : {&open, &finished})
        {
            prepareForFrames (*analyser, "1024", "60", "Hann");
            auto buffer = input;
            processInBlocks (*analyser, buffer, n); // the last block fills a frame
        }

        juce::AudioBuffer<float> empty (2, 0);
        for (int part = 0; part < partsRun; ++part)
            process (open, empty);
        ASSERT_GT (open.getPendingParts(), 0);
        finishFrame (finished);

        for (auto* analyser : {&open, &finished})
        {
            setPlain (*analyser, "attack", 300.0f);
            setPlain (*analyser, "hold", 500.0f);
            setPlain (*analyser, "release", 5.0f);
            setText (*analyser, "ampMax", "-6");
        }
        finishFrame (open);

        EXPECT_EQ (open.getFrameCounter(), finished.getFrameCounter()) << partsRun;
        EXPECT_TRUE (FrameLevels::of (shown (open).bands) == FrameLevels::of (shown (finished).bands)) << partsRun;

        for (auto* analyser : {&open, &finished})
        {
            auto buffer = input;
            processInBlocks (*analyser, buffer, 256);
            finishFrame (*analyser);
        }
        EXPECT_TRUE (FrameLevels::of (shown (open).bands) == FrameLevels::of (shown (finished).bands)) << partsRun;
    }
}

TEST (FFTDisplay, NoAllocationOnTheAudioPathEvenForTheLargestFrame)
{
    FFTDisplay analyser;
    applyToneSettings (analyser);
    prepare (analyser, 48000.0, 512);
    analyser.setDisplayGeometry ({20.0f, 20000.0f}, 800.0f, 200.0f);
    const auto input = stressBuffer (2, 512, 9u);
    juce::AudioBuffer<float> buffer (2, 512);

    auto run = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            buffer.makeCopyOf (input, true);
            process (analyser, buffer);
        }
    };

    run (8);
    auto& fftSize = analyser.getAnalyserParameter (FFTDisplay::fftSizeIndex);
    const auto largest = fftSize.convertTo0to1 (7.0f); // "16384"

    const testing_support::ScopedAllocationCounter counter;
    run (40);
    // A larger frame once grew the transform's scratch inside the first block that used it.
    fftSize.setValueNotifyingHost (largest);
    analyser.reset(); // as the audio path's stall recovery would
    run (100);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (analyser.getFrameLength(), 16384);
    EXPECT_GE (analyser.getFrameCounter(), 2);
}

TEST (FFTDisplay, EditorReadsWhileAudioAndPresetsRun)
{
    FFTDisplay analyser;
    applyToneSettings (analyser);
    setText (analyser, "targetFPS", "60");
    setText (analyser, "fftSize", "512");
    prepare (analyser, 48000.0, 256);
    analyser.setDisplayGeometry ({20.0f, 20000.0f}, 500.0f, 200.0f);

    std::atomic<bool> stop{false};
    std::atomic<int> copies{0};
    bool levelsValid = true;
    juce::int64 lastCounter = 0;
    bool counterMonotonic = true;

    const auto finished = testing_support::runWithWatchdog (
        [&]
        {
            std::thread audio (
                [&]
                {
                    auto buffer = stressBuffer (2, 256, 11u);
                    // Plays on until the editor has read a frame, however the threads were scheduled.
                    for (int b = 0; b < 3000 || (copies.load() == 0 && b < 3000000); ++b)
                        process (analyser, buffer);
                    stop = true;
                });
            std::thread presets (
                [&]
                {
                    for (int i = 0; !stop; ++i)
                    {
                        setText (analyser, "fftSize", i % 2 == 0 ? "1024" : "512");
                        setPlain (analyser, "release", static_cast<float> (i % 300));
                    }
                });

            FFTDisplay::DisplayState state;
            while (!stop)
            {
                if (analyser.copyDisplayState (state))
                {
                    ++copies;
                    counterMonotonic = counterMonotonic && state.frameCounter >= lastCounter;
                    lastCounter = state.frameCounter;
                    for (const auto& band : state.bands)
                        levelsValid = levelsValid && std::isfinite (band.level) && band.level >= 0.0f;
                }
                analyser.setDisplayGeometry ({20.0f, 20000.0f}, copies % 2 == 0 ? 500.0f : 320.0f, 200.0f);
            }

            audio.join();
            presets.join();
        },
        60000);

    ASSERT_TRUE (finished);
    EXPECT_TRUE (levelsValid);
    EXPECT_TRUE (counterMonotonic);
    EXPECT_GT (copies.load(), 0);

    // Nothing new: nothing copied.
    FFTDisplay::DisplayState state;
    EXPECT_TRUE (analyser.copyDisplayState (state));
    EXPECT_FALSE (analyser.copyDisplayState (state));
}
} // namespace

} // namespace fft_display_tests
