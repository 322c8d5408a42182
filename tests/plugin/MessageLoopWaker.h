#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace juce
{
// The library's own step of its message loop (what runDispatchLoopUntil repeats), which a build
// without modal loops does not declare.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** JUCE 7.0.5 bridge: on Linux one pass of the message loop stops when its time budget runs out,
    and messages still queued once the socket's wake bytes are used up wait for the next post. A
    host program that posts nothing else then sleeps for ever; under load this stopped the editor
    checks before the host's own timer thread, itself started by such a message, ever ran. An empty
    post every 50 ms bounds that wait. Made after the message manager and gone before it. */
class MessageLoopWaker
{
public:
    MessageLoopWaker()
        : thread (
              [this]
              {
                  while (!stop.load())
                  {
                      juce::MessageManager::callAsync ([] {});
                      std::this_thread::sleep_for (std::chrono::milliseconds (50));
                  }
              })
    {
    }

    ~MessageLoopWaker()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};
