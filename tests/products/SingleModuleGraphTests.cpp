// What every single-module product's graph must be, as a table over the products: the shell's chain
// around its module, with the tags the documents address, the members that lead into it and the host
// gains reaching their nodes; its module built node for node as Korvo
// Pro builds it in every mode; the start-up documents in their order, and a
// mode's document on the module's nodes only; and its editor opening at its base size over its own
// pictures.

#include "dsp/GainNodes.h"
#include "modules/ModuleGraphs.h"
#include "products/SingleProductRows.h"
#include "support/FakeCatalogue.h"
#include "support/GraphDump.h"
#include "support/TestHelpers.h"
#include "ui/GraphicsResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace single_module_graph_tests
{

using namespace testing_support;

namespace
{
/** The shell's nodes as the product's members hold them for the editor. */
struct ShellNodes
{
    kwfx::Processor *inputMeter, *outputMeter;
    kwfx::Gain *inputGain, *outputGain;
};

template <typename P> ShellNodes shellNodesOf (DulpAudioProcessor& processor)
{
    auto& product = dynamic_cast<P&> (processor);
    return {product.inputMeter, product.outputMeter, product.inOutGain.inputGainNode, product.inOutGain.outputGainNode};
}

struct Product
{
    const char* name;
    std::function<std::unique_ptr<DulpAudioProcessor>()> make; // initialised
    ShellNodes (*shell) (DulpAudioProcessor&);
    const char* modeID; // null: no modes
    int modes;
    std::function<LoggedProduct (AssetCatalogue, std::vector<juce::String>)> logged;

    // The editor: its base size and its background.
    int width, height;
    juce::String background;

    GraphRow row;
};

void PrintTo (const Product& product, std::ostream* out) { *out << product.name; }

juce::AudioProcessorParameter* nodeParameter (DulpAudioProcessor& processor, const char* node, const juce::String& id)
{
    if (auto* found = ModuleGraphs::findNode (processor.getRootGraph(), node))
        for (auto* parameter : found->getParameters())
            if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withID->paramID == id)
                return parameter;
    return nullptr;
}

juce::String treeOf (DulpAudioProcessor& processor, const char* node)
{
    auto* found = ModuleGraphs::findNode (processor.getRootGraph(), node);
    if (found == nullptr)
    {
        ADD_FAILURE() << "no node " << node;
        return {};
    }
    return describeNodeTree (*found).joinIntoString ("\n");
}

std::vector<Product> everySingleProduct()
{
    std::vector<Product> rows;
    forEachProduct (SingleModuleProcessors{},
                    [&rows] (auto* product)
                    {
                        using Processor = std::remove_pointer_t<decltype (product)>;
                        using Row = ProductRow<Processor>;
                        const auto& documents = Processor::product.documents();
                        rows.push_back (
                            {codeNameOf<Processor>(),
                             []() -> std::unique_ptr<DulpAudioProcessor> { return makeInitialised<Processor>(); },
                             shellNodesOf<Processor>, documents.modeParameterId,
                             static_cast<int> (documents.modes.size()), loggingStartUp<Processor>, Row::width,
                             Row::height, juce::String (Row::name) + "-background", Row::graphRow()});
                    });
    return rows;
}

std::vector<Product> productsWith (bool (*has) (const Product&))
{
    std::vector<Product> rows;
    for (const auto& product : everySingleProduct())
        if (has (product))
            rows.push_back (product);
    return rows;
}

std::string productName (const ::testing::TestParamInfo<Product>& info) { return info.param.name; }

class SingleModuleGraph : public ::testing::TestWithParam<Product>
{
};

class SingleModuleStages : public SingleModuleGraph
{
};

class SingleModuleStartUp : public SingleModuleGraph
{
};

class SingleModuleDocuments : public SingleModuleGraph
{
};
} // namespace

