/*
 * Tests kwfx::Graph's switches, fades, resets and rendering, each building a small graph,
 * preparing it and driving processBlock, with parameter writes placed between blocks in the order
 * the expectations depend on. GraphFixture wraps a graph whose only wet node is one CountingGain,
 * so wet and dry differ, and ChainFixture chains five accumulators, two of them inside a nested
 * graph, so a node played but not reset shows in the output. The tests cover linear bypass and
 * mute fades, nodes left out when their next block is forecast, and nested graphs skipped by their
 * parent. They also cover resets spread one node or one part per block while a graph rests, fade
 * times that follow the sample rate, play positions, latency alignment, and empty or oversized
 * blocks.
 */
#include "dsp/Graph.h"
#include "dsp/MultiProcessor.h"
#include "support/TestHelpers.h"
#include "support/TestNodes.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace graph_tests
{

using testing_support::CountingGain;
using testing_support::LatentDelay;

namespace
{
constexpr double rate = 48000.0;
// The fade length the tests expect when fade time is left at its default;
// FadeLengthFollowsSampleRate checks the same rule at other rates, floor(0.01 * rate).
constexpr int defaultFadeSamples = 480; // 10 ms at 48 kHz

/** The graph's own mute switch and fade time, found by their IDs as a background preset finds them. */
juce::AudioParameterBool& muteOf (const kwfx::Graph& graph)
{
    return testing_support::parameterWithID<juce::AudioParameterBool> (graph, "mute");
}

juce::AudioParameterFloat& fadeTimeOf (const kwfx::Graph& graph)
{
    return testing_support::parameterWithID<juce::AudioParameterFloat> (graph, "fadeTime");
}

void setFadeTime (const kwfx::Graph& graph, float milliseconds)
{
    auto& fadeTime = fadeTimeOf (graph);
    fadeTime.setValueNotifyingHost (fadeTime.convertTo0to1 (milliseconds));
}

void setSwitch (juce::AudioParameterBool& p, bool on)
{
    // Written through the base class, so the value goes in normalised as 1 or 0; listeners are
    // told even when the value already matches, which the test of writing Off to a graph that is
    // already off relies on.
    juce::AudioProcessorParameter& base = p;
    base.setValueNotifyingHost (on ? 1.0f : 0.0f);
}

/** A graph whose wet path is one gain node (default: polarity inverted), so wet and dry differ. */
struct GraphFixture
{
    explicit GraphFixture (float wetGain = -1.0f, int blockSize = 64) : block (blockSize)
    {
        // The graph is handed the node, and the fixture keeps a raw pointer to it only to read its
        // block and reset counters.
        node = new CountingGain (wetGain);
        id = graph.addNodeToGraph (node);
        graph.addConnectionToGraph (graph.getInputNodeID(), id, 0, 0);
        graph.addConnectionToGraph (id, graph.getOutputNodeID(), 0, 0);
        graph.setRateAndBufferSizeDetails (rate, block);
        graph.prepareToPlay (rate, block);
    }

    /** Runs `numSamples` of a constant through the graph and returns channel 0. */
    std::vector<float> run (int numSamples, float input = 1.0f)
    {
        std::vector<float> out;
        juce::MidiBuffer midi;

        for (int done = 0; done < numSamples; done += block)
        {
            // The last piece may be short: 608 samples in blocks of 64 make nine blocks of 64 and
            // one of 32.
            const auto n = std::min (block, numSamples - done);
            // A fresh buffer for each piece, filled with the constant on both channels, so no
            // output from an earlier block feeds back in.
            juce::AudioBuffer<float> buffer (2, n);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), input, n);
            graph.processBlock (buffer, midi);
            // Only channel 0 is collected, in order, across all pieces.
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }

        return out;
    }

    int block;
    kwfx::Graph graph{1};
    CountingGain* node = nullptr;
    kwfx::Graph::NodeID id;
};

/** Inverts the polarity and counts its blocks, and answers whatever forecast it is given: a block
    the graph leaves out shows as the input passed on, or as zeros. */
class ForecastingInverter : public kwfx::Processor
{
public:
    ForecastingInverter() : Processor (1, 1) {}

    void prepareToPlay (double, int) override {}
    void reset() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++blocks;
        buffer.applyGain (-1.0f);
    }
    // The answer ignores the input, so each case sets exactly what the graph is told before it
    // decides whether to call processBlock.
    Forecast forecastNextBlock() const noexcept override { return forecast; }

    Forecast forecast = Forecast::unknown;
    int blocks = 0;
};

