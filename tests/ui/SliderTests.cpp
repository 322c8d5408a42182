// Parameter-bound sliders and the sprite knob and faders: undo steps and host gestures per user
// gesture, snapping, resets, updates from other threads, the frame of value and state, and the
// fader's thumb geometry and thumb-only presses.

#include "ui/SpriteSlider.h"
#include "ui/UiTestSupport.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace slider_tests
{

using namespace testing_support;

namespace
{
// Each row gives a sheet name its column and row count: knob is 2 x 128, trim 4 x 128 and slope 5
// x 4. The row with a null name closes the list.
const GraphicsResource::SpriteSheetRow table[] = {
    {"knob", {2, 128}},
    {"trim", {4, 128}},
    {"slope", {5, 4}},
    {nullptr, {}},
};

std::vector<std::pair<std::string, std::string>> files()
{
    // Each sheet comes at both densities. The first two codedSheet arguments match the table's
    // columns and rows, and the next two are the frame size. The @2x file is coded as variant 1,
    // so a snapshot's pixels show which density was drawn.
    return {
        {"knob.png", pngBytes (codedSheet (2, 128, 4, 4, 0))}, {"knob@2x.png", pngBytes (codedSheet (2, 128, 4, 4, 1))},
        {"trim.png", pngBytes (codedSheet (4, 128, 4, 4, 0))}, {"trim@2x.png", pngBytes (codedSheet (4, 128, 4, 4, 1))},
        {"slope.png", pngBytes (codedSheet (5, 4, 6, 6, 0))},  {"slope@2x.png", pngBytes (codedSheet (5, 4, 6, 6, 1))},
    };
}

/** Delivers mouse events straight to a component, as its peer would. */
struct Mouse
{
    // The Mouse keeps a reference to the component, so the component must outlive it.
    explicit Mouse (juce::Component& c) : component (c) {}

    juce::MouseEvent event (juce::Point<float> at, juce::ModifierKeys mods, int clicks = 1)
    {
        // Every event moves the private clock on by 20 ms, so events get rising timestamps in call
        // order.
        time += juce::RelativeTime::milliseconds (20);
        // The component is both the event component and the originator. The drag flag is set
        // whenever the position differs from the last press point.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &component, &component, time, downAt, downTime, clicks, at != downAt);
    }

    void press (juce::Point<float> at, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        // The down time is set 20 ms ahead, the same step event() adds next, so the press event's
        // time equals its own mouse-down time.
        downAt = at;
        downTime = time + juce::RelativeTime::milliseconds (20);
        // The left-button flag is added to whatever modifiers the caller passes, so an alt-click
        // stays a left-button press.
        component.mouseDown (event (at, mods.withFlags (juce::ModifierKeys::leftButtonModifier), clicks));
    }

    // Drags always carry the left button, and releases carry no modifiers at all.
    void drag (juce::Point<float> to) { component.mouseDrag (event (to, juce::ModifierKeys::leftButtonModifier)); }
    void release (juce::Point<float> at) { component.mouseUp (event (at, {})); }
    void doubleClick (juce::Point<float> at)
    {
        component.mouseDoubleClick (event (at, juce::ModifierKeys::leftButtonModifier, 2));
    }

    void wheel (float deltaY)
    {
        // Only a vertical delta is given, with the reversed, smooth and inertial flags all off.
        // The event lands at (5, 5), inside every knob used here.
        juce::MouseWheelDetails details{0.0f, deltaY, false, false, false};
        component.mouseWheelMove (event ({5.0f, 5.0f}, {}), details);
    }

    juce::Component& component;
    juce::Time time{juce::Time::getCurrentTime()};
    juce::Time downTime;
    juce::Point<float> downAt;
};

/** Counts a parameter's value notifications and change gestures, and the deepest nesting seen. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // The listener is added in the constructor and removed in the destructor. Counts therefore
    // cover only the counter's lifetime, and changes made before it is built are not counted.
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override
    {
        // Depth rises on each begin and falls on each end. A deepest value above 1 means a second
        // gesture started before the first ended.
        depth += starting ? 1 : -1;
        deepest = std::max (deepest, depth);
        (starting ? begins : ends) += 1;
    }

    juce::AudioProcessorParameter& parameter;
    int values = 0, begins = 0, ends = 0, depth = 0, deepest = 0;
};

// currentModifiers is global, so any test that sets it must clear it before it ends, or later
// tests would see a held shift.
void resetModifiers() { juce::ModifierKeys::currentModifiers = {}; }
} // namespace

TEST (DulpSlider, aDragAcrossTheRangeIsOneUndoStepInOneGesture)
{
    UiFixture fixture;
    juce::RangedAudioParameter& amount = *fixture.product->amount;
    // The parameter starts at 0, and pending messages are drained before the knob exists, so no
    // stale update reaches it after binding.
    amount.setValueNotifyingHost (0.0f);
    drainMessages();
    SpriteKnob knob;
    knob.setBounds (0, 0, 40, 40);
    // Passing the fixture's undo reference is what routes changes through undo steps. The test
    // further down passes null and sees none.
    knob.setParameter (&amount, &fixture.undo);
    // The counter is built after binding, so only the drag's gestures are counted.
    GestureCounter gestures (amount);
    Mouse mouse (knob);

    // The press starts far below the 40-pixel bounds, so ten 45-pixel drags can climb 450 pixels
    // without leaving positive coordinates.
    mouse.press ({20, 460});
    for (int step = 1; step <= 10; ++step)
        mouse.drag ({20.0f, 460.0f - 45.0f * (float)step}); // 450 pixels upward: the whole range
    mouse.release ({20, 10});

    EXPECT_FLOAT_EQ (amount.getValue(), 1.0f);
    // All ten drag steps collapse into a single undo entry named after the parameter. The host
    // sees exactly one begin and one end.
    EXPECT_EQ (fixture.manager().getUndoDescriptions(), juce::StringArray ({"Slider change Amount"}));
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    // Undoing the one step returns the parameter to 0. The knob only catches up after the drain.
    fixture.manager().undo();
    drainMessages(); // what the undo's change flagged
    EXPECT_FLOAT_EQ (amount.getValue(), 0.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.0) << "the knob follows the undo";
}

TEST (DulpSlider, doubleClickOrAltAloneResetsToDefaultInOneGestureNeverNested)
{
    UiFixture fixture;
    juce::RangedAudioParameter& amount = *fixture.product->amount;
    SpriteKnob knob;
    knob.setBounds (0, 0, 40, 40);
    knob.setParameter (&amount, &fixture.undo);
    Mouse mouse (knob);
    // The reset target is plain 5.0 converted to the normalized value the parameter stores.
    const float defaultValue = amount.convertTo0to1 (5.0f);

    struct Case
    {
        const char* how;
        bool resets;
    };
    // Alt with shift held as well must not reset, so the third case expects the value and history
    // untouched.
    const Case cases[] = {{"double-click", true}, {"alt-click", true}, {"alt-shift-click", false}};

    for (const auto& c : cases)
    {
        // Every case starts from 0.9 with an empty history. Otherwise a case that correctly does
        // nothing could still pass on leftovers from the one before.
        amount.setValueNotifyingHost (0.9f);
        drainMessages(); // the knob takes the value once the listener call has returned
        fixture.manager().clearUndoHistory();
        // The counter is rebuilt per case, so its begins, ends and nesting depth belong to this
        // case alone.
        GestureCounter gestures (amount);
        const juce::String how (c.how);

        if (how == "double-click")
        {
            // A first press and release, then a second press with a click count of 2, the
            // double-click callback and the final release. This is the order a peer delivers them
            // in.
            mouse.press ({20, 20});
            mouse.release ({20, 20});
            mouse.press ({20, 20}, {}, 2);
            mouse.doubleClick ({20, 20});
            mouse.release ({20, 20});
        }
        else
        {
            const auto mods =
                how == "alt-click"
                    ? juce::ModifierKeys (juce::ModifierKeys::altModifier)
                    : juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier);
            mouse.press ({20, 20}, mods);
            mouse.release ({20, 20});
        }

        EXPECT_FLOAT_EQ (amount.getValue(), c.resets ? defaultValue : 0.9f) << c.how;
        EXPECT_EQ (fixture.manager().getUndoDescriptions().size(), c.resets ? 1 : 0) << c.how;
        EXPECT_EQ (gestures.begins, gestures.ends) << c.how << ": gestures balanced";
        // A depth of 2 would mean the reset began its own gesture inside the press's gesture.
        EXPECT_LE (gestures.deepest, 1) << c.how << ": never nested toward the host";
    }
}

TEST (DulpSlider, eachWheelStepIsItsOwnUnsnappedUndoStep)
{
    UiFixture fixture;
    // A fresh fixture leaves the amount at its default, which normalizes to 0.5. The expectation
    // below starts from there.
    juce::RangedAudioParameter& amount = *fixture.product->amount;
    SpriteKnob knob;
    knob.setBounds (0, 0, 40, 40);
    // A whole-unit snap grid is set to show that wheel steps ignore it.
    knob.snapInterval = 1.0f;
    knob.setParameter (&amount, &fixture.undo);
    Mouse mouse (knob);

    // Each wheel call is a separate user gesture, so each becomes its own undo entry.
    mouse.wheel (0.1f);
    mouse.wheel (0.1f);

    EXPECT_EQ (fixture.manager().getUndoDescriptions().size(), 2);
    // Each step moves by 0.15 of the wheel amount of the range: 0.5 + 2 x 0.015, not a whole unit.
    EXPECT_NEAR (amount.getValue(), 0.5f + 2 * 0.015f, 1e-5f);
}

TEST (DulpSlider, dragsSnapToThePlainGridAndToTheFineGridWithShift)
{
    UiFixture fixture;
    SpriteKnob knob;
    // The knob is never laid out or shown; snapValue is called directly.
    knob.setParameter (fixture.product->amount, &fixture.undo);
    knob.snapInterval = 1.0f;
    knob.fineSnapInterval = 0.1f;

    struct Case
    {
        float plain;
        bool shift;
        juce::Slider::DragMode mode;
        float expectedPlain;
    };
    // 2.5 rounds up to 3 and 2.4 down to 2 on the unit grid. With shift, 2.46 lands on the 0.1
    // grid at 2.5. With notDragging, 2.5 stays 2.5 although the unit grid would give 3.
    const Case cases[] = {
        {2.5f, false, juce::Slider::absoluteDrag, 3.0f}, {2.4f, false, juce::Slider::absoluteDrag, 2.0f},
        {2.5f, true, juce::Slider::absoluteDrag, 2.5f},  {2.4f, true, juce::Slider::velocityDrag, 2.4f},
        {2.46f, true, juce::Slider::absoluteDrag, 2.5f}, {2.5f, false, juce::Slider::notDragging, 2.5f},
    };

    for (const auto& c : cases)
    {
        // snapValue reads shift from the global currentModifiers rather than from an event, so
        // each case sets them first.
        juce::ModifierKeys::currentModifiers =
            c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        // snapValue works on normalized values, so the plain value is scaled down and the result
        // scaled back up for the check.
        const auto snapped = knob.snapValue (c.plain / 10.0, c.mode); // range 0 to 10
        EXPECT_NEAR (snapped * 10.0, c.expectedPlain, 1e-5) << c.plain << (c.shift ? " with shift" : "");
    }

    resetModifiers();
    // Unbinding with two nulls is the step both following checks rely on.
    knob.setParameter (nullptr, nullptr);
    EXPECT_DOUBLE_EQ (knob.snapValue (0.25, juce::Slider::absoluteDrag), 0.25) << "unbound: no snapping";
    EXPECT_FALSE (knob.isDoubleClickReturnEnabled()) << "unbinding turns the reset off";
}

TEST (DulpSlider, automationFromAnotherThreadMovesTheSliderWithoutUndoOrEcho)
{
    ScopedGraphics graphics (files(), table);
    UiFixture fixture;
    juce::RangedAudioParameter& amount = *fixture.product->amount;
    SpriteKnob knob;
    knob.setImageResourceName ("knob");
    knob.setParameter (&amount, &fixture.undo);
    drainMessages();
    // A synthetic enter puts the knob in its hovered state. With setStates(0, 1, 1) that selects
    // column 1.
    knob.mouseEnter (Mouse (knob).event ({2, 2}, {}));
    knob.setStates (0, 1, 1);
    // The counter is built after binding and hovering, so only the automated change and any echo
    // are counted.
    GestureCounter counter (amount);

    // posted starts at 1 so the check below fails if the lambda never ran.
    std::size_t posted = 1;
    ASSERT_TRUE (runWithWatchdog (
        [&]
        {
            // The posted-message count is read before and after the set, on the thread that calls
            // setValueNotifyingHost.
            const auto before = kwfx::postedMessagesOnThisThread();
            amount.setValueNotifyingHost (1.0f);
            posted = kwfx::postedMessagesOnThisThread() - before;
        }));
    EXPECT_EQ (posted, 0u) << "the host's thread only raises a flag";
    // The shared tick is where the flagged value is applied on the message thread. Before it, the
    // knob has not moved.
    runSharedTick();

    EXPECT_DOUBLE_EQ (knob.getValue(), 1.0);
    EXPECT_EQ (counter.values, 1) << "the slider does not send the value back";
    EXPECT_FALSE (fixture.manager().canUndo());
    EXPECT_EQ (knob.spriteColumn, 1) << "the hover column stays";
    // Row 127 is the last of the knob sheet's 128 rows, matching a value of 1.
    EXPECT_EQ (knob.spriteRow, 127) << "the row follows the value";
}

TEST (DulpSlider, withoutAnUndoReferenceChangesGoStraightToTheParameter)
{
    UiFixture fixture;
    juce::RangedAudioParameter& mix = *fixture.product->mix;
    SpriteKnob knob;
    // With no undo reference, changes skip the undo manager.
    knob.setParameter (&mix, nullptr);
    GestureCounter counter (mix);

    // A synchronous notification makes the change reach the parameter before the next line checks
    // it.
    knob.setValue (0.75, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (mix.getValue(), 0.75f);
    // One notification means the knob set the value once, with no extra round trip.
    EXPECT_EQ (counter.values, 1);
    EXPECT_FALSE (fixture.manager().canUndo());
}

TEST (SpriteSlider, theFrameFollowsValueSheetShapeDirectionAndState)
{
    ScopedGraphics graphics (files(), table);

    // This local enum hides the file's Mouse struct inside this test, so the struct is named with
    // its namespace below.
    enum Mouse
    {
        idle,
        hovered,
        pressed
    };
    struct Case
    {
        const char* sheet;
        double value;
        bool reversed;
        int normal, over, down;
        Mouse mouse;
        int column, row;
        const char* why;
    };
    // On tall sheets the value picks the row and the state picks the column. On the 5 x 4 slope
    // sheet they swap: 1.0 gives column 4, 0.125 x 4 = 0.5 rounds to column 1, and 0.375 x 4 = 1.5
    // to column 2. The hovered state moves it to row 1.
    const Case cases[] = {
        {"knob", 0.5, false, 0, 1, 1, idle, 0, 64, "round(0.5 x 127 + 0.0001) = 64"},
        {"knob", 0.5, true, 0, 1, 1, idle, 0, 127 - 64, "reversed: 127 - 64"},
        {"knob", 0.0, false, 0, 1, 1, idle, 0, 0, "the first row"},
        {"knob", 1.0, false, 1, 1, 1, idle, 1, 127, "the last row, inactive column"},
        {"knob", 1.0, true, 0, 1, 1, idle, 0, 0, "reversed end"},
        {"knob", 0.25, false, 0, 1, 1, idle, 0, 32, "round(31.75 + 0.0001) = 32"},
        {"trim", 0.5, false, 0, 1, 2, hovered, 1, 64, "trim hovered"},
        {"trim", 0.5, false, 0, 1, 2, pressed, 2, 64, "trim dragged"},
        {"trim", 0.5, false, 3, 3, 3, pressed, 3, 64, "trim inactive in every state"},
        {"slope", 1.0, false, 0, 1, 2, idle, 4, 0, "5 x 4: position on the columns"},
        {"slope", 1.0, false, 0, 1, 2, hovered, 4, 1, "5 x 4: state on the rows"},
        {"slope", 0.125, false, 0, 1, 2, idle, 1, 0, "0.5 + 0.0001 rounds up"},
        {"slope", 0.375, false, 0, 1, 2, idle, 2, 0, "1.5 + 0.0001 rounds up"},
    };

    for (const auto& c : cases)
    {
        SpriteKnob knob;
        knob.setImageResourceName (c.sheet);
        knob.reversed = c.reversed;
        knob.setStates (c.normal, c.over, c.down);
        // dontSendNotification keeps the knob unbound and silent; only its drawing is tested.
        knob.setValue (c.value, juce::dontSendNotification);
        slider_tests::Mouse mouse (knob);

        // Hover comes from a synthetic enter. A press also needs the enter first, so pressed cases
        // get both.
        if (c.mouse != idle)
            knob.mouseEnter (mouse.event ({1, 1}, {}));
        if (c.mouse == pressed)
            mouse.press ({1, 1});

        // updateSprite is called explicitly so the column and row are computed before they are
        // read.
        knob.updateSprite();
        EXPECT_EQ (knob.spriteColumn, c.column) << c.why;
        EXPECT_EQ (knob.spriteRow, c.row) << c.why;

        for (int variant = 0; variant < 2; ++variant)
        {
            // Each density gets its own snapshot. Its centre pixel must be the frame code of that
            // column, row and variant, with no error magenta anywhere.
            const auto snapshot = snapshotAt (knob, float (variant + 1));
            EXPECT_EQ (snapshot.getWidth(), knob.getWidth() * (variant + 1));
            EXPECT_EQ (snapshot.getPixelAt (snapshot.getWidth() / 2, snapshot.getHeight() / 2),
                       frameCode (c.column, c.row, variant))
                << c.why << " at " << variant + 1 << "x";
            EXPECT_FALSE (hasOpaqueMagenta (snapshot)) << c.why;
        }

        // The press is released before the knob goes out of scope.
        if (c.mouse == pressed)
            mouse.release ({1, 1});
    }
}

namespace
{
/** The vertical fader geometry of a module's amount fader. */
void makeFader (SpriteVerticalSlider& fader)
{
    // A 120 x 212 fader with a rail from 4 to 208 and a 104 x 46 thumb. resized() derives the
    // slider area from these fields, so it must be called after they are set.
    fader.setBounds (0, 0, 120, 212);
    fader.railStart = 4;
    fader.railEnd = 208;
    fader.thumbWidth = 104;
    fader.thumbHeight = 46;
    fader.resized();
}
} // namespace

TEST (SpriteLinearSlider, theThumbTravelsTheRailAndFollowsTheMouseOneToOne)
{
    UiFixture fixture;
    juce::RangedAudioParameter& mix = *fixture.product->mix;
    // The parameter starts at 0, so the first undo entry below comes from the drag alone.
    mix.setValueNotifyingHost (0.0f);
    SpriteVerticalSlider fader;
    makeFader (fader);
    fader.setParameter (&mix, &fixture.undo);

    // Slider area: from railStart + thumbHeight / 2 over (railEnd - railStart) - 2 x (thumbHeight / 2).
    const float top = 4 + 46 / 2, travel = (208 - 4) - 2 * (46 / 2);
    // With these numbers, top is 27 and travel is 158.
    EXPECT_EQ (fader.getSliderBounds(), juce::Rectangle<int> (0, (int)top, 120, (int)travel));

    for (double v : {0.0, 0.25, 1.0})
    {
        fader.setValue (v, juce::dontSendNotification);
        const auto thumb = fader.getThumbBounds();
        // Value 0 puts the centre at the bottom of the travel, 27 + 158 = 185. Value 1 puts it at
        // 27, and 0.25 at 27 + 118.5 = 145.5.
        EXPECT_FLOAT_EQ (thumb.getCentreY(), top + travel * (1.0f - (float)v)) << v;
        EXPECT_FLOAT_EQ (thumb.getWidth(), 104.0f);
        // The thumb is centred across the 120-pixel width.
        EXPECT_FLOAT_EQ (thumb.getCentreX(), 60.0f);
    }

    fader.setValue (0.0, juce::dontSendNotification);
    Mouse mouse (fader);
    const auto start = fader.getThumbBounds().getCentre();
    mouse.press (start);
    // Dragging 79 pixels up from the thumb at 0 gives 0.5, since the mouse moves the value one
    // pixel per pixel of travel.
    mouse.drag (start.translated (0, -travel / 2));
    EXPECT_NEAR (mix.getValue(), 0.5f, 1e-6f) << "half the travel is half the range";
    mouse.drag (start.translated (0, -travel));
    mouse.release (start.translated (0, -travel));
    EXPECT_NEAR (mix.getValue(), 1.0f, 1e-6f) << travel << " pixels sweep the full range";
    // Both drags and the release form one undo step.
    EXPECT_EQ (fixture.manager().getUndoDescriptions(), juce::StringArray ({"Slider change Mix"}));
}

TEST (SpriteLinearSlider, aPressOutsideTheThumbStartsNothingAndItsDragAndReleaseAreIgnored)
{
    UiFixture fixture;
    juce::RangedAudioParameter& mix = *fixture.product->mix;
    mix.setValueNotifyingHost (0.5f);
    SpriteVerticalSlider fader;
    makeFader (fader);
    fader.setParameter (&mix, &fixture.undo);
    Mouse mouse (fader);

    // A first drag on the thumb leaves the library's slider ready to drag.
    const auto thumb = fader.getThumbBounds().getCentre();
    mouse.press (thumb);
    mouse.drag (thumb.translated (0, -10));
    mouse.release (thumb.translated (0, -10));
    // The history is cleared, the value noted and the counter built only now. What follows is then
    // judged on the press outside the thumb alone.
    fixture.manager().clearUndoHistory();
    const auto before = mix.getValue();
    GestureCounter gestures (mix);

    // At 0.5 the thumb centres at 27 + 79 = 106 and spans 83 to 129. The point at y 200 lies
    // inside the fader but below the thumb.
    const juce::Point<float> onRail (60.0f, 200.0f);
    ASSERT_FALSE (fader.getThumbBounds().contains (onRail));
    mouse.press (onRail);
    mouse.drag (onRail.translated (0, -80));
    // A double-click off the thumb must not reset either.
    mouse.doubleClick (onRail);
    mouse.release (onRail.translated (0, -80));

    EXPECT_FLOAT_EQ (mix.getValue(), before);
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_EQ (gestures.ends, 0);
    EXPECT_FALSE (fixture.manager().canUndo());
}

TEST (SpriteLinearSlider, withThumbOnlyHitTestAPressBesideTheThumbFallsThrough)
{
    juce::Component parent;
    parent.setSize (200, 300);
    parent.setVisible (true);
    SpriteVerticalSlider fader;
    parent.addAndMakeVisible (fader);
    makeFader (fader);
    fader.thumbOnlyHitTest = true;
    // At value 1 the thumb centres at y 27, spanning 4 to 50 high and 8 to 112 wide.
    fader.setValue (1.0, juce::dontSendNotification);

    const auto thumb = fader.getThumbBounds();
    EXPECT_EQ (parent.getComponentAt (thumb.getCentre().toInt()), &fader);
    // At y 55, just below the thumb, the point belongs to the parent although it lies inside the
    // fader's bounds.
    EXPECT_EQ (parent.getComponentAt (60, (int)thumb.getBottom() + 5), &parent) << "below the thumb";
    EXPECT_EQ (parent.getComponentAt ((int)thumb.getX(), (int)thumb.getY()), &fader) << "top-left edge inclusive";
    // getRight() is the first column past the thumb, so that point falls through to the parent.
    EXPECT_EQ (parent.getComponentAt ((int)thumb.getRight(), (int)thumb.getCentreY()), &parent)
        << "right edge exclusive";
}

TEST (SpriteLinearSlider, horizontalGeometryRunsFromTheLeft)
{
    SpriteHorizontalSlider fader;
    fader.setBounds (0, 0, 300, 30);
    fader.thumbWidth = 20;
    fader.thumbHeight = 30;
    fader.railStart = 10;
    fader.resized();

    // No rail end: the rail runs from 10 for the component's width.
    EXPECT_EQ (fader.getSliderBounds(), juce::Rectangle<int> (10 + 10, 0, 300 - 2 * 10, 30));
    fader.setValue (0.0, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (fader.getThumbBounds().getCentreX(), 20.0f);
    fader.setValue (1.0, juce::dontSendNotification);
    // Value 1 puts the thumb centre at 300, the component's right edge.
    EXPECT_FLOAT_EQ (fader.getThumbBounds().getCentreX(), 20.0f + 280.0f);
    // The thumb size is its width, the extent along a horizontal fader's travel.
    EXPECT_EQ (fader.getThumbSize(), 20);
}

TEST (SpriteLinearSlider, aThumbSpanningTheSliderGrowsWithItsCrossSizeAndItsTravelByHalfOfThatAtEachEnd)
{
    // A 31 x 17 thumb travelling 0 to 109: grown by g = cross size - 31 (vertical) or - 17
    // (horizontal), travel from -(g / 2) to 109 + g / 2, halves rounded toward zero. The mouse then
    // sweeps the travel (from 0 at the least) less a thumb.
    struct Case
    {
        bool vertical;
        int width, height;
        int travelStart, travelEnd, thumbWidth, thumbHeight, dragPixels;
        const char* why;
    };
    // First case: g = 45 - 31 = 14, so the thumb grows to 45 x 31 and the travel to -7..116. The
    // narrower case has g = -1. Halving -1 toward zero gives 0, so the travel stays at 0..109
    // while the thumb shrinks to 30 x 16. The horizontal case has g = 27 - 17 = 10, giving 41 x 27
    // and -5..114.
    const Case cases[] = {
        {true, 45, 110, -7, 116, 45, 31, 86, "a 45-px sheet"},
        {true, 31, 110, 0, 109, 31, 17, 93, "as wide as the thumb: unchanged"},
        {true, 32, 110, 0, 109, 32, 18, 91, "one pixel wider: the travel keeps both ends"},
        {true, 30, 110, 0, 109, 30, 16, 93, "narrower: the thumb shrinks, the travel stays"},
        {false, 110, 27, -5, 114, 41, 27, 74, "horizontal: grown by the height beyond the thumb's"},
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<SpriteLinearSlider> slider;
        if (c.vertical)
            slider = std::make_unique<SpriteVerticalSlider>();
        else
            slider = std::make_unique<SpriteHorizontalSlider>();
        // The bounds must be set first, since the spanning call takes the cross size from them.
        slider->setBounds (0, 0, c.width, c.height);
        slider->setThumbSpanningSlider (109, 31, 17);

        EXPECT_EQ (slider->railStart, c.travelStart) << c.why;
        EXPECT_EQ (slider->railEnd, c.travelEnd) << c.why;
        EXPECT_EQ (slider->thumbWidth, c.thumbWidth) << c.why;
        EXPECT_EQ (slider->thumbHeight, c.thumbHeight) << c.why;
        // The drag sensitivity changes only when the layout is rerun, so it shows the call laid
        // the slider out again.
        EXPECT_EQ (slider->getMouseDragSensitivity(), c.dragPixels) << c.why << ": laid out again";
    }
}

} // namespace slider_tests
