// Mouse input through a window's peer, as a host's window delivers it: the library finds the
// component under the mouse, counts clicks and tracks the button, so press, drag, release,
// double-click and wheel reach knobs, faders, buttons and read-outs the way a user's do.

#include "ui/DraggableParamValue.h"
#include "ui/SpriteButton.h"
#include "ui/SpriteSlider.h"
#include "ui/UiTestSupport.h"
#include "ui/ValueEditor.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace peer_mouse_tests
{

using namespace testing_support;

namespace
{
// Two sprite sheets the tests draw from: "trim" with 4 columns of 128 rows and "btn" with 1 column
// of 3 rows. The last entry, with a null name and no counts, closes the list.
const GraphicsResource::SpriteSheetRow table[] = {{"trim", {4, 128}}, {"btn", {1, 3}}, {nullptr, {}}};

// Builds the files behind the table. Each coded sheet is given the same column and row counts as
// its table entry, and the 40 x 40 trim frames match the knobs' 40 x 40 bounds. "value-editor.png"
// has no table row; it is the single frame that addValueEditor names.
std::vector<std::pair<std::string, std::string>> files()
{
    return {{"trim.png", pngBytes (codedSheet (4, 128, 40, 40, 0))},
            {"btn.png", pngBytes (codedSheet (1, 3, 30, 20, 0))},
            {"value-editor.png", pngBytes (codedSheet (1, 1, 51, 32, 0))}};
}

/** A window on the desktop holding the controls of a test, with the product they are bound to. */
struct DesktopScene
{
    // Controls are placed in the window's own coordinates. The 500 x 400 size is what the
    // press-routing test's background component fills.
    DesktopScene() { window.setBounds (100, 100, 500, 400); }

    // The window leaves the desktop and pending messages are run while the fixture and graphics
    // still exist. Members are destroyed in reverse order, so the window goes first, then the
    // fixture, then the graphics.
    ~DesktopScene()
    {
        window.removeFromDesktop();
        drainMessages();
    }

    void add (juce::Component& c, juce::Rectangle<int> bounds)
    {
        c.setBounds (bounds);
        window.addAndMakeVisible (c);
    }

    /** Puts the window on the desktop; controls are added first. */
    PeerMouse show()
    {
        // The window is made visible and put on the desktop before the PeerMouse is built on it.
        // Events are then delivered the way the window's peer would deliver them.
        window.setVisible (true);
        window.addToDesktop (0);
        return PeerMouse (window);
    }

    // The declaration order matters: the graphics load before any control asks for a sheet, and
    // the fixture's parameters and undo manager outlive the window.
    ScopedGraphics graphics{files(), table};
    UiFixture fixture;
    juce::Component window;
};

/** Counts a parameter's change gestures, the deepest nesting seen, the gestures in which the value
    changed and the changes outside any gesture. (Every press of a slider is a gesture of its own, a
    touch, even when it changes nothing.) */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // The counter registers itself on construction and unregisters on destruction. Tests create it
    // after the scene, so it is destroyed first, while its parameter still exists.
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    // Inside a gesture only the first change counts. A begin followed by two changes gives
    // gesturesThatChanged 1, because the first change sets changedInThisGesture and the second
    // finds it set. A change at depth 0 counts in changesOutside and clears the flag.
    void parameterValueChanged (int, float) override
    {
        if (depth == 0)
            ++changesOutside;
        else if (!changedInThisGesture)
            ++gesturesThatChanged;

        changedInThisGesture = depth > 0;
    }

    // Each begin or end moves depth by one and resets the per-gesture flag. A begin inside an open
    // gesture takes depth to 2, which deepest keeps, so the tests can see nesting.
    void parameterGestureChanged (int, bool starting) override
    {
        depth += starting ? 1 : -1;
        deepest = std::max (deepest, depth);
        (starting ? begins : ends) += 1;
        changedInThisGesture = false;
    }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, depth = 0, deepest = 0, gesturesThatChanged = 0, changesOutside = 0;
    bool changedInThisGesture = false;
};

/** A module's amount fader: 120 x 212, rail 4 to 208, thumb 104 x 46. */
void makeFader (SpriteVerticalSlider& fader)
{
    // The rail and thumb sizes are plain fields set after the fader already has its bounds, so
    // resized() runs again to lay the fader out with them.
    fader.railStart = 4;
    fader.railEnd = 208;
    fader.thumbWidth = 104;
    fader.thumbHeight = 46;
    fader.resized();
}

// The thumb's centre travels the rail less a half thumb at each end: (208 - 4) - 2 x (46 / 2).
constexpr float faderTravel = (208 - 4) - 2 * (46 / 2);
} // namespace

