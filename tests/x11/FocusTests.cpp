// Keyboard focus on a real X server: the text field's focused state, typed text applied once when
// focus leaves by Return, by a click on another field or to another program's window, the value
// bubble staying while its text has focus, and the read-out closing its text field.

#include "ui/DraggableParamValue.h"
#include "ui/UiTestSupport.h"
#include "ui/ValueEditor.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

namespace focus_tests
{

using namespace testing_support;

namespace
{
const GraphicsResource::SpriteSheetRow noRows[] = {{nullptr, {}}};

/** A window holding the control under test, with a plain text field beside it to click into. */
struct FocusScene
{
    FocusScene()
    {
        root.setComponentID ("root");
        elsewhere.setComponentID ("elsewhere");
        elsewhere.setBounds (200, 150, 80, 20);
        root.addAndMakeVisible (elsewhere);
    }

    /** Shows the window (away from the pointer, which the server starts at the screen's centre). */
    void show()
    {
        window = std::make_unique<TestWindow> (root, juce::Rectangle<int> (60, 60, 300, 200));
        mouse = std::make_unique<PeerMouse> (root);
    }

    juce::ComponentPeer& peer() { return window->peer(); }

    ScopedGraphics graphics{{{"value-editor.png", pngBytes (codedSheet (1, 1, 51, 32, 0))}}, noRows};
    UiFixture fixture;
    juce::Component root;
    juce::TextEditor elsewhere;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<PeerMouse> mouse;
};

/** The ways keyboard focus leaves a text field; each must apply the typed text. */
struct FocusExit
{
    const char* how;
    void (*leave) (FocusScene&, juce::Component& field);
};

const FocusExit focusExits[] = {
    {"Return",
     [] (FocusScene& s, juce::Component&) { pressKey (s.peer(), juce::KeyPress (juce::KeyPress::returnKey)); }},
    {"a click on another field",
     [] (FocusScene& s, juce::Component&) { s.mouse->click (s.elsewhere.getBounds().getCentre().toFloat()); }},
    {"another program's window taking the focus",
     [] (FocusScene&, juce::Component& field)
     {
         const ForeignWindowWithFocus other;
         pumpUntilX ([&] { return !field.hasKeyboardFocus (true); }, "the focus to leave for another window");
     }},
};

// The gain parameter's plain range is -24 to 24 dB, linear.
float gainToNormalised (float decibels) { return (decibels + 24.0f) / 48.0f; }

constexpr float alphaTolerance = 0.5f / 255.0f; // a component keeps its opacity as one byte

/** Selects all of the focused field's text with the keyboard, then types the new text. */
void retype (FocusScene& scene, const juce::String& text)
{
    pressKey (scene.peer(), juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    typeIntoFocused (scene.peer(), text);
}
} // namespace

TEST (EditableParamValueFocus, isInStateTwoWhileFocusedAndAppliesTypedTextOnceWhenFocusLeaves)
{
    for (const auto& exit : focusExits)
    {
        SCOPED_TRACE (exit.how);
        FocusScene scene;
        juce::RangedAudioParameter& gain = *scene.fixture.product->gain;
        EditableParamValue field;
        field.setComponentID ("field");
        field.setBounds (20, 20, 60, 18);
        scene.root.addAndMakeVisible (field);
        field.setParameter (&gain, &scene.fixture.undo);
        const float alphas[] = {0.75f, 0.85f, 0.95f, 0.6f};
        for (int state = 0; state < 4; ++state)
            field.setStateAlpha (state, alphas[state]);
        scene.show();

        ASSERT_TRUE (focusOn (field));
        EXPECT_EQ (field.currentState, EditableParamValue::keyboardFocus);
        EXPECT_NEAR (field.getAlpha(), alphas[EditableParamValue::keyboardFocus], alphaTolerance);
        EXPECT_TRUE (field.getHighlightedRegion().isEmpty()) << "focusing the field selects nothing";

        retype (scene, "6.5");
        EXPECT_EQ (field.getText(), "6.5");
        EXPECT_FALSE (scene.fixture.manager().canUndo()) << "nothing applies while typing";

        exit.leave (scene, field);
        ASSERT_TRUE (pumpUntilX ([&] { return !field.hasKeyboardFocus (false); }, "the field to lose focus"));

        EXPECT_NEAR (gain.getValue(), gainToNormalised (6.5f), 1e-6f);
        EXPECT_EQ (scene.fixture.manager().getUndoDescriptions(),
                   juce::StringArray ({"EditableParamValue change Input Gain"}));
        EXPECT_EQ (field.getText(), "6.5dB") << "the field shows the applied value";
        EXPECT_EQ (field.currentState, EditableParamValue::normal);
        EXPECT_NEAR (field.getAlpha(), alphas[EditableParamValue::normal], alphaTolerance);

        scene.fixture.manager().undo();
        EXPECT_EQ (gain.getValue(), gainToNormalised (0.0f)) << "undo restores the previous value exactly";
    }
}

TEST (ValueEditorFocus, staysWhileItsTextHasFocusAndRestartsTheHideDelayWhenFocusLeaves)
{
    for (const auto& exit : focusExits)
    {
        SCOPED_TRACE (exit.how);
        FocusScene scene;
        juce::RangedAudioParameter& gain = *scene.fixture.product->gain;
        ValueEditor bubble;
        bubble.setTopLeftPosition (20, 20);
        scene.root.addChildComponent (bubble);
        bubble.editableParamValue.setParameter (&gain, &scene.fixture.undo);
        scene.show();

        bubble.show();
        bubble.startTimer (ValueEditor::hideDelayMs); // the control's release
        ASSERT_TRUE (focusOn (bubble.editableParamValue));
        EXPECT_FALSE (bubble.isTimerRunning()) << "focus on its text stops the hide delay";

        bubble.timerCallback(); // a hide delay that was already due
        EXPECT_TRUE (bubble.isVisible()) << "the bubble stays while the user types";

        retype (scene, "-12");
        exit.leave (scene, bubble.editableParamValue);
        ASSERT_TRUE (pumpUntilX ([&] { return !bubble.hasKeyboardFocus (true); }, "the bubble to lose focus"));

        EXPECT_TRUE (bubble.isTimerRunning()) << "focus leaving restarts the hide delay";
        EXPECT_EQ (bubble.getTimerInterval(), ValueEditor::hideDelayMs);
        EXPECT_NEAR (gain.getValue(), gainToNormalised (-12.0f), 1e-6f);
        EXPECT_EQ (scene.fixture.manager().getUndoDescriptions(),
                   juce::StringArray ({"EditableParamValue change Input Gain"}));

        bubble.timerCallback();
        EXPECT_FALSE (bubble.isVisible()) << "hidden when the restarted delay has passed";
    }
}

TEST (DraggableParamValueFocus, closesItsTextFieldWhenFocusLeavesAfterApplyingTheText)
{
    for (const auto& exit : focusExits)
    {
        SCOPED_TRACE (exit.how);
        FocusScene scene;
        juce::RangedAudioParameter& gain = *scene.fixture.product->gain;
        gain.setValueNotifyingHost (gainToNormalised (3.0f));
        DraggableParamValue readOut;
        readOut.setBounds (20, 20, 60, 20);
        scene.root.addAndMakeVisible (readOut);
        readOut.setParameter (&gain, &scene.fixture.undo);
        scene.show();

        scene.mouse->doubleClick (readOut.getBounds().getCentre().toFloat());
        ASSERT_TRUE (pumpUntilX ([&] { return readOut.textEditor.hasKeyboardFocus (false); },
                                 "the read-out's text field to take focus"));
        EXPECT_TRUE (readOut.textEditor.isVisible());
        EXPECT_EQ (readOut.textEditor.getHighlightedText(), "3.0dB") << "a double-click selects the whole text";

        typeIntoFocused (scene.peer(), "-6");
        exit.leave (scene, readOut.textEditor);
        ASSERT_TRUE (pumpUntilX ([&] { return !readOut.hasKeyboardFocus (true); }, "the read-out to lose focus"));

        EXPECT_FALSE (readOut.textEditor.isVisible()) << "the read-out paints again";
        EXPECT_NEAR (gain.getValue(), gainToNormalised (-6.0f), 1e-6f);
        EXPECT_EQ (scene.fixture.manager().getUndoDescriptions(),
                   juce::StringArray ({"EditableParamValue change Input Gain"}));
    }
}

} // namespace focus_tests
