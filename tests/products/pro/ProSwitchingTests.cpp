// Korvo Pro's own reactions: solo, enables and the Dynamics amounts switch module graphs, trims set
// the module trims, the tone routing moves the Tone module under a faded change, and the Max
// character loads a clipper document at once.

#include "dsp/Waveshaper.h"
#include "modules/ModuleGraphs.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/GraphDump.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace pro_switching_tests
{

using namespace testing_support;

namespace
{

// A Korvo Pro processor as a host first creates it, initialised with its message-thread work run,
// but never prepared to play, so every check below reads graph state without audio flowing.
struct Pro
{
    Pro()
    {
        processor->init();
        // Draining after init lets posted start-up work finish, so start-up states such as the
        // Dynamics stages switched off at zero amount are in place before any test sets a
        // parameter.
        drainMessages();
    }

    // Takes the value in the parameter's own units (dB, mode or routing number) and converts it
    // through the parameter's range; set ("SaturateTrim", 12) lands on +12 dB. It never drains
    // messages, so a check right after it sees only what the change did at once.
    void set (const char* id, float plainValue)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameterState()->getParameter (id));
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // A graph that cannot be found records a failure and counts as running, so a renamed graph
    // fails the test rather than passing silently.
    bool bypassed (const char* graphName)
    {
        auto* graph = ModuleGraphs::findNodeOfKind<kwfx::Graph> (processor->getRootGraph(), graphName);
        EXPECT_NE (graph, nullptr) << graphName;
        return graph != nullptr && graph->getGraphBypass().get();
    }

    std::unique_ptr<TelvarPluginProcessor> processor = std::make_unique<TelvarPluginProcessor>();
};

// Each case's running string has one digit per entry here, in this order: eight graphs, with the
// compressor and Max modules contributing two each.
const char* const moduleGraphs[] = {
    "saturateModule.graph",  "CompressorModule.graph",    "CompressorModule.sidechainGraph",
    "TransientModule.graph", "ToneModule.graph",          "SfxModule.graph",
    "MaxModule.graph",       "MaxModule.softClipperGraph"};
} // namespace

