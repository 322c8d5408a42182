// The graphs' render shortcuts (children processing in place, known-silent and known-unchanged
// blocks left out) change no output sample of Korvo Pro. Two instances hear the same session:
// one renders with the shortcuts, the other with every child in a buffer of its own and every
// block run. Both run in this one binary, so the comparison does not depend on the compiler's
// floating-point choices as a stored reference would.

#include "products/ProductSoundSupport.h"
#include "products/pro/ProTestSupport.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace pro_render_shortcut_tests
{

using namespace testing_support;

namespace
{
constexpr double rate = 48000.0;
constexpr int maximumBlock = 512;

/** Offline, so the stall watchdog, which counts the message loop's real time, never resets one twin
    and not the other while the test drains messages. */
std::unique_ptr<TelvarPluginProcessor> makePro (bool shortcuts)
{
    return preparedOffline<TelvarPluginProcessor> ({}, rate, maximumBlock,
                                                   [shortcuts] (TelvarPluginProcessor& pro)
                                                   {
                                                       EXPECT_TRUE (pro.setBusesLayout (stereoWithSidechain()));
                                                       pro.getRootGraph().setRenderShortcuts (shortcuts);
                                                   });
}

/** Both instances, driven alike: every parameter change, mode switch and message-thread turn
    reaches both between the same blocks. */
struct Twins
{
    std::array<std::unique_ptr<TelvarPluginProcessor>, 2> pros{makePro (true), makePro (false)};

    /** The drift's jitter is seeded differently in every instance, so the twins only hear alike while
        it stays at 0. */
    void setNormalised (int index, float value)
    {
        for (auto& pro : pros)
        {
            auto* parameter = pro->getParameters()[index];
            const auto isDrift =
                dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID == "paramDrift";
            parameter->setValueNotifyingHost (isDrift ? 0.0f : value);
        }
    }

    /** A fresh instance applies queued state changes at once until its fades are enabled, a while
        after preparing; the twins are prepared apart, so the session waits for both. */
    bool waitForStateChangeFades()
    {
        return pumpUntil ([this]
                          { return pros[0]->areStateChangeFadesEnabled() && pros[1]->areStateChangeFadesEnabled(); });
    }

    void setToDefaults()
    {
        for (auto& pro : pros)
            for (auto* parameter : pro->getParameters())
                parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }

    void runMessageThread()
    {
        for (auto& pro : pros)
            pro->deliverAudioThreadSignals();
        drainMessages();
    }
};

/** Which parts of a block carry sound: main and sidechain each noise at some level or silence. */
void fillInput (juce::AudioBuffer<float>& block, int size, juce::Random& random, bool mainSounds, bool sidechainSounds)
{
    const auto level = random.nextFloat();

    for (int ch = 0; ch < 4; ++ch)
    {
        const auto sounds = ch < 2 ? mainSounds : sidechainSounds;
        for (int s = 0; s < size; ++s)
            block.setSample (ch, s, sounds ? level * (random.nextFloat() * 2.0f - 1.0f) : 0.0f);
    }
}

struct Phase
{
    const char* what;
    int blocks;
    bool automate;      // random values for random parameters between blocks
    bool switchModes;   // random mode switches
    bool startDefaults; // every parameter back to its default first
};
} // namespace

TEST (ProRenderShortcuts, ShortcutsChangeNoOutputSampleThroughAHostSession)
{
    Twins twins;
    ASSERT_TRUE (twins.waitForStateChangeFades());
    const auto numParameters = twins.pros[0]->getParameters().size();
    juce::Random random (1717);

    // Defaults first (muted and bypassed paths, silent sends), then everything moving, then the
    // defaults again after a busy state.
    const Phase phases[] = {
        {"defaults", 160, false, false, false},
        {"automation and mode switches", 900, true, true, false},
        {"defaults after automation", 240, false, false, true},
        {"automation without mode switches", 400, true, false, false},
    };

    juce::AudioBuffer<float> input (4, maximumBlock);
    std::array<juce::AudioBuffer<float>, 2> outputs{juce::AudioBuffer<float> (4, maximumBlock),
                                                    juce::AudioBuffer<float> (4, maximumBlock)};
    juce::MidiBuffer midi;
    int blockIndex = 0, soundingBlocks = 0;
    bool mainSounds = true, sidechainSounds = true;

    for (const auto& phase : phases)
    {
        if (phase.startDefaults)
        {
            twins.setToDefaults();
            twins.runMessageThread();
        }

        for (int b = 0; b < phase.blocks; ++b, ++blockIndex)
        {
            // Sizes: mostly varying, with runs of the common fixed sizes.
            const auto pick = random.nextInt (10);
            const auto size = pick < 2 ? 64 : pick < 4 ? maximumBlock : 1 + random.nextInt (maximumBlock);

            // Sound and silence come in stretches, on main and sidechain separately.
            if (random.nextInt (12) == 0)
                mainSounds = !mainSounds;
            if (random.nextInt (12) == 0)
                sidechainSounds = !sidechainSounds;

            if (phase.automate && random.nextInt (3) == 0)
                for (int moves = 1 + random.nextInt (4); --moves >= 0;)
                    twins.setNormalised (random.nextInt (numParameters), random.nextFloat());

            if (phase.switchModes && random.nextInt (24) == 0)
            {
                const auto module = random.nextInt (TelvarPluginProcessor::numModules);
                const auto choices = twins.pros[0]->getModeManager (module).modeParameter->choices.size();
                const auto choice = random.nextInt (choices);
                for (auto& pro : twins.pros)
                {
                    auto* mode = pro->getModeManager (module).modeParameter;
                    mode->setValueNotifyingHost (mode->convertTo0to1 (static_cast<float> (choice)));
                }
            }

            fillInput (input, size, random, mainSounds, sidechainSounds);

            for (size_t i = 0; i < 2; ++i)
            {
                juce::AudioBuffer<float> view (outputs[i].getArrayOfWritePointers(), 4, 0, size);
                for (int ch = 0; ch < 4; ++ch)
                    view.copyFrom (ch, 0, input, ch, 0, size);
                twins.pros[i]->processBlock (view, midi);
            }

            bool sounding = false;
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < size; ++s)
                {
                    const auto withShortcuts = outputs[0].getSample (ch, s);
                    const auto plain = outputs[1].getSample (ch, s);
                    ASSERT_EQ (withShortcuts, plain) << phase.what << ": block " << blockIndex << " (" << size
                                                     << " samples), channel " << ch << ", sample " << s;
                    sounding |= plain != 0.0f;
                }
            soundingBlocks += sounding ? 1 : 0;

            if (blockIndex % 32 == 31)
                twins.runMessageThread();
        }
    }

    // The session has to have made sound for the comparison to mean anything.
    EXPECT_GT (soundingBlocks, blockIndex / 3);
}

} // namespace pro_render_shortcut_tests
