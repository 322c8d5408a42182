// Korvo Tone's graph: the shell's chain around Korvo Pro's Tone module; the modes, the pre-filters and
// their half-octave push.

#include "dsp/ConfigurableParamMapper.h"
#include "dsp/GainNodes.h"
#include "dsp/VolumeMeter.h"
#include "modules/ModuleGraphs.h"
#include "products/HostParameterSteps.h"
#include "products/tone/ToneTestSupport.h"
#include "support/GraphDump.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tone_graph_tests
{

using namespace testing_support;

namespace
{
// The names are in mode-choice order, and each one also names its document as "KorvoTone_"
// followed by the name.
const char* const modeNames[] = {"Clean", "Present", "Warm", "Blue", "Tube", "Clarity"};

// A filter that has no display parameter counts as off.
bool isOn (juce::AudioParameterBool* parameter) { return parameter != nullptr && parameter->get(); }
} // namespace

TEST (ToneGraph, TheModulesStateOwnerIsTheProcessor)
{
    auto tone = makeTone();
    EXPECT_EQ (tone->toneModule.stateOwner, tone.get());
}

TEST (ToneGraph, EachModeLoadsItsDocumentIntoTheToneNodesAndLeavesTheFiltersAndMetersAlone)
{
    auto tone = makeTone();
    // The filters and the LPF slope are moved away from their defaults, so a mode load that reset
    // them would show.
    setPlain (*tone, "paramToneLPF", 9000.0f);
    setPlain (*tone, "paramToneHPF", 60.0f);
    setPlain (*tone, "paramToneLPFSlope", 2.0f);
    drainMessages();

    // The meters are compared as text dumps, so any change anywhere in their node trees fails the
    // check at the end.
    const auto metersBefore = describeNodeTree (nodeNamed (*tone, "inputMeter")).joinIntoString ("\n") +
                              describeNodeTree (nodeNamed (*tone, "outputMeter")).joinIntoString ("\n");

    // From the last mode back to the first, so every mode is a change.
    for (int mode = 5; mode >= 0; --mode)
    {
        SCOPED_TRACE (modeNames[mode]);
        setPlain (*tone, "paramToneMode", static_cast<float> (mode));

        auto* document = tone->getBackgroundPresetXml (juce::String ("KorvoTone_") + modeNames[mode]);
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (document->getStringAttribute ("tag"), "Tone");

        // Counts every Parameter element checked; the limit of more than 60 fails a document that
        // loads but sets only a few nodes.
        int checked = 0;
        for (auto* element : document->getChildWithTagNameIterator ("Processor"))
        {
            auto& node = nodeNamed (*tone, element->getStringAttribute ("name"));
            for (auto* setting : element->getChildWithTagNameIterator ("Parameter"))
            {
                const auto id = setting->getStringAttribute ("id");
                auto* parameter = nodeParameter (node, id);
                ASSERT_NE (parameter, nullptr) << node.getName() << " " << id;
                // The mapper is looked up by the parameter's index; a setting with a
                // ConfigurableParamMapper child must have one, and a plain value must have none.
                auto* mapper = node.getParamMapper (parameter->getParameterIndex());

                if (auto* mapping = setting->getChildByName ("ConfigurableParamMapper"))
                {
                    ASSERT_NE (mapper, nullptr) << node.getName() << " " << id;
                    EXPECT_EQ (mapper->getExpressionText(), mapping->getStringAttribute ("sourceId"));
                    // The mapper keeps its ends as the target's normalised values.
                    EXPECT_NEAR (static_cast<float> (mapper->min.getValue()),
                                 parameter->getValueForText (mapping->getStringAttribute ("min")), 1.0e-4f)
                        << node.getName() << " " << id;
                    EXPECT_NEAR (static_cast<float> (mapper->max.getValue()),
                                 parameter->getValueForText (mapping->getStringAttribute ("max")), 1.0e-4f)
                        << node.getName() << " " << id;
                    // The skew is compared after both sides are parsed from text to double.
                    EXPECT_EQ (mapper->skew.toString().getDoubleValue(),
                               mapping->getStringAttribute ("skew").getDoubleValue())
                        << node.getName() << " " << id;
                }
                else
                {
                    EXPECT_EQ (mapper, nullptr) << node.getName() << " " << id;
                    const auto value = setting->getStringAttribute ("value");
                    // A plain setting is given as text and compared through the parameter's own
                    // text-to-value conversion, in normalised units.
                    EXPECT_NEAR (parameter->getValue(), parameter->getValueForText (value), 1.0e-6f)
                        << node.getName() << " " << id << " " << value;
                }
                ++checked;
            }
        }
        EXPECT_GT (checked, 60);

        // No background preset touches the pre-filters or the meters.
        EXPECT_NEAR (plainValueOf (*tone, "paramToneLPF"), 9000.0f, 1.0f);
        EXPECT_NEAR (tone->toneModule.tonePreLPF->getCutoffParameter().get(), 9000.0f, 1.0f);
        EXPECT_NEAR (tone->toneModule.tonePreHPF->getCutoffParameter().get(), 60.0f, 0.1f);
        EXPECT_EQ (tone->toneModule.tonePreLPF->getSlopeParameter()->get(), 24.0f);
        EXPECT_FALSE (tone->toneModule.tonePreLPF->getBypassSwitch().get());
        EXPECT_EQ (describeNodeTree (nodeNamed (*tone, "inputMeter")).joinIntoString ("\n") +
                       describeNodeTree (nodeNamed (*tone, "outputMeter")).joinIntoString ("\n"),
                   metersBefore);
    }

    expectChoosingTheModeAgainRestores (*tone, "paramToneMode", *tone->toneModule.eqBands[6]->getQParameter());
}

TEST (ToneGraph, PreFiltersOpenAtTheEndsOfTheirTravelFollowTheSlopesAndKeepHalfAnOctaveApart)
{
    struct Case
    {
        const char* what;
        // The settings are applied in list order, and that order decides which filter is pushed.
        std::vector<std::pair<const char*, float>> settings; // in order, each drained
        float lpf, hpf;                                      // expected host values after
        bool lpfRuns, hpfRuns;
    };

    // Half an octave is a ratio of √2. HPF 1000 Hz needs the LPF at 1414.2 Hz or more, and LPF
    // 1200 Hz sends the HPF down to 848.5 Hz.
    const float root2 = std::sqrt (2.0f);
    // In the last case the HPF would go down to 14.1 Hz, but it stops at 20 Hz, the bottom of its
    // travel. The LPF therefore ends at 28.3 Hz, and the HPF at that end stays open.
    const Case cases[] = {
        {"defaults: both open", {}, 20000.0f, 20.0f, false, false},
        {"LPF at 19 kHz (normalised above 0.99) stays open",
         {{"paramToneLPF", 19000.0f}},
         19000.0f,
         20.0f,
         false,
         false},
        {"LPF at 18 kHz runs", {{"paramToneLPF", 18000.0f}}, 18000.0f, 20.0f, true, false},
        {"HPF at 21 Hz (normalised below 0.01) stays open", {{"paramToneHPF", 21.0f}}, 20000.0f, 21.0f, false, false},
        {"HPF at 80 Hz runs", {{"paramToneHPF", 80.0f}}, 20000.0f, 80.0f, false, true},
        {"HPF moved to 1 kHz pushes LPF from 1.2 kHz",
         {{"paramToneLPF", 1200.0f}, {"paramToneHPF", 1000.0f}},
         1000.0f * root2,
         1000.0f,
         true,
         true},
        {"LPF moved down to 1.2 kHz pushes HPF from 1 kHz",
         {{"paramToneHPF", 1000.0f}, {"paramToneLPF", 1200.0f}},
         1200.0f,
         1200.0f / root2,
         true,
         true},
        {"LPF dragged to 20 Hz over HPF at 30 Hz",
         {{"paramToneHPF", 30.0f}, {"paramToneLPF", 20.0f}},
         20.0f * root2,
         20.0f,
         true,
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto tone = makeTone();
        for (const auto& [id, plain] : c.settings)
        {
            setPlain (*tone, id, plain);
            // Three turns let a push, and any change it sets off, settle before the values are
            // checked.
            for (int turn = 0; turn < 3; ++turn) // a push may cause one more
                drainMessages();
        }

        auto& module = tone->toneModule;
        EXPECT_NEAR (plainValueOf (*tone, "paramToneLPF"), c.lpf, c.lpf * 1.0e-3f);
        EXPECT_NEAR (plainValueOf (*tone, "paramToneHPF"), c.hpf, c.hpf * 1.0e-3f);
        // Bypass and display must agree: a running filter is shown on the curve, and an open one
        // is not.
        EXPECT_EQ (module.tonePreLPF->getBypassSwitch().get(), !c.lpfRuns);
        EXPECT_EQ (isOn (module.tonePreLPF->getDisplayParameter()), c.lpfRuns) << "shown on the curve";
        EXPECT_EQ (module.tonePreHPF->getBypassSwitch().get(), !c.hpfRuns);
        EXPECT_EQ (isOn (module.tonePreHPF->getDisplayParameter()), c.hpfRuns) << "shown on the curve";
        if (c.lpfRuns)
            EXPECT_NEAR (module.tonePreLPF->getCutoffParameter().get(), c.lpf, c.lpf * 1.0e-3f);
        if (c.hpfRuns)
            EXPECT_NEAR (module.tonePreHPF->getCutoffParameter().get(), c.hpf, c.hpf * 1.0e-3f);
    }

    // Every slope choice reaches its filter.
    auto tone = makeTone();
    // Slope choices 0 to 3 map to 6, 12, 24 and 48 dB/oct.
    const float slopes[] = {6.0f, 12.0f, 24.0f, 48.0f};
    for (int choice = 0; choice < 4; ++choice)
    {
        setPlain (*tone, "paramToneLPFSlope", static_cast<float> (choice));
        // The HPF runs through the choices in reverse, so the two filters never get the same
        // choice in one step.
        setPlain (*tone, "paramToneHPFSlope", static_cast<float> (3 - choice));
        EXPECT_EQ (tone->toneModule.tonePreLPF->getSlopeParameter()->get(), slopes[choice]);
        EXPECT_EQ (tone->toneModule.tonePreHPF->getSlopeParameter()->get(), slopes[3 - choice]);
    }
}

// 1100 Hz is below the 1414 Hz that half an octave over 1000 Hz would need, yet the restore must
// not push either filter.
TEST (ToneGraph, ARestoreWithinHalfAnOctaveKeepsBothFiltersAsSaved)
{
    // A hand-edited preset or another product's state: LPF 1100 Hz over HPF 1000 Hz.
    auto first = makeTone();
    setPlain (*first, "paramToneLPF", 1100.0f);
    setPlain (*first, "paramToneHPF", 1000.0f);
    const auto saved = first->getStateXml (DulpAudioProcessor::hostState);
    // The first instance is destroyed and its messages are delivered before the second one exists.
    first.reset();
    drainMessages();

    auto second = makeTone();
    drainMessages();
    second->setStateXml (*saved, DulpAudioProcessor::hostState);
    for (int turn = 0; turn < 3; ++turn)
        drainMessages();

    EXPECT_NEAR (plainValueOf (*second, "paramToneLPF"), 1100.0f, 0.5f);
    EXPECT_NEAR (plainValueOf (*second, "paramToneHPF"), 1000.0f, 0.5f);
    // The state saved again must be equivalent to what was restored, so nothing was pushed or
    // rounded on the way.
    EXPECT_TRUE (second->getStateXml (DulpAudioProcessor::hostState)->isEquivalentTo (saved.get(), false));
}

TEST (ToneGraph, AirAtZeroSilencesTheExciterInEveryMode)
{
    auto tone = makeTone();
    for (int mode = 0; mode < 6; ++mode)
    {
        setPlain (*tone, "paramToneMode", static_cast<float> (mode));
        setPlain (*tone, "paramExciterGain", 0.5f);
        // Air at 0.5 gives a positive gain in every mode, so the zero check that follows is not
        // passing for trivial reasons.
        EXPECT_GT (tone->toneModule.exciterGain->getGainParameter().get(), 0.0f) << modeNames[mode];
        setPlain (*tone, "paramExciterGain", 0.0f);
        EXPECT_EQ (tone->toneModule.exciterGain->getGainParameter().get(), 0.0f) << modeNames[mode];
        // At exactly zero gain the shown text begins with a minus sign.
        EXPECT_TRUE (tone->toneModule.exciterGain->getGainParameter().getCurrentValueAsText().startsWith ("-"))
            << modeNames[mode];
    }
}

} // namespace tone_graph_tests
