// Korvo Pro's asset catalogue: what it holds, in which order, how names are looked up, and that the
// generated pictures have the sizes, grids and frames the editor relies on.

#include "KorvoProAssets.h"
#include "framework/AssetCatalogue.h"
#include "resources/CatalogueTestSupport.h"
#include "support/ResourceNames.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace pro_asset_catalogue_tests
{

using testing_support::resourceNameOf;

namespace
{
// Font files in the order the catalogue lists them; they come first in the catalogue, and each one
// is also loaded as a typeface to prove that its bytes are a usable font.
const char* const fontFiles[] = {
    "Jovel Hosk - Gilroy-Bold.otf",    "Jovel Hosk - Gilroy-Medium.otf",   "Jovel Hosk - Gilroy-MediumItalic.otf",
    "Jovel Hosk - Gilroy-Regular.otf", "Jovel Hosk - Gilroy-SemiBold.otf",
};

// Background presets in catalogue order; they join the catalogue with their modules.
const char* const presetFiles[] = {
    "KorvoPro_Dyn_FET.xml",       "KorvoPro_Dyn_Glue.xml",      "KorvoPro_Dyn_OptoX.xml",
    "KorvoPro_Dyn_Satin.xml",     "KorvoPro_Dyn_Solid.xml",     "KorvoPro_Dyn_Vintage.xml",
    "KorvoPro_Max_Clip_Hard.xml", "KorvoPro_Max_Clip_Off.xml",  "KorvoPro_Max_Clip_Soft.xml",
    "KorvoPro_Max_Crush.xml",     "KorvoPro_Max_Massive.xml",   "KorvoPro_Max_OTT.xml",
    "KorvoPro_Max_Open.xml",      "KorvoPro_Max_Tight.xml",     "KorvoPro_Mod_Doubler.xml",
    "KorvoPro_Mod_JChorus.xml",   "KorvoPro_Mod_Phaser.xml",    "KorvoPro_Mod_Retro.xml",
    "KorvoPro_Mod_Thick.xml",     "KorvoPro_Sat_2Tape.xml",     "KorvoPro_Sat_AStrip.xml",
    "KorvoPro_Sat_BusSat.xml",    "KorvoPro_Sat_Cassette.xml",  "KorvoPro_Sat_Drive.xml",
    "KorvoPro_Sat_NStrip.xml",    "KorvoPro_Tone_Blue.xml",     "KorvoPro_Tone_Clarity.xml",
    "KorvoPro_Tone_Clean.xml",    "KorvoPro_Tone_Present.xml",  "KorvoPro_Tone_Tube.xml",
    "KorvoPro_Tone_Warm.xml",     "KorvoPro_Global_onLoad.xml",
};

// One picture-table row: the name, the 1x sheet size in pixels and the sprite grid; fields stay
// zero when their cell is missing or has no number.
struct TableRow
{
    juce::String name;
    int width = 0, height = 0, columns = 0, rows = 0;
};

/** The picture rows of the product's picture table: name, 1x size and grid. */
std::vector<TableRow> readPictureTable()
{
    // The whole table file, at the path the build defines, is split into lines; each non-skipped
    // line becomes one row, in file order.
    juce::StringArray lines;
    lines.addLines (juce::File (KORVO_PRO_PICTURE_TABLE).loadFileAsString());
    std::vector<TableRow> rows;

    for (const auto& line : lines)
    {
        // Blank lines and lines starting with '#' or '+' carry no picture; every other line is
        // read as a row.
        if (line.isEmpty() || line.startsWith ("#") || line.startsWith ("+"))
            continue;

        // Cells are tab-separated: name, "WxH" size, "CxR" grid. For example, "pro-knob",
        // "210x13440", "2x128" reads as 210 by 13440 pixels in 2 columns and 128 rows of 105-pixel
        // frames.
        const auto cells = juce::StringArray::fromTokens (line, "\t", {});
        // Splits at the first 'x': "2x128" gives 2 and 128. Text with no 'x' gives its number for
        // a and 0 for b, and an empty cell gives 0 for both.
        const auto pair = [] (const juce::String& text, int& a, int& b)
        {
            a = text.upToFirstOccurrenceOf ("x", false, false).getIntValue();
            b = text.fromFirstOccurrenceOf ("x", false, false).getIntValue();
        };
        TableRow row;
        row.name = cells[0];
        pair (cells[1], row.width, row.height);
        pair (cells[2], row.columns, row.rows);
        rows.push_back (row);
    }

    return rows;
}

/** The picture names of the table, in its order, which is the catalogue's. */
juce::StringArray pictureNames()
{
    // Duplicates are kept, so the uniqueness test can still see a name listed twice.
    juce::StringArray names;

    for (const auto& row : readPictureTable())
        names.add (row.name);

    return names;
}

// Bytes of one embedded file; a failed look-up leaves data null and size 0, which the hash-rule
// test checks.
struct Resource
{
    const char* data = nullptr;
    int size = 0;
};

Resource lookUp (const char* name)
{
    Resource r;
    // The look-up returns the data pointer and writes the byte count through its reference
    // argument.
    r.data = KorvoProAssets::getNamedResource (name, r.size);
    return r;
}

/** The file the catalogue holds for a picture at a density: its PNG, or its strip packed. */
Resource pictureFile (const juce::String& pictureName, bool twice)
{
    const auto name = pictureName + (twice ? "@2x" : "");
    const auto png = lookUp (resourceNameOf (name + ".png").toRawUTF8());
    // A picture is stored either as a PNG or as a packed strip. The PNG is tried first, and the
    // ".frames" file only when no PNG is found.
    return png.data != nullptr ? png : lookUp (resourceNameOf (name + ".frames").toRawUTF8());
}

/** Width and height from the file's header, without decoding. */
juce::Point<int> pictureSize (const Resource& r)
{
    // A negative size is clamped to 0 before the cast, so it cannot become a huge unsigned length.
    return testing_support::embeddedPictureSize (r.data, static_cast<size_t> (juce::jmax (r.size, 0)));
}

juce::Image decode (const Resource& r)
{
    return testing_support::decodeEmbeddedPicture (r.data, static_cast<size_t> (juce::jmax (r.size, 0)));
}

// Reference colour of the lit pointer and fader markers that litCentre looks for.
const juce::Colour lit{0xffccdff6};

bool isLit (juce::Colour c)
{
    // A pixel counts as lit only if it is fully opaque and each channel is within 5 of the
    // reference. Half-covered edge pixels have alpha below 255, so they never count.
    return c.getAlpha() == 255 && std::abs (c.getRed() - lit.getRed()) < 6 &&
           std::abs (c.getGreen() - lit.getGreen()) < 6 && std::abs (c.getBlue() - lit.getBlue()) < 6;
}

/** Centre of the fully lit pixels of one frame inside a window of it (frame coordinates). */
juce::Point<float> litCentre (const juce::Image& sheet, juce::Rectangle<int> frame, juce::Rectangle<int> window)
{
    double sumX = 0, sumY = 0;
    int count = 0;
    // The window is given in frame coordinates, shifted to sheet coordinates and clipped to the
    // frame, so pixels of neighbouring frames never count. For knob row 64, window (27,27,51,51)
    // becomes (27,6747,51,51).
    const auto area = window.translated (frame.getX(), frame.getY()).getIntersection (frame);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isLit (sheet.getPixelAt (x, y)))
            {
                // Pixel centres, so a line covering rows 184 and 185 sits at 185.
                sumX += x - frame.getX() + 0.5;
                sumY += y - frame.getY() + 0.5;
                ++count;
            }

    // Returns (-1,-1) when nothing is lit, which lies outside any frame, so callers can detect it.
    return count == 0 ? juce::Point<float> (-1.0f, -1.0f)
                      : juce::Point<float> ((float)(sumX / count), (float)(sumY / count));
}
} // namespace

