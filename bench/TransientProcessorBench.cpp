#include "products/transient/TransientProcessor.h"

#include "ProcessorBench.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace transient_processor_bench
{

// Korvo Transient's whole processor as a host runs it: real-time factor in seconds of 48 kHz stereo
// audio processed per CPU second, over drum-like hits, so the shaper triggers as on a drum bus.
//
// - korvoTransient: the two controls (argument 0: both at +50 %, or at one pair of their ends) at 64
//   and 512-sample blocks (argument 1).

namespace
{
constexpr double sampleRate = 48000.0;

struct Controls
{
    const char* label;
    float transient, shape;
};

const Controls controlSettings[] = {
    {"+50 % / +50 %", 0.5f, 0.5f},    {"-100 % / -100 %", -1.0f, -1.0f}, {"+100 % / +100 %", 1.0f, 1.0f},
    {"-100 % / +100 %", -1.0f, 1.0f}, {"+100 % / -100 %", 1.0f, -1.0f},
};

void korvoTransient (benchmark::State& state)
{
    const auto& controls = controlSettings[state.range (0)];
    const auto blockSize = static_cast<int> (state.range (1));

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    auto transient = std::make_unique<TransientProcessor>();
    transient->init();
    transient->prepareToPlay (sampleRate, blockSize);
    transient->transientModule.paramTransient->setValueNotifyingHost (
        transient->transientModule.paramTransient->convertTo0to1 (controls.transient));
    transient->transientModule.paramTransientShape->setValueNotifyingHost (
        transient->transientModule.paramTransientShape->convertTo0to1 (controls.shape));
    processor_bench::runPostedMessages();

    // A third of a second of hits: a noisy decaying burst every 1/12 s over quiet noise.
    constexpr int sourceLength = 1 << 14;
    constexpr int hitPeriod = 4000;
    juce::AudioBuffer<float> source (2, sourceLength);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sourceLength; ++i)
        {
            const auto decay = std::exp (-static_cast<float> (i % hitPeriod) / 600.0f);
            source.setSample (ch, i, (random.nextFloat() - 0.5f) * (0.02f + 0.8f * decay));
        }

    state.SetLabel (controls.label);
    processor_bench::playLooped (state, *transient, source, blockSize, sampleRate);
}
} // namespace

BENCHMARK (korvoTransient)->ArgsProduct ({{0, 1, 2, 3, 4}, {64, 512}});

} // namespace transient_processor_bench
