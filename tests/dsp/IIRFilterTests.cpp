#include "dsp/Decibels.h"
#include "dsp/IIRFilter.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"
#include "tests/dsp/FilterTestSupport.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <random>
#include <thread>

namespace iir_filter_tests
{

namespace
{
using namespace node_testing;
using namespace filter_testing;
using Filter = kwfx::IIRFilter;

constexpr double rate = 48000.0;
constexpr int blockSize = 64;

/** A node with all nine types, prepared at a rate, set to one design. */
std::unique_ptr<Filter> makeFilter (int type, float cutoff, float slope = 12.0f, float q = 1.0f, float gainDb = 0.0f,
                                    double sampleRate = rate, int flags = 0)
{
    auto filter = std::make_unique<Filter> (flags);
    setPlain (*filter, "type", static_cast<float> (type));
    setPlain (*filter, "cutoff", cutoff);
    setPlain (*filter, "slope", slope);
    setPlain (*filter, "q", q);
    setPlain (*filter, "gain", gainDb);
    prepare (*filter, sampleRate, blockSize);
    return filter;
}

/** Blocks from..from + numBlocks of `source`, played through the filter in blocks of blockSize. */
juce::AudioBuffer<float> playBlocksOf (const juce::AudioBuffer<float>& source, Filter& filter, int from, int numBlocks)
{
    juce::AudioBuffer<float> part (2, numBlocks * blockSize);
    for (int ch = 0; ch < 2; ++ch)
        part.copyFrom (ch, 0, source, ch, from * blockSize, numBlocks * blockSize);
    processInBlocks (filter, part, blockSize);
    return part;
}

double responseOf (Filter& filter, double frequency)
{
    juce::Array<double> magnitudes;
    filter.getFrequencyResponse ({frequency}, magnitudes);
    return magnitudes[0];
}

/** Roots of z^2 + a1 z + a2 (or z + a1 for a first-order section): the largest magnitude. */
double largestPoleRadius (const Filter::Section& s)
{
    if (s.order == 1)
        return std::abs (s.a1);

    const auto disc = s.a1 * s.a1 - 4.0 * s.a2;

    if (disc < 0.0)
        return std::sqrt (s.a2);

    const auto root = std::sqrt (disc);
    return std::max (std::abs ((-s.a1 + root) / 2.0), std::abs ((-s.a1 - root) / 2.0));
}

/** A case of the response table: a design and the expected complex response at a frequency. */
struct ResponseCase
{
    const char* what;
    int type;
    float cutoff, slope, q, gainDb;
    double frequency;
    std::function<double()> expectedMagnitude;
};

std::vector<ResponseCase> responseTable()
{
    const auto at = [] (double f, double f0) { return analogPoint (f, f0, rate); };

    std::vector<ResponseCase> cases = {
        {"a peak reaches its gain at its centre", Filter::peak, 1000.0f, 12.0f, 2.0f, 9.0f, 1000.0,
         [] { return std::pow (10.0, 9.0 / 20.0); }},
        {"a cut reaches its gain at its centre", Filter::peak, 5000.0f, 12.0f, 0.5f, -18.0f, 5000.0,
         [] { return std::pow (10.0, -18.0 / 20.0); }},
        {"a peak away from its centre", Filter::peak, 1000.0f, 12.0f, 2.0f, 9.0f, 1400.0,
         [=] { return std::abs (peak (at (1400.0, 1000.0), 2.0, 9.0)); }},
        {"a low shelf is at half its gain at the corner", Filter::lowShelf, 300.0f, 12.0f, 0.707f, 12.0f, 300.0,
         [] { return std::pow (10.0, 6.0 / 20.0); }},
        {"a low shelf reaches its full gain far below", Filter::lowShelf, 3000.0f, 12.0f, 0.707f, 12.0f, 20.0,
         [=] { return std::abs (lowShelf (at (20.0, 3000.0), 0.707, 12.0)); }},
        {"a high shelf is at half its gain at the corner", Filter::highShelf, 4000.0f, 12.0f, 1.0f, -10.0f, 4000.0,
         [] { return std::pow (10.0, -5.0 / 20.0); }},
        {"a high shelf above its corner", Filter::highShelf, 4000.0f, 12.0f, 1.0f, -10.0f, 9000.0,
         [=] { return std::abs (highShelf (at (9000.0, 4000.0), 1.0, -10.0)); }},
        {"Low Pass slope 24 is Q squared at the cutoff", Filter::lowPass, 2000.0f, 24.0f, 0.70710677f, 0.0f, 2000.0,
         [] { return 0.70710677 * 0.70710677; }},
        {"Low Pass slope 24 with resonance", Filter::lowPass, 2000.0f, 24.0f, 3.0f, 0.0f, 2000.0, [] { return 9.0; }},
        {"Low Pass slope 18 adds a first-order section", Filter::lowPass, 2000.0f, 18.0f, 2.0f, 0.0f, 3000.0,
         [=] { return std::abs (lowPass1 (at (3000.0, 2000.0)) * lowPass2 (at (3000.0, 2000.0), 2.0)); }},
        {"High Pass slope 36 below the cutoff", Filter::highPass, 500.0f, 36.0f, 0.9f, 0.0f, 300.0,
         [=] { return std::pow (std::abs (highPass2 (at (300.0, 500.0), 0.9)), 3.0); }},
        {"High Pass slope 6 is first order", Filter::highPass, 500.0f, 6.0f, 5.0f, 0.0f, 200.0,
         [=] { return std::abs (highPass1 (at (200.0, 500.0))); }},
        {"RBJ Low Pass slope 6 passes everything", Filter::lowPassRBJCookbook, 500.0f, 6.0f, 3.0f, 0.0f, 10000.0,
         [] { return 1.0; }},
        {"RBJ Low Pass slope 18 filters as slope 12", Filter::lowPassRBJCookbook, 1500.0f, 18.0f, 1.5f, 0.0f, 2500.0,
         [=] { return std::abs (lowPass2 (at (2500.0, 1500.0), 1.5)); }},
        {"RBJ High Pass slope 24 at its cutoff", Filter::highPassRBJCookbook, 800.0f, 24.0f, 0.6f, 0.0f, 800.0,
         [] { return 0.6 * 0.6; }},
        {"RBJ High Pass slope 12 above its cutoff", Filter::highPassRBJCookbook, 800.0f, 12.0f, 0.6f, 0.0f, 1500.0,
         [=] { return std::abs (highPass2 (at (1500.0, 800.0), 0.6)); }},
    };

    // Butterworth of every kind of order is 3.01 dB down at its cutoff and follows 1 / sqrt(1 + W^2n).
    for (const auto order : {1, 2, 3, 4, 5, 8, 13, 50})
    {
        const auto slope = static_cast<float> (order * 6);
        cases.push_back ({"Butterworth low pass at its cutoff", Filter::lowPassButterworth, 3000.0f, slope, 1.0f, 0.0f,
                          3000.0, [] { return 1.0 / std::sqrt (2.0); }});
        cases.push_back ({"Butterworth high pass at its cutoff", Filter::highPassButterworth, 3000.0f, slope, 1.0f,
                          0.0f, 3000.0, [] { return 1.0 / std::sqrt (2.0); }});
        cases.push_back ({"Butterworth low pass above its cutoff", Filter::lowPassButterworth, 3000.0f, slope, 1.0f,
                          0.0f, 3600.0,
                          [=] { return butterworthMagnitude (std::abs (at (3600.0, 3000.0)), order, false); }});
        cases.push_back ({"Butterworth high pass below its cutoff", Filter::highPassButterworth, 3000.0f, slope, 1.0f,
                          0.0f, 2500.0,
                          [=] { return butterworthMagnitude (std::abs (at (2500.0, 3000.0)), order, true); }});
    }

    return cases;
}

TEST (IIRFilter, ResponsesFollowTheDesignFormulas)
{
    for (const auto& c : responseTable())
    {
        auto filter = makeFilter (c.type, c.cutoff, c.slope, c.q, c.gainDb);
        const auto expected = c.expectedMagnitude();

        // Double-precision designs agree with the prototypes to far below a thousandth of a dB
        // (the table's Q values pass through single-precision parameters).
        EXPECT_NEAR (toDecibels (responseOf (*filter, c.frequency)), toDecibels (expected), 1.0e-3)
            << c.what << ", slope " << c.slope;
    }
}

TEST (IIRFilter, RenderedSinesHaveTheGainsOfTheFormulas)
{
    // Only cases whose transients die within the settling time; the rest of the table is covered
    // through the response.
    for (const auto& c : responseTable())
    {
        if (c.frequency < 200.0 || c.slope > 80.0f || c.type == Filter::lowShelf)
            continue;

        auto filter = makeFilter (c.type, c.cutoff, c.slope, c.q, c.gainDb);
        constexpr int length = 24000, settled = 12000;
        auto buffer = sineBuffer (2, length, c.frequency, rate);
        processInBlocks (*filter, buffer, blockSize);

        const auto expected = toDecibels (c.expectedMagnitude());

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto measured =
                std::abs (measureSine (buffer.getReadPointer (ch), settled, length, c.frequency, rate));
            // The output is rounded to single precision: far below 0.01 dB at these levels.
            EXPECT_NEAR (toDecibels (measured), expected, 0.01)
                << c.what << ", slope " << c.slope << ", channel " << ch;
        }
    }
}

TEST (IIRFilter, SectionCountsFollowSlopeAndFamily)
{
    struct Case
    {
        int type;
        float slope;
        int sections, firstOrderSections;
        const char* why;
    };

    const Case cases[] = {
        {Filter::lowPass, 6.0f, 1, 1, "slope 6 is one first-order section"},
        {Filter::lowPass, 12.0f, 1, 0, "slope 12 is one second-order section"},
        {Filter::lowPass, 18.0f, 2, 1, "slope 18 is a first-order and a second-order section"},
        {Filter::highPass, 300.0f, 25, 0, "slope 300 is 25 second-order sections"},
        {Filter::lowPassButterworth, 30.0f, 3, 1, "order 5: a first-order and two second-order sections"},
        {Filter::highPassButterworth, 300.0f, 25, 0, "order 50: 25 second-order sections"},
        {Filter::lowPassRBJCookbook, 6.0f, 0, 0, "the cookbook family has no first-order section"},
        {Filter::lowPassRBJCookbook, 18.0f, 1, 0, "slope 18 in the cookbook family is slope 12"},
        {Filter::highPassRBJCookbook, 300.0f, 25, 0, "slope 300 in the cookbook family"},
        {Filter::peak, 300.0f, 1, 0, "a peak ignores the slope"},
        {Filter::lowShelf, 60.0f, 1, 0, "a shelf ignores the slope"},
    };

    for (const auto& c : cases)
    {
        // +6 dB, so that peaks and shelves are not left out as unity sections.
        auto filter = makeFilter (c.type, 1000.0f, c.slope, 1.0f, 6.0f);
        const auto design = filter->getNewestDesign();
        ASSERT_NE (design, nullptr);
        EXPECT_EQ (static_cast<int> (design->sections.size()), c.sections) << c.why;
        EXPECT_EQ (filter->getFilters().getInstance (0)->getNumStages(), c.sections) << c.why;

        int firstOrder = 0;
        for (const auto& s : design->sections)
            firstOrder += s.order == 1 ? 1 : 0;

        EXPECT_EQ (firstOrder, c.firstOrderSections) << c.why;
    }

    // Order 5: the second-order sections' Q values are 1 / (2 cos(pi/5)) and 1 / (2 cos(2 pi/5));
    // a bilinear low-pass section's magnitude at its corner is its Q.
    auto butterworth = makeFilter (Filter::lowPassButterworth, 1000.0f, 30.0f);
    const auto design = butterworth->getNewestDesign();
    const auto w0 = 2.0 * pi * design->designFrequency / rate;
    EXPECT_NEAR (std::abs (design->sections[1].getResponse (w0)), 1.0 / (2.0 * std::cos (pi / 5.0)), 1.0e-9);
    EXPECT_NEAR (std::abs (design->sections[2].getResponse (w0)), 1.0 / (2.0 * std::cos (2.0 * pi / 5.0)), 1.0e-9);

    // A type value outside the nine designs nothing, which passes audio through.
    EXPECT_TRUE (Filter::makeDesign (42, rate, 1000.0f, 2, 1.0f, 1.0f)->sections.empty());
}

TEST (IIRFilter, DesignLimitsKeepTheRequestedCutoff)
{
    // Above the design limit the cutoff parameter keeps what was asked for; the sections are made
    // at the limit.
    auto extended = makeFilter (Filter::lowPass, 24000.0f, 12.0f, 0.707f, 0.0f, 44100.0, Filter::extendedCutoffFlag);
    EXPECT_NEAR (extended->getCutoffParameter().get(), 24000.0f, 0.01f);
    const auto design = extended->getNewestDesign();
    EXPECT_EQ (design->requestedFrequency, extended->getCutoffParameter().get());
    EXPECT_DOUBLE_EQ (design->designFrequency, Filter::maximumDesignFrequencyRatio * 44100.0);

    // Peaks and shelves are designed from 2 Hz up; passes keep their 1 Hz.
    auto lowPeak = makeFilter (Filter::peak, 1.0f, 12.0f, 1.0f, 6.0f, rate, Filter::extendedCutoffFlag);
    EXPECT_DOUBLE_EQ (lowPeak->getNewestDesign()->designFrequency, 2.0);
    auto lowPass = makeFilter (Filter::lowPass, 1.0f, 12.0f, 1.0f, 0.0f, rate, Filter::extendedCutoffFlag);
    EXPECT_DOUBLE_EQ (lowPass->getNewestDesign()->designFrequency, 1.0);

    // The limit costs hundredths of a decibel below 20 kHz: a 44.1 kHz low pass asked for 22050 Hz
    // (the half-rate design passes everything unchanged).
    auto nyquist =
        makeFilter (Filter::lowPass, 22050.0f, 12.0f, 0.70710677f, 0.0f, 44100.0, Filter::extendedCutoffFlag);
    for (const auto f : {1000.0, 10000.0, 20000.0})
        EXPECT_NEAR (toDecibels (responseOf (*nyquist, f)), 0.0, 0.02) << f << " Hz";
}

// Single-precision designs at half the sample rate put poles on or outside the unit circle, and
// quiet noise then grows without bound after a minute or more. Every design must stay stable over
// the whole range of its parameters and sample rates.
TEST (IIRFilterStability, EveryDesignKeepsItsPolesInsideTheUnitCircle)
{
    const double sampleRates[] = {22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0};
    const float qs[] = {0.1f, 0.70710677f, 1.0f, 10.0f};
    const int orders[] = {1, 2, 3, 5, 24, 49, 50};
    const float gains[] = {-24.0f, 24.0f};

    int checked = 0;

    for (const auto fs : sampleRates)
    {
        const float cutoffs[] = {1.0f,
                                 20.0f,
                                 static_cast<float> (0.45 * fs),
                                 static_cast<float> (0.49 * fs),
                                 static_cast<float> (0.5 * fs * (1.0 - 1.0e-5)),
                                 static_cast<float> (0.5 * fs * (1.0 - 1.0e-4)),
                                 static_cast<float> (0.5 * fs),
                                 22049.0f,
                                 24000.0f};

        for (int type = 0; type < Filter::numFilterTypes; ++type)
            for (const auto cutoff : cutoffs)
                for (const auto q : qs)
                    for (const auto order : orders)
                        for (const auto gainDb : gains)
                        {
                            const auto design =
                                Filter::makeDesign (type, fs, cutoff, order, q, std::pow (10.0f, gainDb / 20.0f));

                            for (const auto& section : design->sections)
                            {
                                ++checked;
                                ASSERT_LT (largestPoleRadius (section), 1.0)
                                    << Filter::getTypeName (type) << " at " << cutoff << " Hz, " << fs << " Hz, Q " << q
                                    << ", order " << order << ", gain " << gainDb;
                            }
                        }
    }

    EXPECT_GT (checked, 0);
}

TEST (IIRFilterStability, NoiseNearAndAboveNyquistStaysBounded)
{
    struct Case
    {
        int type;
        double fs;
        float cutoff, slope, q, gainDb;
    };

    std::vector<Case> cases;

    // Just below the design limit, and asked for half the rate and above (designed at the limit).
    for (const auto fs : {32000.0, 44100.0})
        for (const auto cutoff : {static_cast<float> (0.48 * fs), static_cast<float> (fs / 2), 24000.0f})
            for (const auto q : {0.1f, 10.0f})
            {
                cases.push_back ({Filter::lowPass, fs, cutoff, 12.0f, q, 0.0f});
                cases.push_back ({Filter::lowPassRBJCookbook, fs, cutoff, 12.0f, q, 0.0f});
                cases.push_back ({Filter::peak, fs, cutoff, 12.0f, q, 24.0f});
                cases.push_back ({Filter::highShelf, fs, cutoff, 12.0f, q, 24.0f});
                cases.push_back ({Filter::lowShelf, fs, cutoff, 12.0f, q, -24.0f});
            }

    for (const auto fs : {32000.0, 44100.0})
    {
        const auto cutoff = static_cast<float> (fs / 2);
        cases.push_back ({Filter::lowPass, fs, cutoff, 18.0f, 0.1f, 0.0f});
        cases.push_back ({Filter::highPass, fs, cutoff, 12.0f, 10.0f, 0.0f});
        cases.push_back ({Filter::lowPassButterworth, fs, cutoff, 300.0f, 1.0f, 0.0f});
        cases.push_back ({Filter::highPassButterworth, fs, cutoff, 30.0f, 1.0f, 0.0f});
        cases.push_back ({Filter::highPassRBJCookbook, fs, cutoff, 24.0f, 0.1f, 0.0f});
    }

    // 2^22 samples: 95 s at 44.1 kHz, longer than a half-rate low pass in single precision takes to
    // blow up. Quiet white noise, which reaches up to Nyquist, from a table cycled with a stride.
    constexpr int numSamples = 1 << 22;
    constexpr int chunk = 4096;
    constexpr int tableLength = 1 << 16;
    constexpr float noiseLevel = 1.0e-3f;

    std::mt19937 random (7u);
    std::uniform_real_distribution<float> noise (-noiseLevel, noiseLevel);
    std::vector<float> table (tableLength);
    for (auto& x : table)
        x = noise (random);

    for (const auto& c : cases)
    {
        auto filter = makeFilter (c.type, c.cutoff, c.slope, c.q, c.gainDb, c.fs, Filter::extendedCutoffFlag);
        juce::AudioBuffer<float> buffer (2, chunk);
        float peaks[4] = {};
        bool finite = true;

        for (int done = 0; done < numSamples; done += chunk)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < chunk; ++i)
                    buffer.setSample (ch, i, table[static_cast<size_t> ((done + i + ch * 977) * 3 % tableLength)]);

            processInBlocks (*filter, buffer, 512);
            finite = finite && testing_support::allFinite (buffer);
            auto& quarterPeak = peaks[(done / chunk) * 4 / (numSamples / chunk)];
            quarterPeak = std::max (quarterPeak, buffer.getMagnitude (0, chunk));
        }

