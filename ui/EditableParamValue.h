#pragma once

#include "ui/ComponentWithControlParameter.h"
#include "ui/RefreshTicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TargetedUndoManagerReference;

/** A one-line text field bound to one host parameter: shows its text and unit, applies typed text on
    Return or focus loss as one undo step, and follows the parameter from any thread. */
class EditableParamValue : public juce::TextEditor,
                           public juce::AudioProcessorParameter::Listener,
                           public ComponentWithControlParameter
{
public:
    static constexpr juce::uint32 textColour = 0xffa3a6b5;
    static constexpr juce::uint32 accentColour = 0xff4a4d61;

    /** Interaction states; disabled wins. */
    enum State
    {
        normal = 0,
        mouseOver = 1,
        keyboardFocus = 2,
        disabled = 3
    };

    EditableParamValue();
    ~EditableParamValue() override;

    void setParameter (juce::RangedAudioParameter* parameterToUse, TargetedUndoManagerReference* undoManagerToUse);
    juce::AudioProcessorParameter* getControlParameter() const override { return parameter; }
    void updateText();
    /** Sets the colour and inserts the whole text again, so text already shown takes it. */
    void setColour (int colourId, juce::Colour colour);
    void setParameterFromText();
    void setStateAlpha (int state, float alpha);

    void paint (juce::Graphics& g) override { juce::TextEditor::paint (g); }
    void resized() override;
    void focusGained (juce::Component::FocusChangeType cause) override;
    void focusLost (juce::Component::FocusChangeType cause) override;
    void enablementChanged() override;
    void returnPressed() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    juce::RangedAudioParameter* parameter = nullptr;
    TargetedUndoManagerReference* undoManager = nullptr;
    float stateAlphas[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // currentState and showLabel: read by the value editing, focus and hover tests.
    int currentState = normal;
    bool showLabel = true;
    bool spaceBeforeLabel = false;

private:
    void refreshState();
    void fitFontTo (const juce::String& text);

    TickedUpdate parameterUpdate{[this] { updateText(); }};
};
