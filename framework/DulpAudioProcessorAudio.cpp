#include "framework/DulpAudioProcessor.h"

#include "bridge/Approx.h"
#include "dsp/AtomicFlag.h"
#include "framework/DulpAudioProcessorTimings.h"
#include "framework/SampleSanitiser.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using DulpAudioProcessorTimings::watchdogPeriodMs;
constexpr int minimumStallTicks = 4;           // 100 ms
constexpr double stateChangeFadeSeconds = 0.1; // fade out and back in
constexpr int fadesEnabledDelayMs = 100;
constexpr float silencePeak = 1.0e-5f;
// Where the timeline ends when no block came since preparation: no host's position reaches it.
constexpr juce::int64 noBlockSincePrepare = std::numeric_limits<juce::int64>::min();
} // namespace

//==============================================================================
void DulpAudioProcessor::reset()
{
    // Whatever asks for it (a host, a stall), the processing starts as a preparation starts it, so
    // what follows is what a fresh instance plays: reset with the bypass held on, then let go, so
    // the output comes in from the dry input over the fade time. The graph is told directly, as
    // the notification would tell it, without taking the parameter's listener lock under ours.
    const juce::ScopedLock sl (audioLock);
    juce::AudioProcessorParameter& bypass = rootGraph.getGraphBypass();
    const auto held = bypass.getValue();
    bypass.setValue (1.0f);
    rootGraph.reset();
    bypass.setValue (held);
    rootGraph.parameterValueChanged (bypass.getParameterIndex(), held);
}

void DulpAudioProcessor::releaseResources()
{
    // FL Studio calls this between every transport stop; keeping the graph prepared avoids
    // clicks and re-allocations there.
    if (hostType == juce::PluginHostType::FruityLoops)
        return;

    // The host hears of it before the lock is taken: its listeners run synchronously.
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    const juce::ScopedLock sl (audioLock);
    rootGraph.releaseResources();
}

void DulpAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // Audition renders ahead in ways that look like stalls; treat it as offline throughout.
    const auto effective = isNonRealtime || hostType == juce::PluginHostType::AdobeAudition;

    // The LV2 and VST3 wrappers say it before every block: only a change walks the graph.
    if (effective == this->isNonRealtime() && effective == rootGraph.isNonRealtime())
        return;

    juce::AudioProcessor::setNonRealtime (effective);
    rootGraph.setNonRealtime (effective);
}

//==============================================================================
void DulpAudioProcessor::setRootBypass (bool shouldBypass)
{
    juce::AudioProcessorParameter& bypass = rootGraph.getGraphBypass();
    const auto value = shouldBypass ? 1.0f : 0.0f;
    bypass.setValue (value);
    bypass.sendValueChangedMessageToListeners (value);
}

float DulpAudioProcessor::rootBypassValue() const
{
    return static_cast<const juce::AudioProcessorParameter&> (rootGraph.getGraphBypass()).getValue();
}

void DulpAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Prepared with bypass held on, so the graph starts from its dry signal and fades in. The
    // switch is notified outside the audio lock: its listeners take that lock while JUCE holds the
    // parameter's listener lock, so notifying under the audio lock would invert the order.
    const auto wasBypassed = kwfx::isOn (rootBypassValue());
    setRootBypass (true);
    bool queuedChangesWait = false;

    {
        const juce::ScopedLock sl (audioLock);

        stallCounter = 0;
        timelineRolling = false;
        timelineEnd = noBlockSincePrepare;

        // Four block durations in watchdog ticks, never under 100 ms.
        const auto blockTicks =
            std::ceil (static_cast<double> (maximumBlockSize) / sampleRate * 1000.0 / watchdogPeriodMs * 4.0);
        stallThreshold = std::max (minimumStallTicks, static_cast<int> (blockTicks));

        fadeGain.reset (sampleRate, stateChangeFadeSeconds);

        if (!pendingStateChanges.empty())
        {
            fadeGain.setCurrentAndTargetValue (0.0f);
            queuedChangesWait = true;
        }
        else
        {
            fadeGain.setCurrentAndTargetValue (1.0f);
        }

        rootGraph.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        rootGraph.prepareToPlay (sampleRate, maximumBlockSize);

        workBuffer.setSize (hasSidechainBus() ? 4 : 2, maximumBlockSize, false, false, true);
        preparedBlockSize = std::max (0, maximumBlockSize);
    }

    // Posted outside the lock, which a post would hold while it allocates.
    if (queuedChangesWait)
        callAsyncSafe (this, [this] { processStateChangeQueue(); });

    callAsyncSafe (this, [this] { updateLatency(); });
    callDelayedSafe (fadesEnabledDelayMs, this,
                     [this]
                     {
                         reportPendingLatency();
                         stateChangeFadesEnabled = true;
                     });

    setRootBypass (wasBypassed);
}

bool DulpAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto mainIn = layout.getMainInputChannelSet();
    const auto mainOut = layout.getMainOutputChannelSet();
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    // The graph reads the key from two channels: a mono sidechain feeds both, and a wider one has no
    // place there.
    if (hasSidechainBus())
    {
        const auto sidechain = layout.getChannelSet (true, 1);
        return mainOut == juce::AudioChannelSet::stereo() && monoOrStereo (mainIn) &&
               (sidechain.isDisabled() || monoOrStereo (sidechain));
    }

    return mainIn == mainOut && monoOrStereo (mainIn);
}

void DulpAudioProcessor::applyDocumentsInForce() noexcept
{
    processingThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);

    // Outside the audio lock: the nodes' listeners take it while JUCE holds the parameter's
    // listener lock, so notifying under it would invert the order.
    for (auto& entry : documentLoads)
        applyDocumentInForce (*entry);
}

void DulpAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto enabled = globalEnable->get();
    const auto bypassed = kwfx::isOn (rootBypassValue());

    if (enabled == bypassed)
        setRootBypass (!enabled);

    applyDocumentsInForce();
    processBlockInternal (buffer, midi);
}

void DulpAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (!kwfx::isOn (rootBypassValue()))
        setRootBypass (true);

    applyDocumentsInForce();
    processBlockInternal (buffer, midi);
}

void DulpAudioProcessor::processBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Taken as the nodes take it, so that they and the root graph enter it for nothing.
    const kwfx::Processor::ScopedAudioLock sl (static_cast<kwfx::NodeOwner&> (*this));
    const juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto hostChannels = buffer.getNumChannels();
    const auto mainIn = std::min (getChannelCountOfBus (true, 0), hostChannels);
    const auto mainOut = std::min (getChannelCountOfBus (false, 0), hostChannels);
    const auto sidechain = std::min (getChannelCountOfBus (true, 1), hostChannels - mainIn);

    // The input peak of main channels 0 and 1 comes out of the sanitising pass: the largest
    // sanitised magnitude, exactly what a second pass over them would find.
    const auto peak = SampleSanitiser::sanitise (buffer, hostChannels, std::min (mainIn, 2));

    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (auto* hostPlayHead = getPlayHead())
        position = hostPlayHead->getPosition();

    // The ticks before the first block since preparation were no gap in a stream: preparing
    // started the processing afresh already.
    const auto stalled =
        timelineEnd != noBlockSincePrepare && stallCounter.load() >= stallThreshold && !timelineContinues (position);
    const auto resetForChange = kwfx::takeFlag (resetDue);
    if (stalled)
        reset();
    else if (resetForChange)
        rootGraph.reset(); // a state change's, which its own fade brings in
    stallCounter = 0;
    followTimeline (position, numSamples);

    if (position.hasValue())
        rootGraph.setPositionInfo (*position);

    // The work buffer holds what prepareToPlay announced; a longer host block is processed in
    // pieces of that length, so the buffer never grows on the audio thread.
    const auto pieceLength = preparedBlockSize > 0 ? preparedBlockSize : numSamples;

    for (int start = 0; start < numSamples; start += pieceLength)
        processPiece (buffer, midi, start, std::min (pieceLength, numSamples - start), mainIn, mainOut, sidechain);

    for (int ch = std::max (0, mainOut); ch < hostChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    if (stalled && peak < silencePeak)
        buffer.clear();

    // The channels from mainOut on were just cleared, so only the output channels can need it.
    SampleSanitiser::sanitise (buffer, std::max (0, mainOut), 0);
    blocksProcessed.store (blocksProcessed.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

bool DulpAudioProcessor::timelineContinues (
    const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) const noexcept
{
    // Only a transport that rolled through the last block and rolls on from where it ended says
    // the stream went on: a stopped transport says nothing of the time between two blocks.
    if (!timelineRolling || !position.hasValue() || !position->getIsPlaying())
        return false;

    const auto time = position->getTimeInSamples();
    return time.hasValue() && *time == timelineEnd;
}

void DulpAudioProcessor::followTimeline (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                                         int numSamples) noexcept
{
    timelineRolling = position.hasValue() && position->getIsPlaying() && position->getTimeInSamples().hasValue();
    timelineEnd = timelineRolling ? *position->getTimeInSamples() + numSamples : 0;
}

void DulpAudioProcessor::processPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int start,
                                       int numSamples, int mainIn, int mainOut, int sidechain)
{
    const auto workChannels = hasSidechainBus() ? 4 : 2;
    workBuffer.setSize (workChannels, numSamples, false, false, true);

    // Host channel feeding each work channel; -1 where the work channel is cleared.
    const int sources[4] = {mainIn > 0 ? 0 : -1, mainIn > 0 ? 1 % mainIn : -1, sidechain > 0 ? mainIn : -1,
                            sidechain > 0 ? (sidechain >= 2 ? mainIn + 1 : mainIn) : -1};

    // A work channel is processed in place in its host channel when nothing else uses that host
    // channel and the host channel ends up as exactly what the graph leaves there: work channels
    // 0 and 1 copied back to the same output channel, or a channel from mainOut on, which is
    // cleared after the block. Every other work channel gets its own copy, as a host channel may
    // feed two work channels (mono input or mono sidechain); all copies are taken before the graph
    // runs, so a host channel processed in place still holds its input when it is copied.
    float* channels[4] = {};
    bool inPlace[4] = {};
    bool hostChannelTaken[4] = {};

    for (int ch = 0; ch < workChannels; ++ch)
    {
        const auto source = sources[ch];
        channels[ch] = workBuffer.getWritePointer (ch);

        if (source < 0)
        {
            juce::FloatVectorOperations::clear (channels[ch], numSamples);
            continue;
        }

        const auto copiedBackToSource = ch < 2 && source == ch && ch < mainOut;
        const auto clearedAfterwards = source >= mainOut;

        if (source < 4 && !hostChannelTaken[source] && (copiedBackToSource || clearedAfterwards))
        {
            hostChannelTaken[source] = true;
            inPlace[ch] = true;
            channels[ch] = buffer.getWritePointer (source) + start;
        }
        else
        {
            juce::FloatVectorOperations::copy (channels[ch], buffer.getReadPointer (source, start), numSamples);
        }
    }

    workView.setDataToReferTo (channels, workChannels, numSamples);
    rootGraph.processBlock (workView, midi);

    for (int ch = 0; ch < std::min (2, mainOut); ++ch)
        if (!inPlace[ch])
            juce::FloatVectorOperations::copy (buffer.getWritePointer (ch, start), channels[ch], numSamples);

    processStateChangeFade (buffer, start, numSamples);
}
