// What every single-module product's graph must be, as a table over the products: the shell's chain
// around its module, with the tags the documents address, the members that lead into it and the host
// gains reaching their nodes; its module built node for node as Korvo
// Pro builds it in every mode; the start-up documents in their order, and a
// mode's document on the module's nodes only; and its editor opening at its base size over its own
// pictures.

#include "dsp/GainNodes.h"
#include "modules/ModuleGraphs.h"
#include "products/comp/CompTestSupport.h"
#include "products/max/MaxTestSupport.h"
#include "products/mod/ModTestSupport.h"
#include "products/sat/SatTestSupport.h"
#include "products/tone/ToneTestSupport.h"
#include "products/transient/TransientTestSupport.h"
#include "support/FakeCatalogue.h"
#include "support/GraphDump.h"
#include "support/StartUpLogging.h"
#include "support/TestHelpers.h"
#include "ui/GraphicsResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace single_module_graph_tests
{

using namespace testing_support;

namespace
{
/** A product that logs its start-up, and where it logs. */
struct LoggedProduct
{
    std::unique_ptr<DulpAudioProcessor> processor;
    juce::StringArray* log;
};

template <typename Processor> LoggedProduct loggingStartUp (AssetCatalogue catalogue, std::vector<juce::String> nodes)
{
    auto processor = std::make_unique<StartUpLogging<Processor>> (catalogue, std::move (nodes));
    auto* log = &processor->log;
    return {std::move (processor), log};
}

/** A mode change and the log it leaves, sorted. */
struct ModeStep
{
    float mode;
    juce::StringArray log;
};

/** A picture the registry must serve after the editor opened: its frame's size, and its grid where
    given (0: not checked). */
struct Picture
{
    const char* key;
    juce::Point<int> frame;
    int columns = 0, rows = 0;
};

/** The shell's nodes as the product's members hold them for the editor. */
struct ShellNodes
{
    kwfx::Processor *inputMeter, *outputMeter;
    kwfx::Gain *inputGain, *outputGain;
};

using Members = std::vector<std::pair<kwfx::Processor*, const char*>>;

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
    // The module's members the editor and the product read, and the names of the nodes they must be.
    Members (*members) (DulpAudioProcessor&);

    // The shell's chain: the module's graphs in signal order, the root's input channels and wiring,
    // the tag every node of the module answers to and how many nodes the module has.
    juce::StringArray moduleGraphs;
    int inputChannels;
    juce::StringArray connections;
    const char* moduleTag;
    int moduleNodes;
    const char* modeID; // null: no modes
    const char* proModeID;
    int modes;

    // Node for node: the controls both products are set to, the stages compared, and how many lines
    // the first stage's description has at the least.
    PlainSettings controls;
    std::vector<const char*> stages;
    int leastLines;

    // The start-up: the catalogue it reads, the nodes watched, how many reactions run, and what
    // the mode changes after it load. Empty: the product's own tests check it.
    std::vector<std::pair<std::string, std::string>> documents;
    std::function<LoggedProduct (AssetCatalogue, std::vector<juce::String>)> logged;
    std::vector<juce::String> watched;
    int reactions;
    std::vector<ModeStep> modeSteps;

    // Its start-up document and one mode's, loaded by hand; null: the product's own tests check what
    // they reach.
    const char* globalDocument;
    const char* aModeDocument;

    // The editor: its base size, its background and pictures, and pictures of other products it
    // must not serve.
    int width, height;
    const char* background;
    std::vector<Picture> pictures;
    std::vector<const char*> foreign;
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

// The start-up documents: each names nodes of the other tag too, which it must not reach, and Korvo
// Pro's documents of the same mode are there, and must not be the ones loaded.
const Product products[] = {
    {"Comp",
     [] { return makeComp(); },
     shellNodesOf<CompProcessor>,
     [] (DulpAudioProcessor& p) -> Members
     {
         auto& module = dynamic_cast<CompProcessor&> (p).compressorModule;
         return {{module.graph, "CompressorModule.graph"}, {module.sidechainGraph, "CompressorModule.sidechainGraph"}};
     },
     {"CompressorModule.graph", "CompressorModule.sidechainGraph"},
     4, // main input, then the sidechain, which reaches only the ducking stage
     {"CompressorModule.graph:0 -> CompressorModule.sidechainGraph:0",
      "CompressorModule.sidechainGraph:0 -> outputGain:0", "in:0 -> inputGain:0",
      "in:2 -> CompressorModule.sidechainGraph:2", "inputGain:0 -> inputMeter:0",
      "inputMeter:0 -> CompressorModule.graph:0", "outputGain:0 -> outputMeter:0", "outputMeter:0 -> out:0"},
     "Dynamics",
     // Two graphs; per compressor a lookahead, two side filters and the compressor; the meter
     // multiplier, the meter and the trim; the ducking compressor, its key gain and two meters.
     2 + 2 * 4 + 3 + 4,
     "paramDynMode",
     "DynamicsMode",
     6,
     {{"paramComp", 0.6f}, {"paramCompColor", 1.5f}, {"paramSidechainAmount", 0.7f}},
     {"CompressorModule.graph", "CompressorModule.sidechainGraph"},
     80,
     {
         {"KorvoComp_OptoX.xml", startUpDocument ("Dynamics", {"compressorA", "inputMeter"})},
         {"KorvoComp_Vintage.xml", startUpDocument ("Dynamics", {"sidechainCompressor"})},
         {"KorvoComp_Global_onLoad.xml", startUpDocument ("Global", {"inputMeter", "outputMeter", "compressorA"})},
         {"KorvoPro_Global_onLoad.xml", startUpDocument ("Global", {"inputMeter"})},
         {"KorvoPro_Dyn_OptoX.xml", startUpDocument ("Dynamics", {"sidechainCompressor"})},
     },
     loggingStartUp<CompProcessor>,
     {"inputMeter", "outputMeter", "compressorA", "sidechainCompressor"},
     7,
     {{1.0f, {"preset sidechainCompressor", "reaction 3 with a value"}}},
     nullptr,
     nullptr,
     900,
     400,
     "comp-background",
     {{"knob", {160, 160}, 2}, {"ind-prev-mode", {9, 18}}},
     {"pro-background"}},
    {"Max",
     [] { return makeMax(); },
     shellNodesOf<MaxProcessor>,
     [] (DulpAudioProcessor& p) -> Members
     {
         auto& module = dynamic_cast<MaxProcessor&> (p).maxModule;
         return {{module.graph, "MaxModule.graph"}, {module.softClipperGraph, "MaxModule.softClipperGraph"}};
     },
     {"MaxModule.graph", "MaxModule.softClipperGraph"},
     2,
     {"MaxModule.graph:0 -> MaxModule.softClipperGraph:0", "MaxModule.softClipperGraph:0 -> outputGain:0",
      "in:0 -> inputGain:0", "inputGain:0 -> inputMeter:0", "inputMeter:0 -> MaxModule.graph:0",
      "outputGain:0 -> outputMeter:0", "outputMeter:0 -> out:0"},
     "Max",
     // The module graph, multibandGraph, crossover, 3 bands, mixer, 6 meters, 2 limiters, trim, the
     // clipper graph and the clipper.
     18,
     "paramMaxMode",
     "MaxMode",
     5,
     {},
     {}, // with the clip characters: Korvo Max's own tests
     0,
     {},
     {},
     {},
     0,
     {},
     nullptr,
     nullptr,
     900,
     400,
     "max-background",
     {{"pro-multi-slider", {}, 2}, {"max-button", {50, 37}}},
     {"pro-background"}},
    {"Mod",
     [] { return makeMod(); },
     shellNodesOf<SfxProcessor>,
     [] (DulpAudioProcessor& p) -> Members
     {
         auto& module = dynamic_cast<SfxProcessor&> (p).sfxModule;
         return {{module.graph, "SfxModule.graph"},
                 {module.modOscilloscopeParameters, "modOscilloscopeParameters"},
                 {module.sfxTrimGain, "sfxTrimGain"},
                 {module.pitchDrifter, "pitchDrifter"}};
     },
     {"SfxModule.graph"},
     2,
     {"SfxModule.graph:0 -> outputGain:0", "in:0 -> inputGain:0", "inputGain:0 -> inputMeter:0",
      "inputMeter:0 -> SfxModule.graph:0", "outputGain:0 -> outputMeter:0", "outputMeter:0 -> out:0"},
     "Sfx", // not "Mod"
     // The module graph, the paths' graph and its dry gain, five path graphs with 6, 4, 3, 3 and 4
     // nodes, the drifter, the trim and the wave display's node.
     1 + 2 + 5 + 6 + 4 + 3 + 3 + 4 + 3,
     "paramSfxMode",
     "ModMode",
     5,
     {{"paramMod", 0.3f}, {"paramDepth", -0.6f}, {"paramDrift", 0.8f}, {"paramAnalog", 0.2f}},
     {"SfxModule.graph"},
     150,
     {
         {"KorvoMod_JChorus.xml", startUpDocument ("Sfx", {"SfxModule.graph", "inputMeter"})},
         {"KorvoMod_Phaser.xml", startUpDocument ("Sfx", {"phaser"})},
         {"KorvoMod_Thick.xml", startUpDocument ("Sfx", {"chorus"})},
         {"KorvoMod_Global_onLoad.xml", startUpDocument ("Global", {"inputMeter", "outputMeter", "SfxModule.graph"})},
         {"KorvoPro_Global_onLoad.xml", startUpDocument ("Global", {"inputMeter"})},
         {"KorvoPro_Mod_JChorus.xml", startUpDocument ("Sfx", {"chorus"})},
     },
     loggingStartUp<SfxProcessor>,
     {"inputMeter", "outputMeter", "SfxModule.graph", "chorus", "phaser"},
     8,
     // "M Phaser" loads the document without the "M"; "Thick" its own.
     {{3.0f, {"preset phaser", "reaction 3 with a value"}}, {2.0f, {"preset chorus", "reaction 3 with a value"}}},
     "KorvoMod_Global_onLoad",
     "KorvoMod_Phaser",
     900,
     400,
     "mod-background",
     {{"pro-knob", {105, 105}}, {"mod-tweak-knob", {50, 50}}, {"ind-mod-mode-04", {134, 22}}},
     {"pro-background", "tone-background"}},
    {"Sat",
     [] { return makeSat(); },
     shellNodesOf<SaturateProcessor>,
     [] (DulpAudioProcessor& p) -> Members
     {
         auto& module = dynamic_cast<SaturateProcessor&> (p).saturateModule;
         return {{module.graph, "saturateModule.graph"},
                 {module.multiWaveshaper, "multiWaveshaper"},
                 {module.saturationGainReductionCalculator, "saturationGainReductionCalculator"},
                 {module.satInputMeter, "satInputMeter"},
                 {module.saturationMeter, "saturationMeter"},
                 {module.toneFilter[0], "toneFilter[0]"},
                 {module.toneFilter[1], "toneFilter[1]"},
                 {module.satTrimGain, "satTrimGain"}};
     },
     {"saturateModule.graph"},
     2,
     {"in:0 -> inputGain:0", "inputGain:0 -> inputMeter:0", "inputMeter:0 -> saturateModule.graph:0",
      "outputGain:0 -> outputMeter:0", "outputMeter:0 -> out:0", "saturateModule.graph:0 -> outputGain:0"},
     "Saturate", // the three waveshapers too
     11,
     "paramSatMode",
     "SaturateMode",
     6,
     {},
     {"saturateModule.graph"},
     60,
     {
         {"KorvoSat_NStrip.xml", startUpDocument ("Saturate", {"saturateModule.graph", "inputMeter"})},
         {"KorvoSat_AStrip.xml", startUpDocument ("Saturate", {"saturationMeter"})},
         {"KorvoSat_Global_onLoad.xml",
          startUpDocument ("Global", {"inputMeter", "outputMeter", "saturateModule.graph"})},
         {"KorvoPro_Global_onLoad.xml", startUpDocument ("Global", {"inputMeter"})},
         {"KorvoPro_Sat_NStrip.xml", startUpDocument ("Saturate", {"saturationMeter"})},
     },
     loggingStartUp<SaturateProcessor>,
     {"inputMeter", "outputMeter", "saturateModule.graph", "saturationMeter"},
     6,
     {{1.0f, {"preset saturationMeter", "reaction 3 with a value"}}},
     nullptr,
     nullptr,
     900,
     400,
     "sat-background",
     {{"sat-char-slider", {45, 110}, 0, 128}, {"pro-sat-slider", {150, 250}}},
     {"pro-background", "tone-background"}},
    {"Tone",
     [] { return makeTone(); },
     shellNodesOf<ToneProcessor>,
     [] (DulpAudioProcessor& p) -> Members {
         return {{dynamic_cast<ToneProcessor&> (p).toneModule.graph, "ToneModule.graph"}};
     },
     {"ToneModule.graph"},
     2,
     {"ToneModule.graph:0 -> outputGain:0", "in:0 -> inputGain:0", "inputGain:0 -> inputMeter:0",
      "inputMeter:0 -> ToneModule.graph:0", "outputGain:0 -> outputMeter:0", "outputMeter:0 -> out:0"},
     "Tone",
     // The module graph, 2 pre-filters, toneGraph, 10 bands, analyser, exciter graph, gain, 2 filters,
     // 3 compressors, trim.
     23,
     "paramToneMode",
     "ToneMode",
     6,
     {},
     {"ToneModule.graph"},
     150,
     {
         {"KorvoTone_Clean.xml", startUpDocument ("Tone", {"ToneModule.graph", "inputMeter"})},
         {"KorvoTone_Present.xml", startUpDocument ("Tone", {"eqBand[3]"})},
         {"KorvoTone_Global_onLoad.xml", startUpDocument ("Global", {"inputMeter", "outputMeter", "ToneModule.graph"})},
         {"KorvoPro_Global_onLoad.xml", startUpDocument ("Global", {"inputMeter"})},
     },
     loggingStartUp<ToneProcessor>,
     {"inputMeter", "outputMeter", "ToneModule.graph", "eqBand[3]"},
     19,
     {{1.0f, {"preset eqBand[3]", "reaction 3 with a value"}}},
     "KorvoTone_Global_onLoad",
     "KorvoTone_Blue",
     789,
     620,
     "tone-background",
     {{"trim", {21, 21}, 4}},
     {"pro-background"}},
    {"Transient",
     [] { return makeTransient(); },
     shellNodesOf<TransientProcessor>,
     [] (DulpAudioProcessor& p) -> Members
     {
         auto& module = dynamic_cast<TransientProcessor&> (p).transientModule;
         return {{module.graph, "TransientModule.graph"},
                 {module.transientShaper, "transientShaper"},
                 {module.transientDisplayParams, "transientDisplayParams"},
                 {module.transientTrimGain, "transientTrimGain"}};
     },
     {"TransientModule.graph"},
     2,
     {"TransientModule.graph:0 -> outputGain:0", "in:0 -> inputGain:0", "inputGain:0 -> inputMeter:0",
      "inputMeter:0 -> TransientModule.graph:0", "outputGain:0 -> outputMeter:0", "outputMeter:0 -> out:0"},
     "Dynamics", // as the two documents address the stage
     4,          // the stage's graph, shaper, display parameters, trim
     nullptr,
     nullptr,
     0,
     {},
     {}, // without modes: Korvo Transient's own tests
     0,
     {},
     {},
     {},
     0,
     {},
     nullptr,
     nullptr,
     789,
     400,
     "transient-background",
     {{"knob-bipolar", {160, 160}}, {"tweak-knob", {50, 50}}, {"trim", {21, 21}}},
     {"tone-background"}},
};

std::vector<Product> productsWith (bool (*has) (const Product&))
{
    std::vector<Product> rows;
    for (const auto& product : products)
        if (has (product))
            rows.push_back (product);
    return rows;
}

std::string productName (const ::testing::TestParamInfo<Product>& info)
{
    return std::string ("Korvo") + info.param.name;
}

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
    EXPECT_EQ (root.getTotalNumInputChannels(), product.inputChannels);
    auto children = juce::StringArray ({"inputGain", "inputMeter", "outputGain", "outputMeter"});
    children.addArray (product.moduleGraphs);
    EXPECT_EQ (childNames (root), children);
    EXPECT_EQ (describeConnections (root), product.connections);

    // The shell's nodes and the module's members, as the editor reads them, are the nodes of those
    // names.
    const auto shell = product.shell (*processor);
    EXPECT_EQ (shell.inputMeter, &nodeNamed (*processor, "inputMeter"));
    EXPECT_EQ (shell.outputMeter, &nodeNamed (*processor, "outputMeter"));
    EXPECT_EQ (shell.inputGain, &nodeNamed (*processor, "inputGain"));
    EXPECT_EQ (shell.outputGain, &nodeNamed (*processor, "outputGain"));
    for (const auto& [member, name] : product.members (*processor))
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
        const auto inModule = product.moduleGraphs.contains (child->getName());
        child->forEachContainedProcessor (
            [&] (kwfx::Processor& node)
            {
                EXPECT_EQ (node.getTag(), inModule ? product.moduleTag : "Global") << node.getName();
                moduleNodes += inModule ? 1 : 0;
            });
    }
    EXPECT_EQ (moduleNodes, product.moduleNodes);
}

