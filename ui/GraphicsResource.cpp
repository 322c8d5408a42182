#include "ui/GraphicsResource.h"

#include <cstdint>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{
GraphicsResource::Source& currentSource()
{
    static GraphicsResource::Source source;
    return source;
}

const juce::Image& emptyImage()
{
    static const juce::Image empty;
    return empty;
}

/** A sheet without a table row is one frame: a picture drawn whole. */
GraphicsResource::SpriteSheetInfo effectiveShape (GraphicsResource::SpriteSheetInfo info) noexcept
{
    if (info.columns < 1 || info.rows < 1)
        return {1, 1};

    return info;
}

juce::uint32 readBigEndian32 (const char* bytes) noexcept
{
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);
    return (juce::uint32 (b[0]) << 24) | (juce::uint32 (b[1]) << 16) | (juce::uint32 (b[2]) << 8) | juce::uint32 (b[3]);
}

// The IHDR chunk follows the 8-byte signature and its own 8-byte length and type.
constexpr int pngWidthOffset = 16;
constexpr int pngHeightOffset = 20;

// A strip's runs as the build packs them (SpriteSheet::packStrip), beside its PNG.
const char* const packedExtension = ".runs";

const char* const fontFiles[] = {
    "Jovel Hosk - Gilroy-Bold.otf",         "Jovel Hosk - Gilroy-SemiBold.otf", "Jovel Hosk - Gilroy-Medium.otf",
    "Jovel Hosk - Gilroy-MediumItalic.otf", "Jovel Hosk - Gilroy-Regular.otf",
};
} // namespace

//==============================================================================
namespace
{
// A packed frame is a sequence of runs over its pixels in reading order: a header word with the top
// bit set is followed by one pixel repeated (header & runLength) times; any other header is followed
// by that many literal pixels. The pictures are mostly flat or transparent, so this keeps a strip of
// 128 frames at a few percent of its decoded size and unpacks at memory speed.
constexpr juce::uint32 repeatFlag = 0x80000000u;
constexpr juce::uint32 runLength = 0x7fffffffu;
constexpr size_t shortestRepeat = 3;

// A packed strip, in native 32-bit words: the tag, the whole strip's width and height, its columns
// and rows, then frames + 1 offsets into the runs that follow (frame i's runs end where i + 1's
// start), then the runs of every frame in the order columns, then rows.
constexpr juce::uint32 packedTag = 0x314e524bu; // "KRN1" in memory on a little-endian machine
constexpr size_t packedHeaderWords = 5;
constexpr int largestPackedSide = 1 << 20;
constexpr size_t largestPackedPixels = size_t (1) << 28;

void packPixels (const juce::uint32* pixels, size_t count, std::vector<juce::uint32>& out)
{
    size_t i = 0;

    while (i < count)
    {
        size_t end = i + 1;
        while (end < count && pixels[end] == pixels[i] && end - i < runLength)
            ++end;

        if (end - i >= shortestRepeat)
        {
            out.push_back (repeatFlag | static_cast<juce::uint32> (end - i));
            out.push_back (pixels[i]);
            i = end;
            continue;
        }

        const auto start = i;
        while (i < count && i - start < runLength &&
               !(i + 2 < count && pixels[i] == pixels[i + 1] && pixels[i] == pixels[i + 2]))
            ++i;

        out.push_back (static_cast<juce::uint32> (i - start));
        out.insert (out.end(), pixels + start, pixels + i);
    }
}

bool isContiguous (const juce::Image::BitmapData& data) noexcept
{
    return data.pixelStride == 4 && data.lineStride == data.width * 4;
}

juce::uint32 wordAt (const void* bytes, size_t index) noexcept
{
    juce::uint32 word;
    std::memcpy (&word, static_cast<const char*> (bytes) + index * sizeof (word), sizeof (word));
    return word;
}
} // namespace

