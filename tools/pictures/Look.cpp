/*
 * Loads five font faces from files in a given folder into a map keyed by style, and stops with an
 * error if any file is missing, empty or unreadable. get then builds a sized, kerned font from a
 * loaded face, and styleNamed maps a word from the table to a style.
 */
#include "Look.h"

#include <stdexcept>

namespace pictures
{
Fonts::Fonts (const juce::File& folder)
{
    const std::pair<Style, const char*> files[] = {
        {Style::bold, "Jovel Hosk - Gilroy-Bold.otf"},
        {Style::semiBold, "Jovel Hosk - Gilroy-SemiBold.otf"},
        {Style::medium, "Jovel Hosk - Gilroy-Medium.otf"},
        {Style::mediumItalic, "Jovel Hosk - Gilroy-MediumItalic.otf"},
        {Style::regular, "Jovel Hosk - Gilroy-Regular.otf"},
    };

    for (const auto& [style, fileName] : files)
    {
        juce::MemoryBlock data;

        if (!folder.getChildFile (fileName).loadFileAsData (data) || data.getSize() == 0)
            throw std::runtime_error (std::string ("missing font ") + fileName);

        faces[style] = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

        if (faces[style] == nullptr)
            throw std::runtime_error (std::string ("unreadable font ") + fileName);
    }
}

juce::Font Fonts::get (Style style, float height, float kerning) const
{
    // faces.at throws for a style that was never loaded, but the constructor either loads all five
    // styles or throws.
    return juce::Font (faces.at (style)).withHeight (height).withExtraKerningFactor (kerning);
}

Fonts::Style Fonts::styleNamed (const juce::String& name)
{
    if (name == "bold")
        return Style::bold;
    if (name == "medium")
        return Style::medium;
    if (name == "regular")
        return Style::regular;
    if (name == "italic")
        return Style::mediumItalic;
    // Any other name, empty or misspelled included, falls back to semi-bold rather than failing.
    return Style::semiBold;
}
} // namespace pictures
