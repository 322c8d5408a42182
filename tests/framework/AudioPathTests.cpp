/*
 * Tests the audio path that wraps a product's root graph. It covers the stall threshold, how
 * non-finite and out-of-range samples are zeroed on the way in and out, channel routing and
 * accepted bus layouts, stall detection from ticks and the host's timeline, host bypass, rendering
 * on a worker thread, and the absence of heap traffic in steady state or with over-long host
 * blocks. ProbedProduct builds a product whose root graph passes input through a ProbeNode, which
 * records what the graph received and can emit a fixed output value. prepare runs silence until
 * the start-up fade ends. numberedChannels marks each channel with its own constant, so the tests
 * can read routing off the probe and the host buffer.
 */
#include "dsp/WideVectors.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"
#include "support/TestProduct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace audio_path_tests
{

using namespace testing_support;

namespace
{
/** The AVX2 builds allowed or not for a scope, and allowed again after it. */
struct ScopedWideVectors
{
    // The destructor always sets the wide build back to allowed, whatever the setting was before
    // the scope.
    explicit ScopedWideVectors (bool allowed) { kwfx::wideVectors::setAllowed (allowed); }
    ~ScopedWideVectors() { kwfx::wideVectors::setAllowed (true); }
};

/** Root graph: main input (and sidechain) -> probe -> output. */
struct ProbedProduct
{
    explicit ProbedProduct (bool sidechain)
    {
        // The build callback runs inside makeProduct, so probe is set by the time the constructor
        // returns.
        product = makeProduct (sidechain,
                               [this, sidechain] (TestProduct& p)
                               {
                                   // probe is a plain pointer to the node handed to the graph, and
                                   // the tests read it after processing.
                                   probe = new ProbeNode();
                                   auto& g = p.getRootGraph();
                                   const auto id = g.addNodeToGraph (probe);
                                   g.addConnectionToGraph (g.getInputNodeID(), id, 0, 0);
                                   // The sidechain form gets a second connection, with channel
                                   // arguments 2 and 2, from the input node to the probe.
                                   if (sidechain)
                                       g.addConnectionToGraph (g.getInputNodeID(), id, 2, 2);
                                   g.addConnectionToGraph (id, g.getOutputNodeID(), 0, 0);
                               });
    }

    /** Prepares and runs silence past the 10 ms cross-fade from dry to processed that every
        preparation starts with. */
    void prepare (double rate, int block)
    {
        product->prepareToPlay (rate, block);
        juce::AudioBuffer<float> silence (
            std::max (product->getTotalNumInputChannels(), product->getTotalNumOutputChannels()), block);
        juce::MidiBuffer midi;
        // Without this loop, the first blocks of a test would still mix the dry input into the
        // graph's output.
        while (product->getRootGraph().isFading())
        {
            silence.clear();
            product->processBlock (silence, midi);
        }
    }

    std::unique_ptr<TestProduct> product;
    ProbeNode* probe = nullptr;
};

juce::AudioProcessor::BusesLayout makeLayout (int mainIn, int mainOut, int sidechain, bool hasSidechainBus)
{
    const auto set = [] (int channels) {
        // A zero channel count gives a disabled bus, which lets a layout drop its main input.
        return channels == 0 ? juce::AudioChannelSet::disabled()
                             : juce::AudioChannelSet::canonicalChannelSet (channels);
    };

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set (mainIn));
    // The sidechain bus is added as the second input bus, and only in the sidechain form.
    if (hasSidechainBus)
        layout.inputBuses.add (set (sidechain));
    layout.outputBuses.add (set (mainOut));
    return layout;
}

/** Each host channel c carries the constant c + 1, so the routing shows in the values. */
juce::AudioBuffer<float> numberedChannels (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), float (ch + 1), samples);
    return b;
}
} // namespace

