#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

namespace kwfx
{
/** The little a node needs from the plug-in that owns it: the audio lock its processing state
    lives under, and the host parameters that mapping expressions may name. The plug-in processor
    base implements it; tests use a small fake. */
class NodeOwner
{
public:
    virtual ~NodeOwner() = default;

    virtual juce::CriticalSection& getAudioLock() noexcept = 0;

    /** The host parameter registered for mapping expressions under that ID, or null. */
    virtual juce::AudioProcessorParameter* getMappableParameter (const juce::String& parameterID) const = 0;

    /** Enters the audio lock unless the calling thread holds it through an earlier call already
        (every node of a block takes it again, and a recursive mutex costs each of them a lock and an
        unlock). True when it entered: the caller then owes one `leaveAudioLock`. */
    bool enterAudioLock() noexcept
    {
        const auto self = std::this_thread::get_id();

        // Only a thread inside the lock writes its own id here, and clears it before leaving: a
        // thread reads its own id only while it holds the lock.
        if (audioLockHolder.load (std::memory_order_relaxed) == self)
            return false;

        getAudioLock().enter();
        audioLockHolder.store (self, std::memory_order_relaxed);
        return true;
    }

    void leaveAudioLock() noexcept
    {
        audioLockHolder.store (std::thread::id(), std::memory_order_relaxed);
        getAudioLock().exit();
    }

private:
    std::atomic<std::thread::id> audioLockHolder{};
};
} // namespace kwfx
