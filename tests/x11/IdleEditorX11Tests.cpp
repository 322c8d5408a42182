// What each product's editor does while a user only looks at it, in a real window on a private X
// server with the processor prepared and no audio: counted in the window's frames, ticks and paints,
// never in time. With nothing moving the shared tick rests on its own timer, at the processor's
// watchdog period while blocks come and slower once the watchdog has counted a stall, the window's
// frames stop and nothing paints; a parameter a host moves from its
// own thread puts the tick back on the frames, its own timer silent while they come, until it rests
// again. The processor's timer jobs ride on that tick while an editor is open, its own timer waking
// the thread only while none is.

#include "products/SingleProductRows.h"
#include "products/pro/ProEditorFixture.h"
#include "ui/RefreshTicker.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace idle_editor_x11_tests
{

using namespace testing_support;

namespace
{
struct CountingTick : SharedTickTimer
{
    CountingTick() { startTimer(); }
    void timerCallback() override { ++ticks; }

    int ticks = 0;
};

/** A transparent layer over the whole window: whatever part of the window a frame paints, it paints
    this layer too, so its paints count the frames the window painted. */
struct PaintCounter : juce::Component
{
    PaintCounter()
    {
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
    }
    void paint (juce::Graphics&) override { ++paints; }

    int paints = 0;
};

DulpAudioProcessor& processorOf (ProEditorScene<>& scene) { return *scene.pro; }
template <typename Scene> DulpAudioProcessor& processorOf (Scene& scene) { return *scene.processor; }

/** Ticks enough to see a frame every few: an animation or a meter that repaints once in a while. */
constexpr int idleTicks = 60;

/** Counts the window's frames while it lives; attached, it keeps them coming. */
struct FrameCounter
{
    explicit FrameCounter (juce::Component& shown) : attachment (&shown, [this] { ++frames; }) {}

    int frames = 0;
    juce::VBlankAttachment attachment;
};

template <typename Scene> void expectTheIdleWork (const char* product)
{
    SCOPED_TRACE (product);
    Scene scene;
    auto& host = *scene.host;
    PaintCounter counter;
    host.addAndMakeVisible (counter);
    counter.setBounds (host.getLocalBounds());
    TestWindow window (host, host.getBounds(), false);

    const SharedRefreshTicker ticker;
    CountingTick tick;
    const auto ticked = [&] (const char* what)
    {
        tick.ticks = 0;
        return pumpUntilX ([&] { return tick.ticks >= idleTicks; }, what);
    };
    // Settled: the window has painted what it opened with, meters have fallen to rest.
    ASSERT_TRUE (pumpUntilX ([&] { return ticker->isResting(); }, "the tick to rest while nothing moves"));
    ASSERT_TRUE (paintPendingNow (window.peer()));

    // The window's frames stop a while after its last paint; a counter attached while they still
    // come keeps them, so each look is brief.
    const auto framesHaveStopped = [&]
    {
        const FrameCounter probe (host);
        const auto ticks = tick.ticks;
        pumpUntilX ([&] { return tick.ticks >= ticks + 2; }, "two ticks");
        return probe.frames == 0;
    };
    EXPECT_TRUE (pumpUntilX (framesHaveStopped, "the window's frames to stop while nothing moves"))
        << product << ": the window's frame timer wakes the message thread while nothing moves";

    auto& processor = processorOf (scene);
    const auto processorWakeUpsBefore = processor.getOwnTimerCallbacks();
    const auto stallTicksBefore = processor.getStallCounter();
    {
        const FrameCounter frames (host);
        counter.paints = 0;
        ASSERT_TRUE (ticked ("the editor to tick while idle"));
        EXPECT_TRUE (pumpUntilX ([&] { return processor.getStallCounter() > stallTicksBefore; },
                                 "the stall watchdog to run while the editor is open"));
        EXPECT_GE (processor.getStallCounter(), processor.getStallThreshold());
        EXPECT_EQ (ticker->getOwnTimerIntervalMs(), RefreshTicker::deepRestPeriodMs)
            << product << ": with no block coming the resting tick still polls at the watchdog's period";
        EXPECT_EQ (frames.frames, 0) << product << ": the window has frames while nothing moves";
        EXPECT_EQ (counter.paints, 0) << product << ": the window paints while nothing moves";
    }
    EXPECT_EQ (processor.getOwnTimerCallbacks() - processorWakeUpsBefore, 0)
        << product << ": the processor's own timer wakes the message thread beside the editor's tick";

    // A host automates a parameter from its own thread: the resting tick sees it, the editor shows it
    // on the window's frames and rests again.
    auto* parameter = processor.getParameters()[0];
    const auto value = parameter->getValue();
    std::thread ([&] { parameter->setValueNotifyingHost (value > 0.5f ? 0.0f : 1.0f); }).join();
    const FrameCounter frames (host);
    const auto watchRestartsBefore = ticker->getWatchRestarts();
    EXPECT_TRUE (pumpUntilX ([&] { return !ticker->isResting(); }, "the tick to move on a parameter change"));
    EXPECT_TRUE (pumpUntilX ([&] { return ticker->getOwnTimerIntervalMs() == RefreshTicker::watchPeriodMs; },
                             "the tick to ride on the window's frames again"));
    const auto ownWakeUpsBefore = ticker->getOwnTimerCallbacks();
    const auto watchExpiriesBefore = ticker->getWatchExpiries();
    ASSERT_TRUE (pumpUntilX ([&] { return ticker->isResting(); }, "the tick to rest again"));
    EXPECT_GT (counter.paints, 0) << product << ": the change was not painted";
    // A loaded machine may hold a frame back longer than the watch: then, and only then, the tick
    // runs on its own until the next frame.
    EXPECT_TRUE (ticker->getOwnTimerCallbacks() == ownWakeUpsBefore || ticker->getWatchExpiries() > watchExpiriesBefore)
        << product << ": the tick's own timer wakes the message thread while the window's frames come";
    EXPECT_LE (2 * (ticker->getWatchRestarts() - watchRestartsBefore), frames.frames)
        << product << ": the tick starts its watch again on every frame, waking JUCE's timer thread as often";

    host.removeChildComponent (&counter);
}
} // namespace

TEST (IdleEditorX11, KorvoPro) { expectTheIdleWork<ProEditorScene<>> ("Korvo Pro"); }

[[maybe_unused]] const bool singleProductsIdle =
    registerForEveryProduct ("IdleEditorX11", __FILE__, __LINE__,
                             [] (auto row)
                             {
                                 using Row = decltype (row);
                                 expectTheIdleWork<typename Row::Scene> (Row::Processor::product.name);
                             });

TEST (IdleEditorX11, OffTheScreenTheTickRunsOnItsOwnTimer)
{
    // An editor a host has made but not shown yet, or has taken off its window, still follows its
    // parameters.
    ToneEditorScene<> scene;
    const SharedRefreshTicker ticker;
    EXPECT_EQ (ticker->getOwnTimerIntervalMs(), RefreshTicker::periodMs) << "an editor never shown";
    {
        TestWindow window (*scene.host, scene.host->getBounds(), false);
        EXPECT_TRUE (pumpUntilX ([&] { return ticker->getOwnTimerIntervalMs() == RefreshTicker::watchPeriodMs; },
                                 "the tick to ride on the window's frames"));
    }
    // Once nothing moves, at the resting period.
    const auto onItsOwnTimer = [&]
    {
        const auto periodMs = ticker->getOwnTimerIntervalMs();
        return periodMs == RefreshTicker::periodMs || periodMs == RefreshTicker::restPeriodMs ||
               periodMs == RefreshTicker::deepRestPeriodMs;
    };
    EXPECT_TRUE (pumpUntilX (onItsOwnTimer, "the tick to run on its own timer again once the window is gone"));
}

TEST (IdleEditorX11, TheRestingTickKeepsTheWatchdogsPeriodWhileBlocksCome)
{
    // A host that runs blocks with nothing to show (a silent track): the watchdog must count every
    // period between them, so the resting tick keeps it; once they stop and a stall is counted, the
    // tick slows, and the first block after brings the watchdog's period back.
    SatEditorScene<> scene;
    auto& processor = *scene.processor;
    TestWindow window (*scene.host, scene.host->getBounds(), false);
    const SharedRefreshTicker ticker;
    const auto restingAt = [&] (int periodMs)
    { return ticker->isResting() && ticker->getOwnTimerIntervalMs() == periodMs; };
    ASSERT_TRUE (pumpUntilX ([&] { return restingAt (RefreshTicker::deepRestPeriodMs); },
                             "the tick to rest slowly with no block coming"));

    /** A block on every tick, however late the tick comes, and the most ticks the watchdog counted
        between two of them. */
    struct BlockEachTick : SharedTickTimer
    {
        explicit BlockEachTick (DulpAudioProcessor& p) : processor (p), buffer (2, SatEditorScene<>::blockSize)
        {
            startTimer();
        }
        void timerCallback() override
        {
            mostStallTicks = std::max (mostStallTicks, processor.getStallCounter());
            buffer.clear();
            processor.processBlock (buffer, midi);
            ++blocks;
        }

        DulpAudioProcessor& processor;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        int blocks = 0, mostStallTicks = 0;
    };
    {
        BlockEachTick host (processor);
        EXPECT_TRUE (pumpUntilX ([&] { return restingAt (RefreshTicker::restPeriodMs); },
                                 "the first block to bring the watchdog's period back"));
        host.blocks = 0;
        host.mostStallTicks = 0;
        ASSERT_TRUE (pumpUntilX ([&] { return host.blocks >= idleTicks; }, "blocks on the resting tick"));
        EXPECT_TRUE (restingAt (RefreshTicker::restPeriodMs)) << "the tick slowed while blocks come";
        EXPECT_LT (host.mostStallTicks, processor.getStallThreshold())
            << "a stall counted while a block came every tick";
    }

    // The blocks stop: the tick slows only once the watchdog has counted the stall.
    struct SlowingSeen : SharedTickTimer
    {
        explicit SlowingSeen (DulpAudioProcessor& p) : processor (p) { startTimer(); }
        void timerCallback() override
        {
            if (ticker->getOwnTimerIntervalMs() == RefreshTicker::deepRestPeriodMs && stallTicksWhenSlowed < 0)
                stallTicksWhenSlowed = processor.getStallCounter();
        }

        DulpAudioProcessor& processor;
        SharedRefreshTicker ticker;
        int stallTicksWhenSlowed = -1;
    } slowing (processor);
    ASSERT_TRUE (pumpUntilX ([&] { return slowing.stallTicksWhenSlowed >= 0; }, "the tick to slow once blocks stop"));
    EXPECT_GE (slowing.stallTicksWhenSlowed, processor.getStallThreshold())
        << "the tick slowed before a stall was counted";
}

TEST (IdleEditorX11, TheProcessorsTimerJobsRunWhetherOrNotAnEditorIsOpen)
{
    // Korvo Sat prepared and never given a block: the watchdog counts a stall, and a change queued
    // off the message thread then waits for the timer's jobs to run it.
    SatEditorScene<> scene;
    auto& processor = *scene.processor;
    scene.host.reset();

    const auto jobsRun = [&] (const char* state)
    {
        SCOPED_TRACE (state);
        const auto stallTicks = processor.getStallCounter();
        if (!pumpUntilX ([&] { return processor.getStallCounter() >= stallTicks + processor.getStallThreshold(); },
                         "the watchdog to count a stall"))
            return false;

        const auto ran = std::make_shared<std::atomic<bool>> (false);
        std::thread ([&] { processor.enqueueStateChangeWithFade ([ran] { *ran = true; }); }).join();
        return pumpUntilX ([&] { return ran->load(); }, "a change queued off the message thread to run");
    };

    const auto ownWakeUps = [&] { return processor.getOwnTimerCallbacks(); };
    auto wakeUps = ownWakeUps();
    EXPECT_TRUE (jobsRun ("no editor yet"));
    EXPECT_GT (ownWakeUps(), wakeUps) << "without an editor the processor's own timer runs its jobs";

    scene.open();
    {
        TestWindow window (*scene.host, scene.host->getBounds(), false);
        wakeUps = ownWakeUps();
        EXPECT_TRUE (jobsRun ("editor open"));
        EXPECT_EQ (ownWakeUps(), wakeUps) << "the processor's own timer runs while the editor carries its jobs";
    }
    scene.host.reset();

    wakeUps = ownWakeUps();
    EXPECT_TRUE (jobsRun ("editor closed"));
    EXPECT_GT (ownWakeUps(), wakeUps) << "the processor's own timer stays stopped once the editor has closed";
}

} // namespace idle_editor_x11_tests