TEST (AudioPath, StallThresholdIsFourBlockDurationsInTicksAtLeastFour)
{
    struct Case
    {
        double rate;
        int block;
        // Worked example for 44100 Hz with 4096 samples: 92.88 ms / 25 × 4 = 14.86, which rounds
        // up to 15. For 8000 Hz with 2048 samples, 256 / 25 × 4 = 40.96, which rounds up to 41.
        int expected; // max(4, ceil(block / rate * 1000 / 25 * 4))
    };

    const Case cases[] = {
        {44100.0, 512, 4}, {44100.0, 4096, 15}, {8000.0, 2048, 41}, {48000.0, 64, 4}, {44100.0, 1024, 4},
    };

    auto p = makeProduct();
    for (const auto& c : cases)
    {
        // The same product is prepared again for each case, so the threshold is recomputed on
        // every prepareToPlay.
        p->prepareToPlay (c.rate, c.block);
        EXPECT_EQ (p->getStallThreshold(), c.expected) << c.rate << " Hz, " << c.block << " samples";
    }
}

TEST (AudioPath, NonFiniteAndHugeSamplesNeverReachTheGraphOrTheOutput)
{
    ProbedProduct f (false);
    auto& p = *f.product;
    f.prepare (48000.0, 8);

    struct Case
    {
        float input;
        float seenByGraph;
        const char* why;
    };

    const float inf = std::numeric_limits<float>::infinity();
    // The limit is inclusive: ±1e6 passes unchanged, while anything beyond it, even -1.000001e6,
    // reaches the graph as 0.
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, "NaN"},
        {inf, 0.0f, "+inf"},
        {-inf, 0.0f, "-inf"},
        {2.0e6f, 0.0f, "beyond the limit"},
        {-1.000001e6f, 0.0f, "just beyond the limit"},
        {1.0e6f, 1.0e6f, "exactly the limit passes"},
        {-0.5f, -0.5f, "ordinary audio"},
    };

    juce::AudioBuffer<float> buffer (2, 8);
    juce::MidiBuffer midi;
    for (const auto& c : cases)
    {
        buffer.clear();
        // The bad value goes to a different index in each channel, so a pass that only checks one
        // position per block would show up.
        buffer.setSample (0, 3, c.input);
        buffer.setSample (1, 5, c.input);
        p.processBlock (buffer, midi);
        EXPECT_EQ (f.probe->lastInput.getSample (0, 3), c.seenByGraph) << c.why;
        EXPECT_EQ (f.probe->lastInput.getSample (1, 5), c.seenByGraph) << c.why;
    }

    // Whatever the graph produces, the host only ever gets finite samples within the limit.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3.0e6f})
    {
        // The probe emits the bad value itself, which tests the output side of the sanitising.
        f.probe->outputValue = bad;
        buffer.clear();
        p.processBlock (buffer, midi);
        EXPECT_TRUE (allFinite (buffer));
        // A magnitude of 0 across all channels means each bad output sample became 0, not a
        // clamped value.
        EXPECT_EQ (buffer.getMagnitude (0, 8), 0.0f);
    }
}

TEST (AudioPath, BadSamplesAtTheEdgesOfAnyBlockLengthAreCaughtInEveryChannel)
{
    // Block lengths around the four and eight-sample strides of the sanitising pass (the plain
    // and the AVX2 build), a bad sample at the first and at the last index, in all four host
    // channels of the stereo sidechain form.
    ProbedProduct f (true);
    auto& p = *f.product;
    // Four host channels are used: two main and two sidechain.
    ASSERT_TRUE (p.setBusesLayout (makeLayout (2, 2, 2, true)));
    f.prepare (48000.0, 64);

    const float inf = std::numeric_limits<float>::infinity();
    const float bads[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 2.0e6f};
    juce::MidiBuffer midi;

    // All lengths stay within the 64 samples the path was prepared for.
    for (const bool wide : {false, true})
        for (const int length : {1, 3, 4, 5, 7, 8, 9, 12, 13, 15, 16, 17, 64})
            for (const int at : {0, length - 1})
                for (const float bad : bads)
                {
                    // Declared inside the innermost loop, so each iteration sets the build and
                    // then allows wide vectors again when it ends.
                    const ScopedWideVectors builds (wide);
                    auto buffer = numberedChannels (4, length);
                    for (int ch = 0; ch < 4; ++ch)
                        buffer.setSample (ch, at, bad);
                    p.processBlock (buffer, midi);

                    // The graph sees the host's length, not one padded up to a stride.
                    ASSERT_EQ (f.probe->lastLength, length);
                    for (int ch = 0; ch < 4; ++ch)
                        for (int i = 0; i < length; ++i)
                            EXPECT_EQ (f.probe->lastInput.getSample (ch, i), i == at ? 0.0f : float (ch + 1))
                                << (wide ? "wide, " : "plain, ") << "length " << length << ", bad " << bad << " at "
                                << at << ", channel " << ch;
                }
}

