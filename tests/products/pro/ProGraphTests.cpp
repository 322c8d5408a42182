// Korvo Pro's signal chain: which nodes the root graph holds, how they are joined, which module
// each node answers to, where the sidechain goes, and what a fresh instance loads at start-up.

#include "editor/ResizableEditor.h"
#include "modules/ModuleGraphs.h"
#include "products/ProductTestSupport.h"
#include "products/pro/TelvarPluginEditor.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/FakeCatalogue.h"
#include "support/GraphDump.h"
#include "support/StartUpLogging.h"
#include "support/TestHelpers.h"
#include "support/TestProduct.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

namespace pro_graph_tests
{

using namespace testing_support;

namespace
{
/** Stereo main input, output and sidechain, prepared, past the fade-in every preparation starts with. */
void prepareWithSidechain (TelvarPluginProcessor& pro, bool sidechainEnabled, int blockSize)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (sidechainEnabled ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (pro.setBusesLayout (layout));

    pro.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> silence (4, blockSize);
    juce::MidiBuffer midi;
    while (pro.getRootGraph().isFading())
    {
        silence.clear();
        pro.processBlock (silence, midi);
    }
}
} // namespace

TEST (ProGraph, RootGraphJoinsTheModulesInTheDesignedOrder)
{
    auto pro = makePro();
    auto& root = pro->getRootGraph();

    EXPECT_EQ (root.getName(), "graph");
    EXPECT_EQ (
        childNames (root),
        juce::StringArray ({"inputGain", "inputMeter", "outputGain", "outputMeter", "saturateModule.graph",
                            "CompressorModule.graph", "CompressorModule.sidechainGraph", "TransientModule.graph",
                            "ToneModule.graph", "SfxModule.graph", "MaxModule.graph", "MaxModule.softClipperGraph"}));

    // Default routing "Post Dyn": input gain and meter, Saturate, compressor, transient shaper,
    // Tone, Mod, Max, the ducking stage keyed by the sidechain, the clipper, output gain and meter.
    juce::StringArray expected{
        "in:0 -> inputGain:0",
        "inputGain:0 -> inputMeter:0",
        "inputMeter:0 -> saturateModule.graph:0",
        "saturateModule.graph:0 -> CompressorModule.graph:0",
        "CompressorModule.graph:0 -> TransientModule.graph:0",
        "TransientModule.graph:0 -> ToneModule.graph:0",
        "ToneModule.graph:0 -> SfxModule.graph:0",
        "SfxModule.graph:0 -> MaxModule.graph:0",
        "MaxModule.graph:0 -> CompressorModule.sidechainGraph:0",
        "CompressorModule.sidechainGraph:0 -> MaxModule.softClipperGraph:0",
        "MaxModule.softClipperGraph:0 -> outputGain:0",
        "outputGain:0 -> outputMeter:0",
        "outputMeter:0 -> out:0",
        "in:2 -> CompressorModule.sidechainGraph:2",
    };
    expected.sort (false);
    EXPECT_EQ (describeConnections (root), expected);
    EXPECT_EQ (pro->currentToneRouting, 1);
}

TEST (ProGraph, EveryNodeAnswersToItsModuleTag)
{
    auto pro = makePro();
    auto& root = pro->getRootGraph();

    struct Case
    {
        const char* graph;
        const char* tag;
        int module;
    };

    // Mod's nodes answer to "Sfx", not to the module's name.
    const Case cases[] = {
        {"saturateModule.graph", "Saturate", 0},
        {"CompressorModule.graph", "Dynamics", 1},
        {"CompressorModule.sidechainGraph", "Dynamics", 1},
        {"TransientModule.graph", "Dynamics", 1},
        {"ToneModule.graph", "Tone", 2},
        {"SfxModule.graph", "Sfx", 3},
        {"MaxModule.graph", "Max", 4},
        {"MaxModule.softClipperGraph", "Max", 4},
    };

    for (const auto& c : cases)
    {
        auto* graph = ModuleGraphs::findNodeOfKind<kwfx::Graph> (root, c.graph);
        ASSERT_NE (graph, nullptr) << c.graph;
        graph->forEachContainedProcessor ([&] (kwfx::Processor& node)
                                          { EXPECT_EQ (node.getTag(), c.tag) << node.getName() << " in " << c.graph; });
        EXPECT_TRUE (pro->moduleProcessors[static_cast<size_t> (c.module)].contains (graph)) << c.graph;
    }

    // Only the root graph and its own four nodes are "Global".
    juce::StringArray global;
    root.forEachProcessorWithTag ("Global", [&] (kwfx::Processor& node) { global.add (node.getName()); });
    EXPECT_EQ (global, juce::StringArray ({"graph", "inputGain", "inputMeter", "outputGain", "outputMeter"}));

    // Each module's switchable parts, in order.
    const juce::StringArray parts[] = {
        {"saturateModule.graph"},
        {"CompressorModule.graph", "CompressorModule.sidechainGraph", "TransientModule.graph"},
        {"ToneModule.graph"},
        {"SfxModule.graph"},
        {"MaxModule.graph", "MaxModule.softClipperGraph"},
    };
    for (size_t module = 0; module < std::size (parts); ++module)
    {
        juce::StringArray names;
        for (auto* graph : pro->moduleProcessors[module])
            names.add (graph->getName());
        EXPECT_EQ (names, parts[module]) << "module " << module;
    }
}

TEST (ProGraph, TrimGainsAreTheModulesOwnTrimNodes)
{
    auto pro = makePro();

    // The Dynamics trim acts at the end of the transient stage, never inside the compressor stage.
    const char* const trimNames[] = {"satTrimGain", "transientTrimGain", "toneTrimGain", "sfxTrimGain", "maxTrimGain"};

    for (int module = 0; module < TelvarPluginProcessor::numModules; ++module)
    {
        const auto* expected = ModuleGraphs::findNodeOfKind<kwfx::Gain> (pro->getRootGraph(), trimNames[module]);
        EXPECT_EQ (pro->moduleTrimGains[static_cast<size_t> (module)], expected) << trimNames[module];

        // A module's trim node sits inside one of that module's own graphs.
        if (expected != nullptr)
        {
            bool inside = false;
            for (auto* graph : pro->moduleProcessors[static_cast<size_t> (module)])
                inside = inside || ModuleGraphs::findNode (*graph, trimNames[module]) == expected;
            EXPECT_TRUE (inside) << trimNames[module];
        }
    }
}

TEST (ProGraph, BusesAreStereoInputOutputAndASidechainTheHostMustEnable)
{
    auto pro = makePro();
    ASSERT_EQ (pro->getBusCount (true), 2);
    ASSERT_EQ (pro->getBusCount (false), 1);

    struct Case
    {
        bool isInput;
        int index;
        const char* name;
        bool enabledAfterConstruction;
    };

    const Case cases[] = {
        {true, 0, "Input", true},
        {false, 0, "Output", true},
        {true, 1, "Sidechain", false},
    };

    for (const auto& c : cases)
    {
        auto* bus = pro->getBus (c.isInput, c.index);
        ASSERT_NE (bus, nullptr) << c.name;
        EXPECT_EQ (bus->getName(), c.name);
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo()) << c.name;
        EXPECT_EQ (bus->isEnabled(), c.enabledAfterConstruction) << c.name;
    }
}

