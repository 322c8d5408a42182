// A mode automated on the host's audio thread while another thread works on the same instance: the
// host restores states on its main thread (a preset picked, an undo), the editor clicks modes, or
// the message thread's timer runs the loads the audio thread flagged. The audio thread makes no
// heap operation and posts nothing, never takes the lock a load holds and never waits on a lock
// another thread holds across a load; once everything has settled, the instance plays exactly
// what a fresh one given its state plays.

#include "dsp/AsyncCalls.h"
#include "products/HostWrapperMoves.h"
#include "products/ProductTestSupport.h"
#include "products/max/MaxProcessor.h"
#include "products/mod/ModTestSupport.h"
#include "products/pro/ProTestSupport.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "products/tone/ToneProcessor.h"
#include "support/AllocationCounter.h"
#include "support/LockWaitCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mode_change_threading_tests
{

using namespace testing_support;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int warmUpBlocks = 16;
// Enough of each for the failures this table guards against to show every time: before, about one
// change in five coincided with a restore's load, one in two with a click's.
constexpr int minimumBlocks = 400;
constexpr int minimumCoincidingChanges = 40;
constexpr int comparedBlocks = 64;

struct ProductRow
{
    const char* name;
    std::function<std::unique_ptr<DulpAudioProcessor>()> make;
    const char* modeID;
    // Makes two instances' output comparable sample for sample (Korvo Pro's Mod jitter seed).
    std::function<void (DulpAudioProcessor&)> makeRepeatable;
};

const ProductRow tone{"KorvoTone", [] { return makeInitialised<ToneProcessor>(); }, "paramToneMode", {}};
const ProductRow max{"KorvoMax", [] { return makeInitialised<MaxProcessor>(); }, "paramMaxMode", {}};
const ProductRow pro{"KorvoPro", [] { return makeInitialised<TelvarPluginProcessor>(); }, "ToneMode",
                     [] (DulpAudioProcessor& processor) { seedPitchDrifter (processor, 20261217); }};

enum class Activity
{
    restores,      // the host's main thread restores states at two modes, back to back
    editorClicks,  // the editor clicks a mode, as a gesture
    deferredLoads, // the message thread's timer runs the loads the audio thread flagged
};

struct Row
{
    const ProductRow* product;
    Activity activity;
    int everyBlocks; // the audio thread's mode automation moves every so many blocks
};

std::string nameOf (const Row& row)
{
    const char* activities[] = {"restores", "editorClicks", "deferredLoads"};
    return std::string (row.product->name) + "_" + activities[static_cast<int> (row.activity)] + "_every" +
           std::to_string (row.everyBlocks);
}

void PrintTo (const Row& row, std::ostream* os) { *os << nameOf (row); }

/** The lock a processor's background-preset loads hold. */
struct LoadLockOf : DulpAudioProcessor
{
    static const juce::CriticalSection& of (DulpAudioProcessor& processor)
    {
        return processor.*(&LoadLockOf::documentLoadLock);
    }
};

juce::AudioParameterChoice& modeOf (DulpAudioProcessor& processor, const char* id)
{
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (processor.getParameterState()->getParameter (id));
    jassert (mode != nullptr);
    return *mode;
}

float normalisedMode (juce::AudioParameterChoice& mode, int index)
{
    return mode.convertTo0to1 (static_cast<float> (index));
}

void prepare (DulpAudioProcessor& processor)
{
    processor.setBusesLayout (processor.getBusCount (true) > 1 ? stereoWithSidechain() : processor.getBusesLayout());
    processor.prepareToPlay (sampleRate, blockSize);
    const auto fadesOn = pumpUntil ([&processor] { return processor.areStateChangeFadesEnabled(); });
    EXPECT_TRUE (fadesOn);
    drainMessages();
}

juce::MemoryBlock stateOf (DulpAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

/** What the audio thread did while it was counted. */
struct AudioCounts
{
    std::size_t heapOperations = 0, posts = 0, lockWaits = 0, waitsAcrossLoads = 0, loadLockTakes = 0;
    int modeChanges = 0, coincidingChanges = 0;
};

/** Renders a fixed signal from a fresh start. */
std::vector<float> renderFromReset (DulpAudioProcessor& processor, const ProductRow& product)
{
    processor.reset();
    if (product.makeRepeatable)
        product.makeRepeatable (processor);

    juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), blockSize);
    juce::MidiBuffer midi;
    juce::Random random (76);
    std::vector<float> output;

    for (int block = 0; block < comparedBlocks; ++block)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int s = 0; s < blockSize; ++s)
                buffer.setSample (ch, s, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.insert (output.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
    }
    return output;
}

class ModeChangeThreading : public ::testing::TestWithParam<Row>
{
};

std::vector<Row> rows()
{
    std::vector<Row> table;
    for (const auto* product : {&tone, &max, &pro})
        for (const auto activity : {Activity::restores, Activity::editorClicks, Activity::deferredLoads})
            for (const auto every : {1, 8})
                table.push_back ({product, activity, every});
    return table;
}
} // namespace

