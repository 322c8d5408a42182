// Korvo Transient's graph: the shell's chain around Korvo Pro's transient stage, built node for node
// as Korvo Pro builds it; the two start-up documents and nothing else, the detector settings they
// leave, and where the two controls drive the shaper and the display at the ends of their travel.

#include "products/transient/TransientTestSupport.h"
#include "support/FakeCatalogue.h"
#include "support/GraphDump.h"
#include "support/StartUpLogging.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace transient_graph_tests
{

using namespace testing_support;

namespace
{
const char* const dynamicsModes[] = {"Opto X", "Vintage", "FET", "Solid", "Glue", "Satin"};

double dB (double decibels) { return std::pow (10.0, decibels / 20.0); }

/** The transient stage's dump without the display node's lines, which are this product's own. */
juce::String stageWithoutDisplay (kwfx::Graph& stage)
{
    juce::StringArray lines;
    for (const auto& line : describeNodeTree (stage))
        if (!line.startsWith ("transientDisplayParams "))
            lines.add (line);
    return lines.joinIntoString ("\n");
}
} // namespace

TEST (TransientGraph, TheStageRunsTheShaperThenAUnityTrimWithTheDisplaysNodeAside)
{
    auto transient = makeTransient();

    // The display's node takes no part in the audio.
    auto& stage = *transient->transientModule.graph;
    EXPECT_EQ (stage.getName(), "TransientModule.graph");
    EXPECT_EQ (childNames (stage),
               juce::StringArray ({"transientShaper", "transientDisplayParams", "transientTrimGain"}));
    EXPECT_EQ (describeConnections (stage),
               juce::StringArray ({"in:0 -> transientShaper:0", "transientShaper:0 -> transientTrimGain:0",
                                   "transientTrimGain:0 -> out:0"}));
    EXPECT_EQ (transient->transientModule.transientShaper->samplesSinceTrigger.load(),
               kwfx::TransientShaper::noTransientSeen);

    // Nothing names the trim: it stays at unity, up to +24 dB.
    auto& trim = transient->transientModule.transientTrimGain->getGainParameter();
    EXPECT_EQ (trim.get(), 1.0f);
    EXPECT_NEAR (trim.getNormalisableRange().end, std::pow (10.0f, 1.2f), 1.0e-3f);
}

TEST (TransientGraph, TheTransientStageIsKorvoProsNodeForNode)
{
    {
        // As built, before any document: names, classes, construction values, wiring.
        const FakeCatalogue noDocuments ({});
        auto transient = std::make_unique<TransientProcessor> (noDocuments.get());
        transient->init();
        auto pro = std::make_unique<TelvarPluginProcessor> (noDocuments.get());
        pro->init();

        const auto ours = describeNodeTree (*transient->transientModule.graph);
        EXPECT_GT (ours.size(), 30);
        EXPECT_EQ (ours.joinIntoString ("\n"), describeNodeTree (*pro->transientModule.graph).joinIntoString ("\n"));
    }

    // After start-up, in every Dynamics mode of Korvo Pro: the same detector values, mappers and fade
    // time (the texts differ, "16.00000" against "16"); only the display's section is this product's.
    auto transient = makeTransient();
    auto pro = makeInitialised<TelvarPluginProcessor>();
    const auto ours = stageWithoutDisplay (*transient->transientModule.graph);
    EXPECT_TRUE (ours.contains ("paramAttackGain") && ours.contains ("<- paramTransient"));

    for (int mode = 5; mode >= 0; --mode)
    {
        SCOPED_TRACE (dynamicsModes[mode]);
        setPlain (*pro, "DynamicsMode", static_cast<float> (mode));
        drainMessages();
        EXPECT_EQ (ours, stageWithoutDisplay (*pro->transientModule.graph));
    }
    EXPECT_NE (describeNodeTree (*transient->transientModule.transientDisplayParams),
               describeNodeTree (proNode (*pro, "transientDisplayParams")));
}

//==============================================================================

TEST (TransientGraph, StartUpLoadsTheGlobalDocumentThenItsOwnThenRunsEveryReactionAndNothingLoadsAgain)
{
    // Each document also names a node of the other tag, which it must not reach; the other products'
    // documents must not be loaded at all.
    const FakeCatalogue catalogue ({
        {"KorvoTransient_Global_onLoad.xml",
         startUpDocument ("Global", {"inputMeter", "outputMeter", "transientShaper"})},
        {"KorvoTransient.xml",
         startUpDocument ("Dynamics", {"TransientModule.graph", "transientShaper", "inputMeter"})},
        {"KorvoPro_Global_onLoad.xml", startUpDocument ("Global", {"outputMeter"})},
        {"KorvoPro_Dyn_FET.xml", startUpDocument ("Dynamics", {"transientDisplayParams"})},
        {"KorvoTone_Clean.xml", startUpDocument ("Dynamics", {"transientDisplayParams"})},
    });
    auto transient = std::make_unique<StartUpLogging<TransientProcessor>> (
        catalogue.get(), std::vector<juce::String>{"inputMeter", "outputMeter", "TransientModule.graph",
                                                   "transientShaper", "transientDisplayParams"});
    transient->init();

    juce::StringArray expected{"preset inputMeter", "preset outputMeter", "preset TransientModule.graph",
                               "preset transientShaper"};
    for (int index = 0; index < 5; ++index)
        expected.add ("reaction " + juce::String (index));
    EXPECT_EQ (transient->log, expected);

    // Moving the controls, restoring a state or loading a preset sets host parameters only.
    transient->log.clear();
    setPlain (*transient, "paramTransient", 0.5f);
    const auto saved = transient->getStateXml (DulpAudioProcessor::hostState);
    const auto preset = transient->getStateXml (DulpAudioProcessor::presetFile);
    setPlain (*transient, "paramTransientShape", -0.5f);
    transient->setStateXml (*saved, DulpAudioProcessor::hostState);
    setPlain (*transient, "paramTransientShape", -0.5f);
    transient->setStateXml (*preset, DulpAudioProcessor::presetFile);
    drainMessages();
    for (const auto& line : transient->log)
        EXPECT_TRUE (line.startsWith ("reaction ")) << line;
    EXPECT_TRUE (transient->log.contains ("reaction 3 with a value"));

    transient.reset();
}

TEST (TransientGraph, AfterStartUpTheShaperHoldsTheDocumentsDetectorSettingsAsKorvoProDoes)
{
    auto transient = makeTransient();
    auto& shaper = *transient->transientModule.transientShaper;

    struct Setting
    {
        const char* id;
        double plain; // the construction default differs from each
    };
    const Setting settings[] = {
        {"paramFastAttack", 0.01},
        {"paramFastRelease", 16.0},
        {"paramSlowAttack", 9.99999},
        {"paramSlowRelease", 43.0},
        {"paramDetectionThreshold", dB (10.0)},
    };

    auto pro = makeInitialised<TelvarPluginProcessor>();
    for (int mode = 0; mode < 6; ++mode)
    {
        SCOPED_TRACE (dynamicsModes[mode]);
        setPlain (*pro, "DynamicsMode", static_cast<float> (mode));
        drainMessages();
        auto& proShaper = proNode (*pro, "transientShaper");

        for (const auto& setting : settings)
        {
            auto* parameter = nodeParameter (shaper, setting.id);
            ASSERT_NE (parameter, nullptr) << setting.id;
            EXPECT_NE (parameter->getDefaultValue(), parameter->getValue()) << setting.id;
            EXPECT_NEAR (plainValueOf (*parameter), setting.plain, 1.0e-5 * std::max (1.0, setting.plain))
                << setting.id;
            EXPECT_EQ (plainValueOf (*parameter), plainValueOf (*nodeParameter (proShaper, setting.id))) << setting.id;
            EXPECT_EQ (shaper.getParamMapper (parameter->getParameterIndex()), nullptr) << setting.id << " is fixed";
        }
    }

    // The stage fades its bypass over 1 ms.
    auto* fadeTime = nodeParameter (*transient->transientModule.graph, "fadeTime");
    ASSERT_NE (fadeTime, nullptr);
    EXPECT_NEAR (plainValueOf (*fadeTime), 1.0f, 1.0e-6f);
}

TEST (TransientGraph, TheControlsDriveTheShaperAndTheDisplayToTheEndsOfTheirMappers)
{
    struct Target
    {
        const char* node;
        const char* id;
        double plain;
    };
    struct Case
    {
        const char* what;
        float transient, shape;
        std::vector<Target> targets;
    };
    // The ends are the documents' mapper ends; the marker's opacity is (4 (x - 0.5)^2)^0.478 of the
    // normalised Transient x: 1 at either end, 0 at the centre.
    const Case cases[] = {
        {"Transient at -1",
         -1.0f,
         0.0f,
         {{"transientShaper", "paramAttackGain", dB (-10.0)},
          {"transientShaper", "paramSustainGain", dB (12.0)},
          {"transientShaper", "paramSmoothing", 0.37},
          {"transientDisplayParams", "paramCircleOpacity", 1.0}}},
        {"Transient at +1",
         1.0f,
         0.0f,
         {{"transientShaper", "paramAttackGain", dB (16.0)},
          {"transientShaper", "paramSustainGain", dB (-9.23)},
          {"transientShaper", "paramSmoothing", 1.21},
          {"transientDisplayParams", "paramCircleOpacity", 1.0}}},
        {"Shape at -1",
         0.0f,
         -1.0f,
         {{"transientShaper", "paramAttackSpeed", 48.05117},
          {"transientShaper", "paramSustainSpeed", 508.57593},
          {"transientDisplayParams", "paramEnvTime", 0.22}}},
        {"Shape at +1",
         0.0f,
         1.0f,
         {{"transientShaper", "paramAttackSpeed", 21.47396},
          {"transientShaper", "paramSustainSpeed", 5.97921},
          {"transientDisplayParams", "paramEnvTime", 0.82}}},
        {"both at 0: the marker is hidden", 0.0f, 0.0f, {{"transientDisplayParams", "paramCircleOpacity", 0.0}}},
    };

    auto transient = makeTransient();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // From the other end first, so every target moves.
        setPlain (*transient, "paramTransient", c.transient == 0.0f ? 1.0f : -c.transient);
        setPlain (*transient, "paramTransientShape", c.shape == 0.0f ? 1.0f : -c.shape);
        setPlain (*transient, "paramTransient", c.transient);
        setPlain (*transient, "paramTransientShape", c.shape);

        for (const auto& target : c.targets)
        {
            auto* node = ModuleGraphs::findNode (transient->getRootGraph(), target.node);
            ASSERT_NE (node, nullptr);
            auto* parameter = nodeParameter (*node, target.id);
            ASSERT_NE (parameter, nullptr) << target.id;
            EXPECT_NE (node->getParamMapper (parameter->getParameterIndex()), nullptr) << target.id;
            EXPECT_NEAR (plainValueOf (*parameter), target.plain, 1.0e-4 * std::max (1.0, target.plain)) << target.id;
        }
    }
}

} // namespace transient_graph_tests
