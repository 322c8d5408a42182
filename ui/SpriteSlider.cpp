/*
 * Maps a slider's value and mouse state onto one sprite frame. Each path that changes either one
 * ends in updateSprite, and updateSprite repaints only when the frame actually changes. The linear
 * subclasses take presses only on the thumb. They derive the thumb and the travel area from a rail
 * set by setThumbGeometry, and they match drag sensitivity to the travel length so the value moves
 * one to one with the mouse.
 */
#include "ui/SpriteSlider.h"

namespace
{
// Keeps a value exactly between two positions on the upper one, as the sheets are drawn.
constexpr double positionBias = 0.0001;
} // namespace

SpriteSlider::SpriteSlider (juce::Slider::SliderStyle style)
    : DulpSlider (style), SpriteComponentBase (static_cast<juce::Component&> (*this))
{
}

void SpriteSlider::setImageResourceName (const juce::String& name)
{
    // The base call must come first: updateSprite reads the rows, columns and vertical values that
    // it sets.
    SpriteComponentBase::setImageResourceName (name);
    updateSprite();
}

void SpriteSlider::updateSprite()
{
    const int n = vertical ? rows : columns;
    const auto p = valueToProportionOfLength (getValue());
    // Example: with 5 frames and a proportion of 0.125, 0.5 + 0.0001 rounds to frame 1. With 11
    // frames and a proportion of 0.5, the result is frame 5.
    int position = juce::roundToInt (p * (n - 1) + positionBias);

    if (reversed)
        position = n - 1 - position;

    // A press wins over hover, so dragging off the control still shows the down state.
    const int state = mouseIsDown ? downState : (mouseIsOver ? overState : normalState);
    // On a vertical sheet the columns are states and the rows are positions; a horizontal sheet
    // swaps the two.
    const int column = vertical ? state : position;
    const int row = vertical ? position : state;

    // Value changes that stay within the same frame cause no repaint.
    if (column != spriteColumn || row != spriteRow)
    {
        spriteColumn = column;
        spriteRow = row;
        repaint();
    }
}

void SpriteSlider::setStates (int normal, int over, int down)
{
    normalState = normal;
    overState = over;
    downState = down;
    updateSprite();
}

void SpriteSlider::mouseEnter (const juce::MouseEvent& e)
{
    // The base handler runs before the flag changes; the updateSprite that follows picks up the
    // new mouse state.
    DulpSlider::mouseEnter (e);
    mouseIsOver = true;
    updateSprite();
}

void SpriteSlider::mouseExit (const juce::MouseEvent& e)
{
    DulpSlider::mouseExit (e);
    mouseIsOver = false;
    updateSprite();
}

void SpriteSlider::mouseDown (const juce::MouseEvent& e)
{
    DulpSlider::mouseDown (e);
    mouseIsDown = true;
    updateSprite();
}

void SpriteSlider::mouseUp (const juce::MouseEvent& e)
{
    DulpSlider::mouseUp (e);
    mouseIsDown = false;
    updateSprite();
}

void SpriteSlider::paint (juce::Graphics& g)
{
    // The insets shrink only the painted area, not the area that takes clicks. Hit boxes are drawn
    // over the sprite.
    paintSprite (g, insets.subtractedFrom (getLocalBounds()).toFloat());
    paintHitBoxes (g);
}

void SpriteSlider::valueChanged()
{
    DulpSlider::valueChanged();
    updateSprite();
}

// A change that comes from the parameter refreshes the frame the same way a user change does.
void SpriteSlider::onChangedByParameter() { updateSprite(); }

//==============================================================================
SpriteLinearSlider::SpriteLinearSlider (juce::Slider::SliderStyle style) : SpriteSlider (style)
{
    // Without snapping, a press does not jump the value to the pointer.
    setSliderSnapsToMousePosition (false);
}

juce::Range<int> SpriteLinearSlider::getRail() const
{
    const int length = isHorizontal() ? getWidth() : getHeight();
    // A negative railStart is treated as 0. A negative railEnd means no end is set, so the rail
    // runs the component's full length from its start. Example: a 100-pixel-wide horizontal slider
    // with both values at -1 gives 0 to 100.
    int start = std::max (railStart, 0);

    if (railEnd >= 0)
    {
        // A start past the end is pulled back to it. Example: start 30 and end 20 give an empty
        // rail at 20.
        start = std::min (start, railEnd);
        return {start, railEnd};
    }

    return juce::Range<int>::withStartAndLength (start, length);
}

