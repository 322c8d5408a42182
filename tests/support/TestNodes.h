#pragma once

// Small nodes the tests build graphs from. They need only the node library, so dsp tests use them
// without the plug-in shell.

#include "dsp/NodeOwner.h"
#include "dsp/Processor.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

namespace testing_support
{
/** Stands in for the plug-in processor as the owner of a node tree: an audio lock and the host
    parameters registered for mapping expressions. */
class FakeNodeOwner : public kwfx::NodeOwner
{
public:
    juce::CriticalSection& getAudioLock() noexcept override { return audioLock; }

    juce::AudioProcessorParameter* getMappableParameter (const juce::String& parameterID) const override
    {
        return mappable.contains (parameterID) ? mappable[parameterID] : nullptr;
    }

    juce::CriticalSection audioLock;
    juce::HashMap<juce::String, juce::AudioProcessorParameter*> mappable;
};

/** Multiplies its input by a gain parameter; counts resets and blocks so tests can see whether and
    when the graph ran it. */
class CountingGain : public kwfx::Processor
{
public:
    explicit CountingGain (float initialGain = 1.0f) : Processor (1, 1)
    {
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID{"gain", 1}, "Gain",
                                                            juce::NormalisableRange<float> (-4.0f, 4.0f), initialGain));
    }

    void prepareToPlay (double, int) override { ++prepares; }
    void releaseResources() override { ++releases; }
    void reset() override { ++resets; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++blocks;
        buffer.applyGain (gain->get());
    }

    juce::AudioParameterFloat* gain = nullptr;
    std::atomic<int> prepares{0}, releases{0}, resets{0}, blocks{0};
};

/** Keeps a copy of the last block it was given, then replaces its output with a fixed value
    when asked to (a "tail" that does not depend on the input, or a non-finite sample). */
class ProbeNode : public kwfx::Processor
{
public:
    ProbeNode() : Processor (2, 1) {}

    void prepareToPlay (double, int maximumBlockSize) override { lastInput.setSize (4, maximumBlockSize); }
    void reset() override { ++resets; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto n = std::min (buffer.getNumSamples(), lastInput.getNumSamples());
        lastLength = n;
        for (int ch = 0; ch < std::min (4, buffer.getNumChannels()); ++ch)
            lastInput.copyFrom (ch, 0, buffer, ch, 0, n);

        if (outputValue.has_value())
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), *outputValue, buffer.getNumSamples());
    }

    juce::AudioBuffer<float> lastInput;
    int lastLength = 0;
    std::optional<float> outputValue;
    std::atomic<int> resets{0};
};

/** Delays by a whole number of samples and reports it as its latency. */
class LatentDelay : public kwfx::Processor
{
public:
    explicit LatentDelay (int samples) : Processor (1, 1), delay (samples) { setLatencySamples (samples); }

    void prepareToPlay (double, int) override { reset(); }
    void reset() override
    {
        history.assign (static_cast<size_t> (2 * delay + 2), 0.0f);
        history2 = history;
        pos = 0;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto size = static_cast<int> (history.size());
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
            {
                auto& h = ch == 0 ? history : history2;
                h[static_cast<size_t> (pos)] = buffer.getSample (ch, i);
                buffer.setSample (ch, i, h[static_cast<size_t> ((pos - delay + size) % size)]);
            }
            pos = (pos + 1) % size;
        }
        ++blocks;
    }

    void changeLatency (int samples)
    {
        delay = samples;
        reset();
        setLatencySamples (samples);
    }

    int delay;
    std::vector<float> history, history2;
    int pos = 0;
    std::atomic<int> blocks{0};
};

} // namespace testing_support