TEST (PeerMouse, aKnobDragIsOneUndoStepInOneGestureAndItsColumnFollowsHoverPressAndRelease)
{
    struct Case
    {
        float start, dx, dy;
    };
    // Dragged both ways: right and up add, left and down subtract, over 450 pixels for the range.
    const Case cases[] = {{0.2f, 0, -225}, {0.2f, 90, -45}, {0.6f, -30, 60}, {0.5f, 0, 1000}, {0.5f, 0, -1000}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " dragged by " + juce::String (c.dx) + ", " + juce::String (c.dy));
        DesktopScene scene;
        juce::RangedAudioParameter& amount = *scene.fixture.product->amount;
        amount.setValueNotifyingHost (c.start);
        SpriteKnob knob;
        scene.add (knob, {50, 50, 40, 40});
        knob.setImageResourceName ("trim");
        knob.setParameter (&amount, &scene.fixture.undo);
        // Columns 0, 1 and 2 of the trim sheet stand for normal, hovered and pressed, which is
        // what the column checks below expect.
        knob.setStates (0, 1, 2);
        auto mouse = scene.show();
        GestureCounter gestures (amount);

        // (70, 70) is the centre of the knob's 50..90 square.
        const juce::Point<float> at (70, 70);
        mouse.move (at);
        EXPECT_EQ (knob.spriteColumn, 1) << "hovered";
        mouse.press (at);
        // The drag arrives in ten moves, so the knob accumulates the offset step by step, as a
        // real drag would. Only the final position decides the value.
        for (int step = 1; step <= 10; ++step)
            mouse.drag (at.translated (c.dx * (float)step / 10.0f, c.dy * (float)step / 10.0f));
        EXPECT_EQ (knob.spriteColumn, 2) << "pressed";
        // Every case ends outside the knob's square, so the release tests the return to column 0
        // away from the knob.
        mouse.release (at.translated (c.dx, c.dy));
        EXPECT_EQ (knob.spriteColumn, 0) << "released away from the knob";

        const float expected = juce::jlimit (0.0f, 1.0f, c.start + (c.dx - c.dy) / (float)DulpSlider::rotaryDragPixels);
        EXPECT_NEAR (amount.getValue(), expected, 1e-5f);
        // All ten drag moves fold into a single undo step, inside one begin/end pair with no
        // nesting.
        EXPECT_EQ (scene.fixture.manager().getUndoDescriptions(), juce::StringArray ({"Slider change Amount"}));
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_EQ (gestures.deepest, 1);
    }
}

