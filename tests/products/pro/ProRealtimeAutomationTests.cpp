// Host automation on the host's audio thread: JUCE's VST3 wrapper applies a parameter change inside
// `process` just before the block, its LV2 wrapper inside `run`. From the change to the end of its
// fades, the audio thread makes no heap operation and posts no message, for every parameter of
// every product; the same with a play head, and on an audio thread that has never run a block.

#include "dsp/AsyncCalls.h"
#include "products/HostRender.h"
#include "products/HostWrapperMoves.h"
#include "products/mod/SfxProcessor.h"
#include "products/pro/ProTestSupport.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "products/sat/SaturateProcessor.h"
#include "products/transient/TransientProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace pro_realtime_automation_tests
{

using namespace testing_support;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
// Longer than any fade a change starts in a node (a graph's bypass fades for up to 1 s).
constexpr int settleBlocks = static_cast<int> (1.2 * sampleRate) / blockSize;
constexpr int warmUpBlocks = static_cast<int> (0.5 * sampleRate) / blockSize;

/** A product and the IDs of all its host parameters: a product joins the table with its own row. */
struct ProductRow
{
    const char* name;
    std::function<std::unique_ptr<DulpAudioProcessor>()> make;
    std::vector<std::string> parameterIDs;
};

const std::vector<ProductRow>& products()
{
    static const std::vector<ProductRow> rows{
        {"KorvoPro",
         [] { return std::make_unique<TelvarPluginProcessor>(); },
         {"globalEnable",
          "input_gain",
          "output_gain",
          "paramSolo",
          "SaturateEnable",
          "SaturateMode",
          "SaturateTrim",
          "DynamicsEnable",
          "DynamicsMode",
          "DynamicsTrim",
          "ToneEnable",
          "ToneMode",
          "ToneTrim",
          "ModEnable",
          "ModMode",
          "ModTrim",
          "MaxEnable",
          "MaxMode",
          "MaxTrim",
          "paramSaturation",
          "paramSaturationCharacter",
          "paramComp",
          "paramCompColor",
          "paramSidechainAmount",
          "paramTransient",
          "paramTransientShape",
          "paramToneBandGain_Sub",
          "paramToneBandFreq_Sub",
          "paramToneBandGain_Low",
          "paramToneBandFreq_Low",
          "paramToneBandGain_Mid",
          "paramToneBandFreq_Mid",
          "paramToneBandGain_HiMid",
          "paramToneBandFreq_HiMid",
          "paramToneBandGain_High",
          "paramToneBandFreq_High",
          "paramToneLPF",
          "paramToneHPF",
          "paramToneLPFSlope",
          "paramToneHPFSlope",
          "paramExciterGain",
          "paramToneRouting",
          "paramMod",
          "paramDepth",
          "paramDrift",
          "paramAnalog",
          "paramMulti",
          "paramMax",
          "paramLowAmount",
          "paramMidAmount",
          "paramHighAmount",
          "paramLowCrossover",
          "paramHighCrossover",
          "paramMaxCharacter"}},
        {"KorvoSat",
         [] { return std::make_unique<SaturateProcessor>(); },
         {"globalEnable", "input_gain", "output_gain", "paramSatMode", "paramSaturation", "paramSaturationCharacter"}},
        {"KorvoMod",
         [] { return std::make_unique<SfxProcessor>(); },
         {"globalEnable", "input_gain", "output_gain", "paramSfxMode", "paramMod", "paramDepth", "paramDrift",
          "paramAnalog"}},
        {"KorvoTransient",
         [] { return std::make_unique<TransientProcessor>(); },
         {"globalEnable", "input_gain", "output_gain", "paramTransient", "paramTransientShape"}},
    };
    return rows;
}

/** A host's session: the instance prepared as a host prepares it, fades enabled, noise played on
    the thread the test calls from. */
struct Session
{
    explicit Session (const ProductRow& product) : processor (product.make())
    {
        processor->init();
        processor->setBusesLayout (stereoWithSidechain());
        processor->prepareToPlay (sampleRate, blockSize);
        const auto fadesOn = pumpUntil ([this] { return processor->areStateChangeFadesEnabled(); });
        EXPECT_TRUE (fadesOn);
        drainMessages();
    }

    void playBlock()
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int s = 0; s < blockSize; ++s)
                buffer.setSample (ch, s, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
        processor->processBlock (buffer, midi);
    }

    /** Plays until what the change handed to the message thread has come back and every fade it
        started has ended. */
    void playUntilSettled()
    {
        while (processor->hasAudioThreadSignalsDue() || processor->getFadeState() != DulpAudioProcessor::idle)
        {
            playBlock();
            // Leaves the message thread time to pick the flags up; how long does not matter.
            if (processor->hasAudioThreadSignalsDue())
                std::this_thread::yield();
        }

        for (int i = 0; i < settleBlocks; ++i)
            playBlock();
    }

    std::unique_ptr<DulpAudioProcessor> processor;
    juce::AudioBuffer<float> buffer{4, blockSize};
    juce::MidiBuffer midi;
    juce::Random random{24};
};

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const std::string& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (withID->getParameterID().toStdString() == id)
                return parameter;
    return nullptr;
}

/** What the audio thread did while it was counted. */
struct Counts
{
    std::size_t heapOperations = 0;
    std::size_t postedMessages = 0;
};

/** Runs `audio` on a thread of its own that acts as the host's audio thread, counting what it does
    once `audio` says so (the warm-up is not counted), while this thread runs the message loop. */
