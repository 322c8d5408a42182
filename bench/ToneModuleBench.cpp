#include "modules/ToneModule.h"
#include "products/pro/TelvarPluginProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace tone_module_bench
{

// Korvo Pro's Tone module alone (pre-filters, ten bands, analyser, exciter, trim) in each of its six
// modes, band controls centred and the air at half. Real-time factor: seconds of 48 kHz stereo
// audio per CPU second.

namespace
{
constexpr double sampleRate = 48000.0;

/** Runs what the message thread has been sent so far: the mappers finish their set-up there. */
void drainMessages()
{
    auto ran = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    while (!ran->load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

void setNormalised (juce::AudioProcessor& processor, const juce::String& id, float value)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ranged != nullptr && ranged->getParameterID() == id)
            ranged->setValueNotifyingHost (value);
}

void toneModule (benchmark::State& state)
{
    const auto mode = static_cast<int> (state.range (0));
    const auto blockSize = static_cast<int> (state.range (1));

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    auto processor = std::make_unique<TelvarPluginProcessor>();
    processor->init();
    setNormalised (*processor, "ToneMode", static_cast<float> (mode) / 5.0f);
    setNormalised (*processor, "paramExciterGain", 0.5f);
    drainMessages();
    drainMessages();

    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    auto& graph = *processor->toneModule.graph;

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    juce::MidiBuffer midi;
    const juce::ScopedLock lock (processor->getAudioLock());

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, 0, blockSize);

        graph.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

} // namespace

// Modes 0 to 5: Clean, Present, Warm, Blue, Tube, Clarity.
BENCHMARK (toneModule)->ArgsProduct ({{0, 1, 2, 3, 4, 5}, {64, 512}});

} // namespace tone_module_bench
