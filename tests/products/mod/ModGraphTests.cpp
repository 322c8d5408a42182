// Korvo Mod's graph: the shell's chain around Korvo Pro's Mod module, the five modes and what the Mod
// control does to the paths.

#include "dsp/GainNodes.h"
#include "products/mod/ModTestSupport.h"
#include "support/GraphDump.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace mod_graph_tests
{

using namespace testing_support;

namespace
{
/** The node parameter's value reads as the text, through the parameter's own parser. */
void expectReads (DulpAudioProcessor& processor, const char* node, const char* id, const char* text)
{
    // Compares normalised values rather than texts, so the check does not depend on how the
    // parameter rounds its display: chorus depth "reads 1.77" means getValue() is within 1e-6 of
    // what getValueForText ("1.77") parses to.
    auto* parameter = nodeParameter (nodeNamed (processor, node), id);
    // An ASSERT in this void helper returns from the helper only, so a missing parameter is never
    // dereferenced below, and the calling test carries on.
    ASSERT_NE (parameter, nullptr) << node << " " << id;
    EXPECT_NEAR (parameter->getValue(), parameter->getValueForText (text), 1.0e-6f) << node << " " << id << " " << text;
}
} // namespace

//==============================================================================

TEST (ModGraph, EachModeSwitchesThePathsAndSetsTheValuesOfItsDocument)
{
    // The paths each mode runs (the others muted and bypassed), and the fixed values that tell the
    // modes apart.
    struct ModeCase
    {
        // Name of the background preset the mode loads, looked up again below through
        // getBackgroundPresetXml.
        const char* document;
        // Which of the five graphs the mode runs; a graph that is not running must be both muted
        // and bypassed.
        bool widener, saturation, chorus, phaser, telephone;
        const char* chorusDepth;
        const char* chorusDelay;
        // Telephone filter bypass states; only Retro runs both filters, and J Chorus runs the
        // low-pass alone.
        bool telephoneLPFBypassed, telephoneHPFBypassed;
    };
    // Rows are in mode order, because cases[mode] is indexed by the value written to paramSfxMode;
    // for example, 4 is Retro.
    const ModeCase cases[] = {
        {"KorvoMod_JChorus", false, false, true, false, true, "1.77", "17.20", false, true},
        {"KorvoMod_Doubler", true, false, false, false, true, "1.77", "17.20", true, true},
        {"KorvoMod_Thick", false, false, true, false, true, "4.05", "17.20", true, true},
        {"KorvoMod_Phaser", false, false, false, true, true, "1.77", "17.20", true, true},
        {"KorvoMod_Retro", false, false, true, false, true, "2.33", "1.36", false, false},
    };

    auto mod = makeMod();
    // The meters' node trees are captured before any mode is set, so every later comparison is
    // against the untouched state.
    const auto metersBefore = describeNodeTree (nodeNamed (*mod, "inputMeter")).joinIntoString ("\n") +
                              describeNodeTree (nodeNamed (*mod, "outputMeter")).joinIntoString ("\n");

    // From the last mode back to the first, so every mode is a change.
    for (int mode = 4; mode >= 0; --mode)
    {
        const auto& c = cases[mode];
        SCOPED_TRACE (c.document);
        // Modes run 4 down to 0 after makeMod, so each write here moves the choice to a new value.
        // The message drain lets the mode's document be applied before the graph is read.
        setPlain (*mod, "paramSfxMode", static_cast<float> (mode));
        drainMessages();

        const std::pair<kwfx::Graph*, bool> paths[] = {{mod->sfxModule.widenerGraph, c.widener},
                                                       {mod->sfxModule.saturationGraph, c.saturation},
                                                       {mod->sfxModule.chorusGraph, c.chorus},
                                                       {mod->sfxModule.phaserGraph, c.phaser},
                                                       {mod->sfxModule.telephoneGraph, c.telephone}};
        for (const auto& [graph, runs] : paths)
        {
            // For example, Doubler (mode 1) expects the widener graph to be unmuted and
            // unbypassed, and the other four graphs to be muted and bypassed.
            EXPECT_EQ (testing_support::parameterWithID<juce::AudioParameterBool> (*graph, "mute").get(), !runs)
                << graph->getName();
            EXPECT_EQ (graph->getGraphBypass().get(), !runs) << graph->getName();
        }

        // Thick differs from the others only in chorus depth (4.05), and Retro in depth 2.33 and
        // delay 1.36.
        expectReads (*mod, "chorus", "depth", c.chorusDepth);
        expectReads (*mod, "chorus", "delay", c.chorusDelay);
        EXPECT_EQ (mod->sfxModule.telephoneLPF->getBypassSwitch().get(), c.telephoneLPFBypassed);
        EXPECT_EQ (mod->sfxModule.telephoneHPF->getBypassSwitch().get(), c.telephoneHPFBypassed);

        // Retro alone lets Depth move the telephone high-pass.
        auto* cutoff = nodeParameter (*mod->sfxModule.telephoneHPF, "cutoff");
        ASSERT_NE (cutoff, nullptr);
        // The mapper is looked up by the cutoff's parameter index; it must exist at mode 4 and be
        // null at every other mode.
        EXPECT_EQ (mod->sfxModule.telephoneHPF->getParamMapper (cutoff->getParameterIndex()) != nullptr, mode == 4);

        // The document applied is the one the mode names, and no mode touches the meters.
        auto* xml = mod->getBackgroundPresetXml (c.document);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("tag"), "Sfx");
        // The tag and the count of 28 child elements pin the document's shape.
        EXPECT_EQ (xml->getNumChildElements(), 28);
        EXPECT_EQ (describeNodeTree (nodeNamed (*mod, "inputMeter")).joinIntoString ("\n") +
                       describeNodeTree (nodeNamed (*mod, "outputMeter")).joinIntoString ("\n"),
                   metersBefore);
    }
}

