#pragma once

#include "framework/AssetCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

struct ZSTD_DCtx_s;

/** One sprite sheet cut out of one density of an image: every frame a separate native image, so a
    control paints one small image instead of clipping a large strip. A sheet whose frames together
    outgrow `decodedBudgetBytes` (the 128-position strips) keeps them packed, each frame compressed on
    its own, and unpacks a frame on demand into a few images reserved when it is cut, reused least
    recently drawn first: the same pixels, a fraction of the memory, and no allocation when a frame
    is drawn.

    The build packs those strips already (`packStrip`), so a catalogue carries each one packed instead
    of its PNG and the sheet reads it where it lies: nothing decoded before the first frame is drawn. */
class SpriteSheet
{
public:
    SpriteSheet (const juce::Image& source, int columnsToUse, int rowsToUse);

    /** A packed sheet over a packed strip's bytes, which must outlive it and are read in place. Check
        them with `readPackedShape` first: a sheet over other bytes has no frames. */
    SpriteSheet (const void* packedStrip, size_t size);
    ~SpriteSheet();

    /** A packed strip's whole size and grid, as `packStrip` wrote them. */
    struct PackedShape
    {
        int width = 0, height = 0, columns = 0, rows = 0;
    };

    /** The shape of well-formed packed bytes; nothing for any other bytes. */
    static std::optional<PackedShape> readPackedShape (const void* packedStrip, size_t size) noexcept;

    /** How hard `packStrip` compresses: the build packs once and may take its time; a strip packed
        when first drawn (one the build did not pack) must not keep the editor waiting. */
    static constexpr int buildCompressionLevel = 19;
    static constexpr int drawTimeCompressionLevel = 1;

    /** Packs every frame of a strip decoded from a PNG (premultiplied ARGB): what the build embeds. */
    static juce::MemoryBlock packStrip (const juce::Image& source, int columns, int rows,
                                        int compressionLevel = drawTimeCompressionLevel);

    /** The frame at (column, row), or the magenta error frame for a pair outside the sheet. A packed
        sheet's frame stays valid until another frame of the same sheet is asked for; a packed frame
        whose bytes do not unpack is drawn in the error colour. */
    const juce::Image& getFrame (int column, int row) const noexcept;

    /** A frame-sized magenta image, made the first time a pair outside the sheet is asked for: a
        correct editor never asks, and a whole-window picture's would cost as much as the picture.
        Read by the picture tests. */
    const juce::Image& getErrorFrame() const noexcept;

    /** Every frame laid out in its grid again, as the strip they were cut from (premultiplied ARGB). */
    juce::Image toStrip() const;

    /** Whether the frames are kept packed, with only `getDecodedFrameCount()` of them decoded. */
    bool isPacked() const noexcept { return packedBytes != nullptr; }
    /** Read by the picture tests. */
    int getDecodedFrameCount() const noexcept { return frames.size(); }
    /** Bytes the sheet holds to draw: decoded pixels (its frames or reserved images, and any error
        frame) and what a packed sheet reserves to unpack them. */
    size_t getDecodedBytes() const noexcept;
    /** Bytes of packed frames, whether read in place from the binary or held. */
    size_t getPackedBytes() const noexcept { return isPacked() ? packedSize : 0; }
    /** Whether the packed frames are read in place, costing the heap nothing. */
    bool isPackedInPlace() const noexcept { return isPacked() && heldStrip.isEmpty(); }

    int columns = 0, rows = 0;
    // Read by the picture tests and the picture memory benchmark.
    int frameWidth = 0, frameHeight = 0;
    /** Every frame of an unpacked sheet, by column + row * columns; a packed sheet's reserved images. */
    mutable juce::Array<juce::Image> frames;

