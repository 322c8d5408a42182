/*
 * Simulates the transient shaper's gain after a transient and draws it as a curve, with a glowing
 * disc that travels along it from the last detected transient. The constructor looks up the
 * shaper's four attack and sustain parameters by ID and listens to them and to every display
 * parameter. A change only sets an atomic flag; the shared timer clears it on the message thread
 * and calls updateCurve. updateCurve fills curvePoints and curvePath, one entry per horizontal
 * pixel, and paint strokes the path and puts the disc on the entry that matches the seconds since
 * the trigger.
 */
#include "editor/TransientDisplay.h"

#include "bridge/Approx.h"
#include "dsp/Decibels.h"
#include "dsp/TimeConstants.h"

#include <cmath>
#include <limits>

namespace
{
// Searches the shaper's parameters for the one whose parameter ID matches, treating each of them
// as a RangedAudioParameter.
juce::RangedAudioParameter* shaperParameter (kwfx::TransientShaper& shaper, const char* id)
{
    for (auto* parameter : shaper.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged->getParameterID() == id)
            return ranged;

    jassertfalse;
    return nullptr;
}

float plainValue (const juce::RangedAudioParameter& parameter)
{
    // getValue is normalised to 0..1; convertFrom0to1 maps it back onto the parameter's own range,
    // which is what the curve maths uses.
    return parameter.convertFrom0to1 (parameter.getValue());
}

/** The vertical position 0 (bottom) to 1 (top) of a level between lo and hi, skewed. */
float normalise (float level, float lo, float hi, float skew)
{
    // jmax keeps jlimit's bounds ordered if hi is below lo. Example: level 0.5 with lo 0 and hi 2
    // gives 0.25 at skew 1, and 0.5 at skew 0.5.
    const auto clamped = juce::jlimit (lo, juce::jmax (lo, hi), level);
    // A zero-width range maps every level to the bottom instead of dividing by zero.
    const auto proportion = hi > lo ? juce::jlimit (0.0f, 1.0f, (clamped - lo) / (hi - lo)) : 0.0f;
    return std::pow (proportion, skew);
}

/** Keeps a flat range drawable: unity in the middle of a span this wide. */
constexpr float flatRangeWidening = 0.01f;
} // namespace

TransientDisplay::TransientDisplay (kwfx::TransientShaper& shaperToShow, TransientDisplayParameters& parameters)
    : shaper (shaperToShow), displayParameters (parameters)
{
    attackGain = shaperParameter (shaper, "paramAttackGain");
    attackSpeed = shaperParameter (shaper, "paramAttackSpeed");
    sustainGain = shaperParameter (shaper, "paramSustainGain");
    sustainSpeed = shaperParameter (shaper, "paramSustainSpeed");

    // The curve depends on these four shaper parameters and on every display parameter, so all of
    // them mark it out of date.
    for (auto* parameter : {attackGain, attackSpeed, sustainGain, sustainSpeed})
        parameter->addListener (this);

    for (auto* parameter : displayParameters.getParameters())
        parameter->addListener (this);

    startTimer();
}

TransientDisplay::~TransientDisplay()
{
    // The timer stops before the listeners are removed, so no tick runs while the display is being
    // taken apart.
    stopTimer();

    for (auto* parameter : {attackGain, attackSpeed, sustainGain, sustainSpeed})
        parameter->removeListener (this);

    for (auto* parameter : displayParameters.getParameters())
        parameter->removeListener (this);
}

// Index and value are ignored because any listened parameter can change the curve, so one flag
// covers them all.
void TransientDisplay::parameterValueChanged (int, float) { curveOutOfDate = true; }

// numPoints depends on the width, so a resize rebuilds the curve at once.
void TransientDisplay::resized() { updateCurve(); }

