#include "framework/DulpAudioProcessor.h"

#include "bridge/Approx.h"
#include "dsp/AtomicFlag.h"
#include "dsp/WideVectors.h"
#include "framework/PresetManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#if KORVO_SSE2
#include <emmintrin.h>
#endif

#if KORVO_WIDE_VECTORS
#include <immintrin.h>
#endif

namespace
{
constexpr int watchdogPeriodMs = 25;
constexpr int minimumStallTicks = 4;           // 100 ms
constexpr double stateChangeFadeSeconds = 0.1; // fade out and back in
constexpr int fadesEnabledDelayMs = 100;
constexpr float sampleLimit = 1.0e6f;
constexpr float silencePeak = 1.0e-5f;
// Where the timeline ends when no block came since preparation: no host's position reaches it.
constexpr juce::int64 noBlockSincePrepare = std::numeric_limits<juce::int64>::min();
// Room for every registered re-wiring and a burst of changes queued as functions.
constexpr size_t stateChangeQueueCapacity = 64;

/** Zeroes every sample that is not finite or beyond the limit; a magnitude of exactly the limit
    passes. The comparison is false for NaN, so NaN is caught too. Returns the largest magnitude
    left, so the input peak costs no second pass. Four samples at a time: the masks keep or zero
    each sample's bits exactly as the per-sample test does. */
float sanitiseChannel (float* data, int numSamples) noexcept
{
    int i = 0;
    float peak = 0.0f;

#if KORVO_SSE2
    const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto limit = _mm_set1_ps (sampleLimit);
    auto peaks = _mm_setzero_ps();

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto x = _mm_loadu_ps (data + i);
        const auto magnitude = _mm_and_ps (x, absMask);
        const auto keep = _mm_cmple_ps (magnitude, limit);
        _mm_storeu_ps (data + i, _mm_and_ps (x, keep));
        peaks = _mm_max_ps (peaks, _mm_and_ps (magnitude, keep));
    }

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peaks);
    peak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
#endif

    for (; i < numSamples; ++i)
    {
        const auto x = data[i];
        const auto kept = std::abs (x) <= sampleLimit ? x : 0.0f;
        data[i] = kept;
        peak = std::max (peak, std::abs (kept));
    }

    return peak;
}

#if KORVO_WIDE_VECTORS
/** sanitiseChannel eight samples at a time, the rest by sanitiseChannel: the same masks, so the
    same bits, and the largest of the same magnitudes. */
KORVO_TARGET_WIDE float sanitiseChannelWide (float* data, int numSamples) noexcept
{
    const auto absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const auto limit = _mm256_set1_ps (sampleLimit);
    auto peaks = _mm256_setzero_ps();
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        const auto x = _mm256_loadu_ps (data + i);
        const auto magnitude = _mm256_and_ps (x, absMask);
        // Ordered: NaN compares false and is zeroed, as the four-wide comparison does.
        const auto keep = _mm256_cmp_ps (magnitude, limit, _CMP_LE_OQ);
        _mm256_storeu_ps (data + i, _mm256_and_ps (x, keep));
        peaks = _mm256_max_ps (peaks, _mm256_and_ps (magnitude, keep));
    }

    // The largest lane: every lane is a kept magnitude or +0, so the order of the maxima is free.
    auto half = _mm_max_ps (_mm256_castps256_ps128 (peaks), _mm256_extractf128_ps (peaks, 1));
    half = _mm_max_ps (half, _mm_movehl_ps (half, half));
    half = _mm_max_ss (half, _mm_shuffle_ps (half, half, 1));
    const auto peak = _mm_cvtss_f32 (half);
    return i < numSamples ? std::max (peak, sanitiseChannel (data + i, numSamples - i)) : peak;
}
#endif

/** Sanitises channels [0, numChannels) of the buffer; returns the largest magnitude left in the
    first peakChannels of them. */
