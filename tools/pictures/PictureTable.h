#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace pictures
{
/** Named parameters of a table row ("key=value", values may be quoted). */
class Params
{
public:
    static Params parse (const juce::String& text);

    bool has (const juce::String& key) const { return values.count (key) > 0; }
    juce::String text (const juce::String& key, const juce::String& fallback = {}) const;
    float number (const juce::String& key, float fallback) const;
    /** A list of comma-separated integers ("4,208"). */
    std::vector<int> integers (const juce::String& key) const;
    /** A rectangle written as "x,y,w,h". */
    juce::Rectangle<float> rect (const juce::String& key) const;
    /** Rectangles written as "x,y,w,h|x,y,w,h"; none when absent. */
    std::vector<juce::Rectangle<float>> rects (const juce::String& key) const;
    /** "WxH"; the fallback when absent. */
    juce::Point<int> size (const juce::String& key, juce::Point<int> fallback) const;
    juce::Colour colour (const juce::String& key, juce::Colour fallback) const;

private:
    std::map<juce::String, juce::String> values;
};

/** One part of a backdrop: a panel, a display box, a label... */
struct Element
{
    juce::String kind;
    Params params;
};

/** Where the contact sheet's editor preview shows a picture, and which frame. */
struct Placement
{
    juce::Point<int> position;
    int column = 0, row = 0;
};

/** One row of a product's picture table. */
struct Picture
{
    juce::String name;
    int width = 0, height = 0; // the 1x file
    int columns = 1, rows = 1; // sprite grid
    juce::String kind;
    Params params;
    std::vector<Element> elements;
    std::vector<Placement> placements;

    int frameWidth() const { return width / columns; }
    int frameHeight() const { return height / rows; }

    /** Where the graphics registry cuts frame (column, row) from the file drawn at that scale: its
        size divided by the grid, at that density. Where the 1x size does not divide evenly, the 2x
        frames are not the 1x frames doubled (a 315-pixel sheet of 6 rows: 52-pixel rows at 1x,
        105-pixel rows at 2x), so each density's frames are drawn where that density is cut. */
    juce::Rectangle<int> frameCell (int column, int row, int scale) const
    {
        const auto cellWidth = width * scale / columns;
        const auto cellHeight = height * scale / rows;
        return {column * cellWidth, row * cellHeight, cellWidth, cellHeight};
    }
};

/** Reads a picture table; throws std::runtime_error naming the line of a malformed row. */
std::vector<Picture> readTable (const juce::File& table);
} // namespace pictures
