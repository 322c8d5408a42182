/*
 * Tests a three-band crossover node. Its rendered bands are checked against formulas that model
 * each crossover as two cascaded second-order edges. Further tests cover the parameters, edge
 * filters, enable and solo gains, channel handling, allocation and changes from other threads.
 * Most tests build a prepared crossover with makeCrossover and pass stereo input through runBands
 * on channels 0-1 of a six-channel buffer; band b is then read from channel 2b. ExpectedBands
 * supplies the formula responses, while dft and measureSine turn rendered output into complex
 * responses to compare against them.
 */
#include "dsp/Crossover.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"
#include "tests/dsp/FilterTestSupport.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace crossover_tests
{

namespace
{
using namespace node_testing;
using namespace filter_testing;
using kwfx::Crossover;
using kwfx::IIRFilter;

constexpr double rate = 48000.0;
constexpr int blockSize = 64;
// The solo test expects band gains to fall by 1/480 per sample from this length, so a gain ramp of
// another length fails that test.
constexpr int rampSamples = 480; // floor(0.01 x 48000)

/** The three bands' responses of a crossover at slope 24: each edge is two identical bilinear
    sections of Q 1 / sqrt 2, H_LP = 1 / (s^2 + s/Q + 1) and H_HP = s^2 / (s^2 + s/Q + 1), squared. */
struct ExpectedBands
{
    // Cutoffs in Hz. lowCrossover is shared by the low band's low-pass and the mid band's
    // high-pass; highCrossover by the mid band's low-pass and the high band's high-pass.
    double lowCrossover, highCrossover;

    // analogPoint gives the prototype's s for f against cutoff f0 at the test rate; squaring the
    // second-order response gives the fourth order that slope 24 stands for.
    Complex edge (bool highPass, double f, double f0) const
    {
        const auto s = analogPoint (f, f0, rate);
        const auto h = highPass ? highPass2 (s, Crossover::edgeQ) : lowPass2 (s, Crossover::edgeQ);
        return h * h;
    }

    Complex low (double f) const { return edge (false, f, lowCrossover); }
    // The mid band runs through both of its edges in series, so its response is the product of the
    // high-pass at the low crossover and the low-pass at the high crossover.
    Complex mid (double f) const { return edge (true, f, lowCrossover) * edge (false, f, highCrossover); }
    Complex high (double f) const { return edge (true, f, highCrossover); }
};

std::unique_ptr<Crossover> makeCrossover()
{
    // Each call gives a new node prepared at 48 kHz with 64-sample blocks, so no filter state
    // carries over between tests or cases.
    auto crossover = std::make_unique<Crossover>();
    prepare (*crossover, rate, blockSize);
    return crossover;
}

/** The input on channels 0-1 of a six-channel buffer, run in blocks. */
juce::AudioBuffer<float> runBands (Crossover& crossover, const juce::AudioBuffer<float>& input)
{
    // Channels 2-5 are cleared, so the bands start from silence and only channels 0-1 carry input;
    // processInBlocks then feeds the node in 64-sample pieces.
    juce::AudioBuffer<float> buffer (6, input.getNumSamples());
    buffer.clear();
    buffer.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    buffer.copyFrom (1, 0, input, 1, 0, input.getNumSamples());
    processInBlocks (crossover, buffer, blockSize);
    return buffer;
}

/** The complex response of each band's impulse response at f: sum of h[n] e^(-j w n). */
Complex dft (const float* h, int length, double f)
{
    Complex sum = 0.0;
    // A direct sum over every sample: with the 65536-sample impulse response below, each frequency
    // costs that many complex terms.
    const auto w = 2.0 * pi * f / rate;

    for (int n = 0; n < length; ++n)
        sum += static_cast<double> (h[n]) * std::polar (1.0, -w * n);

    return sum;
}

TEST (Crossover, AdjacentBandsMeetSixDecibelsDownAtEachCrossover)
{
    auto crossover = makeCrossover();
    const ExpectedBands expected{crossover->getLowCrossoverFreqParameter().get(),
                                 crossover->getHighCrossoverFreqParameter().get()};

    struct Case
    {
        const char* pair;
        double frequency;
        int bandBelow, bandAbove;
    };

    const Case cases[] = {{"low and mid at the low crossover", expected.lowCrossover, 0, 1},
                          {"mid and high at the high crossover", expected.highCrossover, 1, 2}};

    const auto bandResponse = [&] (int band, double f) -> Complex {
        return band == 0 ? expected.low (f) : band == 1 ? expected.mid (f) : expected.high (f);
    };

    for (const auto& c : cases)
    {
        // Each edge alone is 6.02 dB down at its cutoff (Q squared); the other edge of the mid band
        // adds its own small share, which the formula carries.
        auto& below = crossover->getFilter (c.bandBelow == 0 ? Crossover::lowBandLowPass : Crossover::midBandLowPass);
        juce::Array<double> magnitudes;
        below.getFrequencyResponse ({c.frequency}, magnitudes);
        // Besides the rendered check, the edge filter's own reported response at the crossover
        // frequency must equal 0.5 in magnitude.
        EXPECT_NEAR (toDecibels (magnitudes[0]), 20.0 * std::log10 (0.5), 1.0e-4) << c.pair << ": the edge alone";

        // Rendered: a sine at the crossover, measured on each band once the edges have settled.
        auto fresh = makeCrossover();
        // A one-second sine; measuring only from sample 24000 to 48000 leaves half a second for
        // the edges' transients to die away.
        const auto out = runBands (*fresh, sineBuffer (2, 48000, c.frequency, rate));

        for (const auto band : {c.bandBelow, c.bandAbove})
        {
            const auto measured = measureSine (out.getReadPointer (2 * band), 24000, 48000, c.frequency, rate);
            EXPECT_NEAR (toDecibels (std::abs (measured)), toDecibels (std::abs (bandResponse (band, c.frequency))),
                         0.01)
                << c.pair << ", band " << band;
            // Both adjacent bands must read -6.02 dB within 0.05, in addition to matching the
            // formula within 0.01 dB.
            EXPECT_NEAR (toDecibels (std::abs (measured)), -6.02, 0.05) << c.pair << ", band " << band;
        }
    }
}

TEST (Crossover, TheThreeBandsSumFlat)
{
    auto crossover = makeCrossover();
    const ExpectedBands expected{crossover->getLowCrossoverFreqParameter().get(),
                                 crossover->getHighCrossoverFreqParameter().get()};

    // The impulse response of each band, long enough for the 88 Hz edges to ring out.
    constexpr int length = 1 << 16;
    // A unit impulse at sample 0 on both channels, so each band's left channel holds that band's
    // impulse response.
    auto impulse = makeBuffer (2, length, [] (int, int i) { return i == 0 ? 1.0f : 0.0f; });
    const auto out = runBands (*crossover, impulse);

    // The left channels of the three buses (0, 2 and 4) are added sample by sample.
    std::vector<float> sum (length);
    for (int i = 0; i < length; ++i)
        sum[static_cast<size_t> (i)] = out.getSample (0, i) + out.getSample (2, i) + out.getSample (4, i);

    // Frequencies grow by a factor of 1.25 each step (10, 12.5, 15.625 Hz, ...) up to at most 20
    // kHz.
    for (double f = 10.0; f <= 20000.0; f *= 1.25)
    {
        const auto measured = dft (sum.data(), length, f);
        const auto formula = expected.low (f) + expected.mid (f) + expected.high (f);

        EXPECT_NEAR (toDecibels (std::abs (measured)), toDecibels (std::abs (formula)), 0.01) << f << " Hz";
        EXPECT_NEAR (toDecibels (std::abs (measured)), 0.0, 0.05) << f << " Hz: the bands sum flat";

        // Each band on its own also has the phase of its formula, which the sum depends on.
        for (int band = 0; band < 3; ++band)
        {
            const auto bandMeasured = dft (out.getReadPointer (2 * band), length, f);
            const auto bandFormula = band == 0 ? expected.low (f) : band == 1 ? expected.mid (f) : expected.high (f);
            // A complex difference under 1e-4 checks phase as well as magnitude, since a band with
            // the right level but the wrong phase would spoil the flat sum.
            EXPECT_LT (std::abs (bandMeasured - bandFormula), 1.0e-4) << f << " Hz, band " << band;
        }
    }
}

TEST (Crossover, EdgesAreSetUpAndNamedAfterTheNode)
{
    Crossover crossover;
    crossover.setName ("crossover");

    // Edge index i is checked against types[i] and cutoffs[i]: a low-pass and a high-pass at 88.3
    // Hz, then a low-pass and a high-pass at 2500 Hz.
    const IIRFilter::FilterType types[] = {IIRFilter::lowPass, IIRFilter::highPass, IIRFilter::lowPass,
                                           IIRFilter::highPass};
    const float cutoffs[] = {88.3f, 88.3f, 2500.0f, 2500.0f};

    for (int i = 0; i < Crossover::numFilters; ++i)
    {
        auto& filter = crossover.getFilter (i);
        EXPECT_EQ (filter.getName(), "crossover.filters[" + juce::String (i) + "]");
        EXPECT_EQ (filter.getSelectedType(), types[i]) << i;
        EXPECT_NEAR (filter.getCutoffParameter().get(), cutoffs[i], 0.01f) << i;
        EXPECT_FLOAT_EQ (filter.getSlopeParameter()->get(), 24.0f) << i;
        EXPECT_NEAR (filter.getQParameter()->get(), 0.70710677f, 1.0e-6f) << i;
        // Each edge's cutoff range must end at 24000 Hz, half of the test rate.
        EXPECT_EQ (filter.getCutoffParameter().getNormalisableRange().end, 24000.0f) << "extended cutoff range";
        EXPECT_FALSE (filter.getBypassSwitch().get()) << i;
    }

    EXPECT_TRUE (crossover.getChildren().isEmpty()) << "the edges are not graph children";

    juce::StringArray ids;
    for (auto* p : crossover.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());

    // The exact order of the node's parameter IDs is asserted, so adding or reordering a parameter
    // breaks this test.
    EXPECT_EQ (ids, juce::StringArray ({"paramLowCrossoverFreq", "paramHighCrossoverFreq", "paramSlope",
                                        "paramLowEnable", "paramHighEnable", "paramSoloBand"}));
    const auto* soloBand = dynamic_cast<juce::AudioParameterChoice*> (crossover.getParameters().getLast());
    ASSERT_NE (soloBand, nullptr);
    EXPECT_EQ (soloBand->choices, juce::StringArray ({"None", "Low", "Mid", "High"}));
}

TEST (Crossover, TheAudioLockReachesTheEdges)
{
    FakeOwner owner;

    // The owner must reach every edge whether or not setPluginProcessor is called recursively.
    for (const auto recursive : {true, false})
    {
        Crossover crossover;
        crossover.setPluginProcessor (&owner, recursive);

        for (int i = 0; i < Crossover::numFilters; ++i)
            EXPECT_EQ (crossover.getFilter (i).getPluginProcessor(), &owner) << i;
    }
}

TEST (Crossover, ForwardingTheSameValueRedesignsNothing)
{
    auto crossover = makeCrossover();
    // One block is run first so that each edge has a design in use before the unchanged values are
    // written.
    runBands (*crossover, makeBuffer (2, blockSize, [] (int, int) { return 0.1f; }));

    std::shared_ptr<const IIRFilter::Design> before[Crossover::numFilters];
    for (int i = 0; i < Crossover::numFilters; ++i)
        before[i] = crossover->getFilter (i).getNewestDesign();

    // Writing the value a parameter already holds must keep the same Design object and a single
    // cascade instance on each edge.
    setPlain (*crossover, "paramLowCrossoverFreq", crossover->getLowCrossoverFreqParameter().get());
    setPlain (*crossover, "paramSlope", 24.0f);
    setPlain (*crossover, "paramSoloBand", 0.0f);

    for (int i = 0; i < Crossover::numFilters; ++i)
    {
        EXPECT_EQ (crossover->getFilter (i).getNewestDesign(), before[i]) << "edge " << i;
        EXPECT_EQ (crossover->getFilter (i).getFilters().getNumInstances(), 1) << "edge " << i;
    }

    // A slope change redesigns all four edges, each fading to its new design.
    setPlain (*crossover, "paramSlope", 36.0f);
    for (int i = 0; i < Crossover::numFilters; ++i)
    {
        // Slope 36 means order 6, so each edge's newest design has three second-order sections;
        // the old cascade keeps sounding while it fades, which makes two instances.
        EXPECT_EQ (crossover->getFilter (i).getNewestDesign()->sections.size(), 3u) << "order 6: three sections";
        EXPECT_EQ (crossover->getFilter (i).getFilters().getNumInstances(), 2) << "edge " << i;
    }

    // A frequency change moves the two edges that follow it.
    setPlain (*crossover, "paramHighCrossoverFreq", 3000.0f);
    // Only the two edges that follow the high crossover move; the low-pass at the low crossover
    // stays at 88.3 Hz.
    EXPECT_NEAR (crossover->getFilter (Crossover::midBandLowPass).getCutoffParameter().get(), 3000.0f, 0.01f);
    EXPECT_NEAR (crossover->getFilter (Crossover::highBandHighPass).getCutoffParameter().get(), 3000.0f, 0.01f);
    EXPECT_NEAR (crossover->getFilter (Crossover::lowBandLowPass).getCutoffParameter().get(), 88.3f, 0.01f);
}

// A document tells the crossover its frequencies and slope one after another: within its setting
// run each edge designs once, with the last values.
TEST (Crossover, ASettingRunDesignsEachEdgeOnce)
{
    auto crossover = makeCrossover();
    runBands (*crossover, makeBuffer (2, blockSize, [] (int, int) { return 0.1f; }));

    juce::uint64 before[Crossover::numFilters];
    for (int i = 0; i < Crossover::numFilters; ++i)
        before[i] = crossover->getFilter (i).getDesignSerial();

    // Between beginSettingRun and endSettingRun, four parameter writes must leave each edge's
    // design serial exactly one higher, carrying the last values written.
    crossover->beginSettingRun();
    setPlain (*crossover, "paramLowCrossoverFreq", 120.0f);
    setPlain (*crossover, "paramHighCrossoverFreq", 4000.0f);
    setPlain (*crossover, "paramSlope", 36.0f);
    setPlain (*crossover, "paramLowEnable", 0.0f);
    crossover->endSettingRun();

    const float cutoffs[Crossover::numFilters] = {120.0f, 120.0f, 4000.0f, 4000.0f};
    for (int i = 0; i < Crossover::numFilters; ++i)
    {
        auto& edge = crossover->getFilter (i);
        EXPECT_EQ (edge.getDesignSerial() - before[i], 1u) << "edge " << i;
        EXPECT_NEAR (edge.getNewestDesign()->requestedFrequency, cutoffs[i], 0.01) << "edge " << i;
        EXPECT_EQ (edge.getNewestDesign()->sections.size(), 3u) << "edge " << i;
    }
    // Switching the low band off inside the run also bypasses the mid band's high-pass edge.
    EXPECT_TRUE (crossover->getFilter (Crossover::midBandHighPass).getBypassSwitch().get())
        << "the low band off takes its edge off the mid band";
}

TEST (Crossover, EnableAndSoloSetTheBandGains)
{
    struct Case
    {
        bool lowEnable, highEnable;
        int solo;
        float low, mid, high;
        const char* why;
    };

    // Solo on a disabled band mutes every band, since the soloed band itself is off.
    const Case cases[] = {
        {true, true, Crossover::soloNone, 1, 1, 1, "all bands pass"},
        {true, true, Crossover::soloMid, 0, 1, 0, "solo mid mutes the outer bands"},
        {true, true, Crossover::soloLow, 1, 0, 0, "solo low"},
        {true, true, Crossover::soloHigh, 0, 0, 1, "solo high"},
        {false, true, Crossover::soloLow, 0, 0, 0, "solo low with low disabled mutes everything"},
        {false, true, Crossover::soloNone, 0, 1, 1, "low disabled"},
        {true, false, Crossover::soloNone, 1, 1, 0, "high disabled"},
        {true, false, Crossover::soloHigh, 0, 0, 0, "solo high with high disabled"},
    };

    for (const auto& c : cases)
    {
        auto crossover = makeCrossover();
        setPlain (*crossover, "paramLowEnable", c.lowEnable ? 1.0f : 0.0f);
        setPlain (*crossover, "paramHighEnable", c.highEnable ? 1.0f : 0.0f);
        setPlain (*crossover, "paramSoloBand", static_cast<float> (c.solo));

        // Once the gains' ramps (SoloMidFadesTheOuterBandsOutOverTenMilliseconds) and the edges'
        // bypass fades are over, a muted band is silent and a passing one plays.
        const float expected[] = {c.low, c.mid, c.high};
        // 4800 samples is 100 ms; the measurement covers samples 2400 to 4800, after the 10 ms
        // gain ramps and the bypass fades have ended.
        const auto out = runBands (*crossover, stressBuffer (2, 4800, 5u));

        for (int band = 0; band < 3; ++band)
        {
            const auto level = out.getMagnitude (2 * band, 2400, 2400);
            // A muted band must be exactly zero, not merely quiet.
            if (expected[band] == 0.0f)
                EXPECT_EQ (level, 0.0f) << c.why << ", band " << band;
            else
                EXPECT_GT (level, 0.01f) << c.why << ", band " << band;
        }

        // A disabled outer band takes its edge off the mid band.
        EXPECT_EQ (crossover->getFilter (Crossover::midBandHighPass).getBypassSwitch().get(), !c.lowEnable) << c.why;
        EXPECT_EQ (crossover->getFilter (Crossover::midBandLowPass).getBypassSwitch().get(), !c.highEnable) << c.why;
    }
}

TEST (Crossover, SoloMidFadesTheOuterBandsOutOverTenMilliseconds)
{
    // Two crossovers on the same input; one is soloed: its low band is the other's times the ramp.
    auto soloed = makeCrossover();
    auto reference = makeCrossover();
    // A 40 Hz sine: 4800 samples settle both nodes, and the next 1024 samples are compared.
    const auto input = sineBuffer (2, 4800 + 1024, 40.0, rate);
    const auto settle = [&] (Crossover& x, int start, int length)
    {
        juce::AudioBuffer<float> part (2, length);
        part.copyFrom (0, 0, input, 0, start, length);
        part.copyFrom (1, 0, input, 1, start, length);
        return runBands (x, part);
    };

    // Both nodes run the same first 4800 samples, so their filter states are identical when solo
    // is set on one of them.
    settle (*soloed, 0, 4800);
    settle (*reference, 0, 4800);
    setPlain (*soloed, "paramSoloBand", static_cast<float> (Crossover::soloMid));

    const auto out = settle (*soloed, 4800, 1024);
    const auto ref = settle (*reference, 4800, 1024);

    for (int k = 1; k <= 1024; ++k)
    {
        // Step k scales the outer bands by 1 - k/480: k = 240 gives 0.5, and from k = 480 on the
        // gain stays at 0.
        const auto gain = std::max (0.0f, 1.0f - k / static_cast<float> (rampSamples));
        // Channels 0 and 4 are the left channels of the low and high bands; the 3e-5 tolerance
        // allows for float rounding in the ramp.
        for (const auto channel : {0, 4})
            ASSERT_NEAR (out.getSample (channel, k - 1), ref.getSample (channel, k - 1) * gain, 3.0e-5f)
                << "channel " << channel << ", step " << k;
        // The mid band must be bit-identical to the reference, since soloing it changes neither of
        // its edges.
        ASSERT_EQ (out.getSample (2, k - 1), ref.getSample (2, k - 1)) << "the mid band keeps both edges";
    }
}

TEST (Crossover, ADisabledLowBandLetsTheMidBandReachDownToDC)
{
    auto crossover = makeCrossover();
    setPlain (*crossover, "paramLowEnable", 0.0f);

    // 30 Hz lies below the low crossover; after the 50 ms bypass fade the mid band passes it with
    // only its upper edge.
    const auto out = runBands (*crossover, sineBuffer (2, 24000, 30.0, rate));
    // The low crossover is taken as 88.3 Hz, the default that the setup test checks; upperEdgeOnly
    // is the high crossover's low-pass response alone at 30 Hz.
    const ExpectedBands expected{88.3, crossover->getHighCrossoverFreqParameter().get()};
    const auto upperEdgeOnly = std::abs (expected.edge (false, 30.0, expected.highCrossover));

    EXPECT_NEAR (std::abs (measureSine (out.getReadPointer (2), 12000, 24000, 30.0, rate)), upperEdgeOnly, 1.0e-4);
    // The low band is read from sample 2400 to the end of the buffer, past its gain ramp.
    EXPECT_LT (out.getMagnitude (0, 2400, 24000 - 2400), 1.0e-6f) << "the low band is muted";

    // Enabled again, the edge and the band come back.
    setPlain (*crossover, "paramLowEnable", 1.0f);
    EXPECT_FALSE (crossover->getFilter (Crossover::midBandHighPass).getBypassSwitch().get());
    // The same node continues from its state; reading from sample 12000 on leaves time for the
    // bypass fade and the edge to settle.
    const auto again = runBands (*crossover, sineBuffer (2, 24000, 30.0, rate));
    EXPECT_NEAR (std::abs (measureSine (again.getReadPointer (0), 12000, 24000, 30.0, rate)),
                 std::abs (expected.low (30.0)), 1.0e-4)
        << "the low band plays again";
}

TEST (Crossover, BeforePreparationBandGainsJump)
{
    Crossover crossover;
    // On a node that was never prepared, solo high must take effect from the first sample, with no
    // ramp.
    setPlain (crossover, "paramSoloBand", static_cast<float> (Crossover::soloHigh));

    juce::AudioBuffer<float> buffer (6, 256);
    buffer.clear();
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 1.0f);

    process (crossover, buffer);
    // The input is a unit step on channel 0; the high band passes its onset, while the muted bands
    // stay exactly zero.
    EXPECT_EQ (buffer.getMagnitude (0, 0, 256), 0.0f) << "the low band is muted from the first sample";
    EXPECT_EQ (buffer.getMagnitude (2, 0, 256), 0.0f);
    EXPECT_GT (buffer.getMagnitude (4, 0, 256), 0.0f) << "the high band passes the step's edge";
}

TEST (Crossover, FewerThanSixChannelsGetTheBandsThatFit)
{
    const auto input = stressBuffer (2, 1024, 17u);

    // A full six-channel run on the same stereo input serves as the reference for every smaller
    // channel count.
    auto full = makeCrossover();
    juce::AudioBuffer<float> six (6, 1024);
    six.clear();
    six.copyFrom (0, 0, input, 0, 0, 1024);
    six.copyFrom (1, 0, input, 1, 0, 1024);
    processInBlocks (*full, six, blockSize);

    for (const auto numChannels : {1, 2, 3, 4, 5})
    {
        auto crossover = makeCrossover();
        auto buffer =
            makeBuffer (numChannels, 1024, [&] (int ch, int i) { return ch < 2 ? input.getSample (ch, i) : 0.0f; });
        processInBlocks (*crossover, buffer, blockSize);

        // Only whole stereo pairs carry bands: 1 channel gives 0 band channels, 3 gives 2, and 5
        // gives 4.
        const auto bandChannels = numChannels >= 2 ? 2 * (numChannels / 2) : 0;

        for (int ch = 0; ch < bandChannels; ++ch)
            for (int i = 0; i < 1024; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), six.getSample (ch, i))
                    << numChannels << " channels, channel " << ch;

        if (numChannels == 1)
            for (int i = 0; i < 1024; ++i)
                ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i)) << "a mono buffer is left alone";
    }
}