TEST (PeerMouse, aFaderMovesOnlyByItsThumbEvenAfterAnEarlierDrag)
{
    enum Gesture
    {
        drag,
        doubleClick
    };
    struct Case
    {
        const char* where;
        // A NaN coordinate marks the case as "on the thumb". The point is resolved only after the
        // earlier drag has moved the thumb.
        juce::Point<float> at; // in the fader's coordinates; nan: the thumb's centre
        Gesture gesture;
        bool onThumb;
    };
    const float thumbCentre = std::numeric_limits<float>::quiet_NaN();
    // Mix starts at 0.5 and the earlier 10-pixel drag raises it by about 10/158. The thumb then
    // sits above the middle, so (60, 200) is below it and (60, 8) near the top of the rail is
    // above it.
    const Case cases[] = {
        {"on the thumb", {thumbCentre, thumbCentre}, drag, true},
        {"on the thumb", {thumbCentre, thumbCentre}, doubleClick, true},
        {"on the rail below the thumb", {60, 200}, drag, false},
        {"on the rail below the thumb", {60, 200}, doubleClick, false},
        {"on the rail above the thumb", {60, 8}, drag, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.gesture == drag ? "a drag " : "a double-click ") + c.where);
        DesktopScene scene;
        juce::RangedAudioParameter& mix = *scene.fixture.product->mix;
        mix.setValueNotifyingHost (0.5f);
        SpriteVerticalSlider fader;
        scene.add (fader, {20, 20, 120, 212});
        makeFader (fader);
        fader.setParameter (&mix, &scene.fixture.undo);
        // The value editor is the bubble whose visibility and hide timer are checked after each
        // gesture.
        fader.addValueEditor (160, 40, "value-editor");
        auto mouse = scene.show();
        const auto origin = fader.getPosition().toFloat();

        // An earlier drag on the thumb leaves the library's slider with a drag state of its own.
        const auto thumb = origin + fader.getThumbBounds().getCentre();
        mouse.press (thumb);
        mouse.drag (thumb.translated (0, -10));
        mouse.release (thumb.translated (0, -10));
        // The undo history is cleared and the value recorded, so the earlier drag counts toward
        // none of the expectations below.
        scene.fixture.manager().clearUndoHistory();
        const float before = mix.getValue();
        GestureCounter gestures (mix);

        const auto at = std::isnan (c.at.x) ? origin + fader.getThumbBounds().getCentre() : origin + c.at;
        // This guards the case table: if a point is not on or off the thumb as the case says, the
        // rest of the expectations would test the wrong thing.
        ASSERT_EQ (fader.getThumbBounds().contains (at - origin), c.onThumb);

        if (c.gesture == drag)
        {
            mouse.press (at);
            EXPECT_TRUE (fader.valueEditor->isVisible()) << "every press shows the bubble";
            // A quarter of the travel is 39.5 pixels upward, which the one-to-one mapping turns
            // into +0.25 of the range.
            mouse.drag (at.translated (0, -faderTravel / 4));
            mouse.release (at.translated (0, -faderTravel / 4));
        }
        else
        {
            mouse.doubleClick (at);
        }
        // This holds in every case, including presses beside the thumb that change nothing.
        EXPECT_TRUE (fader.valueEditor->isTimerRunning()) << "every release starts the bubble's hide delay";

        // On the thumb the value follows the mouse one to one (a quarter of the travel is a quarter
        // of the range) and a double-click returns it to the default; beside it nothing happens.
        const float expected = !c.onThumb ? before : c.gesture == drag ? before + 0.25f : mix.convertTo0to1 (0.25f);
        EXPECT_NEAR (mix.getValue(), expected, 1e-5f);
        EXPECT_EQ (scene.fixture.manager().getUndoDescriptions().size(), c.onThumb ? 1 : 0);
        EXPECT_EQ (gestures.gesturesThatChanged, c.onThumb ? 1 : 0);
        EXPECT_EQ (gestures.changesOutside, 0);
        // Beside the thumb, no gesture may begin at all, not even an empty one.
        if (!c.onThumb)
            EXPECT_EQ (gestures.begins, 0) << "beside the thumb nothing is touched";
        EXPECT_EQ (gestures.ends, gestures.begins);
        EXPECT_LE (gestures.deepest, 1);
    }
}

TEST (PeerMouse, aResetByDoubleClickOrAltClickIsOneGestureNeverNested)
{
    enum Control
    {
        knob,
        faderThumb
    };
    struct Case
    {
        Control control;
        const char* how;
        bool resets;
    };
    const Case cases[] = {
        {knob, "double-click", true},       {knob, "alt-click", true},       {knob, "alt-shift-click", false},
        {faderThumb, "double-click", true}, {faderThumb, "alt-click", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.control == knob ? "knob, " : "fader, ") + c.how);
        DesktopScene scene;
        juce::RangedAudioParameter& mix = *scene.fixture.product->mix;
        // Starting at 0.9 keeps the value away from the default, so a reset is visible and the
        // non-resetting alt-shift-click can be told apart.
        mix.setValueNotifyingHost (0.9f);
        SpriteKnob rotary;
        SpriteVerticalSlider fader;
        // Both controls are built in every case, but only the one the reference picks is added to
        // the window and bound to Mix.
        DulpSlider& slider = c.control == knob ? static_cast<DulpSlider&> (rotary) : fader;
        scene.add (slider,
                   c.control == knob ? juce::Rectangle<int> (20, 20, 40, 40) : juce::Rectangle<int> (20, 20, 120, 212));
        if (c.control == faderThumb)
            makeFader (fader);
        slider.setParameter (&mix, &scene.fixture.undo);
        auto mouse = scene.show();
        scene.fixture.manager().clearUndoHistory();
        GestureCounter gestures (mix);

        // (20, 20) is the centre of the 40 x 40 knob; for the fader, the press goes to the thumb's
        // centre.
        const auto at = slider.getPosition().toFloat() +
                        (c.control == knob ? juce::Point<float> (20, 20) : fader.getThumbBounds().getCentre());
        const juce::String how (c.how);
        if (how == "double-click")
            mouse.doubleClick (at);
        else
            mouse.click (at, how == "alt-click" ? juce::ModifierKeys (juce::ModifierKeys::altModifier)
                                                : juce::ModifierKeys (juce::ModifierKeys::altModifier |
                                                                      juce::ModifierKeys::shiftModifier));

        // The default is given in Mix's own units, so convertTo0to1 turns 0.25 into the normalised
        // value that getValue reports.
        const float defaultValue = mix.convertTo0to1 (0.25f); // the Mix parameter's default
        EXPECT_NEAR (mix.getValue(), c.resets ? defaultValue : 0.9f, 1e-6f);
        EXPECT_EQ (scene.fixture.manager().getUndoDescriptions(),
                   c.resets ? juce::StringArray ({"Slider change Mix"}) : juce::StringArray());
        EXPECT_EQ (gestures.gesturesThatChanged, c.resets ? 1 : 0) << "the reset is one gesture";
        EXPECT_EQ (gestures.changesOutside, 0);
        EXPECT_EQ (gestures.begins, gestures.ends) << "gestures balanced";
        EXPECT_LE (gestures.deepest, 1) << "never nested toward the host";
    }
}