        const auto what = Filter::getTypeName (c.type) + " at " + juce::String (c.cutoff) + " Hz, fs " +
                          juce::String (c.fs) + ", Q " + juce::String (c.q) + ", slope " + juce::String (c.slope);
        ASSERT_TRUE (finite) << what;
        // Stationary: a filter with a pole outside the unit circle grows from quarter to quarter.
        EXPECT_LE (peaks[3], 2.0f * peaks[1]) << what;
        EXPECT_GT (peaks[1], 0.0f) << what;
    }
}

//==============================================================================
/** A filter prepared at 48 kHz that has already run a block, so that a change crossfades. */
struct RunningFilter : public ::testing::Test
{
    std::unique_ptr<Filter> filter = makeFilter (Filter::lowPass, 1000.0f);

    RunningFilter() { runBlocks (1); }

    juce::AudioBuffer<float> runBlocks (int numBlocks, float value = 0.25f)
    {
        auto buffer = makeBuffer (2, numBlocks * blockSize, [value] (int, int) { return value; });
        processInBlocks (*filter, buffer, blockSize);
        return buffer;
    }
};

TEST_F (RunningFilter, ChangesBetweenTwoBlocksMakeOneCrossfadeToTheLastDesign)
{
    for (const auto cutoff : {2000.0f, 3000.0f, 4000.0f})
        setPlain (*filter, "cutoff", cutoff);

    EXPECT_EQ (filter->getFilters().getNumInstances(), 2) << "the design heard and the last one";
    EXPECT_NEAR (filter->getNewestDesign()->requestedFrequency, 4000.0, 0.01);
    EXPECT_NEAR (filter->getFilters().getInstance (1)->getDesign()->requestedFrequency, 1000.0, 0.01);

    // The fade takes 10 ms (480 samples at 48 kHz) until the crossFadeTime parameter first moves.
    runBlocks (7);
    EXPECT_EQ (filter->getFilters().getNumInstances(), 2) << "448 samples into a 480-sample fade";
    runBlocks (1);
    EXPECT_EQ (filter->getFilters().getNumInstances(), 1);
}

