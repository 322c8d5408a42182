// What each product's editor does while a user only looks at it, in a real window on a private X
// server with the processor prepared and no audio: counted in the window's frames, ticks and paints,
// never in time. The shared tick rides on the window's frames, its own timer never waking the
// message thread while they come; it never runs more often than the frames, and an editor with
// nothing moving paints nothing.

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
    const auto ownWakeUpsBefore = ticker->getOwnTimerCallbacks();
    tick.ticks = frames = counter.paints = 0;
    ASSERT_TRUE (pumpUntilX ([&] { return tick.ticks >= idleTicks; }, "the editor to tick while idle"));

    EXPECT_EQ (ticker->getOwnTimerIntervalMs(), RefreshTicker::watchPeriodMs)
        << product << ": the tick runs on a timer of its own beside the window's frames";
    EXPECT_EQ (ticker->getOwnTimerCallbacks() - ownWakeUpsBefore, 0)
        << product << ": the tick's own timer wakes the message thread while the window's frames come";
    EXPECT_LE (tick.ticks, frames) << product << ": more ticks than the window has frames";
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

} // namespace idle_editor_x11_tests
