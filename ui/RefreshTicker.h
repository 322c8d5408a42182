#pragma once

#include "dsp/AsyncCalls.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <functional>

/** The message thread's 16 ms tick that the panels and displays of an editor share. What another
    thread changes (a host automating a parameter, a node publishing new state) is only flagged or
    counted there; each tick, the views pick it up and repaint. One timer serves every view, and a
    host that moves a parameter every block costs one atomic store per change, not a message. What
    the message thread changes is flagged too, inside JUCE's call of the parameter's listeners, whose
    lock the audio thread's automation of the same parameter takes: the views take it once that call
    has returned (deliverSoon), so a click shows at once and the audio thread never waits for a view.
    While a window shows the views, the tick runs on the window's frames instead of the timer. While
    nothing a client shows changes, the tick rests: it leaves the frames (so a window with nothing to
    paint lets its frame timer stop) and polls on its own slower timer until a client changes again,
    slower still while no client asks for a prompt rest (wantPromptRest). */
class RefreshTicker : private juce::Timer
{
public:
    static constexpr int periodMs = 16;

    /** The period of a resting tick while a client asks for it to be prompt: the processor's
        watchdog period, whose jobs ride on the tick while an editor is open and need it while blocks
        come. A meter that starts to move is seen this late. */
    static constexpr int restPeriodMs = 25;

    /** The period of a resting tick no client asks to be prompt: what another thread changes (a host
        automating a parameter while its audio has stopped) is seen this late. */
    static constexpr int deepRestPeriodMs = 100;

    /** How long no client may change what it shows before the tick rests. */
    static constexpr int quietMsBeforeRest = 500;

    /** What puts the tick on a window's frames (WindowFrameTick): attached while the tick moves. */
    class FrameSource
    {
    public:
        virtual ~FrameSource() = default;
        virtual void setFramesWanted (bool wanted) = 0;
    };

    class Client
    {
    public:
        virtual ~Client() = default;
        /** On the message thread, once per tick. */
        virtual void refreshTick() = 0;
        /** On the message thread, after deliverSoon: what the client flagged, and nothing else its
            tick does. */
        virtual void deliverFlagged() {}
    };

    /** On a window's frames a tick runs on the first frame at most this long before it is due, so
        that ticks come once a period on average at any display rate (on every frame of a 60 Hz
        display). */
    static constexpr double frameSlackMs = 5.0;

    ~RefreshTicker() override { stopTimer(); }

    /** Message thread only. The ticker ticks while there is a client. */
    void add (Client& client);
    void remove (Client& client);

    /** Runs every client's tick now, as the timer does each period. Public for the ticker and panel
        tests, which tick by hand. */
    void tick();

    /** Message thread, from inside a parameter's listener call: once the call has returned, every
        client delivers what it flagged. Raises a flag and posts a message prepared beforehand, once
        for every call before it runs. */
    void deliverSoon();

    /** Message thread: a client changed what it shows (or is about to). A resting tick moves again
        at once; a moving one stays on the frames. */
    void noteChange();
    /** Read by the ticker and idle editor tests. */
    bool isResting() const noexcept { return resting; }

    /** Message thread, during a client's tick: while resting, the next tick comes at restPeriodMs,
        not deepRestPeriodMs. Asked for again on every tick that needs it. */
    void wantPromptRest() noexcept { promptRestWanted = true; }

    /** How many moving periods the tick now running stands for: more than one in a deep rest, so
        what a client counts in ticks keeps about its pace in time. */
    int periodsPerTick() const noexcept { return resting ? std::max (1, getTimerInterval() / periodMs) : 1; }

    void addFrameSource (FrameSource& source);
    void removeFrameSource (FrameSource& source);

    /** On the message thread, on a frame of a window showing the clients (see WindowFrameTick).
        While frames come, the tick rides on them: the window wakes the message thread for each of
        its frames anyway, and the ticker's own timer only watches that they still come (a window
        taken off the screen says nothing), ticking on its own again once watchPeriodMs pass without
        one. The watch starts again on a frame once half of it has passed, so while frames come it
        never wakes the message thread, and the timer thread only twice a watch period. */
    void windowFrame();
    static constexpr int watchPeriodMs = 250;

