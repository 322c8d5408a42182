// Korvo Sat's graph: the shell's chain around Korvo Pro's Saturate module; the modes and what they set,
// the module display's pictures, the trim that nothing moves, and the saturation meter's side branch.

#include "dsp/ConfigurableParamMapper.h"
#include "editor/ModuleDisplay.h"
#include "framework/TargetedUndoManagerReference.h"
#include "modules/ModuleGraphs.h"
#include "products/HostParameterSteps.h"
#include "products/sat/SatTestSupport.h"
#include "support/GraphDump.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sat_graph_tests
{

using namespace testing_support;

TEST (SatGraph, TheModuleRunsItsSideBranchBesideTheShapedPath)
{
    auto sat = makeSat();

    // The sub-graph in the order its nodes were added; the side branch feeds the calculator the dry
    // input on channels 0-1 and the shaped signal on 2-3, and the meter's output goes nowhere.
    ASSERT_NE (sat->saturateModule.graph, nullptr);
    EXPECT_EQ (childNames (*sat->saturateModule.graph),
               juce::StringArray ({"satInputMeter", "multiWaveshaper", "toneFilter[0]", "toneFilter[1]", "satTrimGain",
                                   "saturationGainReductionCalculator", "saturationMeter"}));
    auto connections = describeConnections (*sat->saturateModule.graph);
    connections.sort (false);
    EXPECT_EQ (connections.joinIntoString ("\n"),
               juce::StringArray ({"in:0 -> satInputMeter:0", "in:0 -> saturationGainReductionCalculator:0",
                                   "multiWaveshaper:0 -> saturationGainReductionCalculator:2",
                                   "multiWaveshaper:0 -> toneFilter[0]:0", "satInputMeter:0 -> multiWaveshaper:0",
                                   "satTrimGain:0 -> out:0", "saturationGainReductionCalculator:0 -> saturationMeter:0",
                                   "toneFilter[0]:0 -> toneFilter[1]:0", "toneFilter[1]:0 -> satTrimGain:0"})
                   .joinIntoString ("\n"));

    // The three waveshapers are the module's nodes, which its documents reach.
    juce::StringArray moduleNodes;
    sat->saturateModule.graph->forEachContainedProcessor ([&] (kwfx::Processor& node)
                                                          { moduleNodes.add (node.getName()); });
    for (const auto* name : {"saturateModule.graph", "multiWaveshaper.processors[0]", "multiWaveshaper.processors[1]",
                             "multiWaveshaper.processors[2]", "saturationMeter"})
        EXPECT_TRUE (moduleNodes.contains (name)) << name;
}

TEST (SatGraph, EachModeSetsItsConfigurationAndFilterAndShowsItsPicture)
{
    struct ModeCase
    {
        const char* configuration;
        float firstFilterCutoff; // Hz
        int picture;             // of the module display's pictures, counted from 1
    };
    // From the mode documents' table: "paramConfiguration" and toneFilter[0]'s "cutoff".
    const ModeCase cases[] = {
        {"Parallel", 119.0f, 1}, {"Parallel", 20.0f, 2}, {"Series", 28.0f, 4},
        {"Series", 32.0f, 5},    {"Parallel", 48.0f, 3}, {"Series", 14200.0f, 6},
    };

    auto sat = makeSat();
    TargetedUndoManagerReference undo;
    ModuleDisplay display (*sat, &undo, *sat->modeManager, nullptr, -1, nullptr, nullptr);
    ASSERT_EQ (display.modeIcons.size(), 6);

    // From the last mode back to the first, so every mode is a change.
    for (int mode = 5; mode >= 0; --mode)
    {
        SCOPED_TRACE (satModeNames[mode]);
        const auto& c = cases[mode];
        setPlain (*sat, "paramSatMode", static_cast<float> (mode));

        EXPECT_EQ (nodeParameter (*sat->saturateModule.multiWaveshaper, "paramConfiguration")->getCurrentValueAsText(),
                   c.configuration);
        EXPECT_NEAR (sat->saturateModule.toneFilter[0]->getCutoffParameter().get(), c.firstFilterCutoff,
                     c.firstFilterCutoff * 2.0e-3f);

        display.updateMode (false);
        for (int icon = 0; icon < 6; ++icon)
            EXPECT_EQ (display.modeIcons[icon]->getAlpha(), icon + 1 == c.picture ? 1.0f : 0.0f)
                << "picture " << icon + 1;
    }

    expectChoosingTheModeAgainRestores (*sat, "paramSatMode", *sat->saturateModule.toneFilter[1]->getQParameter());
}

TEST (SatGraph, TheTrimStaysAtUnityWhateverTheModesAndControlsDo)
{
    auto sat = makeSat();
    const auto& trim = sat->saturateModule.satTrimGain->getGainParameter();
    EXPECT_NEAR (trim.getNormalisableRange().end, std::pow (10.0f, 1.2f), 1.0e-3f);

    for (int mode = 0; mode < 6; ++mode)
        for (const auto saturation : {0.0f, 0.5f, 1.0f})
            for (const auto character : {-1.0f, 0.0f, 1.0f})
            {
                setPlain (*sat, "paramSatMode", static_cast<float> (mode));
                setPlain (*sat, "paramSaturation", saturation);
                setPlain (*sat, "paramSaturationCharacter", character);
                setPlain (*sat, "input_gain", 2.0f);
                ASSERT_EQ (trim.get(), 1.0f) << satModeNames[mode] << " " << saturation << " " << character;
                ASSERT_EQ (sat->saturateModule.satTrimGain->getParamMapper (trim.getParameterIndex()), nullptr);
            }
    drainMessages();
    EXPECT_EQ (trim.get(), 1.0f);
}

TEST (SatGraph, TheCalculatorFeedingTheSaturationMeterDividesDryByShapedTimesTheAdjust)
{
    // The adjust follows Saturation through every mode's mapper: from -0.01 dB at 0 to +20 dB at 1.
    struct Case
    {
        const char* what;
        float dry, shaped;
        float expectedWithoutAdjust; // negative: dry / shaped times the adjust
        bool timesAdjust;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"dry and shaped equal", 0.5f, 0.5f, 1.0f, true},
        {"shaped at half the dry", -0.4f, 0.2f, 2.0f, true},
        {"shaped silent under a non-silent input", 0.3f, 0.0f, 1.0e5f, false},
        {"both silent", 0.0f, 0.0f, 1.0f, false},
        {"a shaped sample that is not a number", 0.3f, nan, 0.0f, false},
        {"an infinite dry sample", infinity, 0.3f, 0.0f, false},
    };

    auto sat = makeSat();
    auto& calculator = *sat->saturateModule.saturationGainReductionCalculator;
    for (const auto saturation : {0.0f, 0.5f, 1.0f})
    {
        setPlain (*sat, "paramSaturation", saturation);
        const auto adjust = plainValueOf (*nodeParameter (calculator, "paramAdjust"));
        if (saturation == 0.0f)
            EXPECT_NEAR (juce::Decibels::gainToDecibels (adjust), -0.01f, 1.0e-3f);
        if (saturation == 1.0f)
            EXPECT_NEAR (juce::Decibels::gainToDecibels (adjust), 20.0f, 1.0e-3f);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + ", Saturation " + juce::String (saturation));
            juce::AudioBuffer<float> buffer (4, 8);
            for (int s = 0; s < 8; ++s)
                for (int ch = 0; ch < 2; ++ch)
                {
                    buffer.setSample (ch, s, c.dry);
                    buffer.setSample (ch + 2, s, c.shaped);
                }
            juce::MidiBuffer midi;
            calculator.processBlock (buffer, midi);

            const auto expected = c.timesAdjust ? c.expectedWithoutAdjust * adjust : c.expectedWithoutAdjust;
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (buffer.getSample (ch, 7), expected, expected * 1.0e-5f) << "channel " << ch;
        }
    }
}