TEST (ProGraph, SidechainKeysTheDuckingStageOnlyWhenTheHostFeedsIt)
{
    struct Case
    {
        bool sidechainEnabled;
        float keyLeft, keyRight; // what the ducking stage's second bus receives
        const char* why;
    };

    const Case cases[] = {
        {true, 0.3f, 0.4f, "the host's sidechain channels reach the ducking stage's key"},
        {false, 0.0f, 0.0f, "an inactive sidechain bus keys the ducking stage with silence"},
    };

    for (const auto& c : cases)
    {
        auto pro = makePro();
        pro->getParameterState()->getParameter ("paramSidechainAmount")->setValueNotifyingHost (1.0f);

        // A probe on the ducking stage's inputs, beside whatever the module builds there.
        auto* duckingGraph = pro->compModule.sidechainGraph;
        auto* probe = new ProbeNode();
        const auto probeID = duckingGraph->addNodeToGraph (probe);
        duckingGraph->addConnectionToGraph (duckingGraph->getInputNodeID(), probeID, 0, 0);
        duckingGraph->addConnectionToGraph (duckingGraph->getInputNodeID(), probeID, 2, 2);

        prepareWithSidechain (*pro, c.sidechainEnabled, 64);

        // Host channels: main silent, sidechain (when active) 0.3 and 0.4.
        juce::AudioBuffer<float> buffer (4, 64);
        buffer.clear();
        juce::FloatVectorOperations::fill (buffer.getWritePointer (2), 0.3f, 64);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (3), 0.4f, 64);
        juce::MidiBuffer midi;
        pro->processBlock (buffer, midi);

        EXPECT_EQ (probe->lastInput.getSample (2, 7), c.keyLeft) << c.why;
        EXPECT_EQ (probe->lastInput.getSample (3, 7), c.keyRight) << c.why;

        // The key shapes the main signal but is never heard itself.
        EXPECT_EQ (buffer.getMagnitude (0, 0, 64), 0.0f) << c.why;
        EXPECT_EQ (buffer.getMagnitude (1, 0, 64), 0.0f) << c.why;
    }
}

