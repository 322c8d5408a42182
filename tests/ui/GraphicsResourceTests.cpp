// The graphics registry: keys from file names, densities, sizes without decoding, sprite sheets and
// their error frame, packed strips (packed by the build or when first drawn), fonts, and Korvo Pro's
// table against its picture table.

#include "ui/UiTestSupport.h"

#include "products/pro/KorvoProSpriteSheets.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace graphics_resource_tests
{

using namespace testing_support;

namespace
{
// Rows end at the null key. "knob" splits its 20 by 24 picture into 2 columns by 4 rows.
// "no-such-picture" has no file and registers no key, and no key is named "caps", because that
// file registers as "caps@2X".
const GraphicsResource::SpriteSheetRow fixtureTable[] = {
    {"knob", {2, 4}}, {"strip-1", {1, 3}}, {"wide", {3, 1}}, {"no-such-picture", {7, 7}},
    {"caps", {1, 2}}, {nullptr, {}},
};

// Reads a real font file from the asset folder, so the fixture holds a font next to the pictures.
std::string fontBytes()
{
    juce::MemoryBlock block;
    juce::File (KORVO_PRO_ASSET_DIR).getChildFile ("Jovel Hosk - Gilroy-Medium.otf").loadFileAsData (block);
    // The string is built from a pointer and a size, so zero bytes inside the font are kept.
    return {static_cast<const char*> (block.getData()), block.getSize()};
}

std::vector<std::pair<std::string, std::string>> fixtureFiles()
{
    // Each picture is codedSheet (columns, rows, frame width, frame height, variant) saved as a
    // PNG. Knob is 2 by 4 frames of 10 by 6, which is 20 by 24, and the last argument 1 draws it
    // at 40 by 48. The other files check what registers and what an undecodable picture gives.
    return {
        {"Jovel Hosk - Gilroy-Medium.otf", fontBytes()},
        {"knob.png", pngBytes (codedSheet (2, 4, 10, 6, 0))},
        {"knob@2x.png", pngBytes (codedSheet (2, 4, 10, 6, 1))},
        {"strip-1.png", pngBytes (codedSheet (1, 3, 8, 5, 0))},
        {"strip@2x-1.png", pngBytes (codedSheet (1, 3, 8, 5, 1))},
        {"wide.png", pngBytes (codedSheet (1, 1, 100, 4, 0))},
        {"UPPER.PNG", pngBytes (codedSheet (1, 1, 3, 3, 0))},
        {"caps@2X.png", pngBytes (codedSheet (1, 2, 4, 4, 0))},
        {"notes.xml", "<a/>"},
        {"data.json", "{}"},
        {"broken.png", "not a png at all, but long enough to have a header"},
    };
}
} // namespace

TEST (GraphicsResource, registersPngFilesUnderTheKeysTheirNamesGive)
{
    ScopedGraphics graphics (fixtureFiles(), fixtureTable);
    auto& registry = graphics.registry();

    // Keys are sorted without regard to case, so "UPPER" falls between "strip-1" and "wide".
    // "broken" is a key even though its bytes never decode.
    EXPECT_EQ (registry.getKeys().joinIntoString (" "), "broken caps@2X knob strip-1 UPPER wide")
        << "fonts, XML and JSON are no keys; \"@2x\" and \"@2x-1\" name the 2x partner; \"@2X\" is no 2x marker";

    struct Case
    {
        const char* key;
        int variant;
        int width, height;
        const char* why;
    };
    // Height is rows times frame height. strip-1 is 3 frames of 5, so it is 15 at 1x and 30 at 2x.
    // A missing or undecodable image reads as 0 by 0.
    const Case cases[] = {
        {"knob", 0, 20, 24, "the 1x file"},
        {"knob", 1, 40, 48, "\"knob@2x.png\" is knob's 2x file"},
        {"strip-1", 0, 8, 15, "the 1x file ends in -1"},
        {"strip-1", 1, 16, 30, "\"strip@2x-1.png\" is the 2x partner of \"strip-1\""},
        {"UPPER", 0, 3, 3, "an upper-case extension is a PNG"},
        {"caps@2X", 0, 4, 8, "a capital X registers the whole base name at 1x"},
        {"caps@2X", 1, 0, 0, "and leaves it without a 2x file"},
        {"broken", 0, 0, 0, "a PNG that does not decode is an empty image"},
    };

    for (const auto& c : cases)
    {
        const auto& image = registry.getImage (c.variant, c.key);
        EXPECT_EQ (image.getWidth(), c.width) << c.key << " " << c.variant << ": " << c.why;
        EXPECT_EQ (image.getHeight(), c.height) << c.key << " " << c.variant << ": " << c.why;
    }
}

TEST (GraphicsResource, layoutSizesComeFromThePngHeaderWithoutDecoding)
{
    ScopedGraphics graphics (fixtureFiles(), fixtureTable);
    auto& registry = graphics.registry();

    // Sprite bounds divide the picture by its table grid. Knob's 20 by 24 over 2 by 4 gives 10 by
    // 6, and strip-1's 8 by 15 over 1 by 3 gives 8 by 5.
    EXPECT_EQ (registry.getImageBounds ("knob"), juce::Point<int> (20, 24));
    EXPECT_EQ (registry.getSpriteBounds ("knob"), juce::Point<int> (20 / 2, 24 / 4));
    EXPECT_EQ (registry.getSpriteBounds ("strip-1"), juce::Point<int> (8, 15 / 3));
    EXPECT_EQ (registry.getDecodedBytes(), 0u) << "sizes for layout never decode";

    // Decoding knob's 2x file costs 40 * 48 pixels at 4 bytes each, which is 7680 bytes. Its 1x
    // size stays the same.
    registry.getImage (1, "knob");
    EXPECT_EQ (registry.getImageBounds ("knob"), juce::Point<int> (20, 24)) << "always the 1x size";
    EXPECT_EQ (registry.getDecodedBytes(), size_t (40 * 48 * 4)) << "only the image asked for is decoded";
}

TEST (GraphicsResource, aContextAtOneAndAHalfOrMoreDrawsTheTwoTimesFile)
{
    struct Case
    {
        float scale;
        int variant;
    };
    // The switch lies at 1.5. A scale of 1.49 still draws 1x, while 1.5 and above draw the 2x
    // file, whose width doubles from 20 to 40.
    const Case cases[] = {{1.0f, 0}, {1.25f, 0}, {1.49f, 0}, {1.5f, 1}, {2.0f, 1}, {3.0f, 1}};

    ScopedGraphics graphics (fixtureFiles(), fixtureTable);

    for (const auto& c : cases)
    {
        juce::Image target (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (target);
        // The scale is set on the context itself, because getVariant is given only the Graphics
        // object.
        g.addTransform (juce::AffineTransform::scale (c.scale));
        EXPECT_EQ (GraphicsResource::getVariant (g), c.variant) << "scale " << c.scale;
        EXPECT_EQ (graphics.registry().getImage (g, "knob").getWidth(), 20 * (c.variant + 1)) << "scale " << c.scale;
    }
}

TEST (GraphicsResource, spriteSheetsAreCutIntoFramesOnceWithAMagentaErrorFrame)
{
    ScopedGraphics graphics (fixtureFiles(), fixtureTable);
    auto& registry = graphics.registry();

    for (int variant = 0; variant < 2; ++variant)
    {
        // Checked at both densities. Frame sizes double at 2x, from 10 by 6 to 20 by 12.
        auto* sheet = registry.getSpriteSheet (variant, "knob");
        ASSERT_NE (sheet, nullptr);
        EXPECT_EQ (sheet, registry.getSpriteSheet (variant, "knob")) << "built once, returned again";
        EXPECT_EQ (sheet->columns, 2);
        EXPECT_EQ (sheet->rows, 4);
        EXPECT_EQ (sheet->frameWidth, 10 * (variant + 1));
        EXPECT_EQ (sheet->frameHeight, 6 * (variant + 1));

        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 2; ++c)
            {
                const auto& frame = sheet->getFrame (c, r);
                // Frames are stored row by row, so (c, r) sits at index c + r * columns. For
                // example, (1, 3) is at index 7.
                EXPECT_EQ (&frame, &sheet->frames.getReference (c + r * 2));
                // The first and the last pixel both carry the frame's code, so a frame cut even
                // one pixel off its place would fail.
                EXPECT_EQ (frame.getPixelAt (0, 0), frameCode (c, r, variant)) << c << "," << r;
                EXPECT_EQ (frame.getPixelAt (frame.getWidth() - 1, frame.getHeight() - 1), frameCode (c, r, variant));
            }

        // One pair lies past each edge: column 2 and row 4 are just past the 2 by 4 grid, and -1
        // is before it in either direction.
        for (auto [c, r] : {std::pair (2, 0), std::pair (0, 4), std::pair (-1, 0), std::pair (0, -1)})
        {
            const auto& error = sheet->getFrame (c, r);
            EXPECT_EQ (error.getWidth(), sheet->frameWidth);
            // The error frame has the sheet's frame size and is filled with
            // SpriteSheet::errorColour, which is checked at its centre.
            EXPECT_EQ (error.getPixelAt (sheet->frameWidth / 2, sheet->frameHeight / 2).getARGB(),
                       SpriteSheet::errorColour)
                << "frame (" << c << ", " << r << ") is outside the sheet";
        }
    }

    // 100 pixels in 3 columns: frames of 33, the last pixel column never shown.
    auto* wide = registry.getSpriteSheet (0, "wide");
    EXPECT_EQ (wide->frameWidth, 100 / 3);
    // The layout size, taken from the header without decoding, agrees with the frame width cut
    // after decoding.
    EXPECT_EQ (registry.getSpriteBounds ("wide"), juce::Point<int> (100 / 3, 4));

    // A key without a table row is one frame: the whole picture.
    auto* whole = registry.getSpriteSheet (0, "UPPER");
    EXPECT_EQ (whole->frames.size(), 1);
    EXPECT_EQ (whole->frameWidth, 3);
    EXPECT_EQ (registry.getSpriteBounds ("UPPER"), juce::Point<int> (3, 3));
}

TEST (GraphicsResource, aNewRegistryIsBuiltOverANewSourceAndTheSameOneServesEveryCaller)
{
    ScopedGraphics graphics (fixtureFiles(), fixtureTable);
    // Both calls come after ScopedGraphics has set up the source and must return the same pointer,
    // which already holds the fixture's keys.
    auto* first = GraphicsResource::getInstance();
    EXPECT_EQ (first, GraphicsResource::getInstance()) << "one registry, shared by every editor";
    EXPECT_TRUE (first->hasKey ("knob"));
}

TEST (GraphicsResource, aDensityNotDrawnSinceTheLastReleaseWhileTheOtherWasIsLetGoAndDecodedAgainWhenDrawn)
{
    ScopedGraphics graphics (fixtureFiles(), fixtureTable);
    auto& registry = graphics.registry();
    // A sheet cut into frames and a picture drawn whole, as the editors draw them.
    const auto draw = [&registry] (int variant)
    {
        // Draws one frame of a sheet and one whole picture at the given density, so both ways of
        // using an image count as drawn.
        registry.getSpriteSheet (variant, "knob")->getFrame (1, 3);
        registry.getImage (variant, "strip-1");
    };
    // Bytes held per density: at 1x, (20 * 24 + 8 * 15) * 4 = 2400, and at 2x, (40 * 48 + 16 * 30)
    // * 4 = 9600. A sheet cut into frames counts as its whole picture.
    const size_t held[] = {(20 * 24 + 8 * 15) * 4, (40 * 48 + 16 * 30) * 4};

    struct Step
    {
        const char* drawn; // the densities drawn, in order: "1" for 1x, "2" for 2x
        size_t held1x, held2x;
        const char* why;
    };
    // Each step draws in the given order and then releases once. A density goes only when it was
    // not drawn since the previous release while the other one was. A period with no drawing at
    // all lets nothing go.
    const Step steps[] = {
        {"12", held[0], held[1], "both drawn since the last release: both kept"},
        {"1", held[0], 0, "only 1x drawn since: 2x goes"},
        {"", held[0], 0, "an idle editor draws nothing and keeps what it shows"},
        {"2", 0, held[1], "at 2x again: decoded again, and 1x goes"},
        {"21", held[0], held[1], "the window left 2x within the period: both kept for now"},
        {"", held[0], 0, "a whole period at 1x after it: 2x goes"},
    };

    for (const auto& step : steps)
    {
        // Walks the string one character at a time. Any character other than '2' draws at 1x.
        for (const auto* density = step.drawn; *density != 0; ++density)
            draw (*density == '2' ? 1 : 0);
        registry.releaseDensitiesNoLongerDrawn();
        EXPECT_EQ (registry.getDecodedBytes (0), step.held1x) << step.why;
        EXPECT_EQ (registry.getDecodedBytes (1), step.held2x) << step.why;
    }

    EXPECT_EQ (registry.getImageBounds ("knob"), juce::Point<int> (20, 24)) << "sizes stay known without decoding";
}
TEST (GraphicsResource, aPictureLetGoIsDrawnAgainFromItsBytesUnchanged)
{
    // Noise does not compress: its file spans many whole pages, which a release hands back to the
    // system. The fixture's bytes lie on the heap, where handing pages back must not lose them.
    juce::Image noise (juce::Image::ARGB, 160, 160, false);
    // A fixed seed keeps the noise, and so the PNG's size, the same on every run.
    juce::Random random (77);
    for (int y = 0; y < noise.getHeight(); ++y)
        for (int x = 0; x < noise.getWidth(); ++x)
            noise.setPixelAt (x, y, juce::Colour (random.nextInt()).withAlpha ((juce::uint8)255));
    auto files = fixtureFiles();
    // The 1x file is a tiny coded sheet, so only the 2x noise picture is large.
    files.emplace_back ("noise.png", pngBytes (codedSheet (1, 1, 8, 8, 0)));
    files.emplace_back ("noise@2x.png", pngBytes (noise));
    // The 2x PNG must be larger than 8 pages of 4096 bytes, so that its file spans whole pages as
    // the comment above needs.
    ASSERT_GT (files.back().second.size(), size_t (8 * 4096));
    ScopedGraphics graphics (std::move (files), fixtureTable);
    auto& registry = graphics.registry();

    // Copied so that the reference stays intact after the registry lets its own image go.
    const auto firstDrawn = registry.getImage (1, "noise").createCopy();
    ASSERT_TRUE (firstDrawn.isValid());
    // Two periods are needed. The first release still sees 2x drawn along with 1x and keeps both.
    // The second sees only 1x and lets 2x go.
    for (int period = 0; period < 2; ++period)
    {
        registry.getImage (0, "noise");
        registry.releaseDensitiesNoLongerDrawn();
    }
    ASSERT_EQ (registry.getDecodedBytes (1), size_t (0)) << "2x was let go";

    // Decoded again from the same file bytes. Every pixel must match the first decode.
    const auto drawnAgain = registry.getImage (1, "noise");
    ASSERT_EQ (drawnAgain.getBounds(), firstDrawn.getBounds());
    for (int y = 0; y < firstDrawn.getHeight(); ++y)
        for (int x = 0; x < firstDrawn.getWidth(); ++x)
            ASSERT_EQ (drawnAgain.getPixelAt (x, y).getARGB(), firstDrawn.getPixelAt (x, y).getARGB())
                << "at " << x << ", " << y;
}

TEST (GraphicsResource, servesTheFiveFacesAtTheDefaultHeight)
{
    ScopedProGraphics graphics;
    auto& registry = *GraphicsResource::getInstance();

    struct Case
    {
        GraphicsResource::FontStyle style;
        const char* faceStyle;
    };
    // Each style is compared with its face's style name with spaces removed, so "Medium Italic"
    // and "MediumItalic" match either way.
    const Case cases[] = {{GraphicsResource::Bold, "Bold"},
                          {GraphicsResource::SemiBold, "SemiBold"},
                          {GraphicsResource::Medium, "Medium"},
                          {GraphicsResource::MediumItalic, "Medium Italic"},
                          {GraphicsResource::Regular, "Regular"}};

    for (const auto& c : cases)
    {
        const auto font = registry.getFont (c.style);
        // Every style comes at height 14.
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
        EXPECT_EQ (font.getTypefaceName(), "Inter") << c.faceStyle;
        EXPECT_EQ (font.getTypefaceStyle().removeCharacters (" "), juce::String (c.faceStyle).removeCharacters (" "));
    }
}

TEST (GraphicsResource, proKnobFramesAreCutAtBothDensities)
{
    ScopedProGraphics graphics;
    auto& registry = *GraphicsResource::getInstance();

    // The strip is 210 wide and 13440 tall. Its grid of 2 by 128 gives frames of 105 by 105, which
    // double to 210 at 2x.
    EXPECT_EQ (registry.getImageBounds ("pro-knob"), juce::Point<int> (210, 13440));
    EXPECT_EQ (registry.getSpriteBounds ("pro-knob"), juce::Point<int> (210 / 2, 13440 / 128));

    for (int variant = 0; variant < 2; ++variant)
    {
        auto* sheet = registry.getSpriteSheet (variant, "pro-knob");
        EXPECT_EQ (sheet->frameWidth, 105 * (variant + 1));
        EXPECT_EQ (sheet->frameHeight, 105 * (variant + 1));
        // The last real frame is fetched before the bytes are counted, so only the error frame's
        // cost shows in the difference.
        const auto& last = sheet->getFrame (1, 127);
        // Nothing holds an error frame until a pair outside the sheet is asked for.
        const auto withoutErrorFrame = sheet->getDecodedBytes();
        const auto& error = sheet->getFrame (2, 0);
        // Asking for (2, 0) builds the error frame and adds its width * height * 4 bytes, which is
        // 105 * 105 * 4 = 44100 at 1x.
        EXPECT_EQ (sheet->getDecodedBytes(), withoutErrorFrame + size_t (error.getWidth() * error.getHeight() * 4));
        EXPECT_NE (&last, &error) << "the bottom-right frame";
        EXPECT_EQ (&error, &sheet->getErrorFrame());
        // Row 128 is one past the last of 128 rows. It gives back the same error frame rather than
        // building a new one.
        EXPECT_EQ (&sheet->getFrame (0, 128), &error);
    }
}

TEST (GraphicsResource, proTableCutsEveryGridOfThePictureTable)
{
    ScopedProGraphics graphics;
    auto& registry = *GraphicsResource::getInstance();

    juce::StringArray lines;
    lines.addLines (juce::File (KORVO_PRO_PICTURE_TABLE).loadFileAsString());

    for (const auto& line : lines)
    {
        // Skips blank lines, "#" lines and lines starting with "+". The rest are tab-separated,
        // with the name in the first cell and the grid in the third as columns x rows, so "2x128"
        // gives 2 and 128.
        if (line.isEmpty() || line.startsWith ("#") || line.startsWith ("+"))
            continue;

        const auto cells = juce::StringArray::fromTokens (line, "\t", {});
        const auto name = cells[0];
        const int columns = cells[2].upToFirstOccurrenceOf ("x", false, false).getIntValue();
        const int rows = cells[2].fromFirstOccurrenceOf ("x", false, false).getIntValue();
        const auto info = registry.getSpriteSheetInfo (name);

        EXPECT_TRUE (registry.hasKey (name)) << name;
        EXPECT_EQ (info.columns, columns) << name;
        EXPECT_EQ (info.rows, rows) << name;
    }

    // Every row of the sprite table names a picture of the catalogue.
    for (auto* row = getKorvoProSpriteSheets(); row->key != nullptr; ++row)
        EXPECT_TRUE (registry.hasKey (row->key)) << row->key;
}

namespace
{
/** Whether two images hold the same pixels, byte for byte. */
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Format and bounds are checked first, so the line-by-line comparison below reads the same
    // amount from both images.
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData y (b, juce::Image::BitmapData::readOnly);
    for (int line = 0; line < a.getHeight(); ++line)
        if (std::memcmp (x.getLinePointer (line), y.getLinePointer (line), size_t (a.getWidth()) * 4) != 0)
            return false;
    return true;
}

/** Frame (column, row) of a strip decoded from its PNG, cut as the registry cuts it. */
juce::Image frameOfStrip (const juce::Image& strip, const SpriteSheet& sheet, int column, int row)
{
    // Frame (column, row) starts at (column * frameWidth, row * frameHeight). For example, frame
    // (1, 2) of 9 by 7 frames starts at (9, 14).
    return strip.getClippedImage (
        {column * sheet.frameWidth, row * sheet.frameHeight, sheet.frameWidth, sheet.frameHeight});
}

/** A strip whose frames mix flat and transparent stretches with pixels of every alpha. */
juce::Image variedStrip (int columns, int rows, int frameWidth, int frameHeight)
{
    // The image is cleared on creation, so pixels that neither branch below sets stay fully
    // transparent.
    juce::Image strip (juce::Image::ARGB, columns * frameWidth, rows * frameHeight, true, juce::SoftwareImageType());
    juce::Random random (3);
    for (int y = 0; y < strip.getHeight(); ++y)
        for (int x = 0; x < strip.getWidth(); ++x)
            if ((x + y) % 7 < 3)
                strip.setPixelAt (x, y, juce::Colour ((juce::uint32)random.nextInt()));
            else if (y % 3 == 0)
                strip.setPixelAt (x, y, frameCode (x / frameWidth, y / frameHeight, 0));
    return strip;
}

/** The PNG the generator drew for a Korvo Pro picture, as JUCE's reader gives it back: what the
    build packed, since it packs the pixels the PNG reads back as. */
juce::Image proPngOnDisk (const juce::String& fileName)
{
    // Converted to ARGB so that samePixels can compare it with the registry's frames byte for
    // byte.
    return juce::ImageFileFormat::loadFrom (juce::File (KORVO_PRO_ASSET_DIR).getChildFile (fileName))
        .convertedToFormat (juce::Image::ARGB);
}

juce::StringArray proCatalogueFiles()
{
    const auto catalogue = getKorvoProCatalogue();
    juce::StringArray files;
    // The catalogue lists namedResourceListSize file names, and each is added as it stands,
    // extension included.
    for (int i = 0; i < catalogue.namedResourceListSize; ++i)
        files.add (catalogue.originalFilenames[i]);
    return files;
}
} // namespace