TEST_P (SingleModuleGraph, TheShellChainRunsThroughTheModuleWithItsTags)
{
    const auto& product = GetParam();
    auto processor = product.make();
    auto& root = processor->getRootGraph();

    EXPECT_EQ (root.getName(), "graph");
    EXPECT_EQ (root.getTotalNumInputChannels(), product.row.inputChannels);
    auto children = juce::StringArray ({"inputGain", "inputMeter", "outputGain", "outputMeter"});
    children.addArray (product.row.moduleGraphs);
    EXPECT_EQ (childNames (root), children);
    EXPECT_EQ (describeConnections (root), product.row.connections);

    // The shell's nodes and the module's members, as the editor reads them, are the nodes of those
    // names.
    const auto shell = product.shell (*processor);
    EXPECT_EQ (shell.inputMeter, &nodeNamed (*processor, "inputMeter"));
    EXPECT_EQ (shell.outputMeter, &nodeNamed (*processor, "outputMeter"));
    EXPECT_EQ (shell.inputGain, &nodeNamed (*processor, "inputGain"));
    EXPECT_EQ (shell.outputGain, &nodeNamed (*processor, "outputGain"));
    for (const auto& [member, name] : product.row.members (*processor))
        EXPECT_EQ (member, &nodeNamed (*processor, name)) << name;

    // The gain nodes reach +24 dB and rest at unity; the host's gains reach them, +12 dB at the top.
    for (auto* gain : {shell.inputGain, shell.outputGain})
    {
        EXPECT_NEAR (gain->getGainParameter().getNormalisableRange().end, std::pow (10.0f, 1.2f), 1.0e-3f);
        EXPECT_EQ (gain->getGainParameter().get(), 1.0f);
    }
    hostParameter (*processor, "input_gain").setValueNotifyingHost (1.0f);
    EXPECT_NEAR (shell.inputGain->getGainParameter().get(), std::pow (10.0f, 0.6f), 1.0e-4f);
    setPlain (*processor, "output_gain", 0.5f);
    EXPECT_NEAR (shell.outputGain->getGainParameter().get(), 0.5f, 1.0e-4f);

    // Everything of the shell answers to "Global", everything of the module to the module's tag, as
    // the documents address them.
    EXPECT_EQ (root.getTag(), "Global");
    int moduleNodes = 0;
    for (auto* child : root.getChildren())
    {
        const auto inModule = product.row.moduleGraphs.contains (child->getName());
        child->forEachContainedProcessor (
            [&] (kwfx::Processor& node)
            {
                EXPECT_EQ (node.getTag(), inModule ? product.row.moduleTag : "Global") << node.getName();
                moduleNodes += inModule ? 1 : 0;
            });
    }
    EXPECT_EQ (moduleNodes, product.row.moduleNodes);
}

TEST_P (SingleModuleStages, AreKorvoProsNodeForNodeInEveryMode)
{
    // The same builder, the same documents, mapper sources of the same IDs: names, classes, tags,
    // construction values, parameters, mappers and wiring with its channel offsets all agree, with
    // the controls moved too.
    const auto& product = GetParam();
    auto single = product.make();
    auto pro = makePro();
    for (const auto& [id, plain] : product.row.controls)
    {
        setPlain (*single, id, plain);
        setPlain (*pro, id, plain);
    }

    // From the last mode back to the first, so every mode is a change.
    for (int mode = product.modes - 1; mode >= 0; --mode)
    {
        SCOPED_TRACE (mode);
        setPlain (*single, product.modeID, static_cast<float> (mode));
        setPlain (*pro, product.row.proModeID, static_cast<float> (mode));
        drainMessages();

        for (const auto* stage : product.row.stages)
        {
            SCOPED_TRACE (stage);
            const auto tree = treeOf (*single, stage);
            EXPECT_EQ (tree, treeOf (*pro, stage));
            if (stage == product.row.stages.front())
                EXPECT_GT (juce::StringArray::fromLines (tree).size(), product.row.leastLines);
        }
    }
}