namespace
{
//==============================================================================
// Start-up: a catalogue whose documents each touch one module graph, so the order in which they
// arrive shows.

std::string meterDocument()
{
    // The Global document also names a module graph, which it must not reach.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BackgroundPreset tag=\"Global\">\n"
           "  <Processor name=\"inputMeter\"><Parameter id=\"release\" value=\"200\"/></Processor>\n"
           "  <Processor name=\"outputMeter\"><Parameter id=\"release\" value=\"200\"/></Processor>\n"
           "  <Processor name=\"saturateModule.graph\"><Parameter id=\"fadeTime\" value=\"2\"/></Processor>\n"
           "</BackgroundPreset>\n";
}

std::vector<std::pair<std::string, std::string>> startUpDocuments()
{
    return {
        {"KorvoPro_Dyn_OptoX.xml", startUpDocument ("Dynamics", {"TransientModule.graph", "CompressorModule.graph"})},
        {"KorvoPro_Dyn_Vintage.xml", startUpDocument ("Dynamics", {"CompressorModule.graph"})},
        {"KorvoPro_Max_OTT.xml", startUpDocument ("Max", {"MaxModule.graph", "MaxModule.softClipperGraph"})},
        {"KorvoPro_Mod_JChorus.xml", startUpDocument ("Sfx", {"SfxModule.graph"})},
        {"KorvoPro_Mod_TaggedMod.xml", startUpDocument ("Mod", {"SfxModule.graph"})},
        {"KorvoPro_Sat_AStrip.xml", startUpDocument ("Saturate", {"saturateModule.graph"})},
        {"KorvoPro_Sat_NStrip.xml", startUpDocument ("Saturate", {"saturateModule.graph"})},
        {"KorvoPro_Tone_Clean.xml", startUpDocument ("Tone", {"ToneModule.graph"})},
        {"KorvoPro_Global_onLoad.xml", meterDocument()},
    };
}
} // namespace

TEST (ProGraph, StartUpLoadsTheGlobalPresetThenEachModulesFirstModeThenRunsEveryReaction)
{
    const FakeCatalogue catalogue (startUpDocuments());
    auto pro = std::make_unique<StartUpLogging<TelvarPluginProcessor>> (
        catalogue.get(),
        std::vector<juce::String>{"inputMeter", "outputMeter", "saturateModule.graph", "CompressorModule.graph",
                                  "CompressorModule.sidechainGraph", "TransientModule.graph", "ToneModule.graph",
                                  "SfxModule.graph", "MaxModule.graph", "MaxModule.softClipperGraph"});
    pro->init();

    juce::StringArray expected{"preset inputMeter",
                               "preset outputMeter",
                               "preset saturateModule.graph",
                               "preset CompressorModule.graph",
                               "preset TransientModule.graph",
                               "preset ToneModule.graph",
                               "preset SfxModule.graph",
                               "preset MaxModule.graph",
                               "preset MaxModule.softClipperGraph"};
    for (int index = 0; index < pro->getParameters().size(); ++index)
        expected.add ("reaction " + juce::String (index));

    EXPECT_EQ (pro->log, expected);

    // A document addressed to "Mod" reaches nothing: Mod's nodes answer to "Sfx".
    pro->log.clear();
    pro->loadBackgroundPreset ("KorvoPro_Mod_TaggedMod", {});
    EXPECT_TRUE (pro->log.isEmpty()) << pro->log.joinIntoString (", ");

    pro.reset();
}