SpriteSheet::SpriteSheet (const juce::Image& source, int columnsToUse, int rowsToUse)
    : columns (columnsToUse), rows (rowsToUse)
{
    if (source.isValid())
    {
        frameWidth = source.getWidth() / columns;
        frameHeight = source.getHeight() / rows;
    }

    if (frameWidth < 1 || frameHeight < 1)
    {
        frames.insertMultiple (0, juce::Image(), columns * rows);
        return;
    }

    // A picture drawn whole is its own frame: nothing to cut, nothing held twice.
    if (columns == 1 && rows == 1)
    {
        frames.add (source.convertedToFormat (juce::Image::ARGB));
        return;
    }

    const auto frameBytes = static_cast<size_t> (frameWidth) * static_cast<size_t> (frameHeight) * 4;
    const auto frameCount = columns * rows;

    if (frameBytes * static_cast<size_t> (frameCount) > decodedBudgetBytes)
    {
        heldStrip = packStrip (source, columns, rows);
        usePacked (heldStrip.getData(), heldStrip.getSize());
        return;
    }

    frames.insertMultiple (0, juce::Image(), frameCount);

    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            juce::Image frame (juce::Image::ARGB, frameWidth, frameHeight, true, juce::NativeImageType());
            {
                juce::Graphics g (frame);
                g.drawImage (source, 0, 0, frameWidth, frameHeight, c * frameWidth, r * frameHeight, frameWidth,
                             frameHeight);
            }
            frames.set (c + r * columns, frame);
        }
}

SpriteSheet::SpriteSheet (const void* packedStrip, size_t size)
{
    const auto shape = readPackedShape (packedStrip, size);

    if (!shape)
        return;

    columns = shape->columns;
    rows = shape->rows;
    frameWidth = shape->width / columns;
    frameHeight = shape->height / rows;

    if (reinterpret_cast<std::uintptr_t> (packedStrip) % alignof (juce::uint32) != 0)
    {
        heldStrip.append (packedStrip, size);
        packedStrip = heldStrip.getData();
    }

    usePacked (packedStrip, size);
}

std::optional<SpriteSheet::PackedShape> SpriteSheet::readPackedShape (const void* packedStrip, size_t size) noexcept
{
    const auto words = size / sizeof (juce::uint32);

    if (packedStrip == nullptr || words < packedHeaderWords || wordAt (packedStrip, 0) != packedTag)
        return std::nullopt;

    PackedShape shape;
    shape.width = static_cast<int> (wordAt (packedStrip, 1));
    shape.height = static_cast<int> (wordAt (packedStrip, 2));
    shape.columns = static_cast<int> (wordAt (packedStrip, 3));
    shape.rows = static_cast<int> (wordAt (packedStrip, 4));

    const auto inRange = [] (int value, int low) { return value >= low && value <= largestPackedSide; };

    if (!inRange (shape.columns, 1) || !inRange (shape.rows, 1) || !inRange (shape.width, shape.columns) ||
        !inRange (shape.height, shape.rows) ||
        static_cast<size_t> (shape.width) * static_cast<size_t> (shape.height) > largestPackedPixels)
        return std::nullopt;

    // The offsets climb from 0 to the runs' end, which is where the bytes end.
    const auto frameCount = static_cast<size_t> (shape.columns) * static_cast<size_t> (shape.rows);
    const auto runsStart = packedHeaderWords + frameCount + 1;

    if (words < runsStart || wordAt (packedStrip, packedHeaderWords) != 0 ||
        wordAt (packedStrip, runsStart - 1) != words - runsStart)
        return std::nullopt;

    for (size_t i = packedHeaderWords + 1; i < runsStart; ++i)
        if (wordAt (packedStrip, i) < wordAt (packedStrip, i - 1))
            return std::nullopt;

    return shape;
}

