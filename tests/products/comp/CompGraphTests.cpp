// Korvo Comp's graph: the shell's chain around Korvo Pro's compressor and ducking stages, the sidechain
// feeding the ducking stage only; a fresh instance and what each mode's document sets.

#include "modules/ModuleGraphs.h"
#include "products/comp/CompTestSupport.h"
#include "support/GraphDump.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace comp_graph_tests
{

using namespace testing_support;

namespace
{
juce::AudioProcessorParameter& nodeParameter (DulpAudioProcessor& processor, const juce::String& node,
                                              const juce::String& id)
{
    for (auto* parameter : nodeNamed (processor, node).getParameters())
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withID->paramID == id)
            return *parameter;
    jassertfalse;
    return *nodeNamed (processor, node).getParameters()[0];
}

/** Whether the node parameter holds what that display text means. */
bool holds (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    return std::abs (parameter.getValue() - parameter.getValueForText (text)) < 1.0e-4f;
}
} // namespace

TEST (CompGraph, AFreshInstanceStartsInOptoXWithBothStagesBypassed)
{
    auto comp = makeComp();
    EXPECT_TRUE (comp->compressorModule.graph->getGraphBypass().get());
    EXPECT_TRUE (comp->compressorModule.sidechainGraph->getGraphBypass().get());

    // Opto X's own settings are in place: its lookahead is off and its ducking ratio follows the amount.
    EXPECT_TRUE (holds (nodeParameter (*comp, "compALookahead", "delayTime"), "0.00"));
    EXPECT_NE (nodeNamed (*comp, "sidechainCompressor")
                   .getParamMapper (nodeParameter (*comp, "sidechainCompressor", "ratio").getParameterIndex()),
               nullptr);
}

TEST (CompGraph, EachModeAppliesItsDocumentAndNeverChangesABypass)
{
    struct ModeCase
    {
        const char* meterMaximum; // "compMeter" max
        const char* ratioAtZero;  // the ducking ratio at Sidechain Amount 0
        const char* ratioAtFull;  // and at 1
        const char* lookahead;    // "compALookahead" delayTime
    };
    // From the documents' tables: only Solid's meter reaches +16 dB, only Opto X's ducking ratio
    // follows the amount (12.380 down to 8.170), only Satin looks ahead.
    const ModeCase cases[] = {
        {"+20.00", "12.380", "8.170", "0.00"}, {"+20.00", "5.268", "5.268", "0.00"},
        {"+20.00", "7.348", "7.348", "0.00"},  {"+16.00", "4.155", "4.155", "0.00"},
        {"+20.00", "8.444", "8.444", "0.00"},  {"+20.00", "10.175", "10.175", "1.06"},
    };

    // One stage runs and one is bypassed, so a change either way would show.
    for (const bool compressorRuns : {true, false})
    {
        auto comp = makeComp();
        setPlain (*comp, "paramComp", compressorRuns ? 0.4f : 0.0f);
        setPlain (*comp, "paramSidechainAmount", compressorRuns ? 0.0f : 0.4f);
        auto& module = comp->compressorModule;
        ASSERT_EQ (module.graph->getGraphBypass().get(), !compressorRuns);
        ASSERT_EQ (module.sidechainGraph->getGraphBypass().get(), compressorRuns);

        // From the last mode back to the first, so every mode is a change.
        for (int mode = 5; mode >= 0; --mode)
        {
            SCOPED_TRACE (compModeKeys[mode]);
            const auto& c = cases[mode];
            setPlain (*comp, "paramDynMode", static_cast<float> (mode));
            auto& ratio = nodeParameter (*comp, "sidechainCompressor", "ratio");

            EXPECT_EQ (module.graph->getGraphBypass().get(), !compressorRuns);
            EXPECT_EQ (module.sidechainGraph->getGraphBypass().get(), compressorRuns);

            EXPECT_TRUE (holds (nodeParameter (*comp, "compMeter", "max"), c.meterMaximum));
            EXPECT_TRUE (holds (nodeParameter (*comp, "compALookahead", "delayTime"), c.lookahead));

            // Where the compressor runs the amount stays 0; where the ducking runs it moves to 1 and back.
            if (!compressorRuns)
                setPlain (*comp, "paramSidechainAmount", 1.0f);
            EXPECT_TRUE (holds (ratio, compressorRuns ? c.ratioAtZero : c.ratioAtFull))
                << ratio.getCurrentValueAsText();
            if (!compressorRuns)
                setPlain (*comp, "paramSidechainAmount", 0.4f);
        }
    }
}

} // namespace comp_graph_tests
