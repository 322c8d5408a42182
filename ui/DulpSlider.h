#pragma once

#include "ui/ComponentWithControlParameter.h"
#include "ui/RefreshTicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TargetedUndoManagerReference;
class ValueEditor;

/** A slider over one host parameter's normalised value: each user gesture is one undo step inside
    one host change gesture; changes from anywhere else move it without echoing back. Subclasses
    paint. */
class DulpSlider : public juce::Slider,
                   public juce::AudioProcessorParameter::Listener,
                   public juce::Value::Listener,
                   public ComponentWithControlParameter
{
public:
    /** Pixels of combined rightward and upward movement for a knob's full range. */
    static constexpr int rotaryDragPixels = 450;

    explicit DulpSlider (juce::Slider::SliderStyle style);
    ~DulpSlider() override;

    void paint (juce::Graphics& g) override = 0;

    virtual void setParameter (juce::RangedAudioParameter* parameterToUse,
                               TargetedUndoManagerReference* undoManagerToUse);
    /** Gives the slider a value bubble at (x, y) in its parent's coordinates, a sibling on top. */
    void addValueEditor (int x, int y, const juce::String& imageResourceName);
    juce::AudioProcessorParameter* getControlParameter() const override { return parameter; }
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void valueChanged (juce::Value& value) override;
    virtual int getThumbSize() { return 12; }
    virtual juce::Rectangle<int> getSliderBounds() { return getLocalBounds(); }
    virtual void onChangedByParameter() { repaint(); }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;
    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;
    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;

    std::unique_ptr<ValueEditor> valueEditor;
    TargetedUndoManagerReference* undoManager = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;
    juce::Value sliderStyleProperty, skewFactorProperty, symmetricSkewProperty, dragSensitivityProperty,
        velocitySensitivityProperty, velocityOffsetProperty;
    // snapInterval and fineSnapInterval: read by the slider and mouse tests.
    float snapInterval = 0.0f;
    float fineSnapInterval = 0.0f;

protected:
    void showValueEditor();
    void startValueEditorHideTimer();

private:
    void applyParameterValue();

    // JUCE 7.0.5 bridge: its slider begins a second drag inside the press's drag on a double-click;
    // only the outermost one reaches the host and the undo history.
    int dragDepth = 0;
    juce::RangedAudioParameter* gestureParameter = nullptr;
    TickedUpdate parameterUpdate{[this] { applyParameterValue(); }};
};
