#include "ui/GraphicsResource.h"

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

const char* const fontFiles[] = {
    "Jovel Hosk - Gilroy-Bold.otf",         "Jovel Hosk - Gilroy-SemiBold.otf", "Jovel Hosk - Gilroy-Medium.otf",
    "Jovel Hosk - Gilroy-MediumItalic.otf", "Jovel Hosk - Gilroy-Regular.otf",
};
} // namespace

//==============================================================================
SpriteSheet::SpriteSheet (const juce::Image& source, int columnsToUse, int rowsToUse)
    : sourceImage (source), columns (columnsToUse), rows (rowsToUse)
{
    if (sourceImage.isValid())
    {
        frameWidth = sourceImage.getWidth() / columns;
        frameHeight = sourceImage.getHeight() / rows;
    }

    frames.insertMultiple (0, juce::Image(), columns * rows);

    if (frameWidth < 1 || frameHeight < 1)
        return;

    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            juce::Image frame (juce::Image::ARGB, frameWidth, frameHeight, true, juce::NativeImageType());
            {
                juce::Graphics g (frame);
                g.drawImage (sourceImage, 0, 0, frameWidth, frameHeight, c * frameWidth, r * frameHeight, frameWidth,
                             frameHeight);
            }
            frames.set (c + r * columns, frame);
        }

    errorFrame = juce::Image (juce::Image::ARGB, frameWidth, frameHeight, false);
    errorFrame.clear (errorFrame.getBounds(), juce::Colour (errorColour));
}

const juce::Image& SpriteSheet::getFrame (int column, int row) const noexcept
{
    if (column < 0 || column >= columns || row < 0 || row >= rows)
        return errorFrame;

    return frames.getReference (column + row * columns);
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

        if (!fileName.endsWithIgnoreCase (".png"))
            continue;

        auto key = fileName.dropLastCharacters (4);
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

        resource->variants[variant].resourceName = catalogue.namedResourceList[i];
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

    auto& v = resource->variants[variant];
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

    auto& v = resource->variants[variant];
    ensureImage (v);

    if (v.spriteSheet == nullptr)
    {
        const auto shape = effectiveShape (resource->sheetInfo);
        v.spriteSheet = std::make_unique<SpriteSheet> (v.image, shape.columns, shape.rows);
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

size_t GraphicsResource::getDecodedBytes() const
{
    const auto bytesOf = [] (const juce::Image& image) {
        return image.isValid() ? static_cast<size_t> (image.getWidth()) * static_cast<size_t> (image.getHeight()) * 4
                               : 0;
    };

    size_t total = 0;

    for (juce::HashMap<juce::String, Resource*>::Iterator it (resources); it.next();)
        for (const auto& v : it.getValue()->variants)
        {
            total += bytesOf (v.image);

            if (v.spriteSheet != nullptr)
            {
                for (const auto& frame : v.spriteSheet->frames)
                    total += bytesOf (frame);

                total += bytesOf (v.spriteSheet->errorFrame);
            }
        }

    return total;
}
