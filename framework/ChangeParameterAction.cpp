/*
 * Records an undoable change of one host parameter: perform sets the new normalised value, undo
 * the old one, both through setParameterNotifyingHost so the host and listeners hear it.
 * Consecutive changes of one parameter merge into one step.
 */
#include "framework/ChangeParameterAction.h"

#include "framework/DulpAudioProcessor.h"

ChangeParameterAction::ChangeParameterAction (UndoableActionTarget targetToUse, int index, float before,
                                              float after) noexcept
    : TargetedUndoableAction (targetToUse), parameterIndex (index), oldValue (before), newValue (after)
{
}

void ChangeParameterAction::setParameterNotifyingHost (DulpAudioProcessor& processor, int index, float normalisedValue)
{
    const auto& parameters = processor.getParameters();

    if (juce::isPositiveAndBelow (index, parameters.size()))
        parameters.getUnchecked (index)->setValueNotifyingHost (normalisedValue);
}

juce::UndoableAction* ChangeParameterAction::createCoalescedAction (juce::UndoableAction* nextAction)
{
    // Only another ChangeParameterAction on the same index merges: 0.2→0.3 then 0.3→0.5 becomes
    // 0.2→0.5, keeping the first old and the last new value; anything else gives nullptr, meaning
    // no merge.
    if (auto* next = dynamic_cast<ChangeParameterAction*> (nextAction);
        next != nullptr && next->parameterIndex == parameterIndex)
        return new ChangeParameterAction (target, parameterIndex, oldValue, next->newValue);

    return nullptr;
}

bool ChangeParameterAction::perform (DulpAudioProcessor* processor)
{
    setParameterNotifyingHost (*processor, parameterIndex, newValue);
    return true;
}

bool ChangeParameterAction::undo (DulpAudioProcessor* processor)
{
    setParameterNotifyingHost (*processor, parameterIndex, oldValue);
    return true;
}
