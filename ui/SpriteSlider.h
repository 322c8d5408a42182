#pragma once

#include "ui/DulpSlider.h"
#include "ui/SpriteComponents.h"

/** A parameter-bound slider drawn as one sprite frame: the long axis of the sheet follows the
    value, the short axis the interaction state its owner assigns to idle, hover and press. */
class SpriteSlider : public DulpSlider, public SpriteComponentBase
{
public:
    explicit SpriteSlider (juce::Slider::SliderStyle style);

    void setImageResourceName (const juce::String& name) override;
    virtual void updateSprite();
    virtual void paintHitBoxes (juce::Graphics&) {}

    /** Sets the three state indices and refreshes the frame. */
    void setStates (int normal, int over, int down);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void valueChanged() override;
    using DulpSlider::valueChanged;
    void onChangedByParameter() override;

    int normalState = 0, downState = 0, overState = 0;
    bool reversed = false;
    juce::BorderSize<int> insets;

protected:
    bool mouseIsOver = false, mouseIsDown = false;
};

/** The rotary control: knob, trim and filter-slope sheets. */
class SpriteKnob : public SpriteSlider
{
public:
    SpriteKnob() : SpriteSlider (juce::Slider::RotaryHorizontalVerticalDrag) {}
};

/** A fader moved only by its thumb, one to one with the mouse, without jumps. */
class SpriteLinearSlider : public SpriteSlider
{
public:
    explicit SpriteLinearSlider (juce::Slider::SliderStyle style);

    virtual juce::Rectangle<float> getThumbBounds() = 0;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void resized() override;
    int getThumbSize() override;
    void paintHitBoxes (juce::Graphics&) override {}

    /** Where the thumb travels along the axis (a thumb's half is kept from each end) and its size, as
        the sheet is drawn; lays the slider out again. */
    void setThumbGeometry (int travelStart, int travelEnd, int width, int height);

    /** A width x height thumb travelling 0 to travelEnd, grown in both directions by what the slider
        has across beyond it, and its travel by half of that at each end: the thumb spans the slider
        across whatever its picture's width. */
    void setThumbSpanningSlider (int travelEnd, int width, int height);

    int railStart = -1, railEnd = -1;
    int thumbWidth = 10, thumbHeight = 10;
    bool thumbOnlyHitTest = false;

protected:
    /** The rail's start and length along the axis. */
    juce::Range<int> getRail() const;

private:
    // A press outside the thumb reaches nothing, and neither do its drag, its release and the
    // double-click that follows its release: the library's slider would otherwise replay the previous
    // press's drag, or reset the value for a double-click beside the thumb.
    bool ignoringPress = false;
};

class SpriteVerticalSlider : public SpriteLinearSlider
{
public:
    SpriteVerticalSlider() : SpriteLinearSlider (juce::Slider::LinearVertical) {}
    juce::Rectangle<int> getSliderBounds() override;
    juce::Rectangle<float> getThumbBounds() override;
};

class SpriteHorizontalSlider : public SpriteLinearSlider
{
public:
    SpriteHorizontalSlider() : SpriteLinearSlider (juce::Slider::LinearHorizontal) {}
    juce::Rectangle<int> getSliderBounds() override;
    juce::Rectangle<float> getThumbBounds() override;
};