void TransientDisplay::updateCurve()
{
    const auto width = static_cast<float> (getWidth()), height = static_cast<float> (getHeight());
    const auto lineWidth = displayParameters.lineWidth->get();
    const auto inset = lineWidth / 2.0f;
    const auto plotHeight = juce::jmax (height - lineWidth, 0.0f);
    // Example: width 200 and line width 4 give 197 points at x 2 to 198, which leaves half a
    // stroke clear at each edge.
    const auto numPoints = static_cast<int> (juce::jmax (width - lineWidth, 0.0f)) + 1;
    const auto envTime = displayParameters.envTime->get();
    // This is points per second: 196 steps over an envTime of 0.5 s is 392. The one-pole steps
    // below therefore advance one point at a time, not one sample.
    const auto pointRate = static_cast<double> (numPoints - 1) / static_cast<double> (envTime);

    const auto attackCoefficient = kwfx::timeConstantCoefficient (plainValue (*attackSpeed), pointRate);
    const auto sustainCoefficient = kwfx::timeConstantCoefficient (plainValue (*sustainSpeed), pointRate);
    const auto sustainLevel = plainValue (*sustainGain);

    // The shaper's two gain stages after a transient; its output smoothing is left out.
    juce::Array<float> levels;
    levels.ensureStorageAllocated (numPoints);
    // Attack starts at its gain and relaxes toward 1, and sustain relaxes from 1 toward its level.
    // Example: gain 2, level 0.5, both coefficients 0.5 give levels 2, 1.125, 0.78.
    auto attack = plainValue (*attackGain), sustain = 1.0f;
    for (int i = 0; i < numPoints; ++i)
    {
        levels.add (attack * sustain);
        attack = (attack - 1.0f) * attackCoefficient + 1.0f;
        sustain = (sustain - sustainLevel) * sustainCoefficient + sustainLevel;
    }

    float lo, hi;
    if (displayParameters.autoGainRange->get())
    {
        // levels is never empty, because numPoints is at least 1.
        lo = *std::min_element (levels.begin(), levels.end());
        hi = *std::max_element (levels.begin(), levels.end());
    }
    else
    {
        lo = kwfx::decibelsToGain (displayParameters.gainMin->get());
        hi = kwfx::decibelsToGain (displayParameters.gainMax->get());
    }

    // Unity gain is always in view.
    lo = juce::jmin (lo, 1.0f);
    hi = juce::jmax (hi, 1.0f);
    // Example: both gains at unity make every level 1, so the range widens to 0.99 to 1.01 and
    // unity sits mid-height.
    if (kwfx::approximatelyEqual (lo, hi))
    {
        lo -= flatRangeWidening;
        hi += flatRangeWidening;
    }

    // In decibels the bounds are converted once here, and each gain is converted inside yFor, so
    // normalise compares values on the same scale.
    const auto inDecibels = displayParameters.scaleType->getIndex() == TransientDisplayParameters::decibel;
    const auto onScale = [inDecibels] (float gain) { return inDecibels ? kwfx::gainToDecibels (gain) : gain; };
    lo = onScale (lo);
    hi = onScale (hi);
    const auto skew = displayParameters.gainSkew->get();
    const auto yFor = [&] (float gain)
    { return (1.0f - normalise (onScale (gain), lo, hi, skew)) * plotHeight + inset; };

    curvePoints.clearQuick();
    curvePath.clear();
    // The level before the transient, then the step to the attack level.
    curvePath.startNewSubPath (inset, yFor (sustainLevel));
    for (int i = 0; i < numPoints; ++i)
    {
        const juce::Point<float> point (static_cast<float> (i) + inset, yFor (levels.getUnchecked (i)));
        curvePoints.add (point);
        curvePath.lineTo (point);
    }

    // Only the debug overlay in paint draws this line.
    unityLineY = yFor (1.0f);
    repaint();
}

double TransientDisplay::secondsSinceTransient() const noexcept
{
    // Before the host has prepared the shaper there is no time scale.
    if (!(shaper.sampleRate > 0.0))
        return std::numeric_limits<double>::quiet_NaN();

    // Example: 24000 samples at 48000 Hz is 0.5 s.
    return static_cast<double> (shaper.samplesSinceTrigger.load()) / shaper.sampleRate;
}

int TransientDisplay::markerIndexAt (double seconds) const noexcept
{
    const auto envTime = static_cast<double> (displayParameters.envTime->get());
    // NaN from an unprepared shaper, and any time past the envelope, put no marker on the curve.
    if (!std::isfinite (seconds) || seconds >= envTime)
        return -1;

    // The view's width, not the curve's point count, sets the marker's pace; halves go to even.
    const auto index = std::nearbyint (static_cast<double> (getWidth()) * seconds / envTime);
    if (!(index >= 0.0) || index >= static_cast<double> (curvePoints.size()))
        return -1;

    return static_cast<int> (index);
}

void TransientDisplay::timerCallback()
{
    // exchange clears the flag in one step, so a change that arrives during the rebuild sets it
    // again and is picked up on the next tick.
    if (curveOutOfDate.exchange (false))
    {
        noteChange();
        updateCurve();
    }

    const auto seconds = secondsSinceTransient();
    // markerShown from the last paint forces one more repaint after the marker leaves the
    // envelope; that paint draws no disc and resets the flag, which ends the repaints.
    if (markerShown || (std::isfinite (seconds) && seconds < static_cast<double> (displayParameters.envTime->get())))
    {
        noteChange();
        repaint();
    }
}

void TransientDisplay::paint (juce::Graphics& g)
{
    if (displayParameters.showDebugBounds->get())
    {
        g.setColour (juce::Colours::red);
        g.drawRect (getLocalBounds(), 1);
        g.drawHorizontalLine (juce::roundToInt (unityLineY), 0.0f, static_cast<float> (getWidth()));
    }

    g.setColour (colour);
    g.strokePath (curvePath, juce::PathStrokeType (displayParameters.lineWidth->get(), juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));

    // The debug circle pins the marker at the middle of the envelope.
    const auto seconds = displayParameters.showDebugCircle->get()
                             ? static_cast<double> (displayParameters.envTime->get()) / 2.0
                             : secondsSinceTransient();

    // markerShown is cleared before any early return, so it is true only after a paint that
    // actually placed the disc.
    markerShown = false;
    markerIndex = markerIndexAt (seconds);
    if (markerIndex < 0)
        return;

    const auto centre = curvePoints.getUnchecked (markerIndex);
    const auto radius = displayParameters.circleRadius->get();
    markerShadow.setColour (colour);
    markerShadow.setOpacity (displayParameters.circleOpacity->get());
    markerShadow.setRadius (displayParameters.circleBlurRadius->get());

    juce::Path circle;
    circle.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    // A zero radius gives empty bounds, and nothing is rendered.
    if (!circle.getBounds().isEmpty())
        markerShadow.render (g, circle);

    markerShown = true;
}
