/*
 * Tests how queued state changes are faded: a change enqueued after fades are enabled ramps the
 * output down over fadeSamples, waits in silence for the message thread to run every queued
 * change, stays silent for the latency reported before the change, then ramps back up. FadeFixture
 * feeds a constant 1.0 through a LatentDelay, so with zero latency channel 0 shows the fade gain
 * itself. The audio side is driven by process() and processUntil(), and the message side by
 * pumpUntil() and drainMessages(), so each test steps the two in the order the state machine
 * needs. HostLatencyLog captures what the host would be told about latency.
 */
#include "support/TestHelpers.h"
#include "support/TestProduct.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace state_change_fade_tests
{

using namespace testing_support;

namespace
{
constexpr double rate = 48000.0;
// At 48 kHz, 4800 samples is 0.1 s; with 480-sample blocks a full fade takes 10 blocks.
constexpr int fadeSamples = 4800; // 100 ms

/** Records every latency the host is told about. */
struct HostLatencyLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    // Only latency changes are kept, and the value is read from the processor at callback time.
    void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            reports.push_back (p->getLatencySamples());
    }

    std::vector<int> reports;
};

/** A product running a constant 1.0 through a latent delay, prepared and past its start-up fade
    window, so queued changes fade. */
struct FadeFixture
{
    // The graph is built inside makeProduct's setup callback, so initialLatency is captured by
    // value and the node pointer is stored in delay for later latency changes.
    explicit FadeFixture (int blockSize, int initialLatency = 0) : block (blockSize)
    {
        product = makeProduct (false,
                               [this, initialLatency] (TestProduct& p)
                               {
                                   delay = new LatentDelay (initialLatency);
                                   auto& g = p.getRootGraph();
                                   const auto id = g.addNodeToGraph (delay);
                                   g.addConnectionToGraph (g.getInputNodeID(), id, 0, 0);
                                   g.addConnectionToGraph (id, g.getOutputNodeID(), 0, 0);
                               });
        // The listener is attached before prepareToPlay so that reports caused by preparation are
        // logged too.
        product->addListener (&log);
        product->prepareToPlay (rate, block);
        // Until this turns true, a queued change runs at once with no fade, as the first test
        // shows.
        EXPECT_TRUE (pumpUntil ([this] { return product->areStateChangeFadesEnabled(); }));
        process(); // blocks are arriving: not stalled
    }

    // log is declared after product, so it is destroyed first; unregistering here keeps the
    // product from holding a pointer to a destroyed listener.
    ~FadeFixture() { product->removeListener (&log); }

    /** One block of constant 1.0; returns channel 0. */
    std::vector<float> process()
    {
        // Both channels carry 1.0, so any deviation in channel 0 is the fade or silence applied by
        // the product.
        juce::AudioBuffer<float> buffer (2, block);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, block);
        juce::MidiBuffer midi;
        product->processBlock (buffer, midi);
        // The buffer is local, so channel 0 is copied out before it goes away.
        return {buffer.getReadPointer (0), buffer.getReadPointer (0) + block};
    }

    /** Processes blocks until the fade machine reaches `state`; returns the blocks it took. */
    int processUntil (int state, int limit = 2000)
    {
        int blocks = 0;
        // The limit stops a state that is never reached from hanging the test; the returned count
        // then equals the limit and fails the block-count checks.
        while (product->getFadeState() != state && blocks < limit)
        {
            process();
            ++blocks;
        }
        return blocks;
    }

    int block;
    std::unique_ptr<TestProduct> product;
    LatentDelay* delay = nullptr;
    HostLatencyLog log;
};

// Exact comparison: silence must be true zeros, not merely small values.
bool allZero (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float x) { return x == 0.0f; });
}
} // namespace

TEST (StateChangeFade, BeforeFadesAreEnabledAChangeRunsAtOnceWithoutFadeOrReset)
{
    auto p = makeProduct();
    p->prepareToPlay (rate, 480);
    ASSERT_FALSE (p->areStateChangeFadesEnabled());

    bool ran = false;
    p->enqueueStateChangeWithFade ([&ran] { ran = true; });
    EXPECT_FALSE (ran) << "a change never runs inside the enqueue call";
    EXPECT_EQ (p->getFadeState(), DulpAudioProcessor::idle);
    EXPECT_TRUE (pumpUntil ([&] { return ran; }));
    EXPECT_EQ (p->getFadeState(), DulpAudioProcessor::idle) << "no fade for an early change";
}

