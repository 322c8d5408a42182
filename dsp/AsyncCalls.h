#pragma once

#include <juce_events/juce_events.h>

#include <utility>

/** Posts a call to the message thread that runs only if `target` still exists by then.
    T must support JUCE weak references. Never waits and never keeps the target alive. */
template <typename T, typename Function> void callAsyncSafe (T* target, Function&& function)
{
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<T> (target), fn = std::forward<Function> (function)]() mutable
        {
            if (weak.get() != nullptr)
                fn();
        });
}

/** The same guard, for a call started after a delay. */
template <typename T, typename Function> void callDelayedSafe (int milliseconds, T* target, Function&& function)
{
    juce::Timer::callAfterDelay (
        milliseconds,
        [weak = juce::WeakReference<T> (target), fn = std::forward<Function> (function)]() mutable
        {
            if (weak.get() != nullptr)
                fn();
        });
}
