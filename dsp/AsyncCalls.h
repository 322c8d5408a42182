#pragma once

#include <juce_events/juce_events.h>

#include <cstddef>
#include <functional>
#include <utility>

namespace kwfx
{
/** How many messages the calling thread has posted to the message thread through the calls below.
    Every post our code makes goes through them, so a test can tell that a thread (the host's audio
    thread) posted nothing. */
inline std::size_t& postedMessagesOnThisThread() noexcept
{
    thread_local std::size_t count = 0;
    return count;
}

/** Whether the calling thread is the message thread. The library's own test takes a mutex, one
    without priority inheritance, on every call, which the audio thread asks on every design and
    mode change; the thread the message manager names is read as it stands instead. A host names it
    once, as it sets up its message thread, before any audio runs. */
inline bool isMessageThread() noexcept
{
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}

/** An asynchronous updater's update, counted. */
inline void triggerAsyncUpdate (juce::AsyncUpdater& updater)
{
    ++postedMessagesOnThisThread();
    updater.triggerAsyncUpdate();
}

/** A change broadcaster's message, counted whether or not it has listeners to post to. */
inline void sendChangeMessage (juce::ChangeBroadcaster& broadcaster)
{
    ++postedMessagesOnThisThread();
    broadcaster.sendChangeMessage();
}

/** A call posted to the message thread without a guard, counted. */
template <typename Function> void callAsync (Function&& function)
{
    ++postedMessagesOnThisThread();
    juce::MessageManager::callAsync (std::forward<Function> (function));
}

/** A call to the message thread whose message is made with it: what the message thread posts from
    inside a parameter's listener call, whose lock the audio thread takes, where making a message
    would allocate. Posted once however often it is asked for before it runs; gone with its owner. */
class PreparedCall final : private juce::AsyncUpdater
{
public:
    explicit PreparedCall (std::function<void()> callToRun) : call (std::move (callToRun)) {}
    ~PreparedCall() override { cancelPendingUpdate(); }

    void post() { kwfx::triggerAsyncUpdate (*this); }

private:
    void handleAsyncUpdate() override { call(); }

    std::function<void()> call;

    JUCE_DECLARE_NON_COPYABLE (PreparedCall)
};
} // namespace kwfx

/** Posts a call to the message thread that runs only if `target` still exists by then.
    T must support JUCE weak references. Never waits and never keeps the target alive. */
template <typename T, typename Function> void callAsyncSafe (T* target, Function&& function)
{
    kwfx::callAsync (
        [weak = juce::WeakReference<T> (target), fn = std::forward<Function> (function)]() mutable
        {
            if (weak.get() != nullptr)
                fn();
        });
}

/** The same guard, for a call started after a delay. */
template <typename T, typename Function> void callDelayedSafe (int milliseconds, T* target, Function&& function)
{
    ++kwfx::postedMessagesOnThisThread();
    juce::Timer::callAfterDelay (
        milliseconds,
        [weak = juce::WeakReference<T> (target), fn = std::forward<Function> (function)]() mutable
        {
            if (weak.get() != nullptr)
                fn();
        });
}