TEST (StateChangeFade, TwoChangesShareOneFadeOutSilenceAndFadeIn)
{
    FadeFixture f (480);
    std::vector<int> order;
    f.product->enqueueStateChangeWithFade ([&] { order.push_back (1); });
    f.product->enqueueStateChangeWithFade ([&] { order.push_back (2); });
    ASSERT_EQ (f.product->getFadeState(), DulpAudioProcessor::fadingOut);

    const auto first = f.process();
    EXPECT_NEAR (first[0], 1.0f - 1.0f / fadeSamples, 1.0e-5f);
    EXPECT_NEAR (first[479], 1.0f - 480.0f / fadeSamples, 1.0e-4f);

    // One fade-out block was already processed above, so 4800 / 480 - 1 = 9 more blocks reach
    // waitingForChange.
    EXPECT_EQ (f.processUntil (DulpAudioProcessor::waitingForChange), fadeSamples / 480 - 1);
    EXPECT_TRUE (order.empty()) << "changes wait for the fade-out";
    EXPECT_TRUE (allZero (f.process())) << "silent while waiting for the message thread";

    // The queued changes run on the message thread, which moves the machine on to
    // postChangeSilence.
    ASSERT_TRUE (pumpUntil ([&] { return f.product->getFadeState() == DulpAudioProcessor::postChangeSilence; }));
    // Changes run in the order they were enqueued.
    EXPECT_EQ (order, (std::vector<int>{1, 2}));

    // Latency 0: exactly one silent block, then a 100 ms fade back in.
    EXPECT_TRUE (allZero (f.process()));
    EXPECT_EQ (f.product->getFadeState(), DulpAudioProcessor::fadingIn);
    const auto fadeIn = f.process();
    // The fade-in starts one step above zero: the first sample is 1/4800.
    EXPECT_NEAR (fadeIn[0], 1.0f / fadeSamples, 1.0e-6f);
    EXPECT_EQ (f.processUntil (DulpAudioProcessor::idle), fadeSamples / 480 - 1);
    // Once idle, the gain is exactly 1.0.
    EXPECT_EQ (f.process().back(), 1.0f);
}

TEST (StateChangeFade, AChangeDuringFadeInFadesOutFromWhereItIsOverTheFullLength)
{
    FadeFixture f (480);
    f.product->enqueueStateChangeWithFade ([] {});
    f.processUntil (DulpAudioProcessor::waitingForChange);
    ASSERT_TRUE (pumpUntil ([&] { return f.product->getFadeState() == DulpAudioProcessor::postChangeSilence; }));
    f.process();
    ASSERT_EQ (f.product->getFadeState(), DulpAudioProcessor::fadingIn);

    std::vector<float> halfway;
    // 4800 / 480 / 2 = 5 blocks, or 2400 samples, so the gain has climbed to about 0.5.
    for (int i = 0; i < fadeSamples / 480 / 2; ++i)
        halfway = f.process();
    const auto reached = halfway.back();
    ASSERT_NEAR (reached, 0.5f, 1.0e-4f);

    f.product->enqueueStateChangeWithFade ([] {});
    EXPECT_EQ (f.product->getFadeState(), DulpAudioProcessor::fadingOut);
    const auto out = f.process();
    // The new fade-out steps down by reached / fadeSamples per sample: from 0.5 the first sample
    // is 0.5 - 0.5/4800, and the ramp spans the full 4800 samples rather than a shortened one.
    EXPECT_NEAR (out[0], reached - reached / fadeSamples, 1.0e-6f);
    EXPECT_EQ (f.processUntil (DulpAudioProcessor::waitingForChange), fadeSamples / 480 - 1) << "the full 100 ms";
}

