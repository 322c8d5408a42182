#pragma once

#include "framework/TargetedUndoManager.h"

#include <vector>

/** Loads a preset as one undo step: applies its values and makes it current with the modified flag
    clear; undo puts every parameter back and re-selects the previous preset with its flag.
    Both may throw PresetException. Message thread only. */
class LoadPresetAction : public TargetedUndoableAction
{
public:
    /** The target must name a processor: the values to restore are read here. */
    LoadPresetAction (UndoableActionTarget target, int presetId);

    bool perform (DulpAudioProcessor* processor) override;
    bool undo (DulpAudioProcessor* processor) override;
    using TargetedUndoableAction::perform;
    using TargetedUndoableAction::undo;

    const int presetId;

private:
    int previousPresetId = 0;
    bool previousModified = false;
    std::vector<float> previousValues;
};
