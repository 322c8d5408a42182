/*
 * Checks that InOutGain copies the host-facing input and output gain parameters onto two gain
 * nodes in the processor graph. GainShellProduct registers both parameters with InOutGain as their
 * listener and chains graph input, input node, output node and graph output, handing the node
 * pointers to InOutGain. Each test calls init() before reading those pointers, then sets host
 * values in plain units. It checks the mirrored node value, clamping to the node range, that
 * unchanged values leave the node alone, and that audio is scaled by both gains.
 */
#include "dsp/GainNodes.h"
#include "dsp/ParameterText.h"
#include "framework/InOutGain.h"
#include "support/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace in_out_gain_tests
{

using namespace testing_support;

namespace
{
/** A product shell: "input_gain" as the products declare it (silence to +12 dB), an "output_gain"
    whose range reaches past the node's +24 dB so clamping shows, and the two gain nodes. */
class GainShellProduct : public DulpAudioProcessor
{
public:
    // Linear gains: 10^(12/20) ≈ 3.981 and 10^(30/20) ≈ 31.62, so the output parameter can ask for
    // more than nodeMaximum.
    static constexpr float plus12dB = 3.981072f;
    static constexpr float plus30dB = 31.622776f;
    static constexpr float nodeMaximum = 15.848932f; // +24 dB

    GainShellProduct() : DulpAudioProcessor (makeBuses (false), {"Korvo Gain Test", false, {}}) {}

    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override
    {
        // Range 0 to plus12dB with unity as the default; the output parameter below differs only
        // in reaching plus30dB.
        auto input = kwfx::newGainParameter ({"input_gain", 1}, "Input Gain", 0.0f, plus12dB, 1.0f,
                                             kwfx::linearGainToDecibelString<-2>);
        auto output = kwfx::newGainParameter ({"output_gain", 1}, "Output Gain", 0.0f, plus30dB, 1.0f,
                                              kwfx::linearGainToDecibelString<-2>);
        // Raw pointers are taken before layout.add, because std::move leaves both unique_ptrs
        // empty afterwards.
        inOutGain.inputGainParameter = input.get();
        inOutGain.outputGainParameter = output.get();
        // InOutGain listens to both parameters, so every host change reaches its
        // parameterValueChanged.
        input->addListener (&inOutGain);
        output->addListener (&inOutGain);
        layout.add (std::move (input), std::move (output));
    }

    void setupGraph() override
    {
        auto& g = getRootGraph();
        // Both nodes accept 0 to nodeMaximum and start at unity, matching the host defaults.
        inputNode = new kwfx::Gain (0.0f, nodeMaximum, 1.0f);
        outputNode = new kwfx::Gain (0.0f, nodeMaximum, 1.0f);
        const auto in = g.addNodeToGraph (inputNode);
        const auto out = g.addNodeToGraph (outputNode);
        inputNode->setName ("inputGain");
        outputNode->setName ("outputGain");
        // The two nodes are in series, so the output signal carries the product of both gains.
        g.addConnectionToGraph (g.getInputNodeID(), in, 0, 0);
        g.addConnectionToGraph (in, out, 0, 0);
        g.addConnectionToGraph (out, g.getOutputNodeID(), 0, 0);
        inOutGain.inputGainNode = inputNode;
        inOutGain.outputGainNode = outputNode;
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    InOutGain inOutGain;
    kwfx::Gain* inputNode = nullptr;
    kwfx::Gain* outputNode = nullptr;
};

// Converts a plain gain to the parameter's 0..1 form and notifies the host, which fires the
// InOutGain listener.
void setPlain (juce::RangedAudioParameter& p, float plain) { p.setValueNotifyingHost (p.convertTo0to1 (plain)); }
} // namespace

TEST (InOutGain, HostGainsReachTheirNodesLimitedToTheNodeRange)
{
    GainShellProduct product;
    product.init();

    struct Case
    {
        bool input;
        float hostGain;
        float expectedNodeGain;
        const char* why;
    };

    const Case cases[] = {
        {true, GainShellProduct::plus12dB, GainShellProduct::plus12dB, "+12 dB"},
        {true, 0.0f, 0.0f, "silence"},
        {true, 1.0f, 1.0f, "unity"},
        {false, 0.5f, 0.5f, "output -6 dB"},
        {false, GainShellProduct::plus30dB, GainShellProduct::nodeMaximum, "+30 dB is limited to the node's +24 dB"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        auto& host = *(c.input ? product.inOutGain.inputGainParameter : product.inOutGain.outputGainParameter);
        auto& mirrored = (c.input ? product.inputNode : product.outputNode)->getGainParameter();
        // The node on the other side is captured so the test can prove a change goes to one node
        // only.
        auto& untouched = (c.input ? product.outputNode : product.inputNode)->getGainParameter();
        const auto untouchedBefore = untouched.get();

        setPlain (host, c.hostGain);
        // The tolerance is relative to the expected gain, so the silence case (tolerance 0) needs
        // an exact zero.
        EXPECT_NEAR (mirrored.get(), c.expectedNodeGain, c.expectedNodeGain * 1e-5f);
        EXPECT_EQ (untouched.get(), untouchedBefore);
    }
}

TEST (InOutGain, NodeIsLeftAloneWhenItAlreadyHasTheValue)
{
    GainShellProduct product;
    product.init();
    auto& host = *product.inOutGain.inputGainParameter;
    // nodeChanges.changes is expected to grow once per real write to the input node's gain.
    ParameterChangeCounter nodeChanges (product.inputNode->getGainParameter());

    setPlain (host, 2.0f);
    EXPECT_EQ (nodeChanges.changes, 1);

    // Re-sending the stored normalised value must not write to the node a second time.
    host.sendValueChangedMessageToListeners (normalisedValue (host)); // the same value again
    EXPECT_EQ (nodeChanges.changes, 1);

    // Only the stored value counts, not what the notification carries.
    product.inOutGain.parameterValueChanged (host.getParameterIndex(), 0.0f);
    EXPECT_EQ (nodeChanges.changes, 1);
    EXPECT_NEAR (product.inputNode->getGainParameter().get(), 2.0f, 2.0f * 1e-5f);

    // Indices of other parameters are ignored.
    product.inOutGain.parameterValueChanged (product.getGlobalEnable()->getParameterIndex(), 0.0f);
    EXPECT_EQ (nodeChanges.changes, 1);
}

TEST (InOutGain, AudioFollowsTheInputGain)
{
    GainShellProduct product;
    product.init();
    constexpr int blockSize = 256;
    // At 48 kHz a 10 ms ramp is 480 samples, and four 256-sample blocks give 1024 samples.
    product.prepareToPlay (48000.0, blockSize);

    setPlain (*product.inOutGain.inputGainParameter, 0.5f);
    setPlain (*product.inOutGain.outputGainParameter, 0.5f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Past the 10 ms ramps the output settles at input x 0.5 x 0.5.
    for (int block = 0; block < 4; ++block)
    {
        // The buffer is refilled with 0.8 every block because processBlock overwrites it in place.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.8f, blockSize);
        product.processBlock (buffer, midi);
    }

    // 0.8 × 0.5 × 0.5 = 0.2 on the last sample of each channel.
    EXPECT_NEAR (buffer.getSample (0, blockSize - 1), 0.8f * 0.25f, 1e-6f);
    EXPECT_NEAR (buffer.getSample (1, blockSize - 1), 0.8f * 0.25f, 1e-6f);
}

} // namespace in_out_gain_tests
