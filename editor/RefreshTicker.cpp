/*
 * Shares one timer among clients: it runs only while a client is registered, and each tick calls
 * every client's refreshTick.
 */
#include "editor/RefreshTicker.h"

void RefreshTicker::add (Client& client)
{
    JUCE_ASSERT_MESSAGE_THREAD
    clients.add (&client);

    if (!isTimerRunning())
        startTimer (periodMs);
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
    clients.call ([] (Client& client) { client.refreshTick(); });
}
