/*
 * Holds the editor's current undo manager, deleting it when owned, and relays each change message
 * it sends to this object's own listeners at once.
 */
#include "framework/TargetedUndoManagerReference.h"

#include "dsp/AsyncCalls.h"

TargetedUndoManagerReference::~TargetedUndoManagerReference() { release(); }

void TargetedUndoManagerReference::release()
{
    if (undoManager == nullptr)
        return;

    undoManager->removeChangeListener (this);

    if (ownsUndoManager)
        delete undoManager;

    undoManager = nullptr;
    ownsUndoManager = false;
}

void TargetedUndoManagerReference::setUndoManager (TargetedUndoManager* newManager, bool takeOwnership)
{
    // The manager is not released, only unregistered, so the add below registers it afresh with
    // the new ownership.
    if (newManager == undoManager)
    {
        // Handing over the same manager again only changes who owns it.
        if (undoManager != nullptr)
            undoManager->removeChangeListener (this);
    }
    else
    {
        release();
    }

    undoManager = newManager;
    ownsUndoManager = takeOwnership;

    if (undoManager != nullptr)
        undoManager->addChangeListener (this);

    // Listeners hear of every hand-over, including one of the same manager.
    kwfx::sendChangeMessage (*this);
}

void TargetedUndoManagerReference::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Messages from a manager no longer held are ignored.
    if (source == undoManager && undoManager != nullptr)
        sendSynchronousChangeMessage();
}
