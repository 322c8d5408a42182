// A button's symbol and label stay inside its plate with room to spare, in every product's pictures
// at both densities: a label set wider than its plate runs its symbol over the plate's edge, where it
// reads as a fault of the button rather than its content.

#include "KorvoMaxAssets.h"
#include "KorvoModAssets.h"
#include "KorvoProAssets.h"
#include "KorvoSatAssets.h"
#include "KorvoToneAssets.h"
#include "resources/CatalogueTestSupport.h"
#include "tools/pictures/PictureTable.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace button_picture_tests
{

using namespace testing_support;

namespace
{
struct Catalogue
{
    const char* product;
    NamedResourceLookup lookup;
    const char* table;
};

const Catalogue catalogues[] = {
    {"Korvo Pro", KorvoProAssets::getNamedResource, KORVO_PRO_PICTURE_TABLE},
    {"Korvo Tone", KorvoToneAssets::getNamedResource, KORVO_TONE_PICTURE_TABLE},
    {"Korvo Sat", KorvoSatAssets::getNamedResource, KORVO_SAT_PICTURE_TABLE},
    {"Korvo Mod", KorvoModAssets::getNamedResource, KORVO_MOD_PICTURE_TABLE},
    {"Korvo Max", KorvoMaxAssets::getNamedResource, KORVO_MAX_PICTURE_TABLE},
};

/** Whether a pixel is drawn in the content's colours: far brighter than any plate, outline or shadow. */
bool isContent (juce::Colour pixel)
{
    return pixel.getAlpha() > 128 && juce::jmax (pixel.getRed(), pixel.getGreen(), pixel.getBlue()) >= 0x70;
}

struct Margins
{
    int left = 0, right = 0;
    bool found = false;
};

/** How far the content lies inside the plate's left and right edges, on the content's middle row. */
Margins contentMargins (const juce::Image& frame)
{
    int minX = frame.getWidth(), maxX = -1, minY = frame.getHeight(), maxY = -1;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
            if (isContent (frame.getPixelAt (x, y)))
            {
                minX = std::min (minX, x);
                maxX = std::max (maxX, x);
                minY = std::min (minY, y);
                maxY = std::max (maxY, y);
            }
    if (maxX < 0)
        return {};

    const auto row = (minY + maxY) / 2;
    int plateLeft = -1, plateRight = -1;
    for (int x = 0; x < frame.getWidth(); ++x)
        if (frame.getPixelAt (x, row).getAlpha() > 230)
        {
            plateLeft = plateLeft < 0 ? x : plateLeft;
            plateRight = x;
        }
    return {minX - plateLeft, plateRight - maxX, true};
}
} // namespace

TEST (ButtonPictures, EverySymbolAndLabelStaysInsideItsPlate)
{
    for (const auto& catalogue : catalogues)
        for (const auto& picture : pictures::readTable (juce::File (catalogue.table)))
        {
            const auto style = picture.params.text ("style");
            if (picture.kind != "button" || picture.params.text ("text").isEmpty() ||
                (style != "pill" && style != "key"))
                continue;

            for (int scale : {1, 2})
            {
                SCOPED_TRACE (juce::String (catalogue.product) + ": " + picture.name + " at " + juce::String (scale) +
                              "x");
                const auto files =
                    pictureFilesOf (picture.name, picture.width, picture.height, picture.columns, picture.rows);
                const auto bytes = resourceBytes (catalogue.lookup, files[scale - 1]);
                ASSERT_FALSE (bytes.isEmpty());
                const auto strip = decodeEmbeddedPicture (bytes.getData(), bytes.getSize());
                ASSERT_TRUE (strip.isValid());

                // Every look of the sheet but the disabled one, whose faded content this does not tell
                // from its plate.
                const auto looks = juce::StringArray::fromTokens (picture.params.text ("rows"), ",", {});
                for (int row = 0; row < picture.rows; ++row)
                {
                    if (looks[row].endsWithChar ('x'))
                        continue;
                    const auto margins = contentMargins (strip.getClippedImage (picture.frameCell (0, row, scale)));
                    ASSERT_TRUE (margins.found) << "row " << row << " shows nothing";
                    EXPECT_GE (margins.left, 3 * scale) << "row " << row;
                    EXPECT_GE (margins.right, 3 * scale) << "row " << row;
                }
            }
        }
}

} // namespace button_picture_tests
