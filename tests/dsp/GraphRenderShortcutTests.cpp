// The graph's render shortcuts against its plain rendering, on random graphs: fan-out, sums of
// several sources, crossed and single-channel connections, nodes with four channels and with
// unconnected inputs, nodes that only read (handed their sources' channels in place, read through
// by later nodes), latency compensation, nested graphs muted and bypassed while audio runs,
// gains at zero and unity, silence, blocks longer than prepared and blocks with fewer channels
// than the graph. Two copies of each graph are built alike; one renders with the shortcuts, the
// other without, and every output sample must be the same.

#include "dsp/GainNodes.h"
#include "dsp/Graph.h"
#include "support/TestHelpers.h"
#include "support/TestNodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace graph_render_shortcut_tests
{

namespace
{
constexpr double rate = 48000.0;

/** Mixes every input channel into every output channel with its own weights and a one-pole
    memory, so a channel read from the wrong place, too early or too late shows in the output.
    Channels beyond its outputs are left as they are. */
class MixNode : public kwfx::Processor
{
public:
    MixNode (int numIn, int numOut, juce::Random& random) : Processor (numIn, numOut)
    {
        for (auto& row : weights)
            for (auto& w : row)
                w = random.nextFloat() * 2.0f - 1.0f;
    }

    void prepareToPlay (double, int) override { reset(); }
    void reset() override { memory.fill (0.0f); }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto ins = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
        const auto outs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
        auto* const* data = buffer.getArrayOfWritePointers();

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            std::array<float, 4> x{};
            for (int k = 0; k < ins; ++k)
                x[static_cast<size_t> (k)] = data[k][i];

            for (int c = 0; c < outs; ++c)
            {
                auto y = 0.5f * memory[static_cast<size_t> (c)];
                for (int k = 0; k < ins; ++k)
                    y += weights[static_cast<size_t> (c)][static_cast<size_t> (k)] * x[static_cast<size_t> (k)];
                memory[static_cast<size_t> (c)] = y;
                data[c][i] = y;
            }
        }
    }

private:
    std::array<std::array<float, 4>, 4> weights{};
    std::array<float, 4> memory{};
};

/** A node that only reads, as a meter does: it keeps a hash of every sample bit it is given and
    where it was given, so a reader handed the wrong channel, stale content or garbage for silence
    sees something else than its twin. */
class ReaderNode : public kwfx::Processor
{
public:
    explicit ReaderNode (int numBuses) : Processor (numBuses, numBuses) {}

    void prepareToPlay (double, int) override {}
    // The hash is a record of what it was given, not state: the twins reset different nodes (a
    // node left out was not touched).
    void reset() override {}
    bool readsOnly() const noexcept override { return true; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // Zeros compare by value, as the outputs do: a gain at zero gives -0 played and
                // +0 left out.
                const auto x = buffer.getSample (ch, i) + 0.0f;
                loudest = std::max (loudest, std::abs (x));
                juce::uint32 bits = 0;
                std::memcpy (&bits, &x, sizeof (bits));
                seen = (seen ^ (bits + static_cast<juce::uint64> (ch))) * 1099511628211ull; // FNV-1a prime
            }
    }

    juce::uint64 seen = 0;
    float loudest = 0.0f;
};

/** What the session does to a graph between blocks: the same to both copies. */
struct Controls
{
    std::vector<kwfx::Graph*> graphs; // nested graphs: mute, bypass, fade time
    std::vector<kwfx::Gain*> gains;
    std::vector<ReaderNode*> readers;
};

