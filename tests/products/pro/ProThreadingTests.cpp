// Korvo Pro driven from every thread a host and its user drive it from, all at once: an audio thread
// playing noise with a sidechain (and moving modes and the Max character itself, as hosts that
// deliver automation with the audio do), a host automation thread setting all 54 parameters at
// random, a thread restoring saved host states, a thread saving the state, and the message thread
// loading presets with undo and redo. Nothing hangs, the output stays finite and allocation-free,
// every saved state is whole, and afterwards the parameters hold sane values and a known state
// set last is exactly what the instance saves.
//
// Each thread's sequence is seeded and reproducible; every thread runs a fixed number of steps
// (the audio thread plays until the others are done). The ThreadSanitizer build runs this test
// to find races in the whole product.

#include "framework/LoadPresetAction.h"
#include "framework/PresetDirectoryWatcher.h"
#include "framework/PresetManager.h"
#include "framework/TargetedUndoManager.h"
#include "products/ProductTestSupport.h"
#include "products/pro/ProTestSupport.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/IsolatedFolders.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace pro_threading_tests
{

using namespace testing_support;

namespace
{
constexpr int numParameters = 54;
constexpr int blockSize = 256;
constexpr int minimumBlocks = 200;
constexpr int automationSteps = 1500;
constexpr int restores = 40;
constexpr int saves = 40;
constexpr int presetLoads = 12;
constexpr int numPresets = 4;
constexpr int numHostStates = 4;
/** The automation, restoring and saving threads and the message thread's preset loads. */
constexpr int numWorkers = 4;

/** Moves every parameter to a random value, as a user would between two saves. */
void randomise (TelvarPluginProcessor& pro, juce::Random& random)
{
    for (auto* parameter : pro.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
    drainMessages();
}

/** A host chunk that is a whole state document of Korvo Pro: it parses, and names every parameter. */
bool isWholeState (const juce::MemoryBlock& chunk)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
    if (xml == nullptr || !xml->hasTagName ("Dulp"))
        return false;

    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        params += child->hasAttribute ("value") ? 1 : 0;
    return params == numParameters;
}

/** Noise on the main and the sidechain input. */
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    const auto level = random.nextFloat();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int s = 0; s < buffer.getNumSamples(); ++s)
            buffer.setSample (ch, s, level * (random.nextFloat() * 2.0f - 1.0f));
}

/** Holds each thread at the start line until all are there, so their work overlaps. */
struct StartLine
{
    explicit StartLine (int threads) : waiting (threads) {}

    void arriveAndWait()
    {
        --waiting;
        while (waiting.load() > 0)
            std::this_thread::yield();
    }

    std::atomic<int> waiting;
};
} // namespace