TEST (AudioPath, DenormalInputReachesTheGraphUnchanged)
{
    ProbedProduct f (false);
    auto& p = *f.product;
    f.prepare (48000.0, 13);

    // Five times the smallest denormal is still denormal and nonzero, so an exact comparison shows
    // whether it was flushed.
    const auto denormal = std::numeric_limits<float>::denorm_min() * 5.0f;
    juce::AudioBuffer<float> buffer (2, 13);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), denormal, 13);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), -denormal, 13);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    // Sanitising only zeroes what is out of range; flushing is the nodes' arithmetic's business.
    EXPECT_EQ (f.probe->lastInput.getSample (0, 12), denormal);
    EXPECT_EQ (f.probe->lastInput.getSample (1, 0), -denormal);
}

TEST (AudioPath, StallSilenceJudgesOnlyTheSanitisedMainInput)
{
    // The input peak is taken in the sanitising pass: it must see the sanitised value, at the
    // first and last sample of both main channels, and never the sidechain.
    struct Case
    {
        int channel;
        int at;
        float value;
        bool silenced;
        const char* why;
    };

    constexpr int length = 13;
    const Case cases[] = {
        {1, length - 1, std::numeric_limits<float>::quiet_NaN(), true, "NaN counts as the 0 it became"},
        {0, 0, std::numeric_limits<float>::infinity(), true, "inf counts as the 0 it became"},
        {1, length - 1, 2.0e6f, true, "beyond the limit counts as 0"},
        {1, length - 1, -2.0e-5f, false, "a peak at the last sample of channel 1"},
        {0, 0, 2.0e-5f, false, "a peak at the first sample of channel 0"},
        {0, length - 1, 1.0e-5f, false, "exactly 1e-5 is not silent"},
        {0, 5, std::numeric_limits<float>::denorm_min(), true, "a denormal is silent"},
        {2, 0, 1.0f, true, "the sidechain does not count"},
        {3, length - 1, 1.0f, true, "the sidechain's second channel does not count"},
    };

    ProbedProduct f (true);
    auto& p = *f.product;
    ASSERT_TRUE (p.setBusesLayout (makeLayout (2, 2, 2, true)));
    f.prepare (44100.0, length);
    // A nonzero graph output makes silencing visible: a silenced block reads 0, while a fresh
    // start fades towards 0.25.
    f.probe->outputValue = 0.25f;
    juce::MidiBuffer midi;

    for (const auto& c : cases)
    {
        // Ticking up to the threshold makes the next block count as a stall. Whether that block is
        // silenced depends on its main-input peak as the sanitising pass measured it.
        for (int i = 0; i < p.getStallThreshold(); ++i)
            p.tick();

        juce::AudioBuffer<float> buffer (4, length);
        buffer.clear();
        buffer.setSample (c.channel, c.at, c.value);
        p.processBlock (buffer, midi);

        // Not silenced, the block is a fresh start's: on its way from the dry input (0 there)
        // towards the graph's 0.25.
        if (c.silenced)
            EXPECT_EQ (buffer.getSample (0, 3), 0.0f) << c.why;
        else
            EXPECT_GT (buffer.getSample (0, 3), 0.0f) << c.why;
    }
}

