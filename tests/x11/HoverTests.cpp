// The real pointer: controls that show a hover look show it exactly while the server's pointer is
// over them, whether they ask the desktop's mouse source (text field, button) or follow the enter
// and exit calls it makes (knob, read-out).

#include "ui/DraggableParamValue.h"
#include "ui/SpriteButton.h"
#include "ui/SpriteSlider.h"
#include "ui/UiTestSupport.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace hover_tests
{

using namespace testing_support;

namespace
{
// Each row names a sprite sheet and gives the same two figures that codedSheet receives for that
// sheet in the test below; the nullptr row closes the list.
const GraphicsResource::SpriteSheetRow table[] = {
    {"button", {1, 3}},
    {"knob", {2, 128}},
    {nullptr, {}},
};

/** The colour at the centre of what the component draws. */
juce::Colour centreColour (juce::Component& c)
{
    // The snapshot is taken at scale 1, so a 20 by 20 sprite gives its pixel at (10, 10). The
    // coded sheets let that single pixel identify which frame was drawn.
    const auto image = snapshotAt (c, 1.0f);
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}
} // namespace

// The real pointer visits each control in turn. Moving onto the next control is also what moves it
// off the previous one, so each step checks one control's exit as well as another's enter.
TEST (RealPointer, onlyTheControlUnderThePointerShowsItsHoverLook)
{
    // The frames are coded so that frameCode can recognise them. The button's checks compare
    // against frameCode (0, 1, 0) for the hover frame and (0, 0, 0) for the idle frame.
    ScopedGraphics graphics ({{"button.png", pngBytes (codedSheet (1, 3, 20, 20, 0))},
                              {"knob.png", pngBytes (codedSheet (2, 128, 20, 20, 0))}},
                             table);
    UiFixture fixture;
    juce::Component root;

    EditableParamValue field;
    field.setBounds (10, 10, 80, 18);
    field.setParameter (fixture.product->gain, &fixture.undo);

    SpriteButton button;
    button.setTopLeftPosition (110, 10);
    button.setImageResourceName ("button");

    SpriteKnob knob;
    knob.setTopLeftPosition (160, 10);
    knob.setImageResourceName ("knob");
    knob.setParameter (fixture.product->amount, &fixture.undo);
    knob.setStates (0, 1, 2);

    DraggableParamValue readOut;
    readOut.setBounds (220, 10, 60, 20);
    readOut.setParameter (fixture.product->mix, &fixture.undo);

    // Each case pairs a control with two predicates. They are polled as it enters and leaves
    // hover, because the server's pointer events arrive asynchronously.
    struct Case
    {
        const char* name;
        juce::Component& component;
        std::function<bool()> showsHover, isIdle;
    };
    const Case cases[] = {
        {"text field", field, [&] { return field.currentState == EditableParamValue::mouseOver; },
         [&] { return field.currentState == EditableParamValue::normal; }},
        // The default table: row 0 normal, row 1 under the pointer.
        {"button", button,
         [&] { return button.getState() == juce::Button::buttonOver && centreColour (button) == frameCode (0, 1, 0); },
         [&]
         { return button.getState() == juce::Button::buttonNormal && centreColour (button) == frameCode (0, 0, 0); }},
        // A knob sheet's column is the state: 1 is the over state its owner assigned, 0 the idle one.
        {"knob", knob, [&] { return knob.spriteColumn == 1; }, [&] { return knob.spriteColumn == 0; }},
        {"read-out", readOut, [&] { return readOut.getState() == DraggableParamValue::overState; },
         [&] { return readOut.getState() == DraggableParamValue::normalState; }},
    };
    // One predicate serves both the per-control checks and std::all_of at the end.
    const auto isIdle = [] (const Case& c) { return c.isIdle(); };

    for (const auto& c : cases)
        root.addAndMakeVisible (c.component);
    // The root fills the window, so a control's screen point is this origin plus its bounds in the
    // root. The knob's centre, for example, is (60, 300) plus (170, 20).
    const juce::Point<int> windowOrigin (60, 300);
    const TestWindow window (root, juce::Rectangle<int> (400, 60) + windowOrigin);

    // At this point the pointer has not yet been moved onto the window.
    for (const auto& c : cases)
        EXPECT_TRUE (isIdle (c)) << c.name << " while the pointer is elsewhere";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // This waits until the control's own hover predicate holds, not for a fixed time.
        ASSERT_TRUE (movePointerTo (windowOrigin + c.component.getBounds().getCentre(), c.showsHover,
                                    juce::String ("the hover look of the ") + c.name));

        for (const auto& other : cases)
            if (&other != &c)
                EXPECT_TRUE (isIdle (other)) << other.name << " while the pointer is over the " << c.name;
    }

    // (200, 200) from the origin is below the window's 60-pixel height, so nothing in the window
    // is under the pointer.
    ASSERT_TRUE (movePointerTo (
        windowOrigin + juce::Point<int> (200, 200),
        [&] { return std::all_of (std::begin (cases), std::end (cases), isIdle); }, "every control to be idle"))
        << "the pointer has left the window";
}

