/*
 * Tests the Mod effect module inside the processor: its node set and the wiring of five paths into
 * the telephone stage, which nodes each mode's background preset addresses, which paths each mode
 * switches on, how the four host controls move mapped node parameters, and how the audio behaves.
 * ModFixture owns one initialised and prepared processor; setMode drains the message queue, so
 * each mode's values are in place before a test reads them. The audio tests run the module's graph
 * alone, block by block, through the fixture's run.
 */
#include "modules/ModuleGraphs.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/GraphDump.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace sfx_module_tests
{

using testing_support::drainMessages;

// The Mod module inside Korvo Pro, driven through its host parameters and modes and heard at its
// own graph.

namespace
{
using namespace node_testing;
using testing_support::describeConnections;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Names and preset names share one index order with the Mode enum and the ModMode parameter's
// values.
const char* const modeNames[] = {"J Chorus", "Doubler", "Thick", "M Phaser", "Retro"};
const char* const modePresets[] = {"KorvoPro_Mod_JChorus", "KorvoPro_Mod_Doubler", "KorvoPro_Mod_Thick",
                                   "KorvoPro_Mod_Phaser", "KorvoPro_Mod_Retro"};
enum Mode
{
    jChorus,
    doubler,
    thick,
    mPhaser,
    retro
};

struct ModFixture
{
    ModFixture()
    {
        // Initialise, then prepare at the test rate and block size; draining lets work posted
        // during setup finish before the test starts.
        pro->init();
        pro->prepareToPlay (rate, blockSize);
        drainMessages();
    }

    SfxModule& sfx() { return pro->sfxModule; }

    void setHost (const juce::String& id, float normalised)
    {
        // No drain follows, and tests read mapped values straight after setting a control.
        pro->getParameterState()->getParameter (id)->setValueNotifyingHost (normalised);
    }

    void setMode (int mode)
    {
        auto* parameter =
            dynamic_cast<juce::RangedAudioParameter*> (pro->getParameterState()->getParameter ("ModMode"));
        // The mode index is converted into the normalised value the host would send.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (mode)));
        drainMessages();
    }

    /** Runs the module graph alone over the buffer, block by block. */
    void run (juce::AudioBuffer<float>& buffer) { processInBlocks (*sfx().graph, buffer, blockSize); }

    // Created as a member initialiser, so the processor exists before the constructor body calls
    // init.
    std::unique_ptr<TelvarPluginProcessor> pro = std::make_unique<TelvarPluginProcessor>();
};

juce::AudioBuffer<float> noise (int numSamples, int seed)
{
    juce::Random random (seed);
    // Uniform noise in [-0.5, 0.5) on both channels, seeded so each run hears the same samples.
    return makeBuffer (2, numSamples, [&] (int, int) { return random.nextFloat() - 0.5f; });
}

//==============================================================================
TEST (SfxModule, BuildsItsThirtyOneNodesAndWiresTheFivePathsIntoTheTelephone)
{
    ModFixture f;
    auto& sfx = f.sfx();

    juce::StringArray names;
    sfx.graph->forEachContainedProcessor ([&] (kwfx::Processor& node) { names.add (node.getName()); });
    EXPECT_EQ (names.size(), 31);
    auto unique = names;
    unique.removeDuplicates (false);
    // Names must be unique, because the tests find nodes by name.
    EXPECT_EQ (unique.size(), 31) << "every node name is unique";

    EXPECT_EQ (describeConnections (*sfx.graph),
               juce::StringArray ({"in:0 -> sfxGraph:0", "pitchDrifter:0 -> sfxTrimGain:0",
                                   "sfxGraph:0 -> pitchDrifter:0", "sfxTrimGain:0 -> out:0"}));
    EXPECT_EQ (describeConnections (*sfx.sfxGraph),
               juce::StringArray ({"chorusGraph:0 -> telephoneGraph:0", "in:0 -> chorusGraph:0",
                                   "in:0 -> phaserGraph:0", "in:0 -> saturationGraph:0", "in:0 -> sfxDryPath:0",
                                   "in:0 -> widenerGraph:0", "phaserGraph:0 -> telephoneGraph:0",
                                   "saturationGraph:0 -> telephoneGraph:0", "sfxDryPath:0 -> telephoneGraph:0",
                                   "telephoneGraph:0 -> out:0", "widenerGraph:0 -> telephoneGraph:0"}));
    EXPECT_EQ (describeConnections (*sfx.widenerGraph),
               juce::StringArray ({"in:0 -> widenerLevel:0", "widenerGain1:0 -> widenerLPF:0",
                                   "widenerGain2:0 -> widenerLPF:0", "widenerLPF:0 -> out:0",
                                   "widenerLevel:0 -> widenerPitch1:0", "widenerLevel:0 -> widenerPitch2:0",
                                   "widenerPitch1:0 -> widenerGain1:0", "widenerPitch2:0 -> widenerGain2:0"}));
    EXPECT_EQ (describeConnections (*sfx.chorusGraph),
               juce::StringArray ({"chorus:0 -> out:0", "chorusHPF:0 -> chorus:0", "chorusLevel:0 -> chorusHPF:0",
                                   "in:0 -> chorusLevel:0"}));
    EXPECT_EQ (describeConnections (*sfx.phaserGraph),
               juce::StringArray ({"in:0 -> phaserLevel:0", "phaser:0 -> phaserOutputGain:0",
                                   "phaserLevel:0 -> phaser:0", "phaserOutputGain:0 -> out:0"}));
    EXPECT_EQ (describeConnections (*sfx.saturationGraph),
               juce::StringArray ({"in:0 -> saturationWaveshaper:0", "saturationHPF:0 -> saturationLPF:0",
                                   "saturationLPF:0 -> saturationLevel:0", "saturationLevel:0 -> out:0",
                                   "saturationWaveshaper:0 -> saturationHPF:0"}));
    EXPECT_EQ (describeConnections (*sfx.telephoneGraph),
               juce::StringArray ({"in:0 -> telephoneDry:0", "in:0 -> telephoneWet:0", "telephoneDry:0 -> out:0",
                                   "telephoneHPF:0 -> telephoneLPF:0", "telephoneLPF:0 -> out:0",
                                   "telephoneWet:0 -> telephoneHPF:0"}));

    // The wave display's node has no connection, and the trim is the one Korvo Pro drives.
    EXPECT_EQ (ModuleGraphs::findNode (*sfx.graph, "modOscilloscopeParameters"), sfx.modOscilloscopeParameters);
    // The module's trim is entry 3 of the processor's trim gains, the same index as this module's
    // mode manager.
    EXPECT_EQ (f.pro->moduleTrimGains[3], sfx.sfxTrimGain);
}

TEST (SfxModule, EachModeDocumentAddressesEveryNodeButTheModuleGraphsAndTheTrim)
{
    ModFixture f;
    juce::StringArray expected;
    f.sfx().graph->forEachContainedProcessor ([&] (kwfx::Processor& node) { expected.add (node.getName()); });
    expected.removeString ("SfxModule.graph");
    expected.removeString ("sfxGraph");
    expected.removeString ("sfxTrimGain");
    expected.sort (false);
    // 31 nodes minus the two module graphs and the trim leave 28.
    ASSERT_EQ (expected.size(), 28);

    for (const auto* preset : modePresets)
    {
        auto* document = f.pro->getBackgroundPresetXml (preset);
        ASSERT_NE (document, nullptr) << preset;
        EXPECT_EQ (document->getStringAttribute ("tag"), "Sfx");

        juce::StringArray addressed;
        // Each top-level element of the document names the node it sets; the sorted names must
        // match the expected 28 exactly, with none left out or added.
        for (auto* element : document->getChildIterator())
            addressed.add (element->getStringAttribute ("name"));
        addressed.sort (false);
        EXPECT_EQ (addressed, expected) << preset;
    }
}

TEST (SfxModule, EachModeSwitchesItsPathsOnAndTheOthersSilent)
{
    // On: mute and bypass off; silent: both on.
    struct Row
    {
        const char* graph;
        // One flag per mode in Mode order; on means both mute and bypass are 0.
        bool on[5]; // J Chorus, Doubler, Thick, M Phaser, Retro
    };

    const Row rows[] = {
        {"widenerGraph", {false, true, false, false, false}}, {"chorusGraph", {true, false, true, false, true}},
        {"phaserGraph", {false, false, false, true, false}},  {"saturationGraph", {false, false, false, false, false}},
        {"telephoneGraph", {true, true, true, true, true}},
    };

    ModFixture f;

    for (int mode = 0; mode < 5; ++mode)
    {
        f.setMode (mode);
        EXPECT_EQ (f.pro->getModeManager (3).modes[mode].name, modeNames[mode]);
        EXPECT_EQ (f.pro->getModeManager (3).modes[mode].backgroundPresetName, modePresets[mode]);

        for (const auto& row : rows)
        {
            auto* graph = ModuleGraphs::findNodeOfKind<kwfx::Graph> (*f.sfx().graph, row.graph);
            // The saturation path is silent in every mode and the telephone path is on in every
            // mode.
            const auto expected = row.on[mode] ? 0.0f : 1.0f;
            EXPECT_EQ (plain (*graph, "mute"), expected) << modeNames[mode] << " " << row.graph;
            EXPECT_EQ (plain (*graph, "bypass"), expected) << modeNames[mode] << " " << row.graph;
        }
    }
}

float decibels (float dB) { return std::pow (10.0f, dB / 20.0f); }

TEST (SfxModule, HostControlsMoveTheMappedNodeParametersAlongTheirCurves)
{
    struct Case
    {
        int mode;
        const char* source;
        const char* node;
        const char* parameter;
        float minimum, maximum; // plain values of the document's min and max texts
        double skew;
    };

    const float silence = 0.0f;
    // Plain zero gain, the minimum for paths that fade in from nothing.
    const Case cases[] = {
        {jChorus, "paramMod", "sfxDryPath", "gain", 0.0f, -100.0f, 2.647975686435317},
        {jChorus, "paramMod", "chorusLevel", "gain", silence, decibels (-1.0f), 0.25},
        {doubler, "paramMod", "chorusLevel", "gain", silence, decibels (-1.0f), 0.3148807803750234},
        {doubler, "paramMod", "widenerLevel", "gain", silence, decibels (5.13f), 0.2757102866866545},
        {jChorus, "paramMod", "telephoneDry", "gain", 1.0f, decibels (-25.66f), 3.943166571903014},
        {retro, "paramMod", "telephoneWet", "gain", silence, decibels (-1.62f), 0.25},
        {retro, "paramMod", "telephoneLPF", "cutoff", 20000.0f, 3200.0f, 1.0},
        {mPhaser, "paramMod", "phaserOutputGain", "gain", silence, decibels (2.05f), 0.25},
        {jChorus, "paramDepth", "chorus", "lfoFreq1", 0.003f, 2.924f, 1.0},
        {retro, "paramDepth", "chorus", "lfoFreq0", 0.269f, 1.25f, 2.862993468395026},
        {retro, "paramDepth", "telephoneHPF", "cutoff", 135.0f, 437.0f, 1.0},
        {doubler, "paramDepth", "widenerPitch1", "shiftFine", -0.05f, -0.3f, 2.22},
        {doubler, "paramDepth", "widenerPitch2", "shiftFine", 0.05f, 0.3f, 2.22},
        {mPhaser, "paramDepth", "phaser", "lfoFreq", 0.009f, 1.81f, 1.613},
        {thick, "paramDrift", "pitchDrifter", "paramLfoDepth", 0.0f, 40.0f, 2.085427758355884},
        {thick, "paramDrift", "pitchDrifter", "paramLfoRate", 0.303f, 1.825f, 0.3572762167439301},
        {thick, "paramAnalog", "pitchDrifter", "paramLfoJitter", 0.099f, 0.909f, 1.0},
    };

    ModFixture f;

    for (const auto& c : cases)
    {
        f.setMode (c.mode);
        auto* node = ModuleGraphs::findNode (*f.sfx().graph, c.node);
        ASSERT_NE (node, nullptr) << c.node;
        auto& target = parameter (*node, c.parameter);

        for (const auto x : {0.0f, 0.5f, 1.0f})
        {
            f.setHost (c.source, x);

            // Normalised target = (max - min) x^skew + min, over the target's normalised values.
            const auto low = target.convertTo0to1 (c.minimum), high = target.convertTo0to1 (c.maximum);
            // The curve runs in the target's normalised space: for telephoneLPF with skew 1 at x =
            // 0.5, the normalised value lies halfway between those of 20000 and 3200 Hz, and its
            // plain value depends on the cutoff range.
            const auto shaped = static_cast<float> ((high - low) * std::pow (static_cast<double> (x), c.skew) + low);
            const auto expected = target.convertFrom0to1 (shaped);
            // The tolerance scales with the case's span, so a hertz range and a gain range are
            // judged alike.
            const auto span = std::abs (c.maximum - c.minimum);
            EXPECT_NEAR (plain (*node, c.parameter), expected, 1.0e-4f * span + 1.0e-6f)
                << modeNames[c.mode] << " " << c.node << "." << c.parameter << " at " << c.source << " " << x;
        }

        f.setHost (c.source,
                   juce::String (c.source) == "paramMod" || juce::String (c.source) == "paramDrift" ? 0.0f : 0.5f);
    }

    // The doubler's voices sit 0.05 + 0.25 x 0.5^2.22 semitones apart from the centre at mid Depth.
    f.setMode (doubler);
    f.setHost ("paramDepth", 0.5f);
    // 0.5^2.22 ≈ 0.215, so the voices sit about 0.05 + 0.054 ≈ 0.104 semitones up and down.
    EXPECT_NEAR (plain (*f.sfx().widenerPitch2, "shiftFine"), 0.05 + 0.25 * std::pow (0.5, 2.22), 1.0e-4);
    EXPECT_NEAR (plain (*f.sfx().widenerPitch1, "shiftFine"), -(0.05 + 0.25 * std::pow (0.5, 2.22)), 1.0e-4);
}

TEST (SfxModule, ModAndDriftAtZeroPassTheSignalUnchangedInEveryMode)
{
    ModFixture f;
    f.setHost ("paramDepth", 0.8f);
    // Depth and analog are left non-zero, so passing through has to come from mod and drift at
    // zero alone.
    f.setHost ("paramAnalog", 0.3f);

    for (int mode = 0; mode < 5; ++mode)
    {
        f.setMode (mode);
        f.setHost ("paramMod", 0.0f);
        f.setHost ("paramDrift", 0.0f);
        // Straight after the change the drifter may still be winding down, so a small remaining
        // depth is accepted.
        EXPECT_TRUE (f.sfx().pitchDrifter->isIdle() || plain (*f.sfx().pitchDrifter, "paramLfoDepth") < 0.1f);

        // Past the 10 ms fades of the paths that the mode switched.
        auto settle = noise (4 * blockSize, mode);
        // A first run lets the fades settle; only the second run is compared.
        f.run (settle);

        auto buffer = noise (8 * blockSize, 10 + mode);
        const auto input = buffer;
        f.run (buffer);

        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (buffer.getSample (ch, i) - input.getSample (ch, i)));
        // The largest difference over both channels must stay at or below 1e-5.
        EXPECT_LE (worst, 1.0e-5f) << modeNames[mode];
        EXPECT_TRUE (f.sfx().pitchDrifter->isIdle()) << modeNames[mode];
    }
}

TEST (SfxModule, DoublerKeepsTheChannelsApart)
{
    for (int side = 0; side < 2; ++side)
    {
        ModFixture f;
        f.setMode (doubler);
        f.setHost ("paramMod", 1.0f);
        f.setHost ("paramDepth", 0.5f);

        // Voice 1 sounds on the left only and voice 2 on the right only: a signal on one side
        // never reaches the other.
        juce::Random random (side + 1);
        auto buffer =
            makeBuffer (2, 16 * blockSize, [&] (int ch, int) { return ch == side ? random.nextFloat() - 0.5f : 0.0f; });
        f.run (buffer);

        // RMS over blocks 4 to 15 skips the start, where the voices are still building up.
        EXPECT_GT (buffer.getRMSLevel (side, 4 * blockSize, 12 * blockSize), 0.05f) << side;
        // The silent channel must stay at or below 1e-6 for the whole run.
        EXPECT_LE (buffer.getMagnitude (1 - side, 0, 16 * blockSize), 1.0e-6f) << side;
    }
}

TEST (SfxModule, EveryModeStaysFiniteAtFullSettings)
{
    ModFixture f;

    for (int mode = 0; mode < 5; ++mode)
    {
        f.setMode (mode);
        for (const auto* id : {"paramMod", "paramDepth", "paramDrift", "paramAnalog"})
            f.setHost (id, 1.0f);

        auto buffer = stressBuffer (2, 8 * blockSize, static_cast<unsigned> (mode));
        f.run (buffer);
        EXPECT_TRUE (testing_support::allFinite (buffer)) << modeNames[mode];
        // At full drift the drifter must be active in every mode.
        EXPECT_FALSE (f.sfx().pitchDrifter->isIdle()) << modeNames[mode];
    }
}
TEST (SfxModule, SteadyProcessingAllocatesNothingInAnyMode)
{
    ModFixture f;
    for (const auto* id : {"paramMod", "paramDepth", "paramDrift", "paramAnalog"})
        f.setHost (id, 0.5f);

    for (int mode = 0; mode < 5; ++mode)
    {
        f.setMode (mode);
        auto buffer = noise (blockSize, mode);
        // Four warm-up runs let first-use allocations happen before counting starts.
        for (int b = 0; b < 4; ++b)
            f.run (buffer);

        const testing_support::ScopedAllocationCounter counter;
        for (int b = 0; b < 20; ++b)
            f.run (buffer);
        // Twenty further runs with the counter active must allocate nothing in any mode.
        EXPECT_EQ (counter.count(), 0u) << modeNames[mode];
    }
}
} // namespace

} // namespace sfx_module_tests
