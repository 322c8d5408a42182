#pragma once

#include <juce_graphics/juce_graphics.h>

// The frame code the test build stamps into every frame of a sprite sheet, and which the UI tests
// read back from snapshots: one opaque colour naming a frame's column, row and density, so a
// snapshot shows which frame was drawn, where, from which file. Shipped pictures carry none.
namespace pictures
{
/** The side of the square a code covers, in 1x pixels; twice that many pixels in a 2x file. */
constexpr int frameCodeSize = 3;

/** The code of frame (column, row) of the 1x (density 0) or 2x (density 1) file. Columns up to 6
    and rows up to 255 stay apart; blue is never 0xff, so no code is the magenta error colour. */
inline juce::Colour frameCodeColour (int column, int row, int density)
{
    return juce::Colour ((juce::uint8) (0x20 + 0x20 * column), (juce::uint8)row,
                         (juce::uint8) (density == 0 ? 0x40 : 0xc0));
}

/** A readable name for a colour read from a snapshot: the frame it codes, or its ARGB value. */
inline juce::String describeFrameCode (juce::Colour colour)
{
    const auto blue = colour.getBlue();
    const auto red = colour.getRed();

    if (colour.getAlpha() != 0xff || (blue != 0x40 && blue != 0xc0) || red < 0x20 || (red - 0x20) % 0x20 != 0)
        return "no frame code (0x" + colour.toDisplayString (true) + ")";

    return "frame (" + juce::String ((red - 0x20) / 0x20) + ", " + juce::String (colour.getGreen()) + ") at " +
           (blue == 0x40 ? "1x" : "2x");
}
} // namespace pictures
