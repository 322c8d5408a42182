#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PresetException;
class TargetedUndoManager;

/** What an editor asks of the desktop: message boxes and opening documents and web pages with the
    user's default application. One object for the process; a test puts its own in place (Scoped)
    and sees every box and every open. */
class EditorServices
{
public:
    virtual ~EditorServices() = default;

    /** An asynchronous box with one "OK" button; nothing runs when it is closed. */
    virtual void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                                 const juce::String& message) = 0;

    /** Hands a file path or an address to the desktop's opener; false when no opener could be started. */
    virtual bool openWithDefaultApplication (const juce::String& target) = 0;

    static EditorServices& get();

    /** Puts a replacement in place for its lifetime. */
    class Scoped
    {
    public:
        explicit Scoped (EditorServices& replacement);
        ~Scoped();

    private:
        EditorServices* previous;
    };

    /** The "Error" alert every preset failure is shown in. */
    static void showPresetError (const PresetException& failure);
    static constexpr const char* errorTitle = "Error";
};

/** Loads a preset as one named undo step. A preset model failure (a file that vanished or no longer
    parses) is shown in the "Error" alert instead of leaving the click that asked; false then. */
bool loadPresetAsUndoStep (TargetedUndoManager& manager, const juce::String& stepName, int presetId);
