// Typing values: the parameter-bound text field, the value bubble around it, and the look-and-feel
// that draws what stock components still draw.

#include "ui/DulpLookAndFeel.h"
#include "ui/SpriteSlider.h"
#include "ui/UiTestSupport.h"
#include "ui/ValueEditor.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace value_editing_tests
{

using namespace testing_support;

namespace
{
// The normal and large bubble images, each at 1x and 2x: 51 by 32 and 63 by 32 units. The last
// argument to codedSheet differs between each 1x and @2x file, so a snapshot's pixel shows which
// of the two was drawn.
std::vector<std::pair<std::string, std::string>> bubbleFiles()
{
    return {
        {"value-editor.png", pngBytes (codedSheet (1, 1, 51, 32, 0))},
        {"value-editor@2x.png", pngBytes (codedSheet (1, 1, 51, 32, 1))},
        {"value-editor-large.png", pngBytes (codedSheet (1, 1, 63, 32, 0))},
        {"value-editor-large@2x.png", pngBytes (codedSheet (1, 1, 63, 32, 1))},
    };
}

// Passed as the sprite-sheet rows of every ScopedGraphics in this file; its single entry has a
// null name and an empty row.
const GraphicsResource::SpriteSheetRow noRows[] = {{nullptr, {}}};
} // namespace

// The gain is set to -3 dB before the field exists, so binding alone must produce the text; before
// binding the field shows nothing.
TEST (EditableParamValue, showsValueAndUnitAsTheOwnerAsks)
{
    UiFixture fixture;
    auto& gain = *fixture.product->gain;
    gain.setValueNotifyingHost (gain.convertTo0to1 (-3.0f));
    EditableParamValue field;
    EXPECT_EQ (field.getText(), "") << "unbound";
    field.setParameter (&gain, &fixture.undo);
    EXPECT_EQ (field.getControlParameter(), &gain);

    struct Case
    {
        bool showLabel, space;
        const char* text;
    };
    // The label flag decides whether "dB" appears at all; the space flag matters only with the
    // label, so the third case still reads "-3.0" with the space set.
    for (const auto& c : {Case{true, false, "-3.0dB"}, Case{true, true, "-3.0 dB"}, Case{false, true, "-3.0"}})
    {
        field.showLabel = c.showLabel;
        field.spaceBeforeLabel = c.space;
        // The text is rebuilt here after both flags change and before it is read.
        field.updateText();
        EXPECT_EQ (field.getText(), c.text);
    }
}

// Committing typed text goes through the bound undo manager as one named step, and a value equal
// to the current one records nothing.
TEST (EditableParamValue, typedTextIsOneNamedUndoStepAndTheCurrentValueNone)
{
    UiFixture fixture;
    juce::RangedAudioParameter& gain = *fixture.product->gain;
    EditableParamValue field;
    field.setParameter (&gain, &fixture.undo);
    const auto before = gain.getValue();

    // The gain starts at 0 dB here, so "0.0" matches the value in force.
    field.setText ("0.0", false);
    field.returnPressed();
    EXPECT_FALSE (fixture.manager().canUndo()) << "the current value makes no step";
    EXPECT_EQ (field.getText(), "0.0dB") << "and the field shows the value as the parameter writes it";

    field.setText ("6", false);
    field.returnPressed();
    EXPECT_FLOAT_EQ (gain.getValue(), gain.convertTo0to1 (6.0f));
    // The step's name is "EditableParamValue change " followed by the parameter's name.
    EXPECT_EQ (fixture.manager().getUndoDescriptions(), juce::StringArray ({"EditableParamValue change Input Gain"}));
    EXPECT_EQ (field.getText(), "6.0dB");

    fixture.manager().undo();
    // This is an exact float comparison: undo must give back the stored normalised value, not one
    // rebuilt from its text.
    EXPECT_EQ (gain.getValue(), before) << "undo restores the normalised value exactly";

    // With no parameter bound, Return commits nothing and the field stays empty.
    EditableParamValue unbound;
    unbound.returnPressed();
    EXPECT_EQ (unbound.getText(), "");
}

// Every typed text is committed twice, once by Return and once by focus loss. Text that yields no
// number leaves +8.8 dB untouched, and the field shows the value again afterwards.
TEST (EditableParamValue, aTextWithoutANumberKeepsTheValueAndEveryTextEndsShowingTheValue)
{
    struct Case
    {
        const char* typed;
        float expected; // decibels after Return or focus loss
        const char* why;
    };

    // From +8.8 dB, whose text reads as none of these.
    const Case cases[] = {
        {"abc", 8.8f, "letters keep the value"},
        {"", 8.8f, "a cleared field keeps the value"},
        {".", 8.8f, "a point keeps the value"},
        {"-", 8.8f, "a minus keeps the value"},
        {"e5", 8.8f, "an exponent alone keeps the value"},
        {"dB", 8.8f, "a unit alone keeps the value"},
        {"5,5", 5.5f, "a decimal comma is a point"},
        {"-3,25 dB", -3.25f, "with a sign and the unit"},
        {"8.8", 8.8f, "the value in force"},
        {"0", 0.0f, "zero typed is zero"},
    };

    for (const auto byFocusLoss : {false, true})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.why) + " (\"" + c.typed + "\")" +
                          (byFocusLoss ? ", focus lost" : ", Return"));
            // A fresh fixture per case keeps the undo history empty, so canUndo reflects only this
            // one commit.
            UiFixture fixture;
            juce::RangedAudioParameter& gain = *fixture.product->gain;
            gain.setValueNotifyingHost (gain.convertTo0to1 (8.8f));
            EditableParamValue field;
            field.setParameter (&gain, &fixture.undo);

            field.setText (c.typed, false);
            if (byFocusLoss)
                field.focusLost (juce::Component::focusChangedByMouseClick);
            else
                field.returnPressed();

            EXPECT_NEAR (gain.convertFrom0to1 (gain.getValue()), c.expected, 1.0e-5f);
            // For example, "5,5" commits 5.5 dB, which differs from 8.8, so one step exists; "abc"
            // keeps 8.8 and leaves no step.
            EXPECT_EQ (fixture.manager().canUndo(), c.expected != 8.8f) << "a step only for a new value";
            // The expected text is the parameter's own text plus "dB" with no space, which is the
            // field's default format seen in the earlier test.
            EXPECT_EQ (field.getText(), gain.getCurrentValueAsText() + "dB") << "the field shows the value in force";
        }
    }
}

