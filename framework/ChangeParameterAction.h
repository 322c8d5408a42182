#pragma once

#include "framework/TargetedUndoManager.h"

/** An undoable change of one host parameter; the changes of one drag coalesce into one step. */
class ChangeParameterAction : public TargetedUndoableAction
{
public:
    ChangeParameterAction (UndoableActionTarget target, int parameterIndex, float oldValue, float newValue) noexcept;

    int getSizeInUnits() override { return 0; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* nextAction) override;
    bool perform (DulpAudioProcessor* processor) override;
    bool undo (DulpAudioProcessor* processor) override;
    using TargetedUndoableAction::perform;
    using TargetedUndoableAction::undo;

    const int parameterIndex;
    const float oldValue;
    const float newValue;

    /** Sets a parameter and tells the host and the parameter's listeners, as a control does; an index
        outside the processor's parameter list is ignored. */
    static void setParameterNotifyingHost (DulpAudioProcessor& processor, int parameterIndex, float normalisedValue);
};
