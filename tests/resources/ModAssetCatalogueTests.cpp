// Korvo Mod's asset catalogue: every picture at both densities with its size and grid, the sprite-sheet
// table, the pictures and documents it shares with Korvo Pro byte for byte, and the look-ups.

#include "KorvoModAssets.h"
#include "products/mod/ModTestSupport.h"
#include "resources/CatalogueTestSupport.h"
#include "support/BackgroundDocumentCheck.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace mod_asset_catalogue_tests
{

using namespace testing_support;

namespace
{
// The pictures, in the order of the sprite-sheet table where they have a row.
const CataloguePicture modPictures[] = {
    {"mod-background", 900, 400, 1, 1, false},
    {"mod-credit-screen", 900, 400, 1, 1, false},
    {"mod-glow", 171, 155, 1, 1, false},
    {"plugin-logo-mod", 170, 270, 1, 6, false},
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
    {"ind-mod-icon-01", 110, 220, 1, 2, false},
    {"ind-mod-icon-02", 110, 220, 1, 2, false},
    {"ind-mod-icon-03", 110, 220, 1, 2, false},
    {"ind-mod-icon-04", 110, 220, 1, 2, false},
    {"ind-mod-icon-05", 110, 220, 1, 2, false},
    {"ind-mod-mode-01", 134, 44, 1, 2, false},
    {"ind-mod-mode-02", 134, 44, 1, 2, false},
    {"ind-mod-mode-03", 134, 44, 1, 2, false},
    {"ind-mod-mode-04", 134, 44, 1, 2, false},
    {"ind-mod-mode-05", 134, 44, 1, 2, false},
    {"pro-knob", 210, 13440, 2, 128, true},
    {"mod-tweak-knob", 100, 6400, 2, 128, true},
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
    {"ind-mod-bypass-overlay", 845, 296, 1, 1, false},
    {"mod-glare", 844, 313, 1, 1, false},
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
    {"tooltip-mod-mode-select", 354, 83, 0, 0, true},
    {"ind-tooltip-mod-amount", 220, 78, 0, 0, false},
    {"ind-tooltip-mod-depth", 232, 78, 0, 0, false},
    {"ind-tooltip-vibe-amount", 283, 102, 0, 0, false},
    {"ind-tooltip-vibe-analog", 284, 102, 0, 0, false},
};

// Korvo Mod's documents and the Korvo Pro documents they copy.
const std::pair<const char*, const char*> documents[] = {
    {"KorvoMod_JChorus", "KorvoPro_Mod_JChorus"}, {"KorvoMod_Doubler", "KorvoPro_Mod_Doubler"},
    {"KorvoMod_Thick", "KorvoPro_Mod_Thick"},     {"KorvoMod_Phaser", "KorvoPro_Mod_Phaser"},
    {"KorvoMod_Retro", "KorvoPro_Mod_Retro"},     {"KorvoMod_Global_onLoad", "KorvoPro_Global_onLoad"},
};

const char* const fonts[] = {"Jovel Hosk - Gilroy-Bold.otf", "Jovel Hosk - Gilroy-SemiBold.otf",
                             "Jovel Hosk - Gilroy-Medium.otf", "Jovel Hosk - Gilroy-MediumItalic.otf",
                             "Jovel Hosk - Gilroy-Regular.otf"};

juce::MemoryBlock resource (const juce::String& fileName)
{
    return resourceBytes (KorvoModAssets::getNamedResource, fileName);
}
} // namespace

TEST (ModAssetCatalogue, HoldsItsFontsDocumentsAndPicturesAndNoOtherProductsNames)
{
    EXPECT_STREQ (KorvoModAssets::getNamedResourceOriginalFilename ("KorvoMod_JChorus_xml"), "KorvoMod_JChorus.xml");
    EXPECT_STREQ (KorvoModAssets::getNamedResourceOriginalFilename ("Jovel_Hosk__GilroyBold_otf"),
                  "Jovel Hosk - Gilroy-Bold.otf");

    // Fonts, documents and pictures at both densities, each a PNG or packed, and nothing else.
    EXPECT_EQ (KorvoModAssets::namedResourceListSize,
               static_cast<int> (std::size (fonts) + std::size (documents) + 2 * std::size (modPictures)));
    for (const auto* font : fonts)
        EXPECT_GT (resource (font).getSize(), 10000u) << font;

    auto mod = makeMod();
    for (const auto& [ours, pros] : documents)
    {
        EXPECT_NE (mod->getBackgroundPresetXml (ours), nullptr) << ours;
        EXPECT_EQ (mod->getBackgroundPresetXml (pros), nullptr) << pros;
    }

    int size = -1;
    EXPECT_EQ (KorvoModAssets::getNamedResource ("KorvoPro_Mod_JChorus_xml", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (KorvoModAssets::getNamedResource ("modbackground_png_", size), nullptr);
    EXPECT_EQ (KorvoModAssets::getNamedResourceOriginalFilename ("probackground_png"), nullptr);
}

TEST (ModAssetCatalogue, EveryPictureAtBothDensitiesWithItsSizeAndTheSpriteTableInItsOrder)
{
    expectPicturesAndSpriteTable (KorvoModAssets::getNamedResource, modPictures, getKorvoModSpriteSheets());
    EXPECT_EQ (std::count_if (std::begin (modPictures), std::end (modPictures),
                              [] (const CataloguePicture& picture) { return picture.columns > 0; }),
               47);
    EXPECT_EQ (std::size (modPictures), 61u);
}

TEST (ModAssetCatalogue, TheRegistryDrawsTheBackgroundFromTheFileOfTheDisplaysDensity)
{
    GraphicsResource::setSource ({getKorvoModCatalogue(), getKorvoModSpriteSheets()});
    auto& registry = *GraphicsResource::getInstance();

    for (const auto& [scale, size] :
         {std::pair{1.0f, juce::Point<int> (900, 400)}, std::pair{2.0f, juce::Point<int> (1800, 800)}})
    {
        juce::Image target (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        const auto& background = registry.getImage (g, "mod-background");
        EXPECT_EQ (juce::Point<int> (background.getWidth(), background.getHeight()), size) << "at scale " << scale;
    }
}

TEST (ModAssetCatalogue, SharedPicturesAndEveryDocumentAreKorvoProsBytes)
{
    const juce::File proFolder (KORVO_PRO_ASSET_DIR);
    EXPECT_EQ (expectSharedPicturesAreKorvoPros (KorvoModAssets::getNamedResource, modPictures, proFolder), 35);

    const juce::File proDocuments (
        juce::File (KORVO_TEST_SOURCE_DIR).getSiblingFile ("resources").getChildFile ("pro"));
    for (const auto& [ours, pros] : documents)
    {
        const auto original = fileBytes (proDocuments.getChildFile (juce::String (pros) + ".xml"));
        ASSERT_GT (original.getSize(), 0u) << pros;
        EXPECT_EQ (resource (juce::String (ours) + ".xml"), original) << ours;
    }
    for (const auto* font : fonts)
        EXPECT_EQ (resource (font), fileBytes (proFolder.getChildFile (font))) << font;
}

TEST (ModAssetCatalogue, EveryDocumentFitsTheGraph)
{
    auto mod = makeMod();
    const auto report = checkBackgroundDocuments (*mod, {{"KorvoMod_Global", "Global"}, {"KorvoMod_", "Sfx"}});
    EXPECT_EQ (report.documentsChecked, 6);
    EXPECT_TRUE (report.problems.isEmpty()) << report.problems.joinIntoString ("\n");
}

} // namespace mod_asset_catalogue_tests
