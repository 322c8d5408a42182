#pragma once

#include "ui/DraggableParamValue.h"
#include "ui/SpriteButton.h"

#include <initializer_list>

/** How the editors dress the toolkit's controls where several editors draw them alike: the numeric
    read-outs and the sprite rows of the one-column toggles. */
namespace ControlLooks
{
/** The read-outs' text colour per state: normal, mouse over, dragged, disabled. */
constexpr juce::uint32 readOutNormal = 0xd9ccdff6, readOutOver = 0xf2ccdff6, readOutDown = 0xffccdff6,
                       readOutDisabled = 0x806e767e;
/** The typing field's selection and caret. */
constexpr juce::uint32 highlightedTextColour = 0xff1e1e1e, highlightColour = 0xff9298bd, caretColour = 0xffccdff6;
constexpr float readOutKerning = 0.07f;

/** Gives a text field the read-outs' selection and caret colours. */
void setSelectionColours (juce::Component& field);

/** A read-out's own font at a size with the read-outs' kerning, their colours on it and on its typing
    field, and where its text sits. */
void setReadOutLook (DraggableParamValue& readOut, float points, juce::Justification justification);

/** The sheet row a toggle shows in each of the listed button states (SpriteButton's state index). */
struct SpriteRows
{
    std::initializer_list<int> states;
    int row;
};

/** Gives each listed state its row, later rows winning, and repaints. */
void applyRows (SpriteButton& button, std::initializer_list<SpriteRows> rows);

/** One of a choice's buttons, on a one-column sheet of four rows: on, on pressed, off, off pressed;
    disabled, on or off, it shows the off row. */
void setChoiceButtonRows (SpriteButton& button);
} // namespace ControlLooks
