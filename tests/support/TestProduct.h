#pragma once

#include "framework/DulpAudioProcessor.h"

#include <atomic>
#include <optional>
#include <functional>
#include <vector>

namespace testing_support
{
/** Multiplies its input by a gain parameter; counts resets and blocks so tests can see whether and
    when the graph ran it. */
class CountingGain : public kwfx::Processor
{
public:
    explicit CountingGain (float initialGain = 1.0f) : Processor (1, 1)
    {
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain",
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
    std::atomic<int> prepares { 0 }, releases { 0 }, resets { 0 }, blocks { 0 };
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
    std::atomic<int> resets { 0 };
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
    std::atomic<int> blocks { 0 };
};

/** A product with one gain parameter and a graph the test describes. */
class TestProduct : public DulpAudioProcessor
{
public:
    using GraphBuilder = std::function<void (TestProduct&)>;

    /** Input bus 0 straight to the output. */
    static void passThrough (TestProduct& p)
    {
        auto& g = p.getRootGraph();
        g.addConnectionToGraph (g.getInputNodeID(), g.getOutputNodeID(), 0, 0);
    }

    explicit TestProduct (bool withSidechain = false, GraphBuilder builder = passThrough,
                          AssetCatalogue catalogue = {})
        : DulpAudioProcessor (makeBuses (withSidechain), { "Korvo Test", withSidechain, catalogue }),
          graphBuilder (std::move (builder))
    {
    }

    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override
    {
        calls.push_back ("setupParameters");
        auto p = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "paramLevel", 1 }, "Level",
                                                              juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f);
        level = p.get();
        layout.add (std::move (p));
    }

    void setupGraph() override
    {
        calls.push_back ("setupGraph");
        parametersAtSetupGraph = getParameters().size();
        backgroundPresetsAtSetupGraph = getNumBackgroundPresets();
        if (graphBuilder)
            graphBuilder (*this);
    }

    void loadInitialBackgroundPreset() override
    {
        calls.push_back ("loadInitialBackgroundPreset");
        childrenOwnedAtLoad = true;
        for (auto* child : getRootGraph().getChildren())
            child->forEachContainedProcessor ([this] (kwfx::Processor& node) {
                childrenOwnedAtLoad = childrenOwnedAtLoad && node.getPluginProcessor() == this;
            });

        // Reactions during start-up must not reach parameterValueChanged.
        level->setValueNotifyingHost (0.25f);
    }

    void parameterValueChanged (int index, float value) override
    {
        calls.push_back ("parameterValueChanged");
        juce::ignoreUnused (index, value);
    }

    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return acceptAnyLayout || DulpAudioProcessor::isBusesLayoutSupported (layout);
    }

    void setHostType (juce::PluginHostType::HostType type) { hostType = type; }
    void tick() { timerCallback(); }

    GraphBuilder graphBuilder;
    bool acceptAnyLayout = false;
    juce::AudioParameterFloat* level = nullptr;
    std::vector<juce::String> calls;
    int parametersAtSetupGraph = -1;
    int backgroundPresetsAtSetupGraph = -1;
    bool childrenOwnedAtLoad = false;
};

/** Constructs and initialises a product, as the plug-in entry function does. */
inline std::unique_ptr<TestProduct> makeProduct (bool withSidechain = false,
                                                 TestProduct::GraphBuilder builder = TestProduct::passThrough,
                                                 AssetCatalogue catalogue = {})
{
    auto p = std::make_unique<TestProduct> (withSidechain, std::move (builder), catalogue);
    p->init();
    return p;
}
} // namespace testing_support
