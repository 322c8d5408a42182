#pragma once

#include "framework/PresetDirectoryWatcher.h"
#include "support/IsolatedFolders.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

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

/** Every parameter's normalised value is finite and within 0 to 1, and so is its plain value. */
inline ::testing::AssertionResult allParametersSane (const juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto normalised = parameter->getValue();
        if (!std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            return ::testing::AssertionFailure() << parameter->getName (64) << " normalised " << normalised;

        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (!std::isfinite (ranged->convertFrom0to1 (normalised)))
                return ::testing::AssertionFailure() << parameter->getName (64) << " plain value not finite";
    }
    return ::testing::AssertionSuccess();
}

/** Fresh folders for the test, and a folder watcher that watches them. */
struct FreshFolders
{
    FreshFolders() { PresetDirectoryWatcher::deleteInstance(); }
    ~FreshFolders() { PresetDirectoryWatcher::deleteInstance(); }
    const IsolatedFolders folders;
};
} // namespace testing_support