// Builds the complete expected file list: fonts, the JSON document, the presets the catalogue
// holds, then each table picture's files. It compares the whole ordered list, then checks that
// each resource name is the folded form of its file name.
TEST (ProAssetCatalogue, holdsFontsThenTheDocumentThenPresetsThenEveryPictureTwice)
{
    juce::StringArray expected;

    for (auto* font : fontFiles)
        expected.add (font);

    expected.add ("canadian_municipalities.json");

    // Presets join as their modules arrive; those present keep the listed order.
    juce::StringArray catalogued;
    for (int i = 0; i < KorvoProAssets::namedResourceListSize; ++i)
        catalogued.add (KorvoProAssets::originalFilenames[i]);

    // A preset missing from the catalogue is tolerated, but present ones must keep this order. A
    // catalogued preset that is not listed here makes the lists differ.
    for (auto* preset : presetFiles)
        if (catalogued.contains (preset))
            expected.add (preset);

    for (const auto& picture : readPictureTable())
    {
        // The helper chooses each picture's file names from its name, size and grid, in table
        // order.
        expected.addArray (testing_support::pictureFilesOf (picture.name, picture.width, picture.height,
                                                            picture.columns, picture.rows));
    }

    EXPECT_EQ (catalogued, expected);

    for (int i = 0; i < KorvoProAssets::namedResourceListSize; ++i)
        EXPECT_EQ (juce::String (KorvoProAssets::namedResourceList[i]),
                   resourceNameOf (KorvoProAssets::originalFilenames[i]))
            << "resource name of " << KorvoProAssets::originalFilenames[i];
}

