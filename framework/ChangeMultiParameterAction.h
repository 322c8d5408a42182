#pragma once

#include "framework/TargetedUndoManager.h"

#include <vector>

/** An undoable change of several host parameters made together (an EQ point moving in both
    directions); the changes of one drag coalesce into one step. */
class ChangeMultiParameterAction : public TargetedUndoableAction
{
public:
    struct ParameterChange
    {
        int parameterIndex = -1;
        float oldValue = 0.0f;
        float newValue = 0.0f;
    };

    explicit ChangeMultiParameterAction (UndoableActionTarget target) noexcept;

    /** Records are applied in the order they were added, by perform and by undo alike. */
    void addChange (int parameterIndex, float oldValue, float newValue);

    int getSizeInUnits() override { return 0; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* nextAction) override;
    bool perform (DulpAudioProcessor* processor) override;
    bool undo (DulpAudioProcessor* processor) override;
    using TargetedUndoableAction::perform;
    using TargetedUndoableAction::undo;

private:
    std::vector<ParameterChange> changes;
};
