#include "products/pro/TelvarPluginProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

// Korvo Pro's whole processor at its default parameters, as a host runs it: real-time factor in
// seconds of 48 kHz stereo audio processed per CPU second.

namespace
{
constexpr double sampleRate = 48000.0;

/** Runs every message posted so far: the start-up presets' mappers settle their targets there. */
void runPostedMessages()
{
    auto ran = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    while (!ran->load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

void korvoProDefaults (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    auto pro = std::make_unique<TelvarPluginProcessor>();
    pro->init();
    pro->prepareToPlay (sampleRate, blockSize);
    runPostedMessages();

    // Quiet noise, fed afresh every block so the chain always sees the same programme.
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

BENCHMARK (korvoProDefaults)->Arg (64)->Arg (512);