// The table is the list of pictures; what it cannot say by itself is that each name is there once
// and that no two file names fold to the same resource name, which would make look-ups ambiguous.
TEST (ProAssetCatalogue, pictureTableNamesEveryPictureOnceUnderAResourceNameOfItsOwn)
{
    const auto names = pictureNames();
    // The table must hold exactly 193 pictures, so adding or removing a row means changing this
    // number.
    EXPECT_EQ (names.size(), 193);

    std::map<juce::String, juce::String> fileOfResource;

    for (int i = 0; i < names.size(); ++i)
    {
        // indexOf finds the first occurrence, so any index other than i means an earlier row has
        // the same name.
        EXPECT_EQ (names.indexOf (names[i]), i) << names[i] << " is listed twice";

        // All four possible file forms are checked, not only the ones the catalogue uses, because
        // any two of them could fold together.
        for (const auto* suffix : {".png", "@2x.png", ".frames", "@2x.frames"})
        {
            const auto file = names[i] + suffix;
            // emplace never overwrites. When the key exists, added is false and entry points at
            // the file that claimed the name first.
            const auto [entry, added] = fileOfResource.emplace (resourceNameOf (file), file);
            EXPECT_TRUE (added) << file << " and " << entry->second << " share a resource name";
        }
    }
}