bool everySampleIs (const juce::AudioBuffer<float>& buffer, float value)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (ch, i) != value)
                return false;
    return true;
}
} // namespace

TEST (Graph, NewGraphPlaysItsWetPath)
{
    // A gain of 0.5 on a constant 1 gives 0.5 on every sample of both 64-sample blocks, with no
    // fade, because a new graph starts on its wet path.
    GraphFixture f (0.5f);

    const auto out = f.run (128);
    for (auto v : out)
        ASSERT_FLOAT_EQ (v, 0.5f);
}

TEST (Graph, BypassMovesLinearlyFromProcessedToDryThenStopsProcessing)
{
    GraphFixture f; // wet = -1, dry = +1
    // Set before any block plays, so the fade starts at the first sample; e.g. at i = 239 the
    // output is -1 + 2 * 240 / 480 = 0.
    setSwitch (f.graph.getGraphBypass(), true);
    const auto out = f.run (defaultFadeSamples + 128);

    // Sample i of the fade: wet gain 1 - (i+1)/L, dry gain (i+1)/L, so -1 + 2 (i+1)/L.
    for (int i = 0; i < defaultFadeSamples; ++i)
        ASSERT_NEAR (out[static_cast<size_t> (i)], -1.0f + 2.0f * float (i + 1) / defaultFadeSamples, 1.0e-4f) << i;
    // From sample 480 on, only the dry input is heard.
    for (size_t i = defaultFadeSamples; i < out.size(); ++i)
        ASSERT_FLOAT_EQ (out[i], 1.0f);

    // Counted after the fade, so the 256 samples that follow must not call the child's
    // processBlock at all.
    const int blocksAfterFade = f.node->blocks;
    f.run (256);
    EXPECT_EQ (f.node->blocks, blocksAfterFade) << "a bypassed graph does not run its children";
}

TEST (Graph, ANodeWhoseBlockIsKnownIsLeftOutAndTheKnownOutcomeTakesItsPlace)
{
    using Forecast = kwfx::Processor::Forecast;
    struct Case
    {
        const char* why;
        Forecast first, second;
        bool secondPlays;
        float expectedOutput; // input 1; each node played inverts
    };
    // Input 1, and each inverter that plays flips the sign: unknown then unchanged gives -1,
    // because the first plays and the second passes it on; two unknowns give +1. silentOnSilence
    // plays when the first node sends sound, and is left out only after the first was left out as
    // silent.
    const Case cases[] = {
        {"nothing known: both play", Forecast::unknown, Forecast::unknown, true, 1.0f},
        {"unchanged: its input passes", Forecast::unknown, Forecast::unchanged, false, -1.0f},
        {"silent: zeros whatever the input", Forecast::unknown, Forecast::silent, false, 0.0f},
        {"silent on silence after a node left out as silent", Forecast::silent, Forecast::silentOnSilence, false, 0.0f},
        {"silent on silence with sound coming in: it plays", Forecast::unknown, Forecast::silentOnSilence, true, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        constexpr int block = 64;
        kwfx::Graph graph (1);
        auto* first = new ForecastingInverter();
        auto* second = new ForecastingInverter();
        first->forecast = c.first;
        second->forecast = c.second;
        const auto firstID = graph.addNodeToGraph (first);
        const auto secondID = graph.addNodeToGraph (second);
        graph.addConnectionToGraph (graph.getInputNodeID(), firstID, 0, 0);
        graph.addConnectionToGraph (firstID, secondID, 0, 0);
        graph.addConnectionToGraph (secondID, graph.getOutputNodeID(), 0, 0);
        graph.setRateAndBufferSizeDetails (rate, block);
        graph.prepareToPlay (rate, block);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, block);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, block);
        // A single block, so the second node's count is 0 or 1.
        graph.processBlock (buffer, midi);

        EXPECT_EQ (second->blocks, c.secondPlays ? 1 : 0);
        EXPECT_TRUE (everySampleIs (buffer, c.expectedOutput));
    }
}

