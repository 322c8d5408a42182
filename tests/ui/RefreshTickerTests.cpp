// The shared 16 ms tick that an editor's meters and displays run on: each running timer once per
// tick, however often it was started, and a stopped one never.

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

} // namespace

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
