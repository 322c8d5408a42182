/*
 * Turns meter readings into drawing. The meter_rules helpers clamp a reading, check it and work
 * out a rounded bar that grows from one edge, with an error fill for a bad level or a missing
 * source. VolumeMeterBase polls its meter on a timer and passes each changed reading to
 * updateMeterValue. SpriteVolumeMeter maps that reading onto one frame of its sheet.
 * ParameterChangeRelay turns any change to a node's parameters into a repaint request.
 */
#include "ui/VolumeMeters.h"

#include "dsp/Rounding.h"

#include <cmath>

namespace meter_rules
{
float clampReading (float value) noexcept
{
    // NaN fails both comparisons and comes back unchanged; the callers test for it.
    if (value > 1.0f)
        return 1.0f;

    if (value < 0.0f)
        return 0.0f;

    return value;
}

// NaN counts as not drawable.
bool isDrawableLevel (float level) noexcept { return level >= 0.0f && level <= 1.0f; }

juce::Rectangle<float> barRectangle (juce::Rectangle<float> area, int direction, float level) noexcept
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // Direction 0 grows from the left, 1 from the right, 2 from the top and 3 from the bottom; any
    // other value fills the whole area. Example: x 0, width 100, level 0.3 and direction 1 give x
    // 70, width 30.
    switch (direction)
    {
    case 0:
        return {x, y, level * w, h};
    case 1:
        return {x + (1.0f - level) * w, y, level * w, h};
    case 2:
        return {x, y, w, level * h};
    case 3:
        return {x, y + (1.0f - level) * h, w, level * h};
    default:
        return area;
    }
}

void paintBar (juce::Graphics& g, juce::Rectangle<int> area, int direction, float level, bool hasValidSource,
               juce::Colour colour)
{
    // A missing source or a level outside 0 to 1, NaN included, fills the whole area with the
    // error colour.
    if (!hasValidSource || !isDrawableLevel (level))
    {
        g.setColour (juce::Colour (errorColour));
        g.fillRect (area);
        return;
    }

    const auto bar = barRectangle (area.toFloat(), direction, level);
    const auto horizontal = direction == 0 || direction == 1;
    const auto length = horizontal ? bar.getWidth() : bar.getHeight();
    const auto thickness = horizontal ? bar.getHeight() : bar.getWidth();

    // A bar shorter than it is thick cannot keep its round ends, so it is not drawn at all.
    if (length < thickness)
        return;

    g.setColour (colour);
    // A corner radius of half the thickness makes both ends fully round.
    g.fillRoundedRectangle (bar, thickness / 2.0f);
}

ParameterChangeRelay::ParameterChangeRelay (juce::Component& componentToRepaint) : component (componentToRepaint) {}

ParameterChangeRelay::~ParameterChangeRelay() = default;

void ParameterChangeRelay::listenTo (kwfx::VolumeMeter& node)
{
    for (auto* parameter : node.getParameters())
        parameter->addListener (this);
}

void ParameterChangeRelay::stopListeningTo (kwfx::VolumeMeter& node)
{
    for (auto* parameter : node.getParameters())
        parameter->removeListener (this);
}

// Any parameter change only requests a repaint rather than repainting here.
void ParameterChangeRelay::parameterValueChanged (int, float) { repaintLater.request(); }
} // namespace meter_rules

//==============================================================================
void SimpleVolumeMeter::resized() { meterBounds[0] = getLocalBounds(); }

//==============================================================================
VolumeMeterBase::VolumeMeterBase (juce::Component& ownerToRepaint) : owner (&ownerToRepaint) { startTimer(); }

VolumeMeterBase::~VolumeMeterBase() { stopTimer(); }

void VolumeMeterBase::timerCallback()
{
    // With no meter set, nothing is polled.
    if (meter == nullptr)
        return;

    const auto value = meter_rules::clampReading (meter->getMeterValue (channel));

    if (!kwfx::approximatelyEqual (value, level))
    {
        // level still holds the previous reading while noteChange and updateMeterValue run.
        noteChange();
        updateMeterValue (value);
        level = value;
    }
}

void VolumeMeterBase::setMeter (kwfx::VolumeMeter* newMeter, int newChannel)
{
    meter = newMeter;
    channel = newChannel;
    // The repaint shows the new source, or its absence, without waiting for a reading.
    owner->repaint();
}

//==============================================================================
SpriteVolumeMeter::SpriteVolumeMeter()
    : SpriteComponentBase (static_cast<juce::Component&> (*this)),
      VolumeMeterBase (static_cast<juce::Component&> (*this))
{
    setInterceptsMouseClicks (false, false);
}

int SpriteVolumeMeter::frameForLevel (int frameCount, float reading) noexcept
{
    // Example: with 11 frames, a reading of 0.5 gives frame 5, a reading of 1 gives the last frame
    // (10) and 0 gives frame 0.
    return kwfx::roundHalfEven (static_cast<float> (frameCount - 1) * reading);
}

void SpriteVolumeMeter::updateMeterValue (float newLevel)
{
    // Not a number selects no frame: the last one stays.
    if (std::isnan (newLevel))
        return;

    const auto position = frameForLevel (vertical ? rows : columns, newLevel);
    // A vertical sheet moves down its rows in column 0; a horizontal sheet moves along its columns
    // in row 0.
    const auto column = vertical ? 0 : position;
    const auto row = vertical ? position : 0;

    if (column == spriteColumn && row == spriteRow)
        return;

    spriteColumn = column;
    spriteRow = row;
    repaint();
}

void SpriteVolumeMeter::paint (juce::Graphics& g)
{
    if (meter == nullptr || meter->isRangeInvalid())
    {
        // With no meter, or one whose range is invalid, the error colour replaces the sprite.
        g.fillAll (juce::Colour (meter_rules::errorColour));
        return;
    }

    paintSprite (g, getLocalBounds().toFloat());
}
