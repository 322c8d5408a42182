// Each of Korvo Comp's stages is bypassed while its amount is below 0.01: at the threshold, on the
// thread that delivers the change (the host's audio thread too), written only when it flips, and
// never by any other control.

#include "products/ProductSoundSupport.h"
#include "products/comp/CompTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace comp_bypass_tests
{

using namespace testing_support;

namespace
{
/** Counts the notifications of a graph's bypass and the values they carried. */
struct BypassWrites : public juce::AudioProcessorParameter::Listener
{
    // Checks that each of Korvo Comp's two stages takes its bypass from its own amount parameter
    // alone. The `stages` table pairs each amount's ID with a member pointer to the stage's graph,
    // so every test runs once per stage through `comp->compressorModule.*stage.graph`.
    // `BypassWrites` subscribes to a graph's bypass parameter for its lifetime and records every
    // notified value, which shows both whether the bypass was written and what it was set to.
    // Amounts go in through `setPlain`, or through `setValueNotifyingHost` on a separate thread,
    // where a `ScopedAllocationCounter` counts heap operations.
    explicit BypassWrites (kwfx::Graph& graph) : bypass (graph.getGraphBypass()) { bypass.addListener (this); }
    ~BypassWrites() override { bypass.removeListener (this); }

    void parameterValueChanged (int, float value) override { values.add (value); }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioParameterBool& bypass;
    juce::Array<float> values;
};

struct Stage
{
    const char* amountID;
    // A pointer to a `kwfx::Graph*` member of `CompressorModule`, dereferenced against a module
    // instance to reach that stage's graph.
    kwfx::Graph* CompressorModule::*graph;
};

const Stage stages[] = {
    {"paramComp", &CompressorModule::graph},
    {"paramSidechainAmount", &CompressorModule::sidechainGraph},
};
} // namespace

TEST (CompBypass, EachStageRunsFromAnAmountOfExactly0Point01)
{
    struct Case
    {
        float amount;
        bool bypassed;
    };
    // 0.0099 sits just under the threshold and 0.01 exactly runs; the final 0.009 comes after 1.0,
    // so it checks the way back down as well.
    const Case cases[] = {{0.0f, true}, {0.0099f, true}, {0.01f, false}, {0.5f, false}, {1.0f, false}, {0.009f, true}};

    for (const auto& stage : stages)
    {
        SCOPED_TRACE (stage.amountID);
        auto comp = makeComp();
        auto* graph = comp->compressorModule.*stage.graph;
        // The other stage's amount is never set here, so it must keep the bypassed state it had
        // from `makeComp`.
        auto* other = stage.graph == &CompressorModule::graph ? comp->compressorModule.sidechainGraph
                                                              : comp->compressorModule.graph;

        for (const auto& c : cases)
        {
            setPlain (*comp, stage.amountID, c.amount);
            EXPECT_EQ (graph->getGraphBypass().get(), c.bypassed) << c.amount;
            EXPECT_TRUE (other->getGraphBypass().get()) << "the other stage stays bypassed";
        }
    }
}

TEST (CompBypass, TheBypassIsWrittenAndNotifiedOnlyWhenTheAmountCrossesTheThreshold)
{
    for (const auto& stage : stages)
    {
        SCOPED_TRACE (stage.amountID);
        auto comp = makeComp();
        // The listener is attached only after this first move to a running amount, so that switch
        // on is not recorded.
        setPlain (*comp, stage.amountID, 0.3f);
        BypassWrites writes (*(comp->compressorModule.*stage.graph));

        setPlain (*comp, stage.amountID, 0.6f);
        EXPECT_TRUE (writes.values.isEmpty()) << "0.3 to 0.6 stays on one side";

        setPlain (*comp, stage.amountID, 0.005f);
        // 0.005 crosses downward and records one write of 1.0 (bypassed). The drop to 0.001 adds
        // nothing, and 0.02 crosses back up and appends 0.0.
        EXPECT_EQ (writes.values, juce::Array<float> ({1.0f}));
        setPlain (*comp, stage.amountID, 0.001f);
        EXPECT_EQ (writes.values, juce::Array<float> ({1.0f}));
        setPlain (*comp, stage.amountID, 0.02f);
        EXPECT_EQ (writes.values, juce::Array<float> ({1.0f, 0.0f}));
    }
}

TEST (CompBypass, TheReactionDecidesFromTheStoredAmountNotFromTheValuePassed)
{
    for (const auto& stage : stages)
    {
        SCOPED_TRACE (stage.amountID);
        auto comp = makeComp();
        auto& amount = hostParameter (*comp, stage.amountID);
        auto* graph = comp->compressorModule.*stage.graph;

        // Stored without a notification, as a state restore's first step does.
        static_cast<juce::AudioProcessorParameter&> (amount).setValue (0.5f);
        // The value passed, -1.0, is no valid normalised value. The bypass still follows the
        // stored 0.5 and stays off.
        comp->parameterValueChanged (amount.getParameterIndex(), -1.0f);
        EXPECT_FALSE (graph->getGraphBypass().get());

        static_cast<juce::AudioProcessorParameter&> (amount).setValue (0.005f);
        // The other way round: the value passed would mean a running stage, but the stored 0.005
        // bypasses it.
        comp->parameterValueChanged (amount.getParameterIndex(), 1.0f);
        EXPECT_TRUE (graph->getGraphBypass().get());
    }
}

TEST (CompBypass, ColourModeAndGainsNeverChangeEitherBypass)
{
    const PlainSettings changes = {
        {"paramCompColor", 0.5f}, {"paramCompColor", 2.0f}, {"paramDynMode", 3.0f}, {"paramDynMode", 0.0f},
        {"input_gain", 0.0f},     {"output_gain", 3.0f},    {"globalEnable", 0.0f}, {"globalEnable", 1.0f},
    };

    // Each stage once running and once bypassed.
    for (const bool compressorRuns : {true, false})
    {
        auto comp = makeComp();
        // One stage runs and the other is bypassed, swapped on the second pass, so every change is
        // checked against both states of each bypass.
        setPlain (*comp, "paramComp", compressorRuns ? 0.5f : 0.0f);
        setPlain (*comp, "paramSidechainAmount", compressorRuns ? 0.0f : 0.5f);
        // The listeners are attached after both amounts are set, so they record only writes caused
        // by `changes`.
        BypassWrites compressor (*comp->compressorModule.graph), ducking (*comp->compressorModule.sidechainGraph);

        for (const auto& [id, plain] : changes)
        {
            setPlain (*comp, id, plain);
            EXPECT_TRUE (compressor.values.isEmpty()) << id << " " << plain;
            EXPECT_TRUE (ducking.values.isEmpty()) << id << " " << plain;
        }
        EXPECT_EQ (comp->compressorModule.graph->getGraphBypass().get(), !compressorRuns);
        EXPECT_EQ (comp->compressorModule.sidechainGraph->getGraphBypass().get(), compressorRuns);
    }
}

TEST (CompBypass, AutomationCrossingTheThresholdOnTheAudioThreadAllocatesNothing)
{
    constexpr int blockSize = 256;
    auto comp = makeComp();
    comp->prepareToPlay (48000.0, blockSize);
    drainMessages();

    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto playBlock = [&] { playSineBlock (*comp, buffer); };

    std::size_t operations = 0;
    int flips = 0;
    std::thread audio (
        [&]
        {
            for (int i = 0; i < 4; ++i)
                playBlock();

            // Back and forth across 0.01, each change in a block of its own, through the fades; the
            // parameters are looked up before counting, as a host holds them.
            const float amounts[] = {0.5f, 0.005f, 0.01f, 0.0f, 0.8f, 0.009f, 0.011f};
            juce::RangedAudioParameter* parameters[] = {&hostParameter (*comp, stages[0].amountID),
                                                        &hostParameter (*comp, stages[1].amountID)};
            const ScopedAllocationCounter counter;
            for (const auto amount : amounts)
            {
                for (size_t stage = 0; stage < std::size (stages); ++stage)
                {
                    auto* graph = comp->compressorModule.*stages[stage].graph;
                    const auto before = graph->getGraphBypass().get();
                    // `convertTo0to1` maps the plain amount into the parameter's normalised range,
                    // as a host's automation would deliver it.
                    parameters[stage]->setValueNotifyingHost (parameters[stage]->convertTo0to1 (amount));
                    flips += graph->getGraphBypass().get() != before ? 1 : 0;
                }
                for (int i = 0; i < 8; ++i)
                    playBlock();
            }
            // Read while `counter` is still alive, so the count covers exactly the loop over
            // `amounts`.
            operations = counter.count();
        });
    audio.join();

    EXPECT_EQ (operations, 0u) << "heap operations on the audio thread";
    // Starting from bypassed, each of the seven amounts lies on the other side of 0.01 from the
    // one before (0.5, 0.005, 0.01, 0.0, 0.8, 0.009, 0.011). Each stage therefore flips seven
    // times.
    EXPECT_EQ (flips, 2 * 7);
    // The last block rendered after all the flips and fades contains no NaN or infinity.
    EXPECT_TRUE (allFinite (buffer));
}

} // namespace comp_bypass_tests