TEST (GraphicsResource, theBuildPacksExactlyTheStripsThatOutgrowTheBudgetAndEmbedsThemInPlaceOfTheirPng)
{
    ScopedProGraphics graphics;
    auto& registry = *GraphicsResource::getInstance();
    const auto files = proCatalogueFiles();
    int packedStrips = 0;

    for (const auto& key : registry.getKeys())
        for (int variant = 0; variant < 2; ++variant)
        {
            // The catalogue names a 2x file by adding "@2x" to the key, followed by ".frames" or
            // ".png".
            const auto name = key + (variant == 1 ? "@2x" : "");
            const auto info = registry.getSpriteSheetInfo (key);
            const auto size = registry.getImageBounds (key) * (variant + 1);
            // Bytes of one decoded frame at this density. A 210 by 13440 strip at 2x over 2 by 128
            // is 420 / 2 by 26880 / 128, so 210 * 210 * 4 = 176400 bytes.
            const auto frameBytes = size_t (size.x / info.columns) * size_t (size.y / info.rows) * 4;
            const auto frames = size_t (info.columns * info.rows);

            // Exactly the strips the registry would otherwise pack when first drawn.
            const bool outgrowsBudget = frames > 1 && frameBytes * frames > SpriteSheet::decodedBudgetBytes;
            EXPECT_EQ (files.contains (name + ".frames"), outgrowsBudget) << name;
            EXPECT_EQ (files.contains (name + ".png"), !outgrowsBudget) << name << ": one form of each picture";
            packedStrips += outgrowsBudget ? 1 : 0;
        }

    EXPECT_GE (packedStrips, 16) << "the 128-position strips at 2x, the largest at 1x too";
    EXPECT_EQ (registry.getDecodedBytes(), 0u) << "sizes come from the packed headers without unpacking";
}

