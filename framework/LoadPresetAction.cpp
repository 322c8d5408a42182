/*
 * Runs loading a preset as one undo step. The constructor records the current preset id, the
 * modified flag and every parameter's normalised value. perform either applies a preset file's
 * XML, or for the default preset resets the preset parameters to their defaults. It then records
 * the saved values, makes the preset current and clears the modified flag. undo writes the
 * recorded values back and reselects the previous preset.
 */
#include "framework/LoadPresetAction.h"

#include "framework/DulpAudioProcessor.h"
#include "framework/PresetManager.h"
#include "framework/XmlInput.h"

namespace
{
/** Keeps the manager's modified flag still while a preset's values are applied, also when applying
    them throws. */
struct LoadingScope
{
    explicit LoadingScope (std::atomic<bool>& flagToSet) : flag (flagToSet) { flag = true; }
    ~LoadingScope() { flag = false; }
    std::atomic<bool>& flag;
};
} // namespace

LoadPresetAction::LoadPresetAction (UndoableActionTarget targetToUse, int idToLoad)
    : TargetedUndoableAction (targetToUse), presetId (idToLoad)
{
    auto* processor = target.processor;
    jassert (processor != nullptr);
    if (processor == nullptr)
        return;

    if (auto* manager = processor->getPresetManager())
    {
        previousPresetId = manager->getCurrentPreset().id;
        previousModified = manager->isModified();
    }

    // Stored in the order getParameters gives; undo looks each value up by the parameter's own
    // index, so position here stands for that index.
    for (auto* parameter : processor->getParameters())
        previousValues.push_back (parameter->getValue());
}

bool LoadPresetAction::perform (DulpAudioProcessor* processor)
{
    if (processor->getPresetManager() == nullptr)
        return false;

    auto& manager = *processor->getPresetManager();

    const auto info = manager.findPreset (presetId);
    // An id of 0 from findPreset means no preset matched, and this throws instead of returning
    // false.
    if (info.id == 0)
        throw PresetException ("Invalid preset id");

    if (!info.isBuiltIn)
    {
        PresetManager::printFileOperation ("Loading", info.filePath);

        juce::String parseError;
        const auto xml = XmlInput::readDocument (juce::File (info.filePath), parseError);
        if (xml == nullptr)
            throw PresetException ("Error when parsing '" + info.filePath + "': " + parseError);

        const LoadingScope loading (manager.loadingPreset);
        processor->setStateXml (*xml, DulpAudioProcessor::presetFile);

        // Every parameter's resulting value becomes its saved value, including parameters the file
        // did not set.
        for (auto* parameter : processor->getParameters())
            manager.setSavedValue (parameter->getParameterIndex(), parameter->getValue());
    }
    else if (info.name == PresetManager::defaultPresetName)
    {
        const LoadingScope loading (manager.loadingPreset);

        // Only parameters included in presets go back to their defaults. A built-in preset with
        // another name applies no values at all and only becomes current.
        for (auto* parameter : processor->getParameters())
        {
            const auto index = parameter->getParameterIndex();
            if (!processor->isParameterIncludedInPreset (index))
                continue;

            const auto value = parameter->getDefaultValue();
            parameter->setValueNotifyingHost (value);
            manager.setSavedValue (index, value);
        }
    }

    {
        // currentPreset is written under presetsLock. The modified flag is cleared afterwards, and
        // listeners are notified last.
        const juce::ScopedLock sl (manager.presetsLock);
        manager.currentPreset = info;
    }
    manager.modified = false;
    manager.notifyPresetChanged();
    return true;
}

bool LoadPresetAction::undo (DulpAudioProcessor* processor)
{
    if (processor->getPresetManager() == nullptr)
        return false;

    auto& manager = *processor->getPresetManager();

    {
        const LoadingScope loading (manager.loadingPreset);

        for (auto* parameter : processor->getParameters())
        {
            const auto index = parameter->getParameterIndex();
            // A parameter whose index lies beyond the recorded values is set to 0.
            const auto value = juce::isPositiveAndBelow (index, static_cast<int> (previousValues.size()))
                                   ? previousValues[static_cast<size_t> (index)]
                                   : 0.0f;
            parameter->setValueNotifyingHost (value);
        }
    }

    // The parameters are already restored above, so only the preset id and its modified flag are
    // put back here.
    manager.setCurrentPresetWithoutChangingParameters (previousPresetId, previousModified);
    return true;
}
