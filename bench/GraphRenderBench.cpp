#include "products/pro/TelvarPluginProcessor.h"

#include "ProcessorBench.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace graph_render_bench
{

// What the graphs' render shortcuts save: Korvo Pro at its defaults as in korvoProDefaults, with
// the shortcuts on (argument 1) and off (argument 0, every child in a buffer of its own and every
// block run), interleaved so both see the same machine load. Real-time factor in seconds of
// 48 kHz stereo audio per CPU second.

namespace
{
constexpr double sampleRate = 48000.0;

using processor_bench::runPostedMessages;

void graphRenderShortcuts (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    auto pro = std::make_unique<TelvarPluginProcessor>();
    pro->init();
    pro->getRootGraph().setRenderShortcuts (state.range (1) != 0);
    pro->prepareToPlay (sampleRate, blockSize);
    runPostedMessages();

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        pro->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (graphRenderShortcuts)->ArgNames ({"block", "shortcuts"})->ArgsProduct ({{64, 512}, {0, 1}});

} // namespace graph_render_bench
