/*
 * Builds the shared percent amount parameter: percentText supplies the display and parsing
 * functions, and addAmount makes a float over 0 to 1, or -1 to 1, that uses them and hands it to
 * the layout.
 */
#include "modules/ModuleParameters.h"

#include "dsp/ParameterText.h"

namespace ModuleParameters
{
juce::AudioParameterFloatAttributes percentText (bool showSign)
{
    using ToText = juce::String (*) (float, int);
    // The ternary needs both sides as one function-pointer type, hence the explicit ToText.
    const ToText toText = showSign ? kwfx::percentToStringWithSign<0> : kwfx::percentToString<0>;

    return juce::AudioParameterFloatAttributes()
        .withLabel ("%")
        .withStringFromValueFunction (toText)
        .withValueFromStringFunction (kwfx::stringToPercent);
}

juce::AudioParameterFloat* addAmount (Layout& layout, const juce::String& id, const juce::String& name, bool bipolar,
                                      bool showSign, float defaultValue)
{
    // For a bipolar amount the default 0 sits mid-travel, at normalised 0.5; for a plain one it
    // sits at the bottom.
    return addToLayout (layout, std::make_unique<juce::AudioParameterFloat> (
                                    juce::ParameterID{id, 1}, name,
                                    juce::NormalisableRange<float> (bipolar ? -1.0f : 0.0f, 1.0f), defaultValue,
                                    percentText (showSign)));
}
} // namespace ModuleParameters