TEST (ProAssetCatalogue, lookUpByNameFollowsTheHashRule)
{
    const auto oneX = lookUp ("probackground_png");
    const auto twoX = lookUp ("probackground2x_png");
    ASSERT_NE (twoX.data, nullptr);

    juce::MemoryBlock onDisk;
    ASSERT_TRUE (juce::File (KORVO_PRO_ASSET_DIR).getChildFile ("pro-background@2x.png").loadFileAsData (onDisk));
    // The embedded bytes must equal the file in the asset folder exactly.
    EXPECT_EQ (juce::MemoryBlock (twoX.data, (size_t)twoX.size), onDisk) << "the bytes of the generated file";
    EXPECT_STREQ (KorvoProAssets::getNamedResourceOriginalFilename ("probackground2x_png"), "pro-background@2x.png");

    // "probackground_p" + 's' + 0xcc hashes like "probackground_png" only when bytes count as signed:
    // 31 * 's' + (0xcc - 256) == 31 * 'n' + 'g'. Only the hash decides, so it finds pro-background.png.
    const char signedTwin[] = "probackground_ps\xcc";

    const struct
    {
        const char* name;
        const char* expected;
        const char* why;
    } cases[] = {
        {nullptr, nullptr, "no name"},
        {"", nullptr, "empty name"},
        {"ProBackground2x_png", nullptr, "differs only in letter case"},
        {"PROBACKGROUND_PNG", nullptr, "differs only in letter case"},
        {"probackground", nullptr, "a prefix of a resource name"},
        {"probackground2x_png", twoX.data, "the twice-density file"},
        {"probackground_png", oneX.data, "the base-density file"},
        {signedTwin, oneX.data, "same hash with a high byte read as signed"},
    };

    for (const auto& c : cases)
    {
        // size starts at -1, so the check below proves that a failed look-up writes 0 rather than
        // leaving size untouched.
        int size = -1;
        EXPECT_EQ (KorvoProAssets::getNamedResource (c.name, size), c.expected) << c.why;
        // The size is 0 exactly when nothing is found, and non-zero whenever a file is returned.
        EXPECT_EQ (size == 0, c.expected == nullptr) << c.why;
    }

    // The filename look-up also returns null for unknown names and for names that differ only in
    // case.
    EXPECT_EQ (KorvoProAssets::getNamedResourceOriginalFilename ("no_such_picture_png"), nullptr);
    EXPECT_EQ (KorvoProAssets::getNamedResourceOriginalFilename ("ProBackground2x_png"), nullptr);
}

TEST (ProAssetCatalogue, servesTheFrameworkThroughAssetCatalogue)
{
    // The framework's catalogue view must list the same number of resources and resolve each
    // listed name to a non-empty file.
    const auto catalogue = KORVO_ASSET_CATALOGUE (KorvoProAssets);
    ASSERT_EQ (catalogue.namedResourceListSize, KorvoProAssets::namedResourceListSize);

    for (int i = 0; i < catalogue.namedResourceListSize; ++i)
    {
        int size = 0;
        EXPECT_NE (catalogue.getNamedResource (catalogue.namedResourceList[i], size), nullptr);
        EXPECT_GT (size, 0) << catalogue.originalFilenames[i];
    }

    int size = 0;
    const auto* json = catalogue.getNamedResource ("canadian_municipalities_json", size);
    // The text is built with an explicit size, so only the resource's bytes are read.
    EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (json, size)).isObject());

    for (auto* font : fontFiles)
    {
        const auto r = lookUp (resourceNameOf (font).toRawUTF8());
        // Each embedded font must load as a typeface that reports a non-empty name.
        const auto typeface = juce::Typeface::createSystemTypefaceFor (r.data, (size_t)r.size);
        ASSERT_NE (typeface, nullptr) << font;
        EXPECT_FALSE (typeface->getName().isEmpty()) << font;
    }
}

