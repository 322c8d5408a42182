#pragma once

#include "products/ProductTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

// Comparing renders (ProductTestSupport.h plays them) over the host sessions a sound test runs in.
namespace testing_support
{
/** A host's rolling transport at 120 bpm in 4/4: each block it reports the position the test puts
    it at. */
struct RollingTransport : juce::AudioPlayHead
{
    explicit RollingTransport (double rate) : sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (samplePosition);
        info.setTimeInSeconds (static_cast<double> (samplePosition) / sampleRate);
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature{4, 4});
        info.setPpqPosition (static_cast<double> (samplePosition) / sampleRate * 2.0);
        info.setIsPlaying (true);
        return info;
    }

    double sampleRate;
    juce::int64 samplePosition = 0;
};

/** The part of `buffer` from `start`, as a buffer of its own: what a second instance is fed to
    play what the first plays from there. */
inline juce::AudioBuffer<float> from (const juce::AudioBuffer<float>& buffer, int start)
{
    juce::AudioBuffer<float> part (buffer.getNumChannels(), buffer.getNumSamples() - start);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        part.copyFrom (ch, 0, buffer, ch, start, part.getNumSamples());
    return part;
}

/** How many samples of two renders of one length differ, and the first that does (-1: none). */
struct SampleDifferences
{
    int count = 0;
    int first = -1;
};

inline SampleDifferences compareSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    SampleDifferences differences;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int s = 0; s < a.getNumSamples(); ++s)
            if (a.getSample (ch, s) != b.getSample (ch, s))
            {
                ++differences.count;
                differences.first = differences.first < 0 ? s : std::min (differences.first, s);
            }
    return differences;
}

/** A host session of a sound comparison: the sample rate and whether the blocks vary. */
struct RenderSession
{
    double rate;
    bool varyingBlocks;
};

/** 44.1 and 96 kHz, each with blocks of 512 and varying blocks. */
inline auto renderSessions()
{
    return ::testing::Values (RenderSession{44100.0, false}, RenderSession{44100.0, true},
                              RenderSession{96000.0, false}, RenderSession{96000.0, true});
}

// Without it gtest prints the session's bytes into every listed test name that carries one.
inline void PrintTo (const RenderSession& session, std::ostream* out)
{
    *out << session.rate << (session.varyingBlocks ? " Hz, varying blocks" : " Hz, blocks of 512");
}

inline std::string renderSessionName (const ::testing::TestParamInfo<RenderSession>& info)
{
    return std::to_string (static_cast<int> (info.param.rate)) +
           (info.param.varyingBlocks ? "VaryingBlocks" : "Blocksof512");
}
} // namespace testing_support
