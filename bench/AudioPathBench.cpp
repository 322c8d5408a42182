/*
 * Times a test product's whole audio path at 64 and 512-sample blocks, with its root graph built
 * three ways: a plain pass-through, 30 gain nodes chained flat, or 30 gain nodes spread over three
 * nested graphs. Each benchmark hands a builder to runAudioPath, which makes the product, prepares
 * it and fills one stereo noise buffer before timing processBlock on that buffer again and again.
 */
#include "support/TestProduct.h"

#include <benchmark/benchmark.h>

namespace audio_path_bench
{

// Real-time factor: seconds of 48 kHz stereo audio processed per CPU second.

namespace
{
using testing_support::CountingGain;
using testing_support::TestProduct;

constexpr double sampleRate = 48000.0;

/** Chains `count` gain nodes inside `graph` between its input and output. */
void chainGains (kwfx::Graph& graph, int count)
{
    // The chain starts at the graph's input and each new node is wired from the one before it, so
    // with a count of 0 the input ends up connected straight to the output.
    auto previous = graph.getInputNodeID();
    for (int i = 0; i < count; ++i)
    {
        const auto id = graph.addNodeToGraph (new CountingGain (1.0f));
        graph.addConnectionToGraph (previous, id, 0, 0);
        previous = id;
    }
    graph.addConnectionToGraph (previous, graph.getOutputNodeID(), 0, 0);
}

/** Three levels of nested graphs holding 30 gain nodes: 10 per level. */
void nestedGraphs (TestProduct& product)
{
    kwfx::Graph* parent = &product.getRootGraph();
    for (int level = 0; level < 3; ++level)
    {
        auto* child = new kwfx::Graph (1);
        const auto childID = parent->addNodeToGraph (child);

        // Each level holds five gains, then the child graph, then five more gains, ending at the
        // output; the child then becomes the parent for the next level.
        auto previous = parent->getInputNodeID();
        for (int i = 0; i < 5; ++i)
        {
            const auto id = parent->addNodeToGraph (new CountingGain (1.0f));
            parent->addConnectionToGraph (previous, id, 0, 0);
            previous = id;
        }
        parent->addConnectionToGraph (previous, childID, 0, 0);
        previous = childID;
        for (int i = 0; i < 5; ++i)
        {
            const auto id = parent->addNodeToGraph (new CountingGain (1.0f));
            parent->addConnectionToGraph (previous, id, 0, 0);
            previous = id;
        }
        parent->addConnectionToGraph (previous, parent->getOutputNodeID(), 0, 0);
        parent = child;
    }
    // The innermost child gets no nodes: wiring its input straight to its output closes the signal
    // path through all three levels.
    parent->addConnectionToGraph (parent->getInputNodeID(), parent->getOutputNodeID(), 0, 0);
}

void runAudioPath (benchmark::State& state, TestProduct::GraphBuilder builder)
{
    const auto blockSize = static_cast<int> (state.range (0));
    auto product = testing_support::makeProduct (false, std::move (builder));
    product->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);
    // Seed 1 gives the same noise on every run, with samples in [-0.25, 0.25).
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        product->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // For example, 1000 iterations of 512 samples make 10.67 s of audio; kIsRate divides this by
    // the CPU time, so the counter reads as the real-time factor.
    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void emptyProduct (benchmark::State& state) { runAudioPath (state, TestProduct::passThrough); }
void thirtyNodesInThreeNestedGraphs (benchmark::State& state) { runAudioPath (state, nestedGraphs); }
void thirtyNodesFlat (benchmark::State& state)
{
    // The lambda fits chainGains to the builder's signature, building on the product's root graph.
    runAudioPath (state, [] (TestProduct& p) { chainGains (p.getRootGraph(), 30); });
}
} // namespace

BENCHMARK (emptyProduct)->Arg (64)->Arg (512);
BENCHMARK (thirtyNodesInThreeNestedGraphs)->Arg (64)->Arg (512);
BENCHMARK (thirtyNodesFlat)->Arg (64)->Arg (512);

} // namespace audio_path_bench

BENCHMARK_MAIN();