TEST (AudioPath, RoutesMainAndSidechainChannelsForEveryLayout)
{
    struct Case
    {
        bool sidechainForm;
        int mainIn, mainOut, sidechain;
        std::array<float, 4> seenByGraph; // work channels 0..3 (host channel c carries c + 1)
        std::array<float, 2> output;      // host output channels 0, 1
        const char* why;
    };

    const Case cases[] = {
        {true, 2, 2, 2, {1, 2, 3, 4}, {1, 2}, "stereo main, stereo sidechain"},
        {true, 2, 2, 1, {1, 2, 3, 3}, {1, 2}, "a mono sidechain feeds both sidechain channels"},
        {true, 1, 2, 0, {1, 1, 0, 0}, {1, 1}, "mono main, no sidechain: both work channels carry the input"},
        {true, 1, 2, 2, {1, 1, 2, 3}, {1, 1}, "the sidechain follows a mono main input"},
        {false, 1, 1, 0, {1, 1, 0, 0}, {1, 0}, "mono in and out: only channel 0 is written"},
        {false, 2, 2, 0, {1, 2, 0, 0}, {1, 2}, "plain stereo"},
    };

    for (const auto& c : cases)
    {
        ProbedProduct f (c.sidechainForm);
        auto& p = *f.product;
        // The layout is set before prepare so the preparation sees the final channel counts.
        ASSERT_TRUE (p.setBusesLayout (makeLayout (c.mainIn, c.mainOut, c.sidechain, c.sidechainForm))) << c.why;
        f.prepare (48000.0, 16);

        // The buffer is sized like the one the host sends for this layout.
        const auto channels = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        auto buffer = numberedChannels (channels, 16);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        // In the sidechain form the graph works on four channels: 0–1 main and 2–3 sidechain.
        // Otherwise it works on two.
        const auto workChannels = c.sidechainForm ? 4 : 2;
        for (int ch = 0; ch < workChannels; ++ch)
            EXPECT_EQ (f.probe->lastInput.getSample (ch, 7), c.seenByGraph[size_t (ch)])
                << c.why << ", work channel " << ch;

        // At most two host outputs are checked, since only the main output bus exists.
        for (int ch = 0; ch < std::min (2, channels); ++ch)
            EXPECT_EQ (buffer.getSample (ch, 7), c.output[size_t (ch)]) << c.why << ", output " << ch;
        // Host channels from 2 up hold sidechain input and must come back zeroed.
        for (int ch = 2; ch < channels; ++ch)
            EXPECT_EQ (buffer.getMagnitude (ch, 0, 16), 0.0f)
                << c.why << ": the sidechain is removed from the host buffer";
    }
}

TEST (AudioPath, AcceptsOnlyTheLayoutsItCanRoute)
{
    struct Case
    {
        bool sidechainForm;
        int mainIn, mainOut, sidechain;
        bool accepted;
    };

    // Accepted are 1-in/2-out, 2/2 with a stereo or mono sidechain, and plain 1/1 and 2/2.
    // Six-channel buses, and width changes other than mono to stereo in the sidechain form, are
    // rejected.
    const Case cases[] = {
        {true, 1, 2, 0, true},   {true, 2, 2, 2, true},   {true, 2, 2, 1, true},  {true, 2, 1, 0, false},
        {true, 6, 2, 0, false},  {false, 1, 1, 0, true},  {false, 2, 2, 0, true}, {false, 1, 2, 0, false},
        {false, 2, 1, 0, false}, {false, 6, 6, 0, false},
    };

    for (const auto& c : cases)
    {
        auto p = makeProduct (c.sidechainForm);
        EXPECT_EQ (p->checkBusesLayoutSupported (makeLayout (c.mainIn, c.mainOut, c.sidechain, c.sidechainForm)),
                   c.accepted)
            << c.sidechainForm << " " << c.mainIn << "/" << c.mainOut << "/" << c.sidechain;
    }
}

TEST (AudioPath, WithoutMainInputTheOutputIsSilentInsteadOfATrap)
{
    ProbedProduct f (true);
    auto& p = *f.product;
    // acceptAnyLayout lets through the layout with no main input, which the routing test would
    // reject.
    p.acceptAnyLayout = true;
    ASSERT_TRUE (p.setBusesLayout (makeLayout (0, 2, 2, true)));
    p.prepareToPlay (48000.0, 16);

    auto buffer = numberedChannels (2, 16);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // With no main input, the main work channels are 0, while the host's first channel (value 1)
    // feeds sidechain work channel 2.
    EXPECT_EQ (f.probe->lastInput.getSample (0, 3), 0.0f);
    EXPECT_EQ (f.probe->lastInput.getSample (2, 3), 1.0f) << "the sidechain is the host's first channel";
    EXPECT_TRUE (allFinite (buffer));
}

