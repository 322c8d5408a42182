#pragma once

#include <juce_events/juce_events.h>

/** The message thread's 16 ms tick that the panels and displays of an editor share. What another
    thread changes (a host automating a parameter, a node publishing new state) is only flagged or
    counted there; each tick, the views pick it up and repaint. One timer serves every view, and a
    host that moves a parameter every block costs one atomic store per change, not a message. */
class RefreshTicker : private juce::Timer
{
public:
    static constexpr int periodMs = 16;

    class Client
    {
    public:
        virtual ~Client() = default;
        /** On the message thread, once per tick. */
        virtual void refreshTick() = 0;
    };

    ~RefreshTicker() override { stopTimer(); }

    /** Message thread only. The timer runs while there is a client. */
    void add (Client& client);
    void remove (Client& client);

    /** Runs every client's tick now, as the timer does each period. */
    void tick();

private:
    void timerCallback() override { tick(); }

    juce::ListenerList<Client> clients;
};

/** How a view holds the ticker: every view of the process shares one while any exists. */
using SharedRefreshTicker = juce::SharedResourcePointer<RefreshTicker>;