float sanitise (juce::AudioBuffer<float>& buffer, int numChannels, int peakChannels)
{
    const auto numSamples = buffer.getNumSamples();
    float peak = 0.0f;
#if KORVO_WIDE_VECTORS
    const auto channelPass = kwfx::wideVectors::available() ? sanitiseChannelWide : sanitiseChannel;
#else
    const auto channelPass = sanitiseChannel;
#endif

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto channelPeak = channelPass (buffer.getWritePointer (ch), numSamples);
        if (ch < peakChannels)
            peak = std::max (peak, channelPeak);
    }

    return peak;
}
} // namespace

//==============================================================================
juce::AudioProcessor::BusesProperties DulpAudioProcessor::makeBuses (bool withSidechain)
{
    auto buses = BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    if (withSidechain)
        buses = buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);

    return buses;
}

DulpAudioProcessor::DulpAudioProcessor (const BusesProperties& buses, ProductOptions productOptions)
    : juce::AudioProcessor (buses), hostType (juce::PluginHostType().type), options (std::move (productOptions)),
      rootGraph (options.hasSidechainBus ? 2 : 1)
{
    rootGraph.setName ("rootGraph");

    // Creates the weak-reference master now, so the audio thread never allocates it.
    masterReference.getSharedPointer (this);

    pendingStateChanges.reserve (stateChangeQueueCapacity);
    directStateChanges.reserve (stateChangeQueueCapacity);
    directStateChangesRunning.reserve (stateChangeQueueCapacity);
}

DulpAudioProcessor::~DulpAudioProcessor()
{
    detachFromMessageThread();
    rootGraph.removeListener (this);
}

void DulpAudioProcessor::detachFromMessageThread (const std::function<void()>& detach)
{
    // Timers, change messages and asynchronous updates are called between two messages: while the
    // lock is held (until the last member has gone) none is under way and none starts. Without a
    // message manager nothing calls back; one that is quitting no longer dispatches, and asking it
    // for the lock from another thread would spin for ever.
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();

    if (!messageThreadHeld.has_value() && manager != nullptr &&
        (manager->isThisTheMessageThread() || !manager->hasStopMessageBeenSent()))
        messageThreadHeld.emplace();

    endDocumentLoads();
    stopTimer();
    masterReference.clear();

    if (detach)
        detach();
}

const juce::String DulpAudioProcessor::getProgramName (int) { return PresetManager::defaultPresetName; }

//==============================================================================
void DulpAudioProcessor::init()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto enable = std::make_unique<SwitchParameter> (juce::ParameterID{"globalEnable", 1}, "Global Enable", true);
    globalEnable = enable.get();
    layout.add (std::move (enable));

    setupParameters (layout);

    parameterState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "Dulp", std::move (layout));

    indexBackgroundPresets();

    rootGraph.addListener (this);

    setupGraph();

    rootGraph.setPluginProcessor (this, false);
    for (auto* child : rootGraph.getChildren())
        child->setPluginProcessor (this, true);

    // Compiled first: the start-up documents' reactions may already request a load.
    prepareDocumentLoads();

    loadInitialBackgroundPreset();

    updateLatency();

    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));

    for (auto* parameter : getParameters())
        parameter->addListener (this);

    for (juce::HashMap<juce::String, juce::AudioProcessorParameter*>::Iterator source (mappableParameters);
         source.next();)
        source.getValue()->addListener (&sourceMoves);

    createPresetManager();

    startTimer (watchdogPeriodMs);
}

void DulpAudioProcessor::indexBackgroundPresets()
{
    const auto& catalogue = options.catalogue;

    if (catalogue.namedResourceList == nullptr || catalogue.originalFilenames == nullptr ||
        catalogue.getNamedResource == nullptr)
        return;

    for (int i = 0; i < catalogue.namedResourceListSize; ++i)
    {
        const juce::String fileName (juce::CharPointer_UTF8 (catalogue.originalFilenames[i]));

        if (!fileName.endsWith (".xml"))
            continue;

        int size = 0;
        const auto* data = catalogue.getNamedResource (catalogue.namedResourceList[i], size);

        if (data == nullptr || size <= 0)
            continue;

        auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));

        if (xml == nullptr || !xml->hasTagName ("BackgroundPreset"))
            continue;

        // The first entry in catalogue order wins.
        backgroundPresets.emplace (fileName.dropLastCharacters (4), std::move (xml));
    }
}

