// Sprite painting: sizes from the registry, the frame of (column, row) at both densities, the error
// frame, whole images, and the animation's rows.

#include "ui/SpriteComponents.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace sprite_components_tests
{

using namespace testing_support;

namespace
{
// Rows give each sprite sheet's columns and rows: knob 2 x 6, slope 5 x 4 and spin 1 x 8. back and
// other have no row and are drawn as whole images.
const GraphicsResource::SpriteSheetRow table[] = {
    {"knob", {2, 6}},
    {"slope", {5, 4}},
    {"spin", {1, 8}},
    {nullptr, {}},
};

std::vector<std::pair<std::string, std::string>> files()
{
    // The last two codedSheet arguments before the variant are one frame's size. That is the size
    // a sprite takes on.
    return {
        {"knob.png", pngBytes (codedSheet (2, 6, 12, 10, 0))}, {"knob@2x.png", pngBytes (codedSheet (2, 6, 12, 10, 1))},
        {"slope.png", pngBytes (codedSheet (5, 4, 6, 6, 0))},  {"slope@2x.png", pngBytes (codedSheet (5, 4, 6, 6, 1))},
        {"spin.png", pngBytes (codedSheet (1, 8, 6, 6, 0))},   {"spin@2x.png", pngBytes (codedSheet (1, 8, 6, 6, 1))},
        {"back.png", pngBytes (codedSheet (1, 1, 30, 20, 0))}, {"back@2x.png", pngBytes (codedSheet (1, 1, 30, 20, 1))},
        {"other.png", pngBytes (codedSheet (1, 1, 16, 8, 0))}, {"other@2x.png", pngBytes (codedSheet (1, 1, 16, 8, 1))},
    };
}

juce::Colour centreOf (const juce::Image& image)
{
    // The centre pixel lies inside any single frame.
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}
} // namespace

TEST (SpriteComponent, takesOneFramesSizeAndTheSheetsShapeKeepingItsPlace)
{
    ScopedGraphics graphics (files(), table);
    SpriteComponent sprite;
    sprite.setTopLeftPosition (40, 50);

    // Naming a sheet resizes the sprite to one frame, 12 x 10, and reads its shape, while the
    // top-left stays at 40, 50.
    sprite.setImageResourceName ("knob");
    EXPECT_EQ (sprite.getBounds(), juce::Rectangle<int> (40, 50, 12, 10));
    EXPECT_EQ (sprite.columns, 2);
    EXPECT_EQ (sprite.rows, 6);
    EXPECT_TRUE (sprite.vertical);

    sprite.setImageResourceName ("slope");
    // Renaming the sheet redoes the size and shape.
    EXPECT_FALSE (sprite.vertical) << "5 x 4 has more columns than rows";
    EXPECT_EQ (sprite.getBounds(), juce::Rectangle<int> (40, 50, 6, 6));
}

TEST (SpriteComponent, paintsTheFrameOfItsColumnAndRowAtBothDensities)
{
    ScopedGraphics graphics (files(), table);
    SpriteComponent sprite;
    sprite.setImageResourceName ("knob");

    struct Case
    {
        int column, row;
        bool error;
    };
    // The first four cases are the four corner frames of the 2 x 6 sheet. The rest go one step
    // outside on each axis, negative or one past the end, and must draw the error frame.
    const Case cases[] = {{0, 0, false}, {1, 0, false}, {0, 5, false}, {1, 5, false},
                          {2, 0, true},  {0, -1, true}, {0, 6, true},  {-1, 3, true}};

    for (const auto& c : cases)
        for (int variant = 0; variant < 2; ++variant)
        {
            sprite.spriteColumn = c.column;
            sprite.spriteRow = c.row;
            // Each density's snapshot is as wide as the frame times the scale, 12 or 24.
            const auto snapshot = snapshotAt (sprite, float (variant + 1));
            EXPECT_EQ (snapshot.getWidth(), 12 * (variant + 1));
            EXPECT_EQ (hasOpaqueMagenta (snapshot), c.error)
                << c.column << "," << c.row << " at " << variant + 1 << "x";

            if (!c.error)
                EXPECT_EQ (centreOf (snapshot), frameCode (c.column, c.row, variant))
                    << "the " << variant + 1 << "x frame (" << c.column << ", " << c.row << ")";
        }

    // Resized by its owner to twice its frame, the frame fills it.
    sprite.spriteColumn = 1;
    sprite.spriteRow = 2;
    // The sprite is grown to twice its frame, 24 x 20.
    sprite.setSize (24, 20);
    const auto big = snapshotAt (sprite, 1.0f);
    // Pixels near both opposite corners carry the frame's code, showing the frame is stretched to
    // the new size, not drawn once at its own size.
    EXPECT_EQ (big.getPixelAt (1, 1), frameCode (1, 2, 0));
    EXPECT_EQ (big.getPixelAt (22, 18), frameCode (1, 2, 0));
}

TEST (SpriteComponent, preloadCutsBothDensitiesBeforeTheFirstPaint)
{
    ScopedGraphics graphics (files(), table);
    SpriteComponent sprite;
    sprite.setImageResourceName ("knob");
    // Preloading cuts the frames for both densities without painting.
    sprite.preloadSpriteSheet();
    const auto bytes = graphics.registry().getDecodedBytes();
    // Both densities' frames, 24 x 60 and 48 x 120 pixels (the decoded strips are let go once cut),
    // and no error frame: nothing asked for one.
    EXPECT_EQ (bytes, size_t (4 * (24 * 60 + 48 * 120)));
    // Painting at both densities must reuse the frames cut by the preload.
    snapshotAt (sprite, 1.0f);
    snapshotAt (sprite, 2.0f);
    EXPECT_EQ (graphics.registry().getDecodedBytes(), bytes) << "painting decodes and cuts nothing more";
}

TEST (ImageComponent, takesTheWholeImagesSizeKeepingItsPlaceAndDrawsItsDensity)
{
    ScopedGraphics graphics (files(), table);
    ImageComponent image;
    image.setTopLeftPosition (7, 9);
    // An image takes the whole image's size, keeping its top-left at 7, 9. Renaming resizes it
    // again.
    image.setImageResourceName ("back");
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (7, 9, 30, 20));
    image.setImageResourceName ("other");
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (7, 9, 16, 8));

    // Each image is a one-frame coded sheet, so its centre matches frame (0, 0) of the density
    // drawn.
    EXPECT_EQ (centreOf (snapshotAt (image, 1.0f)), frameCode (0, 0, 0));
    EXPECT_EQ (centreOf (snapshotAt (image, 2.0f)), frameCode (0, 0, 1));
}