// A document sets a node's parameters one after another; inside a setting run the filter designs
// once per row of design changes, and sounds, bit for bit, as the changes made one by one do.
TEST (IIRFilter, ASettingRunDesignsOnceAndSoundsAsItsChangesOneByOne)
{
    struct Change
    {
        const char* id;
        float plain;
    };
    struct Case
    {
        std::vector<Change> changes;
        bool startBypassed;
        juce::uint64 designs; // handed over by the run
        const char* why;
    };

    const Case cases[] = {
        {{{"cutoff", 2000.0f}, {"slope", 48.0f}, {"q", 2.0f}, {"gain", 6.0f}}, false, 1, "a row of designs is one"},
        {{{"type", static_cast<float> (Filter::highPassButterworth)}, {"cutoff", 300.0f}, {"slope", 300.0f}},
         false,
         1,
         "a new type and its values"},
        {{{"cutoff", 1000.0f}, {"slope", 12.0f}}, false, 0, "the values it holds, told again, design nothing new"},
        {{{"cutoff", 2000.0f}, {"cutoff", 1000.0f}}, false, 0, "a row that ends where it began designs nothing new"},
        {{{"cutoff", 3000.0f}, {"bypass", 1.0f}, {"cutoff", 500.0f}, {"crossFadeTime", 0.05f}, {"q", 4.0f}},
         false,
         3,
         "the bypass and the fade time each come after what was designed before them"},
        {{{"cutoff", 3000.0f}, {"bypass", 0.0f}, {"slope", 24.0f}},
         true,
         2,
         "a filter coming back from bypass clears its cascades between the designs"},
        {{{"bypass", 1.0f}, {"crossFadeTime", 0.02f}}, false, 0, "no design change, no design"},
    };

    for (const auto& c : cases)
    {
        auto oneByOne = makeFilter (Filter::lowPass, 1000.0f);
        auto inARun = makeFilter (Filter::lowPass, 1000.0f);
        juce::Random random (3);
        const auto noise = makeBuffer (2, 96 * blockSize, [&random] (int, int) { return random.nextFloat() - 0.5f; });

        auto play = [&noise] (Filter& filter, int from, int numBlocks)
        { return playBlocksOf (noise, filter, from, numBlocks); };

        for (auto* filter : {oneByOne.get(), inARun.get()})
        {
            if (c.startBypassed)
                setPlain (*filter, "bypass", 1.0f);
            play (*filter, 0, 48); // every fade over, the 50 ms bypass fade among them
        }

        for (const auto& change : c.changes)
            setPlain (*oneByOne, change.id, change.plain);

        const auto designsBefore = inARun->getDesignSerial();
        inARun->beginSettingRun();
        for (const auto& change : c.changes)
            setPlain (*inARun, change.id, change.plain);
        inARun->endSettingRun();
        EXPECT_EQ (inARun->getDesignSerial() - designsBefore, c.designs) << c.why;

        const auto expected = play (*oneByOne, 48, 48);
        const auto actual = play (*inARun, 48, 48);
        EXPECT_TRUE (bitIdentical (actual, expected, 2)) << c.why;
    }
}

