#pragma once

#include "dsp/IIRFilter.h"
#include "products/tone/ToneProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace testing_support
{
/** A Korvo Tone instance as a host creates it. */
inline std::unique_ptr<ToneProcessor> makeTone()
{
    auto tone = std::make_unique<ToneProcessor>();
    tone->init();
    return tone;
}

/** The host parameter of that ID, ranged. */
inline juce::RangedAudioParameter& hostParameter (DulpAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.getParameterState()->getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

/** Sets a host parameter to a plain value, as a host does. */
inline void setPlain (DulpAudioProcessor& processor, const juce::String& id, float plain)
{
    auto& parameter = hostParameter (processor, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
}

inline float plainValueOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (static_cast<const juce::AudioProcessorParameter&> (parameter).getValue());
}

inline float plainValueOf (DulpAudioProcessor& processor, const juce::String& id)
{
    return plainValueOf (hostParameter (processor, id));
}
} // namespace testing_support