TEST (AudioPath, StallResetsTheGraphAndSilencesQuietInput)
{
    ProbedProduct f (false);
    auto& p = *f.product;
    f.prepare (44100.0, 512);
    f.probe->outputValue = 0.25f; // a tail that does not depend on the input
    juce::MidiBuffer midi;

    struct Case
    {
        int ticks;
        float input;
        bool expectReset;
        float expectedOutput;
        const char* why;
    };

    const auto block = [] (float input)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), input, 512);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), input, 512);
        return buffer;
    };

    // A fresh instance's first block on that input: the cross-fade from the dry input towards the
    // graph's output.
    ProbedProduct fresh (false);
    // This instance skips the fade-out run, so its first block shows what a reset product plays,
    // and case three uses it as the expected value.
    fresh.product->prepareToPlay (44100.0, 512);
    fresh.probe->outputValue = 0.25f;
    auto freshStart = block (0.5f);
    fresh.product->processBlock (freshStart, midi);
    ASSERT_NE (freshStart.getSample (0, 100), 0.25f) << "the fixture's fade";

    // At 44100 Hz with 512-sample blocks the threshold is 4, so 3 ticks stay under it.
    const Case cases[] = {
        {3, 0.0f, false, 0.25f, "under the threshold: nothing special"},
        {4, 0.0f, true, 0.0f, "stalled with silent input: silence instead of a stale tail"},
        {4, 0.5f, true, freshStart.getSample (0, 100), "stalled with signal: what a fresh instance plays"},
        {4, 0.000009f, true, 0.0f, "a peak under 1e-5 counts as silent"},
    };

    for (const auto& c : cases)
    {
        const int resetsBefore = f.probe->resets;
        // Each case starts from a stall counter of 0, because the previous block cleared it.
        for (int i = 0; i < c.ticks; ++i)
            p.tick();

        auto buffer = block (c.input);
        p.processBlock (buffer, midi);

        EXPECT_EQ (f.probe->resets - resetsBefore, c.expectReset ? 1 : 0) << c.why;
        EXPECT_EQ (buffer.getSample (0, 100), c.expectedOutput) << c.why;
        // Every processed block clears the stall counter.
        EXPECT_EQ (p.getStallCounter(), 0) << c.why;
    }
}

TEST (AudioPath, TicksBeforeTheFirstBlockSincePreparationMakeNoStall)
{
    struct Case
    {
        bool playedBefore;
        const char* why;
    };

    const Case cases[] = {
        {false, "a fresh instance whose host waited before its first block"},
        {true, "prepared again after playing, then waited"},
    };

    for (const auto& c : cases)
    {
        ProbedProduct f (false);
        auto& p = *f.product;
        // The played-before case runs the fade out first, then prepares again without any block in
        // between.
        if (c.playedBefore)
            f.prepare (44100.0, 512);
        p.prepareToPlay (44100.0, 512);
        f.probe->outputValue = 0.25f;

        // Even ten times the threshold of ticks before the first block after preparation must not
        // count as a stall.
        for (int i = 0; i < 10 * p.getStallThreshold(); ++i)
            p.tick();

        // Silent input, which a stall's first block would silence: a start fades in towards the
        // graph's output instead.
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        // A value above 0 means the block is fading towards 0.25, not being silenced.
        EXPECT_GT (buffer.getSample (0, 100), 0.0f) << c.why;
        EXPECT_EQ (p.getStallCounter(), 0) << c.why;
    }
}

/** A host's transport as the audio thread reads it, block by block. */
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        // Without hasTime the position carries only the playing flag, which forces the tick-count
        // rule.
        if (hasTime)
            info.setTimeInSamples (time);
        return info;
    }

    bool playing = true;
    bool hasTime = true;
    juce::int64 time = 0;
};