TEST (SatGraph, AtItsDefaultsTheSaturationMeterIsFedTheAdjustGainAlone)
{
    // At Saturation 0 the three parallel shapers average back to the input within a step or so:
    // the calculator must hand the meter the adjust gain exactly, a steady level it rests on, not
    // a flicker around it.
    auto sat = makeSat();
    sat->prepareToPlay (48000.0, 256);
    auto& shapers = nodeNamed (*sat, "multiWaveshaper");
    auto& calculator = *sat->saturateModule.saturationGainReductionCalculator;
    const auto adjust = plainValueOf (*nodeParameter (calculator, "paramAdjust"));

    juce::Random random (7);
    juce::MidiBuffer midi;
    int flickers = 0;
    for (int block = 0; block < 40; ++block)
    {
        juce::AudioBuffer<float> dry (2, 256);
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < dry.getNumSamples(); ++s)
                dry.setSample (ch, s, random.nextFloat() - 0.5f);

        auto shaped = dry;
        shapers.processBlock (shaped, midi);

        juce::AudioBuffer<float> sides (4, dry.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
        {
            sides.copyFrom (ch, 0, dry, ch, 0, dry.getNumSamples());
            sides.copyFrom (ch + 2, 0, shaped, ch, 0, dry.getNumSamples());
        }
        calculator.processBlock (sides, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < sides.getNumSamples(); ++s)
                flickers += sides.getSample (ch, s) != adjust ? 1 : 0;
    }

    EXPECT_EQ (flickers, 0) << "samples of 20480 that are not the adjust gain";
}

} // namespace sat_graph_tests
