#pragma once

#include "framework/TargetedUndoManager.h"

#include <juce_events/juce_events.h>

/** What the editor's controls hold to reach the undo manager; it forwards every change of the undo
    history to its own listeners in the same message-thread callback. */
class TargetedUndoManagerReference : public juce::ChangeBroadcaster, public juce::ChangeListener
{
public:
    TargetedUndoManagerReference() = default;
    ~TargetedUndoManagerReference() override;

    /** Points the reference at a manager, deleting the previous one when it owned it. */
    void setUndoManager (TargetedUndoManager* newManager, bool takeOwnership);
    TargetedUndoManager* getUndoManager() const noexcept { return undoManager; }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void release();

    TargetedUndoManager* undoManager = nullptr;
    bool ownsUndoManager = false;

    JUCE_DECLARE_NON_COPYABLE (TargetedUndoManagerReference)
};
