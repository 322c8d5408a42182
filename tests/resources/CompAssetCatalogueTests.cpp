// Korvo Comp's asset catalogue: every picture at both densities with its size and grid, the sprite-sheet
// table, the pictures it shares with Korvo Pro byte for byte, and its documents: Korvo Pro's Dynamics
// documents cut before the transient stage, which Korvo Comp does not have.

#include "KorvoCompAssets.h"
#include "products/comp/CompTestSupport.h"
#include "resources/CatalogueTestSupport.h"
#include "support/BackgroundDocumentCheck.h"
#include "support/FakeCatalogue.h"

#include <gtest/gtest.h>

namespace comp_asset_catalogue_tests
{

using namespace testing_support;

namespace
{
// The pictures, in the order of the sprite-sheet table where they have a grid.
const CataloguePicture compPictures[] = {
    {"comp-background", 900, 400, 1, 1, false},
    {"comp-credit-screen", 900, 400, 1, 1, false},
    {"dyn-glow", 147, 139, 1, 1, false},
    {"plugin-logo-comp", 179, 270, 1, 6, false},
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
    {"ind-dyn-icon-01", 110, 220, 1, 2, false},
    {"ind-dyn-icon-02", 110, 220, 1, 2, false},
    {"ind-dyn-icon-03", 110, 220, 1, 2, false},
    {"ind-dyn-icon-04", 110, 220, 1, 2, false},
    {"ind-dyn-icon-05", 110, 220, 1, 2, false},
    {"ind-dyn-icon-06", 110, 220, 1, 2, false},
    {"ind-dyn-mode-01", 134, 44, 1, 2, false},
    {"ind-dyn-mode-02", 134, 44, 1, 2, false},
    {"ind-dyn-mode-03", 134, 44, 1, 2, false},
    {"ind-dyn-mode-04", 134, 44, 1, 2, false},
    {"ind-dyn-mode-05", 134, 44, 1, 2, false},
    {"ind-dyn-mode-06", 134, 44, 1, 2, false},
    {"knob", 320, 20480, 2, 128, false},
    {"tweak-knob", 100, 6400, 2, 128, false},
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
    {"ind-comp-bypass-overlay", 799, 296, 1, 1, false},
    {"comp-glare", 797, 313, 1, 1, false},
    {"value-editor", 51, 32, 1, 1, true},
    {"illegal-character-error", 264, 15, 1, 1, true},
    {"save-new-button", 118, 168, 1, 4, true},
    {"overwrite-button", 118, 168, 1, 4, true},
    {"overwrite-tooltip", 275, 83, 1, 1, true},
    // Drawn whole.
    {"value-editor-flip", 51, 32, 0, 0, true},
    {"value-editor-large", 63, 32, 0, 0, true},
    {"tooltip-bypass", 222, 81, 0, 0, true},
    {"tooltip-preset", 284, 117, 0, 0, true},
    {"tooltip-toggle", 280, 100, 0, 0, true},
    {"tooltip-save-new", 257, 81, 0, 0, true},
    {"tooltip-history", 224, 81, 0, 0, true},
    {"tooltip-input", 357, 82, 0, 0, true},
    {"tooltip-output", 268, 82, 0, 0, true},
    {"tooltip-comp-amount", 217, 78, 0, 0, true},
    {"tooltip-comp-color", 266, 78, 0, 0, false}, // not Korvo Pro's 255 x 81 picture
    {"tooltip-ind-sidechain", 316, 100, 0, 0, false},
    {"tooltip-comp-gr", 277, 79, 0, 0, true},
    {"tooltip-dyn-mode-select", 354, 83, 0, 0, true},
};

juce::MemoryBlock resource (const juce::String& fileName)
{
    return resourceBytes (&KorvoCompAssets::getNamedResource, fileName);
}

juce::File proDocument (const juce::String& name) { return proDocumentFolder().getChildFile (name); }
} // namespace

TEST (CompAssetCatalogue, EveryPictureAtBothDensitiesWithItsSizeAndTheSpriteTableInItsOrder)
{
    expectPicturesAndSpriteTable (&KorvoCompAssets::getNamedResource, compPictures, getKorvoCompSpriteSheets());
    EXPECT_EQ (std::size (compPictures), 63u);

    // Five fonts, seven documents and the pictures at two densities, each a PNG or packed; nothing of
    // another product.
    EXPECT_EQ (KorvoCompAssets::namedResourceListSize, 5 + 7 + 2 * 63);
    int size = 0;
    EXPECT_EQ (KorvoCompAssets::getNamedResource ("KorvoPro_Dyn_OptoX_xml", size), nullptr);
    EXPECT_EQ (KorvoCompAssets::getNamedResource ("tonebackground_png", size), nullptr);
}

TEST (CompAssetCatalogue, SharedPicturesAreKorvoProsBytes)
{
    const auto shared = expectSharedPicturesAreKorvoPros (&KorvoCompAssets::getNamedResource, compPictures,
                                                          juce::File (KORVO_PRO_ASSET_DIR));
    EXPECT_EQ (shared, 35);
}

TEST (CompAssetCatalogue, EachModeDocumentIsKorvoProsCutBeforeTheTransientStage)
{
    for (const auto* mode : compModeKeys)
    {
        SCOPED_TRACE (mode);
        const auto original = proDocument (juce::String ("KorvoPro_Dyn_") + mode + ".xml").loadFileAsString();
        const auto cut = original.indexOf ("  <Processor name=\"TransientModule.graph\">");
        ASSERT_GT (cut, 0);

        // Byte for byte the original up to its transient stage, then the root's end.
        const auto expected = original.substring (0, cut) + "</BackgroundPreset>\n";
        const auto document = resource (juce::String ("KorvoComp_") + mode + ".xml");
        EXPECT_EQ (document.toString(), expected);

        // Fifteen elements ending with "sidechainGRMeter", 85 settings.
        const auto xml = juce::parseXML (document.toString());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("tag"), "Dynamics");
        EXPECT_EQ (xml->getNumChildElements(), 15);
        EXPECT_EQ (xml->getChildElement (14)->getStringAttribute ("name"), "sidechainGRMeter");
        int settings = 0;
        for (auto* element : xml->getChildIterator())
            settings += element->getNumChildElements();
        EXPECT_EQ (settings, 85);
    }

