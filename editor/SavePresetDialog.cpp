#include "editor/SavePresetDialog.h"

#include "editor/EditorServices.h"
#include "ui/GraphicsResource.h"

namespace
{
constexpr juce::uint32 fieldOutlineColour = 0xff4a4d61;
constexpr juce::uint32 fieldTextColour = 0xffa3a6b5;
// The name begins 19 pixels in from the field's edge: 1 of border, the library's indent of 4, and these.
constexpr int nameTextInset = 14;

/** Whether the name with the extension fits in a file name, as the preset model requires. */
bool fitsInAFileName (const juce::String& name)
{
    return PresetManager::normalisedName (name + PresetManager::fileExtension).getNumBytesAsUTF8() <=
           static_cast<size_t> (PresetManager::maxFileNameBytes);
}
} // namespace

SavePresetDialog::SavePresetDialog (PresetManager& presetManagerToUse) : presetManager (presetManagerToUse)
{
    contentPanel.setBounds (defaultPanelBounds);
    auto& graphics = *GraphicsResource::getInstance();

    titleLabel.setText ("Save User Preset", juce::dontSendNotification);
    titleLabel.setFont (graphics.getFont (GraphicsResource::Bold).withPointHeight (14.0f));
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    titleLabel.setJustificationType (juce::Justification::topLeft);
    titleLabel.setBounds (15, 18, juce::jmax (0, contentPanel.getWidth() - 30), 20);
    contentPanel.addAndMakeVisible (titleLabel);

    nameEditor.setBounds (19, 69, 377, 35);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (fieldOutlineColour));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (fieldOutlineColour));
    nameEditor.setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (fieldTextColour));
    nameEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (fieldOutlineColour));
    nameEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (fieldTextColour));
    nameEditor.setColour (juce::CaretComponent::caretColourId, juce::Colour (fieldOutlineColour));
    nameEditor.setFont (graphics.getFont (GraphicsResource::Medium).withPointHeight (13.0f));
    nameEditor.setJustification (juce::Justification::topLeft);
    // The text is clipped at the frame, not 14 pixels inside it, where a letter cut as the name
    // scrolls stood apart from the frame as a stray mark; the indent keeps the name where it began.
    nameEditor.setBorder (juce::BorderSize<int> (6, 1, 0, 1));
    nameEditor.setIndents (nameEditor.getLeftIndent() + nameTextInset, nameEditor.getTopIndent());
    nameEditor.onTextChange = [this] { updateOverwriteButton(); };
    // Return and Escape go on to the dialog, which acts on them at once.
    nameEditor.setEscapeAndReturnKeysConsumed (false);
    contentPanel.addAndMakeVisible (nameEditor);

    cancelButton.onClick = [this] { setVisible (false); };
    saveNewButton.onClick = [this] { saveNew(); };
    overwriteButton.onClick = [this] { overwrite(); };

    overwriteLibraryTooltip.associate (&overwriteButton);
    overwriteLibraryTooltip.showOverDisabled = true;

    onClickOutside = [this] { setVisible (false); };
}

SavePresetDialog::~SavePresetDialog() = default;

bool SavePresetDialog::containsForbiddenCharacter (const juce::String& name)
{
    return name.containsAnyOf (forbiddenCharacters);
}

bool SavePresetDialog::isAllowedName (const juce::String& name)
{
    return !containsForbiddenCharacter (name) && PresetManager::isValidPresetName (name);
}

void SavePresetDialog::updateOverwriteButton()
{
    const auto name = nameEditor.getText();

    // The characters' warning also covers the names the preset model refuses (".", "..", "~...", a
    // pasted tab): neither button could save them. A name only too long, or typed but blank, says so.
    const auto tooLong = !containsForbiddenCharacter (name) && !fitsInAFileName (name);
    const auto blank = name.isNotEmpty() && PresetManager::isBlankName (name);
    illegalCharacterError.setVisible (name.isNotEmpty() && !isAllowedName (name) && !tooLong && !blank);
    nameTooLongError.setVisible (tooLong);
    blankNameError.setVisible (blank);

    if (name.isNotEmpty() && !isAllowedName (name))
    {
        saveNewButton.setEnabled (false);
        overwriteButton.setEnabled (false);
        overwriteLibraryTooltip.setEnabled (false);
    }
    else
    {
        const auto found = presetManager.findPreset ({}, name);

        if (name.isNotEmpty() && found.id != 0)
        {
            saveNewButton.setEnabled (false);
            overwriteButton.setEnabled (found.isUserPreset);
            overwriteLibraryTooltip.setEnabled (!found.isUserPreset);
        }
        else
        {
            saveNewButton.setEnabled (name.isNotEmpty());
            overwriteButton.setEnabled (false);
            overwriteLibraryTooltip.setEnabled (false);
        }
    }

    for (auto* button : {&saveNewButton, &overwriteButton})
        button->setSprites (button->isEnabled() ? 0 : disabledRow);
}

bool SavePresetDialog::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::returnKey)
        return PopUpModal::keyPressed (key);

    clickDefaultButton();
    return true;
}

void SavePresetDialog::clickDefaultButton()
{
    // At once, as a click would: the library's triggerClick only posts one.
    if (overwriteButton.isVisible() && overwriteButton.isEnabled())
        overwrite();
    else if (saveNewButton.isVisible() && saveNewButton.isEnabled())
        saveNew();
}

void SavePresetDialog::saveNew()
{
    const auto name = nameEditor.getText();

    try
    {
        if (containsForbiddenCharacter (name))
            throw PresetException ("Preset name cannot contain any of the following characters:\n" +
                                   juce::String (forbiddenCharacters));

        if (presetManager.getUserPresetPath (name).exists())
            throw PresetException ("User preset named '" + name + "' already exists");

        presetManager.savePreset (name);
    }
    catch (const PresetException& failure)
    {
        EditorServices::showPresetError (failure);
        return;
    }

    setVisible (false);
}

void SavePresetDialog::overwrite()
{
    try
    {
        presetManager.savePreset (nameEditor.getText());
    }
    catch (const PresetException& failure)
    {
        EditorServices::showPresetError (failure);
        return;
    }

    setVisible (false);
}
