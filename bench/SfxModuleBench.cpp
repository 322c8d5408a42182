#include "products/pro/TelvarPluginProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace sfx_module_bench
{

// The Mod module in each of its modes with every control at mid-travel, on its own graph and inside
// the whole Korvo Pro processor. Real-time factor: seconds of 48 kHz stereo audio processed per CPU
// second. Arguments: mode index, block size.

namespace
{
constexpr double sampleRate = 48000.0;

/** Runs what has been posted to the message thread (the mappers' shape updates), up to a sentinel. */
void drainMessages()
{
    std::atomic<bool> ran{false};
    juce::MessageManager::callAsync ([&ran] { ran = true; });
    while (!ran)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

std::unique_ptr<TelvarPluginProcessor> makePro (int mode, int blockSize)
{
    auto pro = std::make_unique<TelvarPluginProcessor>();
    pro->init();
    pro->prepareToPlay (sampleRate, blockSize);

    auto* modeParameter =
        dynamic_cast<juce::RangedAudioParameter*> (pro->getParameterState()->getParameter ("ModMode"));
    modeParameter->setValueNotifyingHost (modeParameter->convertTo0to1 (static_cast<float> (mode)));
    for (const auto* id : {"paramMod", "paramDepth", "paramDrift", "paramAnalog"})
        pro->getParameterState()->getParameter (id)->setValueNotifyingHost (0.5f);

    drainMessages();
    return pro;
}

template <typename Process> void run (benchmark::State& state, Process&& process)
{
    const auto blockSize = static_cast<int> (state.range (1));
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, 0, blockSize);

        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void sfxModuleGraph (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto pro = makePro (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
    juce::MidiBuffer midi;
    run (state, [&] (juce::AudioBuffer<float>& buffer) { pro->sfxModule.graph->processBlock (buffer, midi); });
}

void korvoProWithModMode (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto pro = makePro (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
    juce::MidiBuffer midi;
    run (state, [&] (juce::AudioBuffer<float>& buffer) { pro->processBlock (buffer, midi); });
}
} // namespace

// Modes: 0 J Chorus, 1 Doubler, 2 Thick, 3 M Phaser, 4 Retro.
BENCHMARK (sfxModuleGraph)->ArgsProduct ({{0, 1, 2, 3, 4}, {64, 512}});
BENCHMARK (korvoProWithModMode)->ArgsProduct ({{0, 1, 2, 3, 4}, {64, 512}});

} // namespace sfx_module_bench
