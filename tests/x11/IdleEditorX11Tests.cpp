// What each product's editor does while a user only looks at it, in a real window on a private X
// server with the processor prepared and no audio: counted in the window's frames, ticks and paints,
// never in time. The shared tick rides on the window's frames, its own timer never waking the
// message thread while they come; it never runs more often than the frames, and an editor with
// nothing moving paints nothing. The processor's timer jobs ride on that tick while an editor is open,
// its own timer waking the thread only while none is.

#include "products/comp/CompEditorScene.h"
#include "products/max/MaxEditorScene.h"
#include "products/mod/ModEditorScene.h"
#include "products/pro/ProEditorFixture.h"
#include "products/sat/SatEditorScene.h"
#include "products/tone/ToneEditorScene.h"
#include "products/transient/TransientEditorScene.h"
#include "ui/RefreshTicker.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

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

template <typename Scene> void expectTheIdleWork (const char* product, bool movesAtRest)
{
    SCOPED_TRACE (product);
    Scene scene;
    auto& host = *scene.host;
    PaintCounter counter;
    host.addAndMakeVisible (counter);
    counter.setBounds (host.getLocalBounds());
    TestWindow window (host, host.getBounds(), false);

    CountingTick tick;
    int frames = 0;
    const juce::VBlankAttachment frameCounter (&host, [&] { ++frames; });
    // Settled: the window has painted what it opened with, meters have fallen to rest.
    ASSERT_TRUE (pumpUntilX ([&] { return tick.ticks >= idleTicks; }, "the editor to settle"));
    ASSERT_TRUE (paintPendingNow (window.peer()));

    const SharedRefreshTicker ticker;
    auto& processor = processorOf (scene);
    const auto ownWakeUpsBefore = ticker->getOwnTimerCallbacks();
    const auto watchRestartsBefore = ticker->getWatchRestarts();
    const auto processorWakeUpsBefore = processor.getOwnTimerCallbacks();
    const auto stallTicksBefore = processor.getStallCounter();
    tick.ticks = frames = counter.paints = 0;
    ASSERT_TRUE (pumpUntilX ([&] { return tick.ticks >= idleTicks; }, "the editor to tick while idle"));
    EXPECT_TRUE (pumpUntilX ([&] { return processor.getStallCounter() > stallTicksBefore; },
                             "the stall watchdog to run while the editor is open"));

    EXPECT_EQ (ticker->getOwnTimerIntervalMs(), RefreshTicker::watchPeriodMs)
        << product << ": the tick runs on a timer of its own beside the window's frames";
    EXPECT_EQ (ticker->getOwnTimerCallbacks() - ownWakeUpsBefore, 0)
        << product << ": the tick's own timer wakes the message thread while the window's frames come";
    EXPECT_EQ (processor.getOwnTimerCallbacks() - processorWakeUpsBefore, 0)
        << product << ": the processor's own timer wakes the message thread beside the editor's tick";
    EXPECT_LE (tick.ticks, frames) << product << ": more ticks than the window has frames";
    EXPECT_LE (2 * (ticker->getWatchRestarts() - watchRestartsBefore), frames)
        << product << ": the tick starts its watch again on every frame, waking JUCE's timer thread as often";
    if (!movesAtRest)
        EXPECT_EQ (counter.paints, 0) << product << ": the window paints while nothing moves";

    host.removeChildComponent (&counter);
}
} // namespace

// Korvo Pro's and Korvo Mod's wave displays keep their waves moving at rest by design.
TEST (IdleEditorX11, KorvoPro) { expectTheIdleWork<ProEditorScene<>> ("Korvo Pro", true); }
TEST (IdleEditorX11, KorvoMod) { expectTheIdleWork<ModEditorScene<>> ("Korvo Mod", true); }
TEST (IdleEditorX11, KorvoTone) { expectTheIdleWork<ToneEditorScene<>> ("Korvo Tone", false); }
TEST (IdleEditorX11, KorvoComp) { expectTheIdleWork<CompEditorScene<>> ("Korvo Comp", false); }
TEST (IdleEditorX11, KorvoTransient) { expectTheIdleWork<TransientEditorScene<>> ("Korvo Transient", false); }
TEST (IdleEditorX11, KorvoSat) { expectTheIdleWork<SatEditorScene<>> ("Korvo Sat", false); }
TEST (IdleEditorX11, KorvoMax) { expectTheIdleWork<MaxEditorScene<>> ("Korvo Max", false); }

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
    EXPECT_TRUE (pumpUntilX ([&] { return ticker->getOwnTimerIntervalMs() == RefreshTicker::periodMs; },
                             "the tick to run on its own timer again once the window is gone"));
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