juce::XmlElement* DulpAudioProcessor::getBackgroundPresetXml (const juce::String& presetName) const
{
    const auto it = backgroundPresets.find (presetName);
    return it != backgroundPresets.end() ? it->second.get() : nullptr;
}

void DulpAudioProcessor::parameterValueChanged (int, float) {}

void DulpAudioProcessor::audioProcessorChanged (juce::AudioProcessor* source,
                                                const juce::AudioProcessorListener::ChangeDetails& details)
{
    if (source == &rootGraph && details.latencyChanged)
        updateLatency();
}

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

void DulpAudioProcessor::timerCallback()
{
    ++ownTimerCallbacks;
    runTimerJobs();
}

void DulpAudioProcessor::runTimerJobs()
{
    if (isNonRealtime())
        stallCounter = 0;
    else
        ++stallCounter;

    deliverAudioThreadSignals();
}

void DulpAudioProcessor::carryTimerJobs (bool carry)
{
    JUCE_ASSERT_MESSAGE_THREAD
    timerJobCarriers += carry ? 1 : -1;
    jassert (timerJobCarriers >= 0);

    if (timerJobCarriers == 0)
    {
        startTimer (watchdogPeriodMs);
    }
    else if (carry && timerJobCarriers == 1)
    {
        stopTimer();
        carriedTimerJobsDueMs = juce::Time::getMillisecondCounterHiRes() + watchdogPeriodMs;
    }
}

void DulpAudioProcessor::runCarriedTimerJobs()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (now < carriedTimerJobsDueMs)
        return;

    // Once a period on average on any tick shorter than the period; a longer gap is not caught up.
    carriedTimerJobsDueMs = std::max (carriedTimerJobsDueMs, now - watchdogPeriodMs) + watchdogPeriodMs;
    runTimerJobs();
}

void DulpAudioProcessor::deliverAudioThreadSignals()
{
    if (documentLoadsDue.exchange (false))
        runDueDocumentLoads();

    if (stateChangeQueueDue.exchange (false))
        processStateChangeQueue();

    if (directStateChangesDue.exchange (false))
        runDirectStateChanges();

    if (latencyReportDue.exchange (false))
        reportPendingLatency();

    if (presetManager != nullptr)
        presetManager->deliverPendingNotifications();

    deliverProductSignals();
}

//==============================================================================
bool DulpAudioProcessor::isRealtimeAudioThread() const noexcept
{
    if (isNonRealtime())
        return false;

    // Without a message manager no timer could run a deferred load: it loads at once.
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr && !kwfx::isMessageThread();
}

int DulpAudioProcessor::addDocumentLoad (std::function<void()> load)
{
    auto entry = std::make_unique<DocumentLoad>();
    entry->load = std::move (load);
    documentLoads.push_back (std::move (entry));
    return static_cast<int> (documentLoads.size()) - 1;
}

int DulpAudioProcessor::addDocumentLoad (std::function<int()> selected, juce::StringArray documents)
{
    const auto handle = addDocumentLoad (std::function<void()>{});
    auto& entry = *documentLoads.back();
    entry.selected = std::move (selected);
    entry.documents = std::move (documents);
    return handle;
}

void DulpAudioProcessor::prepareDocumentLoads()
{
    for (auto& entry : documentLoads)
    {
        entry->prepared.clear();
        entry->preparedUnderLock.clear();
        entry->shownFrom.clear();
        entry->named.clear();
        for (const auto& document : entry->documents)
        {
            // What only shows (meters, analysers) comes last, each node's settings still in a row.
            auto settings = prepareDocument (document, entry->named.emplace_back());
            const auto shown = std::stable_partition (
                settings.begin(), settings.end(),
                [] (const PreparedSetting& setting) { return setting.node == nullptr || !setting.node->onlyShows(); });
            entry->shownFrom.push_back (static_cast<size_t> (std::distance (settings.begin(), shown)));
            entry->preparedUnderLock.push_back (settings);
            entry->prepared.push_back (std::move (settings));
        }

        std::set<const juce::AudioProcessorParameter*> mapped;
        for (const auto& settings : entry->prepared)
            for (const auto& setting : settings)
                if (setting.mapping.has_value())
                    mapped.insert (setting.target);

        entry->followed.clear();
        for (const auto& settings : entry->prepared)
        {
            auto& followed = entry->followed.emplace_back();
            for (size_t i = 0; i < settings.size(); ++i)
                if (settings[i].mapping.has_value() || mapped.count (settings[i].target) != 0)
                    followed.push_back (i);
        }
    }
}