// A change made on another thread only flags the field for a refresh. The text changes on the
// shared tick, and a field deleted before that tick is never touched.
TEST (EditableParamValue, followsChangesFromOtherThreadsAndDropsRefreshesForDeletedFields)
{
    UiFixture fixture;
    juce::RangedAudioParameter& gain = *fixture.product->gain;
    EditableParamValue field;
    field.setParameter (&gain, &fixture.undo);
    field.setText ("typing", false);

    // The message loop stays still meanwhile: its shared tick may well refresh the field while it
    // turns, which is right, but then this would not show what the other thread touched.
    std::thread other ([&] { gain.setValueNotifyingHost (gain.convertTo0to1 (12.0f)); });
    // After the join, the parameter already holds +12 dB, but the field must still show the
    // half-typed text.
    other.join();
    EXPECT_EQ (field.getText(), "typing") << "nothing is touched off the message thread";
    // Here the flagged refresh runs on this thread and replaces the typed text with the new value.
    runSharedTick();
    EXPECT_EQ (field.getText(), "12.0dB");

    {
        // This second field is bound to the same gain, so the worker's change flags it too. It is
        // then destroyed before any tick can run.
        auto doomed = std::make_unique<EditableParamValue>();
        doomed->setParameter (&gain, &fixture.undo);
        // The worker never needs the message thread, so joining it cannot deadlock; its refresh waits
        // for a tick until the field is gone.
        std::thread worker ([&] { gain.setValueNotifyingHost (gain.convertTo0to1 (1.0f)); });
        worker.join();
        doomed.reset();
    }

    runSharedTick(); // a refresh flagged for the deleted field went with it
    // The surviving field still receives the worker's +1 dB.
    EXPECT_EQ (field.getText(), "1.0dB");
}

