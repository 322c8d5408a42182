// Draws a product's pictures from its picture table: every picture as <name>.png and <name>@2x.png,
// and on request a contact sheet for reviewing the look.
//
//   korvo_pictures --table pictures.tsv --fonts <folder> --out <folder> (--picture <name>... | --all)
//                  [--frame-codes]    (test build only: every frame carries its frame code)
//                  [--packed 1] [--packed 2]   (also <name>.frames, <name>@2x.frames: the strip's
//                                               frames packed as the graphics registry reads them)
//   korvo_pictures --table pictures.tsv --fonts <folder> --contact-sheet <file.png>
//   korvo_pictures --table pictures.tsv --fonts <folder> --preview <file.png> [--scale 2]

#include "Painters.h"

#include "ui/GraphicsResource.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{
using namespace pictures;

// Written beside the target and moved into place, so an interrupted run never leaves half a file.
template <typename Write> void writeFile (const juce::File& file, Write&& write)
{
    // TemporaryFile makes a uniquely named file beside the target; if anything below throws, its
    // destructor deletes that file and the target keeps its old contents.
    juce::TemporaryFile temporary (file);

    {
        // The stream lives in its own block, so it is flushed and closed before the temporary
        // replaces the target.
        juce::FileOutputStream out (temporary.getFile());

        // The writer returns false on failure. Both that and a stream that never opened stop the
        // run, naming the target rather than the temporary.
        if (!out.openedOk() || !write (out))
            throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    }

    if (!temporary.overwriteTargetFileWithTemporary())
        throw std::runtime_error ("cannot replace " + file.getFullPathName().toStdString());
}

void writePng (const juce::Image& image, const juce::File& file)
{
    // Every PNG the tool writes (pictures, contact sheet and preview) goes through the same
    // write-then-replace path.
    writeFile (file, [&] (juce::OutputStream& out) { return juce::PNGImageFormat().writeImageToStream (image, out); });
}

/** Turns the image JUCE's PNG writer wrote into the pixels its reader gives back: each premultiplied
    pixel unpremultiplied into the file and premultiplied again when read, which need not give it
    back. Opaque and clear pixels come back as they are. */
juce::Image readBackFromPng (juce::Image image)
{
    // An image without alpha is opaque everywhere, so a plain conversion to ARGB already matches
    // what reading it back gives.
    if (!image.hasAlphaChannel())
        return image.convertedToFormat (juce::Image::ARGB);

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
            // Fully opaque pixels survive the round trip unchanged, and so do pixels whose
            // channels are all zero; only partly transparent pixels are rewritten.
            if (pixel->getAlpha() == 0xff || pixel->getNativeARGB() == 0)
                continue;

            // setARGB stores the unpremultiplied components as they are, and premultiply then
            // scales them down again, repeating the rounding of both directions.
            auto written = *pixel;
            written.unpremultiply();
            pixel->setARGB (written.getAlpha(), written.getRed(), written.getGreen(), written.getBlue());
            pixel->premultiply();
        }

    return image;
}

void writePicture (const Picture& picture, const Fonts& fonts, const juce::File& folder, bool withFrameCodes,
                   const juce::Array<int>& packedScales)
{
    // Each picture is drawn twice, at 1x and at 2x, and rendered afresh each time rather than
    // scaled, so the 2x file has full detail.
    for (int scale : {1, 2})
    {
        auto image = renderPicture (picture, fonts, scale);

        // Codes go in before anything is written, so in a test build the PNG and the packed frames
        // carry the same stamps.
        if (withFrameCodes)
            stampFrameCodes (image, picture, scale);

        const auto name = picture.name + (scale == 1 ? "" : "@2x");
        writePng (image, folder.getChildFile (name + ".png"));

        // Only the values 1 and 2 given to --packed have any effect; any other number never
        // matches a scale here.
        if (packedScales.contains (scale))
        {
            // The last use of the drawn pixels: read back in place.
            const auto packed = SpriteSheet::packStrip (readBackFromPng (std::move (image)), picture.columns,
                                                        picture.rows, SpriteSheet::buildCompressionLevel);
            // Written through the same temporary-and-replace path as the PNG; the lambda reports
            // failure when the stream does not accept the whole block.
            writeFile (folder.getChildFile (name + ".frames"),
                       [&] (juce::OutputStream& out) { return out.write (packed.getData(), packed.getSize()); });
        }
    }
}

juce::Image frameOf (const juce::Image& sheet, const Picture& picture, int column, int row)
{
    // Cuts a frame from a 1x sheet: with 40-pixel frames, column 2 starts at x 80. Images rendered
    // at 2x are cut with frameCell instead, as writePreview does.
    return sheet.getClippedImage (
        {column * picture.frameWidth(), row * picture.frameHeight(), picture.frameWidth(), picture.frameHeight()});
}

