/*
 * Reads a tab-separated picture table into Picture rows and the key=value parameters that go with
 * them. Params::parse turns a row's parameter cell into a map, and the typed getters read values
 * back from that map, either with a fallback or by throwing. readTable skips blank and '#' lines
 * and attaches each "+" row as an element of the picture above it. It checks size and grid as
 * positive WxH pairs and reads placements from an "at" parameter. Any error in a row is rethrown
 * with the file name and 1-based line number in front.
 */
#include "PictureTable.h"

#include <stdexcept>

namespace pictures
{
Params Params::parse (const juce::String& text)
{
    Params result;
    auto p = text.getCharPointer();

    for (;;)
    {
        while (!p.isEmpty() && p.isWhitespace())
            ++p;

        if (p.isEmpty())
            break;

        juce::String key, value;

        // A key ends at '=', whitespace or the end of the text. A bare key with no '=' is stored
        // with an empty value, so has() still reports it.
        while (!p.isEmpty() && *p != '=' && !p.isWhitespace())
            key << *p++;

        if (*p == '=')
        {
            ++p;

            if (*p == '"')
            {
                ++p;

                while (!p.isEmpty() && *p != '"')
                {
                    if (*p == '\\' && !(p + 1).isEmpty())
                        ++p;

                    value << *p++;
                }

                if (*p != '"')
                    throw std::runtime_error ("unterminated quote after " + key.toStdString());

                ++p;
            }
            else
            {
                while (!p.isEmpty() && !p.isWhitespace())
                    value << *p++;
            }
        }

        // A repeated key overwrites the earlier value.
        result.values[key] = value;
    }

    return result;
}

juce::String Params::text (const juce::String& key, const juce::String& fallback) const
{
    const auto found = values.find (key);
    return found != values.end() ? found->second : fallback;
}

float Params::number (const juce::String& key, float fallback) const
{
    return has (key) ? text (key).getFloatValue() : fallback;
}

std::vector<int> Params::integers (const juce::String& key) const
{
    std::vector<int> result;

    // An item that is not a number reads as 0 through getIntValue.
    for (const auto& item : juce::StringArray::fromTokens (text (key), ",", {}))
        result.push_back (item.trim().getIntValue());

    return result;
}

juce::Rectangle<float> Params::rect (const juce::String& key) const
{
    const auto v = integers (key);

    if (v.size() != 4)
        throw std::runtime_error ("expected x,y,w,h for " + key.toStdString());

    // For example, "4,208,30,12" gives a 30 × 12 rectangle with its corner at (4, 208).
    return juce::Rectangle<int> (v[0], v[1], v[2], v[3]).toFloat();
}

std::vector<juce::Rectangle<float>> Params::rects (const juce::String& key) const
{
    std::vector<juce::Rectangle<float>> result;

    for (const auto& item : juce::StringArray::fromTokens (text (key), "|", {}))
    {
        // Each "|" item goes under the same key in a temporary Params, so rect checks that item's
        // count and names the key in its error.
        Params one;
        one.values[key] = item;
        result.push_back (one.rect (key));
    }

    return result;
}

juce::Point<int> Params::size (const juce::String& key, juce::Point<int> fallback) const
{
    if (!has (key))
        return fallback;

    // "120x40" gives (120, 40). Text without an "x" gives (text, 0), because the part after a
    // missing "x" is empty.
    return {text (key).upToFirstOccurrenceOf ("x", false, false).getIntValue(),
            text (key).fromFirstOccurrenceOf ("x", false, false).getIntValue()};
}

juce::Colour Params::colour (const juce::String& key, juce::Colour fallback) const
{
    // The hex digits are read as 0xAARRGGBB, so "ff000000" is opaque black.
    return has (key) ? juce::Colour ((juce::uint32)text (key).getHexValue64()) : fallback;
}

namespace
{
bool parsePair (const juce::String& text, int& a, int& b)
{
    const auto first = text.upToFirstOccurrenceOf ("x", false, false);
    const auto second = text.fromFirstOccurrenceOf ("x", false, false);

    // Both halves must be non-empty runs of digits and both values above zero, so "0x4" and "4x"
    // are rejected.
    if (!first.containsOnly ("0123456789") || !second.containsOnly ("0123456789") || first.isEmpty() ||
        second.isEmpty())
        return false;

    a = first.getIntValue();
    b = second.getIntValue();
    return a > 0 && b > 0;
}

std::vector<Placement> parsePlacements (const juce::String& text)
{
    std::vector<Placement> result;

    for (const auto& item : juce::StringArray::fromTokens (text, "|", {}))
    {
        Placement placement;
        // Each item is "x,y" or "x,y:column,row". Without exactly two frame numbers, column and
        // row stay 0, so the first frame is shown.
        const auto position = juce::StringArray::fromTokens (item.upToFirstOccurrenceOf (":", false, false), ",", {});
        const auto frame = juce::StringArray::fromTokens (item.fromFirstOccurrenceOf (":", false, false), ",", {});
        placement.position = {position[0].getIntValue(), position[1].getIntValue()};

        if (frame.size() == 2)
        {
            placement.column = frame[0].getIntValue();
            placement.row = frame[1].getIntValue();
        }

        result.push_back (placement);
    }

    return result;
}
} // namespace

std::vector<Picture> readTable (const juce::File& table)
{
    if (!table.existsAsFile())
        throw std::runtime_error ("no picture table at " + table.getFullPathName().toStdString());

    std::vector<Picture> result;
    juce::StringArray lines;
    lines.addLines (table.loadFileAsString());

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        const auto where = table.getFileName().toStdString() + ":" + std::to_string (i + 1) + ": ";

        if (line.trim().isEmpty() || line.startsWith ("#"))
            continue;

        const auto cells = juce::StringArray::fromTokens (line, "\t", {});

        try
        {
            // A "+" row belongs to the most recent picture row and cannot come first.
            if (cells[0] == "+")
            {
                if (result.empty() || cells.size() < 2)
                    throw std::runtime_error ("element without a picture");

                result.back().elements.push_back ({cells[1], Params::parse (cells[2])});
                continue;
            }

            if (cells.size() < 4)
                throw std::runtime_error ("expected name, size, grid, kind and parameters");

            Picture picture;
            picture.name = cells[0];
            picture.kind = cells[3];
            // Parameters sit in the fifth tab-separated cell, after name, size, grid and kind.
            picture.params = Params::parse (cells[4]);

            if (!parsePair (cells[1], picture.width, picture.height))
                throw std::runtime_error ("bad size " + cells[1].toStdString());

            if (!parsePair (cells[2], picture.columns, picture.rows))
                throw std::runtime_error ("bad grid " + cells[2].toStdString());

            if (picture.params.has ("at"))
                picture.placements = parsePlacements (picture.params.text ("at"));

            result.push_back (std::move (picture));
        }
        catch (const std::exception& e)
        {
            // The prefix built above turns "bad size 3" into "table.txt:12: bad size 3".
            throw std::runtime_error (where + e.what());
        }
    }

    return result;
}
} // namespace pictures