TEST (ModGraph, ModAtZeroSilencesEveryWetPathAndAtOneTakesTheDryPathToMinus100Decibels)
{
    // The levels whose mappers start at minus infinity, found in each document; the Mod module has
    // these five.
    const juce::String minusInfinity = "-" + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
    const std::set<juce::String> expectedSilent{"widenerLevel", "saturationLevel", "chorusLevel", "phaserOutputGain",
                                                "telephoneWet"};
    auto mod = makeMod();

    for (int mode = 0; mode < 5; ++mode)
    {
        SCOPED_TRACE (mode);
        setPlain (*mod, "paramSfxMode", static_cast<float> (mode));
        setPlain (*mod, "paramMod", 0.0f);
        drainMessages();

        // The document is found through the mode table rather than a literal name, so the levels
        // found below come from the document this mode actually names.
        auto* xml = mod->getBackgroundPresetXml (mod->modeManager->modes[mode].backgroundPresetName);
        ASSERT_NE (xml, nullptr);
        std::set<juce::String> silent;
        // Each Processor's Parameters are scanned for a ConfigurableParamMapper whose min equals
        // minusInfinity. The Processor's name then picks the node, which must be a kwfx::Gain
        // reading exactly 0 while Mod is at 0.
        for (auto* element : xml->getChildWithTagNameIterator ("Processor"))
            for (auto* setting : element->getChildWithTagNameIterator ("Parameter"))
                if (auto* mapping = setting->getChildByName ("ConfigurableParamMapper");
                    mapping != nullptr && mapping->getStringAttribute ("min") == minusInfinity)
                {
                    const auto name = element->getStringAttribute ("name");
                    silent.insert (name);
                    auto* gain = dynamic_cast<kwfx::Gain*> (&nodeNamed (*mod, name));
                    ASSERT_NE (gain, nullptr) << name;
                    EXPECT_EQ (gain->getGainParameter().get(), 0.0f) << name << " at Mod 0";
                }
        // Set equality fails on a level that is missing from the documents as well as on an extra
        // one.
        EXPECT_EQ (silent, expectedSilent);
        // At Mod 0 the dry path's gain, in dB, stays at 0 within 1e-4.
        EXPECT_NEAR (mod->sfxModule.sfxDryPath->getGainParameter().get(), 0.0f, 1.0e-4f) << "dB at Mod 0";

        setPlain (*mod, "paramMod", 1.0f);
        drainMessages();
        // At Mod 1 the dry path falls to -100 dB and each wet level rises above 0.
        EXPECT_NEAR (mod->sfxModule.sfxDryPath->getGainParameter().get(), -100.0f, 1.0e-3f) << "dB at Mod 1";
        for (const auto& name : expectedSilent)
            EXPECT_GT (dynamic_cast<kwfx::Gain&> (nodeNamed (*mod, name)).getGainParameter().get(), 0.0f)
                << name << " at Mod 1";
    }
}

} // namespace mod_graph_tests