    /** How many times a frame has started the watch again; each start wakes JUCE's timer thread.
        Read, with the counts below, by the idle editor tests. */
    int getWatchRestarts() const noexcept { return watchRestarts; }

    /** The period of the ticker's own timer in milliseconds, 0 while it has no client. Read by the
        ticker and idle editor tests. */
    int getOwnTimerIntervalMs() const noexcept { return getTimerInterval(); }

    /** How many times the ticker's own timer has woken the message thread. */
    int getOwnTimerCallbacks() const noexcept { return ownTimerCallbacks; }

    /** How many of those came because no frame had come for a whole watch period. */
    int getWatchExpiries() const noexcept { return watchExpiries; }

private:
    void timerCallback() override;
    void deliverEveryClientsFlags();
    void setResting (bool rest);
    void restOnOwnTimer();

    juce::ListenerList<Client> clients;
    juce::ListenerList<FrameSource> frameSources;
    bool resting = false, changedThisTick = false, promptRestWanted = false;
    int quietTicks = 0;
    double nextFrameTickMs = 0.0;
    double watchStartedMs = 0.0;
    int ownTimerCallbacks = 0;
    int watchExpiries = 0;
    int watchRestarts = 0;
    kwfx::PreparedCall delivery{[this] { deliverEveryClientsFlags(); }};
};

/** How a view holds the ticker: every view of the process shares one while any exists. */
using SharedRefreshTicker = juce::SharedResourcePointer<RefreshTicker>;

/** A 16 ms timer that runs on the shared tick: meters and displays that poll or animate every
    frame derive from it instead of juce::Timer, so an open editor wakes the message thread once a
    tick, not once for each of them. Message thread only. */
class SharedTickTimer : private RefreshTicker::Client
{
public:
    static constexpr int periodMs = RefreshTicker::periodMs;

    SharedTickTimer() = default;
    ~SharedTickTimer() override;

    /** On the message thread, every tick while running. */
    virtual void timerCallback() = 0;

    /** Joins the tick; running already, it stays as it is. */
    void startTimer();
    void stopTimer();
    /** isTimerRunning and getTimerInterval: read by the ticker and editor tests. */
    bool isTimerRunning() const noexcept { return running; }
    /** The period in milliseconds while running, else 0 (as juce::Timer says it). */
    int getTimerInterval() const noexcept { return running ? periodMs : 0; }

protected:
    /** Call when this tick changed what the timer's owner shows, so the tick keeps on the frames. */
    void noteChange() { ticker->noteChange(); }
    /** Message thread, inside a parameter's listener call: deliverFlaggedChanges runs once the call
        has returned (RefreshTicker::deliverSoon). */
    void deliverSoon() { ticker->deliverSoon(); }
    /** What the owner flagged, delivered after deliverSoon while running; its tick delivers it too. */
    virtual void deliverFlaggedChanges() {}
    /** Call on each tick after which a resting tick must come at restPeriodMs. */
    void wantPromptRest() { ticker->wantPromptRest(); }
    int periodsPerTick() const { return ticker->periodsPerTick(); }

private:
    void refreshTick() override { timerCallback(); }
    void deliverFlagged() override
    {
        if (running)
            deliverFlaggedChanges();
    }

    SharedRefreshTicker ticker;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (SharedTickTimer)
};

/** An update a control asks for from any thread, from inside a parameter's listener call, and runs
    on the message thread: another thread (the host's audio thread under automation) only raises a
    flag, allocating, locking and posting nothing, however often it asks, and the update runs at the
    next shared tick; the message thread raises it too, and the update runs once the listener call
    has returned (RefreshTicker::deliverSoon). Made and destroyed on the message thread; the owner
    stops every caller of request() before it goes. */
class TickedUpdate : private RefreshTicker::Client
{
public:
    explicit TickedUpdate (std::function<void()> updateToRun);
    ~TickedUpdate() override;

    /** Any thread. */
    void request();

private:
    void refreshTick() override;
    void deliverFlagged() override { refreshTick(); }

    std::function<void()> update;
    std::atomic<bool> pending{false};
    SharedRefreshTicker ticker;

    JUCE_DECLARE_NON_COPYABLE (TickedUpdate)
};
