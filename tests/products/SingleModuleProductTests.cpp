// What every single-module product must do as hosts drive it, as a table over the products: created
// on a host's worker thread while its message loop waits; destroyed on a host thread after the loop
// was told to stop, or right after a burst of changes; mode automation on the audio thread allocating
// nothing there and landing on the next message-thread turn (at once in an offline render).

#include "products/ProductTestSupport.h"
#include "products/SingleProductRows.h"
#include "support/AllocationCounter.h"
#include "support/GraphDump.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace single_module_product_tests
{

using namespace testing_support;

namespace
{
struct Product
{
    const char* name;
    std::function<std::unique_ptr<DulpAudioProcessor>()> create;   // constructed, not yet initialised
    const char* modeID;                                            // null: the product has no modes
    std::function<juce::String (DulpAudioProcessor&)> moduleGraph; // the module's graph in the root graph
    std::vector<const char*> burstIDs;                             // parameters a user moves quickly
};

// Without it gtest prints the row's bytes, addresses included, into every listed test name.
void PrintTo (const Product& product, std::ostream* out) { *out << product.name; }

/** Every single-module product's row: what it is, from its descriptor and its module; what a user
    moves quickly, from its row in SingleProductRows.h. */
std::vector<Product> everySingleProduct()
{
    std::vector<Product> rows;
    forEachProduct (SingleModuleProcessors{},
                    [&rows] (auto* product)
                    {
                        using Processor = std::remove_pointer_t<decltype (product)>;
                        rows.push_back ({Processor::product.name,
                                         []() -> std::unique_ptr<DulpAudioProcessor>
                                         { return std::make_unique<Processor>(); },
                                         Processor::product.documents().modeParameterId,
                                         [] (DulpAudioProcessor& p)
                                         { return dynamic_cast<Processor&> (p).module.graph->getName(); },
                                         ProductRow<Processor>::burstIDs()});
                    });
    return rows;
}

std::unique_ptr<DulpAudioProcessor> makeProduct (const Product& product)
{
    auto processor = product.create();
    processor->init();
    return processor;
}

juce::RangedAudioParameter& parameterOf (DulpAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.getParameterState()->getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

/** The module's node tree as a text, which a mode's document changes. */
juce::String moduleState (DulpAudioProcessor& processor, const Product& product)
{
    const auto moduleGraph = product.moduleGraph (processor);
    for (auto* child : processor.getRootGraph().getChildren())
        if (child->getName() == moduleGraph)
            return describeNodeTree (*child).joinIntoString ("\n");
    return {};
}

/** A prepared instance and the host's audio thread. */
struct Playing
{
    Playing (const Product& product, bool offline) : processor (makeProduct (product))
    {
        processor->setNonRealtime (offline);
        processor->prepareToPlay (48000.0, blockSize);
        drainMessages();
    }

    void playBlock()
    {
        fillWithSine (buffer);
        processor->processBlock (buffer, midi);
    }

    static constexpr int blockSize = 256;
    std::unique_ptr<DulpAudioProcessor> processor;
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer midi;
};

class SingleModuleProduct : public ::testing::TestWithParam<Product>
{
};
} // namespace

TEST_P (SingleModuleProduct, CreatedOnAWorkerThreadWhileTheMessageLoopWaits)
{
    // Some hosts create plug-ins on a worker thread while their message thread waits for it: set-up
    // must never wait for the message thread. The message loop is deliberately not pumped.
    const auto& product = GetParam();
    std::promise<void> created;
    auto done = created.get_future();
    std::thread worker (
        [&]
        {
            auto processor = makeProduct (product);
            created.set_value();
            juce::MessageManager::callAsync ([p = std::shared_ptr<DulpAudioProcessor> (std::move (processor))] {});
        });

    if (done.wait_for (std::chrono::milliseconds (hungAfterMs)) != std::future_status::ready)
        endHungTest (juce::String (product.name) + " waited for the message thread while it was created");

    worker.join();
    drainMessages();
}

TEST_P (SingleModuleProduct, DestroyedOnAHostThreadAfterTheMessageLoopWasToldToStop)
{
    // The stopped loop cannot be restarted, so the case runs in a process of its own; a processor
    // that waited for the stopped loop would hang that process and fail the test by its time-out.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto& product = GetParam();

    EXPECT_EXIT (
        {
            auto processor = makeProduct (product);
            processor->prepareToPlay (48000.0, 512);
            drainMessages();

            juce::MessageManager::getInstance()->stopDispatchLoop();
            std::thread host ([&processor] { processor.reset(); });
            host.join();
            std::_Exit (processor == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST_P (SingleModuleProduct, DestroyedRightAfterABurstOfChangesThenTheMessageLoopRuns)
{
    // Every change posts or notifies something (a relay to the curve view, a half-octave push, a
    // flagged document load); none of it may reach the destroyed instance.
    const auto& product = GetParam();
    juce::Random random (31);

    for (int round = 0; round < 8; ++round)
    {
        Playing playing (product, false);
        std::thread audio (
            [&]
            {
                playing.playBlock();
                for (int i = 0; i < 40; ++i)
                {
                    parameterOf (*playing.processor,
                                 product.burstIDs[static_cast<size_t> (i) % product.burstIDs.size()])
                        .setValueNotifyingHost (random.nextFloat());
                    playing.playBlock();
                }
            });
        audio.join();

        for (int i = 0; i < 20; ++i)
            parameterOf (*playing.processor, product.burstIDs[static_cast<size_t> (i) % product.burstIDs.size()])
                .setValueNotifyingHost (random.nextFloat());

        playing.processor.reset();
        drainMessages();
        drainMessages();
    }
}

TEST_P (SingleModuleProduct, ModeAutomationOnTheAudioThreadAllocatesNothingAndLandsOnTheNextMessageTurn)
{
    const auto& product = GetParam();
    if (product.modeID == nullptr)
        GTEST_SKIP() << product.name << " has no modes";

    // What the ordinary load on the message thread gives.
    auto reference = makeProduct (product);
    parameterOf (*reference, product.modeID).setValueNotifyingHost (1.0f);
    const auto lastMode = moduleState (*reference, product);

    for (const bool offline : {false, true})
    {
        SCOPED_TRACE (offline ? "offline render" : "real-time playback");
        Playing playing (product, offline);
        const auto before = moduleState (*playing.processor, product);
        ASSERT_NE (before, lastMode);

        auto& mode = parameterOf (*playing.processor, product.modeID);
        std::size_t operations = 0;
        juce::String inTheBlock;
        std::thread audio (
            [&]
            {
                for (int i = 0; i < 4; ++i)
                    playing.playBlock();

                if (offline)
                {
                    mode.setValueNotifyingHost (1.0f);
                    playing.playBlock();
                }
                else
                {
                    const ScopedAllocationCounter counter;
                    mode.setValueNotifyingHost (1.0f);
                    playing.playBlock();
                    operations = counter.count();
                }
                inTheBlock = moduleState (*playing.processor, product);
            });
        audio.join();

        if (offline)
        {
            // A bounce hears the new mode from the block that carries the change.
            EXPECT_EQ (inTheBlock, lastMode);
        }
        else
        {
            EXPECT_EQ (operations, 0u) << "heap operations on the audio thread";
            // The compiled background preset's values are in force in the block; the mappers, which an editor
            // shows and undo restores, wait for the message thread's load.
            EXPECT_NE (inTheBlock, before) << "the block plays the old mode";
            playing.processor->deliverAudioThreadSignals();
            EXPECT_EQ (moduleState (*playing.processor, product), lastMode);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Products, SingleModuleProduct, ::testing::ValuesIn (everySingleProduct()),
                          [] (const ::testing::TestParamInfo<Product>& info)
                          { return juce::String (info.param.name).removeCharacters (" ").toStdString(); });

} // namespace single_module_product_tests