void SpriteLinearSlider::mouseDown (const juce::MouseEvent& e)
{
    // The bubble appears for every press, on or beside the thumb; only a press on the thumb goes
    // on to the slider.
    showValueEditor();
    ignoringPress = !getThumbBounds().contains (e.position);

    if (ignoringPress)
        return;

    SpriteSlider::mouseDown (e);
}

void SpriteLinearSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (!ignoringPress)
        SpriteSlider::mouseDrag (e);
}

void SpriteLinearSlider::mouseUp (const juce::MouseEvent& e)
{
    if (ignoringPress)
    {
        // The bubble a press beside the thumb showed goes again like any other. The flag stays
        // until the next press: the library calls mouseDoubleClick after the second release.
        startValueEditorHideTimer();
        return;
    }

    SpriteSlider::mouseUp (e);
}

void SpriteLinearSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (!ignoringPress)
        SpriteSlider::mouseDoubleClick (e);
}

bool SpriteLinearSlider::hitTest (int x, int y)
{
    if (!SpriteSlider::hitTest (x, y))
        return false;

    // When thumbOnlyHitTest is set, only points inside the thumb take the mouse, on top of the
    // base test.
    return !thumbOnlyHitTest || getThumbBounds().contains (juce::Point<float> ((float)x, (float)y));
}

void SpriteLinearSlider::resized()
{
    SpriteSlider::resized();
    const auto area = getSliderBounds();
    const int length = isHorizontal() ? area.getWidth() : area.getHeight();

    // Setting the sensitivity to the travel length in pixels means a drag across the whole travel
    // covers the whole range. A zero length, such as before layout or when the thumb fills the
    // rail, keeps the earlier sensitivity.
    if (length > 0)
        setMouseDragSensitivity (length);
}

int SpriteLinearSlider::getThumbSize() { return isHorizontal() ? thumbWidth : thumbHeight; }

void SpriteLinearSlider::setThumbGeometry (int travelStart, int travelEnd, int width, int height)
{
    railStart = travelStart;
    railEnd = travelEnd;
    thumbWidth = width;
    thumbHeight = height;
    // Relaying out recomputes the travel and the drag sensitivity from the new rail and thumb.
    resized();
}

void SpriteLinearSlider::setThumbSpanningSlider (int travelEnd, int width, int height)
{
    // Example: a horizontal slider 30 high with a thumb 20 high gives a growth of 10, so the
    // geometry becomes (-5, travelEnd + 5, width + 10, 30). getRail then clamps the -5 to 0.
    const int growth = isHorizontal() ? getHeight() - height : getWidth() - width;
    setThumbGeometry (-(growth / 2), travelEnd + growth / 2, width + growth, height + growth);
}

juce::Rectangle<int> SpriteVerticalSlider::getSliderBounds()
{
    const auto rail = getRail();
    const int half = thumbHeight / 2;
    // Half a thumb is taken off each end, so the thumb's centre travels inside the rail. Example:
    // a rail from 0 to 100 with a 20-pixel thumb gives y 10 and height 80.
    return {0, rail.getStart() + half, std::max (getWidth(), 0), std::max (rail.getLength() - 2 * half, 0)};
}

juce::Rectangle<float> SpriteVerticalSlider::getThumbBounds()
{
    const auto area = getSliderBounds().toFloat();
    const auto v = (float)getValue();
    // The value is used directly as a 0 to 1 fraction, with 1 at the top. Example: with area y 10,
    // height 80, a thumb 20 high and a value of 0.25, the centre is at 70 and the top at 60.
    return {area.getX() + (area.getWidth() - (float)thumbWidth) / 2.0f,
            area.getY() + area.getHeight() * (1.0f - v) - (float)thumbHeight / 2.0f, (float)thumbWidth,
            (float)thumbHeight};
}

juce::Rectangle<int> SpriteHorizontalSlider::getSliderBounds()
{
    const auto rail = getRail();
    const int half = thumbWidth / 2;
    return {rail.getStart() + half, 0, std::max (rail.getLength() - 2 * half, 0), std::max (getHeight(), 0)};
}

juce::Rectangle<float> SpriteHorizontalSlider::getThumbBounds()
{
    const auto area = getSliderBounds().toFloat();
    const auto v = (float)getValue();
    // A value of 0 centres the thumb on the area's left edge and 1 on its right edge; the thumb is
    // centred across the slider.
    return {area.getX() + area.getWidth() * v - (float)thumbWidth / 2.0f,
            area.getY() + (area.getHeight() - (float)thumbHeight) / 2.0f, (float)thumbWidth, (float)thumbHeight};
}
