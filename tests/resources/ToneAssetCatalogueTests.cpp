// Korvo Tone's asset catalogue beyond what every product's holds: the analyser button's rows where each
// density is cut.

#include "KorvoToneFrameCodes.h"
#include "tools/pictures/FrameCode.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace tone_asset_catalogue_tests
{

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