TEST (Graph, AGraphBelowAtRestMutedOrBypassedIsLeftOutOfItsParentsBlocks)
{
    struct Case
    {
        const char* why;
        bool mute;
        float expectedOutput; // input 1, the graph below's node inverts
    };
    const Case cases[] = {
        {"a muted graph below gives zeros without being played", true, 0.0f},
        {"a bypassed graph below passes its input without being played", false, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        constexpr int block = 64;
        kwfx::Graph parent (1);
        auto* below = new kwfx::Graph (1);
        const auto belowID = parent.addNodeToGraph (below);
        parent.addConnectionToGraph (parent.getInputNodeID(), belowID, 0, 0);
        parent.addConnectionToGraph (belowID, parent.getOutputNodeID(), 0, 0);
        const auto gainID = below->addNodeToGraph (new CountingGain (-1.0f));
        below->addConnectionToGraph (below->getInputNodeID(), gainID, 0, 0);
        below->addConnectionToGraph (gainID, below->getOutputNodeID(), 0, 0);
        parent.setRateAndBufferSizeDetails (rate, block);
        parent.prepareToPlay (rate, block);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, block);
        const auto play = [&]
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, block);
            parent.processBlock (buffer, midi);
        };

        // The switch belongs to the nested graph, not to the parent, so the parent has to learn
        // that its child is at rest from the child's forecast.
        setSwitch (c.mute ? muteOf (*below) : below->getGraphBypass(), true);

        // Through the fade and the resets done ahead while it rests, until its block is known.
        constexpr int enoughBlocks = 100;
        // At the default fade of 480 samples the fade alone takes 7.5 blocks of 64, and the resets
        // done while resting come after it; the bound of 100 stops a graph that never settles from
        // looping forever.
        for (int i = 0; i < enoughBlocks && below->forecastNextBlock() == kwfx::Processor::Forecast::unknown; ++i)
            play();
        ASSERT_NE (below->forecastNextBlock(), kwfx::Processor::Forecast::unknown);

        // Clears what the fade and the resting blocks left recorded, so the check below covers
        // only the three blocks that follow.
        below->takeTouched();
        for (int i = 0; i < 3; ++i)
            play();

        EXPECT_FALSE (below->isTouchedSinceReset()) << "its parent played it";
        EXPECT_TRUE (everySampleIs (buffer, c.expectedOutput));
    }
}

TEST (Graph, MuteWinsOverBypassAndReleasingItFadesToDry)
{
    GraphFixture f;
    // Fade time 0 so both switches take effect without a fade; with both on the output must be
    // zeros, not the dry input.
    setFadeTime (f.graph, 0.0f);
    setSwitch (f.graph.getGraphBypass(), true);
    setSwitch (muteOf (f.graph), true);
    for (auto v : f.run (128))
        ASSERT_EQ (v, 0.0f);

    // The fade goes back to 10 ms before mute is released, so the release fades up from silence to
    // dry, because bypass is still on, and not to wet; sample 239 is 240 / 480 = 0.5.
    setFadeTime (f.graph, 10.0f);
    setSwitch (muteOf (f.graph), false);
    const auto out = f.run (defaultFadeSamples + 64);
    EXPECT_NEAR (out[defaultFadeSamples / 2 - 1], 0.5f, 1.0e-3f) << "half-way up from silence to the dry input";
    EXPECT_FLOAT_EQ (out.back(), 1.0f);
}

TEST (Graph, LeavingBypassOrSettingBothSwitchesOffResetsChildrenTouchedSince)
{
    GraphFixture f;
    f.run (128);
    // Baseline after two blocks of play, whatever resets preparing already counted.
    const int played = f.node->resets;

    setSwitch (f.graph.getGraphBypass(), true);
    // 1024 samples are 16 blocks, more than the 480-sample fade plus the block in which the single
    // child is reset.
    f.run (1024);
    EXPECT_EQ (f.node->resets, played + 1) << "reset once while the bypassed graph rests";

    setSwitch (f.graph.getGraphBypass(), false);
    EXPECT_EQ (f.node->resets, played + 1) << "un-bypassing finds the child clean already";

    // A background preset writing "Off" to both switches of a playing graph notifies again: what
    // played since restarts from silence, what did not is clean.
    f.run (64);
    setSwitch (f.graph.getGraphBypass(), false);
    EXPECT_EQ (f.node->resets, played + 2) << "the child played since the last reset";
    setSwitch (muteOf (f.graph), false);
    EXPECT_EQ (f.node->resets, played + 2) << "nothing played since";

    // A parameter moved while the graph rests bypassed leaves the child to be reset on return.
    setSwitch (f.graph.getGraphBypass(), true);
    f.run (1024);
    const int rested = f.node->resets;
    // The change comes while the graph rests, after its resting reset, so only the return can
    // clean the child.
    f.node->gain->setValueNotifyingHost (f.node->gain->convertTo0to1 (0.5f));
    setSwitch (f.graph.getGraphBypass(), false);
    EXPECT_EQ (f.node->resets, rested + 1) << "a parameter change touches the child";
}

