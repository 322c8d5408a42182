#pragma once

#include "ui/DulpSlider.h"
#include "ui/EditableParamValue.h"

/** A numeric read-out dragged like a knob; a double-click opens a text field over it for typing an
    exact value. */
class DraggableParamValue : public DulpSlider
{
public:
    /** Text colour per state: normal, mouse over, mouse button down, disabled. */
    enum State
    {
        normalState = 0,
        overState = 1,
        downState = 2,
        disabledState = 3
    };

    DraggableParamValue();
    ~DraggableParamValue() override;

    void setParameter (juce::RangedAudioParameter* parameterToUse,
                       TargetedUndoManagerReference* undoManagerToUse) override;
    void setFont (const juce::Font& font);
    void setTextColours (juce::Colour normalColour, juce::Colour overColour, juce::Colour downColour,
                         juce::Colour disabledColour);
    void setJustification (juce::Justification newJustification);
    /** Read by the read-out, hover and mouse tests and the product rows. */
    int getState() const;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void focusOfChildComponentChanged (juce::Component::FocusChangeType cause) override;
    void resized() override;

    // Public state: the Comp and Max editor tests read the justification and the state colours set.
    juce::Justification justification{juce::Justification::centred};
    juce::Font valueFont, labelFont;
    bool showLabel = true;
    bool spaceBeforeLabel = false;
    EditableParamValue textEditor;
    juce::Colour stateColours[4];

private:
    bool mouseIsOver = false, mouseIsDown = false;
};