std::vector<DulpAudioProcessor::PreparedSetting>
DulpAudioProcessor::prepareDocument (const juce::String& presetName, std::vector<kwfx::Processor*>& named)
{
    std::vector<PreparedSetting> settings;
    const auto* document = getBackgroundPresetXml (presetName);

    if (document == nullptr)
        return settings;

    // The nodes and the order loadBackgroundPreset visits.
    rootGraph.forEachProcessorWithTag (document->getStringAttribute ("tag"),
                                       [&] (kwfx::Processor& node)
                                       {
                                           if (auto* element = document->getChildByAttribute ("name", node.getName()))
                                           {
                                               node.preparePresetXml (*element, settings);
                                               named.push_back (&node);
                                           }
                                       });
    return settings;
}

void DulpAudioProcessor::requestDocumentLoad (int handle) noexcept
{
    if (!juce::isPositiveAndBelow (handle, static_cast<int> (documentLoads.size())))
        return;

    auto& entry = *documentLoads[static_cast<size_t> (handle)];

    // A restore applies its documents at once wherever it runs (it parses and allocates anyway): a
    // load deferred past it would land on the restored values, and a restored instance must save
    // what it was given.
    if (isRealtimeAudioThread() && !isApplyingState (getStateRestoreCount()))
    {
        // The prepared document is in force from the next block; a render faster than real time
        // may end before the message thread runs the load.
        const auto choice = entry.selected ? entry.selected() : -1;

        if (juce::isPositiveAndBelow (choice, static_cast<int> (entry.prepared.size())))
        {
            // A choice already in force, whose load the message thread has yet to run, is not told
            // again: that load comes once for every change before it (a host's ramp over a choice
            // moves its value every block while the choice stays).
            const auto chosen = static_cast<juce::uint64> (choice + 1);
            auto state = entry.inForce.load();
            while ((state & 0xffffffff) != chosen &&
                   !entry.inForce.compare_exchange_weak (state, (((state >> 32) + 1) << 32) | chosen))
            {
            }

            // Told where the host put it: a value it sets after the choice in the same block is
            // set over the document's, not under it.
            if (juce::Thread::getCurrentThreadId() == processingThread.load (std::memory_order_relaxed))
                applyDocumentInForce (entry);
        }

        // The load reads its parameter when it runs, so several changes before then load once,
        // the latest.
        entry.due = true;
        documentLoadsDue = true;
        return;
    }

    runDocumentLoad (entry);
}

namespace
{
/** Moves the count of applied changes on to `changes` unless it is there already: true for the
    one thread that moved it, which then applies that part of the document. */
bool claim (std::atomic<juce::uint64>& applied, juce::uint64 changes) noexcept
{
    auto seen = applied.load();
    return seen != changes && applied.compare_exchange_strong (seen, changes);
}
} // namespace