/** Builds a random graph of `numNodes` nodes into `graph`; the same seed builds the same graph. */
void buildRandomGraph (kwfx::Graph& graph, juce::Random random, int numNodes, int depth, Controls& controls)
{
    struct Made
    {
        kwfx::Graph::NodeID id;
        int outputChannels;
    };

    std::vector<Made> made;
    const auto inputChannels = 2 * graph.getNumInputBusesDeclared();

    // A source: the graph's input or an earlier node, at a channel that starts a pair or, now and
    // then, at an odd channel (a crossed pair, or one channel alone at the end).
    const auto connectSomething = [&] (kwfx::Graph::NodeID destination, int destinationChannel)
    {
        const auto fromInput = made.empty() || random.nextInt (4) == 0;
        const auto& source = fromInput ? Made{graph.getInputNodeID(), inputChannels}
                                       : made[static_cast<size_t> (random.nextInt (static_cast<int> (made.size())))];
        auto channel = 2 * random.nextInt (std::max (1, source.outputChannels / 2));
        if (random.nextInt (5) == 0)
            channel = random.nextInt (source.outputChannels);
        graph.addConnectionToGraph (source.id, destination, channel, destinationChannel);
    };

    for (int n = 0; n < numNodes; ++n)
    {
        kwfx::Processor* node = nullptr;
        const auto kind = random.nextInt (depth > 0 ? 7 : 6);

        if (kind == 0)
        {
            auto* gain = new kwfx::Gain (-2.0f, 2.0f, 1.0f);
            const float values[] = {0.0f, 1.0f, 0.5f, -1.0f};
            gain->getGainParameter().setValueNotifyingHost (
                gain->getGainParameter().convertTo0to1 (values[random.nextInt (4)]));
            controls.gains.push_back (gain);
            node = gain;
        }
        else if (kind == 1)
            node = new testing_support::LatentDelay (1 + random.nextInt (40));
        else if (kind == 2)
        {
            auto* reader = new ReaderNode (1 + random.nextInt (2));
            controls.readers.push_back (reader);
            node = reader;
        }
        else if (kind == 6)
        {
            auto* inner = new kwfx::Graph (1 + random.nextInt (2));
            buildRandomGraph (*inner, juce::Random (random.nextInt64()), 2 + random.nextInt (4), depth - 1, controls);
            controls.graphs.push_back (inner);
            node = inner;
        }
        else
            node = new MixNode (1 + random.nextInt (2), 1 + random.nextInt (2), random);

        const auto numInputs = node->getTotalNumInputChannels();
        const auto id = graph.addNodeToGraph (node);

        // Most inputs fed by one to three sources, some left open.
        for (int channel = 0; channel < numInputs; channel += 2)
            for (int sources = random.nextInt (5) == 0 ? 0 : 1 + random.nextInt (3); --sources >= 0;)
                connectSomething (id, channel);

        made.push_back ({id, node->getTotalNumOutputChannels()});
    }

    for (int sources = 1 + random.nextInt (3); --sources >= 0;)
        connectSomething (graph.getOutputNodeID(), 0);
}

struct Twin
{
    Twin (juce::int64 seed, int numInputBuses, int blockSize)
    {
        for (size_t i = 0; i < 2; ++i)
        {
            graphs[i] = std::make_unique<kwfx::Graph> (numInputBuses);
            buildRandomGraph (*graphs[i], juce::Random (seed), 8, 2, controls[i]);
            graphs[i]->setRenderShortcuts (i == 0);
            graphs[i]->setRateAndBufferSizeDetails (rate, blockSize);
            graphs[i]->prepareToPlay (rate, blockSize);
            graphs[i]->updateLatency (true);
        }
    }

    void forBoth (const std::function<void (Controls&)>& change)
    {
        for (auto& c : controls)
            change (c);
    }

    std::array<std::unique_ptr<kwfx::Graph>, 2> graphs;
    std::array<Controls, 2> controls;
};

void setSwitch (juce::AudioParameterBool& p, bool on)
{
    juce::AudioProcessorParameter& base = p;
    base.setValueNotifyingHost (on ? 1.0f : 0.0f);
}