TEST (Graph, ANodeHeldInsideAChildThatAParameterChangeTouchedGetsItsChildResetWhileItRestsOrOnReturn)
{
    using Pair = kwfx::MultiProcessor<CountingGain, 2>;
    constexpr int block = 64;
    kwfx::Graph graph{1};
    auto* pair = new Pair();
    const auto id = graph.addNodeToGraph (pair);
    graph.addConnectionToGraph (graph.getInputNodeID(), id, 0, 0);
    graph.addConnectionToGraph (id, graph.getOutputNodeID(), 0, 0);
    graph.prepareToPlay (rate, block);
    // The second child of the pair, the one the cases move; the first is never changed.
    auto& held = static_cast<CountingGain&> (*pair->getChildNodes().begin()[1]);
    // Fade time 0, so a bypass rests from the next block and each run(4) spends four whole blocks
    // at rest.
    setFadeTime (graph, 0.0f);

    const auto run = [&graph] (int blocks)
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer (2, block);
            // Silent input, because only the reset counts are checked here.
            buffer.clear();
            graph.processBlock (buffer, midi);
        }
    };
    const auto moveHeld = [&held] (float value)
    { held.gain->setValueNotifyingHost (held.gain->convertTo0to1 (value)); };

    // Each case starts from a graph at rest in bypass with every node reset ahead, and a change to
    // the held node alone (its child neither played nor changed since).
    struct Case
    {
        const char* why;
        bool changedWhileResting; // else changed while playing, just before the graph rests again
        int resetsWhileResting, resetsOnReturn;
    };
    const Case cases[] = {
        {"changed while the graph rests, the held node's child is reset on return", true, 0, 1},
        {"changed before the graph rests, it is reset ahead and the return finds it clean", false, 1, 0},
    };

    for (const auto& c : cases)
    {
        run (4);
        setSwitch (graph.getGraphBypass(), true);
        run (4); // the child that played is reset ahead; nothing is left touched
        const int clean = held.resets;

        if (!c.changedWhileResting)
        {
            setSwitch (graph.getGraphBypass(), false);
            ASSERT_EQ (held.resets, clean) << c.why << ": nothing touched since";
            moveHeld (0.5f);
            setSwitch (graph.getGraphBypass(), true);
        }
        else
        {
            moveHeld (0.25f);
        }

        run (4);
        EXPECT_EQ (held.resets - clean, c.resetsWhileResting) << c.why;
        setSwitch (graph.getGraphBypass(), false);
        EXPECT_EQ (held.resets - clean, c.resetsWhileResting + c.resetsOnReturn) << c.why;
        // Puts the gain back to -1 while the graph plays, so the next case starts from the same
        // value; its run(4) plays the graph before bypassing again.
        moveHeld (-1.0f);
    }
}

namespace
{
/** A feedback node with state that a reset clears (y = x + 0.5 y'), counting its resets. */
class Accumulator : public kwfx::Processor
{
public:
    Accumulator() : Processor (1, 1) {}

    // Preparing resets too, so each node's count already includes one reset after preparation.
    void prepareToPlay (double, int) override { reset(); }
    void reset() override
    {
        ++resets;
        memory = {0.0f, 0.0f};
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // At most two channels, each with its own memory; a constant 1 gives 1, 1.5, 1.75 and
        // tends to 2, so any memory left over shifts every later sample.
        for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                auto& m = memory[static_cast<size_t> (ch)];
                m = buffer.getSample (ch, i) + 0.5f * m;
                buffer.setSample (ch, i, m);
            }
    }

    std::array<float, 2> memory{};
    int resets = 0;
};

/** An accumulator whose reset takes three parts while it rests. Its memory stays until the last
    part, so a switch that comes before then has to reset it whole. */
class AccumulatorResetInParts : public Accumulator
{
public:
    static constexpr int partsPerReset = 3;

