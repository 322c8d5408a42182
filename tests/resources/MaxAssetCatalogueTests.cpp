// Korvo Max's asset catalogue beyond what every product's holds: the pictures it does not share with
// Korvo Pro, and the tooltips it does share naming no product.

#include "KorvoMaxAssets.h"
#include "products/SingleProductRows.h"
#include "products/max/MaxTestSupport.h"
#include "tools/pictures/PictureTable.h"

#include <gtest/gtest.h>

#include <cstring>

namespace max_asset_catalogue_tests
{

using namespace testing_support;

namespace
{
juce::MemoryBlock resource (const juce::String& fileName)
{
    return resourceBytes (KorvoMaxAssets::getNamedResource, fileName);
}
} // namespace

TEST (MaxAssetCatalogue, PicturesNotMarkedSharedAreNotKorvoProsBytesButItsCharacterTooltipIs)
{
    const juce::File proFolder (KORVO_PRO_ASSET_DIR);
    for (const auto& picture : KorvoMaxRow::cataloguePictures())
        for (const auto& fileName :
             pictureFilesOf (picture.name, picture.width, picture.height, picture.columns, picture.rows))
            if (!picture.shared)
            {
                EXPECT_NE (resource (fileName), fileBytes (proFolder.getChildFile (fileName)))
                    << fileName << " is Korvo Pro's";
            }

    // Korvo Max's clip-character tooltip is Korvo Pro's mode-select tooltip; its own mode-select
    // tooltip, of the same name as Korvo Pro's, is not.
    EXPECT_EQ (resource ("tooltip-max-char.png"), fileBytes (proFolder.getChildFile ("tooltip-max-mode-select.png")));
    EXPECT_EQ (pngSize (fileBytes (proFolder.getChildFile ("tooltip-max-mode-select.png"))),
               juce::Point<int> (393, 82));
}

TEST (MaxAssetCatalogue, TheTooltipsItSharesNameNoProduct)
{
    // They are Korvo Pro's pictures shown in Korvo Max: a product's name in one would be wrong here.
    const auto table = pictures::readTable (juce::File (KORVO_PRO_PICTURE_TABLE));
    int checked = 0;
    for (const auto& picture : KorvoMaxRow::cataloguePictures())
    {
        const auto row = std::find_if (table.begin(), table.end(),
                                       [&] (const pictures::Picture& p) { return p.name == picture.name; });
        if (!picture.shared || row == table.end() || row->kind != "tooltip")
            continue;

        const auto words = row->params.text ("title") + " " + row->params.text ("text");
        EXPECT_FALSE (words.containsIgnoreCase ("Korvo")) << picture.name << ": " << words;
        EXPECT_FALSE (words.containsIgnoreCase ("Pro ")) << picture.name << ": " << words;
        ++checked;
    }
    EXPECT_EQ (checked, 12); // the eleven tooltips and the save dialog's overwrite tooltip
}

} // namespace max_asset_catalogue_tests
