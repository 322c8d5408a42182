#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testing_support
{
/** Stereo in and out with the stereo sidechain a host feeds the ducking from. */
inline juce::AudioProcessor::BusesLayout stereoWithSidechain()
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return layout;
}
} // namespace testing_support