    // parts counts every call, and partsDone counts only those since the last reset: the first two
    // calls return false, and the third resets the node and returns true.
    bool resetPart() override
    {
        ++parts;
        if (++partsDone < partsPerReset)
            return false;

        reset();
        return true;
    }

    void reset() override
    {
        // A whole reset also restarts the part count, so a node reset by a switch begins its parts
        // afresh the next time it rests.
        partsDone = 0;
        Accumulator::reset();
    }

    int parts = 0, partsDone = 0;
};

/** input -> three accumulators -> a graph of two more -> output: five stateful nodes, one graph down. */
template <typename Node = Accumulator> struct ChainFixture
{
    ChainFixture()
    {
        auto previous = graph.getInputNodeID();
        // Connects from to to and moves from onto to, so successive calls chain the nodes in the
        // order they are added.
        const auto link = [] (kwfx::Graph& g, kwfx::Graph::NodeID& from, kwfx::Graph::NodeID to)
        {
            g.addConnectionToGraph (from, to, 0, 0);
            from = to;
        };

        for (int i = 0; i < 3; ++i)
        {
            nodes.push_back (new Node());
            link (graph, previous, graph.addNodeToGraph (nodes.back()));
        }

        inner = new kwfx::Graph (1);
        auto innerPrevious = inner->getInputNodeID();
        for (int i = 0; i < 2; ++i)
        {
            nodes.push_back (new Node());
            link (*inner, innerPrevious, inner->addNodeToGraph (nodes.back()));
        }
        // The inner graph's last accumulator feeds the inner output, and the inner graph then sits
        // in the outer chain like any node.
        link (*inner, innerPrevious, inner->getOutputNodeID());
        link (graph, previous, graph.addNodeToGraph (inner));
        link (graph, previous, graph.getOutputNodeID());
        graph.prepareToPlay (rate, block);
    }

    int totalResets() const
    {
        int total = 0;
        for (auto* node : nodes)
            total += node->resets;
        return total;
    }

    /** One block of a ramp that differs from block to block; channel 0 of the output. */
    std::vector<float> run()
    {
        juce::AudioBuffer<float> buffer (2, block);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, static_cast<float> ((position + i) % 97) / 97.0f - 0.5f);
        // Advances with every block, so copying position lines up the inputs of two fixtures.
        position += block;
        juce::MidiBuffer midi;
        graph.processBlock (buffer, midi);
        return {buffer.getReadPointer (0), buffer.getReadPointer (0) + block};
    }

    static constexpr int block = 64;
    kwfx::Graph graph{1};
    kwfx::Graph* inner = nullptr;
    std::vector<Node*> nodes;
    int position = 0;
};
} // namespace

TEST (Graph, ASwitchBringsTheWetPathBackCleanWithTheResetsSpreadOneNodePerBlockWhileItRests)
{
    for (auto* which : {"bypass", "mute"})
    {
        ChainFixture<> played, fresh;
        // Each pass works the same switch on both fixtures, bypass first and then mute.
        auto& playedSwitch = juce::String (which) == "bypass" ? played.graph.getGraphBypass() : muteOf (played.graph);
        auto& freshSwitch = juce::String (which) == "bypass" ? fresh.graph.getGraphBypass() : muteOf (fresh.graph);

        // One plays before the switch goes on; the other switches at once (no fade) and rests from
        // the start, its nodes never played.
        for (int i = 0; i < 20; ++i)
            played.run();
        setSwitch (playedSwitch, true);
        // Fade 0 lets fresh rest from its first block with nothing played; fade time goes back to
        // 10 ms so its switch-off fades exactly as played's does.
        setFadeTime (fresh.graph, 0.0f);
        setSwitch (freshSwitch, true);
        setFadeTime (fresh.graph, 10.0f);
        while (played.graph.isFading())
            played.run();

        const auto before = played.totalResets();
        const auto numNodes = static_cast<int> (played.nodes.size());
        // Five nodes reset one per block, plus three blocks to show no further resets follow.
        for (int i = 0; i < numNodes + 3; ++i)
        {
            const auto resets = played.totalResets();
            played.run();
            ASSERT_LE (played.totalResets() - resets, 1) << which << ": at most one node reset per block, block " << i;
        }
        EXPECT_EQ (played.totalResets() - before, numNodes) << which << ": every played node reset while it rests";

        // Fresh rests the same number of blocks as played, so both are at rest equally long before
        // returning.
        for (int i = 0; i < numNodes + 3; ++i)
            fresh.run();
        // Both graphs then receive the same ramp, so their outputs can be compared sample by
        // sample.
        fresh.position = played.position;
        const auto freshBefore = fresh.totalResets();

        setSwitch (playedSwitch, false);
        setSwitch (freshSwitch, false);
        EXPECT_EQ (played.totalResets() - before, numNodes) << which << ": the switch itself resets nothing";
        EXPECT_EQ (fresh.totalResets(), freshBefore) << which << ": nodes never played are clean";

        // Equal outputs through the fade back to wet mean every played accumulator's memory was
        // zero, as in nodes that never played.
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ (played.run(), fresh.run()) << which << ": the wet path comes back as from silence, block " << i;
    }
}