TEST (EditableParamValue, aDisabledParentWinsOverEveryOtherState)
{
    juce::Component parent;
    EditableParamValue field;
    parent.addAndMakeVisible (field);
    // Each state has its own alpha. The tolerance of 1/255 allows for the component storing alpha
    // in 8 bits.
    field.setStateAlpha (EditableParamValue::disabled, 0.25f);
    field.setStateAlpha (EditableParamValue::normal, 0.75f);
    EXPECT_EQ (field.currentState, EditableParamValue::normal);
    EXPECT_NEAR (field.getAlpha(), 0.75f, 1.0f / 255);

    // Disabling only the parent is enough, because a child counts as disabled when any parent is
    // disabled. The disabled alpha then replaces the normal one.
    parent.setEnabled (false);
    EXPECT_EQ (field.currentState, EditableParamValue::disabled);
    EXPECT_NEAR (field.getAlpha(), 0.25f, 1.0f / 255);
}

TEST (ValueEditor, takesItsImagesSizeAndPlacesTheTextByTheImagesOffset)
{
    ScopedGraphics graphics (bubbleFiles(), noRows);
    // The offset table is static and shared. It is cleared here and again at the end so that
    // offsets from other tests cannot shift these bounds.
    ValueEditor::s_textPositionAdjustmentByResourceName.clear();

    // This bubble takes the large image before its offset exists, so its text keeps the default
    // place.
    ValueEditor early;
    early.setImageResourceName ("value-editor-large");
    ValueEditor::setTextPositionAdjustmentForResourceName ("value-editor-large", 0, 3);

    ValueEditor bubble;
    EXPECT_FALSE (bubble.isVisible()) << "created hidden";
    EXPECT_EQ (bubble.getBounds().getWidth(), 51);
    EXPECT_EQ (bubble.getHeight(), 32);
    // With the default 51-wide image, the field starts at (4, 3) and is 51 - 10 = 41 wide; it
    // keeps a height of 18.
    EXPECT_EQ (bubble.editableParamValue.getBounds(), juce::Rectangle<int> (4, 3, 41, 18));

    bubble.setImageResourceName ("value-editor-large");
    EXPECT_EQ (bubble.getWidth(), 63);
    // With the 63-wide image, the width becomes 53. The registered offset (0, 3) moves the field
    // down from y 3 to y 6.
    EXPECT_EQ (bubble.editableParamValue.getBounds(), juce::Rectangle<int> (4, 6, 53, 18));
    EXPECT_EQ (early.editableParamValue.getBounds(), juce::Rectangle<int> (4, 3, 53, 18))
        << "an image set before its offset keeps the old place";

    bubble.setVisible (true);
    // A snapshot at scale 2 draws the @2x file, whose coded pixel carries the 2x code.
    EXPECT_EQ (snapshotAt (bubble, 2.0f).getPixelAt (1, 1), frameCode (0, 0, 1)) << "the 2x image on a dense display";
    ValueEditor::s_textPositionAdjustmentByResourceName.clear();
}

TEST (ValueEditor, showsOnAPressAndHidesOnlyAfterTheDelayUnlessTyping)
{
    ScopedGraphics graphics (bubbleFiles(), noRows);
    juce::Component parent;
    parent.setSize (200, 200);
    ValueEditor bubble;
    parent.addChildComponent (bubble);

    bubble.show();
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_TRUE (juce::Desktop::getInstance().getAnimator().isAnimating (&bubble)) << "fading in";
    const auto alphaWhileFading = bubble.getAlpha();
    // If show restarted the fade, alpha would drop back; an unchanged alpha shows the fade-in
    // continued.
    bubble.show();
    EXPECT_EQ (bubble.getAlpha(), alphaWhileFading) << "a second press does not restart the fade-in";

    // The timer is started by hand to stand for a pending hide after a release.
    bubble.startTimer (ValueEditor::hideDelayMs);
    bubble.show();
    EXPECT_FALSE (bubble.isTimerRunning()) << "a press within the delay keeps the bubble";

    bubble.startTimer (ValueEditor::hideDelayMs);
    // Calling the callback directly stands for the delay running out. It both hides the bubble and
    // stops the timer.
    bubble.timerCallback();
    EXPECT_FALSE (bubble.isVisible()) << "hidden when the delay has passed";
    EXPECT_FALSE (bubble.isTimerRunning());
}