// A mode switch or a preset tells a filter values that may design what it runs already. The
// cascade it runs keeps its state: a fresh one would start from silence and fade in, a dip and a
// change of sound that nothing asked for. Only a design that differs in a bit fades.
TEST (IIRFilter, ADesignItRunsAlreadyKeepsTheCascadeAndItsState)
{
    struct Change
    {
        const char* id;
        float plain;
    };
    struct Case
    {
        int type;
        std::vector<Change> changes;
        bool newDesign;
        bool viewsTold; // the last change moved the newest design, if only back
        const char* why;
    };

    const Case cases[] = {
        {Filter::lowPass, {{"cutoff", 100.0f}, {"slope", 24.0f}}, false, false, "the values it holds"},
        {Filter::lowPass, {{"gain", 12.0f}}, false, false, "a gain, which a low pass has no use for"},
        {Filter::lowPassButterworth, {{"q", 4.0f}}, false, false, "a Q, which a Butterworth design ignores"},
        {Filter::peak, {{"cutoff", 100.0f}, {"gain", 6.0f}, {"q", 1.0f}}, false, false, "a peak's values, again"},
        {Filter::peak, {{"cutoff", 200.0f}, {"cutoff", 100.0f}}, false, true, "back before a block heard a change"},
        {Filter::peak, {{"gain", 6.5f}}, true, true, "a new gain"},
        {Filter::lowPass, {{"cutoff", 100.01f}}, true, true, "a cutoff a hundredth of a hertz away"},
    };

    for (const auto& c : cases)
    {
        auto told = makeFilter (c.type, 100.0f, 24.0f, 1.0f, 6.0f);
        auto untold = makeFilter (c.type, 100.0f, 24.0f, 1.0f, 6.0f);
        juce::Random random (5);
        const auto noise = makeBuffer (2, 64 * blockSize, [&random] (int, int) { return random.nextFloat() - 0.5f; });

        auto play = [&noise] (Filter& filter, int from, int numBlocks)
        { return playBlocksOf (noise, filter, from, numBlocks); };

        play (*told, 0, 32);
        play (*untold, 0, 32);
        auto designsBeforeLast = told->getDesignSerial();

        for (const auto& change : c.changes)
        {
            designsBeforeLast = told->getDesignSerial();
            setPlain (*told, change.id, change.plain);
        }

        EXPECT_EQ (told->getDesignSerial() != designsBeforeLast, c.viewsTold) << c.why << ": the last change";
        EXPECT_EQ (told->getFilters().getNumInstances(), c.newDesign ? 2 : 1) << c.why;
        auto cutoff = 100.0f;
        for (const auto& change : c.changes)
            if (juce::String (change.id) == "cutoff")
                cutoff = change.plain;
        EXPECT_NEAR (told->getNewestDesign()->requestedFrequency, cutoff, 1.0e-3) << c.why << ": what the views draw";
        EXPECT_EQ (bitIdentical (play (*told, 32, 32), play (*untold, 32, 32), 2), !c.newDesign) << c.why;
    }
}

// A run belongs to the thread that opened it, which may nest runs: another thread's change designs
// at once, and the run designs when its outermost bracket closes.
TEST (IIRFilter, ASettingRunDefersOnlyItsOwnThreadsChangesUntilItsOutermostEnd)
{
    auto filter = makeFilter (Filter::lowPass, 1000.0f);
    const auto designsAtStart = filter->getDesignSerial();

    filter->beginSettingRun();
    filter->beginSettingRun();
    std::thread other ([&filter] { setPlain (*filter, "q", 2.0f); });
    other.join();
    EXPECT_EQ (filter->getDesignSerial() - designsAtStart, 1u) << "the other thread's change, at once";
    setPlain (*filter, "cutoff", 2000.0f);
    EXPECT_EQ (filter->getDesignSerial() - designsAtStart, 1u) << "the run's own change waits";

    filter->endSettingRun();
    EXPECT_EQ (filter->getDesignSerial() - designsAtStart, 1u) << "an inner bracket ends nothing";

    filter->endSettingRun();
    EXPECT_EQ (filter->getDesignSerial() - designsAtStart, 2u);
    EXPECT_NEAR (filter->getNewestDesign()->requestedFrequency, 2000.0, 0.01);

    setPlain (*filter, "cutoff", 3000.0f);
    EXPECT_EQ (filter->getDesignSerial() - designsAtStart, 3u) << "no run open: a change designs at once";
}

// A preset load, and a compiled background preset applied on the audio thread, tell each node's settings in
// a row as one run of that node, and a document's runs end together once all is told: one design
// for each node, the last values.
TEST (IIRFilter, APresetOrADocumentDesignsOnceForEachNodesRowOfSettings)
{
    auto first = makeFilter (Filter::lowPass, 1000.0f);
    auto second = makeFilter (Filter::lowPass, 1000.0f);
    const auto element = juce::parseXML (R"(<Processor name="band">
        <Parameter id="cutoff" value="2000"/><Parameter id="q" value="2"/><Parameter id="slope" value="24"/>
        </Processor>)");
    const auto other = juce::parseXML (R"(<Processor name="band"><Parameter id="cutoff" value="500"/></Processor>)");
    ASSERT_NE (element, nullptr);
    ASSERT_NE (other, nullptr);

    const auto loadedBefore = first->getDesignSerial();
    first->loadPresetXml (element.get(), {});
    EXPECT_EQ (first->getDesignSerial() - loadedBefore, 1u) << "a preset load";
    EXPECT_NEAR (first->getNewestDesign()->requestedFrequency, 2000.0, 0.01);

    std::vector<kwfx::Processor::PresetSetting> settings;
    second->preparePresetXml (*element, settings);
    first->preparePresetXml (*other, settings);
    second->preparePresetXml (*other, settings);
    ASSERT_EQ (settings.size(), 5u);

    const auto firstBefore = first->getDesignSerial();
    const auto secondBefore = second->getDesignSerial();
    // As the audio thread applies a document: every run ends once all are told.
    auto memory = kwfx::Processor::makeMemory (settings);
    kwfx::Processor::applyPresetSettings (settings, 0, settings.size(), &memory);
    EXPECT_EQ (first->getDesignSerial() - firstBefore, 1u);
    EXPECT_EQ (second->getDesignSerial() - secondBefore, 1u) << "two rows, apart";
    EXPECT_NEAR (second->getNewestDesign()->requestedFrequency, 500.0, 0.01);
    EXPECT_EQ (second->getNewestDesign()->sections.size(), 2u) << "the first row's slope of 24 stays";
}