TEST (Graph, ANodeResetInPartsGetsOnePartPerBlockWhileItRestsAndTheSwitchResetsWhatIsLeftWhole)
{
    using Node = AccumulatorResetInParts;
    constexpr int numNodes = 5;
    // 5 nodes * 3 parts = 15 resting blocks to reset everything part by part.
    constexpr int allParts = numNodes * Node::partsPerReset;

    // Blocks the graph rests bypassed before the switch brings it back.
    for (const auto restBlocks : {0, 1, Node::partsPerReset, Node::partsPerReset + 1, allParts, allParts + 4})
    {
        ChainFixture<Node> played, fresh;
        for (auto* f : {&played, &fresh})
            setFadeTime (f->graph, 0.0f);

        for (int i = 0; i < 20; ++i)
            played.run();
        setSwitch (played.graph.getGraphBypass(), true);
        setSwitch (fresh.graph.getGraphBypass(), true);

        const auto parts = [] (const ChainFixture<Node>& f)
        {
            int total = 0;
            for (auto* node : f.nodes)
                total += node->parts;
            return total;
        };

        for (int i = 0; i < restBlocks; ++i)
        {
            const auto partsBefore = parts (played), resetsBefore = played.totalResets();
            played.run();
            fresh.run();
            const auto partsLeft = i < allParts;
            ASSERT_EQ (parts (played) - partsBefore, partsLeft ? 1 : 0)
                << restBlocks << ": one part per block while any is left, block " << i;
            // A node's last part falls on blocks 2, 5, 8, 11 and 14, where (i + 1) is a multiple
            // of 3.
            ASSERT_EQ (played.totalResets() - resetsBefore, partsLeft && (i + 1) % Node::partsPerReset == 0 ? 1 : 0)
                << restBlocks << ": a node is reset by its last part, block " << i;
        }

        // Nodes whose parts were all done are clean; the one cut short and those not begun are
        // reset whole by the switch.
        const auto resetsBefore = played.totalResets();
        fresh.position = played.position;
        setSwitch (played.graph.getGraphBypass(), false);
        setSwitch (fresh.graph.getGraphBypass(), false);
        // Nodes whose parts all ran are clean: with 4 resting blocks, 4 / 3 = 1 node is done and 4
        // are reset whole; with 19 blocks, 15 / 3 = 5 and none are.
        EXPECT_EQ (played.totalResets() - resetsBefore,
                   numNodes - std::min (restBlocks, allParts) / Node::partsPerReset)
            << restBlocks;

        for (int i = 0; i < 20; ++i)
            ASSERT_EQ (played.run(), fresh.run())
                << restBlocks << ": the wet path comes back as from silence, block " << i;
    }
}

TEST (Graph, ChangingFadeTimeMidFadeLandsOnTheTargetAndTheTimeItHasLeavesTheFadeRunning)
{
    // A document telling a graph the fade time it has must not end a running fade: a step.
    GraphFixture f, untold;
    for (auto* g : {&f, &untold})
    {
        setSwitch (g->graph.getGraphBypass(), true);
        g->run (128);
        ASSERT_TRUE (g->graph.isFading());
    }

    auto& fadeTime = fadeTimeOf (f.graph);
    juce::AudioProcessorParameter& told = fadeTime;
    // Tells listeners the current value without changing it, as a document restoring the same fade
    // time would.
    told.sendValueChangedMessageToListeners (told.getValue());
    EXPECT_TRUE (f.graph.isFading()) << "the time it has";
    // Equal outputs mean the running fade carried on as if nothing had been told.
    EXPECT_EQ (f.run (defaultFadeSamples), untold.run (defaultFadeSamples)) << "the time it has";

    setSwitch (f.graph.getGraphBypass(), false);
    f.run (128);
    ASSERT_TRUE (f.graph.isFading());
    // A different time, 50 ms, ends the running fade at once, so the next block is wholly wet at
    // -1.
    fadeTime.setValueNotifyingHost (fadeTime.convertTo0to1 (50.0f));
    EXPECT_FALSE (f.graph.isFading()) << "a new time";
    for (auto v : f.run (64))
        ASSERT_FLOAT_EQ (v, -1.0f) << "a new time";
}