int layerOf (const Picture& picture)
{
    // Layers set the drawing order of both previews: backdrops first, glows over them, every other
    // kind next and glares last, so a glare always lies over the controls.
    if (picture.kind == "backdrop")
        return 0;
    if (picture.kind == "glow")
        return 1;
    if (picture.kind == "glare")
        return 3;
    return 2;
}

/** The pictures placed where the table's at= says, in their default looks: how the editor opens. */
void drawEditorPreview (juce::Graphics& g, const std::vector<Picture>& table, const std::vector<juce::Image>& images)
{
    // Within one layer, pictures keep their table order. A picture with several placements is
    // drawn once for each, showing the frame that placement names.
    for (int layer = 0; layer <= 3; ++layer)
        for (size_t i = 0; i < table.size(); ++i)
            if (layerOf (table[i]) == layer)
                for (const auto& placement : table[i].placements)
                    g.drawImageAt (frameOf (images[i], table[i], placement.column, placement.row), placement.position.x,
                                   placement.position.y);
}

void writeContactSheet (const std::vector<Picture>& table, const Fonts& fonts, const juce::File& file)
{
    std::vector<juce::Image> images;

    for (const auto& picture : table)
        images.push_back (renderPicture (picture, fonts, 1));

    // The sheet is 24 + 6 × 226 + 24 = 1404 pixels wide. With a preview the grid starts at 24 + 40
    // + 700 + 40 = 804; without one it starts at 104.
    const int margin = 24, cellWidth = 226, cellHeight = 178, columns = 6;
    const auto hasPreview =
        std::any_of (table.begin(), table.end(), [] (const Picture& p) { return !p.placements.empty(); });
    const int previewWidth = 1094, previewHeight = hasPreview ? 700 : 0;
    const int sheetWidth = margin * 2 + cellWidth * columns;
    const int gridTop = margin + 40 + previewHeight + 40;
    // Rows round up: 13 pictures in six columns take (13 + 5) / 6 = 3 rows.
    const int gridRows = ((int)table.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::ARGB, sheetWidth, gridTop + gridRows * cellHeight + margin, true,
                       juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff0b0c0e));

    if (hasPreview)
    {
        g.setColour (colours::bright);
        g.setFont (fonts.get (Fonts::Style::bold, 18.0f, 0.05f));
        g.drawText ("Editor as it opens", margin, margin, 600, 28, juce::Justification::centredLeft);

        // The saved state puts clip and origin back when the block ends, so the grid heading and
        // the cells are drawn in sheet coordinates again.
        juce::Graphics::ScopedSaveState state (g);
        // The 1094-pixel preview is centred, (1404 − 1094) / 2 = 155 pixels in from the left.
        const auto previewX = (sheetWidth - previewWidth) / 2;
        g.reduceClipRegion (previewX, margin + 40, previewWidth, previewHeight);
        g.setOrigin ({previewX, margin + 40});
        drawEditorPreview (g, table, images);
    }

    g.setColour (colours::bright);
    g.setFont (fonts.get (Fonts::Style::bold, 18.0f, 0.05f));
    g.drawText ("Every picture, one frame each", margin, gridTop - 36, 600, 28, juce::Justification::centredLeft);

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& picture = table[i];
        const auto cell = juce::Rectangle<int> (margin + (int)(i % columns) * cellWidth,
                                                gridTop + (int)(i / columns) * cellHeight, cellWidth, cellHeight)
                              .reduced (6);
        g.setColour (juce::Colour (0xff15161a));
        g.fillRoundedRectangle (cell.toFloat(), 6.0f);

        const auto frame = representativeFrame (picture);
        const auto image = frameOf (images[i], picture, frame.x, frame.y);
        const auto box = cell.reduced (8).withTrimmedBottom (18);
        // Large pictures shrink to fit; tiny ones grow by whole steps so their pixels stay readable.
        auto scale = juce::jmin ((float)box.getWidth() / (float)image.getWidth(),
                                 (float)box.getHeight() / (float)image.getHeight());
        // A 24-pixel frame in the 198 × 132 box would scale by 5.5; floored to 5 and capped at 4,
        // it shows at 96 pixels. A frame larger than the box keeps its fractional shrink.
        scale = scale >= 1.0f ? juce::jmin (4.0f, std::floor (scale)) : scale;
        const auto shown = juce::Rectangle<float> ((float)image.getWidth() * scale, (float)image.getHeight() * scale)
                               .withCentre (box.toFloat().getCentre());

        // Low quality in JUCE is nearest-neighbour, so an enlargement by whole steps keeps hard
        // pixel edges; shrinking is resampled at high quality.
        g.setImageResamplingQuality (scale > 1.0f ? juce::Graphics::lowResamplingQuality
                                                  : juce::Graphics::highResamplingQuality);
        g.drawImage (image, shown);

        g.setColour (colours::text);
        g.setFont (fonts.get (Fonts::Style::medium, 11.0f));
        // The name goes in the bottom 20 pixels of the cell, below the image box, which was
        // trimmed by 18 at its bottom.
        g.drawText (picture.name, cell.withTrimmedTop (cell.getHeight() - 20).reduced (6, 0),
                    juce::Justification::centred, true);
    }

    writePng (sheet, file);
}

