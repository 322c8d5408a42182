#include "products/tone/ToneProcessor.h"

#include "ProcessorBench.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

// Korvo Tone's whole processor as a host runs it: real-time factor in seconds of 48 kHz stereo audio
// processed per CPU second, at Korvo Pro's benchmark's mid settings for the Tone module.
//
// - korvoToneMode: each mode (argument 0) at 64 and 512-sample blocks (argument 1).
// - korvoToneHeavy: the heaviest of them.

namespace
{
constexpr double sampleRate = 48000.0;

using processor_bench::runPostedMessages;

/** "Present", as in Korvo Pro's mode scan. */
constexpr int heaviestMode = 1;

void runTone (benchmark::State& state, int mode, int blockSize)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    auto tone = std::make_unique<ToneProcessor>();
    tone->init();
    tone->prepareToPlay (sampleRate, blockSize);

    const auto set = [&] (const char* id, float plain)
    {
        auto* parameter = tone->getParameterState()->getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    set ("paramToneMode", static_cast<float> (mode));
    for (const auto& setting : processor_bench::toneMidSettings())
        set (setting.id, setting.plain);
    runPostedMessages();

    // A third of a second of quiet noise, read block by block.
    constexpr int sourceLength = 1 << 14;
    juce::AudioBuffer<float> source (2, sourceLength), buffer (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sourceLength; ++i)
            source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    juce::MidiBuffer midi;
    int position = 0;
    const auto processOnce = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, blockSize);
        position = (position + blockSize) % sourceLength;
        tone->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };

    for (int i = 0; i < static_cast<int> (sampleRate) / blockSize; ++i)
        processOnce();

    state.SetLabel (ToneProcessor::getModeTable()[mode].name.toStdString());
    for (auto _ : state)
        processOnce();

    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void korvoToneMode (benchmark::State& state)
{
    runTone (state, static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
}

void korvoToneHeavy (benchmark::State& state) { runTone (state, heaviestMode, static_cast<int> (state.range (0))); }
} // namespace

BENCHMARK (korvoToneMode)->ArgsProduct ({{0, 1, 2, 3, 4, 5}, {64, 512}});
BENCHMARK (korvoToneHeavy)->Arg (64)->Arg (512);
