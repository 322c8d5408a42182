/*
 * Checks the parameter node behind the wave display: its parameter list and defaults, how
 * initial-phase text is parsed and shown, that audio passes through it untouched, and how preset
 * loads reach registered displays. Each test builds its own node and reads values through the
 * node_testing helpers. The display test also loads from worker threads and pumps the message
 * queue with drainMessages, so that posted notifications run before it counts them.
 */
#include "modules/ModOscilloscopeParameters.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace mod_oscilloscope_parameters_tests
{

using testing_support::drainMessages;

namespace
{
using namespace node_testing;

// Counts onBackgroundPresetLoaded calls so the load test can tell a notification delivered at once
// from one that waits in the message queue.
struct CountingDisplay : ModOscilloscopeParameters::Display
{
    void onBackgroundPresetLoaded() override { ++loads; }
    std::atomic<int> loads{0};
};

// Wraps the given Parameter elements in a Processor element named for this node, which is the
// shape loadPresetXml is handed; juce::parseXML returns null if the joined text is malformed.
std::unique_ptr<juce::XmlElement> processorElement (const char* parametersXml)
{
    return juce::parseXML (juce::String ("<Processor name=\"modOscilloscopeParameters\">") + parametersXml +
                           "</Processor>");
}

TEST (ModOscilloscopeParameters, DeclaresTheFeatherFadeAndNineParametersPerWaveInOrder)
{
    ModOscilloscopeParameters node;
    const auto& parameters = node.getParameters();
    // Two leading parameters (feather width, fade time), then nine per wave for three waves: 2 + 3
    // × 9 = 29.
    ASSERT_EQ (parameters.size(), 2 + 3 * 9);

    const char* suffixes[] = {"initialPhase",  "amplitude",  "frequency", "wavelength", "reverse",
                              "lineThickness", "blurRadius", "opacity",   "yOffset"};
    const char* names[] = {"Initial Phase",  "Amplitude",   "Frequency", "Wavelength", "Reverse Direction",
                           "Line Thickness", "Blur Radius", "Opacity",   "Y Offset"};

    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (parameters[0])->getParameterID(), "paramFeatherWidth");
    EXPECT_EQ (parameters[1]->getName (100), "Fade Time (preset/xml load only)");
    EXPECT_EQ (parameters[1]->getLabel(), "seconds");
    EXPECT_FLOAT_EQ (plain (node, "paramFeatherWidth"), 40.0f);
    EXPECT_FLOAT_EQ (plain (node, "paramFadeTime"), 0.5f);

    for (int w = 0; w < 3; ++w)
    {
        for (int k = 0; k < 9; ++k)
        {
            // Wave w, field k sits at 2 + 9w + k; for example wave 1's opacity (k = 7) is entry 2
            // + 9 + 7 = 18.
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[2 + 9 * w + k]);
            EXPECT_EQ (p->getParameterID(), "paramWave[" + juce::String (w) + "]." + suffixes[k]);
            EXPECT_EQ (p->getName (100), "Wave " + juce::String (w) + " " + names[k]);
        }

        const auto prefix = "paramWave[" + juce::String (w) + "].";
        // frequency (w + 1) x 0.1, wavelength (3 - w) x 0.25, blur 4 - 2w
        EXPECT_NEAR (plain (node, prefix + "frequency"), (w + 1) * 0.1f, 1.0e-5f);
        EXPECT_NEAR (plain (node, prefix + "wavelength"), (3 - w) * 0.25f, 1.0e-5f);
        EXPECT_FLOAT_EQ (plain (node, prefix + "blurRadius"), static_cast<float> (4 - 2 * w));
        EXPECT_FLOAT_EQ (plain (node, prefix + "initialPhase"), 100.0f);
        // The yOffset member must be the very object listed last among the wave's nine entries, so
        // member access and the parameter list stay in step.
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (node.waveParameters[static_cast<size_t> (w)].yOffset),
                   parameters[2 + 9 * w + 8]);
    }
}

TEST (ModOscilloscopeParameters, InitialPhaseTextsReadRandomAndLeadingIntegers)
{
    struct Case
    {
        const char* text;
        float stored;
    };

    ModOscilloscopeParameters node;
    // "Random" in any letter case stores 100; leading digits are read and trailing text ignored ("
    // 12px" stores 12); text without digits stores 0; 250 ends up at 100 and -5 at 0.
    for (const auto c : {Case{"Random", 100.0f}, Case{"rAnDoM", 100.0f}, Case{"37", 37.0f}, Case{"250", 100.0f},
                         Case{"abc", 0.0f}, Case{"  12px", 12.0f}, Case{"-5", 0.0f}})
    {
        setText (node, "paramWave[1].initialPhase", c.text);
        EXPECT_FLOAT_EQ (plain (node, "paramWave[1].initialPhase"), c.stored) << c.text;
    }

    auto& phase = parameter (node, "paramWave[1].initialPhase");
    // The top of the range, 100, is shown as Random, while 99 prints as a plain integer.
    EXPECT_EQ (phase.getText (phase.convertTo0to1 (100.0f), 10), "Random");
    EXPECT_EQ (phase.getText (phase.convertTo0to1 (99.0f), 10), "99");
}

TEST (ModOscilloscopeParameters, PassesAudioUntouched)
{
    ModOscilloscopeParameters node;
    prepare (node, 48000.0, 64);
    auto buffer = stressBuffer (2, 64, 3u);
    const auto input = buffer;
    process (node, buffer);
    // reset after processing must leave the processed buffer alone; the check compares both
    // channels bit for bit with the input.
    node.reset();
    EXPECT_TRUE (bitIdentical (buffer, input, 2));
}

TEST (ModOscilloscopeParameters, PresetLoadsNotifyDisplaysOnTheMessageThread)
{
    const auto element = processorElement ("<Parameter id=\"paramFeatherWidth\" value=\"20\"/>"
                                           "<Parameter id=\"paramWave[2].opacity\" value=\"0.300\"/>");
    CountingDisplay display;

    {
        ModOscilloscopeParameters node;
        node.addDisplay (&display);
        node.loadPresetXml (element.get(), {});
        // Loaded on the message thread, the displays are told before loadPresetXml returns.
        EXPECT_EQ (display.loads, 1) << "on the message thread the displays hear at once";
        EXPECT_FLOAT_EQ (plain (node, "paramFeatherWidth"), 20.0f);
        EXPECT_NEAR (plain (node, "paramWave[2].opacity"), 0.3f, 1.0e-6f);

        // Loaded on a worker thread, the notification is posted, so the count stays at 1 until
        // drainMessages runs the queue.
        std::thread loader ([&] { node.loadPresetXml (element.get(), {}); });
        loader.join();
        EXPECT_EQ (display.loads, 1) << "from another thread the call is posted";
        drainMessages();
        EXPECT_EQ (display.loads, 2);

        // Posted, then the node is gone before the message thread runs it.
        std::thread late ([&] { node.loadPresetXml (element.get(), {}); });
        late.join();
    }

    drainMessages();
    // Draining after the node is destroyed delivers nothing more: the notification posted by the
    // late load never reaches the display.
    EXPECT_EQ (display.loads, 2);
}
} // namespace

} // namespace mod_oscilloscope_parameters_tests
