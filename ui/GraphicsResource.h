#pragma once

#include "framework/AssetCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One sprite sheet cut out of one density of an image: every frame a separate native image, so a
    control paints one small image instead of clipping a large strip. */
class SpriteSheet
{
public:
    SpriteSheet (const juce::Image& source, int columnsToUse, int rowsToUse);

    /** The frame at (column, row), or the magenta error frame for a pair outside the sheet. */
    const juce::Image& getFrame (int column, int row) const noexcept;

    juce::Image sourceImage;
    int columns = 0, rows = 0;
    int frameWidth = 0, frameHeight = 0;
    juce::Array<juce::Image> frames;
    juce::Image errorFrame;

    static constexpr juce::uint32 errorColour = 0xffff00ff;
};

/** The registry of the embedded pictures and fonts of the loaded plug-in: keys from file names,
    images decoded on first draw at the density the context needs, sizes read from PNG headers,
    sprite sheets cut once per density. Message thread only. */
class GraphicsResource : private juce::DeletedAtShutdown
{
public:
    struct SpriteSheetInfo
    {
        int columns = 0, rows = 0;
    };

    /** A row of a plug-in's sprite-sheet table; a table ends with a row whose key is null. */
    struct SpriteSheetRow
    {
        const char* key;
        SpriteSheetInfo info;
    };

    enum FontStyle
    {
        Bold = 0,
        SemiBold = 1,
        Medium = 2,
        MediumItalic = 3,
        Regular = 4
    };

    /** What the registry is built over: the bundle's catalogue and its sprite-sheet table. A plug-in
        sets it once when it loads (each bundle has its own registry); tests set small fixtures. */
    struct Source
    {
        AssetCatalogue catalogue{};
        const SpriteSheetRow* spriteSheetInfo = nullptr;
    };

    /** Sets what the next registry is built over; an existing registry built over another source is
        deleted, so the next getInstance() builds a fresh one. */
    static void setSource (Source newSource);

    struct Variant
    {
        const char* resourceName = nullptr;
        juce::Image image;
        std::unique_ptr<SpriteSheet> spriteSheet;
        juce::Rectangle<int> bounds;
    };

    struct Resource
    {
        Variant variants[2];
        SpriteSheetInfo sheetInfo;
    };

    ~GraphicsResource() override;

    /** The variant a context draws from: the 2x file at a physical pixel scale of 1.5 or more. */
    static int getVariant (juce::Graphics& g) noexcept;
    static constexpr float twoTimesThreshold = 1.5f;

    const juce::Image& getImage (juce::Graphics& g, const juce::String& key);
    const juce::Image& getImage (int variant, const juce::String& key);
    /** The 1x file's size, read from its PNG header without decoding. */
    juce::Point<int> getImageBounds (const juce::String& key);
    SpriteSheet* getSpriteSheet (int variant, const juce::String& key);
    /** One frame's size at 1x. */
    juce::Point<int> getSpriteBounds (const juce::String& key);
    /** The key's table row: {0, 0} for a key without one. */
    SpriteSheetInfo getSpriteSheetInfo (const juce::String& key) const;
    juce::Font getFont (FontStyle style) const;

    bool hasKey (const juce::String& key) const { return resources.contains (key); }
    juce::StringArray getKeys() const;
    /** The bytes held by decoded images and cut frames (four per pixel), for the memory figures. */
    size_t getDecodedBytes() const;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED (GraphicsResource, false)

private:
    GraphicsResource();

    Resource* find (const juce::String& key) const;
    void ensureImage (Variant& variant);
    void ensureBounds (Variant& variant);

    Source source;
    juce::HashMap<juce::String, Resource*> resources;
    juce::HashMap<int, juce::Typeface::Ptr> fonts;

    JUCE_DECLARE_NON_COPYABLE (GraphicsResource)
};