// Grids and frame sizes the registry's sprite-sheet table and the editor layout expect.
TEST (ProAssetCatalogue, picturesHaveTheGridsAndFrameSizesTheEditorLaysOut)
{
    // Each entry applies one grid and frame size to every blank-separated name in it; the table's
    // sheet size must be the grid times the frame.
    const struct
    {
        const char* names; // blank-separated
        int columns, rows, frameWidth, frameHeight;
    } sheets[] = {
        {"pro-background pro-credit-screen", 1, 1, 1094, 700},
        {"pro-sat-glow", 1, 1, 155, 143},
        {"pro-dyn-glow", 1, 1, 147, 139},
        {"pro-tone-glow", 1, 1, 213, 198},
        {"pro-mod-glow", 1, 1, 171, 155},
        {"pro-max-glow", 1, 1, 173, 163},
        {"pro-air-glow", 1, 1, 228, 170},
        {"pro-sat-module-bypass-overlay", 1, 1, 168, 119},
        {"pro-tone-module-bypass-overlay", 1, 1, 298, 119},
        {"pro-dyn-module-bypass-overlay", 1, 1, 168, 121},
        {"pro-mod-module-bypass-overlay pro-max-module-bypass-overlay", 1, 1, 168, 119},
        {"pro-bypass-overlay", 1, 1, 1090, 515},
        {"pro-glare", 1, 1, 1092, 516},
        {"value-editor value-editor-flip", 1, 1, 51, 32},
        {"value-editor-large", 1, 1, 63, 32},
        {"illegal-character-error name-too-long-error blank-name-error", 1, 1, 264, 15},
        {"overwrite-tooltip", 1, 1, 275, 83},
        {"saturate-module-title tone-module-title maximize-module-title", 1, 2, 104, 36},
        {"dynamics-module-title", 1, 2, 105, 36},
        {"modulate-module-title", 1, 2, 107, 36},
        {"pro-sat-icon-01 pro-dyn-icon-06 pro-tone-icon-03 pro-mod-icon-05 pro-max-icon-01", 1, 2, 70, 70},
        {"sat-mode-06 dyn-mode-01 tone-mode-04 mod-mode-05 max-mode-02", 1, 2, 90, 16},
        {"prev-preset-button", 1, 3, 43, 42},
        {"next-preset-button", 1, 3, 42, 42},
        {"prev-mode next-mode", 1, 3, 7, 13},
        {"pdf-button", 1, 3, 141, 35},
        {"update-button", 1, 3, 198, 35},
        {"support-button", 1, 3, 158, 35},
        {"gui-size-xs", 1, 3, 13, 16},
        {"gui-size-s", 1, 3, 7, 16},
        {"gui-size-default", 1, 3, 44, 16},
        {"gui-size-l", 1, 3, 6, 16},
        {"gui-size-xl", 1, 3, 12, 16},
        {"close-button", 1, 3, 17, 17},
        {"delete-button", 1, 3, 118, 42},
        {"cancel-button", 1, 3, 123, 42},
        {"trash-button", 1, 3, 25, 28},
        {"undo-button redo-button", 1, 4, 41, 40},
        {"save-button", 1, 4, 40, 40},
        {"tone-button max-button", 1, 4, 50, 37},
        {"save-new-button overwrite-button", 1, 4, 118, 42},
        {"plugin-logo-pro", 1, 6, 166, 45},
        {"tooltip-button", 1, 6, 40, 40},
        {"bypass-button", 1, 6, 82, 40},
        {"sat-bypass-button dyn-bypass-button tone-bypass-button mod-bypass-button max-bypass-button", 1, 6, 38, 38},
        {"module-solo-button", 1, 6, 42, 42},
        {"mode-selector", 1, 6, 4, 4},
        {"analyzer-button", 1, 6, 72, 35},
        {"preset-collapse", 1, 6, 12, 12},
        {"pro-sat-char-slider", 1, 128, 35, 85},
        {"footer-meter", 1, 128, 224, 20},
        {"pro-knob pro-knob-bipolar", 2, 128, 105, 105},
        {"dyn-tweak-knob mod-tweak-knob footer-knob", 2, 128, 50, 50},
        {"pro-sat-slider", 2, 128, 150, 250},
        {"pro-eq-slider pro-air-slider", 2, 128, 78, 150},
        {"pro-lpf-slider pro-hpf-slider", 2, 128, 267, 72},
        {"pro-multi-slider", 2, 128, 100, 225},
        {"trim", 4, 128, 13, 13},
        {"filter-slope", 5, 4, 13, 13},
        {"tooltip-sat-bypass tooltip-max-bypass", 1, 1, 223, 82},
        {"tooltip-dyn-solo", 1, 1, 183, 83},
        {"tooltip-max-mode-select tooltip-max-char", 1, 1, 393, 82},
        {"tooltip-dyn-mode-select", 1, 1, 354, 83},
        {"tooltip-max-trim", 1, 1, 188, 85},
        {"tooltip-toggle", 1, 1, 280, 100},
        {"tooltip-preset", 1, 1, 284, 117},
        {"tooltip-input", 1, 1, 357, 82},
        {"tooltip-sat-amount", 1, 1, 344, 105},
        {"tooltip-routing", 1, 1, 306, 109},
        {"tooltip-high-eq", 1, 1, 171, 81},
        {"tooltip-vibe-amount tooltip-analog-amount", 1, 1, 282, 102},
    };

    // The table is read once and searched linearly for each name.
    const auto table = readPictureTable();

    for (const auto& sheet : sheets)
        for (const auto& name : juce::StringArray::fromTokens (sheet.names, " ", {}))
        {
            const auto row =
                std::find_if (table.begin(), table.end(), [&] (const TableRow& r) { return r.name == name; });
            // ASSERT ends the test at the first name the table lacks, since the lines below would
            // dereference end().
            ASSERT_NE (row, table.end()) << name;
            EXPECT_EQ (row->columns, sheet.columns) << name;
            EXPECT_EQ (row->rows, sheet.rows) << name;
            EXPECT_EQ (row->width, sheet.columns * sheet.frameWidth) << name;
            EXPECT_EQ (row->height, sheet.rows * sheet.frameHeight) << name;
        }
}