juce::MemoryBlock SpriteSheet::packStrip (const juce::Image& source, int columns, int rows)
{
    const auto strip = source.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData data (strip, juce::Image::BitmapData::readOnly);
    const int frameWidth = strip.getWidth() / columns, frameHeight = strip.getHeight() / rows;
    const auto frameCount = static_cast<size_t> (columns) * static_cast<size_t> (rows);

    std::vector<juce::uint32> words{packedTag, static_cast<juce::uint32> (strip.getWidth()),
                                    static_cast<juce::uint32> (strip.getHeight()), static_cast<juce::uint32> (columns),
                                    static_cast<juce::uint32> (rows)};
    words.resize (packedHeaderWords + frameCount + 1);

    std::vector<juce::uint32> runs, framePixels (static_cast<size_t> (frameWidth) * static_cast<size_t> (frameHeight));

    for (size_t index = 0; index < frameCount; ++index)
    {
        const int c = static_cast<int> (index) % columns, r = static_cast<int> (index) / columns;

        for (int y = 0; y < frameHeight; ++y)
            std::memcpy (framePixels.data() + static_cast<size_t> (y) * static_cast<size_t> (frameWidth),
                         data.getPixelPointer (c * frameWidth, r * frameHeight + y),
                         static_cast<size_t> (frameWidth) * 4);

        words[packedHeaderWords + index] = static_cast<juce::uint32> (runs.size());
        packPixels (framePixels.data(), framePixels.size(), runs);
    }

    words[packedHeaderWords + frameCount] = static_cast<juce::uint32> (runs.size());
    words.insert (words.end(), runs.begin(), runs.end());
    return juce::MemoryBlock (words.data(), words.size() * sizeof (juce::uint32));
}

void SpriteSheet::usePacked (const void* packedStrip, size_t size)
{
    const auto* words = static_cast<const juce::uint32*> (packedStrip);
    const auto frameCount = columns * rows;
    frameStarts = words + packedHeaderWords;
    runWords = frameStarts + frameCount + 1;
    runWordCount = size / sizeof (juce::uint32) - packedHeaderWords - static_cast<size_t> (frameCount) - 1;

    // The reserved images: as many as the budget holds, at least a few, never more than the frames.
    const auto frameBytes = static_cast<size_t> (frameWidth) * static_cast<size_t> (frameHeight) * 4;
    const auto slots = juce::jlimit (juce::jmin (minimumDecodedFrames, frameCount), frameCount,
                                     static_cast<int> (decodedBudgetBytes / juce::jmax (frameBytes, size_t (1))));
    slotFrame.assign (static_cast<size_t> (slots), -1);
    slotLastUse.assign (static_cast<size_t> (slots), 0);

    for (int i = 0; i < slots; ++i)
        frames.add (juce::Image (juce::Image::ARGB, frameWidth, frameHeight, false, juce::NativeImageType()));
}

void SpriteSheet::unpack (int frameIndex, juce::Image& into) const noexcept
{
    juce::Image::BitmapData data (into, juce::Image::BitmapData::writeOnly);
    const auto* word = runWords + frameStarts[frameIndex];
    const auto* end = runWords + frameStarts[frameIndex + 1];
    const bool contiguous = isContiguous (data);
    auto* out = reinterpret_cast<juce::uint32*> (data.data);
    auto left = static_cast<size_t> (frameWidth) * static_cast<size_t> (frameHeight);
    int x = 0, y = 0;

    // Writes count pixels from the cursor on, wrapping at the frame's right edge.
    const auto write = [&] (const juce::uint32* pixels, juce::uint32 repeated, size_t count, bool repeat)
    {
        if (contiguous)
        {
            if (repeat)
                std::fill (out, out + count, repeated);
            else
                std::memcpy (out, pixels, count * 4);
            out += count;
            return;
        }

        for (size_t i = 0; i < count; ++i)
        {
            *reinterpret_cast<juce::uint32*> (data.getPixelPointer (x, y)) = repeat ? repeated : pixels[i];
            if (++x == frameWidth)
            {
                x = 0;
                ++y;
            }
        }
    };

    // Runs that claim more pixels than the frame or more words than the frame's are cut short, so
    // damaged bytes draw wrong pixels but never write or read past their ends.
    while (word < end && left > 0)
    {
        const auto header = *word++;
        const auto count = juce::jmin (static_cast<size_t> (header & runLength), left);

        if ((header & repeatFlag) != 0)
        {
            if (word == end)
                break;
            write (nullptr, *word++, count, true);
        }
        else
        {
            const auto available = juce::jmin (count, static_cast<size_t> (end - word));
            write (word, 0, available, false);
            word += available;
            left -= available;
            continue;
        }

        left -= count;
    }
}

