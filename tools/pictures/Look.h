#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace pictures
{
/** The skin's colours. Text, accent, display and dialog colours are the ones the toolkit's code uses,
    so drawn and coded parts match. */
namespace colours
{
const juce::Colour text{0xffa3a6b5};
const juce::Colour accent{0xff4a4d61};
const juce::Colour lit{0xffccdff6};
const juce::Colour litBright{0xffe9f2fc};
const juce::Colour dialog{0xff000000};
const juce::Colour dialogOutline{0xff393a40};
const juce::Colour bright{0xffdcdfe8};
const juce::Colour label{0xff8a8d9c};
const juce::Colour dim{0xff4a4d61};

const juce::Colour panelTop{0xff1f2026};
const juce::Colour panelBottom{0xff18191d};
const juce::Colour panelOutline{0xff2b2c33};
const juce::Colour display{0xff0c0d10};
const juce::Colour displayOutline{0xff25262c};
const juce::Colour slot{0xff25262d};
const juce::Colour plate{0xff202127};
const juce::Colour plateOver{0xff272830};
const juce::Colour plateDown{0xff16171b};
const juce::Colour plateOutline{0xff33343c};
const juce::Colour shadow{0x73000000};
const juce::Colour warning{0xffe0826f};
} // namespace colours

/** The five faces the catalogue ships, read from the files the build copied. */
class Fonts
{
public:
    enum class Style
    {
        bold,
        semiBold,
        medium,
        mediumItalic,
        regular
    };

    explicit Fonts (const juce::File& folder);

    juce::Font get (Style style, float height, float kerning = 0.0f) const;
    static Style styleNamed (const juce::String& name);

private:
    std::map<Style, juce::Typeface::Ptr> faces;
};
} // namespace pictures
