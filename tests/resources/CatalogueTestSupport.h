#pragma once

#include "support/ResourceNames.h"
#include "ui/GraphicsResource.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// What the single-module products' catalogue tests share: their picture tables are checked the same
// way against the catalogue's files, the sprite-sheet table and Korvo Pro's files and documents.
namespace testing_support
{
/** One picture of a product's catalogue, as its description gives it. */
struct CataloguePicture
{
    const char* name;
    int width, height;
    int columns, rows;        // 0 x 0: drawn whole, no row in the sprite-sheet table
    bool shared;              // the same file as Korvo Pro's picture of that name
    bool carriedOnly = false; // a grid the build packs by, but never drawn: no row in the sprite-sheet table
};

/** Whether the build packs a picture's strip at a scale (1 or 2): where its frames together outgrow
    the registry's budget. */
inline bool isPackedAt (int width, int height, int columns, int rows, int scale)
{
    const auto frames = static_cast<size_t> (columns) * static_cast<size_t> (rows);
    const auto bytes = frames == 0 ? 0 : size_t (width * scale / columns) * size_t (height * scale / rows) * 4 * frames;
    return frames > 1 && bytes > SpriteSheet::decodedBudgetBytes;
}

/** The two files the build embeds for a picture, 1x then 2x: at each density its PNG, or its frames
    packed (`<name>.frames`, `<name>@2x.frames`) where the strip outgrows the registry's budget. */
inline juce::StringArray pictureFilesOf (const juce::String& name, int width, int height, int columns, int rows)
{
    juce::StringArray files;
    for (int scale : {1, 2})
        files.add (name + (scale == 1 ? "" : "@2x") +
                   (isPackedAt (width, height, columns, rows, scale) ? ".frames" : ".png"));
    return files;
}

/** The size an embedded picture's header gives, a PNG's or a packed strip's; empty for other bytes. */
inline juce::Point<int> embeddedPictureSize (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (data != nullptr && size >= 24 && std::memcmp (bytes, "\x89PNG\r\n\x1a\n", 8) == 0)
        return {(int)juce::ByteOrder::bigEndianInt (bytes + 16), (int)juce::ByteOrder::bigEndianInt (bytes + 20)};
    if (const auto shape = SpriteSheet::readPackedShape (data, size))
        return {shape->width, shape->height};
    return {};
}

/** An embedded picture decoded whole: a PNG, or a packed strip's frames laid out in their grid. */
inline juce::Image decodeEmbeddedPicture (const void* data, size_t size)
{
    if (SpriteSheet::readPackedShape (data, size))
        return SpriteSheet (data, size).toStrip();
    return juce::ImageFileFormat::loadFrom (data, size);
}

/** A catalogue's look-up by resource name (`<namespace>::getNamedResource`). */
using NamedResourceLookup = const char* (*)(const char*, int&);

inline juce::MemoryBlock resourceBytes (NamedResourceLookup lookup, const juce::String& fileName)
{
    int size = 0;
    const auto* data = lookup (resourceNameOf (fileName).toRawUTF8(), size);
    return data != nullptr ? juce::MemoryBlock (data, static_cast<size_t> (size)) : juce::MemoryBlock();
}

/** The size a PNG file's header gives; empty when the bytes are not a PNG. */
inline juce::Point<int> pngSize (const juce::MemoryBlock& png)
{
    const auto* bytes = static_cast<const juce::uint8*> (png.getData());
    if (png.getSize() < 24 || std::memcmp (bytes, "\x89PNG\r\n\x1a\n", 8) != 0)
        return {};
    return {(int)juce::ByteOrder::bigEndianInt (bytes + 16), (int)juce::ByteOrder::bigEndianInt (bytes + 20)};
}

inline juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** Korvo Pro's documents in the source tree, which the single-module products carry byte for byte. */
inline juce::File proDocumentFolder()
{
    return juce::File (KORVO_TEST_SOURCE_DIR).getSiblingFile ("resources").getChildFile ("pro");
}

/** Every picture at 1x and at exactly twice that at 2x, and the sprite-sheet table holding the pictures with a grid in
 * the pictures' order, then its end. */
inline void expectPicturesAndSpriteTable (NamedResourceLookup lookup, const std::vector<CataloguePicture>& pictures,
                                          const GraphicsResource::SpriteSheetRow* row)
{
    for (const auto& picture : pictures)
    {
        SCOPED_TRACE (picture.name);
        const auto files = pictureFilesOf (picture.name, picture.width, picture.height, picture.columns, picture.rows);
        for (int scale : {1, 2})
        {
            const auto bytes = resourceBytes (lookup, files[scale - 1]);
            EXPECT_EQ (embeddedPictureSize (bytes.getData(), bytes.getSize()),
                       juce::Point<int> (scale * picture.width, scale * picture.height))
                << files[scale - 1];
        }

        if (picture.columns == 0 || picture.carriedOnly)
            continue;

        ASSERT_NE (row->key, nullptr) << "the sprite table ends early";
        EXPECT_STREQ (row->key, picture.name);
        EXPECT_EQ (row->info.columns, picture.columns);
        EXPECT_EQ (row->info.rows, picture.rows);
        ++row;
    }

    EXPECT_EQ (row->key, nullptr) << "the sprite table has more rows: " << row->key;
}

/** Every picture marked shared is Korvo Pro's file of that name, byte for byte, at both densities;
    returns how many are. */
inline int expectSharedPicturesAreKorvoPros (NamedResourceLookup lookup, const std::vector<CataloguePicture>& pictures,
                                             const juce::File& proAssetFolder)
{
    int shared = 0;
    for (const auto& picture : pictures)
    {
        if (!picture.shared)
            continue;

        ++shared;
        for (const auto& fileName :
             pictureFilesOf (picture.name, picture.width, picture.height, picture.columns, picture.rows))
        {
            const auto proFile = fileBytes (proAssetFolder.getChildFile (fileName));
            EXPECT_GT (proFile.getSize(), 0u) << fileName;
            EXPECT_EQ (resourceBytes (lookup, fileName), proFile) << fileName;
        }
    }
    return shared;
}
} // namespace testing_support
