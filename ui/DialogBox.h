#pragma once

#include "ui/PopUpModal.h"
#include "ui/SpriteButton.h"

/** A pop-up with a title line, a read-only message and a row of sprite buttons (the confirmation
    before a user preset is deleted). The owner sets the texts on the members and refills the
    buttons before each use. */
class DialogBox : public PopUpModal
{
public:
    DialogBox();
    ~DialogBox() override;

    /** Adds a button of one frame of the key's sheet to the row: the first at x 18, every further one
        133 pixels right of the last one in the row, whatever their widths. */
    void addButton (const juce::String& spriteKey, std::function<void()> onClick);

    inline static const juce::Rectangle<int> defaultPanelBounds{419, 67, 289, 147};
    static constexpr int firstButtonX = 18;
    static constexpr int buttonPitch = 133;
    static constexpr int buttonY = 86;
    static constexpr juce::uint32 messageColour = 0xffa3a6b5;

    juce::Label title;
    juce::TextEditor message;
    juce::OwnedArray<SpriteButton> buttons;
};
