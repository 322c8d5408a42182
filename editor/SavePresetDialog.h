#pragma once

#include "framework/PresetManager.h"
#include "ui/PopUpModal.h"
#include "ui/SpriteButton.h"
#include "ui/SpriteComponents.h"
#include "ui/Tooltip.h"

/** The pop-up in which the user names the current state and saves it as a user preset: the name is
    checked on every keystroke, a free name can be saved as new, an existing user preset's name only
    overwritten, and the names of factory and built-in presets neither. Failures are shown in the
    "Error" alert and leave the dialog open with the typed name. */
class SavePresetDialog : public PopUpModal
{
public:
    explicit SavePresetDialog (PresetManager& presetManagerToUse);
    ~SavePresetDialog() override;

    bool keyPressed (const juce::KeyPress& key) override;

    /** Checks the typed name and sets the buttons, the tooltip and the warning. */
    void updateOverwriteButton();

    /** The characters a preset name may not hold, in the order the error message lists them. */
    static constexpr const char* forbiddenCharacters = "\"#@,;:<>*^|?\\/";
    static bool containsForbiddenCharacter (const juce::String& name);

    /** Whether the name can be saved at all: no forbidden character, and a name the preset model
        can turn into a file in the user folder (not blank, ".", "..", "~..." nor a control
        character). */
    static bool isAllowedName (const juce::String& name);

    inline static const juce::Rectangle<int> defaultPanelBounds{377, 67, 418, 200};
    static constexpr int disabledRow = 3;

    PresetManager& presetManager;
    juce::Label titleLabel;
    juce::TextEditor nameEditor;
    SpriteButton cancelButton;
    SpriteButton saveNewButton;
    SpriteButton overwriteButton;
    Tooltip overwriteLibraryTooltip;
    /** The warnings in place of the buttons' use: a name too long for a file, a name typed that shows
        nothing (spaces only), or any other name that cannot be saved (a forbidden character, ".",
        "..", "~..." or a control character). */
    ImageComponent illegalCharacterError;
    ImageComponent nameTooLongError;
    ImageComponent blankNameError;

private:
    void clickDefaultButton();
    void saveNew();
    void overwrite();
};
