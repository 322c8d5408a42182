// Korvo Tone's asset catalogue: every picture at both densities with its size and grid, the sprite-sheet
// table, the pictures and documents it shares with Korvo Pro byte for byte, and the look-ups.

#include "KorvoToneAssets.h"
#include "KorvoToneFrameCodes.h"
#include "products/tone/ToneTestSupport.h"
#include "resources/CatalogueTestSupport.h"
#include "support/BackgroundDocumentCheck.h"
#include "tools/pictures/FrameCode.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace tone_asset_catalogue_tests
{

using namespace testing_support;

namespace
{
// The pictures, in the order of the sprite-sheet table where they have a grid.
const CataloguePicture tonePictures[] = {
    {"tone-background", 789, 620, 1, 1, false},
    {"tone-credit-screen", 789, 620, 1, 1, false},
    {"ind-tone-glow", 233, 160, 1, 1, false},
    {"ind-air-glow", 363, 219, 1, 1, false},
    {"plugin-logo-tone", 175, 270, 1, 6, false},
    {"undo-button", 41, 160, 1, 4, true},
    {"redo-button", 41, 160, 1, 4, true},
    {"prev-preset-button", 43, 126, 1, 3, true},
    {"next-preset-button", 42, 126, 1, 3, true},
    {"save-button", 40, 160, 1, 4, true},
    {"tooltip-button", 40, 240, 1, 6, true},
    {"bypass-button", 82, 240, 1, 6, true},
    {"trim", 84, 2688, 4, 128, false},
    {"prev-mode", 7, 39, 1, 3, true},
    {"next-mode", 7, 39, 1, 3, true},
    {"pro-tone-icon-01", 70, 140, 1, 2, true},
    {"pro-tone-icon-02", 70, 140, 1, 2, true},
    {"pro-tone-icon-03", 70, 140, 1, 2, true},
    {"pro-tone-icon-04", 70, 140, 1, 2, true},
    {"pro-tone-icon-05", 70, 140, 1, 2, true},
    {"pro-tone-icon-06", 70, 140, 1, 2, true},
    {"tone-mode-01", 90, 32, 1, 2, true},
    {"tone-mode-02", 90, 32, 1, 2, true},
    {"tone-mode-03", 90, 32, 1, 2, true},
    {"tone-mode-04", 90, 32, 1, 2, true},
    {"tone-mode-05", 90, 32, 1, 2, true},
    {"tone-mode-06", 90, 32, 1, 2, true},
    {"mode-selector", 4, 24, 1, 6, true},
    {"ind-analyzer-button", 108, 315, 1, 6, false},
    {"eq-slider", 156, 19200, 2, 128, false},
    {"air-slider", 156, 19200, 2, 128, false},
    {"lpf-slider", 902, 9216, 2, 128, false},
    {"hpf-slider", 902, 9216, 2, 128, false},
    {"filter-slope", 65, 52, 5, 4, true},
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
    {"ind-tone-bypass-overlay", 785, 486, 1, 1, false},
    {"tone-glare", 785, 485, 1, 1, false},
    {"value-editor", 51, 32, 1, 1, true},
    {"value-editor-large", 63, 32, 1, 1, true},
    {"illegal-character-error", 264, 15, 1, 1, true},
    {"save-new-button", 118, 168, 1, 4, true},
    {"overwrite-button", 118, 168, 1, 4, true},
    {"overwrite-tooltip", 275, 83, 1, 1, true},
    // Drawn whole.
    {"value-editor-flip", 51, 32, 0, 0, true},
    {"tone-tooltip-input", 357, 83, 0, 0, false},
    {"tone-tooltip-output", 268, 83, 0, 0, false},
    {"tooltip-air", 275, 81, 0, 0, true},
    {"tooltip-bypass", 222, 81, 0, 0, true},
    {"tooltip-filters", 337, 103, 0, 0, true},
    {"tooltip-history", 224, 81, 0, 0, true},
    {"tooltip-hpf-slope", 198, 87, 0, 0, true},
    {"tooltip-lpf-slope", 198, 87, 0, 0, true},
    {"tooltip-sub-eq", 173, 81, 0, 0, true},
    {"tooltip-low-eq", 173, 81, 0, 0, true},
    {"tooltip-mid-eq", 173, 81, 0, 0, true},
    {"tooltip-hi-mid-eq", 197, 81, 0, 0, true},
    {"tooltip-high-eq", 171, 81, 0, 0, true},
    {"tooltip-preset", 284, 117, 0, 0, true},
    {"tooltip-save-new", 257, 81, 0, 0, true},
    {"tooltip-toggle", 280, 100, 0, 0, true},
    {"tooltip-tone-display", 306, 103, 0, 0, true},
    {"tooltip-tone-mode-select", 354, 83, 0, 0, true},
};

const char* const modes[] = {"Clean", "Present", "Warm", "Blue", "Tube", "Clarity"};

juce::MemoryBlock resource (const juce::String& fileName)
{
    return resourceBytes (KorvoToneAssets::getNamedResource, fileName);
}
} // namespace

TEST (ToneAssetCatalogue, LooksUpByTheHashOfTheNameAndKnowsNoOtherProductsNames)
{
    int size = -1;
    const auto* background = KorvoToneAssets::getNamedResource ("tonebackground_png", size);
    ASSERT_NE (background, nullptr);
    EXPECT_EQ (pngSize (juce::MemoryBlock (background, static_cast<size_t> (size))), juce::Point<int> (789, 620));
    const auto* background2x = KorvoToneAssets::getNamedResource ("tonebackground2x_png", size);
    ASSERT_NE (background2x, nullptr);
    EXPECT_EQ (pngSize (juce::MemoryBlock (background2x, static_cast<size_t> (size))), juce::Point<int> (1578, 1240));

    EXPECT_STREQ (KorvoToneAssets::getNamedResourceOriginalFilename ("KorvoTone_Clean_xml"), "KorvoTone_Clean.xml");
    auto tone = makeTone();
    EXPECT_NE (tone->getBackgroundPresetXml ("KorvoTone_Clean"), nullptr);
    EXPECT_EQ (tone->getBackgroundPresetXml ("KorvoPro_Tone_Clean"), nullptr);

    EXPECT_EQ (KorvoToneAssets::getNamedResource ("KorvoPro_Tone_Clean_xml", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (KorvoToneAssets::getNamedResourceOriginalFilename ("KorvoPro_Tone_Clean_xml"), nullptr);
    EXPECT_EQ (KorvoToneAssets::getNamedResource ("", size), nullptr);
    EXPECT_EQ (KorvoToneAssets::getNamedResource (nullptr, size), nullptr);

    // The hash: h = 31 h + c over the name's bytes read as signed, modulo 2^32.
    const auto hash = [] (const char* text)
    {
        juce::uint32 h = 0;
        for (auto* c = text; *c != 0; ++c)
            h = 31 * h + static_cast<juce::uint32> (static_cast<juce::int8> (*c));
        return h;
    };
    EXPECT_EQ (hash ("abc"), 96354u);
    const char accented[] = {(char)0xc3, (char)0xa9, 0};
    EXPECT_EQ (hash (accented), static_cast<juce::uint32> (-1978));
}

TEST (ToneAssetCatalogue, EveryPictureAtBothDensitiesWithItsSizeAndTheSpriteTableInItsOrder)
{
    expectPicturesAndSpriteTable (KorvoToneAssets::getNamedResource, tonePictures, getKorvoToneSpriteSheets());
    EXPECT_EQ (std::size (tonePictures), 74u);
}

TEST (ToneAssetCatalogue, SharedPicturesAndEveryDocumentAreKorvoProsBytes)
{
    EXPECT_EQ (expectSharedPicturesAreKorvoPros (KorvoToneAssets::getNamedResource, tonePictures,
                                                 juce::File (KORVO_PRO_ASSET_DIR)),
               56);

    // The documents: each mode's and the start-up one, under Korvo Tone's names.
    const auto proDocuments = proDocumentFolder();
    for (const auto* mode : modes)
    {
        const auto original = fileBytes (proDocuments.getChildFile (juce::String ("KorvoPro_Tone_") + mode + ".xml"));
        ASSERT_GT (original.getSize(), 0u) << mode;
        EXPECT_EQ (resource (juce::String ("KorvoTone_") + mode + ".xml"), original) << mode;
    }
    EXPECT_EQ (resource ("KorvoTone_Global_onLoad.xml"),
               fileBytes (proDocuments.getChildFile ("KorvoPro_Global_onLoad.xml")));
}

TEST (ToneAssetCatalogue, EveryDocumentFitsTheGraph)
{
    auto tone = makeTone();
    const auto report = checkBackgroundDocuments (*tone, {{"KorvoTone_Global", "Global"}, {"KorvoTone_", "Tone"}});
    EXPECT_EQ (report.documentsChecked, 7);
    EXPECT_TRUE (report.problems.isEmpty()) << report.problems.joinIntoString ("\n");
}

TEST (ToneAssetCatalogue, AnalyserButtonRowsAreDrawnWhereEachDensityIsCut)
{
    // 315 pixels of 6 rows: the registry cuts 52-pixel rows from the 1x file and 105-pixel rows from
    // the 2x file. Each row must carry its own frame code at the centre of the cell it is cut from.
    for (const int scale : {1, 2})
    {
        int size = 0;
        const auto* data = KorvoToneFrameCodes::getNamedResource (
            scale == 1 ? "indanalyzerbutton_png" : "indanalyzerbutton2x_png", size);
        ASSERT_NE (data, nullptr);
        const auto sheet = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
        ASSERT_EQ (sheet.getHeight(), 315 * scale);

        const auto cellHeight = sheet.getHeight() / 6;
        for (int row = 0; row < 6; ++row)
        {
            const auto centre = juce::Point<int> (sheet.getWidth() / 2, row * cellHeight + (315 / 6) * scale / 2);
            EXPECT_EQ (pictures::describeFrameCode (sheet.getPixelAt (centre.x, centre.y)),
                       pictures::describeFrameCode (pictures::frameCodeColour (0, row, scale - 1)))
                << "row " << row << " at " << scale << "x";
        }
    }
}

} // namespace tone_asset_catalogue_tests
