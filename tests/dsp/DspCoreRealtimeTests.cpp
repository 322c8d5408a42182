#include "dsp/DelayLine.h"
#include "dsp/GainNodes.h"
#include "dsp/Graph.h"
#include "dsp/VolumeMeter.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"
#include "support/TestNodes.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace dsp_core_realtime_tests
{

namespace
{
using namespace node_testing;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

/** A node and what moves in it while blocks run, so that ramps and fades are part of the steady
    state measured. Parameters are set by index and normalised value: looking one up by its ID
    string would allocate in the test itself. */
struct SteadyCase
{
    const char* name;
    std::function<std::unique_ptr<kwfx::Processor>()> make;
    int numChannels;
    std::function<void (kwfx::Processor&, int block)> beforeBlock;
};

TEST (DspCoreRealtime, SteadyStateProcessingDoesNotAllocate)
{
    const SteadyCase cases[] = {
        {"Gain ramping", [] { return std::make_unique<kwfx::Gain> (0.0f, 15.848932f, 1.0f); }, 2,
         [] (kwfx::Processor& n, int b) { n.getParameters()[0]->setValueNotifyingHost (b % 2 == 0 ? 0.3f : 0.6f); }},
        {"StereoGain ramping", [] { return std::make_unique<kwfx::StereoGain>(); }, 2,
         [] (kwfx::Processor& n, int b) { n.getParameters()[1]->setValueNotifyingHost (b % 3 == 0 ? 0.0f : 0.5f); }},
        {"DryWetMixer ramping", [] { return std::make_unique<kwfx::DryWetMixer>(); }, 4,
         [] (kwfx::Processor& n, int b) { n.getParameters()[0]->setValueNotifyingHost (b % 2 == 0 ? 0.2f : 0.9f); }},
        {"Multiplier", [] { return std::make_unique<kwfx::Multiplier>(); }, 4, {}},
        {"VolumeMeter RMS with read-outs",
         []
         {
             auto meter = std::make_unique<kwfx::VolumeMeter> (kwfx::VolumeMeter::signalLevel,
                                                               juce::Array<kwfx::VolumeMeter::CustomMappingPoint>());
             setText (*meter, "calcMode", "RMS");
             return meter;
         },
         2, [] (kwfx::Processor& n, int) { static_cast<kwfx::VolumeMeter&> (n).getMeterValue (0); }},
        {"DelayLine at rest",
         []
         {
             auto delay = std::make_unique<kwfx::DelayLine> (kwfx::DelayLine::milliseconds, 100.0f);
             setPlain (*delay, "delayTime", 5.0f);
             return delay;
         },
         2, [] (kwfx::Processor&, int) {}},
    };

    for (const auto& c : cases)
    {
        auto node = c.make();

        prepare (*node, rate, blockSize);
        auto input = stressBuffer (c.numChannels, blockSize, 3u);
        juce::AudioBuffer<float> buffer (c.numChannels, blockSize);

        auto run = [&] (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                if (c.beforeBlock)
                    c.beforeBlock (*node, b);
                buffer.makeCopyOf (input, true);
                process (*node, buffer);
            }
        };

        run (10);
        const testing_support::ScopedAllocationCounter counter;
        run (500);
        EXPECT_EQ (counter.count(), 0u) << c.name;
    }
}

TEST (DspCoreRealtime, ADelayFadeAllocatesNothingOnTheAudioPath)
{
    kwfx::DelayLine delay (kwfx::DelayLine::milliseconds, 100.0f);
    prepare (delay, rate, blockSize);
    auto buffer = stressBuffer (2, blockSize, 4u);
    process (delay, buffer);

    // The change makes its tap on this thread; the blocks of the fade that follow must not allocate.
    setPlain (delay, "delayTime", 3.0f);

    const testing_support::ScopedAllocationCounter counter;
    for (int b = 0; b < 4; ++b)
        process (delay, buffer);

    EXPECT_EQ (counter.count(), 0u);
}

TEST (DspCoreRealtime, GainChangesFromAnotherThreadReachTheAudioPath)
{
    kwfx::Gain gain (0.0f, 15.848932f, 1.0f);
    prepare (gain, rate, blockSize);
    std::atomic<bool> changesDone{false};
    bool finite = true;

    const auto finished = testing_support::runWithWatchdog (
        [&]
        {
            std::thread changer (
                [&]
                {
                    for (int i = 0; i < 20000; ++i)
                        setPlain (gain, "gain", static_cast<float> (i % 97) / 10.0f);
                    setPlain (gain, "gain", 0.25f);
                    changesDone = true;
                });

            while (!changesDone)
            {
                auto buffer = makeBuffer (2, blockSize, [] (int, int) { return 1.0f; });
                process (gain, buffer);
                finite = finite && testing_support::allFinite (buffer);
            }

            changer.join();
        },
        20000);

    ASSERT_TRUE (finished);
    EXPECT_TRUE (finite);

    // The last change is taken by the next block and has ramped in 10 ms later.
    auto settle = makeBuffer (2, 1024, [] (int, int) { return 1.0f; });
    process (gain, settle);
    EXPECT_EQ (settle.getSample (0, 1023), gain.getGainParameter().get());
    EXPECT_NEAR (settle.getSample (0, 1023), 0.25f, 1.0e-6f);
}

TEST (DspCoreRealtime, MeterReadOutsAndDelayChangesWaitForTheBlockWithoutDeadlock)
{
    // The nodes' owner is a stand-in holding the audio lock; blocks run under it, as the plug-in
    // processor runs them.
    testing_support::FakeNodeOwner owner;
    kwfx::Graph graph (1);
    auto* delay = new kwfx::DelayLine (kwfx::DelayLine::milliseconds, 100.0f);
    auto* meter = new kwfx::VolumeMeter (kwfx::VolumeMeter::signalLevel, {});
    const auto delayID = graph.addNodeToGraph (delay);
    const auto meterID = graph.addNodeToGraph (meter);
    graph.addConnectionToGraph (graph.getInputNodeID(), delayID, 0, 0);
    graph.addConnectionToGraph (delayID, meterID, 0, 0);
    graph.addConnectionToGraph (meterID, graph.getOutputNodeID(), 0, 0);
    graph.setPluginProcessor (&owner, true);
    graph.setRateAndBufferSizeDetails (rate, blockSize);
    graph.prepareToPlay (rate, blockSize);

    std::atomic<bool> audioRunning{true};
    std::atomic<int> blocks{0};
    bool finite = true;

    std::thread audio (
        [&]
        {
            juce::MidiBuffer midi;
            while (audioRunning)
            {
                auto buffer = stressBuffer (2, blockSize, static_cast<unsigned> (blocks.load()));
                const juce::ScopedLock audioLock (owner.getAudioLock());
                graph.processBlock (buffer, midi);
                finite = finite && testing_support::allFinite (buffer);
                ++blocks;
            }
        });

    const auto finished = testing_support::runWithWatchdog (
        [&]
        {
            // Changes and read-outs while blocks run, so that they contend for the audio lock.
            while (blocks < 2)
                std::this_thread::yield();

            for (int i = 0; i < 300; ++i)
            {
                setPlain (*delay, "delayTime", static_cast<float> (i % 50));
                setPlain (*meter, "calcMode", static_cast<float> (i % 2));
                const auto position = meter->getMeterValue (i % 2);
                EXPECT_TRUE (std::isfinite (position));
            }
        },
        20000);

    audioRunning = false;
    audio.join();

    ASSERT_TRUE (finished) << "parameter changes and read-outs deadlocked with the audio thread";
    EXPECT_TRUE (finite);
    EXPECT_GT (blocks.load(), 0);

    // The last change holds: an impulse comes out 49 ms later (2352 samples at 48 kHz), alone.
    const auto expectedDelay = juce::roundToInt (0.049 * rate);
    const juce::ScopedLock audioLock (owner.getAudioLock());
    graph.reset();
    juce::MidiBuffer midi;

    for (int start = 0; start < expectedDelay + blockSize; start += blockSize)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        if (start == 0)
            buffer.setSample (0, 0, 1.0f);

        graph.processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_EQ (buffer.getSample (0, i), start + i == expectedDelay ? 1.0f : 0.0f) << "sample " << start + i;
            ASSERT_EQ (buffer.getSample (1, i), 0.0f) << "sample " << start + i;
        }
    }
}

