#include "modules/ModuleGraphs.h"
#include "products/pro/TelvarPluginProcessor.h"

#include <benchmark/benchmark.h>

namespace saturate_module_bench
{

// The Saturate module graph of Korvo Pro in each of its six modes, with the saturation and character
// controls off centre so that every waveshaper and filter works: real-time factor in seconds of
// 48 kHz stereo audio processed per CPU second.

namespace
{
constexpr double sampleRate = 48000.0;

void saturateModule (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    const auto mode = static_cast<float> (state.range (1));

    auto pro = std::make_unique<TelvarPluginProcessor>();
    pro->init();
    pro->prepareToPlay (sampleRate, blockSize);

    const auto setHost = [&pro] (const char* id, float plainValue)
    {
        auto* parameter = pro->getParameterState()->getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    };
    setHost ("SaturateMode", mode);
    setHost ("paramSaturation", 0.7f);
    setHost ("paramSaturationCharacter", 0.3f);

    auto* module = ModuleGraphs::findNode (pro->getRootGraph(), "saturateModule.graph");

    // Programme-like material at about -6 dBFS peak, fed afresh every block.
    juce::AudioBuffer<float> source (2, 48000), buffer (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (ch, i, 0.35f * std::sin (0.0171f * i + ch) + 0.1f * (random.nextFloat() - 0.5f));

    juce::MidiBuffer midi;
    juce::ScopedNoDenormals noDenormals;
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > source.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, blockSize);
        position += blockSize;

        module->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

// Modes in mode-table order: N Strip, A Strip, 2" Tape, Cassette, Bus Sat, Drive.
BENCHMARK (saturateModule)->ArgNames ({"block", "mode"})->ArgsProduct ({{64, 512}, {0, 1, 2, 3, 4, 5}});

} // namespace saturate_module_bench