TEST (DulpSlider, itsBubbleIsASiblingThatFollowsTheBindingAndThePress)
{
    ScopedGraphics graphics (bubbleFiles(), noRows);
    UiFixture fixture;
    juce::Component parent;
    parent.setSize (300, 300);
    SpriteKnob knob;
    knob.setBounds (10, 10, 40, 40);
    // The bubble is requested before the knob has a parent. Yet it ends up as the knob's sibling
    // at (60, 20), in parent coordinates, with the image's 51 by 32 size.
    knob.addValueEditor (60, 20, "value-editor");
    parent.addAndMakeVisible (knob);

    ASSERT_NE (knob.valueEditor, nullptr);
    EXPECT_EQ (knob.valueEditor->getParentComponent(), &parent);
    EXPECT_EQ (knob.valueEditor->getBounds(), juce::Rectangle<int> (60, 20, 51, 32));
    EXPECT_FALSE (knob.valueEditor->isVisible());

    // Rebinding the knob also rebinds its bubble's field, so the bubble follows the latest
    // binding.
    knob.setParameter (fixture.product->gain, &fixture.undo);
    EXPECT_EQ (knob.valueEditor->getControlParameter(), fixture.product->gain) << "binding moves the bubble's text";
    knob.setParameter (fixture.product->amount, &fixture.undo);
    EXPECT_EQ (knob.valueEditor->getControlParameter(), fixture.product->amount);

    const auto now = juce::Time::getCurrentTime();
    // This is a synthetic left-button press at (5, 5) inside the knob, delivered straight to its
    // mouse handlers.
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), {5, 5},
                                  juce::ModifierKeys::leftButtonModifier, 0, 0, 0, 0, 0, &knob, &knob, now, {5, 5}, now,
                                  1, false);
    knob.mouseDown (press);
    EXPECT_TRUE (knob.valueEditor->isVisible());
    knob.mouseUp (press.withNewPosition (juce::Point<float> (5, 5)));
    EXPECT_TRUE (knob.valueEditor->isTimerRunning()) << "the release starts the hide delay";
}

TEST (DulpLookAndFeel, drawsNoFieldFrameWhenTransparentAndGivesToolkitSlidersTheirOwnGeometry)
{
    DulpLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.findColour (DulpLookAndFeel::meterColourId), juce::Colour (0xffa5deff));

    juce::Slider stock (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    stock.setSize (100, 30);
    // A stock slider's thumb radius is 12 at height 30. At height 15 it follows the height, and
    // integer division gives 7.
    EXPECT_EQ (lookAndFeel.getSliderThumbRadius (stock), 12);
    stock.setSize (100, 15);
    EXPECT_EQ (lookAndFeel.getSliderThumbRadius (stock), 15 / 2);

    // A sprite fader reports its thumb height, 46, as the radius rather than half of it, and the
    // layout uses the fader's own slider bounds.
    SpriteVerticalSlider fader;
    fader.setBounds (0, 0, 120, 212);
    fader.railStart = 4;
    fader.railEnd = 208;
    fader.thumbHeight = 46;
    EXPECT_EQ (lookAndFeel.getSliderThumbRadius (fader), 46);
    EXPECT_EQ (lookAndFeel.getSliderLayout (fader).sliderBounds, fader.getSliderBounds());

    // A transparent text field draws nothing; an opaque outline looks the same with and without focus.
    juce::TextEditor field;
    // With both colours transparent, neither call may leave any pixel with alpha. ASSERT_EQ stops
    // at the first failing pixel instead of reporting up to 800 failures.
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g (image);
        lookAndFeel.fillTextEditorBackground (g, 40, 20, field);
        lookAndFeel.drawTextEditorOutline (g, 40, 20, field);
    }
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);

    // A vertical scrollbar 10 wide: a 4-pixel thumb at x + 3, alpha 0x99 at rest, 0xd9 under the mouse.
    juce::ScrollBar bar (true);
    // A white thumb makes each pixel's alpha equal the drawing's own opacity.
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::white);
    for (bool over : {false, true})
    {
        juce::Image strip (juce::Image::ARGB, 10, 50, true);
        {
            juce::Graphics g (strip);
            // The thumb starts at 10 and is 20 long, so row 20 lies inside it. Columns 3 to 6 are
            // the thumb, so column 4 is inside, while 2 and 7 must stay empty.
            lookAndFeel.drawScrollbar (g, bar, 0, 0, 10, 50, true, 10, 20, over, false);
        }
        EXPECT_EQ (strip.getPixelAt (2, 20).getAlpha(), 0);
        EXPECT_EQ (strip.getPixelAt (7, 20).getAlpha(), 0);
        EXPECT_EQ (strip.getPixelAt (4, 20).getAlpha(), over ? 0xd9 : 0x99);
    }
}

} // namespace value_editing_tests
