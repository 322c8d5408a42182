#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

/** The soft, glowing drawing of a path in one colour: the blurred shadow of the path (or of its
    stroke), with no offset and no spread, drawn at the context's physical pixel scale. The wave
    and transient displays draw their lines and marker with nothing else.

    Radius: a whole number of points r. At a physical pixel scale s the blur reaches
    R = round(r × s) pixels beyond the path's edge and no further: each axis is blurred by three
    box passes whose half-widths h add up to R, split as evenly as whole pixels allow. Their sum is
    close to a Gaussian of standard deviation √(Σ h(h + 1) / 3), about R / 3, so R is where the
    glow has faded out. A radius of 0 draws the path itself, anti-aliased only.

    It keeps the blurred coverage of its last rendering and renders again only when the path (or
    its stroke), the pixel scale or the radius changed. Colour and opacity only tint that coverage
    again (one pass over its pixels, rounded against an ordered pattern so that a faint glow keeps
    its ink on average), so fading a shadow costs no blur. Message thread only. */
class BlurredShadow
{
public:
    BlurredShadow() = default;
    ~BlurredShadow();

    void setColour (juce::Colour newColour) noexcept { colour = newColour; }
    void setOpacity (float newOpacity) noexcept { opacity = newOpacity; }
    /** Points; negative counts as 0. */
    void setRadius (int newRadius) noexcept { radius = juce::jmax (0, newRadius); }

    /** Draws the shadow of the filled path. */
    void render (juce::Graphics& g, const juce::Path& path);
    /** Draws the shadow of the path stroked as given. */
    void render (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke);

    /** At a whole-number pixel scale, tints and draws only the strips of the shadow that hold ink
        (the picture is the same; off, the whole image is drawn, as at any other scale). The shadow
        tests switch it off to compare the pictures. */
    bool drawOnlyInkedStrips = true;

    /** How many times the coverage has been rendered (and blurred) so far; tinting is not counted.
        Read by the shadow tests. */
    int getRenderCount() const noexcept { return renderCount; }

    /** The reach in pixels of a radius in points at a pixel scale. Public for the shadow tests. */
    static int reachInPixels (int radiusInPoints, float scale) noexcept;

    /** The bytes this shadow's buffers hold, and those of every shadow that exists. The buffers
        grow to the largest path drawn at one pixel scale and are let go when the scale changes, so
        a window that leaves a large UI scale holds only what its new scale needs. Read by the
        shadow tests. */
    size_t getHeldBytes() const noexcept { return heldBytes; }
    static size_t getBytesHeldByAll() noexcept;

private:
    void renderIfChanged (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType* stroke);
    void renderCoverage (const juce::Path& filledPath, float scale, int reach);
    /** Blurs the mask's coverage, leaving it in `coverage`, column by column. */
    void blur (int reach);
    /** Tints the strips that hold ink, or the whole image. */
    void tint (juce::Colour drawnColour, bool wholeImage);
    /** Lets go of every buffer, sized for another pixel scale. */
    void releaseBuffers();
    void countHeldBytes();

    /** Columns per strip of the tinted image that is drawn only where it holds ink. */
    static constexpr int inkStripWidth = 32;

    juce::Colour colour{juce::Colours::black};
    float opacity = 1.0f;
    int radius = 0;

    // What the coverage was last rendered from.
    juce::Path renderedPath;
    juce::PathStrokeType renderedStroke{0.0f};
    bool renderedStroked = false;
    float renderedScale = 0.0f;
    int renderedReach = -1;
    bool hasRendering = false;

    // The path is filled into the top-left corner of the mask, which only grows, so that a moving
    // path's next size needs no new image; `maskUsed` is the corner the last fill may have inked.
    juce::Image mask;
    std::unique_ptr<juce::Graphics> maskGraphics;
    juce::Rectangle<int> maskUsed;

    // The path's coverage in device pixels (0 to 1) column by column (each column's rows in order),
    // its size and top-left corner in points, the blur's other buffer and working sums, and the
    // coverage tinted for drawing.
    std::vector<float> coverage, spare, runningSums;
    int coverageWidth = 0, coverageHeight = 0;
    juce::Point<float> coverageOrigin;
    juce::Image tinted;
    juce::Colour tintedColour;
    bool tintIsCurrent = false, tintedWhole = false;
    std::vector<juce::Rectangle<int>> inkedStrips;
    juce::Path strokedPath;
    int renderCount = 0;
    size_t heldBytes = 0;

    JUCE_DECLARE_NON_COPYABLE (BlurredShadow)
};