    EXPECT_EQ (resource ("KorvoComp_Global_onLoad.xml"), fileBytes (proDocument ("KorvoPro_Global_onLoad.xml")));
}

TEST (CompAssetCatalogue, EveryDocumentFitsTheGraphAndAFullCopyOfKorvoProsWouldNot)
{
    auto comp = makeComp();
    const std::vector<ExpectedDocumentTag> tags{{"KorvoComp_Global", "Global"}, {"KorvoComp_", "Dynamics"}};
    const auto report = checkBackgroundDocuments (*comp, tags);
    EXPECT_EQ (report.documentsChecked, 7);
    EXPECT_TRUE (report.problems.isEmpty()) << report.problems.joinIntoString ("\n");

    // Korvo Pro's whole document names the three transient nodes, which the loader would skip
    // without a word: the check is what finds them.
    const FakeCatalogue fullCopy ({
        {"KorvoComp_OptoX.xml", proDocument ("KorvoPro_Dyn_OptoX.xml").loadFileAsString().toStdString()},
        {"KorvoComp_Global_onLoad.xml", proDocument ("KorvoPro_Global_onLoad.xml").loadFileAsString().toStdString()},
    });
    auto withFullCopy = std::make_unique<CompProcessor> (fullCopy.get());
    withFullCopy->init();
    const auto flagged = checkBackgroundDocuments (*withFullCopy, tags);
    EXPECT_EQ (flagged.documentsChecked, 2);
    for (const auto* node : {"TransientModule.graph", "transientShaper", "transientDisplayParams"})
        EXPECT_TRUE (flagged.problems.joinIntoString ("\n").contains (node)) << node;
}

} // namespace comp_asset_catalogue_tests
