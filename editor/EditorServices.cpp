/*
 * Routes the editor's desktop requests through one replaceable object. get returns the object a
 * Scoped put in place, or else a lazily built desktop implementation that shows asynchronous alert
 * windows and opens targets with xdg-open.
 */
#include "editor/EditorServices.h"

#include "bridge/XdgOpen.h"
#include "framework/LoadPresetAction.h"
#include "framework/PresetManager.h"

namespace
{
class DesktopServices : public EditorServices
{
public:
    void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override
    {
        // An AlertWindow is what the library's "native" box is on Linux anyway.
        juce::AlertWindow::showAsync (
            juce::MessageBoxOptions().withIconType (icon).withTitle (title).withMessage (message).withButton ("OK"),
            nullptr);
    }

    bool openWithDefaultApplication (const juce::String& target) override { return launchWithXdgOpen (target); }
};

// This is set only by Scoped, and null means the desktop implementation is used.
EditorServices* current = nullptr;

EditorServices& desktop()
{
    static DesktopServices instance;
    return instance;
}
} // namespace

EditorServices& EditorServices::get() { return current != nullptr ? *current : desktop(); }

// Each Scoped restores the pointer it found, so nested replacements unwind in reverse order.
EditorServices::Scoped::Scoped (EditorServices& replacement) : previous (current) { current = &replacement; }
EditorServices::Scoped::~Scoped() { current = previous; }

void EditorServices::showPresetError (const PresetException& failure)
{
    get().showMessageBox (juce::MessageBoxIconType::WarningIcon, errorTitle, failure.getMessage());
}

bool loadPresetAsUndoStep (TargetedUndoManager& manager, const juce::String& stepName, int presetId)
{
    try
    {
        manager.beginNewTransaction (stepName);
        // The undo manager takes ownership of the action. A PresetException from performing it is
        // caught below, so the click that asked for the preset returns normally.
        manager.perform (new LoadPresetAction (manager.target, presetId));
    }
    catch (const PresetException& failure)
    {
        EditorServices::showPresetError (failure);
        return false;
    }
    return true;
}
