/*
 * Records a set of parameter changes made together and applies them through
 * ChangeParameterAction's setter, which notifies the host. Successive actions that change the same
 * parameters merge into one undo step.
 */
#include "framework/ChangeMultiParameterAction.h"

#include "framework/ChangeParameterAction.h"
#include "framework/DulpAudioProcessor.h"

#include <algorithm>

ChangeMultiParameterAction::ChangeMultiParameterAction (UndoableActionTarget targetToUse) noexcept
    : TargetedUndoableAction (targetToUse)
{
}

void ChangeMultiParameterAction::addChange (int parameterIndex, float oldValue, float newValue)
{
    changes.push_back ({parameterIndex, oldValue, newValue});
}

juce::UndoableAction* ChangeMultiParameterAction::createCoalescedAction (juce::UndoableAction* nextAction)
{
    auto* next = dynamic_cast<ChangeMultiParameterAction*> (nextAction);

    const auto sameParameters = [] (const ParameterChange& a, const ParameterChange& b)
    { return a.parameterIndex == b.parameterIndex; };

    // Merging needs the same count and the same index at each position: [3, 7] followed by [3, 7]
    // merges, but [3, 7] followed by [7, 3] does not.
    if (next == nullptr || next->changes.size() != changes.size() ||
        !std::equal (changes.begin(), changes.end(), next->changes.begin(), sameParameters))
        return nullptr;

    // The merged action keeps this action's old values and takes the next action's new values, so
    // one undo returns to where the drag began. Ownership of it passes to the juce::UndoManager.
    auto* coalesced = new ChangeMultiParameterAction (target);
    coalesced->changes = changes;

    for (size_t i = 0; i < changes.size(); ++i)
        coalesced->changes[i].newValue = next->changes[i].newValue;

    return coalesced;
}

bool ChangeMultiParameterAction::perform (DulpAudioProcessor* processor)
{
    for (const auto& change : changes)
        ChangeParameterAction::setParameterNotifyingHost (*processor, change.parameterIndex, change.newValue);

    return true;
}

bool ChangeMultiParameterAction::undo (DulpAudioProcessor* processor)
{
    // In record order, not reversed: the records are one gesture, and their order is the creator's.
    for (const auto& change : changes)
        ChangeParameterAction::setParameterNotifyingHost (*processor, change.parameterIndex, change.oldValue);

    return true;
}
