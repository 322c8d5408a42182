/*
 * Binds a slider over the range 0 to 1 to a host parameter's normalised value, in both directions.
 * A user change goes through valueChanged to an undoable ChangeParameterAction, or straight to the
 * host when there is no undo manager. A change from elsewhere only requests a TickedUpdate;
 * applyParameterValue later moves the slider without notifying, so it is not written back.
 * startedDragging and stoppedDragging keep one host gesture and one undo transaction per outermost
 * drag, counted by dragDepth. An optional ValueEditor lives as a sibling in the parent, shown on
 * press and hidden after a delay on release.
 */
#include "ui/DulpSlider.h"

#include "bridge/Approx.h"
#include "framework/ChangeParameterAction.h"
#include "framework/TargetedUndoManagerReference.h"
#include "ui/ValueEditor.h"

namespace
{
constexpr double velocitySensitivity = 0.339;
constexpr int velocityThreshold = 1;
constexpr double velocityOffset = 0.036;
} // namespace

DulpSlider::DulpSlider (juce::Slider::SliderStyle style)
{
    // A continuous 0 to 1 range carries the parameter's normalised value unchanged; any stepping
    // is done in snapValue.
    setRange (0.0, 1.0, 0.0);
    setSliderStyle (style);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    if (isRotary())
        setMouseDragSensitivity (rotaryDragPixels);

    // Velocity mode uses sensitivity 0.339, threshold 1 and offset 0.036, and holding the command
    // key switches between it and plain dragging.
    setVelocityModeParameters (velocitySensitivity, velocityThreshold, velocityOffset, true,
                               juce::ModifierKeys::commandModifier);
}

DulpSlider::~DulpSlider()
{
    // Removing the listener keeps the parameter from calling back into a destroyed slider.
    if (parameter != nullptr)
        parameter->removeListener (this);
}

void DulpSlider::addValueEditor (int x, int y, const juce::String& imageResourceName)
{
    // A second call replaces the earlier editor, which is then destroyed.
    valueEditor = std::make_unique<ValueEditor>();
    valueEditor->setImageResourceName (imageResourceName);
    valueEditor->setTopLeftPosition (x, y);

    if (parameter != nullptr)
        valueEditor->editableParamValue.setParameter (parameter, undoManager);

    // Without a parent yet, parentHierarchyChanged adds the editor once the slider gets one.
    if (auto* parent = getParentComponent())
        parent->addChildComponent (*valueEditor);
}

void DulpSlider::parentHierarchyChanged()
{
    juce::Slider::parentHierarchyChanged();

    // Adding the editor to a new parent takes it out of any earlier one, so it follows the slider;
    // it stays hidden until shown.
    if (valueEditor != nullptr)
        if (auto* parent = getParentComponent())
            parent->addChildComponent (*valueEditor);
}

void DulpSlider::showValueEditor()
{
    if (valueEditor != nullptr)
        valueEditor->show();
}

void DulpSlider::startValueEditorHideTimer()
{
    if (valueEditor != nullptr)
        valueEditor->startTimer (ValueEditor::hideDelayMs);
}

void DulpSlider::setParameter (juce::RangedAudioParameter* parameterToUse,
                               TargetedUndoManagerReference* undoManagerToUse)
{
    undoManager = undoManagerToUse;

    if (parameter != nullptr)
    {
        parameter->removeListener (this);
        // With the old parameter gone, a double-click no longer resets to its default.
        setDoubleClickReturnValue (false, 0.5, juce::ModifierKeys::altModifier);
    }

    parameter = parameterToUse;

    if (parameter != nullptr)
    {
        parameter->addListener (this);
        // The asynchronous notification reaches valueChanged, which finds the slider equal to the
        // parameter and writes nothing back.
        setValue (parameter->getValue(), juce::sendNotificationAsync);
        // Alt-double-click returns to the new parameter's default value.
        setDoubleClickReturnValue (true, parameter->getDefaultValue(), juce::ModifierKeys::altModifier);
    }

    if (valueEditor != nullptr)
        valueEditor->editableParamValue.setParameter (parameter, undoManager);

    repaint();
}

// May run on any thread, so it only requests an update; the slider moves later in
// applyParameterValue.
void DulpSlider::parameterValueChanged (int, float) { parameterUpdate.request(); }