/** Runs a session through both copies; returns a description of the first difference, if any. */
std::string runSession (juce::int64 seed, int numInputBuses)
{
    constexpr int blockSize = 64;
    Twin twin (seed, numInputBuses, blockSize);
    juce::Random random (seed + 1);
    juce::MidiBuffer midi;
    const auto graphChannels = 2 * numInputBuses;
    bool sounds = true;

    for (int block = 0; block < 300; ++block)
    {
        // Mostly the prepared size or less, sometimes longer (rendered in pieces).
        const auto size =
            random.nextInt (8) == 0 ? blockSize + 1 + random.nextInt (3 * blockSize) : 1 + random.nextInt (blockSize);
        // Sometimes the block carries only the main pair although the graph has a second input.
        const auto channels = random.nextInt (6) == 0 ? 2 : graphChannels;

        if (random.nextInt (10) == 0)
            sounds = !sounds;

        if (random.nextInt (6) == 0 && !twin.controls[0].graphs.empty())
        {
            const auto which = static_cast<size_t> (random.nextInt (static_cast<int> (twin.controls[0].graphs.size())));
            const auto what = random.nextInt (3);
            const auto on = random.nextBool();
            const auto fade = random.nextBool() ? 0.0f : 1.0f + random.nextFloat() * 4.0f;
            twin.forBoth (
                [&] (Controls& c)
                {
                    auto& g = *c.graphs[which];
                    if (what == 0)
                        setSwitch (testing_support::parameterWithID<juce::AudioParameterBool> (g, "mute"), on);
                    else if (what == 1)
                        setSwitch (g.getGraphBypass(), on);
                    else
                    {
                        auto& fadeTime = testing_support::parameterWithID<juce::AudioParameterFloat> (g, "fadeTime");
                        fadeTime.setValueNotifyingHost (fadeTime.convertTo0to1 (fade));
                    }
                });
        }

        if (random.nextInt (6) == 0 && !twin.controls[0].gains.empty())
        {
            const auto which = static_cast<size_t> (random.nextInt (static_cast<int> (twin.controls[0].gains.size())));
            const float values[] = {0.0f, 1.0f, 0.25f, -1.0f};
            const auto value = values[random.nextInt (4)];
            twin.forBoth (
                [&] (Controls& c)
                {
                    c.gains[which]->getGainParameter().setValueNotifyingHost (
                        c.gains[which]->getGainParameter().convertTo0to1 (value));
                });
        }

        juce::AudioBuffer<float> input (channels, size);
        const auto level = random.nextFloat();
        for (int ch = 0; ch < channels; ++ch)
            for (int s = 0; s < size; ++s)
                input.setSample (ch, s, sounds ? level * (random.nextFloat() * 2.0f - 1.0f) : 0.0f);

        std::array<juce::AudioBuffer<float>, 2> out{input, input};
        for (size_t i = 0; i < 2; ++i)
            twin.graphs[i]->processBlock (out[i], midi);

        for (size_t r = 0; r < twin.controls[0].readers.size(); ++r)
            if (twin.controls[0].readers[r]->seen != twin.controls[1].readers[r]->seen)
                return "seed " + std::to_string (seed) + ", block " + std::to_string (block) + ": reader " +
                       std::to_string (r) + " was given other samples";

        for (int ch = 0; ch < channels; ++ch)
            for (int s = 0; s < size; ++s)
                if (out[0].getSample (ch, s) != out[1].getSample (ch, s))
                    return "seed " + std::to_string (seed) + ", block " + std::to_string (block) + ", channel " +
                           std::to_string (ch) + ", sample " + std::to_string (s) + ": " +
                           std::to_string (out[0].getSample (ch, s)) + " instead of " +
                           std::to_string (out[1].getSample (ch, s));
    }

    return {};
}
} // namespace

TEST (GraphRenderShortcuts, AReaderOfANodeLeftOutAsSilentIsGivenZerosNotWhatLiesInItsChannels)
{
    // input -> gain 0.5 -> gain 0 -> output, a reader on the second gain: at rest the second gain is
    // left out, and the channels it would have cleared still hold the first gain's output.
    kwfx::Graph graph (1);
    auto* half = new kwfx::Gain (-2.0f, 2.0f, 0.5f);
    auto* zero = new kwfx::Gain (-2.0f, 2.0f, 0.0f);
    auto* reader = new ReaderNode (1);
    const auto halfID = graph.addNodeToGraph (half);
    const auto zeroID = graph.addNodeToGraph (zero);
    const auto readerID = graph.addNodeToGraph (reader);
    graph.addConnectionToGraph (graph.getInputNodeID(), halfID, 0, 0);
    graph.addConnectionToGraph (halfID, zeroID, 0, 0);
    graph.addConnectionToGraph (zeroID, readerID, 0, 0);
    graph.addConnectionToGraph (zeroID, graph.getOutputNodeID(), 0, 0);
    graph.setRateAndBufferSizeDetails (rate, 64);
    graph.prepareToPlay (rate, 64);

    juce::Random random (3);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 64);

    for (int b = 0; b < 8; ++b)
    {
        // The first blocks play the gains once, then they rest.
        if (b == 4)
            reader->loudest = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                block.setSample (ch, i, random.nextFloat() - 0.5f);
        graph.processBlock (block, midi);
    }

    EXPECT_EQ (reader->loudest, 0.0f);
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f);
}

TEST (GraphRenderShortcuts, RandomGraphsRenderTheSameWithAndWithoutShortcuts)
{
    for (juce::int64 seed = 1; seed <= 60; ++seed)
        for (const auto buses : {1, 2})
        {
            const auto difference = runSession (seed * 7919, buses);
            ASSERT_TRUE (difference.empty()) << buses << " input buses, " << difference;
        }
}

} // namespace graph_render_shortcut_tests
