#include "products/pro/TelvarPluginProcessor.h"

#include <benchmark/benchmark.h>

namespace dynamics_module_bench
{

// The Dynamics module in Korvo Pro, one benchmark per mode: the other modules' graphs bypassed (they
// pass their input through), compressor and ducking at half amount with the host's
// sidechain bus feeding a key, the transient shaper a quarter up. Real-time factor: seconds of
// 48 kHz stereo audio processed per CPU second.

namespace
{
constexpr double sampleRate = 48000.0;

void setNormalised (TelvarPluginProcessor& pro, const char* id, float value)
{
    pro.getParameterState()->getParameter (id)->setValueNotifyingHost (value);
}

void dynamicsMode (benchmark::State& state, int mode)
{
    const auto blockSize = static_cast<int> (state.range (0));
    TelvarPluginProcessor pro;
    pro.init();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    pro.setBusesLayout (layout);
    pro.setRateAndBufferSizeDetails (sampleRate, blockSize);
    pro.prepareToPlay (sampleRate, blockSize);

    setNormalised (pro, "DynamicsMode", static_cast<float> (mode) / 5.0f);

    // Only the Dynamics stages run: every other module graph passes its input through, as when
    // Dynamics is soloed.
    for (int module = 0; module < TelvarPluginProcessor::numModules; ++module)
        if (module != 1)
            for (auto* graph : pro.moduleProcessors[static_cast<size_t> (module)])
                graph->getParameters()[1]->setValueNotifyingHost (1.0f); // "bypass"

    setNormalised (pro, "paramComp", 0.5f);
    setNormalised (pro, "paramSidechainAmount", 0.5f);
    setNormalised (pro, "paramTransient", 0.625f);

    // Main: noise at about -12 dBFS; key: a slower noise burst pattern on the sidechain channels.
    juce::AudioBuffer<float> source (4, blockSize), buffer (4, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, (random.nextFloat() - 0.5f) * (ch < 2 ? 0.5f : (i % 256 < 64 ? 1.0f : 0.05f)));

    juce::MidiBuffer midi;

    // Past the start-up fade-in and the bypass fades of the soloed-out modules.
    for (int i = 0; i < static_cast<int> (sampleRate) / blockSize; ++i)
    {
        buffer.makeCopyOf (source, true);
        pro.processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        pro.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void dynamicsOptoX (benchmark::State& state) { dynamicsMode (state, 0); }
void dynamicsVintage (benchmark::State& state) { dynamicsMode (state, 1); }
void dynamicsFET (benchmark::State& state) { dynamicsMode (state, 2); }
void dynamicsSolid (benchmark::State& state) { dynamicsMode (state, 3); }
void dynamicsGlue (benchmark::State& state) { dynamicsMode (state, 4); }
void dynamicsSatin (benchmark::State& state) { dynamicsMode (state, 5); }
} // namespace

BENCHMARK (dynamicsOptoX)->Arg (64)->Arg (512);
BENCHMARK (dynamicsVintage)->Arg (64)->Arg (512);
BENCHMARK (dynamicsFET)->Arg (64)->Arg (512);
BENCHMARK (dynamicsSolid)->Arg (64)->Arg (512);
BENCHMARK (dynamicsGlue)->Arg (64)->Arg (512);
BENCHMARK (dynamicsSatin)->Arg (64)->Arg (512);

} // namespace dynamics_module_bench