TEST (ProGraph, FreshInstanceMetersCarryTheStartUpPreset)
{
    auto pro = makePro();
    ASSERT_NE (pro->getBackgroundPresetXml ("KorvoPro_Global_onLoad"), nullptr);

    struct Case
    {
        const char* id;
        float plain;
        float tolerance;
    };

    // Levels are linear gains: 10^(dB / 20). Times in milliseconds.
    const Case cases[] = {
        {"show6dB", 1.0f, 0.0f},
        {"calcMode", 0.0f, 0.0f}, // "Peak"
        {"rmsWindow", 10.0f, 1.0e-3f},
        {"scaleMode", 1.0f, 0.0f}, // "Decibel"
        {"min", std::pow (10.0f, -50.0f / 20.0f), 1.0e-6f},
        {"max", 1.0f, 1.0e-5f},
        {"skew", 1.0f, 1.0e-4f},
        {"attack", 1.0f, 1.0e-3f},
        {"hold", 100.0f, 1.0e-3f},
        {"release", 200.0f, 1.0e-3f},
    };

    for (auto* meter : {pro->inputMeter, pro->outputMeter})
        for (const auto& c : cases)
        {
            juce::RangedAudioParameter* parameter = nullptr;
            for (auto* p : meter->getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged->getParameterID() == c.id)
                    parameter = ranged;

            ASSERT_NE (parameter, nullptr) << c.id;
            const auto plain =
                parameter->convertFrom0to1 (static_cast<juce::AudioProcessorParameter&> (*parameter).getValue());
            EXPECT_NEAR (plain, c.plain, c.tolerance) << meter->getName() << " " << c.id;
        }
}

TEST (ProGraph, OpensItsOwnEditorInTheHostWrapperAtTheBaseSize)
{
    auto pro = makePro();
    std::unique_ptr<juce::AudioProcessorEditor> editor (pro->createEditorIfNeeded());
    auto* host = dynamic_cast<ResizableEditor<TelvarPluginEditor>*> (editor.get());
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (host->getWidth(), 1094);
    EXPECT_EQ (host->getHeight(), 700);
    EXPECT_EQ (host->getEditor().getWidth(), 1094);
    EXPECT_EQ (host->getEditor().getHeight(), 700);
    editor.reset();
    EXPECT_EQ (pro->getActiveEditor(), nullptr);
    GraphicsResource::setSource ({});
}

TEST (ProGraph, CreatingOnAnotherThreadNeedsNoMessageLoop)
{
    // Some hosts create plug-ins on a worker thread while their message thread waits for it; set-up
    // must then never wait for the message thread. The message loop is deliberately not pumped.
    std::promise<void> created;
    auto done = created.get_future();
    std::thread worker (
        [&created]
        {
            auto pro = std::make_unique<TelvarPluginProcessor>();
            pro->init();
            created.set_value();
            juce::MessageManager::callAsync ([p = std::shared_ptr<TelvarPluginProcessor> (std::move (pro))] {});
        });

    {
        // Waiting for the message thread here would never end: the watchdog fails the test then.
        const testing_support::ScopedWatchdog watchdog ("set-up on a worker thread with no message loop");
        done.wait();
    }
    worker.join();

    // The processor is destroyed on the message thread, as hosts do.
    testing_support::drainMessages();
}

} // namespace pro_graph_tests
