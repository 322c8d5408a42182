#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace kwfx
{
/** The setting run a node has open (Processor::beginSettingRun): the thread that opened it, which
    may nest runs; another thread that opens one meanwhile gets none, so its changes act at once. */
class SettingRun
{
public:
    void begin() noexcept
    {
        const auto self = juce::Thread::getCurrentThreadId();
        auto none = juce::Thread::ThreadID{};

        if (owner.load (std::memory_order_relaxed) == self || owner.compare_exchange_strong (none, self))
            ++depth;
    }

    /** True when this ends the calling thread's outermost run. */
    bool end() noexcept
    {
        if (!isOpenOnThisThread() || --depth > 0)
            return false;

        owner.store (juce::Thread::ThreadID{}, std::memory_order_release);
        return true;
    }

    bool isOpenOnThisThread() const noexcept
    {
        const auto current = owner.load (std::memory_order_relaxed);
        return current != juce::Thread::ThreadID{} && current == juce::Thread::getCurrentThreadId();
    }

private:
    std::atomic<juce::Thread::ThreadID> owner{};
    int depth = 0; // the owner's alone
};
} // namespace kwfx
