#pragma once

#include "bridge/LinearRamp.h"
#include "dsp/Processor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace kwfx
{
/** Owns N child nodes of one type and runs them in series or in parallel (averaged), crossfading
    between the two topologies over 10 ms. Children are named after the container, so presets
    address them as name + ".processors[i]". */
template <typename T, int N> class MultiProcessor : public Processor, public juce::AudioProcessorParameter::Listener
{
    static_assert (N >= 1);

public:
    enum Configuration
    {
        series = 0,
        parallel = 1
    };

    MultiProcessor() : Processor (1, 1)
    {
        configuration = addOwnedParameter (
            std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"paramConfiguration", 1}, "Configuration",
                                                          juce::StringArray{"Series", "Parallel"}, series));
        configuration->addListener (this);

        for (size_t i = 0; i < processors.size(); ++i)
        {
            processors[i] = std::make_unique<T>();
            childPointers[i] = processors[i].get();
        }

        topologyMix.setCurrentAndTargetValue (static_cast<float> (configuration->getIndex()));
    }

    ~MultiProcessor() override { configuration->removeListener (this); }

    void setName (const juce::String& newName) override
    {
        Processor::setName (newName);

        for (int i = 0; i < N; ++i)
            processors[static_cast<size_t> (i)]->setName (newName + ".processors[" + juce::String (i) + "]");
    }

    Children getChildNodes() noexcept override { return {childPointers.data(), N}; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override
    {
        for (auto& processor : processors)
        {
            processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
            processor->prepareToPlay (sampleRate, maximumBlockSize);
        }

        topologyMix.reset (sampleRate, rampSeconds);

        // The parallel and crossfade paths work on copies; blocks longer than this run in parts.
        scratchSamples = std::max (1, maximumBlockSize);
        inputCopy.setSize (2, scratchSamples, false, false, true);
        childOutput.setSize (2, scratchSamples, false, false, true);
        childSum.setSize (2, scratchSamples, false, false, true);
        mixValues.assign (static_cast<size_t> (scratchSamples), 0.0f);

        reset();
    }

    void reset() override
    {
        for (auto& processor : processors)
            processor->reset();

        configurationChanged = false;
        topologyMix.setCurrentAndTargetValue (static_cast<float> (configuration->getIndex()));
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (buffer.getNumSamples() < 1 || buffer.getNumChannels() < 2)
            return;

        if (configurationChanged.exchange (false))
            topologyMix.setTargetValue (static_cast<float> (configuration->getIndex()));

        if (!topologyMix.isSmoothing() && topologyMix.getTargetValue() < 0.5f)
        {
            juce::AudioBuffer<float> stereo (buffer.getArrayOfWritePointers(), 2, buffer.getNumSamples());

            for (auto& processor : processors)
                processor->processBlock (stereo, midi);

            return;
        }

        // Before the first prepare there is no room for copies; run as a series chain.
        if (scratchSamples < 1)
        {
            juce::AudioBuffer<float> stereo (buffer.getArrayOfWritePointers(), 2, buffer.getNumSamples());

            for (auto& processor : processors)
                processor->processBlock (stereo, midi);

            return;
        }

        for (int start = 0; start < buffer.getNumSamples(); start += scratchSamples)
        {
            const auto length = std::min (scratchSamples, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, start, length);

            if (topologyMix.isSmoothing())
                processCrossfading (part, midi);
            else
                processParallel (part, midi);
        }
    }

    using Processor::processBlock;

    // A change raises a flag the next block takes, retargeting the topology where it goes already.
    bool actsOnRepeatedValue (int) const noexcept override { return false; }

    void parameterValueChanged (int parameterIndex, float) override
    {
        if (parameterIndex == configuration->getParameterIndex())
            configurationChanged = true;
    }

    void parameterGestureChanged (int, bool) override {}

    /** Read by the waveshaper tests and the saturation benchmark to set each child. */
    T& getProcessor (int index) const noexcept { return *processors[static_cast<size_t> (index)]; }

private:
    static constexpr double rampSeconds = 0.01;
    static constexpr float averageFactor = 1.0f / static_cast<float> (N);

    /** The channels of a scratch buffer as a view of a block's length. */
    static juce::AudioBuffer<float> view (juce::AudioBuffer<float>& scratch, int numSamples)
    {
        return juce::AudioBuffer<float> (scratch.getArrayOfWritePointers(), 2, numSamples);
    }

    /** Every child on its own copy of the input; the block becomes their average,
        ((y0 + y1) + ...) x 1/N. The last child takes the input copy itself, and its sum and the
        scaling share one pass. */
    void processParallel (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
    {
        const auto numSamples = block.getNumSamples();

        if constexpr (N == 1)
        {
            processors[0]->processBlock (block, midi);
            block.applyGain (averageFactor);
        }
        else
        {
            auto input = view (inputCopy, numSamples);
            auto work = view (childOutput, numSamples);

            for (int ch = 0; ch < 2; ++ch)
                input.copyFrom (ch, 0, block, ch, 0, numSamples);

            processors[0]->processBlock (block, midi);

            for (int i = 1; i < N - 1; ++i)
            {
                for (int ch = 0; ch < 2; ++ch)
                    work.copyFrom (ch, 0, input, ch, 0, numSamples);

                processors[static_cast<size_t> (i)]->processBlock (work, midi);

                for (int ch = 0; ch < 2; ++ch)
                    block.addFrom (ch, 0, work, ch, 0, numSamples);
            }

            processors[static_cast<size_t> (N - 1)]->processBlock (input, midi);

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto* last = input.getReadPointer (ch);
                auto* out = block.getWritePointer (ch);

                for (int s = 0; s < numSamples; ++s)
                    out[s] = (out[s] + last[s]) * averageFactor;
            }
        }
    }

    /** Per sample u from 0 (series) to 1 (parallel): child i takes u x + (1 - u) y(i-1), and the
        output is (1 - u) y(N-1) + (u / N) (y0 + ... + y(N-1)); continuous at both ends. */
    void processCrossfading (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
    {
        const auto numSamples = block.getNumSamples();
        auto input = view (inputCopy, numSamples);
        auto output = view (childOutput, numSamples);
        auto sum = view (childSum, numSamples);
        auto* u = mixValues.data();

        const auto moving = std::min (topologyMix.getRemainingSamples(), numSamples);
        topologyMix.advance (moving, [u] (int i, float value) { u[i] = value; });
        std::fill (u + moving, u + numSamples, topologyMix.getTargetValue());

        for (int ch = 0; ch < 2; ++ch)
        {
            input.copyFrom (ch, 0, block, ch, 0, numSamples);
            output.copyFrom (ch, 0, block, ch, 0, numSamples);
        }

        processors[0]->processBlock (output, midi);

        for (int ch = 0; ch < 2; ++ch)
            sum.copyFrom (ch, 0, output, ch, 0, numSamples);

        for (int i = 1; i < N; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto* x = input.getReadPointer (ch);
                auto* y = output.getWritePointer (ch);

                for (int s = 0; s < numSamples; ++s)
                    y[s] = u[s] * x[s] + (1.0f - u[s]) * y[s];
            }

            processors[static_cast<size_t> (i)]->processBlock (output, midi);

            for (int ch = 0; ch < 2; ++ch)
                sum.addFrom (ch, 0, output, ch, 0, numSamples);
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* last = output.getReadPointer (ch);
            const auto* total = sum.getReadPointer (ch);
            auto* out = block.getWritePointer (ch);

            for (int s = 0; s < numSamples; ++s)
                out[s] = (1.0f - u[s]) * last[s] + (u[s] * averageFactor) * total[s];
        }
    }

    juce::AudioParameterChoice* configuration = nullptr;
    std::array<std::unique_ptr<T>, static_cast<size_t> (N)> processors;
    std::array<Processor*, static_cast<size_t> (N)> childPointers{};
    LinearRamp topologyMix;

    // Raised by a configuration change on any thread; the ramp is retargeted by the audio path.
    std::atomic<bool> configurationChanged{false};

    int scratchSamples = 0;
    juce::AudioBuffer<float> inputCopy, childOutput, childSum;
    std::vector<float> mixValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiProcessor)
};
} // namespace kwfx
