#pragma once

// How JUCE's plug-in wrappers move a parameter for a host, for the tests and benchmarks that move
// parameters as a host's audio thread does.

#include <juce_audio_processors/juce_audio_processors.h>

namespace testing_support
{
/** How JUCE's VST3 wrapper applies a host change inside process: the value, then the listeners,
    only when it differs. */
inline void setAsVst3Does (juce::AudioProcessorParameter& parameter, float normalised)
{
    if (parameter.getValue() == normalised)
        return;
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

/** How JUCE's LV2 wrapper applies a patch:Set inside run. */
inline void setAsLv2Does (juce::AudioProcessorParameter& parameter, float normalised)
{
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}
} // namespace testing_support
