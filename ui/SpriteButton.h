#pragma once

#include "ui/ComponentWithControlParameter.h"
#include "ui/GraphicsResource.h"
#include "ui/RefreshTicker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class TargetedUndoManagerReference;

/** A button drawn as one frame of a sprite sheet, chosen by its state (toggled, disabled, pressed,
    hovered) through a table owners may rewrite; insets and a hit box widen or narrow where it
    takes clicks without moving the picture. */
class SpriteButton : public juce::Button
{
public:
    static constexpr int numStates = 15;

    SpriteButton();

    void setImageResourceName (const juce::String& name);
    /** Normal, over and pressed rows from baseRow on, every entry in column 0. */
    void setSprites (int baseRow);
    void setSprites (int normalRow, int overRow, int pressedRow);

    /** 8 when on, + 4 disabled, + 2 pressed, + 1 hovered. Read by the product rows of the editor
        tests. */
    int getStateIndex (bool highlighted, bool down) const;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    bool hitTest (int x, int y) override;

    juce::String imageResourceName;
    std::array<juce::Point<int>, numStates> sprites;
    juce::BorderSize<int> insets;
    // Read by the button and mouse tests.
    juce::Rectangle<int> hitBox;
};

/** One button of a radio group over a host parameter: on exactly when the parameter holds this
    button's value; a click sets that value as one undo step. */
class SpriteParamRadioButton : public SpriteButton,
                               public juce::AudioProcessorParameter::Listener,
                               public ComponentWithControlParameter
{
public:
    SpriteParamRadioButton() = default;
    ~SpriteParamRadioButton() override;

    virtual void setParameter (juce::RangedAudioParameter* parameterToUse, float valueToUse,
                               TargetedUndoManagerReference* undoManagerToUse);
    juce::AudioProcessorParameter* getControlParameter() const override { return parameter; }
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    TargetedUndoManagerReference* undoManager = nullptr;
    // parameter and value: read by the Max and Korvo Pro editor tests.
    juce::RangedAudioParameter* parameter = nullptr;
    float value = 0.0f;

protected:
    void clicked() override;

private:
    bool shouldBeOn() const;
    void updateToggleState();

    TickedUpdate parameterUpdate{[this] { updateToggleState(); }};
};