Counts onAudioThread (const std::function<void (const std::function<void()>& startCounting)>& audio)
{
    Counts counts;
    const auto finished = runWithWatchdog (
        [&]
        {
            std::unique_ptr<ScopedAllocationCounter> counter;
            std::size_t postsAtStart = 0;

            audio (
                [&]
                {
                    postsAtStart = kwfx::postedMessagesOnThisThread();
                    counter = std::make_unique<ScopedAllocationCounter>();
                });

            if (counter != nullptr)
            {
                counts.heapOperations = counter->count();
                counts.postedMessages = kwfx::postedMessagesOnThisThread() - postsAtStart;
                counter.reset();
            }
        });

    EXPECT_TRUE (finished) << "the audio thread hung";
    return counts;
}

//==============================================================================
struct ParameterRow
{
    const ProductRow* product;
    std::string parameterID;
};

void PrintTo (const ParameterRow& row, std::ostream* os) { *os << row.product->name << "/" << row.parameterID; }

std::vector<ParameterRow> parameterRows()
{
    std::vector<ParameterRow> rows;
    for (const auto& product : products())
        for (const auto& id : product.parameterIDs)
            rows.push_back ({&product, id});
    return rows;
}

class HostAutomation : public ::testing::TestWithParam<ParameterRow>
{
};

TEST_P (HostAutomation, MovesOnTheAudioThreadWithoutHeapOperationOrPostedMessage)
{
    const auto& row = GetParam();
    const auto key = std::string (row.product->name) + "/" + row.parameterID;

    Session session (*row.product);
    auto* parameter = findParameter (*session.processor, row.parameterID);
    ASSERT_NE (parameter, nullptr) << row.parameterID;

    const auto defaultValue = parameter->getDefaultValue();
    const float values[] = {0.25f, 0.75f, defaultValue};

    const auto counts = onAudioThread (
        [&] (const std::function<void()>& startCounting)
        {
            for (int i = 0; i < warmUpBlocks; ++i)
                session.playBlock();
            session.playUntilSettled();

            startCounting();

            // Each value once the way each wrapper delivers it, the fades played out after each.
            for (const auto setter : {setAsVst3Does, setAsLv2Does})
            {
                for (const auto value : values)
                {
                    setter (*parameter, value);
                    session.playUntilSettled();
                }
            }
        });

    EXPECT_EQ (counts.heapOperations, 0u) << key;
    EXPECT_EQ (counts.postedMessages, 0u) << key;
    EXPECT_NEAR (parameter->getValue(), defaultValue, 1.0e-6f) << "the last move restores the default";
}

INSTANTIATE_TEST_SUITE_P (EveryParameter, HostAutomation, ::testing::ValuesIn (parameterRows()),
                          [] (const ::testing::TestParamInfo<ParameterRow>& info)
                          { return std::string (info.param.product->name) + "_" + info.param.parameterID; });

TEST (HostAutomationTable, HoldsEveryParameterOfEveryProduct)
{
    for (const auto& product : products())
    {
        const auto processor = product.make();
        processor->init();

        std::vector<std::string> declared;
        for (auto* parameter : processor->getParameters())
            if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                declared.push_back (withID->getParameterID().toStdString());

        EXPECT_EQ (declared, product.parameterIDs) << product.name;
    }
}

//==============================================================================
class HostTransport : public ::testing::TestWithParam<const ProductRow*>
{
};

TEST_P (HostTransport, RollingForTenSecondsCostsNoHeapOperationOrPostedMessage)
{
    const auto& product = *GetParam();
    Session session (product);
    RollingTransport playHead (sampleRate);
    session.processor->setPlayHead (&playHead);

    const auto counts = onAudioThread (
        [&] (const std::function<void()>& startCounting)
        {
            session.playBlock();
            startCounting();

            constexpr int tenSeconds = static_cast<int> (10.0 * sampleRate) / blockSize;
            for (int i = 0; i < tenSeconds; ++i)
            {
                playHead.samplePosition += blockSize;
                session.playBlock();
            }
        });

    session.processor->setPlayHead (nullptr);
    EXPECT_EQ (counts.heapOperations, 0u);
    EXPECT_EQ (counts.postedMessages, 0u);
}

TEST_P (HostTransport, AModeChangeOnAFreshAudioThreadBeforeItsFirstBlockCostsNothingThere)
{
    const auto& product = *GetParam();
    Session session (product);

    // The host starts a new audio thread (after a device change, say): its first act is the change.
    for (auto* parameter : session.processor->getParameters())
    {
        auto* mode = dynamic_cast<juce::AudioParameterChoice*> (parameter);
        if (mode == nullptr || !mode->getParameterID().endsWith ("Mode"))
            continue;

        const auto counts = onAudioThread (
            [&] (const std::function<void()>& startCounting)
            {
                startCounting();
                setAsVst3Does (*mode, mode->convertTo0to1 (1.0f));
                session.playBlock();
                session.playUntilSettled();
            });

        EXPECT_EQ (counts.heapOperations, 0u) << mode->getParameterID();
        EXPECT_EQ (counts.postedMessages, 0u) << mode->getParameterID();
        EXPECT_EQ (mode->getIndex(), 1) << mode->getParameterID();
    }
}

std::vector<const ProductRow*> productPointers()
{
    std::vector<const ProductRow*> pointers;
    for (const auto& product : products())
        pointers.push_back (&product);
    return pointers;
}

INSTANTIATE_TEST_SUITE_P (EveryProduct, HostTransport, ::testing::ValuesIn (productPointers()),
                          [] (const ::testing::TestParamInfo<const ProductRow*>& info)
                          { return std::string (info.param->name); });
} // namespace

} // namespace pro_realtime_automation_tests