const juce::Image& SpriteSheet::getFrame (int column, int row) const noexcept
{
    if (column < 0 || column >= columns || row < 0 || row >= rows || frames.isEmpty())
        return getErrorFrame();

    const auto index = column + row * columns;

    if (!isPacked())
        return frames.getReference (index);

    ++useClock;
    size_t leastRecent = 0;

    for (size_t slot = 0; slot < slotFrame.size(); ++slot)
    {
        if (slotFrame[slot] == index)
        {
            slotLastUse[slot] = useClock;
            return frames.getReference (static_cast<int> (slot));
        }

        if (slotLastUse[slot] < slotLastUse[leastRecent])
            leastRecent = slot;
    }

    auto& image = frames.getReference (static_cast<int> (leastRecent));
    unpack (index, image);
    slotFrame[leastRecent] = index;
    slotLastUse[leastRecent] = useClock;
    return image;
}

const juce::Image& SpriteSheet::getErrorFrame() const noexcept
{
    if (errorFrame.isNull() && frameWidth > 0 && frameHeight > 0)
    {
        errorFrame = juce::Image (juce::Image::ARGB, frameWidth, frameHeight, false);
        errorFrame.clear (errorFrame.getBounds(), juce::Colour (errorColour));
    }

    return errorFrame;
}

size_t SpriteSheet::getDecodedBytes() const noexcept
{
    const auto bytesOf = [] (const juce::Image& image) {
        return image.isValid() ? static_cast<size_t> (image.getWidth()) * static_cast<size_t> (image.getHeight()) * 4
                               : 0;
    };

    size_t total = bytesOf (errorFrame);
    for (const auto& frame : frames)
        total += bytesOf (frame);
    return total;
}

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (GraphicsResource)

void GraphicsResource::setSource (Source newSource)
{
    auto& source = currentSource();
    const bool changed = source.catalogue.namedResourceList != newSource.catalogue.namedResourceList ||
                         source.catalogue.getNamedResource != newSource.catalogue.getNamedResource ||
                         source.catalogue.namedResourceListSize != newSource.catalogue.namedResourceListSize ||
                         source.spriteSheetInfo != newSource.spriteSheetInfo;
    source = newSource;

    if (changed)
        deleteInstance();
}

GraphicsResource::GraphicsResource() : source (currentSource())
{
    const auto& catalogue = source.catalogue;

    for (int i = 0; i < catalogue.namedResourceListSize; ++i)
    {
        const juce::String fileName (juce::CharPointer_UTF8 (catalogue.originalFilenames[i]));
        const bool packed = fileName.endsWithIgnoreCase (packedExtension);

        if (!packed && !fileName.endsWithIgnoreCase (".png"))
            continue;

        auto key = fileName.upToLastOccurrenceOf (".", false, false);
        int variant = 0;

        if (key.endsWith ("@2x"))
        {
            key = key.dropLastCharacters (3);
            variant = 1;
        }
        else if (key.endsWith ("@2x-1"))
        {
            // "name@2x-1.png" is the 2x partner of "name-1.png".
            key = key.dropLastCharacters (5) + "-1";
            variant = 1;
        }

        auto* resource = resources[key];

        if (resource == nullptr)
        {
            resource = new Resource();
            resources.set (key, resource);
        }

        (packed ? resource->variants[variant].packedResourceName : resource->variants[variant].resourceName) =
            catalogue.namedResourceList[i];
    }

    if (source.spriteSheetInfo != nullptr)
        for (auto* row = source.spriteSheetInfo; row->key != nullptr; ++row)
            if (auto* resource = find (row->key))
                resource->sheetInfo = row->info;

    for (int style = Bold; style <= Regular; ++style)
        for (int i = 0; i < catalogue.namedResourceListSize; ++i)
            if (std::strcmp (catalogue.originalFilenames[i], fontFiles[style]) == 0)
            {
                int size = 0;
                if (const auto* data = catalogue.getNamedResource (catalogue.namedResourceList[i], size);
                    data != nullptr && size > 0)
                    if (auto face = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size)))
                        fonts.set (style, face);
            }
}

