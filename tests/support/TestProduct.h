/*
 * A test product: a DulpAudioProcessor with one float parameter, "paramLevel" from 0 to 1, and a
 * root graph that a test-supplied callback builds, by default straight from input to output. Each
 * overridden hook appends its name to calls, so a test can read the order in which the base class
 * ran them. setupGraph records how many parameters already exist, and loadInitialBackgroundPreset
 * records whether every processor in the root graph reports this product as its plug-in processor.
 * makeProduct constructs a product and then calls init() on it.
 */
#pragma once

#include "framework/DulpAudioProcessor.h"
#include "support/TestNodes.h"

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace testing_support
{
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

    explicit TestProduct (bool withSidechain = false, GraphBuilder builder = passThrough, AssetCatalogue catalogue = {})
        : DulpAudioProcessor (makeBuses (withSidechain), {"Korvo Test", withSidechain, catalogue}),
          graphBuilder (std::move (builder))
    {
    }

    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override
    {
        calls.push_back ("setupParameters");
        auto p = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"paramLevel", 1}, "Level",
                                                              juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f);
        level = p.get();
        layout.add (std::move (p));
    }

    void setupGraph() override
    {
        calls.push_back ("setupGraph");
        // Stays -1 until setupGraph runs, so a test can check that the parameters from
        // setupParameters were registered before the graph was built.
        parametersAtSetupGraph = getParameters().size();
        if (graphBuilder)
            graphBuilder (*this);
    }

    void loadInitialBackgroundPreset() override
    {
        calls.push_back ("loadInitialBackgroundPreset");
        // Starts true and is ANDed with each contained processor's owner check, so a root graph
        // with no children leaves it true.
        childrenOwnedAtLoad = true;
        for (auto* child : getRootGraph().getChildren())
            child->forEachContainedProcessor (
                [this] (kwfx::Processor& node)
                { childrenOwnedAtLoad = childrenOwnedAtLoad && node.getPluginProcessor() == this; });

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
        // acceptAnyLayout lets a test accept layouts the base class would refuse, without changing
        // the base rule.
        return acceptAnyLayout || DulpAudioProcessor::isBusesLayoutSupported (layout);
    }

    void setHostType (juce::PluginHostType::HostType type) { hostType = type; }
    // Runs the timer callback at once on the calling thread, so a test can step timed work without
    // waiting for a real timer.
    void tick() { timerCallback(); }

    GraphBuilder graphBuilder;
    bool acceptAnyLayout = false;
    juce::AudioParameterFloat* level = nullptr;
    std::vector<juce::String> calls;
    int parametersAtSetupGraph = -1;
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