/** One strip the build packs, at one density, as the catalogue names it ("pro-knob@2x"). */
class PackedStrip : public testing::TestWithParam<std::string>
{
};

TEST_P (PackedStrip, everyFrameIsItsPngsReadInPlace)
{
    ScopedProGraphics graphics;
    auto& registry = *GraphicsResource::getInstance();
    const juce::String name (GetParam());
    // The density comes from the "@2x" suffix, and dropping its three characters gives the key.
    const int variant = name.endsWith ("@2x") ? 1 : 0;
    const auto key = variant == 1 ? name.dropLastCharacters (3) : name;

    auto* sheet = registry.getSpriteSheet (variant, key);
    ASSERT_NE (sheet, nullptr);
    // The packed strip is read from the embedded bytes where they lie, so the registry holds no
    // copy of the packed bytes.
    EXPECT_TRUE (sheet->isPackedInPlace());
    EXPECT_EQ (registry.getHeldPackedBytes(), 0u) << "the packed frames stay in the binary";

    // The PNG on disk must have the strip's full size at this density before its frames are
    // compared.
    const auto strip = proPngOnDisk (name + ".png");
    const auto info = registry.getSpriteSheetInfo (key);
    const auto size = registry.getImageBounds (key) * (variant + 1);
    ASSERT_EQ (strip.getBounds(), juce::Rectangle<int> (size.x, size.y));

    // ASSERT stops at the first differing frame, so a bad strip reports one frame.
    for (int row = 0; row < info.rows; ++row)
        for (int column = 0; column < info.columns; ++column)
            ASSERT_TRUE (samePixels (sheet->getFrame (column, row), frameOfStrip (strip, *sheet, column, row)))
                << "frame (" << column << ", " << row << ")";
}