TEST_F (RunningFilter, AChangeBeforeTheFirstBlockAfterAResetReplacesTheDesign)
{
    filter->reset();
    setPlain (*filter, "cutoff", 3000.0f);
    EXPECT_EQ (filter->getFilters().getNumInstances(), 1);
    EXPECT_FLOAT_EQ (static_cast<float> (filter->getNewestDesign()->requestedFrequency), 3000.0f);
}

TEST_F (RunningFilter, CrossFadeTimeSetsTheSpeedOfARunningFade)
{
    // One block into a 100 ms fade (4800 samples), a 20 ms time (960) speeds the rest up: the 98.7 %
    // left takes 947 samples, 14.8 blocks (at 100 ms throughout, or after a 10 ms start, other counts).
    setPlain (*filter, "crossFadeTime", 0.1f);
    setPlain (*filter, "cutoff", 2000.0f);
    runBlocks (1);
    setPlain (*filter, "crossFadeTime", 0.02f);
    runBlocks (14);
    EXPECT_EQ (filter->getFilters().getNumInstances(), 2) << "still fading";
    runBlocks (1);
    EXPECT_EQ (filter->getFilters().getNumInstances(), 1) << "the fade has ended";
}

TEST_F (RunningFilter, ResponseReportsTheNewestDesignWhileItFadesIn)
{
    setPlain (*filter, "type", static_cast<float> (Filter::peak));
    setPlain (*filter, "gain", 12.0f);
    setPlain (*filter, "q", 2.0f);
    ASSERT_EQ (filter->getFilters().getNumInstances(), 2);

    // Bypass and display do not change what the response reports.
    setPlain (*filter, "bypass", 1.0f);
    EXPECT_NEAR (toDecibels (responseOf (*filter, 1000.0)), 12.0, 1.0e-4);

    juce::Array<double> magnitudes;
    filter->getFrequencyResponse ({100.0, 1000.0, 10000.0}, magnitudes);
    ASSERT_EQ (magnitudes.size(), 3);

    auto empty = makeFilter (Filter::lowPassRBJCookbook, 1000.0f, 6.0f);
    empty->getFrequencyResponse ({20.0, 1000.0, 20000.0}, magnitudes);
    EXPECT_EQ (magnitudes, juce::Array<double> ({1.0, 1.0, 1.0})) << "an empty cascade reports unity";
}

TEST (IIRFilter, ResponseBeforePreparationUsesTheDefaultRate)
{
    Filter filter (Filter::lowPassButterworth, 0);
    setPlain (filter, "cutoff", 5000.0f);
    // Designed and evaluated at 44.1 kHz: -3.01 dB at the cutoff, the prototype above it.
    EXPECT_NEAR (toDecibels (responseOf (filter, 5000.0)), -3.0103, 1.0e-3);
    const auto f0 = static_cast<double> (filter.getCutoffParameter().get());
    EXPECT_NEAR (responseOf (filter, 9000.0),
                 butterworthMagnitude (std::abs (analogPoint (9000.0, f0, 44100.0)), 2, false), 1.0e-12);
}

//==============================================================================
/** A high pass that has settled on a constant input: the filtered signal is 0 and the dry one 1,
    so the output is exactly the dry share 1 - w of the bypass mix. */
struct BypassFixture : public ::testing::Test
{
    std::unique_ptr<Filter> filter = makeFilter (Filter::highPassButterworth, 1000.0f);

    BypassFixture() { run (4800); }

    juce::AudioBuffer<float> run (int numSamples)
    {
        auto buffer = makeBuffer (2, numSamples, [] (int, int) { return 1.0f; });
        processInBlocks (*filter, buffer, blockSize);
        return buffer;
    }

    /** The ramp adds its step in single precision: up to half a unit in the last place per step. */
    static float rampTolerance (int steps) { return 1.0e-6f + static_cast<float> (steps) * 6.0e-8f; }

    static constexpr int fadeSamples = 2400; // floor(0.05 x 48000)
    static constexpr int holdSamples = 2400; // roundToInt(0.05 x 48000)
};

TEST_F (BypassFixture, HoldThenFadeToDryInSamplesAtFortyEightKilohertz)
{
    struct Case
    {
        bool hold;
        int expectedHold;
    };

    for (const auto c : {Case{true, holdSamples}, Case{false, 0}})
    {
        filter->holdBeforeBypassFade = c.hold;
        filter->reset();
        run (4800);

        setPlain (*filter, "bypass", 1.0f);
        const auto out = run (c.expectedHold + fadeSamples + 256);

        for (int i = 0; i < c.expectedHold; ++i)
            ASSERT_NEAR (out.getSample (0, i), 0.0f, 1.0e-6f) << "held filtered sound, sample " << i;

        // Ramp step k (from 1) gives w = 1 - k / 2400 and an output of k / 2400.
        for (int k = 1; k <= fadeSamples; ++k)
            ASSERT_NEAR (out.getSample (1, c.expectedHold + k - 1), k / static_cast<float> (fadeSamples),
                         rampTolerance (k))
                << "fade step " << k << (c.hold ? " after the hold" : "");

        for (int i = c.expectedHold + fadeSamples; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (0, i), 1.0f) << "bypassed, sample " << i;

        setPlain (*filter, "bypass", 0.0f);
        run (fadeSamples + 4800);
    }
}

TEST_F (BypassFixture, BypassedBlocksPassUntouchedAndFreezeTheFilter)
{
    setPlain (*filter, "bypass", 1.0f);
    run (fadeSamples);

    auto input = stressBuffer (2, 1024, 5u);
    auto buffer = input;
    processInBlocks (*filter, buffer, blockSize);
    EXPECT_TRUE (bitIdentical (buffer, input, 2));

    // Switching it on again starts the filter from cleared state and fades in from dry: a fresh
    // filter's output mixed with the dry signal by the ramp.
    auto fresh = makeFilter (Filter::highPassButterworth, 1000.0f);
    setPlain (*filter, "bypass", 0.0f);
    const auto out = run (fadeSamples);
    const auto reference = [&]
    {
        auto b = makeBuffer (2, fadeSamples, [] (int, int) { return 1.0f; });
        processInBlocks (*fresh, b, blockSize);
        return b;
    }();

    for (int k = 1; k <= fadeSamples; ++k)
    {
        const auto w = k / static_cast<float> (fadeSamples);
        ASSERT_NEAR (out.getSample (0, k - 1), reference.getSample (0, k - 1) * w + (1.0f - w), rampTolerance (k)) << k;
    }
}

TEST_F (BypassFixture, TogglingDuringAFadeTurnsBackWithoutAJump)
{
    for (const auto hold : {false, true})
    {
        filter->holdBeforeBypassFade = hold;
        filter->reset();
        run (4800);

        setPlain (*filter, "bypass", 1.0f);
        const auto before = run ((hold ? holdSamples : 0) + 1000);
        // The filter has long since taken the DC out: what is left is the dry share, 1 - wet.
        const auto last = before.getSample (0, before.getNumSamples() - 1);
        const auto wet = 1.0f - last;
        ASSERT_NEAR (wet, 1.0f - 1000.0f / fadeSamples, rampTolerance (1000));

        // Back on: from the current gain to 1 over the full ramp length, the filter still running.
        setPlain (*filter, "bypass", 0.0f);
        const auto after = run (fadeSamples + 64);

        for (int k = 1; k <= fadeSamples; ++k)
        {
            const auto w = wet + (1.0f - wet) * k / static_cast<float> (fadeSamples);
            ASSERT_NEAR (after.getSample (0, k - 1), 1.0f - w, rampTolerance (1000 + k))
                << "step " << k << (hold ? " (hold)" : "");
        }

        EXPECT_LT (std::abs (after.getSample (0, 0) - last), 1.0e-3f) << "no step where the fade turns";

        // Then wet alone: no dry share left.
        for (int i = fadeSamples; i < after.getNumSamples(); ++i)
            ASSERT_NEAR (after.getSample (0, i), 0.0f, 1.0e-6f) << "after the fade, sample " << i;
    }
}

