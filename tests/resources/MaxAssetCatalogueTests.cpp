// Korvo Max's asset catalogue: every picture at both densities with its size and grid, the sprite-sheet
// table, exactly the marked pictures and every document shared with Korvo Pro byte for byte, and the
// look-ups.

#include "KorvoMaxAssets.h"
#include "products/max/MaxTestSupport.h"
#include "resources/CatalogueTestSupport.h"
#include "support/BackgroundDocumentCheck.h"
#include "tools/pictures/PictureTable.h"

#include <gtest/gtest.h>

#include <cstring>

namespace max_asset_catalogue_tests
{

using namespace testing_support;

namespace
{
// The pictures, in the order of the sprite-sheet table where they have a grid.
const CataloguePicture maxPictures[] = {
    {"max-background", 900, 400, 1, 1, false},
    {"max-credit-screen", 900, 400, 1, 1, false},
    {"max-glow", 173, 163, 1, 1, false},
    {"plugin-logo-max", 169, 270, 1, 6, false},
    {"undo-button", 41, 160, 1, 4, true},
    {"redo-button", 41, 160, 1, 4, true},
    {"prev-preset-button", 43, 126, 1, 3, true},
    {"next-preset-button", 42, 126, 1, 3, true},
    {"save-button", 40, 160, 1, 4, true},
    {"tooltip-button", 40, 240, 1, 6, true},
    {"bypass-button", 82, 240, 1, 6, true},
    {"trim", 84, 2688, 4, 128, false},
    {"ind-prev-mode", 9, 54, 1, 3, false},
    {"ind-next-mode", 9, 54, 1, 3, false},
    {"mode-selector", 4, 24, 1, 6, true},
    {"ind-max-icon-01", 110, 220, 1, 2, false},
    {"ind-max-icon-02", 110, 220, 1, 2, false},
    {"ind-max-icon-03", 110, 220, 1, 2, false},
    {"ind-max-icon-04", 110, 220, 1, 2, false},
    {"ind-max-icon-05", 110, 220, 1, 2, false},
    {"ind-max-mode-01", 134, 44, 1, 2, false},
    {"ind-max-mode-02", 134, 44, 1, 2, false},
    {"ind-max-mode-03", 134, 44, 1, 2, false},
    {"ind-max-mode-04", 134, 44, 1, 2, false},
    {"ind-max-mode-05", 134, 44, 1, 2, false},
    {"max-button", 50, 148, 1, 4, true},
    {"pro-multi-slider", 200, 28800, 2, 128, true},
    {"ind-pdf-button", 80, 135, 1, 3, false},
    {"ind-update-button", 79, 183, 1, 3, false},
    {"ind-support-button", 60, 138, 1, 3, false},
    {"gui-size-xs", 13, 48, 1, 3, true},
    {"gui-size-s", 7, 48, 1, 3, true},
    {"gui-size-default", 44, 48, 1, 3, true},
    {"gui-size-l", 6, 48, 1, 3, true},
    {"gui-size-xl", 12, 48, 1, 3, true},
    {"close-button", 17, 51, 1, 3, true},
    {"delete-button", 118, 126, 1, 3, true},
    {"cancel-button", 123, 126, 1, 3, true},
    {"preset-collapse", 12, 72, 1, 6, true},
    {"trash-button", 25, 84, 1, 3, true},
    {"ind-max-bypass-overlay", 532, 296, 1, 1, false},
    {"max-glare", 532, 313, 1, 1, false},
    {"value-editor", 51, 32, 1, 1, true},
    {"illegal-character-error", 264, 15, 1, 1, true},
    {"save-new-button", 118, 168, 1, 4, true},
    {"overwrite-button", 118, 168, 1, 4, true},
    {"overwrite-tooltip", 275, 83, 1, 1, true},
    // Drawn whole.
    {"value-editor-flip", 51, 32, 0, 0, true},
    {"value-editor-large", 63, 32, 0, 0, true},
    {"tooltip-bypass", 222, 81, 0, 0, true},
    {"tooltip-history", 224, 81, 0, 0, true},
    {"tooltip-input", 357, 82, 0, 0, true},
    {"tooltip-output", 268, 82, 0, 0, true},
    {"tooltip-preset", 284, 117, 0, 0, true},
    {"tooltip-save-new", 257, 81, 0, 0, true},
    {"tooltip-toggle", 280, 100, 0, 0, true},
    {"tooltip-max-char", 393, 82, 0, 0, true},
    {"tooltip-max-mode-select", 354, 83, 0, 0, false},
    {"tooltip-multi-band-amount", 314, 100, 0, 0, true},
    {"tooltip-multi-crossover", 314, 100, 0, 0, true},
    {"tooltip-multi-meter", 306, 103, 0, 0, true},
    {"ind-tooltip-max-amount", 344, 82, 0, 0, false},
    {"ind-tooltip-multi-amount", 344, 98, 0, 0, false},
};

// Korvo Max's documents and the Korvo Pro documents they copy.
const std::pair<const char*, const char*> documents[] = {
    {"KorvoMax_OTT", "KorvoPro_Max_OTT"},
    {"KorvoMax_Massive", "KorvoPro_Max_Massive"},
    {"KorvoMax_Tight", "KorvoPro_Max_Tight"},
    {"KorvoMax_Open", "KorvoPro_Max_Open"},
    {"KorvoMax_Crush", "KorvoPro_Max_Crush"},
    {"KorvoMax_Clip_Off", "KorvoPro_Max_Clip_Off"},
    {"KorvoMax_Clip_Soft", "KorvoPro_Max_Clip_Soft"},
    {"KorvoMax_Clip_Hard", "KorvoPro_Max_Clip_Hard"},
    {"KorvoMax_Global_onLoad", "KorvoPro_Global_onLoad"},
};

juce::MemoryBlock resource (const juce::String& fileName)
{
    return resourceBytes (KorvoMaxAssets::getNamedResource, fileName);
}
} // namespace

TEST (MaxAssetCatalogue, LooksUpItsOwnNamesAndNoOtherProducts)
{
    int size = -1;
    const auto* background = KorvoMaxAssets::getNamedResource ("maxbackground_png", size);
    ASSERT_NE (background, nullptr);
    EXPECT_EQ (pngSize (juce::MemoryBlock (background, static_cast<size_t> (size))), juce::Point<int> (900, 400));

    EXPECT_STREQ (KorvoMaxAssets::getNamedResourceOriginalFilename ("KorvoMax_Clip_Soft_xml"),
                  "KorvoMax_Clip_Soft.xml");
    auto max = makeMax();
    for (const auto& [name, proName] : documents)
    {
        EXPECT_NE (max->getBackgroundPresetXml (name), nullptr) << name;
        EXPECT_EQ (max->getBackgroundPresetXml (proName), nullptr) << proName;
    }

    EXPECT_EQ (KorvoMaxAssets::getNamedResource ("KorvoPro_Max_OTT_xml", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (KorvoMaxAssets::getNamedResource ("", size), nullptr);
    EXPECT_EQ (KorvoMaxAssets::getNamedResource (nullptr, size), nullptr);

    // Five faces, nine documents, 63 pictures at two densities, each a PNG or packed.
    const auto catalogue = getKorvoMaxCatalogue();
    int fonts = 0, xml = 0, pictures = 0;
    for (int i = 0; i < catalogue.namedResourceListSize; ++i)
    {
        const juce::String fileName (catalogue.originalFilenames[i]);
        fonts += fileName.endsWith (".otf") ? 1 : 0;
        xml += fileName.endsWith (".xml") ? 1 : 0;
        pictures += fileName.endsWith (".png") || fileName.endsWith (".frames") ? 1 : 0;
    }
    EXPECT_EQ (fonts, 5);
    EXPECT_EQ (xml, 9);
    EXPECT_EQ (pictures, 2 * static_cast<int> (std::size (maxPictures)));
}

TEST (MaxAssetCatalogue, EveryPictureAtBothDensitiesWithItsSizeAndTheSpriteTableInItsOrder)
{
    expectPicturesAndSpriteTable (KorvoMaxAssets::getNamedResource, maxPictures, getKorvoMaxSpriteSheets());
    EXPECT_EQ (std::size (maxPictures), 63u);
}

TEST (MaxAssetCatalogue, ExactlyTheMarkedPicturesAndEveryDocumentAreKorvoProsBytes)
{
    const juce::File proFolder (KORVO_PRO_ASSET_DIR);
    EXPECT_EQ (expectSharedPicturesAreKorvoPros (KorvoMaxAssets::getNamedResource, maxPictures, proFolder), 38);
    for (const auto& picture : maxPictures)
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

    const auto proDocuments = proDocumentFolder();
    for (const auto& [name, proName] : documents)
    {
        const auto original = fileBytes (proDocuments.getChildFile (juce::String (proName) + ".xml"));
        ASSERT_GT (original.getSize(), 0u) << proName;
        EXPECT_EQ (resource (juce::String (name) + ".xml"), original) << name;
    }
}

TEST (MaxAssetCatalogue, TheTooltipsItSharesNameNoProduct)
{
    // They are Korvo Pro's pictures shown in Korvo Max: a product's name in one would be wrong here.
    const auto table = pictures::readTable (juce::File (KORVO_PRO_PICTURE_TABLE));
    int checked = 0;
    for (const auto& picture : maxPictures)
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

TEST (MaxAssetCatalogue, EveryDocumentFitsTheGraph)
{
    auto max = makeMax();
    const auto report = checkBackgroundDocuments (*max, {{"KorvoMax_Global", "Global"}, {"KorvoMax_", "Max"}});
    EXPECT_EQ (report.documentsChecked, 9);
    EXPECT_TRUE (report.problems.isEmpty()) << report.problems.joinIntoString ("\n");
}

} // namespace max_asset_catalogue_tests