TEST (ProAssetCatalogue, everyPictureExistsAtBothDensitiesAndNeverShowsTheErrorColour)
{
    for (const auto& row : readPictureTable())
    {
        const auto oneX = pictureFile (row.name, false);
        const auto twoX = pictureFile (row.name, true);
        ASSERT_NE (oneX.data, nullptr) << row.name;
        ASSERT_NE (twoX.data, nullptr) << row.name;
        // Sizes come from file headers, and the 2x file must be exactly double the 1x size in both
        // directions.
        EXPECT_EQ (pictureSize (oneX), juce::Point<int> (row.width, row.height)) << row.name;
        EXPECT_EQ (pictureSize (twoX), juce::Point<int> (row.width * 2, row.height * 2)) << row.name << " @2x";
        // Each frame must be at least one pixel after integer division. For example, filter-slope
        // is 65 pixels over 5 columns, which gives 13.
        EXPECT_GE (row.width / row.columns, 1) << row.name;
        EXPECT_GE (row.height / row.rows, 1) << row.name;

        // Both densities come from the same drawing code; decoding the 1x file keeps this quick.
        {
            // Converted to ARGB, so each pixel is one 32-bit word and the line pointer can be read
            // as uint32 below.
            const auto image = decode (oneX).convertedToFormat (juce::Image::ARGB);
            ASSERT_TRUE (image.isValid()) << row.name;
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
            bool magenta = false;
            bool drawn = false;

            // Scanning stops at the first row containing the error colour. drawn becomes true on
            // any word that is not all zero, meaning any pixel other than transparent black.
            for (int y = 0; y < pixels.height && !magenta; ++y)
            {
                const auto* line = reinterpret_cast<const juce::uint32*> (pixels.getLinePointer (y));

                for (int x = 0; x < pixels.width; ++x)
                {
                    magenta = magenta || line[x] == 0xffff00ffu;
                    drawn = drawn || line[x] != 0;
                }
            }

            EXPECT_FALSE (magenta) << row.name << " uses the error frame's colour";
            EXPECT_TRUE (drawn) << row.name << " is empty";
        }
    }
}

