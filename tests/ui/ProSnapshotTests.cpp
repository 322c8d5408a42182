// Korvo Pro's own sheets drawn by the controls at 1x and 2x. The test build's copies of the sheets
// carry a frame code in every frame (tools/pictures/FrameCode.h): on the frame's centre, and on a
// fader's thumb centre, so a snapshot shows which frame was drawn, from which file, and whether the
// drawn thumb is where the slider takes presses.

#include "ui/SpriteButton.h"
#include "ui/SpriteSlider.h"
#include "ui/UiTestSupport.h"

#include "tools/pictures/FrameCode.h"

#include <gtest/gtest.h>

namespace pro_snapshot_tests
{

using namespace testing_support;

namespace
{
/** How frameCodeAt names the code of frame (column, row) of a density. */
juce::String codeOf (int column, int row, int variant)
{
    // The variant says which density's file the frame comes from: 0 for the 1x sheet and 1 for the
    // 2x sheet, matching the scale used in the snapshots.
    return pictures::describeFrameCode (frameCode (column, row, variant));
}

juce::Rectangle<int> frameBounds (const pictures::Picture& picture)
{
    // A rectangle at the origin, the size of one frame of the 1x file, which is what a control
    // takes as its bounds when it loads the sheet.
    return {picture.frameWidth(), picture.frameHeight()};
}
} // namespace

TEST (ProSnapshots, aKnobShowsTheFrameOfItsValueAtBothDensities)
{
    ScopedFrameCodedProGraphics graphics;
    const auto& sheet = proPicture ("pro-knob");

    struct Case
    {
        double value;
        bool reversed;
        // The same index is given for normal, over and down, so the column drawn does not depend
        // on the mouse.
        int state; // the owner's normal, over and down index alike
        int column, row;
        const char* why;
    };
    const Case cases[] = {
        {0.5, false, 0, 0, 64, "row 64 at 0.5: the nearest integer to 63.5001"},
        {0.5, true, 0, 0, 63, "a reversed sheet counts from the end: 127 - 64"},
        {0.0, false, 0, 0, 0, "the first row at the bottom of the range"},
        {1.0, false, 1, 1, 127, "the inactive column, last row"},
    };

    for (const auto& c : cases)
    {
        SpriteKnob knob;
        knob.setImageResourceName (sheet.name);
        ASSERT_EQ (knob.getBounds(), frameBounds (sheet)) << "one frame of the 1x file";
        knob.reversed = c.reversed;
        knob.setStates (c.state, c.state, c.state);
        knob.setValue (c.value, juce::dontSendNotification);
        // setValue sent no notification, so the sprite frame is picked again explicitly before
        // drawing.
        knob.updateSprite(); // as a parameter change does

        for (int variant = 0; variant < 2; ++variant)
        {
            // Variant 0 draws at scale 1 and variant 1 at scale 2. The frame code then has to come
            // from the matching density's file.
            const auto scale = float (variant + 1);
            const auto snapshot = snapshotAt (knob, scale);
            EXPECT_EQ (snapshot.getBounds(), knob.getLocalBounds() * (variant + 1)) << c.why;
            EXPECT_EQ (frameCodeAt (snapshot, knob.getLocalBounds().toFloat().getCentre(), scale),
                       codeOf (c.column, c.row, variant))
                << c.why << " at " << variant + 1 << "x";
            EXPECT_FALSE (hasOpaqueMagenta (snapshot)) << c.why;

            // Only the first case's snapshots, at value 0.5, are kept.
            if (&c == cases)
                keepSnapshot (snapshot, "pro-knob-at-half@" + juce::String (variant + 1) + "x");
        }
    }
}

TEST (ProSnapshots, aFadersDrawnThumbIsWhereItsThumbBoundsSayAtBothDensities)
{
    ScopedFrameCodedProGraphics graphics;

    struct Case
    {
        const char* sheet;
        double value;
        int row;
        const char* why;
    };
    const Case cases[] = {
        {"pro-sat-char-slider", 0.0, 0, "vertical: value 0 at the bottom of the rail"},
        {"pro-sat-char-slider", 1.0, 127, "vertical: value 1 at the top"},
        {"pro-sat-char-slider", 40.0 / 127.0, 40, "vertical: the value row 40 stands for"},
        {"pro-sat-char-slider", 0.5, 64, "vertical: half way shows row 64"},
        {"pro-lpf-slider", 0.0, 127, "horizontal, reversed sheet: value 0 at the left end, in the last row"},
        {"pro-lpf-slider", 1.0, 0, "horizontal, reversed sheet: value 1 at the right end, in the first row"},
        {"pro-lpf-slider", 90.0 / 127.0, 127 - 90, "horizontal, reversed sheet: row 127 - 90"},
        {"pro-lpf-slider", 0.5, 127 - 64, "horizontal, reversed sheet: half way shows row 127 - 64"},
    };

    for (const auto& c : cases)
    {
        const auto& sheet = proPicture (c.sheet);
        std::unique_ptr<SpriteLinearSlider> fader;

        // The sheet's kind chooses between the vertical and horizontal fader classes behind the
        // same linear-slider interface.
        if (sheet.kind == "vfader")
            fader = std::make_unique<SpriteVerticalSlider>();
        else
            fader = std::make_unique<SpriteHorizontalSlider>();

        // layOutFader sizes the fader from the sheet's parameters, which the assert then checks
        // against one frame's size.
        layOutFader (*fader, sheet);
        ASSERT_EQ (fader->getBounds(), frameBounds (sheet)) << c.why;
        fader->setValue (c.value, juce::dontSendNotification);
        fader->updateSprite();
        // The thumb centre is taken once in 1x component coordinates; frameCodeAt is given the
        // scale for each density. A thumb drawn somewhere else reads a different code or none.
        const auto thumbCentre = fader->getThumbBounds().getCentre();

        for (int variant = 0; variant < 2; ++variant)
        {
            const auto scale = float (variant + 1);
            const auto snapshot = snapshotAt (*fader, scale);
            EXPECT_EQ (snapshot.getBounds(), fader->getLocalBounds() * (variant + 1)) << c.why;
            EXPECT_EQ (frameCodeAt (snapshot, thumbCentre, scale), codeOf (0, c.row, variant))
                << c.why << " at " << variant + 1 << "x, thumb centre " << thumbCentre.toString();
            EXPECT_FALSE (hasOpaqueMagenta (snapshot)) << c.why;

            // Only the half-way snapshots of each sheet are kept, at both densities.
            if (c.value == 0.5)
                keepSnapshot (snapshot, juce::String (c.sheet) + "-at-half@" + juce::String (variant + 1) + "x");
        }
    }
}

TEST (ProSnapshots, aSpriteButtonShowsTheRowOfItsStateAtBothDensities)
{
    ScopedFrameCodedProGraphics graphics;
    const auto& sheet = proPicture ("bypass-button");
    // The sheet's "rows" parameter lists each row's look, separated by commas, so the test can
    // check the table before drawing anything.
    const auto looks = juce::StringArray::fromTokens (sheet.params.text ("rows"), ",", {});

    struct Case
    {
        bool on;
        juce::Button::ButtonState state;
        int row;
        const char* look; // the row's look in the table: L for lit, then normal, over or down
        const char* why;
    };
    const Case cases[] = {
        {false, juce::Button::buttonNormal, 0, "n", "off"},
        {false, juce::Button::buttonOver, 1, "o", "off and hovered"},
        {false, juce::Button::buttonDown, 2, "d", "off and pressed"},
        {true, juce::Button::buttonNormal, 3, "Ln", "on: the lit rows"},
        {true, juce::Button::buttonOver, 4, "Lo", "on and hovered"},
        {true, juce::Button::buttonDown, 5, "Ld", "on and pressed"},
    };

    for (const auto& c : cases)
    {
        // This checks the sheet first: a wrong row in the table then fails here, not as a
        // mismatched snapshot.
        ASSERT_EQ (looks[c.row], c.look) << "the sheet draws " << c.why << " in row " << c.row;

        SpriteButton button;
        button.setImageResourceName (sheet.name);
        ASSERT_EQ (button.getBounds(), frameBounds (sheet));

        // As its owner does: while on, every state shows the lit row three below its unlit one.
        for (int index = 8; index < SpriteButton::numStates; ++index)
            button.sprites[(size_t)index] = button.sprites[(size_t)index - 8] + juce::Point<int> (0, 3);

        // No notification is sent, and setState forces the visual state without any mouse event.
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setState (c.state);

        for (int variant = 0; variant < 2; ++variant)
        {
            const auto scale = float (variant + 1);
            const auto snapshot = snapshotAt (button, scale);
            EXPECT_EQ (snapshot.getBounds(), button.getLocalBounds() * (variant + 1)) << c.why;
            EXPECT_EQ (frameCodeAt (snapshot, button.getLocalBounds().toFloat().getCentre(), scale),
                       codeOf (0, c.row, variant))
                << c.why << " at " << variant + 1 << "x";
            EXPECT_FALSE (hasOpaqueMagenta (snapshot)) << c.why;

            if (c.on && c.state == juce::Button::buttonOver)
                keepSnapshot (snapshot, "bypass-button-on-hovered@" + juce::String (variant + 1) + "x");
        }
    }
}

TEST (ProSnapshots, theShippedSheetsCarryNoFrameCodes)
{
    // These are the plain, shipped sheets, not the frame-coded test copies.
    ScopedProGraphics graphics;

    for (const auto* key : {"pro-knob", "bypass-button"})
    {
        const auto& sheet = proPicture (key);
        auto* frames = GraphicsResource::getInstance()->getSpriteSheet (0, key);
        ASSERT_NE (frames, nullptr) << key;

        for (int row = 0; row < sheet.rows; ++row)
            for (int column = 0; column < sheet.columns; ++column)
            {
                const auto& frame = frames->getFrame (column, row);
                // Only the centre pixel is read, because that is where the test copies carry each
                // frame's code.
                const auto centre = frame.getPixelAt (frame.getWidth() / 2, frame.getHeight() / 2);
                EXPECT_TRUE (pictures::describeFrameCode (centre).startsWith ("no frame code"))
                    << key << " frame (" << column << ", " << row << ")";
            }
    }
}

} // namespace pro_snapshot_tests
