#pragma once

#include "products/ModuleMidSettings.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

// What the benchmarks of whole product processors share.
namespace processor_bench
{
/** Runs every message posted so far: the start-up documents' mappers settle their targets there. */
inline void runPostedMessages()
{
    auto ran = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    while (!ran->load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** Plays the source, looped, through the prepared processor in blocks of that size, every channel of
    the source (main input, then a sidechain where it has one): one second of audio to settle, then the
    benchmark's iterations; reports the real-time factor as "rtf". */
inline void playLooped (benchmark::State& state, juce::AudioProcessor& processor,
                        const juce::AudioBuffer<float>& source, int blockSize, double sampleRate)
{
    const auto channels = source.getNumChannels();
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    const auto sourceLength = source.getNumSamples();
    int position = 0;
    const auto processOnce = [&]
    {
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, blockSize);
        position = (position + blockSize) % sourceLength;
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };

    for (int i = 0; i < static_cast<int> (sampleRate) / blockSize; ++i)
        processOnce();

    for (auto _ : state)
        processOnce();

    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

/** A host parameter's plain value. */
using Setting = testing_support::ControlSetting;

/** The Tone module's controls "at mid settings", in Korvo Pro and in Korvo Tone: the bands and Air at
    +50 %, the pre-filters engaged at their steepest slope. */
inline const std::vector<Setting>& toneMidSettings()
{
    static const auto settings = []
    {
        auto tone = testing_support::moduleMidSettings()[2];
        const auto& preFilters = testing_support::tonePreFilterSettings();
        tone.insert (tone.end(), preFilters.begin(), preFilters.end());
        return tone;
    }();
    return settings;
}

/** The Max module's controls "at mid settings", in Korvo Pro and in Korvo Max. */
inline const std::vector<Setting>& maxMidSettings() { return testing_support::moduleMidSettings()[4]; }

/** A single-module product's processor as a host runs it, in one mode with the settings given, at a
    block size: real-time factor in seconds of 48 kHz stereo audio processed per CPU second, over
    quiet noise read block by block, after a second of audio has settled the mode's document. With a
    key, the product's sidechain is on and carries a 60 Hz tone in bursts of a tenth of a second,
    twice a third of a second. */
template <typename Product>
void runProduct (benchmark::State& state, const char* modeID, int mode, const std::vector<Setting>& settings,
                 int blockSize, bool withKey = false)
{
    constexpr double sampleRate = 48000.0;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    auto product = std::make_unique<Product>();
    product->init();
    if (withKey)
    {
        auto layout = product->getBusesLayout();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        product->setBusesLayout (layout);
    }
    product->prepareToPlay (sampleRate, blockSize);

    const auto set = [&] (const char* id, float plain)
    {
        auto* parameter = product->getParameterState()->getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    set (modeID, static_cast<float> (mode));
    for (const auto& setting : settings)
        set (setting.id, setting.plain);
    runPostedMessages();

    // A third of a second of quiet noise, read block by block.
    constexpr int sourceLength = 1 << 14;
    const auto channels = withKey ? 4 : 2;
    juce::AudioBuffer<float> source (channels, sourceLength);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sourceLength; ++i)
            source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
    for (int ch = 2; ch < channels; ++ch)
        for (int i = 0; i < sourceLength; ++i)
        {
            const auto burst = (i % (sourceLength / 2)) < static_cast<int> (sampleRate / 10) ? 0.5f : 0.0f;
            source.setSample (ch, i, burst * std::sin (0.00785f * static_cast<float> (i)));
        }

    state.SetLabel (Product::getModeTable()[mode].name.toStdString());
    playLooped (state, *product, source, blockSize, sampleRate);
}
} // namespace processor_bench