TEST_P (SingleModuleStages, AreKorvoProsNodeForNodeInEveryMode)
{
    // The same builder, the same documents, mapper sources of the same IDs: names, classes, tags,
    // construction values, parameters, mappers and wiring with its channel offsets all agree, with
    // the controls moved too.
    const auto& product = GetParam();
    auto single = product.make();
    auto pro = makePro();
    for (const auto& [id, plain] : product.controls)
    {
        setPlain (*single, id, plain);
        setPlain (*pro, id, plain);
    }

    // From the last mode back to the first, so every mode is a change.
    for (int mode = product.modes - 1; mode >= 0; --mode)
    {
        SCOPED_TRACE (mode);
        setPlain (*single, product.modeID, static_cast<float> (mode));
        setPlain (*pro, product.proModeID, static_cast<float> (mode));
        drainMessages();

        for (const auto* stage : product.stages)
        {
            SCOPED_TRACE (stage);
            const auto tree = treeOf (*single, stage);
            EXPECT_EQ (tree, treeOf (*pro, stage));
            if (stage == product.stages.front())
                EXPECT_GT (juce::StringArray::fromLines (tree).size(), product.leastLines);
        }
    }
}

TEST_P (SingleModuleStartUp, LoadsTheGlobalDocumentThenTheFirstModesThenRunsEveryReaction)
{
    const auto& product = GetParam();
    const FakeCatalogue catalogue (product.documents);
    auto logged = product.logged (catalogue.get(), product.watched);
    logged.processor->init();
    auto& log = *logged.log;

    // The global document on the meters and the module, then the first mode's on the module.
    juce::StringArray expected{"preset inputMeter", "preset outputMeter", "preset " + product.watched[2]};
    for (int index = 0; index < product.reactions; ++index)
        expected.add ("reaction " + juce::String (index));
    EXPECT_EQ (log, expected);

    // A mode change loads that mode's document, on the module's nodes only, and the processor's own
    // reaction changes nothing.
    for (const auto& step : product.modeSteps)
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
    const auto* module = product.stages.front();
    const auto moduleBefore = treeOf (*single, module);
    const auto metersBefore = treeOf (*single, "inputMeter");

    auto* global = single->getBackgroundPresetXml (product.globalDocument);
    ASSERT_NE (global, nullptr);
    EXPECT_EQ (global->getStringAttribute ("tag"), "Global");

    // Meter settings the global document puts back, and the module it leaves alone.
    auto* release = nodeParameter (*single, "inputMeter", "release");
    ASSERT_NE (release, nullptr);
    release->setValueNotifyingHost (0.0f);
    single->loadBackgroundPreset (product.globalDocument, {});
    EXPECT_EQ (treeOf (*single, "inputMeter"), metersBefore);
    EXPECT_EQ (treeOf (*single, module), moduleBefore);

    // A mode document changes the module's nodes and never the meters.
    release->setValueNotifyingHost (0.0f);
    const auto metersMoved = treeOf (*single, "inputMeter");
    single->loadBackgroundPreset (product.aModeDocument, {});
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
    for (const auto& picture : product.pictures)
    {
        SCOPED_TRACE (picture.key);
        if (!picture.frame.isOrigin())
            EXPECT_EQ (registry.getSpriteBounds (picture.key), picture.frame);
        if (picture.columns > 0)
            EXPECT_EQ (registry.getSpriteSheetInfo (picture.key).columns, picture.columns);
        if (picture.rows > 0)
            EXPECT_EQ (registry.getSpriteSheetInfo (picture.key).rows, picture.rows);
    }
    for (const auto* key : product.foreign)
        EXPECT_FALSE (registry.hasKey (key)) << key;

    editor.reset();
    EXPECT_EQ (processor->getActiveEditor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P (Products, SingleModuleGraph, ::testing::ValuesIn (products), productName);

INSTANTIATE_TEST_SUITE_P (Products, SingleModuleStages,
                          ::testing::ValuesIn (productsWith ([] (const Product& p) { return !p.stages.empty(); })),
                          productName);

INSTANTIATE_TEST_SUITE_P (Products, SingleModuleStartUp,
                          ::testing::ValuesIn (productsWith ([] (const Product& p) { return !p.documents.empty(); })),
                          productName);

INSTANTIATE_TEST_SUITE_P (Products, SingleModuleDocuments,
                          ::testing::ValuesIn (productsWith ([] (const Product& p)
                                                             { return p.aModeDocument != nullptr; })),
                          productName);

} // namespace single_module_graph_tests