TEST (Graph, FadeLengthFollowsSampleRate)
{
    struct Case
    {
        double sampleRate;
        int expectedFade; // floor(0.01 * rate)
    };

    for (const auto& c : {Case{44100.0, 441}, Case{48000.0, 480}, Case{96000.0, 960}, Case{22050.0, 220}})
    {
        kwfx::Graph graph (1);
        graph.addConnectionToGraph (graph.getInputNodeID(), graph.getOutputNodeID(), 0, 0);
        graph.prepareToPlay (c.sampleRate, 32);
        setSwitch (muteOf (graph), true);

        int samples = 0;
        juce::MidiBuffer midi;
        // One sample per block, so the number of blocks played while fading equals the fade length
        // in samples.
        juce::AudioBuffer<float> buffer (2, 1);
        // The cap of 10000 ends the loop if the fade never stops; 22050 Hz gives 220.5, floored to
        // 220.
        while (graph.isFading() && samples < 10000)
        {
            buffer.clear();
            graph.processBlock (buffer, midi);
            ++samples;
        }
        EXPECT_EQ (samples, c.expectedFade) << c.sampleRate;
    }
}

TEST (Graph, ChildrenAreTheAddedNodesOnly)
{
    kwfx::Graph graph (1);
    std::vector<kwfx::Processor*> added;
    for (int i = 0; i < 3; ++i)
    {
        added.push_back (new CountingGain());
        graph.addNodeToGraph (added.back());
    }

    const auto children = graph.getChildren();
    // The input and output nodes are not counted, only the three added gains, in the order they
    // were added.
    ASSERT_EQ (children.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (children[i], added[static_cast<size_t> (i)]);
    EXPECT_NE (added[0]->getNodeID(), 0u);
}

namespace
{
/** Counts the positions it is given; whether it says it follows them is the test's choice. */
class PositionCounter : public kwfx::Processor
{
public:
    explicit PositionCounter (bool follows) : Processor (1, 1), follows (follows) {}

    void prepareToPlay (double, int) override {}
    void reset() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void setPositionInfo (const juce::AudioPlayHead::PositionInfo& position) override
    {
        ++positions;
        // -1 when the position carries no time, so the last value shows whether one arrived.
        lastTime = position.getTimeInSamples().orFallback (-1);
    }
    bool followsPosition() noexcept override { return follows; }

    const bool follows;
    int positions = 0;
    juce::int64 lastTime = -1;
};
} // namespace

TEST (Graph, ThePlayPositionReachesTheNodesThatFollowItAtAnyDepthAndNoOther)
{
    // root -> middle -> inner, each graph with a node that follows the position and one that does
    // not; the inner graph's follower is added after its parents planned their rendering.
    kwfx::Graph root (1);
    auto* middle = new kwfx::Graph (1);
    auto* inner = new kwfx::Graph (1);
    std::vector<PositionCounter*> followers, others;
    // Root and middle each get one follower and one node that does not follow; inner gets only a
    // follower, added after inner is already inside middle.
    for (auto* graph : {&root, middle})
    {
        followers.push_back (new PositionCounter (true));
        others.push_back (new PositionCounter (false));
        graph->addNodeToGraph (followers.back());
        graph->addNodeToGraph (others.back());
    }
    root.addNodeToGraph (middle);
    middle->addNodeToGraph (inner);
    followers.push_back (new PositionCounter (true));
    inner->addNodeToGraph (followers.back());

    // Root does not follow by any node of its own that the check could rely on alone; a follower
    // anywhere below must make it report that it follows.
    EXPECT_TRUE (root.followsPosition());
    EXPECT_FALSE (others[0]->followsPosition());

    juce::AudioPlayHead::PositionInfo position;
    // Three positions, so every follower must count 3 and keep the last time, 1024.
    for (juce::int64 time : {0, 512, 1024})
    {
        position.setTimeInSamples (time);
        root.setPositionInfo (position);
    }

    for (auto* follower : followers)
    {
        EXPECT_EQ (follower->positions, 3);
        EXPECT_EQ (follower->lastTime, 1024);
    }
    for (auto* other : others)
        EXPECT_EQ (other->positions, 0);
}

TEST (Graph, ParallelPathsSumAndAreAlignedForLatency)
{
    // input -> delay(64) -> output, and input -> gain(0.5) -> output: the direct path is held back
    // by 64 samples so both arrive together.
    kwfx::Graph graph (1);
    auto* delay = new LatentDelay (64);
    auto* gain = new CountingGain (0.5f);
    const auto d = graph.addNodeToGraph (delay);
    const auto g = graph.addNodeToGraph (gain);
    graph.addConnectionToGraph (graph.getInputNodeID(), d, 0, 0);
    graph.addConnectionToGraph (graph.getInputNodeID(), g, 0, 0);
    graph.addConnectionToGraph (d, graph.getOutputNodeID(), 0, 0);
    graph.addConnectionToGraph (g, graph.getOutputNodeID(), 0, 0);
    graph.prepareToPlay (rate, 256);
    // Latency is refreshed before it is read, so the direct path gets its 64-sample hold.
    graph.updateLatency (true);
    EXPECT_EQ (graph.getLatencySamples(), 64);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    // Through the delay the impulse reaches the output at 74 with 1, and the gain path held back
    // 64 samples reaches 74 with 0.5: 1.5 there and 0 elsewhere.
    buffer.setSample (0, 10, 1.0f); // an impulse
    juce::MidiBuffer midi;
    graph.processBlock (buffer, midi);

    for (int i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), i == 74 ? 1.5f : 0.0f) << i;
}