TEST (IIRFilter, ABypassChangeBeforePreparationTakesEffectAtOnce)
{
    Filter filter (Filter::lowPass, 0);
    setPlain (filter, "bypass", 1.0f);
    auto input = stressBuffer (2, 256, 9u);
    auto buffer = input;
    process (filter, buffer);
    EXPECT_TRUE (bitIdentical (buffer, input, 2));
}

TEST (IIRFilter, ANonFiniteBlockDoesNotSilenceTheFilterForGood)
{
    // A node upstream may hand over NaN or infinity; the next clean block filters again, from
    // cleared state like a fresh filter.
    for (const auto bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()})
    {
        auto filter = makeFilter (Filter::lowPassButterworth, 2000.0f, 24.0f);
        auto fresh = makeFilter (Filter::lowPassButterworth, 2000.0f, 24.0f);

        auto poisoned = makeBuffer (2, blockSize, [bad] (int, int i) { return i == blockSize - 1 ? bad : 0.5f; });
        process (*filter, poisoned);

        auto clean = sineBuffer (2, 4 * blockSize, 440.0, rate);
        auto reference = clean;
        processInBlocks (*filter, clean, blockSize);
        processInBlocks (*fresh, reference, blockSize);

        EXPECT_TRUE (testing_support::allFinite (clean)) << bad;
        EXPECT_TRUE (bitIdentical (clean, reference, 2)) << bad;
    }
}

//==============================================================================
TEST (IIRFilter, ParametersFollowTheConstructorsTypesAndFlags)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<Filter>()> make;
        juce::StringArray ids;
        juce::StringArray typeChoices;
        float cutoffMin, cutoffMax;
    };

    const Case cases[] = {
        {"all types",
         [] { return std::make_unique<Filter> (0); },
         {"bypass", "type", "cutoff", "slope", "q", "gain", "crossFadeTime"},
         {"Peak", "Low Pass", "High Pass", "Low Pass Butterworth", "High Pass Butterworth", "Low Shelf", "High Shelf",
          "Low Pass RBJ Cookbook", "High Pass RBJ Cookbook"},
         20.0f,
         20000.0f},
        {"a fixed Butterworth with the display and extended range",
         [] {
             return std::make_unique<Filter> (Filter::highPassButterworth,
                                              Filter::displayFlag | Filter::extendedCutoffFlag);
         },
         {"bypass", "display", "cutoff", "slope", "crossFadeTime"},
         {},
         1.0f,
         24000.0f},
        {"the first equaliser band",
         []
         {
             return std::make_unique<Filter> (
                 juce::Array<Filter::FilterType>{Filter::peak, Filter::highPassButterworth}, Filter::displayFlag);
         },
         {"bypass", "display", "type", "cutoff", "slope", "q", "gain", "crossFadeTime"},
         {"Peak", "High Pass Butterworth"},
         20.0f,
         20000.0f},
        {"a fixed peak",
         [] { return std::make_unique<Filter> (Filter::peak, 0); },
         {"bypass", "cutoff", "q", "gain", "crossFadeTime"},
         {},
         20.0f,
         20000.0f},
    };

    for (const auto& c : cases)
    {
        auto filter = c.make();
        juce::StringArray ids;

        for (auto* p : filter->getParameters())
            ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());

        EXPECT_EQ (ids, c.ids) << c.what;

        if (auto* type = filter->getTypeParameter())
            EXPECT_EQ (type->choices, c.typeChoices) << c.what;

        const auto& range = filter->getCutoffParameter().getNormalisableRange();
        EXPECT_EQ (range.start, c.cutoffMin) << c.what;
        EXPECT_EQ (range.end, c.cutoffMax) << c.what;
        EXPECT_FLOAT_EQ (filter->getCutoffParameter().get(), 1000.0f) << c.what;
        EXPECT_FLOAT_EQ (plain (*filter, "crossFadeTime"), 0.05f) << c.what;
    }

    EXPECT_EQ (Filter::getTypeName (9), "???");
    EXPECT_EQ (Filter::getEnablementMask (9), 1);
}

/** Records the enablement changes a node announces. */
struct EnablementRecorder : public kwfx::Processor::Listener
{
    void onParamEnablementChanged (juce::AudioProcessorParameter* p, bool enabled) override
    {
        changes.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID() + (enabled ? " on" : " off"));
    }

    juce::StringArray changes;
};

TEST (IIRFilter, TheSelectedTypeEnablesTheParametersItUses)
{
    Filter band (juce::Array<Filter::FilterType>{Filter::peak, Filter::highPassButterworth}, Filter::displayFlag);
    EnablementRecorder recorder;
    band.addNodeListener (&recorder);

    const auto index = [&] (const char* id) { return parameter (band, id).getParameterIndex(); };
    EXPECT_FALSE (band.isParameterEnabled (index ("slope"))) << "a peak has no slope";

    // On the message thread the enablement follows at once.
    setPlain (band, "type", 1.0f);
    EXPECT_EQ (recorder.changes, juce::StringArray ({"slope on", "q off", "gain off"}));

    // Another thread (a host's audio thread) posts nothing: it leaves the change for the message
    // thread's timer.
    recorder.changes.clear();
    std::thread ([&] { setPlain (band, "type", 0.0f); }).join();
    EXPECT_TRUE (recorder.changes.isEmpty());

    bool drained = false;
    juce::MessageManager::callAsync ([&] { drained = true; });
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return drained; }));
    EXPECT_TRUE (recorder.changes.isEmpty()) << "nothing was posted";

    band.deliverAudioThreadSignals();
    EXPECT_EQ (recorder.changes, juce::StringArray ({"slope off", "q on", "gain on"}));
    EXPECT_EQ (band.getNewestDesign()->type, Filter::peak);

    band.removeNodeListener (&recorder);
}

TEST (IIRFilter, DesignChangesSendAChangeMessage)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    } counter;

    auto filter = makeFilter (Filter::peak, 1000.0f, 12.0f, 1.0f, 0.0f, rate, Filter::displayFlag);
    filter->addChangeListener (&counter);

    const auto drain = []
    {
        bool drained = false;
        juce::MessageManager::callAsync ([&] { drained = true; });
        return testing_support::pumpUntil ([&] { return drained; });
    };

    setPlain (*filter, "gain", 6.0f);
    setPlain (*filter, "q", 3.0f);
    ASSERT_TRUE (drain());
    EXPECT_EQ (counter.calls, 1) << "messages coalesce on the message thread";

    setPlain (*filter, "bypass", 1.0f);
    ASSERT_TRUE (drain());
    EXPECT_EQ (counter.calls, 1) << "bypass redesigns nothing";

    // Changes on another thread (a host's audio thread) post nothing; the message thread's timer
    // sends one message for all of them.
    std::thread (
        [&]
        {
            setPlain (*filter, "gain", -3.0f);
            setPlain (*filter, "cutoff", 2000.0f);
        })
        .join();
    ASSERT_TRUE (drain());
    EXPECT_EQ (counter.calls, 1) << "nothing was posted";

    filter->deliverAudioThreadSignals();
    EXPECT_EQ (counter.calls, 2);
    filter->deliverAudioThreadSignals();
    EXPECT_EQ (counter.calls, 2) << "delivered once";

    // Whether the EQ curve view draws the filter is no part of the design: the view is told all
    // the same.
    const auto designs = filter->getDesignSerial();
    setPlain (*filter, "display", 0.0f);
    ASSERT_TRUE (drain());
    EXPECT_EQ (counter.calls, 3) << "the EQ view switch";
    EXPECT_EQ (filter->getDesignSerial(), designs) << "the EQ view switch designs nothing";

    filter->removeChangeListener (&counter);
}