void DulpSlider::applyParameterValue()
{
    if (parameter == nullptr)
        return;

    // No notification, so valueChanged does not run and the host's value is not echoed back.
    setValue (parameter->getValue(), juce::dontSendNotification);
    onChangedByParameter();
}

void DulpSlider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);
    showValueEditor();
}

void DulpSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    startValueEditorHideTimer();
}

void DulpSlider::startedDragging()
{
    // dragDepth counts even without a parameter, so every stop stays balanced; only the outermost
    // drag starts a host gesture and an undo transaction.
    if (dragDepth++ > 0 || parameter == nullptr)
        return;

    // The gesture is ended on the parameter that began it, even if setParameter changes the
    // slider's parameter during the drag.
    gestureParameter = parameter;
    parameter->beginChangeGesture();

    if (undoManager != nullptr)
        if (auto* manager = undoManager->getUndoManager())
            manager->beginNewTransaction ("Slider change " + parameter->getName (1024));
}

void DulpSlider::stoppedDragging()
{
    // An unmatched stop is ignored. With a nested drag, the inner stop takes the depth from 2 to 1
    // and returns; the last stop takes it to 0 and ends the gesture.
    if (dragDepth == 0 || --dragDepth > 0)
        return;

    if (gestureParameter != nullptr)
        gestureParameter->endChangeGesture();

    gestureParameter = nullptr;
}

void DulpSlider::valueChanged()
{
    if (parameter == nullptr)
        return;

    const auto current = parameter->getValue();
    const auto wanted = static_cast<float> (getValue());

    // Skips values the parameter already holds, such as the one that setParameter or
    // applyParameterValue put into the slider.
    if (kwfx::approximatelyEqual (current, wanted))
        return;

    if (undoManager != nullptr && undoManager->getUndoManager() != nullptr)
    {
        auto* manager = undoManager->getUndoManager();
        // The action carries the old and new values and falls into the transaction begun in
        // startedDragging.
        manager->perform (new ChangeParameterAction (manager->target, parameter->getParameterIndex(), current, wanted));
    }
    else
    {
        parameter->setValueNotifyingHost (wanted);
    }
}

double DulpSlider::snapValue (double attemptedValue, juce::Slider::DragMode dragMode)
{
    if (dragMode == juce::Slider::notDragging || parameter == nullptr)
        return attemptedValue;

    // Shift selects the fine interval; an interval of 0 or less leaves the value unsnapped.
    const auto interval = juce::ModifierKeys::getCurrentModifiers().isShiftDown() ? fineSnapInterval : snapInterval;

    if (!(interval > 0.0f))
        return attemptedValue;

    const auto plain = parameter->convertFrom0to1 (static_cast<float> (attemptedValue));
    // Rounding is done in the parameter's plain units: on a linear range of -24 to 24, interval
    // 0.5 and normalised 0.51 give plain 0.48, rounded to 0.5, returned as about 0.5104.
    return parameter->convertTo0to1 (std::round (plain / interval) * interval);
}

void DulpSlider::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (sliderStyleProperty))
    {
        setSliderStyle (static_cast<juce::Slider::SliderStyle> (static_cast<int> (sliderStyleProperty.getValue())));
    }
    else if (value.refersToSameSourceAs (skewFactorProperty) || value.refersToSameSourceAs (symmetricSkewProperty))
    {
        // A change to either skew property reapplies both, so the factor and its symmetry always
        // match.
        setSkewFactor (static_cast<double> (skewFactorProperty.getValue()),
                       static_cast<bool> (symmetricSkewProperty.getValue()));
        repaint();
    }
    else if (value.refersToSameSourceAs (dragSensitivityProperty))
    {
        setMouseDragSensitivity (static_cast<int> (dragSensitivityProperty.getValue()));
    }
    else if (value.refersToSameSourceAs (velocitySensitivityProperty) ||
             value.refersToSameSourceAs (velocityOffsetProperty))
    {
        // The velocity threshold stays at 1 whichever of the two properties changed.
        setVelocityModeParameters (static_cast<double> (velocitySensitivityProperty.getValue()), velocityThreshold,
                                   static_cast<double> (velocityOffsetProperty.getValue()), true,
                                   juce::ModifierKeys::commandModifier);
    }
}
