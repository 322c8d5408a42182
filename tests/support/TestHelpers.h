#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <functional>

namespace testing_support
{
/** Runs the message loop for the given time so posted and delayed calls get delivered. */
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Pumps until the condition holds or the time is up; returns whether it held. */
inline bool pumpUntil (std::function<bool()> condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (5);
    }

    return true;
}

/** Runs a function on a worker thread; returns false if it did not finish in time (the thread is
    then left running, so a deadlock fails the test instead of hanging it). */
bool runWithWatchdog (std::function<void()> work, int timeoutMs);

/** Creates a new empty folder under the temporary folder whose name starts with the prefix and that no
    other process or test can be given (mkdtemp), so tests running in parallel never share one. */
juce::File makeUniqueTemporaryFolder (const char* prefix);

/** Every sample of the buffer is finite. */
bool allFinite (const juce::AudioBuffer<float>& buffer);
} // namespace testing_support