// Hosts say whether they render offline before every block (JUCE's VST3 wrapper does) while another
// thread may hold the audio lock: an unchanged value does not wait for it, and a change reaches every
// graph below.
TEST (DspCoreRealtime, AnUnchangedOfflineFlagTakesNoLockAndAChangeReachesNestedGraphs)
{
    testing_support::FakeNodeOwner owner;
    kwfx::Graph graph (1);
    auto* inner = new kwfx::Graph (1);
    graph.addNodeToGraph (inner);
    graph.setPluginProcessor (&owner, true);

    for (const auto offline : {false, true})
    {
        graph.setNonRealtime (offline);

        const juce::ScopedLock heldElsewhere (owner.getAudioLock());
        const auto told = testing_support::runWithWatchdog ([&graph, offline] { graph.setNonRealtime (offline); });
        ASSERT_TRUE (told) << "telling the graph it renders " << (offline ? "offline" : "in real time")
                           << " again waited for the audio lock";
        EXPECT_EQ (graph.isNonRealtime(), offline);
        EXPECT_EQ (inner->isNonRealtime(), offline);
    }
}

/** Records how deep its owner's audio lock was entered while its block ran (glibc's recursive mutex
    keeps the depth beside its owner, as the lock-hold counter reads it). */
class LockDepthProbe : public kwfx::Processor
{
public:
    LockDepthProbe() : Processor (1, 1) {}

