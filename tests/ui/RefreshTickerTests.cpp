// The shared 16 ms tick that an editor's meters and displays run on: each running timer once per
// tick, however often it was started, and a stopped one never; at rest, as prompt as a client asks.

#include "ui/RefreshTicker.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace refresh_ticker_tests
{

namespace
{
struct CountingTimer : SharedTickTimer
{
    void timerCallback() override { ++ticks; }

    int ticks = 0;
};

/** Asks for a prompt rest on every tick while told to. */
struct PromptClient : SharedTickTimer
{
    PromptClient() { startTimer(); }
    void timerCallback() override
    {
        if (wantsPrompt)
            wantPromptRest();
    }

    bool wantsPrompt = false;
};
} // namespace

TEST (SharedTickTimer, aRestingTickIsAsPromptAsAClientAsksAndCountsAsThePeriodsItStandsFor)
{
    const SharedRefreshTicker ticker;
    PromptClient client;
    const auto restAfterQuietTicks = [&]
    {
        for (int tick = 0; tick < RefreshTicker::quietMsBeforeRest / RefreshTicker::periodMs; ++tick)
            ticker->tick();
        return ticker->isResting();
    };

    client.wantsPrompt = true;
    ASSERT_TRUE (restAfterQuietTicks());
    EXPECT_EQ (ticker->getOwnTimerIntervalMs(), RefreshTicker::restPeriodMs) << "a client asked for a prompt rest";
    EXPECT_EQ (ticker->periodsPerTick(), 1);

    client.wantsPrompt = false;
    ticker->tick();
    EXPECT_EQ (ticker->getOwnTimerIntervalMs(), RefreshTicker::deepRestPeriodMs) << "no client asks any more";
    EXPECT_EQ (ticker->periodsPerTick(), RefreshTicker::deepRestPeriodMs / RefreshTicker::periodMs)
        << "a slow tick counts as the ticks of its period";

    client.wantsPrompt = true;
    ticker->tick();
    EXPECT_EQ (ticker->getOwnTimerIntervalMs(), RefreshTicker::restPeriodMs) << "asked again, prompt at the next tick";

    // A change moves the tick at once, whatever the rest was.
    client.wantsPrompt = false;
    ticker->tick();
    ticker->noteChange();
    EXPECT_FALSE (ticker->isResting());
    EXPECT_EQ (ticker->getOwnTimerIntervalMs(), RefreshTicker::periodMs);
    EXPECT_EQ (ticker->periodsPerTick(), 1);
}

TEST (SharedTickTimer, eachTickRunsEveryRunningTimerOnceAndAStoppedOneNever)
{
    CountingTimer a, b;
    a.startTimer();
    b.startTimer();
    b.startTimer(); // already running: still once a tick
    EXPECT_TRUE (a.isTimerRunning());
    EXPECT_EQ (a.getTimerInterval(), RefreshTicker::periodMs);

    testing_support::runSharedTick();
    EXPECT_EQ (a.ticks, 1);
    EXPECT_EQ (b.ticks, 1);

    b.stopTimer();
    EXPECT_FALSE (b.isTimerRunning());
    EXPECT_EQ (b.getTimerInterval(), 0);
    testing_support::runSharedTick();
    EXPECT_EQ (a.ticks, 2);
    EXPECT_EQ (b.ticks, 1) << "a stopped timer is left out";

    b.startTimer();
    testing_support::runSharedTick();
    EXPECT_EQ (b.ticks, 2) << "started again, it runs again";
}

} // namespace refresh_ticker_tests
