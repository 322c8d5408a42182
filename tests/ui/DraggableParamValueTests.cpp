// The draggable read-out: its text and colours per state, typing after a double-click, and its fonts.

#include "ui/DraggableParamValue.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace draggable_param_value_tests
{

using namespace testing_support;

namespace
{
// Builds a left-button event at (5, 5) on c, with c as both the event and the originating
// component, both times set to now and the given click count, so that handlers can be called
// directly without a real mouse.
juce::MouseEvent eventOn (juce::Component& c, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {5, 5},
                             juce::ModifierKeys::leftButtonModifier, 0, 0, 0, 0, 0, &c, &c, now, {5, 5}, now, clicks,
                             false);
}
} // namespace

TEST (DraggableParamValue, opensATextFieldOnDoubleClickWithoutResettingAndClosesItOnReturn)
{
    UiFixture fixture;
    juce::RangedAudioParameter& gain = *fixture.product->gain;
    gain.setValueNotifyingHost (gain.convertTo0to1 (3.0f));
    juce::Component parent;
    parent.setSize (200, 100);
    parent.setVisible (true);
    DraggableParamValue readOut;
    parent.addAndMakeVisible (readOut);
    readOut.setBounds (10, 10, 60, 20);
    readOut.setParameter (&gain, &fixture.undo);

    // The editor is laid over the read-out from its left edge and is two pixels wider than the
    // 60-pixel bounds, which gives 62 by 20.
    EXPECT_EQ (readOut.textEditor.getBounds(), juce::Rectangle<int> (0, 0, 62, 20))
        << "two pixels wider, from the left edge";
    EXPECT_FALSE (readOut.textEditor.isVisible());

    // The handler is called directly with a two-click event. The editor must open and show the
    // current value in the parameter's own text form.
    readOut.mouseDoubleClick (eventOn (readOut, 2));
    EXPECT_TRUE (readOut.textEditor.isVisible());
    EXPECT_FLOAT_EQ (gain.convertFrom0to1 (gain.getValue()), 3.0f) << "a double-click does not reset";
    EXPECT_EQ (readOut.textEditor.getText(), "3.0dB");

    // Entering the value the parameter already holds (3 dB) must go through without leaving an
    // undo step.
    readOut.textEditor.setText ("3.0", false);
    readOut.textEditor.returnPressed();
    EXPECT_FALSE (fixture.manager().canUndo()) << "the same value adds no undo step";

    // A new value is applied and recorded as exactly one undo step named after the parameter.
    readOut.textEditor.setText ("-6", false);
    readOut.textEditor.returnPressed();
    EXPECT_FLOAT_EQ (gain.convertFrom0to1 (gain.getValue()), -6.0f);
    EXPECT_EQ (fixture.manager().getUndoDescriptions(), juce::StringArray ({"EditableParamValue change Input Gain"}));

    readOut.setEnabled (false);
    // The editor is hidden first, so the next check passes only if the disabled read-out leaves it
    // closed.
    readOut.textEditor.setVisible (false);
    readOut.mouseDoubleClick (eventOn (readOut, 2));
    EXPECT_FALSE (readOut.textEditor.isVisible()) << "a disabled read-out ignores the double-click";
}

TEST (DraggableParamValue, drawsInTheColourOfItsStateAndNothingWhileTyping)
{
    UiFixture fixture;
    DraggableParamValue readOut;
    readOut.setBounds (0, 0, 80, 20);
    const auto red = juce::Colour (0xffff0000), green = juce::Colour (0xff00ff00), blue = juce::Colour (0xff0000ff),
               grey = juce::Colour (0xff808080);
    readOut.setTextColours (red, green, blue, grey);

    // Collects the distinct fully opaque colours of a snapshot at scale 1. Anti-aliased edge
    // pixels are partly transparent and are left out, so only the solid text colour counts.
    const auto inks = [&]
    {
        const auto image = snapshotAt (readOut, 1.0f);
        juce::Array<juce::Colour> colours;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (auto c = image.getPixelAt (x, y); c.getAlpha() == 255)
                    colours.addIfNotAlreadyThere (c);
        return colours;
    };

    EXPECT_TRUE (inks().isEmpty()) << "unbound: blank";
    readOut.setParameter (fixture.product->gain, &fixture.undo);
    EXPECT_TRUE (inks().contains (red)) << "normal";

    // Pressing puts the read-out in its down state, which draws in the third colour given to
    // setTextColours.
    readOut.mouseDown (eventOn (readOut));
    EXPECT_EQ (readOut.getState(), DraggableParamValue::downState);
    EXPECT_TRUE (inks().contains (blue)) << "while the button is held";
    readOut.mouseUp (eventOn (readOut));

    readOut.setEnabled (false);
    EXPECT_TRUE (inks().contains (grey)) << "disabled";
    readOut.setEnabled (true);

    readOut.textEditor.setVisible (true);
    // A visible but fully transparent editor adds no opaque pixels, so any ink found here would
    // have to come from the read-out itself.
    readOut.textEditor.setAlpha (0.0f);
    EXPECT_TRUE (inks().isEmpty()) << "the read-out draws nothing under its open text field";
}

TEST (DraggableParamValue, setFontKeepsLabelAndValueTogetherUnlessTheLabelHasItsOwn)
{
    DraggableParamValue readOut;
    // After the first call the label and value share one font, so the second call moves both to 11
    // points. A label font set apart, as below, no longer equals the value font and is left alone.
    readOut.setFont (readOut.valueFont.withPointHeight (10.0f));
    readOut.setFont (readOut.valueFont.withPointHeight (11.0f));
    EXPECT_EQ (readOut.labelFont, readOut.valueFont);
    EXPECT_EQ (readOut.textEditor.getFont(), readOut.valueFont);

    readOut.labelFont = readOut.valueFont.withPointHeight (8.0f);
    readOut.setFont (readOut.valueFont.withPointHeight (12.0f));
    EXPECT_NE (readOut.labelFont, readOut.valueFont) << "a label given its own font keeps it";
}

} // namespace draggable_param_value_tests
