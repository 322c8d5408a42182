// The one way into the editor from other threads: a change of the global enable under host
// automation raises a flag and allocates, locks and posts nothing; the editor's timer applies it.
// Closing the editor while changes keep coming leaves nothing behind that could run afterwards.

#include "editor/DulpAudioProcessorEditor.h"
#include "framework/StateTestProduct.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace editor_threading_tests
{

using namespace testing_support;

namespace
{
std::atomic<int> bypassStatesApplied{0};

/** An editor without a layout: the header's behaviour does not need pictures. */
struct BareEditor : public DulpAudioProcessorEditor
{
    explicit BareEditor (StateTestProduct& product) : DulpAudioProcessorEditor (product, 789, 400) {}

    void initUI_pregen() override {}
    void initUI_gen() override {}
    void initUI_postgen() override {}
    juce::Point<int> overwriteTooltipPosition() const override { return {}; }
    void onGlobalBypassStateChanged (bool) override { ++bypassStatesApplied; }
};
} // namespace

TEST (EditorThreads, AutomatedGlobalEnableAllocatesNothingAndTheHeaderFollowsAfterOneTick)
{
    auto product = makeStateProduct();
    BareEditor editor (*product);
    editor.init();
    editor.stopTimer(); // the test ticks it
    auto& enable = *product->getGlobalEnable();

    std::size_t operations = 1;
    std::thread automation (
        [&]
        {
            const ScopedAllocationCounter counter;
            for (int i = 0; i < 10000; ++i)
                enable.setValueNotifyingHost (i % 2 == 0 ? 1.0f : 0.0f); // ends switched off
            operations = counter.count();
        });
    automation.join();

    EXPECT_EQ (operations, 0u) << "the automation thread allocated or freed";
    EXPECT_FALSE (editor.globalBypassed) << "nothing applied before the tick";

    editor.timerCallback();
    EXPECT_TRUE (editor.globalBypassed);
    EXPECT_EQ (editor.bypassButton.sprites[0].y, 0);
    EXPECT_EQ (editor.pluginLogoButton.sprites[0].y, 3);

    const int applied = bypassStatesApplied.load();
    drainMessages();
    editor.timerCallback();
    EXPECT_EQ (bypassStatesApplied.load(), applied) << "one change applied once, and nothing was posted";
}

TEST (EditorThreads, AnEditorClosedWhileChangesKeepComingHearsNothingAfterwards)
{
    auto product = makeStateProduct();
    auto& enable = *product->getGlobalEnable();
    std::atomic<bool> running{true};
    std::atomic<int> changes{0};
    std::thread automation (
        [&]
        {
            for (int i = 0; running.load(); ++i)
            {
                enable.setValueNotifyingHost (i % 2 == 0 ? 0.0f : 1.0f);
                ++changes;
            }
        });

    for (int round = 0; round < 20; ++round)
    {
        auto editor = std::make_unique<BareEditor> (*product);
        editor->init();
        const int before = changes.load();
        ASSERT_TRUE (pumpUntil ([&] { return changes.load() > before + 100; }));
        editor->timerCallback();
        editor.reset();

        const int applied = bypassStatesApplied.load();
        const int after = changes.load();
        ASSERT_TRUE (pumpUntil ([&] { return changes.load() > after + 100; }));
        drainMessages();
        EXPECT_EQ (bypassStatesApplied.load(), applied) << "a closed editor applied a change";
    }

    running = false;
    automation.join();
}

} // namespace editor_threading_tests