TEST (AudioPath, AGapInTheBlocksIsAStallOnlyWhereTheHostsTimelineBreaks)
{
    constexpr int block = 512;

    struct Case
    {
        bool playingBefore, playingAfter, hasTime;
        juce::int64 skipped; // samples between the end of the last block and the start of the next
        int ticks;
        bool expectReset;
        const char* why;
    };

    const Case cases[] = {
        {true, true, true, 0, 4, false, "rolling on from where the last block ended: a late block, not a stall"},
        {true, true, true, 0, 40, false, "a long hiccup while the timeline goes on is no stall either"},
        {true, true, true, block, 4, true, "the position skipped ahead: the stream broke"},
        {true, true, true, -3 * block, 4, true, "the position went back (a loop, a locate)"},
        {false, true, true, 0, 4, true, "the transport started after the gap"},
        {true, false, true, 0, 4, true, "the transport stopped: a stopped timeline says nothing of the gap"},
        {false, false, true, 0, 4, true, "stopped throughout: the rule without a timeline"},
        {true, true, false, 0, 4, true, "a position without a time: the rule without a timeline"},
        {true, true, true, block, 3, false, "under the threshold a jump is no stall"},
    };

    for (const auto& c : cases)
    {
        ProbedProduct f (false);
        auto& p = *f.product;
        f.prepare (44100.0, block);
        f.probe->outputValue = 0.25f; // a tail that does not depend on the input
        ScriptedPlayHead playHead;
        p.setPlayHead (&playHead);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, block);

        playHead.playing = c.playingBefore;
        playHead.hasTime = c.hasTime;
        // The first block starts at 5120. The next is expected at 5632, and skipped moves it; for
        // example, skipped = 512 gives 6144.
        playHead.time = 10 * block;
        buffer.clear();
        p.processBlock (buffer, midi);

        const int resetsBefore = f.probe->resets;
        for (int i = 0; i < c.ticks; ++i)
            p.tick();

        playHead.playing = c.playingAfter;
        playHead.time += block + c.skipped;
        buffer.clear(); // silent input: a stall gives silence instead of the tail
        p.processBlock (buffer, midi);

        EXPECT_EQ (f.probe->resets - resetsBefore, c.expectReset ? 1 : 0) << c.why;
        // A reset on silent input gives 0. Otherwise the probe's steady 0.25 tail continues.
        EXPECT_EQ (buffer.getSample (0, 100), c.expectReset ? 0.0f : 0.25f) << c.why;
        EXPECT_EQ (p.getStallCounter(), 0) << c.why;
        // Detaches the play head before it goes out of scope at the end of the iteration.
        p.setPlayHead (nullptr);
    }
}

TEST (AudioPath, HostBypassKeepsCallingTheGraphAndFollowsGlobalEnable)
{
    ProbedProduct f (false);
    auto& p = *f.product;
    p.prepareToPlay (48000.0, 64);
    auto& rootBypass = p.getRootGraph().getGraphBypass();
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 64);

    p.processBlock (buffer, midi);
    EXPECT_FALSE (rootBypass.get());

    // processBlockBypassed only flips the root graph's bypass, and the graph keeps being
    // processed.
    p.processBlockBypassed (buffer, midi);
    EXPECT_TRUE (rootBypass.get()) << "host bypass fades the graph to dry";
    EXPECT_TRUE (p.getRootGraph().isFading()) << "the graph is still called so it can fade";

    // A normal block sets the bypass back to follow globalEnable, which is still on here.
    p.processBlock (buffer, midi);
    EXPECT_FALSE (rootBypass.get()) << "back in line with globalEnable";

    p.getGlobalEnable()->setValueNotifyingHost (0.0f);
    p.processBlock (buffer, midi);
    EXPECT_TRUE (rootBypass.get());
}

TEST (AudioPath, PreparedAndRenderedOnAWorkerThreadWithoutDeadlockOrSilence)
{
    for (bool offline : {true, false})
    {
        ProbedProduct f (false);
        auto& p = *f.product;
        bool allBlocksProcessed = true;

        // finished is false if the work does not complete within the 10000 limit.
        const bool finished = runWithWatchdog (
            [&]
            {
                // Offline mode is set before prepareToPlay, so preparation runs in each mode.
                p.setNonRealtime (offline);
                p.prepareToPlay (48000.0, 256);
                juce::MidiBuffer midi;
                for (int block = 0; block < 50; ++block)
                {
                    auto buffer = numberedChannels (2, 256);
                    p.processBlock (buffer, midi);
                    // The first 10 ms cross-fade from dry to processed; both carry the input here.
                    allBlocksProcessed = allBlocksProcessed && std::abs (buffer.getSample (1, 255) - 2.0f) < 1.0e-4f;
                }
            },
            10000);

        ASSERT_TRUE (finished) << (offline ? "offline" : "realtime") << " render deadlocked";
        EXPECT_TRUE (allBlocksProcessed) << (offline ? "offline" : "realtime") << ": no silent blocks once prepared";
    }
}