    static constexpr juce::uint32 errorColour = 0xffff00ff;
    static constexpr size_t decodedBudgetBytes = size_t (4) << 20;
    static constexpr int minimumDecodedFrames = 2;

private:
    void usePacked (const void* packedStrip, size_t size);
    void unpack (int frameIndex, juce::Image& into) const noexcept;
    /** A column's first frame, which the frames below it were packed against, unpacked on first use;
        nothing where it does not unpack, or where the column's frames were packed alone. */
    const char* referenceFor (int column, size_t frameBytes) const noexcept;

    juce::MemoryBlock heldStrip; // packed here when cut from an image
    const char* packedBytes = nullptr;
    size_t packedSize = 0;
    size_t frameDataStart = 0; // frame i's bytes are [frameDataStart + offset i, frameDataStart + offset i + 1)
    // The decoder, each column's first frame (which the frames below it are packed against) and
    // whether it is unpacked yet live in memory reserved when the sheet is cut, so unpacking a frame
    // allocates nothing.
    juce::HeapBlock<char> decoderMemory;
    size_t decoderBytes = 0;
    ZSTD_DCtx_s* decoder = nullptr;
    mutable juce::Image errorFrame;
    mutable std::vector<int> slotFrame;
    mutable std::vector<juce::uint64> slotLastUse;
    mutable juce::uint64 useClock = 0;

    JUCE_DECLARE_NON_COPYABLE (SpriteSheet)
};

/** The registry of the embedded pictures and fonts of the loaded plug-in: keys from file names,
    images decoded on first draw at the density the context needs, sizes read from PNG headers (or a
    packed strip's), sprite sheets cut once per density. Message thread only. */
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
        const char* packedResourceName = nullptr; // the strip packed by the build, in place of its PNG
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
    /** The 1x picture's size, read from its PNG header or its packed strip's without decoding. */
    juce::Point<int> getImageBounds (const juce::String& key);
    SpriteSheet* getSpriteSheet (int variant, const juce::String& key);
    /** One frame's size at 1x. */
    juce::Point<int> getSpriteBounds (const juce::String& key);
    /** The key's table row: {0, 0} for a key without one. */
    SpriteSheetInfo getSpriteSheetInfo (const juce::String& key) const;
    juce::Font getFont (FontStyle style) const;

    /** hasKey and getKeys: read by the picture, editor and graph tests and the picture memory
        benchmark. */
    bool hasKey (const juce::String& key) const { return resources.contains (key); }
    juce::StringArray getKeys() const;
    /** The bytes held by decoded images and cut frames (four per pixel), for the memory figures. */
    size_t getDecodedBytes() const;
    /** The same for one density. For the UI-scale memory figure. */
    size_t getDecodedBytes (int variant) const;
    /** The bytes of packed frames, whether read in place from the binary or held. For the memory
        figures. */
    size_t getPackedBytes() const;
    /** The bytes of packed frames held on the heap: strips the build did not pack. For the memory
        figures. */
    size_t getHeldPackedBytes() const;

    /** Lets go of every picture of a density that is not the one drawn last and has not been drawn
        since the previous call: after a window moves from 150 % to 100 %, say, its 2x pictures. The
        editors call it on their tick every few seconds, so what the registry holds follows what the
        screen shows; the density drawn last stays however long an editor sits idle. A picture let
        go is decoded again when next drawn. */
    void releaseDensitiesNoLongerDrawn();

    /** Hands the heap's freed pages back to the system, after pictures or drawing buffers of a
        scale no longer shown were let go. */
    static void returnFreedMemoryToTheSystem();

    JUCE_DECLARE_SINGLETON_SINGLETHREADED (GraphicsResource, false)

private:
    GraphicsResource();

    void releaseDensity (int variant);

    Resource* find (const juce::String& key) const;
    void ensureImage (Variant& variant);
    void ensureBounds (Variant& variant);

    Source source;
    juce::HashMap<juce::String, Resource*> resources;
    bool drawnSinceCheck[2]{};
    int lastDrawn = 0;
    juce::HashMap<int, juce::Typeface::Ptr> fonts;

    JUCE_DECLARE_NON_COPYABLE (GraphicsResource)
};
