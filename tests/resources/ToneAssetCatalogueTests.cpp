// Korvo Tone's asset catalogue beyond what every product's holds: the look-ups by the name's hash, and
// the analyser button's rows where each density is cut.

#include "KorvoToneAssets.h"
#include "KorvoToneFrameCodes.h"
#include "products/tone/ToneTestSupport.h"
#include "resources/CatalogueTestSupport.h"
#include "tools/pictures/FrameCode.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace tone_asset_catalogue_tests
{

using namespace testing_support;

namespace
{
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
