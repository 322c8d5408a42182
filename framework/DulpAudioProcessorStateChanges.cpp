#include "framework/DulpAudioProcessor.h"

#include <algorithm>

//==============================================================================
int DulpAudioProcessor::addStateChange (std::function<void()> change)
{
    registeredStateChanges.push_back (std::move (change));
    return static_cast<int> (registeredStateChanges.size()) - 1;
}

void DulpAudioProcessor::enqueueStateChangeWithFade (std::function<void()> change)
{
    if (change)
        queueStateChange ({-1, std::move (change)});
}

void DulpAudioProcessor::enqueueStateChangeWithFade (int handle)
{
    if (juce::isPositiveAndBelow (handle, static_cast<int> (registeredStateChanges.size())))
        queueStateChange ({handle, {}});
}

namespace
{
template <typename Queue> bool isQueued (const Queue& queue, int handle)
{
    return handle >= 0 &&
           std::any_of (queue.begin(), queue.end(), [handle] (const auto& queued) { return queued.handle == handle; });
}
} // namespace

void DulpAudioProcessor::queueStateChange (QueuedChange change)
{
    {
        const juce::ScopedLock sl (audioLock);

        if (stallCounter.load() < stallThreshold)
        {
            stallCounter = 0;

            if (stateChangeFadesEnabled)
            {
                if (!isQueued (pendingStateChanges, change.handle))
                    pendingStateChanges.push_back (std::move (change));

                if (fadeState == idle || fadeState == postChangeSilence || fadeState == fadingIn)
                {
                    fadeGain.stop();
                    fadeGain.setTargetValue (0.0f);
                    fadeState = fadingOut;
                }

                return;
            }
        }
        else
        {
            reset();
            stallCounter = 0;
        }

        if (!isQueued (directStateChanges, change.handle))
            directStateChanges.push_back (std::move (change));
        directStateChangesDue = true;
    }

    // Possibly inside a parameter's listener call, whose lock the audio thread takes: another thread
    // (the host's audio thread) leaves the change to the timer, the message thread posts a prepared
    // run, outside the audio lock, which the audio thread may be waiting for.
    if (kwfx::isMessageThread())
        directStateChangesRun.post();
}

void DulpAudioProcessor::runQueuedChange (const QueuedChange& change)
{
    if (change.handle >= 0)
        registeredStateChanges[static_cast<size_t> (change.handle)]();
    else if (change.function)
        change.function();
}

void DulpAudioProcessor::runDirectStateChanges()
{
    {
        const juce::ScopedLock sl (audioLock);
        directStateChangesRunning.swap (directStateChanges);
    }

    // Without the audio lock, as a posted change would run: each takes it where it needs it.
    for (const auto& change : directStateChangesRunning)
        runQueuedChange (change);

    directStateChangesRunning.clear();
}

void DulpAudioProcessor::processStateChangeFade (juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    const auto numChannels = buffer.getNumChannels();

    switch (fadeState)
    {
    case fadingOut:
        fadeGain.applyGain (buffer, numChannels, start, numSamples);
        if (!fadeGain.isSmoothing())
        {
            fadeState = waitingForChange;
            // Picked up by the message thread's timer: the audio thread posts nothing.
            stateChangeQueueDue = true;
        }
        break;

    case waitingForChange:
        buffer.clear (start, numSamples);
        break;

    case postChangeSilence:
        buffer.clear (start, numSamples);
        silenceSamplesRemaining -= numSamples;
        if (silenceSamplesRemaining <= 0)
        {
            fadeGain.setTargetValue (1.0f);
            fadeState = fadingIn;
        }
        break;

    case fadingIn:
        fadeGain.applyGain (buffer, numChannels, start, numSamples);
        if (!fadeGain.isSmoothing())
            fadeState = idle;
        break;

    case idle:
    default:
        break;
    }
}

void DulpAudioProcessor::processStateChangeQueue()
{
    // A registered change builds its new wiring before it takes the audio lock and holds the lock
    // only to swap it in, so the queue is not run under the lock throughout; a change given as a
    // function runs under it. By index: a change may queue another, which then runs in this run.
    for (size_t i = 0;; ++i)
    {
        QueuedChange change;
        {
            const juce::ScopedLock sl (audioLock);
            if (i >= pendingStateChanges.size())
            {
                // Keeps its storage for the next changes, which the audio thread may queue.
                pendingStateChanges.clear();
                break;
            }
            change = pendingStateChanges[i];
        }

        if (change.handle >= 0)
        {
            runQueuedChange (change);
        }
        else
        {
            const juce::ScopedLock sl (audioLock);
            runQueuedChange (change);
        }
    }

    updateLatency();

    const juce::ScopedLock sl (audioLock);

    // The audio thread resets the graph before its next block, which the fade keeps silent: the
    // message thread never holds the lock for as long as a reset of every node takes.
    resetDue = true;

    // A latency decided just now is reported later, so it does not count yet.
    silenceSamplesRemaining = getLatencySamples();
    fadeState = postChangeSilence;
}

void DulpAudioProcessor::updateLatency()
{
    // Each graph takes the audio lock for its own part and stores the latency of the wiring in place
    // then; what is decided below is read under the lock, after the last of two threads that change
    // the graph at once has stored its figure, so neither decides on a stale one.
    rootGraph.updateLatency (true);

    {
        const juce::ScopedLock sl (audioLock);

        const auto latency = latencyReportingEnabled ? extraLatencySamples + rootGraph.getGraphLatency() : 0;
        const auto reference = pendingLatency.has_value() ? *pendingLatency : reportedLatency;

        if (latency == reference)
            return;

        pendingLatency = latency;

        if (!stateChangeFadesEnabled)
            return;

        // Off the message thread (a latency change noticed while processing) the timer reports it.
        if (!kwfx::isMessageThread())
        {
            latencyReportDue = true;
            return;
        }
    }

    // Posted outside the lock, which a post would hold while it allocates.
    callAsyncSafe (this, [this] { reportPendingLatency(); });
}

void DulpAudioProcessor::reportPendingLatency()
{
    int latency = 0;
    {
        const juce::ScopedLock sl (audioLock);
        if (!pendingLatency.has_value())
            return;

        latency = *pendingLatency;
        pendingLatency.reset();
        reportedLatency = latency;
    }

    // Outside the lock: the host hears of it on this thread and may call back. Hosts that ignore
    // a change to a value they think they already have see two changes.
    setLatencySamples (0);
    setLatencySamples (latency);
}