/** The editor preview alone, at 1x or 2x: for looking at the skin in detail. */
void writePreview (const std::vector<Picture>& table, const Fonts& fonts, int scale, const juce::File& file)
{
    std::vector<juce::Image> images;

    for (const auto& picture : table)
        images.push_back (renderPicture (picture, fonts, scale));

    // The canvas is the contact sheet's 1094 × 700 preview area times the scale. Pictures are
    // rendered at that scale, so frameCell cuts their cells and each placement position is
    // multiplied to match.
    juce::Image preview (juce::Image::ARGB, 1094 * scale, 700 * scale, true, juce::SoftwareImageType());
    juce::Graphics g (preview);

    for (int layer = 0; layer <= 3; ++layer)
        for (size_t i = 0; i < table.size(); ++i)
            if (layerOf (table[i]) == layer)
                for (const auto& placement : table[i].placements)
                    g.drawImageAt (
                        images[i].getClippedImage (table[i].frameCell (placement.column, placement.row, scale)),
                        placement.position.x * scale, placement.position.y * scale);

    writePng (preview, file);
}

juce::String valueAfter (const juce::StringArray& args, const juce::String& option)
{
    const auto index = args.indexOf (option);
    // An absent option gives an empty string. So does an option given as the last argument,
    // because a StringArray index past its end yields an empty string.
    return index >= 0 ? args[index + 1] : juce::String();
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    // argv[0] is the program itself and is skipped; the arguments are read as UTF-8.
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    try
    {
        // The table and fonts load before a mode is chosen, so every mode fails on a bad table or
        // a missing font file.
        const auto table = readTable (juce::File (valueAfter (args, "--table")));
        const Fonts fonts (juce::File (valueAfter (args, "--fonts")));

        // Modes are checked in order: a contact sheet wins over a preview, and either one returns
        // before --out is looked at.
        if (const auto sheet = valueAfter (args, "--contact-sheet"); sheet.isNotEmpty())
        {
            writeContactSheet (table, fonts, juce::File (sheet));
            return 0;
        }

        if (const auto preview = valueAfter (args, "--preview"); preview.isNotEmpty())
        {
            // A missing or non-numeric --scale reads as 0 and is raised to 1; anything above 2 is
            // lowered to 2.
            writePreview (table, fonts, juce::jlimit (1, 2, valueAfter (args, "--scale").getIntValue()),
                          juce::File (preview));
            return 0;
        }

        const juce::File out (valueAfter (args, "--out"));

        if (!out.createDirectory())
            throw std::runtime_error ("cannot create " + out.getFullPathName().toStdString());

        juce::StringArray wanted;
        juce::Array<int> packedScales;

        // Each --picture and each --packed takes the argument after it, and both may repeat:
        // --packed 1 --packed 2 packs both scales.
        for (int i = 0; i < args.size(); ++i)
            if (args[i] == "--picture")
                wanted.add (args[i + 1]);
            else if (args[i] == "--packed")
                packedScales.add (args[i + 1].getIntValue());

        // Every name is checked before any picture is drawn, so a misspelled name stops the run
        // with nothing written.
        for (const auto& name : wanted)
            if (std::none_of (table.begin(), table.end(), [&] (const Picture& p) { return p.name == name; }))
                throw std::runtime_error ("no picture named " + name.toStdString() + " in the table");

        // --all and --picture may be combined. With neither, the run writes no pictures and still
        // exits 0.
        for (const auto& picture : table)
            if (args.contains ("--all") || wanted.contains (picture.name))
                writePicture (picture, fonts, out, args.contains ("--frame-codes"), packedScales);

        return 0;
    }
    catch (const std::exception& e)
    {
        // Any std::exception thrown above, from reading the table to a painter's parameter check,
        // ends the run here with a message and exit code 1.
        std::cerr << "korvo_pictures: " << e.what() << std::endl;
        return 1;
    }
}
