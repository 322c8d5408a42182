#pragma once

#include "ui/GraphicsResource.h"

/** Gives a component a sprite-sheet key and a current frame, and paints that frame at the density
    of the context into any area. The classes that hold it choose the frame. */
class SpriteComponentBase
{
public:
    explicit SpriteComponentBase (juce::Component& ownerToSize) : owner (ownerToSize) {}
    virtual ~SpriteComponentBase() = default;

    /** Takes the key, the sheet's shape and one frame's 1x size (position kept), and repaints. */
    virtual void setImageResourceName (const juce::String& name);

    /** Cuts both densities' sheets now, so the first paint at either density cuts nothing. */
    void preloadSpriteSheet();

    void paintSprite (juce::Graphics& g, juce::Rectangle<float> area);

    /** Draws a frame or image scaled into an area; an image smaller than a pixel is drawn as it is. */
    static void drawScaled (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area);

    juce::Component& owner;
    // The picture's name is read by the layout, snapshot and paint-cost tests.
    juce::String imageResourceName;
    int columns = 1;
    int rows = 1;
    bool vertical = true;
    int spriteColumn = 0;
    int spriteRow = 0;
};

/** Shows one frame of a sheet (titles, mode icons and names, logos); clicks fall through. */
class SpriteComponent : public juce::Component, public SpriteComponentBase
{
public:
    SpriteComponent();
    void paint (juce::Graphics& g) override;
};

/** Shows one whole picture at its 1x size (backgrounds, glows, overlays); clicks fall through. */
class ImageComponent : public juce::Component
{
public:
    ImageComponent();

    void setImageResourceName (const juce::String& name);
    void paint (juce::Graphics& g) override;
    void resized() override {}

    juce::String imageResourceName;
};

/** Loops through the rows of a one-column sheet, one row per tick, while visible. */
class SpriteAnimation : public juce::Component, public juce::Timer
{
public:
    static constexpr int tickMs = 16;

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void timerCallback() override;

    // Read by the sprite tests.
    juce::String imageResourceName;
    int frameIndex = 0;
};