TEST_P (ModeChangeThreading, TheAudioThreadNeitherAllocatesPostsNorWaitsOnALoadAndPlaysTheModeInForce)
{
    const auto& row = GetParam();
    auto processor = row.product->make();
    prepare (*processor);

    auto& mode = modeOf (*processor, row.product->modeID);
    const auto numModes = mode.choices.size();
    ASSERT_GT (numModes, 2);

    // Two states the host switches between, at the first mode and the last.
    std::vector<juce::MemoryBlock> states;
    for (const auto index : {0, numModes - 1})
    {
        mode.setValueNotifyingHost (normalisedMode (mode, index));
        drainMessages();
        processor->deliverAudioThreadSignals();
        drainMessages();
        states.push_back (stateOf (*processor));
    }

    const ScopedLoadLockWatch loadLockWatch (LoadLockOf::of (*processor));
    std::atomic<bool> inActivity{false}, audioDone{false};
    AudioCounts counts;

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (processor->getTotalNumInputChannels(), blockSize);
            juce::MidiBuffer midi;
            juce::Random random (17);
            std::unique_ptr<ScopedAllocationCounter> heap;
            std::unique_ptr<ScopedLockWaitCounter> waits;
            std::size_t postsAtStart = 0;
            int modeIndex = 0;

            for (int block = 0;
                 block < warmUpBlocks + minimumBlocks || counts.coincidingChanges < minimumCoincidingChanges; ++block)
            {
                if (block == warmUpBlocks)
                {
                    postsAtStart = kwfx::postedMessagesOnThisThread();
                    waits = std::make_unique<ScopedLockWaitCounter>();
                    heap = std::make_unique<ScopedAllocationCounter>();
                }

                if (block % row.everyBlocks == 0)
                {
                    // The next mode, as JUCE's VST3 wrapper applies a host's point inside process.
                    modeIndex = (modeIndex + 1) % numModes;
                    const bool coinciding = inActivity.load();
                    setAsVst3Does (mode, normalisedMode (mode, modeIndex));
                    if (heap != nullptr)
                    {
                        ++counts.modeChanges;
                        counts.coincidingChanges += coinciding || inActivity.load() ? 1 : 0;
                    }
                }

                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int s = 0; s < blockSize; ++s)
                        buffer.setSample (ch, s, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
                processor->processBlock (buffer, midi);
            }

            counts.heapOperations = heap->count();
            counts.posts = kwfx::postedMessagesOnThisThread() - postsAtStart;
            counts.lockWaits = waits->waits();
            counts.waitsAcrossLoads = waits->waitsAcrossLoads();
            counts.loadLockTakes = waits->loadLockTakes();
            waits.reset();
            heap.reset();
            audioDone = true;
        });

    {
        const ScopedWatchdog watchdog ("a mode automated while another thread works on the instance");
        for (int step = 0; !audioDone; ++step)
        {
            inActivity = true;
            switch (row.activity)
            {
            case Activity::restores:
            {
                const auto& state = states[static_cast<size_t> (step) % states.size()];
                processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                break;
            }
            case Activity::editorClicks:
                mode.beginChangeGesture();
                mode.setValueNotifyingHost (normalisedMode (mode, (step * 2) % numModes));
                mode.endChangeGesture();
                // The click's own call is what coincides; its posted load runs after it.
                inActivity = false;
                drainMessages();
                break;
            case Activity::deferredLoads:
                processor->deliverAudioThreadSignals();
                break;
            }
            inActivity = false;
            pumpMessages (0);
        }
    }
    audio.join();

    const auto context = nameOf (row);
    EXPECT_EQ (counts.heapOperations, 0u) << context;
    EXPECT_EQ (counts.posts, 0u) << context;
    if (ScopedLockWaitCounter::available())
    {
        EXPECT_EQ (counts.loadLockTakes, 0u) << context;
        EXPECT_EQ (counts.waitsAcrossLoads, 0u) << context << " (of " << counts.lockWaits << " waits in all)";
    }

    // Settled: the flagged loads run, the blocks after them played.
    for (int i = 0; i < 4; ++i)
    {
        processor->deliverAudioThreadSignals();
        drainMessages();
        juce::AudioBuffer<float> buffer (processor->getTotalNumInputChannels(), blockSize);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }
    EXPECT_FALSE (processor->hasAudioThreadSignalsDue()) << context;

    // A fresh instance given the state plays the mode in force, with every value it holds.
    auto fresh = row.product->make();
    const auto state = stateOf (*processor);
    fresh->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    prepare (*fresh);
    EXPECT_EQ (modeOf (*fresh, row.product->modeID).getIndex(), mode.getIndex()) << context;

    const auto played = renderFromReset (*processor, *row.product);
    const auto expected = renderFromReset (*fresh, *row.product);
    ASSERT_EQ (played.size(), expected.size());
    size_t differing = 0;
    for (size_t i = 0; i < played.size(); ++i)
        differing += played[i] == expected[i] ? 0 : 1;
    EXPECT_EQ (differing, 0u) << context << ": mode " << mode.getIndex();
}

INSTANTIATE_TEST_SUITE_P (ProductsActivitiesAndAutomation, ModeChangeThreading, ::testing::ValuesIn (rows()),
                          [] (const ::testing::TestParamInfo<Row>& info) { return nameOf (info.param); });

} // namespace mode_change_threading_tests
