/*
 * Draws the current preset's name and forwards clicks; it repaints on every preset, modified-state
 * or list change it hears from the manager.
 */
#include "editor/PresetName.h"

#include "ui/GraphicsResource.h"

PresetName::PresetName (PresetManager& presetManagerToUse) : presetManager (presetManagerToUse)
{
    presetManager.addListener (this);
}

PresetName::~PresetName() { presetManager.removeListener (this); }

void PresetName::mouseDown (const juce::MouseEvent& event)
{
    if (onClick)
        onClick (event);
}

juce::GlyphArrangement PresetName::arrangeName() const
{
    const auto font = GraphicsResource::getInstance()->getFont (GraphicsResource::Regular).withPointHeight (fontHeight);
    // Centres the ascent in the height, two pixels higher: a 30-pixel height and a 12-pixel ascent
    // give a baseline of 19.
    const float baseline = (font.getAscent() + (float)getHeight()) / 2.0f - 2.0f;
    const float maxWidth = (float)juce::jmax (0, getWidth() - textX - rightSpace);

    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, presetManager.getCurrentPreset().name, (float)textX, baseline, maxWidth, true);

    if (presetManager.isModified())
    {
        // The mark goes right after the cut name, ellipsis included, or at textX when there are no
        // glyphs; the mark itself is not cut, so it may reach into the right space.
        const float markX = glyphs.getNumGlyphs() > 0 ? glyphs.getBoundingBox (0, -1, true).getRight() : (float)textX;
        glyphs.addLineOfText (font, modifiedMark, markX, baseline);
    }
    return glyphs;
}

void PresetName::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (textColour));
    arrangeName().draw (g);
}
