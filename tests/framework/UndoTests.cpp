/*
 * Tests the undo actions for parameter changes and how they coalesce. UndoFixture builds a
 * StateTestProduct inside temporary preset folders with a TargetedUndoManager aimed at it;
 * change() records a single-parameter action from the parameter's current normalised value.
 * ValueLog registers on every parameter to capture the order and values of notifications,
 * including those made by undo and redo. The last test checks that TargetedUndoManagerReference
 * forwards history changes and deletes the managers it owns.
 */
#include "framework/ChangeMultiParameterAction.h"
#include "framework/ChangeParameterAction.h"
#include "framework/StateTestProduct.h"
#include "framework/TargetedUndoManagerReference.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace undo_tests
{

using namespace testing_support;

namespace
{
/** Records which parameters were told a value, in order. */
struct ValueLog : public juce::AudioProcessorParameter::Listener
{
    // Listens on every parameter from construction until destruction, recording the index and
    // normalised value of each notification.
    explicit ValueLog (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~ValueLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float value) override { changes.push_back ({index, value}); }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;
    std::vector<std::pair<int, float>> changes;
};

struct UndoFixture : public ::testing::Test
{
    // Members initialise in declaration order, so the folders are overridden before the product is
    // made.
    ScopedPresetFolders folders;
    std::unique_ptr<StateTestProduct> product = makeStateProduct();
    TargetedUndoManager manager{product.get()};

    // A normalised value in 0..1, not the plain value.
    float value (const char* id) { return product->parameter (id).getValue(); }

    /** What a drag does: one action per value change, from the value the parameter has now. */
    void change (const char* id, float newValue)
    {
        // The old value is taken from the parameter now, so consecutive drags chain from each
        // other's results.
        manager.perform (new ChangeParameterAction (manager.target, product->indexOf (id), value (id), newValue));
    }
};
} // namespace

TEST_F (UndoFixture, OneDragIsOneUndoStep)
{
    const auto a = value ("paramMix");
    manager.beginNewTransaction ("Mix");
    for (const auto v : {0.2f, 0.3f, 0.4f})
        change ("paramMix", v);

    // The three same-parameter changes coalesced into one action.
    EXPECT_EQ (manager.getNumActionsInCurrentTransaction(), 1);
    EXPECT_FLOAT_EQ (value ("paramMix"), 0.4f);

    manager.undo();
    EXPECT_FLOAT_EQ (value ("paramMix"), a);
    EXPECT_FALSE (manager.canUndo());

    manager.redo();
    EXPECT_FLOAT_EQ (value ("paramMix"), 0.4f);
}

TEST_F (UndoFixture, TwoDragsOfOneControlAreTwoStepsAndInterleavedParametersDoNotCoalesce)
{
    manager.beginNewTransaction ("first drag");
    change ("paramMix", 0.2f);
    manager.beginNewTransaction ("second drag");
    change ("paramMix", 0.6f);

    manager.undo();
    EXPECT_FLOAT_EQ (value ("paramMix"), 0.2f);
    manager.undo();
    // 0.5 is paramMix's default of 50 in 0..100, normalised.
    EXPECT_FLOAT_EQ (value ("paramMix"), 0.5f);

    // i, j, i in one transaction: coalescing looks only at the last action.
    manager.beginNewTransaction ("mixed");
    change ("paramMix", 0.1f);
    change ("paramGain", 0.9f);
    change ("paramMix", 0.3f);
    // Gain between the two mix changes stops coalescing, leaving three actions.
    EXPECT_EQ (manager.getNumActionsInCurrentTransaction(), 3);

    manager.undo();
    EXPECT_FLOAT_EQ (value ("paramMix"), 0.5f);
    // paramGain's default of 0 in -24..24 normalises to 0.5.
    EXPECT_FLOAT_EQ (value ("paramGain"), 0.5f);
}

TEST_F (UndoFixture, AnActionNotifiesTheHostEvenWhenTheValueIsUnchanged)
{
    ValueLog log (*product);
    manager.beginNewTransaction ("same");
    change ("paramMix", value ("paramMix"));

    // A notification is sent even though the value did not change.
    ASSERT_EQ (log.changes.size(), 1u);
    EXPECT_EQ (log.changes[0].first, product->indexOf ("paramMix"));
}

TEST_F (UndoFixture, ActionsWithoutTargetOrWithAnUnknownIndexDoNothing)
{
    ValueLog log (*product);

    manager.beginNewTransaction ("no target");
    // With no target, perform fails and nothing is recorded.
    EXPECT_FALSE (manager.perform (new ChangeParameterAction ({}, product->indexOf ("paramMix"), 0.5f, 0.9f)));
    EXPECT_FALSE (manager.canUndo()) << "a failed perform is not recorded";

    // -1, one past the last index and a far-out index are all accepted by perform yet touch no
    // parameter.
    for (const auto index : {-1, product->getParameters().size(), 1000000})
    {
        manager.beginNewTransaction ("bad index");
        EXPECT_TRUE (manager.perform (new ChangeParameterAction (manager.target, index, 0.0f, 1.0f)));

        // A multi-action with one bad and one valid record applies only the valid record; undo
        // returns gain to 0.5.
        auto* multi = new ChangeMultiParameterAction (manager.target);
        multi->addChange (index, 0.0f, 1.0f);
        multi->addChange (product->indexOf ("paramGain"), 0.5f, 0.75f);
        EXPECT_TRUE (manager.perform (multi));
        EXPECT_TRUE (manager.undo());
    }

    // Only the valid record ever reached a parameter.
    for (const auto& [index, v] : log.changes)
        EXPECT_EQ (index, product->indexOf ("paramGain"));
    EXPECT_FLOAT_EQ (value ("paramGain"), 0.5f);
}

TEST_F (UndoFixture, MultiParameterDragCoalescesPerRecordListAndUndoesInRecordOrder)
{
    const auto freq = product->indexOf ("paramFreq");
    const auto gain = product->indexOf ("paramGain");
    const auto mix = product->indexOf ("paramMix");

    const auto drag = [&] (std::vector<std::pair<int, float>> records)
    {
        auto* action = new ChangeMultiParameterAction (manager.target);
        for (const auto& [index, newValue] : records)
            action->addChange (index, product->getParameters()[index]->getValue(), newValue);
        manager.perform (action);
    };

    const auto freqBefore = product->getParameters()[freq]->getValue();
    const auto gainBefore = product->getParameters()[gain]->getValue();

    manager.beginNewTransaction ("EQ point");
    drag ({{freq, 0.1f}, {gain, 0.2f}});
    drag ({{freq, 0.3f}, {gain, 0.4f}});
    drag ({{freq, 0.5f}, {gain, 0.6f}});
    EXPECT_EQ (manager.getNumActionsInCurrentTransaction(), 1) << "same indices in the same order coalesce";

    // A different first index starts a new action even though gain repeats.
    drag ({{mix, 0.9f}, {gain, 0.7f}});
    EXPECT_EQ (manager.getNumActionsInCurrentTransaction(), 2) << "other indices start a new action";
    // Same first index but one record instead of two, so it does not coalesce.
    drag ({{mix, 0.8f}});
    EXPECT_EQ (manager.getNumActionsInCurrentTransaction(), 3) << "another record count starts a new action";

    // Created after the drags, so only the undo's notifications are logged.
    ValueLog log (*product);
    manager.undo();

    EXPECT_FLOAT_EQ (product->getParameters()[freq]->getValue(), freqBefore);
    EXPECT_FLOAT_EQ (product->getParameters()[gain]->getValue(), gainBefore);
    EXPECT_FLOAT_EQ (product->getParameters()[mix]->getValue(), 0.5f);

    // Actions undo last first; inside the coalesced EQ action, records go first to last.
    const std::vector<std::pair<int, float>> expected{
        {mix, 0.9f}, {mix, 0.5f}, {gain, 0.6f}, {freq, freqBefore}, {gain, gainBefore}};
    ASSERT_EQ (log.changes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (log.changes[i].first, expected[i].first) << i;
        EXPECT_FLOAT_EQ (log.changes[i].second, expected[i].second) << i;
    }

    // Redo replays all three actions, leaving freq at 0.5 and mix at the last drag's 0.8.
    manager.redo();
    EXPECT_FLOAT_EQ (product->getParameters()[freq]->getValue(), 0.5f);
    EXPECT_FLOAT_EQ (product->getParameters()[mix]->getValue(), 0.8f);
}

TEST (UndoManagerReference, ForwardsHistoryChangesAndOwnsItsManager)
{
    struct Counter : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    };

    // Sets a flag in its destructor so the test can see when the reference deletes it.
    struct TrackedManager : public TargetedUndoManager
    {
        TrackedManager (DulpAudioProcessor* p, bool& deletedFlag) : TargetedUndoManager (p), deleted (deletedFlag) {}
        ~TrackedManager() override { deleted = true; }
        bool& deleted;
    };

    ScopedPresetFolders folders;
    auto product = makeStateProduct();
    bool firstDeleted = false, secondDeleted = false;
    Counter counter;

    {
        TargetedUndoManagerReference reference;
        EXPECT_EQ (reference.getUndoManager(), nullptr);
        reference.addChangeListener (&counter);

        auto* first = new TrackedManager (product.get(), firstDeleted);
        // true hands ownership to the reference.
        reference.setUndoManager (first, true);
        EXPECT_EQ (reference.getUndoManager(), first);
        drainMessages();
        // Change messages are asynchronous, so they are counted only after draining.
        EXPECT_EQ (counter.changes, 1) << "setting a manager tells the listeners";

        first->beginNewTransaction ("x");
        first->perform (new ChangeParameterAction (first->target, product->indexOf ("paramMix"), 0.5f, 0.1f));
        drainMessages();
        EXPECT_EQ (counter.changes, 2) << "a history change reaches the reference's listeners";

        auto* second = new TrackedManager (product.get(), secondDeleted);
        reference.setUndoManager (second, true);
        // Replacing an owned manager deletes the old one.
        EXPECT_TRUE (firstDeleted) << "an owned manager is deleted when replaced";
        reference.removeChangeListener (&counter);
    }

    EXPECT_TRUE (secondDeleted) << "and when the reference goes";
}

} // namespace undo_tests
