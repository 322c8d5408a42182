/*
 * Builds the contents of the confirmation pop-up's panel: a bold white title line and a read-only,
 * borderless multi-line message, both inset from the panel's edges, then a row of sprite buttons
 * added one at a time by the owner. The title's and message's sizes come from the panel's size at
 * construction, and every button is owned by `buttons` and shown as a child of the panel.
 */
#include "ui/DialogBox.h"

#include "ui/GraphicsResource.h"

namespace
{
// Text inset from the panel's left, right and top; the message leaves room below for the buttons.
constexpr int textInset = 19;
constexpr int titleTop = 18;
constexpr int titleHeight = 20;
constexpr int messageTop = 38;
constexpr int messageBottomSpace = 38;
} // namespace

DialogBox::DialogBox()
{
    contentPanel.setBounds (defaultPanelBounds);

    // Sized once from the panel the dialog is built with: moving or resizing the panel later keeps them.
    const int panelWidth = contentPanel.getWidth();
    const int panelHeight = contentPanel.getHeight();
    auto& graphics = *GraphicsResource::getInstance();

    title.setFont (graphics.getFont (GraphicsResource::Bold).withPointHeight (14.0f));
    title.setColour (juce::Label::textColourId, juce::Colours::white);
    // With the default 289-pixel panel the title is 289 - 2 × 19 = 251 pixels wide; jmax keeps a
    // narrower panel from giving a negative width.
    title.setBounds (textInset, titleTop, juce::jmax (0, panelWidth - 2 * textInset), titleHeight);
    title.setJustificationType (juce::Justification::topLeft);
    contentPanel.addAndMakeVisible (title);

    message.setFont (graphics.getFont (GraphicsResource::Medium).withPointHeight (11.0f));
    message.setColour (juce::TextEditor::textColourId, juce::Colour (messageColour));
    // Selected text keeps the message's colour, so a selection inside the read-only text does not
    // show as changed text.
    message.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (messageColour));

    // Clearing every fill, outline, shadow and caret colour leaves only the glyphs, drawn over
    // whatever the panel paints behind them.
    for (auto id : {(int)juce::TextEditor::backgroundColourId, (int)juce::TextEditor::highlightColourId,
                    (int)juce::TextEditor::outlineColourId, (int)juce::TextEditor::focusedOutlineColourId,
                    (int)juce::TextEditor::shadowColourId, (int)juce::CaretComponent::caretColourId})
        message.setColour (id, juce::Colours::transparentBlack);

    message.setMultiLine (true, true);
    // With the default 147-pixel-high panel the message is 147 - 38 - 38 = 71 pixels high, leaving
    // the bottom 38 pixels for the button row.
    message.setBounds (textInset, messageTop, juce::jmax (0, panelWidth - 2 * textInset),
                       juce::jmax (0, panelHeight - messageTop - messageBottomSpace));
    message.setReadOnly (true);
    contentPanel.addAndMakeVisible (message);
}

DialogBox::~DialogBox() = default;

void DialogBox::addButton (const juce::String& spriteKey, std::function<void()> onClick)
{
    // Each button is placed from the previous button's x, not its width: the first at 18, then
    // 151, then 284.
    const int x = buttons.isEmpty() ? firstButtonX : buttons.getLast()->getX() + buttonPitch;

    auto* button = new SpriteButton();
    button->setImageResourceName (spriteKey);
    button->setTopLeftPosition (x, buttonY);
    button->onClick = std::move (onClick);
    button->setVisible (true);
    contentPanel.addAndMakeVisible (button);
    buttons.add (button);
}