TEST (Crossover, ProcessingAllocatesNothing)
{
    auto crossover = makeCrossover();
    // Preparing again at 256 sizes the node for the 256-sample blocks used below.
    prepare (*crossover, rate, 256);
    const auto input = stressBuffer (6, 256, 3u);
    juce::AudioBuffer<float> buffer (6, 256);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;

    for (int block = 0; block < 600; ++block)
    {
        // Solo and enable changes fade band gains and bypasses while the blocks run.
        if (block % 50 == 0)
        {
            // Every 50 blocks, solo steps through none, low, mid and high; low enable flips every
            // 100 blocks, so fades run during the counted calls.
            setPlain (*crossover, "paramSoloBand", static_cast<float> ((block / 50) % 4));
            setPlain (*crossover, "paramLowEnable", (block / 100) % 2 == 0 ? 0.0f : 1.0f);
        }

        buffer.makeCopyOf (input, true);
        // The counter covers only the processBlock call, not the buffer copy before it.
        const testing_support::ScopedAllocationCounter counter;
        crossover->processBlock (buffer, midi);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0u);
}
} // namespace

namespace
{
TEST (CrossoverRealtime, ChangesFromOtherThreadsWhileBlocksRunLoseNothing)
{
    FakeOwner owner;
    Crossover crossover;
    crossover.setPluginProcessor (&owner, true);
    prepare (crossover, rate, 256);

    std::atomic<bool> audioRunning{true};
    std::atomic<int> blocks{0};
    // Written only on the audio thread and read only after that thread has joined.
    bool finite = true;

    std::thread audio (
        [&]
        {
            const auto input = stressBuffer (6, 256, 21u);
            juce::AudioBuffer<float> buffer (6, 256);
            juce::MidiBuffer midi;

            while (audioRunning)
            {
                // Blocks run under the owner's lock while the other threads write parameters.
                const juce::ScopedLock lock (owner.lock); // as the plug-in's audio path holds it
                buffer.makeCopyOf (input, true);
                crossover.processBlock (buffer, midi);
                // Any NaN or infinity in a block clears the flag for good.
                finite = finite && testing_support::allFinite (buffer);
                ++blocks;
            }
        });

    const auto finished = testing_support::runWithWatchdog (
        [&]
        {
            // Parameter changes start only after two blocks have run, so they overlap live
            // processing.
            while (blocks < 2)
                std::this_thread::yield();

            std::thread other (
                [&]
                {
                    for (int i = 0; i < 300; ++i)
                    {
                        setPlain (crossover, "paramHighCrossoverFreq", 1000.0f + 10.0f * static_cast<float> (i));
                        setPlain (crossover, "paramLowEnable", static_cast<float> (i % 2));
                    }
                    // The last values each thread writes decide the final state checked below: a
                    // high crossover of 4000 Hz and the low band disabled.
                    setPlain (crossover, "paramHighCrossoverFreq", 4000.0f);
                    setPlain (crossover, "paramLowEnable", 0.0f);
                });

            for (int i = 0; i < 300; ++i)
            {
                setPlain (crossover, "paramSlope", static_cast<float> (6 * (1 + i % 10)));
                setPlain (crossover, "paramSoloBand", static_cast<float> (i % 4));
            }

            // Slope 48 is order 8, giving four sections on every edge, and the final solo is mid.
            setPlain (crossover, "paramSlope", 48.0f);
            setPlain (crossover, "paramSoloBand", static_cast<float> (Crossover::soloMid));
            other.join();
        },
        60000);

    audioRunning = false;
    audio.join();

    // The watchdog's result is false when the change threads did not finish in time.
    ASSERT_TRUE (finished) << "crossover changes deadlocked with the audio thread";
    EXPECT_TRUE (finite);

    for (const auto edge : {Crossover::midBandLowPass, Crossover::highBandHighPass})
        EXPECT_NEAR (crossover.getFilter (edge).getNewestDesign()->requestedFrequency, 4000.0, 0.01) << edge;

    for (int edge = 0; edge < Crossover::numFilters; ++edge)
        EXPECT_EQ (crossover.getFilter (edge).getNewestDesign()->sections.size(), 4u) << "slope 48, edge " << edge;

    // The final write disabling the low band must leave the mid band's high-pass edge bypassed.
    EXPECT_TRUE (crossover.getFilter (Crossover::midBandHighPass).getBypassSwitch().get());

    // Solo mid holds: once the fades are over only the mid band plays.
    auto settled = stressBuffer (6, 4800, 22u);
    // 4800 samples are processed in 256-sample blocks; levels are read from sample 2400 on, after
    // the fades.
    processInBlocks (crossover, settled, 256);
    EXPECT_EQ (settled.getMagnitude (0, 2400, 2400), 0.0f) << "low band";
    EXPECT_GT (settled.getMagnitude (2, 2400, 2400), 0.01f) << "mid band";
    EXPECT_EQ (settled.getMagnitude (4, 2400, 2400), 0.0f) << "high band";
    crossover.setPluginProcessor (nullptr, true);
}
} // namespace

} // namespace crossover_tests
