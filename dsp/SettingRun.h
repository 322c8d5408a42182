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

    /** Ends one of the calling thread's runs; the outermost first calls `whenOutermost`, while the
        run is still the thread's own, so that what the run deferred is made before another thread
        may open one. */
    template <typename Function> void end (Function&& whenOutermost) noexcept
    {
        if (!isOpenOnThisThread() || depth > 1)
        {
            if (isOpenOnThisThread())
                --depth;

            return;
        }

        whenOutermost();
        depth = 0;
        owner.store (juce::Thread::ThreadID{}, std::memory_order_release);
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