TEST (ProThreading, AutomationRestoresSavesAndPresetLoadsFromSeveralThreadsAtOnce)
{
    const FreshFolders folders;

    // Saved states and preset files from another instance, each away from the defaults.
    std::vector<juce::MemoryBlock> hostStates;
    std::unique_ptr<juce::XmlElement> knownState;
    {
        auto source = makePro();
        juce::Random random (17);
        const auto factory = PresetManager::getLibraryPresetDir ("Korvo Pro");
        ASSERT_TRUE (factory.createDirectory());
        for (int i = 0; i < numPresets; ++i)
        {
            randomise (*source, random);
            ASSERT_TRUE (factory.getChildFile ("Take " + juce::String (i) + PresetManager::fileExtension)
                             .replaceWithText (source->getStateXml (DulpAudioProcessor::presetFile)->toString()));
        }
        for (int i = 0; i < numHostStates; ++i)
        {
            randomise (*source, random);
            hostStates.emplace_back();
            source->getStateInformation (hostStates.back());
        }
        randomise (*source, random);
        knownState = source->getStateXml (DulpAudioProcessor::hostState);
    }

    auto pro = makePro();
    ASSERT_TRUE (pro->setBusesLayout (testing_support::stereoWithSidechain()));
    pro->prepareToPlay (48000.0, blockSize);
    drainMessages();

    const auto& parameters = pro->getParameters();
    ASSERT_EQ (parameters.size(), numParameters);

    std::vector<int> presetIds;
    for (int i = 0; i < numPresets; ++i)
    {
        presetIds.push_back (pro->getPresetManager()->findPreset ({}, "Take " + juce::String (i)).id);
        ASSERT_NE (presetIds.back(), 0) << i;
    }
    presetIds.push_back (PresetManager::builtInPresetId);

    StartLine startLine (5);
    std::atomic<int> workersDone{0};
    std::atomic<bool> audioFinite{true}, statesWhole{true};
    std::atomic<int> blocks{0}, firstNonFiniteBlock{-1};
    std::atomic<size_t> audioAllocations{0};

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (4, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (1);
            startLine.arriveAndWait();

            for (int index = 0; index < minimumBlocks || workersDone.load() < numWorkers; ++index)
            {
                // A host that delivers automation with the audio moves modes and the character here;
                // those loads wait for the message thread.
                if (index % 16 == 15)
                {
                    auto* choice =
                        random.nextBool()
                            ? pro->getModeManager (random.nextInt (TelvarPluginProcessor::numModules)).modeParameter
                            : pro->maxModule.paramMaxCharacter;
                    choice->setValueNotifyingHost (random.nextFloat());
                }

                fillNoise (buffer, random);
                {
                    const ScopedAllocationCounter counter;
                    pro->processBlock (buffer, midi);
                    // The first blocks of a thread may set up its own state; the rest allocate nothing.
                    if (index >= 8)
                        audioAllocations += counter.count();
                }

                if (!allFinite (buffer) && audioFinite.exchange (false))
                    firstNonFiniteBlock = index;
                ++blocks;
            }
        });

    std::thread automation (
        [&]
        {
            juce::Random random (2);
            startLine.arriveAndWait();
            for (int step = 0; step < automationSteps; ++step)
                parameters[step % numParameters]->setValueNotifyingHost (random.nextFloat());
            ++workersDone;
        });

    std::thread restorer (
        [&]
        {
            juce::Random random (3);
            startLine.arriveAndWait();
            for (int i = 0; i < restores; ++i)
            {
                const auto& chunk = hostStates[static_cast<size_t> (random.nextInt (numHostStates))];
                pro->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
            }
            ++workersDone;
        });

    std::thread saver (
        [&]
        {
            startLine.arriveAndWait();
            for (int i = 0; i < saves; ++i)
            {
                juce::MemoryBlock chunk;
                pro->getStateInformation (chunk);
                if (!isWholeState (chunk))
                    statesWhole = false;
            }
            ++workersDone;
        });

    // The message thread loads presets through the undo history, undoes and redoes, and delivers
    // what the other threads hand over; a deadlock ends the test program rather than leave threads
    // running on this test's stack.
    int presetFailures = 0;
    {
        const ScopedWatchdog watchdog ("Korvo Pro driven from five threads at once");
        TargetedUndoManager undo (pro.get());
        juce::Random random (4);
        startLine.arriveAndWait();

        for (int i = 0; i < presetLoads; ++i)
        {
            try
            {
                undo.beginNewTransaction ("Load preset");
                undo.perform (new LoadPresetAction (
                    undo.target,
                    presetIds[static_cast<size_t> (random.nextInt (static_cast<int> (presetIds.size())))]));
                drainMessages();
                if (i % 3 == 1)
                {
                    undo.undo();
                    drainMessages();
                    undo.redo();
                }
            }
            catch (const PresetException&)
            {
                ++presetFailures;
            }
            drainMessages();
        }
        ++workersDone;

        while (workersDone.load() < numWorkers)
            drainMessages();

        audio.join();
        automation.join();
        restorer.join();
        saver.join();
    }

    // What the other threads left for the message thread.
    pro->deliverAudioThreadSignals();
    drainMessages();

    EXPECT_EQ (presetFailures, 0);
    EXPECT_GE (blocks.load(), minimumBlocks);
    EXPECT_TRUE (audioFinite.load()) << "first at block " << firstNonFiniteBlock.load();
    EXPECT_EQ (audioAllocations.load(), 0u);
    EXPECT_TRUE (statesWhole.load());
    EXPECT_TRUE (allParametersSane (*pro));

    // A known state set last is what the instance holds and saves, and it still plays.
    pro->setStateXml (*knownState, DulpAudioProcessor::hostState);
    drainMessages();
    EXPECT_TRUE (pro->getStateXml (DulpAudioProcessor::hostState)->isEquivalentTo (knownState.get(), false));

    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (5);
    for (int i = 0; i < 16; ++i)
    {
        fillNoise (buffer, random);
        pro->processBlock (buffer, midi);
        ASSERT_TRUE (allFinite (buffer)) << "block " << i;
    }
}

} // namespace pro_threading_tests
