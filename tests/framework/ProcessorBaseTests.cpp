/*
 * Checks the processor base through a TestProduct built by makeProduct. Each test may pass a
 * callback that builds the root graph and, for the preset index, an in-memory asset catalogue. The
 * test then reads what the product recorded, such as its hook calls, parameter counts and node
 * counters, or what the base class answers to host calls. Tests of posted calls and the watchdog
 * pump the message loop with pumpUntil, because those results arrive asynchronously.
 */
#include "support/TestHelpers.h"
#include "support/TestProduct.h"

#include <gtest/gtest.h>

namespace processor_base_tests
{

using namespace testing_support;

namespace
{
// A catalogue as the binary-data generator lays it out: resource names, source file names and a
// look-up by name.
const char goodA[] = R"(<BackgroundPreset tag="Sat"><Processor name="x"/></BackgroundPreset>)";
// Its file name, modeA.xml, is the same as goodA's and it comes second in catalogue order, so the
// index must keep goodA's tag "Sat" and not "Other".
const char duplicateA[] = R"(<BackgroundPreset tag="Other"/>)";
// Well-formed XML whose root is not BackgroundPreset, so it must not be indexed.
const char notAPreset[] = R"(<Something tag="Sat"/>)";
// The root element is never closed, so parsing fails and nothing is indexed.
const char broken[] = R"(<BackgroundPreset tag="Sat">)";
// Four bytes that are not XML, matching the size given for knob_png below.
const char notXml[] = "\x89PNG";

// Six resource names against five look-up entries: "empty_xml" has no entry, so lookUp gives it no
// data.
const char* const resourceNames[] = {"modeA_xml", "modeA_xml2", "other_xml", "broken_xml", "knob_png", "empty_xml"};
// Parallel to resourceNames by position. Entries 0 and 1 share a file name, which sets up the
// first-one-wins case.
const char* const fileNames[] = {"modeA.xml", "modeA.xml", "other.xml", "broken.xml", "knob.png", "empty.xml"};

// Finds a resource by its resource name. It returns a pointer to static data and sets size to its
// byte count, or returns nullptr and sets size to 0 for an unknown name.
const char* lookUp (const char* name, int& size)
{
    struct Entry
    {
        const char* name;
        const char* data;
        int size;
    };

    // The sizes drop each literal's terminating null, so the reader sees exactly the document's
    // bytes.
    static const Entry entries[] = {
        {"modeA_xml", goodA, int (sizeof (goodA) - 1)},
        {"modeA_xml2", duplicateA, int (sizeof (duplicateA) - 1)},
        {"other_xml", notAPreset, int (sizeof (notAPreset) - 1)},
        {"broken_xml", broken, int (sizeof (broken) - 1)},
        {"knob_png", notXml, 4},
    };

    // Linear scan with strcmp; the first matching name wins.
    for (const auto& e : entries)
        if (std::strcmp (e.name, name) == 0)
        {
            size = e.size;
            return e.data;
        }

    size = 0;
    return nullptr;
}

// The count of 6 matches the length of both name arrays.
const AssetCatalogue testCatalogue{6, resourceNames, fileNames, &lookUp};
} // namespace

TEST (ProcessorBase, InitRunsProductHooksInOrderWithWhatEachNeeds)
{
    // The builder puts one CountingGain between the graph's input and output on channel 0, so the
    // graph has a node that must know its owner.
    auto p = makeProduct (false,
                          [] (TestProduct& product)
                          {
                              auto* node = new CountingGain();
                              auto& g = product.getRootGraph();
                              const auto id = g.addNodeToGraph (node);
                              g.addConnectionToGraph (g.getInputNodeID(), id, 0, 0);
                              g.addConnectionToGraph (id, g.getOutputNodeID(), 0, 0);
                          });

    const std::vector<juce::String> expected{"setupParameters", "setupGraph", "loadInitialBackgroundPreset"};
    EXPECT_EQ (p->calls, expected) << "the start-up preset's parameter change must not reach the product";
    EXPECT_EQ (p->parametersAtSetupGraph, 2) << "host parameters exist before the graph is built";
    EXPECT_TRUE (p->childrenOwnedAtLoad) << "every node knows its owner before start-up presets load";
    // The root graph points back at the processor that owns it.
    EXPECT_EQ (p->getRootGraph().getPluginProcessor(), p.get());

    // After init the processor listens to its parameters.
    p->level->setValueNotifyingHost (0.75f);
    // The notification is checked straight after the call, with no message loop pumped, so it is
    // expected to arrive synchronously.
    EXPECT_EQ (p->calls.back(), "parameterValueChanged");
}

TEST (ProcessorBase, GlobalEnableIsFirstParameterAndOn)
{
    // Both bus layouts are checked, because a sidechain must not push the global enable from index
    // 0.
    for (bool sidechain : {false, true})
    {
        auto p = makeProduct (sidechain);
        auto* first = p->getParameters()[0];
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first, p->getGlobalEnable());
        EXPECT_EQ (p->getGlobalEnable()->getParameterID(), "globalEnable");
        EXPECT_EQ (p->getGlobalEnable()->getName (100), "Global Enable");
        EXPECT_TRUE (p->getGlobalEnable()->get());
        // The sidechain doubles the input channels, from 2 to 4.
        EXPECT_EQ (p->getRootGraph().getTotalNumInputChannels(), sidechain ? 4 : 2);
    }
}

