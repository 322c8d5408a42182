// Sprite buttons: the frame of each state, insets and hit boxes, and radio buttons over a host
// parameter with their undo steps and their updates from other threads.

#include "ui/SpriteButton.h"
#include "ui/UiTestSupport.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace sprite_button_tests
{

using namespace testing_support;

namespace
{
// One column of six 10 x 8 frames, so state rows can go up to 5.
const GraphicsResource::SpriteSheetRow table[] = {{"btn", {1, 6}}, {nullptr, {}}};

std::vector<std::pair<std::string, std::string>> files()
{
    // The @2x sheet is coded as variant 1, so snapshots at scale 2 must show the variant-1 frame
    // code.
    return {{"btn.png", pngBytes (codedSheet (1, 6, 10, 8, 0))},
            {"btn@2x.png", pngBytes (codedSheet (1, 6, 10, 8, 1))}};
}

juce::Colour centreOf (const juce::Image& image)
{
    // The centre pixel lies inside the single frame, whatever its size.
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}

enum class Mouse
{
    none,
    over,
    down
};

juce::Button::ButtonState toState (Mouse m)
{
    // none, over and down map to buttonNormal, buttonOver and buttonDown in that order.
    return m == Mouse::none   ? juce::Button::buttonNormal
           : m == Mouse::over ? juce::Button::buttonOver
                              : juce::Button::buttonDown;
}
} // namespace

TEST (SpriteButton, drawsTheRowItsStateTableNamesAtBothDensities)
{
    ScopedGraphics graphics (files(), table);

    struct Case
    {
        int baseRow; // -1: the default table
        bool toggled, enabled;
        Mouse mouse;
        int row;
        const char* why;
    };
    // By default normal is row 0, over row 1 and down row 2, and toggling changes nothing. With
    // setSprites(3), disabled shows row 3, hovered row 4 and pressed row 5, toggled or not.
    const Case cases[] = {
        {-1, false, true, Mouse::none, 0, "normal"},
        {-1, false, true, Mouse::over, 1, "hovered"},
        {-1, false, true, Mouse::down, 2, "pressed while hovered"},
        {-1, true, true, Mouse::none, 0, "toggled looks like untoggled unless the owner says otherwise"},
        {-1, true, true, Mouse::over, 1, "toggled and hovered"},
        {-1, false, false, Mouse::none, 0, "disabled"},
        {3, false, false, Mouse::none, 3, "setSprites(3): disabled"},
        {3, false, true, Mouse::over, 4, "setSprites(3): hovered"},
        {3, false, true, Mouse::down, 5, "setSprites(3): pressed"},
        {3, true, true, Mouse::down, 5, "setSprites(3): toggled and pressed"},
    };

    for (const auto& c : cases)
        for (int variant = 0; variant < 2; ++variant)
        {
            SpriteButton button;
            button.setImageResourceName ("btn");
            // Naming the sheet sizes the button to one 10 x 8 frame at the origin.
            ASSERT_EQ (button.getBounds(), juce::Rectangle<int> (0, 0, 10, 8));

            if (c.baseRow >= 0)
                button.setSprites (c.baseRow);

            button.setToggleState (c.toggled, juce::dontSendNotification);
            button.setEnabled (c.enabled);
            // The state is set directly, not through the mouse, so each case picks its frame
            // without events.
            button.setState (toState (c.mouse));
            EXPECT_EQ (centreOf (snapshotAt (button, float (variant + 1))), frameCode (0, c.row, variant))
                << c.why << " at " << variant + 1 << "x";
        }
}

TEST (SpriteButton, ownersAssignTheToggledEntriesThemselves)
{
    ScopedGraphics graphics (files(), table);
    SpriteButton button;
    button.setImageResourceName ("btn");
    // Every entry from index 8 up is pointed at column 0, row 5.
    for (int index = 8; index < SpriteButton::numStates; ++index)
        button.sprites[(size_t)index] = {0, 5};

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (centreOf (snapshotAt (button, 1.0f)), frameCode (0, 5, 0));
    // Changing only entry 8 to column 1, which the one-column sheet lacks, brings up the error
    // frame. That shows entry 8 is the one drawn for a toggled button at rest.
    button.sprites[8] = {1, 0};
    EXPECT_TRUE (hasOpaqueMagenta (snapshotAt (button, 1.0f))) << "a column outside the sheet shows the error frame";
}

TEST (SpriteButton, insetsGrowTheClickableAreaWithoutMovingThePicture)
{
    ScopedGraphics graphics (files(), table);
    SpriteButton button;
    button.setTopLeftPosition (100, 100);
    button.setImageResourceName ("btn");
    const auto picture = button.getBounds();

    // The new bounds are 80, 75, 40 x 58. The insets 25 top, 20 left, 25 bottom and 10 right leave
    // exactly the original 10 x 8 picture at 100, 100.
    button.setBounds (picture.getX() - 20, picture.getY() - 25, picture.getWidth() + 30, picture.getHeight() + 50);
    button.insets = juce::BorderSize<int> (25, 20, 25, 10);

    for (float scale : {1.0f, 2.0f})
    {
        const auto snapshot = snapshotAt (button, scale);
        const auto inPicture = [&] (int x, int y)
        { return snapshot.getPixelAt (int ((20 + x) * scale), int ((25 + y) * scale)); };
        EXPECT_EQ (inPicture (0, 0), frameCode (0, 0, int (scale) - 1));
        // (9, 7) is the last pixel of the 10 x 8 frame.
        EXPECT_EQ (inPicture (9, 7), frameCode (0, 0, int (scale) - 1));
        EXPECT_EQ (snapshot.getPixelAt (2, 2).getAlpha(), 0) << "nothing drawn in the margin";
    }

    // The hit test covers the whole bounds, margins included, out to the far corner.
    EXPECT_TRUE (button.hitTest (1, 1));
    EXPECT_TRUE (button.hitTest (button.getWidth() - 1, button.getHeight() - 1));
}

TEST (SpriteButton, aClickOutsideTheHitBoxFallsThroughToTheComponentBehind)
{
    ScopedGraphics graphics (files(), table);
    juce::Component parent;
    parent.setSize (50, 50);
    parent.setVisible (true);
    SpriteButton button;
    parent.addAndMakeVisible (button);
    button.setImageResourceName ("btn");
    // The hit box is x, y, width, height in component coordinates, so it covers 2 to 5 on both
    // axes.
    button.hitBox = {2, 2, 4, 4};

    EXPECT_EQ (parent.getComponentAt (3, 3), &button);
    EXPECT_EQ (parent.getComponentAt (7, 7), &parent) << "inside the bounds, outside the box";
    // y 6 equals 2 + 4, the box's far edge, which counts as outside.
    EXPECT_EQ (parent.getComponentAt (2, 6), &parent) << "the box's far edges are outside";
}

TEST (SpriteParamRadioButton, aGroupFollowsItsParameterAndEachNewChoiceIsOneUndoStep)
{
    ScopedGraphics graphics (files(), table);
    UiFixture fixture;
    auto& routing = *fixture.product->routing;
    SpriteParamRadioButton buttons[3];

    for (int i = 0; i < 3; ++i)
        buttons[i].setParameter (&routing, float (i), &fixture.undo);

    const auto onStates = [&]
    {
        juce::String s;
        for (auto& b : buttons)
            s << (b.getToggleState() ? "1" : "0");
        return s;
    };
    // The routing starts at index 0, so only the first button is on.
    EXPECT_EQ (onStates(), "100");
    EXPECT_EQ (buttons[1].getControlParameter(), &routing);

    buttons[0].triggerClick();
    drainMessages();
    EXPECT_FALSE (fixture.manager().canUndo()) << "clicking the selected button records nothing";

    // Two drains are needed: the first delivers the click, the second the update its parameter
    // change flagged.
    buttons[2].triggerClick();
    drainMessages(); // the click
    drainMessages(); // what its change flagged
    EXPECT_EQ (routing.getIndex(), 2);
    EXPECT_EQ (onStates(), "001");
    EXPECT_EQ (fixture.manager().getUndoDescriptions(), juce::StringArray ({"Button change Tone Routing"}));
    // The button does not toggle itself. Its state comes only from the parameter, which is why the
    // other buttons turn off too.
    EXPECT_FALSE (buttons[2].getClickingTogglesState());

    // Undo sets the routing back to 0, and the drain lets all three buttons follow.
    fixture.manager().undo();
    drainMessages();
    EXPECT_EQ (routing.getIndex(), 0);
    EXPECT_EQ (onStates(), "100") << "undo restores the previous button";
}

TEST (SpriteParamRadioButton, automationFromAnotherThreadSwitchesTheGroupOnTheMessageThread)
{
    ScopedGraphics graphics (files(), table);
    UiFixture fixture;
    auto& routing = *fixture.product->routing;
    SpriteParamRadioButton buttons[3];

    for (int i = 0; i < 3; ++i)
        buttons[i].setParameter (&routing, float (i), &fixture.undo);

    // posted starts at 1 so the check fails if the lambda never ran.
    std::size_t posted = 1;
    ASSERT_TRUE (runWithWatchdog (
        [&]
        {
            const auto before = kwfx::postedMessagesOnThisThread();
            // Choice 1 is converted to the normalized value the host call expects.
            routing.setValueNotifyingHost (routing.convertTo0to1 (1.0f));
            posted = kwfx::postedMessagesOnThisThread() - before;
        }));
    EXPECT_EQ (posted, 0u) << "the host's thread only raises a flag";
    // Until the shared tick runs, no button has changed state.
    EXPECT_FALSE (buttons[1].getToggleState()) << "nothing is touched off the message thread";
    runSharedTick();
    EXPECT_TRUE (buttons[1].getToggleState());
    EXPECT_FALSE (buttons[0].getToggleState());
    EXPECT_FALSE (fixture.manager().canUndo()) << "automation is no undo step";
}

TEST (SpriteParamRadioButton, reboundButtonsStopFollowingTheFirstParameterAndUnboundOnesIgnoreClicks)
{
    ScopedGraphics graphics (files(), table);
    UiFixture fixture;
    SpriteParamRadioButton button;
    button.setParameter (fixture.product->routing, 1.0f, &fixture.undo);
    // The second binding replaces the first, and the button's state is taken at once from the new
    // parameter.
    button.setParameter (fixture.product->mix, 0.25f, &fixture.undo);
    EXPECT_TRUE (button.getToggleState()) << "the mix is at 0.25";

    // Setting routing to choice 1 is the change the button would have followed under its first
    // binding.
    fixture.product->routing->setValueNotifyingHost (fixture.product->routing->convertTo0to1 (1.0f));
    drainMessages();
    EXPECT_TRUE (button.getToggleState()) << "the routing no longer reaches it";

    SpriteParamRadioButton unbound;
    // A button never given a parameter turns neither on nor records an undo step when clicked.
    unbound.triggerClick();
    drainMessages();
    EXPECT_FALSE (unbound.getToggleState());
    EXPECT_FALSE (fixture.manager().canUndo());
}

} // namespace sprite_button_tests
