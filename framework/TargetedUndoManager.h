#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <exception>

class DulpAudioProcessor;

/** Names the processor an undoable action applies to; null means the action has no target. */
struct UndoableActionTarget
{
    UndoableActionTarget (DulpAudioProcessor* processorToUse = nullptr) noexcept : processor (processorToUse) {}

    DulpAudioProcessor* processor = nullptr;
};

/** An undoable action that is handed its processor when it runs instead of capturing it. */
class TargetedUndoableAction : public juce::UndoableAction
{
public:
    explicit TargetedUndoableAction (UndoableActionTarget targetToUse) noexcept : target (targetToUse) {}

    bool perform() override;
    bool undo() override;

    virtual bool perform (DulpAudioProcessor* processor) = 0;
    virtual bool undo (DulpAudioProcessor* processor) = 0;

    const UndoableActionTarget target;

private:
    friend class TargetedUndoManager;

    /** Where a failure of an action is kept while the manager undoes or redoes: the library's undo
        manager would otherwise leave its history stuck on an action that threw. */
    static thread_local std::exception_ptr* failureDuringUndoRedo;

    template <typename Step> bool run (Step&& step);
};

/** The editor's undo history, knowing the processor its actions apply to. Message thread only. */
class TargetedUndoManager : public juce::UndoManager
{
public:
    static constexpr int maxUnitsStored = 1000000;
    static constexpr int minTransactionsKept = 200;

    explicit TargetedUndoManager (UndoableActionTarget targetToUse);

    /** As the library's undo and redo, except that an action that throws (a preset load whose file
        has gone) does not stop the others of its transaction nor leave the history stuck: the step
        is taken, and the first exception is rethrown afterwards for the caller to show. */
    bool undo();
    bool redo();
    bool undoCurrentTransactionOnly();

    const UndoableActionTarget target;
};