//==============================================================================
TEST (IIRFilter, PeaksAndShelvesAtZeroDecibelsPassTheirInputBitForBit)
{
    // At 0 dB the section's numerator equals its denominator: H = 1, and the node runs no section.
    for (const auto type : {Filter::peak, Filter::lowShelf, Filter::highShelf})
    {
        auto filter = makeFilter (type, 119.0f, 12.0f, 0.474f, 0.0f);
        const auto input =
            makeBuffer (2, 4000,
                        [] (int ch, int i)
                        { return static_cast<float> (0.6 * std::sin (0.037 * i + ch) - 0.3 * std::sin (1.9 * i)); });
        auto output = input;
        processInBlocks (*filter, output, blockSize);
        EXPECT_TRUE (bitIdentical (output, input, 2)) << type;
        EXPECT_NEAR (responseOf (*filter, 119.0), 1.0, 1.0e-12) << type;
    }
}

TEST (IIRFilter, SilenceAfterSoundStaysExactAndTheNextSoundStartsFromTheSameState)
{
    // One filter hears true silence between two passages (at rest, it skips its sections); its
    // twin hears a 1e-30 hiss there instead, which keeps it on the full path. Their outputs may
    // differ by the hiss alone: far below 1e-6.
    struct Case
    {
        int type;
        float cutoff, slope, gainDb;
        const char* why;
    };
    const Case cases[] = {
        {Filter::lowPassButterworth, 800.0f, 48.0f, 0.0f, "a steep low pass rings on into the silence"},
        {Filter::peak, 120.0f, 12.0f, 9.0f, "a low peak decays slowly"},
        {Filter::highPassButterworth, 40.0f, 24.0f, 0.0f, "a low high pass"},
    };
    constexpr int passage = 3000, silence = 48000;
    constexpr float hiss = 1.0e-30f;

    for (const auto& c : cases)
    {
        auto quiet = makeFilter (c.type, c.cutoff, c.slope, 1.0f, c.gainDb);
        auto hissing = makeFilter (c.type, c.cutoff, c.slope, 1.0f, c.gainDb);

        const auto signal = [] (int ch, int i)
        { return static_cast<float> (0.4 * std::sin (0.013 * i + ch) + 0.2 * std::sin (0.31 * i)); };
        const auto length = 2 * passage + silence;
        const auto inSilence = [] (int i) { return i >= passage && i < passage + silence; };
        auto a = makeBuffer (2, length, [&] (int ch, int i) { return inSilence (i) ? 0.0f : signal (ch, i); });
        auto b = makeBuffer (
            2, length, [&] (int ch, int i) { return inSilence (i) ? (i % 2 == 0 ? hiss : -hiss) : signal (ch, i); });

        processInBlocks (*quiet, a, blockSize);
        processInBlocks (*hissing, b, blockSize);

        for (int ch = 0; ch < 2; ++ch)
        {
            float worst = 0.0f;
            for (int i = 0; i < length; ++i)
                worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
            EXPECT_LE (worst, 1.0e-6f) << c.why;

            // The end of the silence is exactly silent.
            EXPECT_EQ (a.getMagnitude (ch, passage + silence - blockSize, blockSize), 0.0f) << c.why;
        }
    }
}

TEST (IIRFilterRealtime, ProcessingAllocatesNothing)
{
    struct Case
    {
        const char* what;
        int type;
        float slope;
        std::function<void (Filter&, int block)> beforeBlock;
    };

    const Case cases[] = {
        {"a peak at rest", Filter::peak, 12.0f, {}},
        {"a steep Butterworth at rest", Filter::lowPassButterworth, 60.0f, {}},
        {"a bypass fade and hold", Filter::lowPass, 24.0f,
         [] (Filter& f, int block)
         {
             f.holdBeforeBypassFade = true;
             if (block % 100 == 0)
                 setPlain (f, "bypass", (block / 100) % 2 == 0 ? 1.0f : 0.0f);
         }},
        {"continuous crossfades", Filter::highPass, 36.0f,
         [] (Filter& f, int block)
         {
             if (block % 10 == 0)
                 setPlain (f, "cutoff", (block / 10) % 2 == 0 ? 1500.0f : 1000.0f);
         }},
    };

    for (const auto& c : cases)
    {
        auto filter = makeFilter (c.type, 1000.0f, c.slope);
        prepare (*filter, rate, 256);
        const auto input = stressBuffer (2, 256, 3u);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        std::size_t allocations = 0;

        for (int block = 0; block < 1000; ++block)
        {
            // Parameter changes are made off the audio thread; only the blocks are counted.
            if (c.beforeBlock)
                c.beforeBlock (*filter, block);

            buffer.makeCopyOf (input, true);
            const testing_support::ScopedAllocationCounter counter;
            filter->processBlock (buffer, midi);
            allocations += counter.count();
        }

        EXPECT_EQ (allocations, 0u) << c.what;
    }
}

TEST (IIRFilterRealtime, ChangesFromOtherThreadsWhileBlocksRunLoseNothing)
{
    FakeOwner owner;
    Filter filter (0);
    filter.setPluginProcessor (&owner, false);
    prepare (filter, rate, 256);

    std::atomic<bool> audioRunning{true};
    std::atomic<int> blocks{0};
    bool finite = true;

    std::thread audio (
        [&]
        {
            auto buffer = stressBuffer (2, 256, 11u);
            juce::MidiBuffer midi;

            while (audioRunning)
            {
                const juce::ScopedLock lock (owner.lock); // as the plug-in's audio path holds it
                auto copy = buffer;
                filter.processBlock (copy, midi);
                finite = finite && testing_support::allFinite (copy);
                ++blocks;
            }
        });

    const auto finished = testing_support::runWithWatchdog (
        [&]
        {
            while (blocks < 2)
                std::this_thread::yield();

            std::thread other (
                [&]
                {
                    for (int i = 0; i < 500; ++i)
                        setPlain (filter, "cutoff", 200.0f + static_cast<float> (i));
                    setPlain (filter, "cutoff", 4321.0f);
                });

            juce::Array<double> magnitudes;

            for (int i = 0; i < 500; ++i)
            {
                setPlain (filter, "type", static_cast<float> (i % Filter::numFilterTypes));
                setPlain (filter, "slope", static_cast<float> (6 * (1 + i % 50)));
                filter.getFrequencyResponse ({100.0, 1000.0, 10000.0}, magnitudes);
                for (const auto m : magnitudes)
                    EXPECT_TRUE (std::isfinite (m));
            }

            setPlain (filter, "type", static_cast<float> (Filter::lowPassButterworth));
            other.join();
        },
        60000);

    audioRunning = false;
    audio.join();

    ASSERT_TRUE (finished) << "changes and response queries deadlocked with the audio thread";
    EXPECT_TRUE (finite);

    // Designs finished out of order never replace a newer one: the last values hold.
    const auto design = filter.getNewestDesign();
    EXPECT_EQ (design->type, Filter::lowPassButterworth);
    EXPECT_FLOAT_EQ (static_cast<float> (design->requestedFrequency), 4321.0f);

    // Blocks under the owner's lock filter as a stand-alone filter of the last settings does, from
    // a reset, through a first block and a settled one.
    Filter reference (0);
    for (const auto* id : {"type", "cutoff", "slope", "q", "gain"})
        setPlain (reference, id, plain (filter, id));
    prepare (reference, rate, 256);

    {
        const juce::ScopedLock lock (owner.lock);
        filter.reset();
    }

    for (const auto seed : {3u, 4u})
    {
        auto expected = stressBuffer (2, 256, seed);
        auto output = expected;
        juce::MidiBuffer midi;
        reference.processBlock (expected, midi);
        {
            const juce::ScopedLock lock (owner.lock);
            filter.processBlock (output, midi);
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), expected.getSample (ch, i))
                    << "block " << seed << " channel " << ch << " sample " << i;
    }

    filter.setPluginProcessor (nullptr, false);
}
} // namespace

