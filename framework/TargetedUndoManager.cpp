/*
 * Lets an action's failure during undo or redo be recorded instead of stopping the history. The
 * manager's undo, redo and undoCurrentTransactionOnly point a thread-local slot at a local
 * exception while the library runs its steps. Each action's run catches what its step throws,
 * keeps the first exception, reports success, and the manager rethrows it once the library has
 * finished.
 */
#include "framework/TargetedUndoManager.h"

thread_local std::exception_ptr* TargetedUndoableAction::failureDuringUndoRedo = nullptr;

template <typename Step> bool TargetedUndoableAction::run (Step&& step)
{
    auto* processor = target.processor;
    // With no processor the step is not run and false is reported as the result.
    if (processor == nullptr)
        return false;

    // A first perform lets exceptions through: the library then deletes the action and records nothing.
    if (failureDuringUndoRedo == nullptr)
        return step (processor);

    try
    {
        return step (processor);
    }
    catch (...)
    {
        // Only the first exception of the transaction is kept; later ones are dropped.
        if (*failureDuringUndoRedo == nullptr)
            *failureDuringUndoRedo = std::current_exception();
        // Reporting success lets the library move its history past this action and go on with the
        // rest of the transaction.
        return true;
    }
}

bool TargetedUndoableAction::perform()
{
    return run ([this] (DulpAudioProcessor* processor) { return perform (processor); });
}

bool TargetedUndoableAction::undo()
{
    return run ([this] (DulpAudioProcessor* processor) { return undo (processor); });
}

//==============================================================================
TargetedUndoManager::TargetedUndoManager (UndoableActionTarget targetToUse)
    : juce::UndoManager (maxUnitsStored, minTransactionsKept), target (targetToUse)
{
}

namespace
{
template <typename Step> bool collectingFailures (std::exception_ptr*& slot, Step&& step)
{
    std::exception_ptr failure;
    bool result = false;
    {
        // The setter puts the previous slot back when the step returns, so a first perform
        // afterwards lets exceptions through again.
        const juce::ScopedValueSetter<std::exception_ptr*> collecting (slot, &failure);
        result = step();
    }

    // Rethrown only after the slot is restored.
    if (failure != nullptr)
        std::rethrow_exception (failure);

    return result;
}
} // namespace

bool TargetedUndoManager::undo()
{
    return collectingFailures (TargetedUndoableAction::failureDuringUndoRedo,
                               [this] { return juce::UndoManager::undo(); });
}

bool TargetedUndoManager::redo()
{
    return collectingFailures (TargetedUndoableAction::failureDuringUndoRedo,
                               [this] { return juce::UndoManager::redo(); });
}

bool TargetedUndoManager::undoCurrentTransactionOnly()
{
    return collectingFailures (TargetedUndoableAction::failureDuringUndoRedo,
                               [this] { return juce::UndoManager::undoCurrentTransactionOnly(); });
}
