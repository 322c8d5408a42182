#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

/** A host's transport at 120 beats per minute in 4/4 that moves on with every block the host
    advances it by, playing or stopped as the host says. */
class MovingPlayHead final : public juce::AudioPlayHead
{
public:
    explicit MovingPlayHead (double rate) : sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto samples = position.load();
        const auto seconds = static_cast<double> (samples) / sampleRate;
        info.setIsPlaying (playing.load());
        info.setTimeInSamples (samples);
        info.setTimeInSeconds (seconds);
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature{4, 4});
        info.setPpqPosition (seconds * 2.0);
        info.setPpqPositionOfLastBarStart (std::floor (seconds / 2.0) * 4.0);
        return info;
    }

    void advance (int samples) { position += samples; }
    std::atomic<bool> playing{false};

private:
    const double sampleRate;
    std::atomic<juce::int64> position{0};
};