TEST (IIRFilter, CascadesOfEveryLengthFollowTheSectionRecurrenceBitForBit)
{
    // The cascade runs its sections in groups through one pass; every section must still compute
    // exactly y = x b0 + s1, s1 = (x b1 + s2) - y a1, s2 = x b2 - y a2 in double, per channel, with
    // states at or below 1e-8 in magnitude set to zero after each block. Butterworth orders 1 to
    // 22 give 1 to 11 sections, so every grouping and remainder is run.
    std::mt19937 random (17);
    std::uniform_int_distribution<int> blockLengths (1, 300);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int order = 1; order <= 22; ++order)
    {
        SCOPED_TRACE (order);
        const auto design =
            Filter::makeDesign (order % 2 == 0 ? Filter::highPassButterworth : Filter::lowPassButterworth, rate,
                                700.0f + 300.0f * static_cast<float> (order), order, 1.0f, 1.0f);
        Filter::StereoMultiStageFilter cascade (design);
        cascade.prepare ({rate, 4096, 2});

        const auto& sections = design->sections;
        std::vector<std::array<double, 2>> s1 (sections.size(), {0.0, 0.0}), s2 = s1;

        // Noise, then silence long enough for the tails to be snapped to rest, then noise again.
        constexpr int total = 6000;
        std::vector<float> signal[2];
        for (auto& channel : signal)
            for (int i = 0; i < total; ++i)
                channel.push_back (i < 2000 || i >= 5000 ? noise (random) : 0.0f);

        for (int start = 0; start < total;)
        {
            const auto length = std::min (blockLengths (random), total - start);
            float left[300], right[300];
            std::copy_n (signal[0].data() + start, length, left);
            std::copy_n (signal[1].data() + start, length, right);
            float* const channels[] = {left, right};
            cascade.process (channels, channels, length);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    auto x = static_cast<double> (signal[ch][static_cast<size_t> (start + i)]);

                    for (size_t k = 0; k < sections.size(); ++k)
                    {
                        const auto& s = sections[k];
                        const auto y = x * s.b0 + s1[k][ch];
                        s1[k][ch] = (x * s.b1 + s2[k][ch]) - y * s.a1;
                        s2[k][ch] = x * s.b2 - y * s.a2;
                        x = y;
                    }

                    ASSERT_EQ (channels[ch][i], static_cast<float> (x)) << "sample " << start + i;
                }

            for (auto* states : {&s1, &s2})
                for (auto& state : *states)
                    for (auto& v : state)
                        if (!(std::abs (v) > 1.0e-8))
                            v = 0.0;

            start += length;
        }
    }
}

TEST (IIRFilter, CascadesRunSideBySideEachSoundAsTheyWouldAlone)
{
    // The cascades of a crossfade hear the same input and run side by side, their first sections in
    // one pass; each must give, bit for bit, what its own process gives, on its own output and its
    // own channels, over pieces of 64 and tails of every length, whatever its number of sections,
    // and whether it passes its input or rests on silence. Each group is checked against twins of
    // its cascades run one by one, in both builds of the vector loops.
    struct Design
    {
        Filter::FilterType type;
        float cutoff;
        int order;
        float decibels;
    };

    const Design designs[] = {
        {Filter::lowPassButterworth, 800.0f, 2, 0.0f},   // one section
        {Filter::highPassButterworth, 300.0f, 10, 0.0f}, // five
        {Filter::peak, 2500.0f, 2, 7.0f},                // one
        {Filter::peak, 1000.0f, 2, 0.0f},                // none: copies its input
        {Filter::lowPassButterworth, 5000.0f, 5, 0.0f},  // three, the first of first order
        {Filter::highPassButterworth, 120.0f, 14, 0.0f}, // seven
        {Filter::lowShelf, 200.0f, 2, -5.0f},            // one
        {Filter::lowPassButterworth, 2000.0f, 4, 0.0f},  // two
    };
    constexpr auto numDesigns = static_cast<int> (std::size (designs));
    constexpr auto most = Filter::StereoMultiStageFilter::maximumSideBySide;

    // A failed assertion leaves the wide builds allowed for the tests after this one.
    const juce::ScopeGuard allowWide{[] { kwfx::wideVectors::setAllowed (true); }};
    std::mt19937 random (29);
    std::uniform_int_distribution<int> blockLengths (1, 300);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const auto wide : vectorBuilds())
        for (int count = 1; count <= most; ++count)
            for (int first = 0; first < numDesigns; ++first)
            {
                SCOPED_TRACE (testing::Message() << (wide ? "wide" : "narrow") << " build, " << count
                                                 << " cascades from design " << first);
                kwfx::wideVectors::setAllowed (wide);
                std::vector<std::unique_ptr<Filter::StereoMultiStageFilter>> group, twins;

                for (int k = 0; k < count; ++k)
                {
                    const auto& d = designs[(first + k) % numDesigns];
                    const auto design =
                        Filter::makeDesign (d.type, rate, d.cutoff, d.order, 0.9f, kwfx::decibelsToGain (d.decibels));

                    for (auto* cascades : {&group, &twins})
                    {
                        cascades->push_back (std::make_unique<Filter::StereoMultiStageFilter> (design));
                        cascades->back()->prepare ({rate, 300, 2});
                    }
                }

                // Noise, silence long enough for every cascade to come to rest, then noise again.
                constexpr int total = 2400;
                std::vector<float> signal[2];
                for (auto& channel : signal)
                    for (int i = 0; i < total; ++i)
                        channel.push_back (i < 600 || i >= 1800 ? noise (random) : 0.0f);

                std::array<std::array<std::vector<float>, 2>, most> outputs, expected;

                for (int start = 0; start < total;)
                {
                    const auto length = std::min (blockLengths (random), total - start);
                    const float* const input[] = {signal[0].data() + start, signal[1].data() + start};
                    Filter::StereoMultiStageFilter* cascades[most];
                    float* channels[most][2];
                    float* const* outputPointers[most];

                    for (size_t k = 0; k < static_cast<size_t> (count); ++k)
                    {
                        for (size_t ch = 0; ch < 2; ++ch)
                        {
                            outputs[k][ch].assign (static_cast<size_t> (length), 99.0f);
                            expected[k][ch].assign (static_cast<size_t> (length), 0.0f);
                            channels[k][ch] = outputs[k][ch].data();
                        }

                        float* const twinChannels[] = {expected[k][0].data(), expected[k][1].data()};
                        twins[k]->process (input, twinChannels, length);
                        cascades[k] = group[k].get();
                        outputPointers[k] = channels[k];
                    }

                    Filter::StereoMultiStageFilter::processSideBySide (cascades, outputPointers, count, input, length);

                    for (size_t k = 0; k < static_cast<size_t> (count); ++k)
                    {
                        ASSERT_EQ (group[k]->isAtRest(), twins[k]->isAtRest()) << "cascade " << k << " at " << start;

                        for (size_t ch = 0; ch < 2; ++ch)
                            for (size_t i = 0; i < static_cast<size_t> (length); ++i)
                                ASSERT_EQ (outputs[k][ch][i], expected[k][ch][i])
                                    << "cascade " << k << " channel " << ch << " sample "
                                    << start + static_cast<int> (i);
                    }

                    start += length;
                }
            }
}

} // namespace iir_filter_tests
