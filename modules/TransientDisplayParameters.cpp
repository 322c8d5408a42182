/*
 * Builds the transient display's settings node. Local helpers wrap JUCE parameter types with
 * version-1 IDs, labels and text functions. The constructor hands each parameter to
 * addOwnedParameter and keeps the returned pointer in the matching field.
 */
#include "modules/TransientDisplayParameters.h"

#include "dsp/ParameterText.h"

namespace
{
using ValueText = juce::String (*) (float, int);

// Takes a full range, so a caller can pass a skewed one. JUCE calls `text` with the value and a
// maximum string length.
std::unique_ptr<juce::AudioParameterFloat> floatParameter (const char* id, const char* name,
                                                           juce::NormalisableRange<float> range, float defaultValue,
                                                           ValueText text, const char* label = "")
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{id, 1}, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (text));
}

// A plain linear range with no step or skew: the time axis, for example, runs from 0.1 to 3.0 with
// 1.0 as its default.
std::unique_ptr<juce::AudioParameterFloat> floatParameter (const char* id, const char* name, float minimum,
                                                           float maximum, float defaultValue, ValueText text,
                                                           const char* label = "")
{
    return floatParameter (id, name, juce::NormalisableRange<float> (minimum, maximum), defaultValue, text, label);
}

// A switch that is off by default.
std::unique_ptr<juce::AudioParameterBool> switchParameter (const char* id, const char* name)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID{id, 1}, name, false);
}
} // namespace

TransientDisplayParameters::TransientDisplayParameters() : kwfx::Processor (1, 1)
{
    envTime = addOwnedParameter (
        floatParameter ("paramEnvTime", "Time axis range", 0.1f, 3.0f, 1.0f, kwfx::decimalToString<2>, "s"));
    // The choices are in ScaleType's order, Linear at index 0 and Decibel at 1, so the default
    // `decibel` selects "Decibel".
    scaleType = addOwnedParameter (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{"paramScaleType", 1}, "Gain scale type", juce::StringArray{"Linear", "Decibel"}, decibel));
    autoGainRange = addOwnedParameter (switchParameter ("paramAutoGainRange", "Auto gain range"));
    // The minimum stays at or below 0 dB and the maximum at or above it, so the lower bound can
    // never pass the upper one.
    gainMin = addOwnedParameter (
        floatParameter ("paramGainMin", "Min gain (dB)", -48.0f, 0.0f, -12.0f, kwfx::decimalToString<1>, "dB"));
    gainMax = addOwnedParameter (
        floatParameter ("paramGainMax", "Max gain (dB)", 0.0f, 48.0f, 12.0f, kwfx::decimalToString<1>, "dB"));
    // The range comes from kwfx::logarithmicRange; the default of 1 lies between its ends of 0.1
    // and 10.
    gainSkew = addOwnedParameter (floatParameter ("paramGainSkew", "Gain skew", kwfx::logarithmicRange (0.1f, 10.0f),
                                                  1.0f, kwfx::decimalToString<2>));
    lineWidth = addOwnedParameter (
        floatParameter ("paramLineWidth", "Line width", 0.0f, 10.0f, 4.0f, kwfx::decimalToString<1>, "pixels"));
    circleRadius = addOwnedParameter (
        floatParameter ("paramCircleRadius", "Circle radius", 0.0f, 20.0f, 12.0f, kwfx::decimalToString<1>, "pixels"));
    // A whole number of pixels from 0 to 20, default 4; it has no text function, so JUCE's default
    // integer text shows it.
    circleBlurRadius = addOwnedParameter (
        std::make_unique<juce::AudioParameterInt> (juce::ParameterID{"paramCircleBlurRadius", 1}, "Circle blur radius",
                                                   0, 20, 4, juce::AudioParameterIntAttributes().withLabel ("pixels")));
    circleOpacity = addOwnedParameter (
        floatParameter ("paramCircleOpacity", "Circle opacity", 0.0f, 1.0f, 0.5f, kwfx::decimalToString<2>));
    // Like the auto-range switch, both debug switches start off.
    showDebugBounds = addOwnedParameter (switchParameter ("paramShowDebugBounds", "[DEBUG] Show bounds"));
    showDebugCircle = addOwnedParameter (switchParameter ("paramShowDebugCircle", "[DEBUG] Show circle"));
}
