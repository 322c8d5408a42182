#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kwfx
{
/** The little a node needs from the plug-in that owns it: the audio lock its processing state
    lives under, and the host parameters that mapping expressions may name. The plug-in processor
    base implements it; tests use a small fake. */
class NodeOwner
{
public:
    virtual ~NodeOwner() = default;

    virtual juce::CriticalSection& getAudioLock() noexcept = 0;

    /** The host parameter registered for mapping expressions under that ID, or null. */
    virtual juce::AudioProcessorParameter* getMappableParameter (const juce::String& parameterID) const = 0;
};
} // namespace kwfx
