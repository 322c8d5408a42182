#include "ui/RefreshTicker.h"

#include <algorithm>

void RefreshTicker::add (Client& client)
{
    JUCE_ASSERT_MESSAGE_THREAD
    clients.add (&client);

    if (!isTimerRunning())
    {
        quietTicks = 0;
        setResting (false);
        startTimer (periodMs);
    }
}

void RefreshTicker::remove (Client& client)
{
    JUCE_ASSERT_MESSAGE_THREAD
    clients.remove (&client);

    if (clients.isEmpty())
        stopTimer();
}

void RefreshTicker::tick()
{
    // A client may close the last view that holds the ticker during its tick.
    const SharedRefreshTicker keepAlive;
    changedThisTick = false;
    promptRestWanted = false;
    clients.call ([] (Client& client) { client.refreshTick(); });

    if (changedThisTick || clients.isEmpty())
        return;

    if (resting || ++quietTicks >= quietMsBeforeRest / periodMs)
    {
        setResting (true);
        restOnOwnTimer();
    }
}

void RefreshTicker::deliverSoon() { delivery.post(); }

void RefreshTicker::deliverEveryClientsFlags()
{
    const SharedRefreshTicker keepAlive;
    clients.call ([] (Client& client) { client.deliverFlagged(); });
}

void RefreshTicker::restOnOwnTimer()
{
    // Starting a JUCE timer again wakes its thread: only a change of period does.
    const auto restMs = promptRestWanted ? restPeriodMs : deepRestPeriodMs;
    if (getTimerInterval() != restMs)
        startTimer (restMs);
}

void RefreshTicker::noteChange()
{
    JUCE_ASSERT_MESSAGE_THREAD
    changedThisTick = true;
    quietTicks = 0;

    if (resting && !clients.isEmpty())
    {
        setResting (false);
        startTimer (periodMs);
    }
}

void RefreshTicker::setResting (bool rest)
{
    if (rest == resting)
        return;

    resting = rest;
    frameSources.call ([rest] (FrameSource& source) { source.setFramesWanted (!rest); });
}

void RefreshTicker::addFrameSource (FrameSource& source)
{
    frameSources.add (&source);
    source.setFramesWanted (!resting);
}

void RefreshTicker::removeFrameSource (FrameSource& source) { frameSources.remove (&source); }

void RefreshTicker::windowFrame()
{
    if (clients.isEmpty() || resting)
        return;

    // Starting a JUCE timer again wakes the timer thread: on every frame that doubled its wake-ups.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (getTimerInterval() != watchPeriodMs || now >= watchStartedMs + watchPeriodMs / 2.0)
    {
        startTimer (watchPeriodMs);
        watchStartedMs = now;
        ++watchRestarts;
    }

    if (now < nextFrameTickMs - frameSlackMs)
        return;

    // A frame later than a period after the tick was due starts the count again.
    nextFrameTickMs = std::max (nextFrameTickMs, now - periodMs) + periodMs;
    tick();
}

void RefreshTicker::timerCallback()
{
    ++ownTimerCallbacks;

    // The watch ran out: no frame came for a whole watch period.
    if (getTimerInterval() == watchPeriodMs)
    {
        ++watchExpiries;
        startTimer (periodMs);
    }

    tick();
}

//==============================================================================
SharedTickTimer::~SharedTickTimer() { stopTimer(); }

void SharedTickTimer::startTimer()
{
    if (!running)
        ticker->add (*this);

    running = true;
}

void SharedTickTimer::stopTimer()
{
    if (running)
        ticker->remove (*this);

    running = false;
}

//==============================================================================
TickedUpdate::TickedUpdate (std::function<void()> updateToRun) : update (std::move (updateToRun))
{
    ticker->add (*this);
}

TickedUpdate::~TickedUpdate() { ticker->remove (*this); }

void TickedUpdate::request()
{
    pending.store (true, std::memory_order_release);

    if (kwfx::isMessageThread())
        ticker->deliverSoon();
}

void TickedUpdate::refreshTick()
{
    if (pending.exchange (false, std::memory_order_acq_rel))
    {
        ticker->noteChange();
        update();
    }
}
