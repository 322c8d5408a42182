#pragma once

#include "dsp/Processor.h"

#include <benchmark/benchmark.h>

#include <functional>

// Runs one node standalone, block after block, and reports its real-time factor: seconds of 48 kHz
// audio processed per CPU second.
namespace node_bench
{
constexpr double sampleRate = 48000.0;

/** Something the benchmark does before each block, such as moving a parameter. */
using BeforeBlock = std::function<void (kwfx::Processor&, int blockIndex)>;

inline void setPlain (kwfx::Processor& node, int parameterIndex, float value)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (node.getParameters()[parameterIndex]);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** The block size is the benchmark's first argument; input is the same noise every block. */
inline void runNode (benchmark::State& state, kwfx::Processor& node, int numChannels,
                     const BeforeBlock& beforeBlock = {})
{
    const auto blockSize = static_cast<int> (state.range (0));
    node.setRateAndBufferSizeDetails (sampleRate, blockSize);
    node.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> source (numChannels, blockSize), buffer (numChannels, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    juce::MidiBuffer midi;
    juce::ScopedNoDenormals noDenormals;
    int blockIndex = 0;

    for (auto _ : state)
    {
        if (beforeBlock)
            beforeBlock (node, blockIndex++);

        // Fresh input each block, as a graph would hand over: a gain of 0.5 applied to its own
        // output for millions of blocks would end in denormals.
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, 0, blockSize);

        node.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace node_bench