TEST (PeerMouse, eachWheelStepIsItsOwnUndoStep)
{
    DesktopScene scene;
    juce::RangedAudioParameter& amount = *scene.fixture.product->amount;
    amount.setValueNotifyingHost (0.5f);
    SpriteKnob knob;
    scene.add (knob, {20, 20, 40, 40});
    // A snap interval is set so the test can show that wheel steps ignore it.
    knob.snapInterval = 1.0f;
    knob.setParameter (&amount, &scene.fixture.undo);
    auto mouse = scene.show();

    // The move puts the mouse over the knob first, so the wheel events that follow go to it.
    mouse.move ({40, 40});
    mouse.wheel ({40, 40}, 0.1f);
    mouse.wheel ({40, 40}, 0.1f);

    // A wheel step moves 0.15 of the wheel amount over the range and is not snapped to whole units.
    EXPECT_NEAR (amount.getValue(), 0.5f + 2 * 0.15f * 0.1f, 1e-5f);
    EXPECT_EQ (scene.fixture.manager().getUndoDescriptions(),
               juce::StringArray ({"Slider change Amount", "Slider change Amount"}));
}

TEST (PeerMouse, aClickOnARadioButtonIsOneUndoStepAndOnTheSelectedOneNone)
{
    DesktopScene scene;
    auto& routing = *scene.fixture.product->routing;
    // The three radio buttons sit at x = 20, 60 and 100. Each one is bound to Tone Routing with
    // its own index as the value it selects.
    SpriteParamRadioButton buttons[3];
    for (int i = 0; i < 3; ++i)
    {
        buttons[i].setImageResourceName ("btn");
        scene.add (buttons[i], juce::Rectangle<int> (20 + 40 * i, 20, 30, 20));
        buttons[i].setParameter (&routing, float (i), &scene.fixture.undo);
    }
    SpriteButton plain;
    plain.setImageResourceName ("btn");
    scene.add (plain, {20, 60, 30, 20});
    int plainClicks = 0;
    plain.onClick = [&] { ++plainClicks; };
    auto mouse = scene.show();
    const auto centreOf = [] (juce::Component& c) { return c.getBounds().getCentre().toFloat(); };
    GestureCounter gestures (routing);

    // The first button's index 0 is the parameter's current value, so clicking it changes nothing
    // and opens no gesture.
    mouse.click (centreOf (buttons[0]));
    EXPECT_FALSE (scene.fixture.manager().canUndo()) << "the selected button records nothing";
    EXPECT_EQ (gestures.begins, 0);

    mouse.click (centreOf (buttons[2]));
    drainMessages(); // what the click's change flagged
    EXPECT_EQ (routing.getIndex(), 2);
    EXPECT_TRUE (buttons[2].getToggleState());
    EXPECT_FALSE (buttons[0].getToggleState());
    EXPECT_EQ (scene.fixture.manager().getUndoDescriptions(), juce::StringArray ({"Button change Tone Routing"}));
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    mouse.click (centreOf (plain));
    // The plain button is bound to no parameter, so its click runs onClick and leaves the undo
    // history at the single radio step.
    EXPECT_EQ (plainClicks, 1);
    EXPECT_EQ (scene.fixture.manager().getUndoDescriptions().size(), 1) << "a plain button records nothing";
}

