#pragma once

#include "framework/AssetCatalogue.h"
#include "support/ResourceNames.h"
#include "ui/GraphicsResource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// What the asset-catalogue tests of the single-module products share: reading a catalogue's files,
// and checking its pictures against the product's description and against Korvo Pro's files.
namespace testing_support
{
/** One picture as the product's description gives it. */
struct PictureRow
{
    const char* name;
    int width, height;
    int columns, rows; // 0 x 0: drawn whole, no row in the sprite-sheet table
    bool shared;       // the same file as Korvo Pro's picture of that name
};

/** A catalogue's file by its file name; empty when it has none. */
inline juce::MemoryBlock catalogueFile (const AssetCatalogue& catalogue, const juce::String& fileName)
{
    int size = 0;
    const auto* data = catalogue.getNamedResource (resourceNameOf (fileName).toRawUTF8(), size);
    return data != nullptr ? juce::MemoryBlock (data, static_cast<size_t> (size)) : juce::MemoryBlock();
}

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

/** Every picture is in the catalogue at 1x and 2x with its size, and the sprite-sheet table has the
    rows of the pictures with a grid, in their order, and no more. */
inline void expectPicturesAndSpriteTable (const AssetCatalogue& catalogue, const std::vector<PictureRow>& pictures,
                                          const GraphicsResource::SpriteSheetRow* row)
{
    for (const auto& picture : pictures)
    {
        SCOPED_TRACE (picture.name);
        const auto oneX = catalogueFile (catalogue, juce::String (picture.name) + ".png");
        const auto twoX = catalogueFile (catalogue, juce::String (picture.name) + "@2x.png");
        EXPECT_EQ (pngSize (oneX), juce::Point<int> (picture.width, picture.height));
        EXPECT_EQ (pngSize (twoX), juce::Point<int> (2 * picture.width, 2 * picture.height));

        if (picture.columns == 0)
            continue;

        ASSERT_NE (row->key, nullptr) << "the sprite table ends early";
        EXPECT_STREQ (row->key, picture.name);
        EXPECT_EQ (row->info.columns, picture.columns);
        EXPECT_EQ (row->info.rows, picture.rows);
        ++row;
    }

    EXPECT_EQ (row->key, nullptr) << "the sprite table has more rows: " << row->key;
}

/** The pictures marked shared are Korvo Pro's files at both densities, and (when asked) the others
    are not. Returns how many are shared. */
inline int expectSharedPicturesAreKorvoPros (const AssetCatalogue& catalogue, const std::vector<PictureRow>& pictures,
                                             const juce::File& proFolder, bool othersDiffer)
{
    int shared = 0;
    for (const auto& picture : pictures)
    {
        for (const auto* suffix : {".png", "@2x.png"})
        {
            const auto fileName = juce::String (picture.name) + suffix;
            const auto proFile = fileBytes (proFolder.getChildFile (fileName));
            if (picture.shared)
            {
                EXPECT_GT (proFile.getSize(), 0u) << fileName;
                EXPECT_EQ (catalogueFile (catalogue, fileName), proFile) << fileName;
            }
            else if (othersDiffer)
            {
                EXPECT_NE (catalogueFile (catalogue, fileName), proFile) << fileName << " is Korvo Pro's";
            }
        }
        shared += picture.shared ? 1 : 0;
    }
    return shared;
}
} // namespace testing_support