// Knob row k shows the value k / 127: the pointer turns from 7:30 to 4:30 over the 128 rows.
TEST (ProAssetCatalogue, knobRowsPointAtTheirValue)
{
    // Only the 1x sheet's first column is examined, because every frame rectangle starts at x 0.
    const auto sheet = decode (pictureFile ("pro-knob", false));
    ASSERT_TRUE (sheet.isValid());
    // The knob frame is 105 pixels square, matching the grid-size test.
    const int frame = 105;

    for (const int row : {0, 32, 64, 96, 127})
    {
        const auto value = (float)row / 127.0f;
        // Value 0 maps to -135 degrees and value 1 to +135. Row 64 gives 64/127 = 0.504, so -135 +
        // 136.1 = 1.1 degrees.
        const auto expected = juce::degreesToRadians (-135.0f + 270.0f * value);
        // The pointer lies inside the knob body; the value arc runs further out.
        const auto centre = juce::Point<float> (frame / 2.0f, frame / 2.0f);
        // Trimming 27 pixels from each side leaves the 51-pixel square (27,27,51,51) at the knob's
        // centre, which excludes the outer arc.
        const auto lit =
            litCentre (sheet, {0, row * frame, frame, frame}, juce::Rectangle<int> (frame, frame).reduced (27));
        // A negative x means litCentre found no lit pixel, so the angle below would be
        // meaningless.
        ASSERT_GE (lit.x, 0.0f) << "row " << row;
        // atan2(dx, -dy) measures clockwise from straight up, because y grows downward: a pointer
        // straight up gives 0, and one pointing right gives +90 degrees.
        const auto angle = std::atan2 (lit.x - centre.x, centre.y - lit.y);
        // The measured angle may differ from the expected value by up to 3 degrees.
        EXPECT_NEAR (angle, expected, juce::degreesToRadians (3.0f)) << "row " << row;
    }
}

// Fader thumbs sit where the sliders' geometry puts them: the thumb centre of the saturation fader
// (rail 4 to 208, thumb 104 x 46) travels from y 185 at value 0 to y 27 at value 1; the filter faders
// (rails 8 to 246 and 22 to 260, thumbs 24 wide) from x 20 and 34 over 214 pixels, the low-pass one
// mirrored.
TEST (ProAssetCatalogue, faderThumbsSitWhereTheSliderGeometryPutsThem)
{
    // Per fader: its frame, the window holding only the thumb marker, and the expected marker
    // centre along the travel axis at rows 0 and 127.
    const struct
    {
        const char* name;
        bool horizontal;
        int frameWidth, frameHeight;
        juce::Rectangle<int> window; // where only the thumb's marker is lit
        float atRow0, atRow127;
    } faders[] = {
        {"pro-sat-slider", false, 150, 250, {28, 0, 36, 250}, 185.0f, 27.0f},
        {"pro-eq-slider", false, 78, 150, {16, 0, 16, 150}, 123.0f, 17.0f},
        {"pro-multi-slider", false, 100, 225, {32, 0, 12, 225}, 183.0f, 20.0f},
        {"pro-hpf-slider", true, 267, 72, {0, 20, 267, 14}, 20.0f, 234.0f},
        {"pro-lpf-slider", true, 267, 72, {0, 20, 267, 14}, 248.0f, 34.0f},
    };

    for (const auto& fader : faders)
    {
        const auto sheet = decode (pictureFile (fader.name, false));
        ASSERT_TRUE (sheet.isValid()) << fader.name;

        // Only the two end rows are checked. Row 127 of pro-sat-slider starts at sheet y 127 * 250
        // = 31750.
        for (const auto& [row, expected] : {std::pair{0, fader.atRow0}, std::pair{127, fader.atRow127}})
        {
            const auto lit =
                litCentre (sheet, {0, row * fader.frameHeight, fader.frameWidth, fader.frameHeight}, fader.window);
            // Only the coordinate along the travel axis is compared, within one pixel. An empty
            // window returns -1, which is far from every expected value, so that case fails too.
            EXPECT_NEAR (fader.horizontal ? lit.x : lit.y, expected, 1.0f) << fader.name << " row " << row;
        }
    }
}

} // namespace pro_asset_catalogue_tests
