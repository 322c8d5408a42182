#include "ui/GraphicsResource.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#define ZSTD_STATIC_LINKING_ONLY // a decoder in memory reserved beforehand
#include <zstd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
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

/** Lets the system reclaim the pages of a picture's bytes in the binary once they were read. */
void returnPagesRead (const void* bytes, size_t size) noexcept
{
#if defined(__linux__) && defined(MADV_PAGEOUT)
    // A picture's bytes lie in the binary's file mapping: read once, to decode a PNG or unpack a
    // strip's frames, they stay in the process's resident memory until the system runs short. The
    // pages wholly inside the picture are reclaimed (the bytes stay as they are and are read from the
    // file again when next needed); a kernel without MADV_PAGEOUT refuses, and they stay.
    const auto page = static_cast<uintptr_t> (::sysconf (_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t> (bytes);
    const auto first = (start + page - 1) / page * page;
    const auto end = (start + size) / page * page;

    if (end > first)
        ::madvise (reinterpret_cast<void*> (first), end - first, MADV_PAGEOUT);
#else
    juce::ignoreUnused (bytes, size);
#endif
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

// A strip as the build packs it (SpriteSheet::packStrip), in place of its PNG.
const char* const packedExtension = ".frames";

const char* const fontFiles[] = {
    "Jovel Hosk - Gilroy-Bold.otf",         "Jovel Hosk - Gilroy-SemiBold.otf", "Jovel Hosk - Gilroy-Medium.otf",
    "Jovel Hosk - Gilroy-MediumItalic.otf", "Jovel Hosk - Gilroy-Regular.otf",
};
} // namespace

//==============================================================================
namespace
{
// A packed strip: five native 32-bit words (the tag, the whole strip's width and height, its columns
// and rows), then frames + 1 byte offsets into the frames' bytes that follow (frame i's end where
// i + 1's start), then every frame in the order columns, then rows, each a Zstandard frame of its
// premultiplied ARGB pixels in reading order with its size and a checksum. A frame below the first
// row is compressed against its column's first frame, which differs from it only where the control
// moved (a knob's pointer and arc): that halves a knob strip again. The pictures are mostly flat or
// transparent, so a strip of 128 frames packs to a few percent of its decoded size, and a frame
// unpacks straight into the image it is drawn from.
constexpr juce::uint32 packedTag = 0x325a524bu; // "KRZ2" in memory on a little-endian machine
constexpr size_t packedHeaderWords = 5;
constexpr int largestPackedSide = 1 << 20;
constexpr size_t largestPackedPixels = size_t (1) << 28;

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

size_t frameBytesOf (const SpriteSheet::PackedShape& shape) noexcept
{
    return static_cast<size_t> (shape.width / shape.columns) * static_cast<size_t> (shape.height / shape.rows) * 4;
}

/** What a decoder needs to work in memory of its own. */
size_t decoderWorkspaceBytes() noexcept
{
    static const size_t bytes = ZSTD_estimateDCtxSize();
    return bytes;
}

/** Whether a column's first frame serves as the others' reference: Zstandard would read one that
    starts with its dictionary tag as a dictionary instead of as pixels, so such a column's frames are
    each compressed alone. The packer and the reader ask the same question of the same pixels. */
bool canReference (const void* firstFrame, size_t frameBytes) noexcept
{
    return frameBytes >= 4 && wordAt (firstFrame, 0) != ZSTD_MAGIC_DICTIONARY;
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
    usePacked (packedStrip, size);
}

SpriteSheet::~SpriteSheet() = default;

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

    // The offsets climb from 0 to where the bytes end, and each frame's bytes are one whole frame that
    // unpacks to exactly a frame's pixels.
    const auto frameCount = static_cast<size_t> (shape.columns) * static_cast<size_t> (shape.rows);
    const auto dataStart = (packedHeaderWords + frameCount + 1) * sizeof (juce::uint32);

    if (size < dataStart || wordAt (packedStrip, packedHeaderWords) != 0 ||
        wordAt (packedStrip, packedHeaderWords + frameCount) != size - dataStart)
        return std::nullopt;

    const auto* data = static_cast<const char*> (packedStrip) + dataStart;
    const auto dataSize = size - dataStart;
    const auto frameBytes = frameBytesOf (shape);

    for (size_t i = 0; i < frameCount; ++i)
    {
        const size_t start = wordAt (packedStrip, packedHeaderWords + i);
        const size_t end = wordAt (packedStrip, packedHeaderWords + i + 1);

        if (end < start || end > dataSize || ZSTD_findFrameCompressedSize (data + start, end - start) != end - start ||
            ZSTD_getFrameContentSize (data + start, end - start) != frameBytes)
            return std::nullopt;
    }

    return shape;
}

juce::MemoryBlock SpriteSheet::packStrip (const juce::Image& source, int columns, int rows, int compressionLevel)
{
    const auto strip = source.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData data (strip, juce::Image::BitmapData::readOnly);
    const int frameWidth = strip.getWidth() / columns, frameHeight = strip.getHeight() / rows;
    const auto frameCount = static_cast<size_t> (columns) * static_cast<size_t> (rows);
    const auto frameBytes = static_cast<size_t> (frameWidth) * static_cast<size_t> (frameHeight) * 4;

    std::vector<juce::uint32> header{packedTag, static_cast<juce::uint32> (strip.getWidth()),
                                     static_cast<juce::uint32> (strip.getHeight()), static_cast<juce::uint32> (columns),
                                     static_cast<juce::uint32> (rows)};
    header.resize (packedHeaderWords + frameCount + 1);

    std::unique_ptr<ZSTD_CCtx, decltype (&ZSTD_freeCCtx)> compressor (ZSTD_createCCtx(), &ZSTD_freeCCtx);
    ZSTD_CCtx_setParameter (compressor.get(), ZSTD_c_compressionLevel, compressionLevel);
    ZSTD_CCtx_setParameter (compressor.get(), ZSTD_c_checksumFlag, 1);

    std::vector<char> framePixels (frameBytes), packedFrames, packedFrame (ZSTD_compressBound (frameBytes));
    std::vector<char> references (frameBytes * static_cast<size_t> (columns));

    for (size_t index = 0; index < frameCount; ++index)
    {
        const int c = static_cast<int> (index) % columns, r = static_cast<int> (index) / columns;

        for (int y = 0; y < frameHeight; ++y)
            std::memcpy (framePixels.data() + static_cast<size_t> (y) * static_cast<size_t> (frameWidth) * 4,
                         data.getPixelPointer (c * frameWidth, r * frameHeight + y),
                         static_cast<size_t> (frameWidth) * 4);

        auto* reference = references.data() + frameBytes * static_cast<size_t> (c);
        if (r == 0)
            std::memcpy (reference, framePixels.data(), frameBytes);
        else if (canReference (reference, frameBytes))
            ZSTD_CCtx_refPrefix (compressor.get(), reference, frameBytes);

        header[packedHeaderWords + index] = static_cast<juce::uint32> (packedFrames.size());
        const auto written = ZSTD_compress2 (compressor.get(), packedFrame.data(), packedFrame.size(),
                                             framePixels.data(), framePixels.size());
        if (ZSTD_isError (written))
            throw std::runtime_error (std::string ("packing a strip: ") + ZSTD_getErrorName (written));

        packedFrames.insert (packedFrames.end(), packedFrame.data(), packedFrame.data() + written);
    }

    header[packedHeaderWords + frameCount] = static_cast<juce::uint32> (packedFrames.size());
    juce::MemoryBlock packed (header.data(), header.size() * sizeof (juce::uint32));
    packed.append (packedFrames.data(), packedFrames.size());
    return packed;
}

void SpriteSheet::usePacked (const void* packedStrip, size_t size)
{
    const auto frameCount = columns * rows;
    packedBytes = static_cast<const char*> (packedStrip);
    packedSize = size;
    frameDataStart = (packedHeaderWords + static_cast<size_t> (frameCount) + 1) * sizeof (juce::uint32);

    // The decoder's workspace, then each column's first frame (unpacked once, when a frame below it is
    // first drawn), then a flag per column saying whether it is.
    const auto frameBytes = static_cast<size_t> (frameWidth) * static_cast<size_t> (frameHeight) * 4;
    const auto referenceBytes = rows > 1 ? frameBytes * static_cast<size_t> (columns) : 0;
    decoderBytes = decoderWorkspaceBytes() + referenceBytes + static_cast<size_t> (columns);
    decoderMemory.allocate (decoderBytes, true);
    decoder = ZSTD_initStaticDCtx (decoderMemory.get(), decoderWorkspaceBytes());

    // The reserved images: as many as the budget holds beside that, at least a few, never more than
    // the frames.
    const auto budget = decodedBudgetBytes - juce::jmin (decodedBudgetBytes, decoderBytes);
    const auto slots = juce::jlimit (juce::jmin (minimumDecodedFrames, frameCount), frameCount,
                                     static_cast<int> (budget / juce::jmax (frameBytes, size_t (1))));
    slotFrame.assign (static_cast<size_t> (slots), -1);
    slotLastUse.assign (static_cast<size_t> (slots), 0);

    for (int i = 0; i < slots; ++i)
        frames.add (juce::Image (juce::Image::ARGB, frameWidth, frameHeight, false, juce::NativeImageType()));
}

void SpriteSheet::unpack (int frameIndex, juce::Image& into) const noexcept
{
    juce::Image::BitmapData data (into, juce::Image::BitmapData::writeOnly);
    const auto index = static_cast<size_t> (frameIndex);
    const auto start = wordAt (packedBytes, packedHeaderWords + index);
    const auto end = wordAt (packedBytes, packedHeaderWords + index + 1);
    const auto frameBytes = static_cast<size_t> (frameWidth) * static_cast<size_t> (frameHeight) * 4;

    // The images are made here as native software images, whose lines follow each other.
    size_t unpacked = 0;
    if (decoder != nullptr && isContiguous (data))
    {
        const auto* reference = frameIndex >= columns ? referenceFor (frameIndex % columns, frameBytes) : nullptr;
        if (frameIndex < columns || reference != nullptr)
            unpacked = ZSTD_decompress_usingDict (decoder, data.data, frameBytes, packedBytes + frameDataStart + start,
                                                  end - start, reference, reference != nullptr ? frameBytes : 0);
    }

    // Damaged bytes fail their checksum or their size, and never write past the image.
    if (ZSTD_isError (unpacked) || unpacked != frameBytes)
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x)
                *reinterpret_cast<juce::uint32*> (data.getPixelPointer (x, y)) = errorColour;
}

const char* SpriteSheet::referenceFor (int column, size_t frameBytes) const noexcept
{
    auto* reference = decoderMemory.get() + decoderWorkspaceBytes() + frameBytes * static_cast<size_t> (column);
    auto& ready = decoderMemory[decoderBytes - static_cast<size_t> (columns - column)];

    if (ready == 0)
    {
        const auto start = wordAt (packedBytes, packedHeaderWords + static_cast<size_t> (column));
        const auto end = wordAt (packedBytes, packedHeaderWords + static_cast<size_t> (column) + 1);
        const auto unpacked =
            ZSTD_decompressDCtx (decoder, reference, frameBytes, packedBytes + frameDataStart + start, end - start);
        if (ZSTD_isError (unpacked) || unpacked != frameBytes)
            return nullptr;

        ready = 1;
    }

    // A column whose first frame cannot serve packed its frames alone.
    return canReference (reference, frameBytes) ? reference : nullptr;
}

juce::Image SpriteSheet::toStrip() const
{
    juce::Image strip (juce::Image::ARGB, juce::jmax (1, frameWidth * columns), juce::jmax (1, frameHeight * rows),
                       true, juce::SoftwareImageType());
    const juce::Image::BitmapData out (strip, juce::Image::BitmapData::writeOnly);

    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            const auto frame = getFrame (c, r).convertedToFormat (juce::Image::ARGB);
            if (frame.getWidth() != frameWidth || frame.getHeight() != frameHeight)
                continue;

            const juce::Image::BitmapData in (frame, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < frameHeight; ++y)
                std::memcpy (out.getPixelPointer (c * frameWidth, r * frameHeight + y), in.getLinePointer (y),
                             static_cast<size_t> (frameWidth) * 4);
        }

    return strip;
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

    size_t total = bytesOf (errorFrame) + decoderBytes;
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
    if (!variant.bounds.isEmpty())
        return;

    int size = 0;

    if (variant.resourceName == nullptr)
    {
        // A strip the build packed has no PNG: its packed header gives the size.
        if (variant.packedResourceName == nullptr)
            return;

        const auto* data = source.catalogue.getNamedResource (variant.packedResourceName, size);
        if (const auto shape = SpriteSheet::readPackedShape (data, static_cast<size_t> (juce::jmax (size, 0))))
            variant.bounds = {0, 0, shape->width, shape->height};
        return;
    }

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

    // A strip the build packed has no PNG: its frames laid out again, for whoever wants it whole.
    if (v.image.isNull() && v.resourceName == nullptr && v.packedResourceName != nullptr)
        if (auto* sheet = getSpriteSheet (variant, key); sheet != nullptr && sheet->isPacked())
            v.image = sheet->toStrip();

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
        // The build's packed strip stands in for the PNG when it is this sheet's grid: nothing to decode.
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

        if (v.spriteSheet == nullptr && v.image.isNull())
            continue;

        released = true;
        // The bounds stay: they are read from the PNG header, and the layout asks for them again.
        v.spriteSheet.reset();
        v.image = {};

        for (const auto* name : {v.resourceName, v.packedResourceName})
        {
            int size = 0;
            if (const auto* data = name != nullptr ? source.catalogue.getNamedResource (name, size) : nullptr)
                returnPagesRead (data, static_cast<size_t> (juce::jmax (size, 0)));
        }
    }

    if (released)
        returnFreedMemoryToTheSystem();
}

void GraphicsResource::returnFreedMemoryToTheSystem()
{
#if defined(__GLIBC__)
    // Decoded pictures and drawing buffers are megabytes in pieces below glibc's grown mmap
    // threshold: freed, they stay in the heap and in the process's resident memory until trimmed.
    malloc_trim (0);
#endif
}
