/*
 * Shows a parameter's value as text painted by the slider itself and dragged like a knob, with an
 * EditableParamValue child kept hidden until a double-click opens it over the read-out. Mouse
 * enter, exit, down and up set two flags that getState turns into one of four text colours. The
 * read-out and its text field share the parameter, undo manager, font and justification, and the
 * field hides again once focus leaves the read-out and its children. While the field is visible
 * paint draws nothing, so the two texts never overlap.
 */
#include "ui/DraggableParamValue.h"

namespace
{
constexpr juce::uint32 entryAccent = 0xff44c7ff;
constexpr int textFieldExtraWidth = 2;

// Compares every font property used here, so that setFont can tell whether the label font still
// follows the value font.
bool sameFont (const juce::Font& a, const juce::Font& b)
{
    return a.getHeight() == b.getHeight() && a.getStyleFlags() == b.getStyleFlags() &&
           a.getHorizontalScale() == b.getHorizontalScale() && a.getExtraKerningFactor() == b.getExtraKerningFactor() &&
           a.getTypefaceName() == b.getTypefaceName() && a.getTypefaceStyle() == b.getTypefaceStyle();
}
} // namespace

DraggableParamValue::DraggableParamValue() : DulpSlider (juce::Slider::RotaryHorizontalVerticalDrag)
{
    // Both fonts start as the text field's own font, so the read-out and the field draw alike
    // until setFont is called.
    valueFont = textEditor.getFont();
    labelFont = valueFont;
    // Normal, over, down and disabled are white at alpha 0x99, 0xcc, 0xf2 and 0x66.
    setTextColours (
        juce::Colours::white.withAlpha ((juce::uint8)0x99), juce::Colours::white.withAlpha ((juce::uint8)0xcc),
        juce::Colours::white.withAlpha ((juce::uint8)0xf2), juce::Colours::white.withAlpha ((juce::uint8)0x66));
    textEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (entryAccent));
    textEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff000000));
    textEditor.setColour (juce::CaretComponent::caretColourId, juce::Colour (entryAccent));
    textEditor.setIndents (0, 0);
    setJustification (juce::Justification::centred);
    repaint();
    // Added hidden; mouseDoubleClick makes it visible.
    addChildComponent (textEditor);
}

DraggableParamValue::~DraggableParamValue()
{
    // Both parts let go of the parameter, so neither is left listening to it once the read-out is
    // destroyed.
    textEditor.setParameter (nullptr, nullptr);
    DulpSlider::setParameter (nullptr, nullptr);
}

void DraggableParamValue::setParameter (juce::RangedAudioParameter* parameterToUse,
                                        TargetedUndoManagerReference* undoManagerToUse)
{
    DulpSlider::setParameter (parameterToUse, undoManagerToUse);
    // The field edits the same parameter through the same undo manager as the drag.
    textEditor.setParameter (parameterToUse, undoManagerToUse);
}

void DraggableParamValue::setFont (const juce::Font& font)
{
    // The label font follows the value font only while the two are still equal; once a caller has
    // set labelFont apart, later calls leave it alone.
    if (sameFont (labelFont, valueFont))
        labelFont = font;

    valueFont = font;
    textEditor.setFont (font);
    repaint();
}

void DraggableParamValue::setTextColours (juce::Colour normalColour, juce::Colour overColour, juce::Colour downColour,
                                          juce::Colour disabledColour)
{
    stateColours[normalState] = normalColour;
    stateColours[overState] = overColour;
    stateColours[downState] = downColour;
    stateColours[disabledState] = disabledColour;
    // The field's typed text uses the pressed colour.
    textEditor.setColour (juce::TextEditor::textColourId, downColour);
}

void DraggableParamValue::setJustification (juce::Justification newJustification)
{
    justification = newJustification;
    textEditor.setJustification (newJustification);
    textEditor.repaint();
    repaint();
}

int DraggableParamValue::getState() const
{
    // Checked in priority order: a disabled read-out is disabled even while pressed, and a press
    // under the mouse gives downState, not overState.
    if (!isEnabled())
        return disabledState;
    if (mouseIsDown)
        return downState;
    if (mouseIsOver)
        return overState;
    return normalState;
}

void DraggableParamValue::mouseEnter (const juce::MouseEvent& e)
{
    DulpSlider::mouseEnter (e);
    mouseIsOver = true;
    repaint();
}

void DraggableParamValue::mouseExit (const juce::MouseEvent& e)
{
    DulpSlider::mouseExit (e);
    mouseIsOver = false;
    repaint();
}

void DraggableParamValue::mouseDown (const juce::MouseEvent& e)
{
    DulpSlider::mouseDown (e);
    mouseIsDown = true;
    repaint();
}

void DraggableParamValue::mouseUp (const juce::MouseEvent& e)
{
    DulpSlider::mouseUp (e);
    mouseIsDown = false;
    repaint();
}

void DraggableParamValue::mouseDoubleClick (const juce::MouseEvent&)
{
    // Opens the text entry instead of the slider's reset to the default.
    if (!isEnabled())
        return;

    textEditor.setVisible (true);
    textEditor.grabKeyboardFocus();
    // Selecting the whole text lets the first keystroke replace the shown value.
    textEditor.selectAll();
}

void DraggableParamValue::paint (juce::Graphics& g)
{
    if (parameter == nullptr || textEditor.isVisible())
        return;

    const auto colour = stateColours[getState()];
    juce::AttributedString text;
    text.setJustification (justification);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (0.0f);
    // The value text comes from the parameter at its current normalised value, up to 1000
    // characters; the unit label follows in its own font.
    text.append (parameter->getText (parameter->getValue(), 1000), valueFont, colour);

    if (showLabel)
        text.append ((spaceBeforeLabel ? " " : "") + parameter->getLabel(), labelFont, colour);

    juce::TextLayout layout;
    // The text wraps by word at the read-out's width and is laid out with no extra line spacing.
    layout.createLayout (text, (float)getWidth());
    layout.draw (g, getLocalBounds().toFloat());
}

void DraggableParamValue::focusOfChildComponentChanged (juce::Component::FocusChangeType)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // Focus moving to another component, or to none, hides the field; focus on the read-out or any
    // of its children keeps it open.
    if (focused != this && !isParentOf (focused))
    {
        textEditor.setVisible (false);
        repaint();
    }
}

void DraggableParamValue::resized()
{
    DulpSlider::resized();
    // The field covers the read-out and reaches two pixels past its right edge.
    textEditor.setBounds (0, 0, getWidth() + textFieldExtraWidth, getHeight());
}
