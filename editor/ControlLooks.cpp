/*
 * Styles controls that several editors draw alike. A read-out gets its font, its per-state text
 * colours and its justification, and both it and its typing field get the selection and caret
 * colours. Toggles get their sheet row for each button state through applyRows.
 */
#include "editor/ControlLooks.h"

namespace ControlLooks
{
void setSelectionColours (juce::Component& field)
{
    field.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (highlightedTextColour));
    field.setColour (juce::TextEditor::highlightColourId, juce::Colour (highlightColour));
    field.setColour (juce::CaretComponent::caretColourId, juce::Colour (caretColour));
}

void setReadOutLook (DraggableParamValue& readOut, float points, juce::Justification justification)
{
    // Only the point height and kerning change on the read-out's own valueFont, so its typeface
    // stays.
    readOut.setFont (readOut.valueFont.withPointHeight (points).withExtraKerningFactor (readOutKerning));
    setSelectionColours (readOut);
    setSelectionColours (readOut.textEditor);

    // The typing field's text takes the dragged colour.
    readOut.setTextColours (juce::Colour (readOutNormal), juce::Colour (readOutOver), juce::Colour (readOutDown),
                            juce::Colour (readOutDisabled));
    readOut.setJustification (justification);
}

void applyRows (SpriteButton& button, std::initializer_list<SpriteRows> rows)
{
    for (const auto& row : rows)
        for (const int state : row.states)
            button.sprites[static_cast<size_t> (state)] = {0, row.row};
    button.repaint();
}

void setChoiceButtonRows (SpriteButton& button)
{
    // States: 8 on, + 4 disabled, + 2 pressed, + 1 hovered.
    applyRows (button, {
                           {{8, 9, 12, 13}, 0},
                           {{10, 11, 14}, 1},
                           {{0, 1, 4, 5}, 2},
                           {{2, 3, 6, 7}, 3},
                           {{4, 5, 6, 7, 12, 13, 14}, 2},
                       });
}
} // namespace ControlLooks