TEST (Graph, LatentChildDelaysDryPathAndReprimesOnReturn)
{
    constexpr int latency = 64;
    kwfx::Graph graph (1);
    auto* delay = new LatentDelay (latency);
    const auto d = graph.addNodeToGraph (delay);
    graph.addConnectionToGraph (graph.getInputNodeID(), d, 0, 0);
    graph.addConnectionToGraph (d, graph.getOutputNodeID(), 0, 0);
    graph.prepareToPlay (rate, 128);
    graph.updateLatency (true);
    ASSERT_EQ (graph.getGraphLatency(), latency);

    setFadeTime (graph, 0.0f);
    // Fade 0, so the very next block is dry at once.
    setSwitch (graph.getGraphBypass(), true);

    // A ramp 0, 1, 2, ... on the dry path comes out 64 samples late.
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    // The ramp starts at 1, not 0, so its first output sample can be told apart from the zeros of
    // the delay.
    for (int i = 0; i < 128; ++i)
        buffer.setSample (0, i, float (i + 1));
    buffer.copyFrom (1, 0, buffer, 0, 0, 128);
    graph.processBlock (buffer, midi);
    for (int i = 0; i < 128; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), i < latency ? 0.0f : float (i + 1 - latency)) << i;

    // Leaving bypass runs the last 64 inputs (65..128) through the child without output, so the
    // wet path continues seamlessly from where the dry one was.
    const int blocksBefore = delay->blocks;
    setSwitch (graph.getGraphBypass(), false);
    buffer.clear();
    graph.processBlock (buffer, midi);
    // More than the one ordinary block, because the last inputs are run through the child before
    // the output block.
    EXPECT_GT (delay->blocks, blocksBefore + 1) << "the re-prime ran the child";
    for (int i = 0; i < latency; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), float (65 + i)) << i;
}

TEST (Graph, EmptyBlockAndOversizedBlockAreHandled)
{
    GraphFixture f (0.5f, 64);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (2, 0);
    // A block of zero samples must leave the graph ready for the next one.
    f.graph.processBlock (empty, midi);

    juce::AudioBuffer<float> big (2, 1000); // larger than prepared
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (big.getWritePointer (ch), 1.0f, 1000);
    // 1000 samples against a prepared 64; every sample of channel 1 must carry the gain of 0.5
    // too, so no piece of the block is left unprocessed.
    f.graph.processBlock (big, midi);
    for (int i = 0; i < 1000; ++i)
        ASSERT_FLOAT_EQ (big.getSample (1, i), 0.5f) << i;
}

} // namespace graph_tests