    void prepareToPlay (double, int) override {}
    void reset() override {}

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        const ScopedAudioLock lock (*this);
        const auto* mutex = reinterpret_cast<const pthread_mutex_t*> (getAudioLock());
        depth = mutex->__data.__count;
        holder = mutex->__data.__owner;
    }

    int depth = -1;
    int holder = 0;
};

// Every node of a block takes the audio lock again: the thread inside it already enters it no
// deeper, and the lock stays held until the outermost scope ends.
TEST (DspCoreRealtime, TheAudioLockIsEnteredOnceByTheThreadThatHoldsItAndHeldToTheOutermostScope)
{
    static_assert (sizeof (juce::CriticalSection) == sizeof (pthread_mutex_t),
                   "the probe reads the lock as the pthread mutex it holds");

    testing_support::FakeNodeOwner owner;
    kwfx::Graph graph (1);
    auto* probe = new LockDepthProbe();
    auto* inner = new kwfx::Graph (1);
    auto* deepProbe = new LockDepthProbe();
    const auto innerID = graph.addNodeToGraph (inner);
    const auto deepID = inner->addNodeToGraph (deepProbe);
    inner->addConnectionToGraph (inner->getInputNodeID(), deepID, 0, 0);
    inner->addConnectionToGraph (deepID, inner->getOutputNodeID(), 0, 0);
    const auto probeID = graph.addNodeToGraph (probe);
    graph.addConnectionToGraph (graph.getInputNodeID(), innerID, 0, 0);
    graph.addConnectionToGraph (innerID, probeID, 0, 0);
    graph.addConnectionToGraph (probeID, graph.getOutputNodeID(), 0, 0);
    graph.setPluginProcessor (&owner, true);
    graph.setRateAndBufferSizeDetails (rate, blockSize);
    graph.prepareToPlay (rate, blockSize);

    const auto heldByAnotherThread = [&owner]
    {
        bool held = false;
        std::thread other (
            [&]
            {
                held = !owner.getAudioLock().tryEnter();
                if (!held)
                    owner.getAudioLock().exit();
            });
        other.join();
        return held;
    };

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);

    {
        // As the plug-in processor holds it around the root graph's block.
        const juce::ScopedLock hostBlock (owner.getAudioLock());
        graph.processBlock (buffer, midi);
        EXPECT_TRUE (heldByAnotherThread()) << "the nodes' scopes let go of the lock the block holds";
    }

    const auto self = static_cast<int> (syscall (SYS_gettid));
    for (const auto* node : {probe, deepProbe})
    {
        EXPECT_EQ (node->holder, self);
        EXPECT_EQ (node->depth, 2) << "the plug-in's lock and the root graph's scope, no more";
    }

    EXPECT_FALSE (heldByAnotherThread()) << "the lock stayed held after the block";

    {
        const kwfx::Processor::ScopedAudioLock outer (*probe);
        {
            const kwfx::Processor::ScopedAudioLock nested (*deepProbe);
        }
        EXPECT_TRUE (heldByAnotherThread()) << "a nested scope let go of the lock its outer scope holds";
    }

    EXPECT_FALSE (heldByAnotherThread()) << "the lock stayed held after its outermost scope";
}
} // namespace

} // namespace dsp_core_realtime_tests