TEST (PeerMouse, aReadOutIsDraggedLikeAKnobAndDrawnInTheColourOfItsState)
{
    DesktopScene scene;
    juce::RangedAudioParameter& mix = *scene.fixture.product->mix;
    mix.setValueNotifyingHost (0.25f);
    DraggableParamValue readOut;
    scene.add (readOut, {20, 20, 60, 20});
    readOut.setParameter (&mix, &scene.fixture.undo);
    auto mouse = scene.show();
    // (50, 30) is the centre of the read-out's 20..80 by 20..40 area.
    const juce::Point<float> at (50, 30);

    EXPECT_EQ (readOut.getState(), DraggableParamValue::normalState);
    mouse.move (at);
    EXPECT_EQ (readOut.getState(), DraggableParamValue::overState);
    mouse.press (at);
    mouse.drag (at.translated (30, -60));
    EXPECT_EQ (readOut.getState(), DraggableParamValue::downState) << "while the button is held";
    mouse.release (at.translated (30, -60));
    EXPECT_EQ (readOut.getState(), DraggableParamValue::normalState) << "released away from it";

    // Right and up both add, over 450 pixels for the range: (30 + 60) / 450.
    EXPECT_NEAR (mix.getValue(), 0.25f + 90.0f / (float)DulpSlider::rotaryDragPixels, 1e-5f);
    EXPECT_EQ (scene.fixture.manager().getUndoDescriptions(), juce::StringArray ({"Slider change Mix"}));
    EXPECT_FALSE (readOut.textEditor.isVisible()) << "a drag opens no text field";
}

TEST (PeerMouse, pressesGoWhereHitBoxesInsetsAndThumbOnlyFadersSay)
{
    DesktopScene scene;
    juce::Component behind;
    // The background fills the whole window and is added first, so it lies beneath every control.
    // A press that no control takes lands on it instead of on the window.
    scene.add (behind, {0, 0, 500, 400});

    SpriteButton boxed; // takes clicks only inside its hit box
    scene.add (boxed, {20, 20, 30, 20});
    // In window coordinates, the hit box covers x 25..35 and y 25..33.
    boxed.hitBox = {5, 5, 10, 8};

    SpriteButton grown; // a 30 x 20 picture whose clickable area grows by insets
    scene.add (grown, {100 - 20, 20 - 25, 30 + 30, 20 + 50});
    // BorderSize takes top, left, bottom, right. Removing 25, 20, 25 and 10 from the 60 x 70
    // bounds at (80, -5) leaves the 30 x 20 picture at (100, 20).
    grown.insets = juce::BorderSize<int> (25, 20, 25, 10);

    SpriteVerticalSlider fader; // only its thumb takes presses
    scene.add (fader, {200, 20, 120, 212});
    makeFader (fader);
    fader.thumbOnlyHitTest = true;
    // At value 1 the thumb is at the top of the rail, so (260, 200) is on the rail below it.
    fader.setValue (1.0, juce::dontSendNotification);

    /** Remembers which component each press reached. */
    struct PressTarget : juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent& e) override { target = e.eventComponent; }
        juce::Component* target = nullptr;
    } pressed;
    // The true flag makes the listener hear presses on every nested child, and eventComponent
    // names the component the press was routed to.
    scene.window.addMouseListener (&pressed, true);
    auto mouse = scene.show();

    const auto thumb = fader.getPosition().toFloat() + fader.getThumbBounds().getCentre();
    struct Case
    {
        const char* where;
        juce::Point<float> at;
        juce::Component* target;
    };
    // (26, 26) is inside the hit box. (45, 35) is inside boxed's bounds but past the hit box's 35
    // and 33 edges. (85, 0) is in the insets margin. (115, 30) is on the picture itself.
    const Case cases[] = {
        {"inside the hit box", {20 + 5 + 1, 20 + 5 + 1}, &boxed},
        {"inside the bounds, beside the hit box", {20 + 25, 20 + 15}, &behind},
        {"in the margin insets add", {100 - 15, 20 - 20}, &grown},
        {"on the picture inside the insets", {100 + 15, 20 + 10}, &grown},
        {"on the fader's thumb", thumb, &fader},
        {"on the fader below its thumb", {260, 200}, &behind},
    };

    for (const auto& c : cases)
    {
        // The target is reset before each click, so a stale target from the previous case cannot
        // satisfy the expectation.
        pressed.target = nullptr;
        mouse.click (c.at);
        EXPECT_EQ (pressed.target, c.target) << c.where;
    }

    // The listener is a local declared after the scene, so it is removed before it is destroyed
    // and the window keeps no pointer to it.
    scene.window.removeMouseListener (&pressed);
}

} // namespace peer_mouse_tests
