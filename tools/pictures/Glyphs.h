#pragma once

#include <juce_graphics/juce_graphics.h>

namespace pictures
{
/** A vector symbol in a unit box (0..1 both ways, y down): strokes, fills and faint guide lines. */
struct Glyph
{
    juce::Path stroked;
    juce::Path filled;
    juce::Path faint;
    /** Stroke width as a share of the box size. */
    float strokeShare = 0.08f;
};

/** The symbol of that name; throws std::runtime_error for an unknown one, so a typo in a table fails
    the build instead of shipping an empty picture. */
Glyph glyphNamed (const juce::String& name);

/** Draws a glyph into a square area. */
void drawGlyph (juce::Graphics& g, const Glyph& glyph, juce::Rectangle<float> area, juce::Colour colour,
                float minimumStroke = 1.0f);
} // namespace pictures
