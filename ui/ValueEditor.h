#pragma once

#include "ui/ComponentWithControlParameter.h"
#include "ui/EditableParamValue.h"

/** The value bubble beside a touched control: fades in on a press, out 1.5 s after the release
    unless the user is typing in it. Its text is an EditableParamValue. */
class ValueEditor : public juce::Component, public juce::Timer, public ComponentWithControlParameter
{
public:
    static constexpr int hideDelayMs = 1500;
    static constexpr int fadeMs = 100;

    ValueEditor();

    void setImageResourceName (const juce::String& name);
    static void setTextPositionAdjustmentForResourceName (const juce::String& name, int dx, int dy);

    void show();

    juce::AudioProcessorParameter* getControlParameter() const override { return editableParamValue.parameter; }
    void timerCallback() override;
    void focusOfChildComponentChanged (juce::Component::FocusChangeType cause) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    // Read by the single-module and Korvo Pro layout tests.
    juce::String imageResourceName;
    EditableParamValue editableParamValue;

    static juce::HashMap<juce::String, juce::Point<int>> s_textPositionAdjustmentByResourceName;
};