TEST (ProcessorBase, IndexesOnlyWellFormedBackgroundPresetsFirstNameWins)
{
    const juce::XmlElement* foundWhileBuildingTheGraph = nullptr;
    auto p = makeProduct (
        false,
        [&foundWhileBuildingTheGraph] (TestProduct& product)
        {
            // This query runs inside the graph builder, during init. A non-null answer equal to
            // the later one shows the index was complete before the graph was built.
            foundWhileBuildingTheGraph = product.getBackgroundPresetXml ("modeA");
            // The builder still has to build a graph, so it hands off to the plain pass-through
            // builder.
            TestProduct::passThrough (product);
        },
        testCatalogue);

    ASSERT_NE (p->getBackgroundPresetXml ("modeA"), nullptr);
    EXPECT_EQ (p->getBackgroundPresetXml ("modeA")->getStringAttribute ("tag"), "Sat")
        << "first in catalogue order wins";
    EXPECT_EQ (foundWhileBuildingTheGraph, p->getBackgroundPresetXml ("modeA"))
        << "the index is complete before the graph is built";

    // These fail in turn: a wrong root element, a parse error, non-XML bytes, a resource with no
    // data, a file name with its extension, and the empty name.
    for (auto* missing : {"other", "broken", "knob", "empty", "modeA.xml", ""})
        EXPECT_EQ (p->getBackgroundPresetXml (missing), nullptr) << missing;
}

TEST (ProcessorBase, TrivialHostAnswers)
{
    auto p = makeProduct();
    EXPECT_EQ (p->getName(), "Korvo Test");
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (p->getProgramName (0), "Default") << "an unnamed program fails the VST3 validator";
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_FALSE (p->isMidiEffect());
    EXPECT_TRUE (p->hasEditor());
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
}

TEST (ProcessorBase, HostQuirks)
{
    CountingGain* node = nullptr;
    // The node is added without connections; only its release count matters here.
    auto builder = [&node] (TestProduct& product)
    {
        node = new CountingGain();
        product.getRootGraph().addNodeToGraph (node);
    };

    {
        auto p = makeProduct (false, builder);
        // The graph is prepared first, so releaseResources has something to release.
        p->prepareToPlay (44100.0, 512);
        p->setHostType (juce::PluginHostType::FruityLoops);
        p->releaseResources();
        EXPECT_EQ (node->releases, 0) << "FL Studio: the graph stays prepared";

        // Under any other host type the same call does reach the node.
        p->setHostType (juce::PluginHostType::UnknownHost);
        p->releaseResources();
        EXPECT_EQ (node->releases, 1);
    }

    {
        auto p = makeProduct (false, builder);
        p->setHostType (juce::PluginHostType::AdobeAudition);
        // Asking for realtime is overridden for this host type.
        p->setNonRealtime (false);
        EXPECT_TRUE (p->isNonRealtime()) << "Audition is always treated as offline";
        // tick is called directly, without the timer; under this host type the stall counter must
        // stay at 0.
        for (int i = 0; i < 10; ++i)
            p->tick();
        EXPECT_EQ (p->getStallCounter(), 0);
    }
}

TEST (ProcessorBase, OfflineRenderingReachesTheNodesOnEveryChange)
{
    CountingGain* node = nullptr;
    auto p = makeProduct (false,
                          [&node] (TestProduct& product)
                          {
                              node = new CountingGain();
                              product.getRootGraph().addNodeToGraph (node);
                          });

    // Hosts say it before every block, repeats included; each change still reaches the nodes.
    for (const bool offline : {true, true, false, false, true})
    {
        p->setNonRealtime (offline);
        EXPECT_EQ (p->isNonRealtime(), offline);
        // The node's own flag must follow every call, not only the first change.
        EXPECT_EQ (node->isNonRealtime(), offline);
    }
}

TEST (ProcessorBase, WatchdogTicksEvery25Milliseconds)
{
    auto p = makeProduct();
    p->prepareToPlay (44100.0, 512);
    // The counter reaching 3 within 2000 ms shows that the watchdog timer started on prepareToPlay
    // and kept firing.
    EXPECT_TRUE (pumpUntil ([&] { return p->getStallCounter() >= 3; }, 2000));
}

TEST (ProcessorBase, PostedCallsAreDroppedOnceTheProcessorIsGone)
{
    int ran = 0;
    {
        auto p = makeProduct();
        DulpAudioProcessor* base = p.get();
        callAsyncSafe (base, [&ran] { ++ran; });
        callDelayedSafe (10, base, [&ran] { ++ran; });
    }
    // A call delayed longer fires after the 10 ms one: once it has run, the dropped calls had their turn.
    bool later = false;
    // Queued after the 10 ms call, so by the time it runs, the dropped calls have had their
    // chance.
    juce::Timer::callAfterDelay (20, [&later] { later = true; });
    ASSERT_TRUE (pumpUntil ([&] { return later; }));
    EXPECT_EQ (ran, 0);

    // The same two calls posted to a live processor must both run, which shows the drop above came
    // from destruction.
    auto p = makeProduct();
    DulpAudioProcessor* base = p.get();
    callAsyncSafe (base, [&ran] { ++ran; });
    callDelayedSafe (10, base, [&ran] { ++ran; });
    EXPECT_TRUE (pumpUntil ([&] { return ran == 2; }, 2000));
}

} // namespace processor_base_tests