TEST_P (SingleModuleStartUp, LoadsTheGlobalDocumentThenTheFirstModesThenRunsEveryReaction)
{
    const auto& product = GetParam();
    const FakeCatalogue catalogue (product.row.documents);
    auto logged = product.logged (catalogue.get(), product.row.watched);
    logged.processor->init();
    auto& log = *logged.log;

    // The global document on the meters and the module, then the first mode's on the module.
    juce::StringArray expected{"preset inputMeter", "preset outputMeter", "preset " + product.row.watched[2]};
    for (int index = 0; index < product.row.reactions; ++index)
        expected.add ("reaction " + juce::String (index));
    EXPECT_EQ (log, expected);

    // A mode change loads that mode's document, on the module's nodes only, and the processor's own
    // reaction changes nothing.
    for (const auto& step : product.row.modeSteps)
    {
        SCOPED_TRACE (step.mode);
        log.clear();
        setPlain (*logged.processor, product.modeID, step.mode);
        log.sort (false);
        EXPECT_EQ (log, step.log);
    }

    logged.processor.reset();
}

TEST_P (SingleModuleDocuments, TheGlobalOneReachesOnlyTheMetersAndAModesOnlyTheModule)
{
    const auto& product = GetParam();
    auto single = product.make();
    const auto* module = product.row.stages.front();
    const auto moduleBefore = treeOf (*single, module);
    const auto metersBefore = treeOf (*single, "inputMeter");

    auto* global = single->getBackgroundPresetXml (product.row.globalDocument);
    ASSERT_NE (global, nullptr);
    EXPECT_EQ (global->getStringAttribute ("tag"), "Global");

    // Meter settings the global document puts back, and the module it leaves alone.
    auto* release = nodeParameter (*single, "inputMeter", "release");
    ASSERT_NE (release, nullptr);
    release->setValueNotifyingHost (0.0f);
    single->loadBackgroundPreset (product.row.globalDocument, {});
    EXPECT_EQ (treeOf (*single, "inputMeter"), metersBefore);
    EXPECT_EQ (treeOf (*single, module), moduleBefore);

    // A mode's background preset changes the module's nodes and never the meters.
    release->setValueNotifyingHost (0.0f);
    const auto metersMoved = treeOf (*single, "inputMeter");
    single->loadBackgroundPreset (product.row.aModeDocument, {});
    EXPECT_NE (treeOf (*single, module), moduleBefore);
    EXPECT_EQ (treeOf (*single, "inputMeter"), metersMoved);
}

TEST_P (SingleModuleGraph, EditorOpensAtTheBaseSizeOverItsOwnPictures)
{
    const auto& product = GetParam();
    auto processor = product.make();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), product.width);
    EXPECT_EQ (editor->getHeight(), product.height);

    // The registry now serves the product's catalogue with the product's sprite table.
    auto& registry = *GraphicsResource::getInstance();
    EXPECT_EQ (registry.getImageBounds (product.background), juce::Point<int> (product.width, product.height));
    for (const auto& picture : product.row.pictures)
    {
        SCOPED_TRACE (picture.key);
        if (!picture.frame.isOrigin())
            EXPECT_EQ (registry.getSpriteBounds (picture.key), picture.frame);
        if (picture.columns > 0)
            EXPECT_EQ (registry.getSpriteSheetInfo (picture.key).columns, picture.columns);
        if (picture.rows > 0)
            EXPECT_EQ (registry.getSpriteSheetInfo (picture.key).rows, picture.rows);
    }
    for (const auto* key : product.row.foreign)
        EXPECT_FALSE (registry.hasKey (key)) << key;

    editor.reset();
    EXPECT_EQ (processor->getActiveEditor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P (Products, SingleModuleGraph, ::testing::ValuesIn (everySingleProduct()), productName);

INSTANTIATE_TEST_SUITE_P (Products, SingleModuleStages,
                          ::testing::ValuesIn (productsWith ([] (const Product& p) { return !p.row.stages.empty(); })),
                          productName);

INSTANTIATE_TEST_SUITE_P (Products, SingleModuleStartUp,
                          ::testing::ValuesIn (productsWith ([] (const Product& p)
                                                             { return !p.row.documents.empty(); })),
                          productName);

INSTANTIATE_TEST_SUITE_P (Products, SingleModuleDocuments,
                          ::testing::ValuesIn (productsWith ([] (const Product& p)
                                                             { return p.row.aModeDocument != nullptr; })),
                          productName);

} // namespace single_module_graph_tests
