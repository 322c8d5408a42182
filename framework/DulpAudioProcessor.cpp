#include "framework/DulpAudioProcessor.h"

#include "framework/DulpAudioProcessorTimings.h"
#include "framework/PresetManager.h"

#include <algorithm>

namespace
{
using DulpAudioProcessorTimings::watchdogPeriodMs;
// Room for every registered re-wiring and a burst of changes queued as functions.
constexpr size_t stateChangeQueueCapacity = 64;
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
    // A tick a little early still counts: a tick whose period equals ours, landing just before each
    // due time, would otherwise run the jobs on every other tick only.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (now < carriedTimerJobsDueMs - watchdogPeriodMs / 5.0)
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