void DulpAudioProcessor::runDocumentLoad (DocumentLoad& entry)
{
    if (entry.load)
    {
        entry.load();
        return;
    }

    const auto choice = entry.selected ? entry.selected() : -1;

    if (!juce::isPositiveAndBelow (choice, static_cast<int> (entry.prepared.size())))
        return;

    // One document at a time: a host's automation thread, a restoring thread and the message thread
    // may each load one into the same nodes, whose mappers and listener lists are not shared safely.
    const juce::ScopedLock sl (documentLoadLock);
    const auto covered = entry.inForce.load();
    const auto index = static_cast<size_t> (choice);
    auto& settings = entry.preparedUnderLock[index];
    const auto shownFrom = entry.shownFrom[index];
    const auto changes = covered >> 32;

    // The parts of a change the audio thread has not applied yet, or of a change made here, are
    // applied through the same function as there.
    const bool ownChange = static_cast<int> (covered & 0xffffffff) - 1 != choice;
    const bool heard = ownChange || claim (entry.appliedChanges, changes);
    const bool shown = ownChange || claim (entry.shownChanges, changes);

    if (heard || shown)
    {
        // Each node's run ends on its own, as a load's does: an end that designs off the audio
        // thread allocates, which it may not do under the audio lock.
        kwfx::Processor* runNode = nullptr;

        for (auto i = heard ? size_t{0} : shownFrom; i < (shown ? settings.size() : shownFrom); ++i)
        {
            if (settings[i].node != runNode)
            {
                if (runNode != nullptr)
                    runNode->endSettingRun();
                runNode = settings[i].node;
                if (runNode != nullptr)
                    runNode->beginSettingRun();
            }
            settings[i].apply (true);
        }

        if (runNode != nullptr)
            runNode->endSettingRun();
    }

    kwfx::Processor::followPresetMappings (settings, entry.named[index]);

    // The mappers now follow the sources; a real-time change made meanwhile stays in force.
    auto expected = covered;
    entry.inForce.compare_exchange_strong (expected, covered & ~juce::uint64{0xffffffff});
}

void DulpAudioProcessor::applyDocumentsInForce() noexcept
{
    processingThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);

    // Outside the audio lock: the nodes' listeners take it while JUCE holds the parameter's
    // listener lock, so notifying under it would invert the order.
    for (auto& entry : documentLoads)
        applyDocumentInForce (*entry);
}

void DulpAudioProcessor::applyDocumentInForce (DocumentLoad& entry) noexcept
{
    const auto state = entry.inForce.load();
    const auto choice = static_cast<int> (state & 0xffffffff) - 1;

    if (!juce::isPositiveAndBelow (choice, static_cast<int> (entry.prepared.size())))
        return;

    // The first telling of a change tells every setting that is heard as the load would, each
    // node's settings as one run, but for values that stay where no listener acts on a repeat;
    // later blocks only follow the mappings' sources. What only shows is told likewise in the
    // block after: it changes no sound, and leaves the change's own block the less to do.
    const auto changes = state >> 32;
    const auto block = blocksProcessed.load (std::memory_order_relaxed);
    auto& settings = entry.prepared[static_cast<size_t> (choice)];
    const auto shownFrom = entry.shownFrom[static_cast<size_t> (choice)];

    if (claim (entry.appliedChanges, changes))
    {
        entry.movesBeforeApplied = sourceMoves.moves.load (std::memory_order_relaxed);
        kwfx::Processor::applyPresetSettings (settings, 0, shownFrom, true);
        entry.appliedInBlock = block;
    }
    else if (block != entry.appliedInBlock ||
             sourceMoves.moves.load (std::memory_order_relaxed) != entry.movesBeforeApplied)
    {
        // The block that told the document read every source then: unless one has moved since,
        // following them again finds nothing to do.
        for (const auto index : entry.followed[static_cast<size_t> (choice)])
            settings[index].apply (false);
    }

    if ((block != entry.appliedInBlock || shownFrom == settings.size()) && claim (entry.shownChanges, changes))
        kwfx::Processor::applyPresetSettings (settings, shownFrom, settings.size(), true);
}

void DulpAudioProcessor::endDocumentLoads()
{
    const juce::ScopedLock sl (documentLoadLock);
    documentLoadsEnded = true;
}

void DulpAudioProcessor::runDueDocumentLoads()
{
    const juce::ScopedLock sl (documentLoadLock);

    if (documentLoadsEnded)
        return;

    for (auto& entry : documentLoads)
        if (entry->due.exchange (false))
            runDocumentLoad (*entry);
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
    const auto peak = sanitise (buffer, hostChannels, std::min (mainIn, 2));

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
    sanitise (buffer, std::max (0, mainOut), 0);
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

        if (!kwfx::isMessageThread())
        {
            // Possibly the host's audio thread: the timer runs it.
            if (!isQueued (directStateChanges, change.handle))
                directStateChanges.push_back (std::move (change));
            directStateChangesDue = true;
            return;
        }
    }

    // Posted outside the lock: a post allocates, and the audio thread may be waiting for the lock.
    callAsyncSafe (this, [this, queued = std::move (change)] { runQueuedChange (queued); });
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