TEST (StateChangeFade, ALatencyChangeIsReportedAsZeroThenTheNewValueAndTheOldLatencyIsSilent)
{
    FadeFixture f (16, 32);
    // The initial 32-sample latency reaches the host through the message thread.
    ASSERT_TRUE (pumpUntil ([&] { return f.product->getLatencySamples() == 32; }));
    f.process();
    // Earlier reports are dropped so only those caused by the change below are compared.
    f.log.reports.clear();

    f.product->enqueueStateChangeWithFade ([&] { f.delay->changeLatency (64); });
    f.processUntil (DulpAudioProcessor::waitingForChange);
    ASSERT_TRUE (pumpUntil ([&] { return f.log.reports.size() >= 2; }));
    EXPECT_EQ (f.log.reports, (std::vector<int>{0, 64}));

    // The silence after the change lasts the latency reported before it: 32 samples, two blocks.
    EXPECT_TRUE (allZero (f.process()));
    // Second 16-sample block: 32 / 16 = 2 blocks of silence, after which the fade-in begins.
    EXPECT_TRUE (allZero (f.process()));
    EXPECT_EQ (f.product->getFadeState(), DulpAudioProcessor::fadingIn);

    f.log.reports.clear();
    // Asking again with the latency unchanged must not produce another report.
    f.product->updateLatency();
    drainMessages();
    EXPECT_TRUE (f.log.reports.empty()) << "an unchanged latency is not reported";
}

TEST (StateChangeFade, LatenciesDecidedOnAnotherThreadReachTheHostAndTheLastOneStays)
{
    // A graph's latency may change on any thread while the message thread reports the one before:
    // however the two interleave, the host ends up told the latency the graph has.
    FadeFixture f (16, 8);
    ASSERT_TRUE (pumpUntil ([&] { return f.product->getLatencySamples() == 8; }));

    // Counts the host's latency reports as they happen, so the worker keeps changing the latency
    // until the message thread has reported several times in between.
    struct ReportCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                ++reports;
        }
        std::atomic<int> reports{0};
    } counter;
    f.product->addListener (&counter);

    constexpr int finalLatency = 123;
    std::atomic<bool> done{false};
    std::thread worker (
        [&]
        {
            // Runs at least 300 changes and continues until the message thread has reported 10
            // times; the values cycle through 0, 10, …, 60.
            for (int i = 0; i < 300 || counter.reports.load() < 10; ++i)
                f.delay->changeLatency (i % 7 * 10);
            // 123 lies outside that cycle, so a final report of it can only come from this last
            // change.
            f.delay->changeLatency (finalLatency);
            done = true;
        });

    {
        const ScopedWatchdog watchdog ("latency changes on another thread while the message thread reports");
        // The worker's loop depends on reports counted here, so the message thread must keep
        // draining or the worker never stops.
        while (!done)
            drainMessages();
        worker.join();
    }

    EXPECT_TRUE (pumpUntil ([&] { return f.product->getLatencySamples() == finalLatency; }));
    drainMessages();
    // counter is destroyed before f, so it is detached first.
    f.product->removeListener (&counter);
    EXPECT_EQ (f.product->getLatencySamples(), finalLatency);
    ASSERT_FALSE (f.log.reports.empty());
    EXPECT_EQ (f.log.reports.back(), finalLatency);
}

TEST (StateChangeFade, PreparingWithQueuedChangesStartsSilentAndRunsTheQueue)
{
    FadeFixture f (480);
    bool ran = false;
    f.product->enqueueStateChangeWithFade ([&] { ran = true; });
    // Preparing again while a change is queued makes the next block silent.
    f.product->prepareToPlay (rate, 480);

    EXPECT_TRUE (allZero (f.process()));
    EXPECT_TRUE (pumpUntil ([&] { return ran; }));
}

TEST (StateChangeFade, AStalledProcessorResetsAndRunsTheChangeWithoutFade)
{
    FadeFixture f (480);
    // Calling tick getStallThreshold times without processing a block makes the product count as
    // stalled.
    for (int i = 0; i < f.product->getStallThreshold(); ++i)
        f.product->tick();

    bool ran = false;
    f.product->enqueueStateChangeWithFade ([&] { ran = true; });
    EXPECT_EQ (f.product->getFadeState(), DulpAudioProcessor::idle);
    // Enqueueing on a stalled product resets the stall counter and skips the fade; the change
    // still runs on the message thread.
    EXPECT_EQ (f.product->getStallCounter(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return ran; }));
}

} // namespace state_change_fade_tests
