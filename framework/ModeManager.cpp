/*
 * Ties a module's mode parameter to background presets. The constructor registers a document load
 * with the processor and keeps its handle. That load reports the current mode index and lists
 * every mode's background preset name. A change of the mode parameter only requests that load, and
 * loadCurrentMode does the loading itself.
 */
#include "framework/ModeManager.h"

#include "framework/DulpAudioProcessor.h"

#include <cmath>

namespace
{
juce::StringArray backgroundPresetNames (const juce::Array<ModeManager::ModeInfo>& modes)
{
    juce::StringArray names;
    for (const auto& mode : modes)
        names.add (mode.backgroundPresetName);
    return names;
}
} // namespace

ModeManager::ModeManager (DulpAudioProcessor& owner, const juce::Array<ModeInfo>& modeTable)
    : processor (owner), modes (modeTable),
      loadHandle (owner.addDocumentLoad ([this] { return getCurrentModeIndex(); }, backgroundPresetNames (modeTable)))
{
}

int ModeManager::getCurrentModeIndex() const
{
    if (modeParameter == nullptr)
        return -1;

    // Read through the base, where the normalised value is public; a non-finite value never
    // reaches roundToInt.
    const auto index =
        modeParameter->convertFrom0to1 (static_cast<juce::AudioProcessorParameter&> (*modeParameter).getValue());
    return std::isfinite (index) ? juce::roundToInt (index) : -1;
}

void ModeManager::loadCurrentMode()
{
    const auto index = getCurrentModeIndex();

    // A missing parameter gives -1 and is ignored here, like an index past the table.
    if (!juce::isPositiveAndBelow (index, modes.size()))
        return;

    const auto& presetName = modes.getReference (index).backgroundPresetName;

    if (presetName.isNotEmpty())
        processor.loadBackgroundPreset (presetName, {});
}

// The value passed in is ignored; the processor's document load reads the current index when it
// runs.
void ModeManager::parameterValueChanged (int, float) { processor.requestDocumentLoad (loadHandle); }
