#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** What every block does to the samples the host hands over and those it hands back: a sample that
    is not finite or lies beyond a million becomes zero. */
namespace SampleSanitiser
{
/** Sanitises channels [0, numChannels) of the buffer; returns the largest magnitude left in the
    first peakChannels of them. */
float sanitise (juce::AudioBuffer<float>& buffer, int numChannels, int peakChannels);
} // namespace SampleSanitiser