TEST (SpriteComponent, clicksFallThroughSpritesAndImagesToWhatLiesBeneath)
{
    ScopedGraphics graphics (files(), table);
    juce::Component parent;
    parent.setSize (100, 100);
    parent.setVisible (true);
    SpriteComponent sprite;
    ImageComponent image;
    parent.addAndMakeVisible (sprite);
    parent.addAndMakeVisible (image);
    sprite.setImageResourceName ("knob");
    image.setImageResourceName ("back");

    // (5, 5) lies inside both the sprite and the image, yet the parent is found, so neither takes
    // the click.
    EXPECT_EQ (parent.getComponentAt (5, 5), &parent);
}

TEST (SpriteAnimation, showsOneRowPerTickWhileVisibleAndKeepsItsPlaceWhileHidden)
{
    ScopedGraphics graphics (files(), table);
    juce::Component parent;
    parent.setSize (20, 20);
    parent.setVisible (true);
    SpriteAnimation animation;
    animation.imageResourceName = "spin";
    animation.setBounds (0, 0, 6, 6);
    // The animation is added hidden, so its timer must not run yet.
    parent.addChildComponent (animation);

    EXPECT_FALSE (animation.isTimerRunning());
    animation.setVisible (true);
    EXPECT_TRUE (animation.isTimerRunning());

    // Eleven ticks go through the eight rows and wrap, so tick 8 shows row 0 again.
    for (int tick = 0; tick < 11; ++tick)
    {
        const int expectedRow = tick % 8;
        EXPECT_EQ (centreOf (snapshotAt (animation, 1.0f)), frameCode (0, expectedRow, 0)) << "tick " << tick;
        // The callback is called directly to step one row without waiting on the timer.
        animation.timerCallback();
    }

    animation.setVisible (false);
    EXPECT_FALSE (animation.isTimerRunning()) << "a hidden animation does not advance";
    animation.setVisible (true);
    // After eleven steps, hiding and showing again resumes at row 11 % 8 = 3 rather than
    // restarting at 0.
    EXPECT_EQ (centreOf (snapshotAt (animation, 2.0f)), frameCode (0, 11 % 8, 1)) << "continues where it stopped";
}

} // namespace sprite_components_tests