GraphicsResource::~GraphicsResource()
{
    for (juce::HashMap<juce::String, Resource*>::Iterator it (resources); it.next();)
    {
        auto* resource = it.getValue();

        for (int variant = 1; variant >= 0; --variant)
        {
            resource->variants[variant].spriteSheet.reset();
            resource->variants[variant].image = {};
        }

        delete resource;
    }

    clearSingletonInstance();
    resources.clear();
    fonts.clear();
}

GraphicsResource::Resource* GraphicsResource::find (const juce::String& key) const { return resources[key]; }

int GraphicsResource::getVariant (juce::Graphics& g) noexcept
{
    return g.getInternalContext().getPhysicalPixelScaleFactor() >= twoTimesThreshold ? 1 : 0;
}

void GraphicsResource::ensureImage (Variant& variant)
{
    if (variant.image.isNull() && variant.resourceName != nullptr)
    {
        int size = 0;

        if (const auto* data = source.catalogue.getNamedResource (variant.resourceName, size); data != nullptr)
            variant.image = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
    }

    if (variant.bounds.isEmpty() && variant.image.isValid())
        variant.bounds = variant.image.getBounds();
}

void GraphicsResource::ensureBounds (Variant& variant)
{
    if (!variant.bounds.isEmpty() || variant.resourceName == nullptr)
        return;

    int size = 0;
    const auto* data = source.catalogue.getNamedResource (variant.resourceName, size);

    if (data == nullptr || size < pngHeightOffset + 4)
        return;

    variant.bounds = {0, 0, static_cast<int> (readBigEndian32 (data + pngWidthOffset)),
                      static_cast<int> (readBigEndian32 (data + pngHeightOffset))};
}

const juce::Image& GraphicsResource::getImage (juce::Graphics& g, const juce::String& key)
{
    return getImage (getVariant (g), key);
}

const juce::Image& GraphicsResource::getImage (int variant, const juce::String& key)
{
    auto* resource = find (key);

    if (resource == nullptr || variant < 0 || variant > 1)
        return emptyImage();

    drawnSinceCheck[variant] = true;
    lastDrawn = variant;
    auto& v = resource->variants[variant];

    if (v.image.isNull() && v.spriteSheet != nullptr && !v.spriteSheet->isPacked() && v.spriteSheet->frames.size() == 1)
        v.image = v.spriteSheet->frames.getReference (0);

    ensureImage (v);
    return v.image;
}

juce::Point<int> GraphicsResource::getImageBounds (const juce::String& key)
{
    auto* resource = find (key);

    if (resource == nullptr)
        return {};

    auto& v = resource->variants[0];
    ensureBounds (v);
    return {v.bounds.getWidth(), v.bounds.getHeight()};
}

SpriteSheet* GraphicsResource::getSpriteSheet (int variant, const juce::String& key)
{
    auto* resource = find (key);

    if (resource == nullptr || variant < 0 || variant > 1)
        return nullptr;

    drawnSinceCheck[variant] = true;
    lastDrawn = variant;
    auto& v = resource->variants[variant];

    if (v.spriteSheet == nullptr && v.packedResourceName != nullptr)
    {
        // The build's runs stand in for the PNG when they are this sheet's grid: nothing to decode.
        int size = 0;
        const auto* data = source.catalogue.getNamedResource (v.packedResourceName, size);
        const auto shape = effectiveShape (resource->sheetInfo);
        const auto packed = SpriteSheet::readPackedShape (data, static_cast<size_t> (juce::jmax (size, 0)));

        if (packed && packed->columns == shape.columns && packed->rows == shape.rows)
            v.spriteSheet = std::make_unique<SpriteSheet> (data, static_cast<size_t> (size));
    }

    if (v.spriteSheet == nullptr)
    {
        ensureImage (v);
        const auto shape = effectiveShape (resource->sheetInfo);
        v.spriteSheet = std::make_unique<SpriteSheet> (v.image, shape.columns, shape.rows);

        // The frames hold every pixel now; keeping the decoded strip as well would double it. A
        // picture drawn whole shares its pixels with its one frame.
        if (shape.columns * shape.rows > 1)
            v.image = {};
    }

    return v.spriteSheet.get();
}