// One test per strip and density: each decodes one PNG, so none grows with the catalogue.
std::vector<std::string> stripsTheBuildPacks()
{
    // Each ".frames" file in the catalogue becomes one parameter, named without the extension,
    // such as "pro-knob@2x".
    std::vector<std::string> names;
    for (const auto& file : proCatalogueFiles())
        if (file.endsWith (".frames"))
            names.push_back (file.upToLastOccurrenceOf (".frames", false, false).toStdString());
    return names;
}

INSTANTIATE_TEST_SUITE_P (GraphicsResource, PackedStrip, testing::ValuesIn (stripsTheBuildPacks()),
                          [] (const testing::TestParamInfo<std::string>& info)
                          {
                              // "-" and "@" become "_", and anything outside lower-case letters,
                              // digits and "_" is then dropped, so "pro-knob@2x" becomes
                              // "pro_knob_2x".
                              return juce::String (info.param)
                                  .replaceCharacters ("-@", "__")
                                  .retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789_")
                                  .toStdString();
                          });

TEST (GraphicsResource, packedBytesThatAreDamagedOrOfAnotherGridAreRefusedForThePng)
{
    // Packed from the PNG as read back, as the build packs it.
    const auto png = pngBytes (variedStrip (2, 4, 9, 7));
    // The reference frames come from the PNG as read back, which are the same pixels the packed
    // bytes are made from.
    const auto decoded = juce::PNGImageFormat::loadFrom (png.data(), png.size()).convertedToFormat (juce::Image::ARGB);
    const auto bytesOf = [] (const juce::MemoryBlock& block)
    { return std::string (static_cast<const char*> (block.getData()), block.getSize()); };
    // Packed at the build's compression level. The other two packings below use packStrip's
    // default level.
    const auto packed = bytesOf (SpriteSheet::packStrip (decoded, 2, 4, SpriteSheet::buildCompressionLevel));
    // The same pixels packed as 1 by 4, which the 2 by 4 table row must refuse.
    const auto otherGrid = bytesOf (SpriteSheet::packStrip (decoded, 1, 4));
    // The same grid over frames of another size, under this strip's header.
    auto otherFrameSize = bytesOf (SpriteSheet::packStrip (variedStrip (2, 4, 8, 7), 2, 4));
    // The first 20 bytes, five 4-byte words, are copied from the good packing. The header then
    // matches, while the frames inside unpack 8 pixels wide instead of 9.
    otherFrameSize.replace (0, 20, packed, 0, 20);

    // Overwrites the 4-byte word at index word of the good packing with value. For example, word
    // 3, which the cases below name as the column count, is set to 0.
    const auto damaged = [&] (size_t word, juce::uint32 value)
    {
        auto bytes = packed;
        std::memcpy (bytes.data() + word * 4, &value, 4);
        return bytes;
    };

    struct Case
    {
        const char* why;
        std::string packed;
        bool readInPlace;
    };
    // Each form other than the first must be refused, leaving knob.png to draw from. Only the
    // bytes as packed are read in place.
    const Case cases[] = {
        {"as packed", packed, true},
        {"cut short", packed.substr (0, packed.size() - 4), false},
        {"no header", packed.substr (0, 12), false},
        {"another tag", damaged (0, 0x12345678u), false},
        {"another grid", otherGrid, false},
        {"no columns", damaged (3, 0u), false},
        {"offsets that fall back", damaged (6, 0xffffu), false},
        {"frames that unpack to another size", otherFrameSize, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const GraphicsResource::SpriteSheetRow table[] = {{"knob", {2, 4}}, {nullptr, {}}};
        // Both files sit under the key "knob". The packed bytes are tried first, and a refused
        // packing falls back to the PNG.
        ScopedGraphics graphics ({{"knob.png", png}, {"knob.frames", c.packed}}, table);
        auto* sheet = graphics.registry().getSpriteSheet (0, "knob");
        ASSERT_NE (sheet, nullptr);
        // An accepted packing must be read in place. A refused one must be either unpacked or not
        // in place.
        EXPECT_EQ (sheet->isPacked() && sheet->isPackedInPlace(), c.readInPlace);

        // Either way every frame is the PNG's.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 2; ++column)
                EXPECT_TRUE (samePixels (sheet->getFrame (column, row), frameOfStrip (decoded, *sheet, column, row)))
                    << "frame (" << column << ", " << row << ")";
    }
}

TEST (GraphicsResource, aStripPackedWithoutItsPngGivesItsSizeItsFramesAndItsWholeStrip)
{
    const auto strip = variedStrip (3, 2, 5, 4);
    // Packed straight from the image in memory, so no PNG of it exists in this fixture.
    const auto packed = SpriteSheet::packStrip (strip, 3, 2);
    const GraphicsResource::SpriteSheetRow table[] = {{"dial", {3, 2}}, {nullptr, {}}};
    ScopedGraphics graphics (
        {{"dial.frames", std::string (static_cast<const char*> (packed.getData()), packed.getSize())}}, table);
    auto& registry = graphics.registry();

    EXPECT_TRUE (registry.hasKey ("dial"));
    // 3 columns of 5 and 2 rows of 4 give 15 by 8 for the whole strip and 5 by 4 per frame.
    EXPECT_EQ (registry.getImageBounds ("dial"), juce::Point<int> (15, 8)) << "from the packed header";
    EXPECT_EQ (registry.getSpriteBounds ("dial"), juce::Point<int> (5, 4));
    EXPECT_EQ (registry.getDecodedBytes(), 0u) << "sizes for layout never unpack";
    // Asking for the whole picture lays every frame back into its place, giving an image equal to
    // the source strip.
    EXPECT_TRUE (samePixels (registry.getImage (0, "dial"), strip)) << "the whole strip, laid out again";
}

TEST (GraphicsResource, packedBytesOffTheirAlignmentAreReadInPlaceAndAFrameThatDoesNotUnpackIsTheErrorColour)
{
    const auto strip = variedStrip (3, 2, 5, 4);
    const auto packed = SpriteSheet::packStrip (strip, 3, 2);

    // One spare byte at the front puts the packed bytes one past the vector's start, off any
    // 4-byte boundary.
    std::vector<char> shifted (packed.getSize() + 1);
    std::memcpy (shifted.data() + 1, packed.getData(), packed.getSize());
    // The sheet reads the bytes where they lie, so shifted must stay alive as long as the sheet
    // does.
    const SpriteSheet sheet (shifted.data() + 1, packed.getSize());
    ASSERT_TRUE (sheet.isPacked());
    EXPECT_TRUE (sheet.isPackedInPlace());
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_TRUE (samePixels (sheet.getFrame (column, row), frameOfStrip (strip, sheet, column, row)));

    // Frame (1, 0)'s last byte, part of its checksum, damaged: its header still reads, so the strip is
    // taken, and that frame draws in the error colour, every pixel, nothing past it; so does frame
    // (1, 1), packed against it, while the other columns draw as packed.
    constexpr size_t headerWords = 5, frames = 6;
    juce::uint32 secondFrameEnd;
    // Word headerWords + 2 holds the end of frame index 1, which is (1, 0). The offset is counted
    // from where frame data begins, past the header and frames + 1 offset words, at (5 + 6 + 1) *
    // 4 = 48 bytes.
    std::memcpy (&secondFrameEnd, static_cast<const char*> (packed.getData()) + (headerWords + 2) * 4, 4);
    auto damaged = packed;
    static_cast<char*> (damaged.getData())[(headerWords + frames + 1) * 4 + secondFrameEnd - 1] ^= 0x5a;
    const SpriteSheet sheetWithDamage (damaged.getData(), damaged.getSize());
    ASSERT_TRUE (sheetWithDamage.isPacked());
    for (const int row : {0, 1})
    {
        const auto& bad = sheetWithDamage.getFrame (1, row);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ (bad.getPixelAt (x, y).getARGB(), SpriteSheet::errorColour) << row << ": " << x << "," << y;
    }
    // The frames of the other two columns must still match the strip.
    for (const auto& [column, row] : {std::pair (0, 1), std::pair (2, 0), std::pair (2, 1)})
        EXPECT_TRUE (
            samePixels (sheetWithDamage.getFrame (column, row), frameOfStrip (strip, sheetWithDamage, column, row)))
            << column << ", " << row;
}

TEST (GraphicsResource, aStripTooLargeToKeepDecodedGivesEveryFrameAsCutFromItWithinItsBudgetAndWithoutAllocating)
{
    ScopedProGraphics graphics;
    auto& registry = *GraphicsResource::getInstance();

    for (int variant = 0; variant < 2; ++variant)
    {
        // The strip as drawn, from the PNG the build keeps beside what it embeds.
        const auto strip = proPngOnDisk (variant == 1 ? "pro-knob@2x.png" : "pro-knob.png");
        auto* sheet = registry.getSpriteSheet (variant, "pro-knob");
        ASSERT_NE (sheet, nullptr);
        // At each density, pro-knob's 256 frames must have been packed rather than kept as one
        // decoded image.
        ASSERT_TRUE (sheet->isPacked()) << "128 positions of two columns outgrow the budget";

        const auto frameBytes = size_t (sheet->frameWidth * sheet->frameHeight * 4);
        // The bound is the budget plus one frame's bytes: 105 * 105 * 4 = 44100 at 1x, and 176400
        // at 2x.
        EXPECT_LE (sheet->getDecodedBytes(), SpriteSheet::decodedBudgetBytes + frameBytes) << "at most one frame over";
        // Fewer than all 256 frames may be held decoded at once.
        EXPECT_LT (sheet->getDecodedFrameCount(), 256);
        // The packed form must be under a third of the strip's raw ARGB bytes, which is 210 *
        // 13440 * 4 at 1x.
        EXPECT_LT (sheet->getPackedBytes(), size_t (strip.getWidth() * strip.getHeight() * 4) / 3);
        // Kept so the walk below can be shown to add nothing to the registry's total.
        const auto registryBytes = registry.getDecodedBytes();

        const auto expectFrame = [&] (int column, int row)
        {
            const auto& frame = sheet->getFrame (column, row);
            // The expected frame is cut from the PNG's strip at the place the sheet's frame size
            // gives.
            const auto expected = strip.getClippedImage (
                {column * sheet->frameWidth, row * sheet->frameHeight, sheet->frameWidth, sheet->frameHeight});
            const juce::Image::BitmapData got (frame, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData want (expected, juce::Image::BitmapData::readOnly);
            // Stops at the first differing line, so a bad frame adds one failure instead of one
            // per line.
            for (int y = 0; y < sheet->frameHeight; ++y)
                if (std::memcmp (got.getLinePointer (y), want.getLinePointer (y), size_t (sheet->frameWidth * 4)) != 0)
                {
                    ADD_FAILURE() << "frame (" << column << ", " << row << ") at " << variant + 1 << "x, line " << y;
                    return;
                }
        };

        // In order, then in an order that keeps evicting: each frame is the strip's, every time.
        for (int row = 0; row < 128; ++row)
            for (int column = 0; column < 2; ++column)
                expectFrame (column, row);

        juce::Random random (7);
        // 600 lookups with seed 7, spread over all 256 frames, so held frames keep being pushed
        // out once the budget is full.
        for (int i = 0; i < 600; ++i)
            expectFrame (random.nextInt (2), random.nextInt (128));

        EXPECT_EQ (registry.getDecodedBytes(), registryBytes) << "walking the strip holds nothing more";

        // A frame drawn again is a hit, one drawn again after many others a miss: neither allocates.
        ScopedAllocationCounter counter;
        for (int row = 0; row < 128; ++row)
        {
            sheet->getFrame (1, row);
            sheet->getFrame (1, row);
        }
        EXPECT_EQ (counter.count(), 0u);
    }
}

} // namespace graphics_resource_tests