TEST (ProSwitching, SoloEnablesAndDynamicsAmountsDecideWhichGraphsRun)
{
    struct Case
    {
        const char* why;
        int solo;             // 0 none, 1..5 the module
        const char* disabled; // an Enable switched off, or null
        float comp, sidechain;
        const char* running; // the graphs not bypassed, in moduleGraphs order as 0/1
    };

    // Example: "solo Dynamics at comp 0" gives "00110000": solo bypasses every other module, comp
    // 0 bypasses the compressor graph, while the sidechain graph (amount 0.5) and the transient
    // graph keep running.
    const Case cases[] = {
        {"everything on", 0, nullptr, 0.5f, 0.5f, "11111111"},
        {"comp at 0 switches only the compressor stage", 0, nullptr, 0.0f, 0.5f, "10111111"},
        {"sidechain amount below 0.01 switches only the ducking stage", 0, nullptr, 0.5f, 0.009f, "11011111"},
        {"solo Tone", 3, nullptr, 0.5f, 0.5f, "00001000"},
        {"solo Max runs both Max graphs", 5, nullptr, 0.5f, 0.5f, "00000011"},
        {"solo Dynamics with Dynamics disabled runs nothing", 2, "DynamicsEnable", 0.5f, 0.5f, "00000000"},
        {"Mod disabled", 0, "ModEnable", 0.5f, 0.5f, "11111011"},
        {"solo Dynamics at comp 0 keeps the transient stage", 2, nullptr, 0.0f, 0.5f, "00110000"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // A fresh instance per case, so one case's solo or disabled switch cannot carry over into
        // the next.
        Pro pro;
        pro.set ("paramComp", c.comp);
        pro.set ("paramSidechainAmount", c.sidechain);
        pro.set ("paramSolo", static_cast<float> (c.solo));
        if (c.disabled != nullptr)
            pro.set (c.disabled, 0.0f);

        for (size_t g = 0; g < std::size (moduleGraphs); ++g)
            EXPECT_EQ (pro.bypassed (moduleGraphs[g]), c.running[g] == '0') << moduleGraphs[g];
    }
}

TEST (ProSwitching, AFreshInstanceStartsWithTheDynamicsStagesOffAtZeroAmount)
{
    // Comp and sidechain amount default to 0: the start-up pass switches both stages off.
    Pro pro;
    EXPECT_TRUE (pro.bypassed ("CompressorModule.graph"));
    EXPECT_TRUE (pro.bypassed ("CompressorModule.sidechainGraph"));
    EXPECT_FALSE (pro.bypassed ("TransientModule.graph"));
    EXPECT_FALSE (pro.bypassed ("saturateModule.graph"));
}

TEST (ProSwitching, TrimsSetTheModuleTrimGains)
{
    Pro pro;
    const char* const trims[] = {"SaturateTrim", "DynamicsTrim", "ToneTrim", "ModTrim", "MaxTrim"};

    for (int module = 0; module < TelvarPluginProcessor::numModules; ++module)
    {
        // moduleTrimGains follows the order of trims[], so trims[module] is the control that
        // drives this gain.
        auto* gain = pro.processor->moduleTrimGains[static_cast<size_t> (module)];
        ASSERT_NE (gain, nullptr) << trims[module];

        for (const auto decibels : {12.0f, -6.0f, 0.0f})
        {
            pro.set (trims[module], decibels);
            // No drain between set and check: the trim must reach the gain at once. 12 dB gives
            // 10^0.6 ≈ 3.981, -6 dB ≈ 0.501, 0 dB exactly 1.
            EXPECT_NEAR (gain->getGainParameter().get(), std::pow (10.0f, decibels / 20.0f), 1e-4f) << trims[module];
        }
    }
}

TEST (ProSwitching, ToneRoutingMovesTheToneModuleBetweenTheThreePlaces)
{
    Pro pro;
    auto& root = pro.processor->getRootGraph();

    // Each routing: the two links through Tone, and the links it leaves whole.
    struct Case
    {
        int routing;
        const char* toneIn;
        const char* toneOut;
    };

    // The sequence 0, 2, 1, 2, 0 moves Tone into each place from another and back again, so stale
    // links left by any move would show.
    const Case cases[] = {{0, "inputMeter", "saturateModule.graph"},
                          {2, "MaxModule.graph", "CompressorModule.sidechainGraph"},
                          {1, "TransientModule.graph", "SfxModule.graph"},
                          {2, "MaxModule.graph", "CompressorModule.sidechainGraph"},
                          {0, "inputMeter", "saturateModule.graph"}};

    // splitLinks[i] is the direct link that routing i replaces by putting Tone between its two
    // ends; only the current routing's link may be missing.
    const juce::StringArray splitLinks{"inputMeter:0 -> saturateModule.graph:0",
                                       "TransientModule.graph:0 -> SfxModule.graph:0",
                                       "MaxModule.graph:0 -> CompressorModule.sidechainGraph:0"};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.routing);
        pro.set ("paramToneRouting", static_cast<float> (c.routing));
        drainMessages(); // no audio flows: the faded change runs on the message thread at once

        EXPECT_EQ (pro.processor->currentToneRouting, c.routing);
        const auto links = describeConnections (root);
        EXPECT_TRUE (links.contains (juce::String (c.toneIn) + ":0 -> ToneModule.graph:0"));
        EXPECT_TRUE (links.contains (juce::String ("ToneModule.graph:0 -> ") + c.toneOut + ":0"));

        // Exactly two links touch Tone; a connection left over from the previous place would raise
        // the count.
        int toneLinks = 0;
        for (const auto& link : links)
            toneLinks += link.contains ("ToneModule.graph") ? 1 : 0;
        EXPECT_EQ (toneLinks, 2);

        for (int place = 0; place < 3; ++place)
            EXPECT_EQ (links.contains (splitLinks[place]), place != c.routing) << splitLinks[place];
    }
}

TEST (ProSwitching, ASecondQueuedRoutingChangeFindsTheRoutingInPlace)
{
    Pro pro;
    pro.set ("paramToneRouting", 0.0f);
    pro.set ("paramToneRouting", 0.0f);
    const auto before = describeConnections (pro.processor->getRootGraph());
    drainMessages();
    const auto after = describeConnections (pro.processor->getRootGraph());

    EXPECT_EQ (pro.processor->currentToneRouting, 0);
    // The two queued changes had not run before draining, and the fresh instance's routing is not
    // 0, so the connections had to change; the second change then found Tone already at 0.
    EXPECT_NE (before, after);
    // Calling the update with the routing already in place is the same situation as a further
    // queued change.
    pro.processor->updateToneRouting(); // already in place: nothing moves
    EXPECT_EQ (describeConnections (pro.processor->getRootGraph()), after);
}

TEST (ProSwitching, MaxCharacterLoadsItsClipperDocumentAtOnce)
{
    Pro pro;
    auto* clipper = ModuleGraphs::findNodeOfKind<kwfx::Waveshaper> (pro.processor->getRootGraph(), "softClipper");
    ASSERT_NE (clipper, nullptr);

    // Start-up loads "Off".
    EXPECT_EQ (clipper->getTypeParameter().getIndex(), kwfx::Waveshaper::off);

    // Indexed by character: 0 Off, 1 Soft and 2 Hard map to off, arctan and hardClip.
    const int expected[] = {kwfx::Waveshaper::off, kwfx::Waveshaper::arctan, kwfx::Waveshaper::hardClip};
    // The order 1, 2, 0, 2 covers a change to every character, including back to Off, each read
    // with no drain.
    for (const auto character : {1, 2, 0, 2})
    {
        pro.set ("paramMaxCharacter", static_cast<float> (character));
        EXPECT_EQ (clipper->getTypeParameter().getIndex(), expected[character]) << character;
    }
}

} // namespace pro_switching_tests