TEST (AudioPath, SteadyStateProcessingDoesNotAllocate)
{
    // The graph nests an inner graph with a gain of 0.5 on channel 0 and adds a sidechain
    // connection into the probe.
    auto p = makeProduct (true,
                          [] (TestProduct& product)
                          {
                              auto& g = product.getRootGraph();
                              auto* inner = new kwfx::Graph (1);
                              const auto gainID = inner->addNodeToGraph (new CountingGain (0.5f));
                              inner->addConnectionToGraph (inner->getInputNodeID(), gainID, 0, 0);
                              inner->addConnectionToGraph (gainID, inner->getOutputNodeID(), 0, 0);
                              const auto innerID = g.addNodeToGraph (inner);
                              const auto probeID = g.addNodeToGraph (new ProbeNode());
                              g.addConnectionToGraph (g.getInputNodeID(), innerID, 0, 0);
                              g.addConnectionToGraph (innerID, probeID, 0, 0);
                              g.addConnectionToGraph (g.getInputNodeID(), probeID, 2, 2);
                              g.addConnectionToGraph (probeID, g.getOutputNodeID(), 0, 0);
                          });
    p->prepareToPlay (48000.0, 512);

    juce::MidiBuffer midi;
    auto buffer = numberedChannels (4, 512);
    // Ten warm-up blocks run before counting, so any setup on the first blocks is excluded.
    for (int i = 0; i < 10; ++i)
        p->processBlock (buffer, midi);

    std::size_t allocations = 0;
    {
        const ScopedAllocationCounter counter;
        for (int i = 0; i < 1000; ++i)
        {
            // Host bypass on and off on the way: fades are part of steady state too.
            if (i % 200 == 100)
                p->processBlockBypassed (buffer, midi);
            else
                p->processBlock (buffer, midi);
        }
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
}

// A host may send a block longer than it announced. The work buffer keeps the announced size and
// the block is processed in pieces of it: same samples as announced-size blocks, and no memory is
// allocated or freed on the audio thread to make room.
TEST (AudioPath, AHostBlockLongerThanAnnouncedSoundsLikeAnnouncedBlocksWithoutAllocating)
{
    // 1000 samples in 64-sample pieces gives 15 full pieces and a last piece of 40. The 37-sample
    // delay carries state across every piece boundary.
    constexpr int announced = 64, delay = 37, hostBlock = 1000;

    const auto build = [] (TestProduct& p)
    {
        auto& g = p.getRootGraph();
        const auto id = g.addNodeToGraph (new LatentDelay (delay));
        g.addConnectionToGraph (g.getInputNodeID(), id, 0, 0);
        g.addConnectionToGraph (id, g.getOutputNodeID(), 0, 0);
    };

    // Builds a product and runs silence until its fade ends, as ProbedProduct::prepare does.
    const auto settled = [&]
    {
        auto p = makeProduct (false, build);
        p->prepareToPlay (48000.0, announced);
        juce::AudioBuffer<float> silence (2, announced);
        juce::MidiBuffer midi;
        while (p->getRootGraph().isFading())
        {
            silence.clear();
            p->processBlock (silence, midi);
        }
        return p;
    };

    // Every sample differs, so a piece out of place or repeated shows.
    juce::AudioBuffer<float> input (2, hostBlock);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < hostBlock; ++i)
            input.setSample (ch, i, std::sin (0.01f * (float)i + (float)ch));

    auto inPieces = settled();
    auto expected = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < hostBlock; start += announced)
    {
        // This buffer refers to expected's own memory at offset start, so each piece is processed
        // in place inside expected.
        juce::AudioBuffer<float> piece (expected.getArrayOfWritePointers(), 2, start,
                                        std::min (announced, hostBlock - start));
        inPieces->processBlock (piece, midi);
    }

    auto whole = settled();
    auto output = input;
    std::size_t heapOperations = 0;
    {
        const ScopedAllocationCounter counter;
        // A single call of 1000 samples, against the 64 announced.
        whole->processBlock (output, midi);
        heapOperations = counter.count();
    }

    EXPECT_EQ (heapOperations, 0u);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < hostBlock; ++i)
            ASSERT_EQ (output.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

} // namespace audio_path_tests