TEST (RealPointer, aTextFieldsStateFollowsPointerAndFocusAndADisabledParentWinsOverBoth)
{
    UiFixture fixture;
    juce::Component root, panel;
    EditableParamValue field;
    panel.setBounds (0, 0, 200, 60);
    field.setBounds (10, 10, 80, 18);
    panel.addAndMakeVisible (field);
    root.addAndMakeVisible (panel);
    field.setParameter (fixture.product->gain, &fixture.undo);
    const float alphas[] = {0.75f, 0.85f, 0.95f, 0.6f}; // what the module panels give their trim fields
    for (int state = 0; state < 4; ++state)
        field.setStateAlpha (state, alphas[state]);
    const juce::Point<int> windowOrigin (60, 300);
    const TestWindow window (root, juce::Rectangle<int> (300, 100) + windowOrigin);
    const auto overField = windowOrigin + field.getBounds().getCentre();
    // (250, 80) lies inside the 300 by 100 window but outside the field's 10 to 90 by 10 to 28
    // box. The pointer is therefore still over the root, which is what the step waits for.
    const auto awayFromIt = windowOrigin + juce::Point<int> (250, 80);

    struct Step
    {
        const char* what;
        std::function<void()> act;
        int state;
    };
    // The steps depend on their order. Focus is taken while the pointer is already over the field.
    // Disabling the parent must outrank both that focus and the hover. Re-enabling is expected to
    // give mouseOver with focus no longer present.
    const Step steps[] = {
        {"the pointer over it",
         [&]
         {
             movePointerTo (
                 overField, [&] { return isUnderPointer (field); }, "the pointer over the field");
         },
         EditableParamValue::mouseOver},
        {"focus while the pointer is over it", [&] { focusOn (field); }, EditableParamValue::keyboardFocus},
        {"its parent disabled", [&] { panel.setEnabled (false); }, EditableParamValue::disabled},
        {"its parent enabled again, focus gone", [&] { panel.setEnabled (true); }, EditableParamValue::mouseOver},
        {"the pointer away",
         [&]
         {
             movePointerTo (
                 awayFromIt, [&] { return isUnderPointer (root); }, "the pointer to leave the field");
         },
         EditableParamValue::normal},
    };

    for (const auto& step : steps)
    {
        step.act();
        EXPECT_EQ (field.currentState, step.state) << step.what;
        // The alpha is compared with half a byte of tolerance because opacity is stored as one
        // byte.
        EXPECT_NEAR (field.getAlpha(), alphas[step.state], 0.5f / 255.0f) << step.what;
    }

    // Neither focusing nor disabling the field may record an undo step.
    EXPECT_FALSE (fixture.manager().canUndo()) << "the text was never changed";
}

} // namespace hover_tests
