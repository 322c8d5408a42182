/*
 * Stresses state restore under concurrency: a host thread restores hand-built chunks 2000 times
 * while an audio thread renders noise, an automation thread toggles paramLowCut and the message
 * thread saves presets and reads state. Afterwards the output must have stayed finite, every save
 * must have succeeded, and the parameters must hold the values of the last restore.
 */
#include "framework/StateTestProduct.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace state_threading_tests
{

using namespace testing_support;

namespace
{
struct StateValues
{
    float gain, mix, freq;
};

/** A host chunk for the given plain values, built by hand; paramLowCut is left out so that an
    automation thread can own it. */
juce::MemoryBlock chunkFor (const StateValues& v)
{
    // Values are written with juce::String's float formatting; the PRESET element marks the state
    // as a modified "Default" factory preset.
    const auto text = juce::String (R"(<?xml version="1.0" encoding="UTF-8"?><Dulp>)") +
                      "<PARAM id=\"paramGain\" value=\"" + juce::String (v.gain) + "\"/>" +
                      "<PARAM id=\"paramMix\" value=\"" + juce::String (v.mix) + "\"/>" +
                      "<PARAM id=\"paramFreq\" value=\"" + juce::String (v.freq) + "\"/>" +
                      R"(<PRESET group="Factory Presets" name="Default" modified="1"/></Dulp>)";

    return hostChunkOf (text);
}
} // namespace

TEST (StateThreading, HostRestoresOnAWorkerWhileTheMessageThreadSavesAndAudioRenders)
{
    ScopedPresetFolders folders;
    auto product = makeStateProduct();
    product->prepareToPlay (48000.0, 256);

    std::vector<StateValues> states;
    // Eight states, all within range: gain -20 to 15, mix 10 to 80, freq 100 to 800.
    for (int k = 0; k < 8; ++k)
        states.push_back ({-20.0f + 5.0f * static_cast<float> (k), 10.0f * static_cast<float> (k + 1),
                           100.0f * static_cast<float> (k + 1)});

    std::vector<juce::MemoryBlock> chunks;
    for (const auto& s : states)
        chunks.push_back (chunkFor (s));

    std::atomic<bool> stopAudio{false}, audioFinite{true}, restoresDone{false};
    std::atomic<int> blocks{0};

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            // A fixed seed makes the noise the same on every run.
            juce::Random random (1);
            // At least a few blocks, however the threads are scheduled on a loaded machine.
            while (!stopAudio || blocks < 10)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (ch, i, random.nextFloat() - 0.5f);
                product->processBlock (buffer, midi);
                // Once any block is non-finite, the flag stays false.
                audioFinite = audioFinite && allFinite (buffer);
                ++blocks;
            }
        });

    std::thread automation (
        [&]
        {
            // Alternates 0 and 1 until the host thread finishes.
            for (int i = 0; !restoresDone; ++i)
                product->parameter ("paramLowCut").setValueNotifyingHost (static_cast<float> (i % 2));
        });

    constexpr int restores = 2000;
    std::thread host (
        [&]
        {
            for (int i = 0; i < restores; ++i)
            {
                const auto& chunk = chunks[static_cast<size_t> (i) % chunks.size()];
                product->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
            }
            const auto& last = chunks.back();
            // The loop already ends on index 1999 % 8 = 7; this extra restore makes the last state
            // the final one without relying on that arithmetic.
            product->setStateInformation (last.getData(), static_cast<int> (last.getSize()));
            restoresDone = true;
        });

    // The message thread saves presets and answers state requests meanwhile; a deadlock ends the
    // test program rather than leave threads running on this test's stack.
    int saves = 0;
    bool saveFailed = false;
    {
        const ScopedWatchdog watchdog ("state restores on a host thread while audio and automation run");
        // At least four saves, so that "Take 0" to "Take 3" all exist for the final check.
        while (!restoresDone || saves < 4)
        {
            try
            {
                // Names cycle through four values, so later saves overwrite earlier presets.
                product->presets().savePreset ("Take " + juce::String (saves % 4));
            }
            catch (const PresetException&)
            {
                saveFailed = true;
            }
            ++saves;

            juce::MemoryBlock state;
            product->getStateInformation (state);
            pumpMessages (1);
        }
    }
    // Audio stops only after the message loop ends and at least 10 blocks have run.
    stopAudio = true;

    audio.join();
    automation.join();
    host.join();
    drainMessages();

    EXPECT_FALSE (saveFailed);
    EXPECT_GT (saves, 0);
    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (audioFinite.load());

    // No value lost: the last restore is what the parameters hold.
    const auto& last = states.back();
    EXPECT_NEAR (product->plain ("paramGain"), last.gain, 1e-4f);
    EXPECT_NEAR (product->plain ("paramMix"), last.mix, 1e-4f);
    // Frequency tolerance is relative, since its plain values run into the hundreds.
    EXPECT_NEAR (product->plain ("paramFreq"), last.freq, 1e-4f * last.freq);

    // Fewer than four saves would leave some names unwritten, so only those saved are checked.
    for (int i = 0; i < std::min (saves, 4); ++i)
        EXPECT_NE (product->presets().findPreset ("User Presets", "Take " + juce::String (i)).id, 0) << i;
}

} // namespace state_threading_tests
