#include "ui/EditableParamValue.h"

#include "bridge/Approx.h"
#include "dsp/ParameterText.h"
#include "framework/ChangeParameterAction.h"
#include "framework/TargetedUndoManagerReference.h"
#include "ui/GraphicsResource.h"

namespace
{
constexpr float fontPointHeight = 11.0f;
constexpr float fontKerning = 0.07f;
constexpr int centredTop = juce::Justification::horizontallyCentred | juce::Justification::top;
// JUCE lays a line out from the left indent to two pixels short of the right edge (room for the
// caret): a left indent of two centres it in the field.
constexpr int caretRoom = 2, textIndent = caretRoom;
} // namespace

EditableParamValue::EditableParamValue()
{
    setBorder (juce::BorderSize<int> (0));
    setIndents (textIndent, getTopIndent());
    setJustification (juce::Justification (centredTop));

    setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::textColourId, juce::Colour (textColour));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (accentColour));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (textColour));
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    setColour (juce::CaretComponent::caretColourId, juce::Colour (accentColour));

    setFont (GraphicsResource::getInstance()
                 ->getFont (GraphicsResource::Medium)
                 .withPointHeight (fontPointHeight)
                 .withExtraKerningFactor (fontKerning));

    refreshState();
}

EditableParamValue::~EditableParamValue()
{
    if (parameter != nullptr)
        parameter->removeListener (this);
}

void EditableParamValue::setParameter (juce::RangedAudioParameter* parameterToUse,
                                       TargetedUndoManagerReference* undoManagerToUse)
{
    if (parameter != nullptr)
        parameter->removeListener (this);

    parameter = parameterToUse;
    undoManager = undoManagerToUse;

    if (parameter != nullptr)
        parameter->addListener (this);

    updateText();
}

void EditableParamValue::updateText()
{
    if (parameter == nullptr)
    {
        setText ({}, true);
        return;
    }

    auto text = parameter->getCurrentValueAsText();

    if (showLabel)
        text << (spaceBeforeLabel ? " " : "") << parameter->getLabel();

    fitFontTo (text);
    setText (text, true);
}

void EditableParamValue::resized()
{
    juce::TextEditor::resized();
    fitFontTo (getText());
}

void EditableParamValue::fitFontTo (const juce::String& text)
{
    // A value wider than the field ("+8.8 dB" in a 31-pixel field) is drawn narrower, never cut off
    // at the field's edges; the owner's font stands for every text that fits.
    const auto full = getFont().withHorizontalScale (1.0f);
    const auto room = (float)(getWidth() - getLeftIndent() - caretRoom) - 0.5f;
    const auto width = full.getStringWidthFloat (text);
    const auto font = room > 0.0f && width > room ? full.withHorizontalScale (room / width) : full;

    if (font != getFont())
        applyFontToAllText (font);
}

void EditableParamValue::setColour (int colourId, juce::Colour colour)
{
    juce::Component::setColour (colourId, colour);
    clear();
    updateText();
}

// One undo step when the text gives a value other than the one in force; either way the field then
// shows the value in force.
void EditableParamValue::setParameterFromText()
{
    if (parameter == nullptr)
        return;

    // A text without a number is no value: the parameter keeps its own.
    const auto typed = kwfx::normalisedValueForText (*parameter, getText());

    if (typed.has_value() && !kwfx::approximatelyEqual (*typed, parameter->getValue()))
    {
        const auto v = *typed;

        if (undoManager != nullptr && undoManager->getUndoManager() != nullptr)
        {
            auto* manager = undoManager->getUndoManager();
            manager->beginNewTransaction ("EditableParamValue change " + parameter->getName (1000));
            manager->perform (
                new ChangeParameterAction (manager->target, parameter->getParameterIndex(), parameter->getValue(), v));
        }
        else
        {
            parameter->setValue (v);
            parameter->sendValueChangedMessageToListeners (v);
        }
    }

    // Whatever was typed, the field shows the value in force, as the parameter writes it.
    updateText();
}

void EditableParamValue::setStateAlpha (int state, float alpha)
{
    if (!juce::isPositiveAndBelow (state, 4))
        return;

    stateAlphas[state] = alpha;

    if (state == currentState)
        setAlpha (alpha);
}

void EditableParamValue::refreshState()
{
    if (!isEnabled())
        currentState = disabled;
    else if (hasKeyboardFocus (false))
        currentState = keyboardFocus;
    else if (isMouseOver (false))
        currentState = mouseOver;
    else
        currentState = normal;

    setAlpha (stateAlphas[currentState]);
}

void EditableParamValue::focusGained (juce::Component::FocusChangeType) { refreshState(); }

void EditableParamValue::focusLost (juce::Component::FocusChangeType)
{
    refreshState();
    setParameterFromText();
    giveAwayKeyboardFocus();
}

void EditableParamValue::enablementChanged() { refreshState(); }

void EditableParamValue::returnPressed()
{
    setParameterFromText();
    giveAwayKeyboardFocus();
}

void EditableParamValue::parameterValueChanged (int, float) { parameterUpdate.request(); }

void EditableParamValue::mouseEnter (const juce::MouseEvent& e)
{
    juce::TextEditor::mouseEnter (e);
    refreshState();
}

void EditableParamValue::mouseExit (const juce::MouseEvent& e)
{
    juce::TextEditor::mouseExit (e);
    refreshState();
}
