#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** What the modules' host-parameter declarations share, so a module's rows are declared once and
    every product that sells the module calls the same declaration. */
namespace ModuleParameters
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

/** Shown and parsed in percent; with a sign on positive values when asked. */
juce::AudioParameterFloatAttributes percentText (bool showSign = false);

/** Adds the parameter to the layout, which owns it, and returns it. */
template <typename ParameterType> ParameterType* addToLayout (Layout& layout, std::unique_ptr<ParameterType> parameter)
{
    auto* raw = parameter.get();
    layout.add (std::move (parameter));
    return raw;
}

/** A float parameter from 0 (or -1 when bipolar) to 1, in percent (signed percent when asked). */
juce::AudioParameterFloat* addAmount (Layout& layout, const juce::String& id, const juce::String& name, bool bipolar,
                                      bool showSign, float defaultValue = 0.0f);
} // namespace ModuleParameters