juce::Point<int> GraphicsResource::getSpriteBounds (const juce::String& key)
{
    const auto size = getImageBounds (key);
    const auto shape = getSpriteSheetInfo (key);
    return {size.x / shape.columns, size.y / shape.rows};
}

GraphicsResource::SpriteSheetInfo GraphicsResource::getSpriteSheetInfo (const juce::String& key) const
{
    if (auto* resource = find (key))
        return effectiveShape (resource->sheetInfo);

    return {1, 1};
}

juce::Font GraphicsResource::getFont (FontStyle style) const
{
    if (auto face = fonts[static_cast<int> (style)])
        return juce::Font (face);

    return {};
}

juce::StringArray GraphicsResource::getKeys() const
{
    juce::StringArray keys;

    for (juce::HashMap<juce::String, Resource*>::Iterator it (resources); it.next();)
        keys.add (it.getKey());

    keys.sort (true);
    return keys;
}

size_t GraphicsResource::getDecodedBytes() const { return getDecodedBytes (0) + getDecodedBytes (1); }

size_t GraphicsResource::getDecodedBytes (int variant) const
{
    size_t total = 0;

    if (variant < 0 || variant > 1)
        return total;

    for (juce::HashMap<juce::String, Resource*>::Iterator it (resources); it.next();)
    {
        const auto& v = it.getValue()->variants[variant];
        const auto* sheet = v.spriteSheet.get();
        const bool sharedWithSheet =
            sheet != nullptr && sheet->frames.size() == 1 && sheet->frames.getReference (0) == v.image;

        if (v.image.isValid() && !sharedWithSheet)
            total += static_cast<size_t> (v.image.getWidth()) * static_cast<size_t> (v.image.getHeight()) * 4;

        if (sheet != nullptr)
            total += sheet->getDecodedBytes();
    }

    return total;
}

size_t GraphicsResource::getPackedBytes() const
{
    size_t total = 0;

    for (juce::HashMap<juce::String, Resource*>::Iterator it (resources); it.next();)
        for (const auto& v : it.getValue()->variants)
            if (v.spriteSheet != nullptr)
                total += v.spriteSheet->getPackedBytes();

    return total;
}

size_t GraphicsResource::getHeldPackedBytes() const
{
    size_t total = 0;

    for (juce::HashMap<juce::String, Resource*>::Iterator it (resources); it.next();)
        for (const auto& v : it.getValue()->variants)
            if (v.spriteSheet != nullptr && !v.spriteSheet->isPackedInPlace())
                total += v.spriteSheet->getPackedBytes();

    return total;
}

void GraphicsResource::releaseDensitiesNoLongerDrawn()
{
    const auto notShown = 1 - lastDrawn;

    if (!drawnSinceCheck[notShown])
        releaseDensity (notShown);

    drawnSinceCheck[0] = drawnSinceCheck[1] = false;
}

void GraphicsResource::releaseDensity (int variant)
{
    bool released = false;

    for (juce::HashMap<juce::String, Resource*>::Iterator it (resources); it.next();)
    {
        auto& v = it.getValue()->variants[variant];
        released = released || v.spriteSheet != nullptr || v.image.isValid();
        // The bounds stay: they are read from the PNG header, and the layout asks for them again.
        v.spriteSheet.reset();
        v.image = {};
    }

#if defined(__GLIBC__)
    // The decoded pictures are tens of megabytes in pieces below glibc's grown mmap threshold: freed,
    // they stay in the heap and in the process's resident memory until trimmed.
    if (released)
        malloc_trim (0);
#endif
}
