#include "framework/DulpAudioProcessor.h"

#include <algorithm>

namespace
{
// A document load's state in force: the document's index + 1 (0: none) above two flags, one per
// part of it still to be told.
constexpr juce::uint32 heardPartDue = 1, shownPartDue = 2;

constexpr juce::uint32 inForceState (int document) noexcept { return static_cast<juce::uint32> (document + 1) << 2; }

constexpr int documentInForce (juce::uint32 state) noexcept { return static_cast<int> (state >> 2) - 1; }
} // namespace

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
    std::vector<std::vector<PreparedSetting>*> documents;

    for (auto& entry : documentLoads)
    {
        entry->prepared.clear();
        entry->audioMemory.clear();
        entry->shownFrom.clear();
        entry->named.clear();
        for (const auto& document : entry->documents)
        {
            // What only shows (meters, analysers) comes last, each node's settings still in a row.
            auto& settings = entry->prepared.emplace_back (prepareDocument (document, entry->named.emplace_back()));
            const auto shown = std::stable_partition (
                settings.begin(), settings.end(),
                [] (const PreparedSetting& setting) { return setting.node == nullptr || !setting.node->onlyShows(); });
            entry->shownFrom.push_back (static_cast<size_t> (std::distance (settings.begin(), shown)));
        }
    }

    // Every load's documents at once: a target one maps and another sets switches the same mapper.
    for (auto& entry : documentLoads)
        for (auto& settings : entry->prepared)
            documents.push_back (&settings);
    kwfx::Processor::prepareSwitchedMappers (documents);

    for (auto& entry : documentLoads)
    {
        entry->switches.clear();
        for (const auto& settings : entry->prepared)
        {
            entry->audioMemory.push_back (kwfx::Processor::makeMemory (settings));
            auto& switches = entry->switches.emplace_back();
            for (const auto& setting : settings)
                if (setting.mapper != nullptr)
                    switches.emplace_back (setting.mapper, setting.switchTo);
        }
    }
}

namespace
{
/** Before the values are worked out: a source that moves from here on is followed as the document
    maps it. */
template <typename Switches> void switchMappers (const Switches& switches) noexcept
{
    for (const auto& [mapper, mapping] : switches)
        mapper->switchTo (mapping);
}
} // namespace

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
            auto state = entry.inForce.load();
            while (documentInForce (state) != choice &&
                   !entry.inForce.compare_exchange_weak (state, inForceState (choice) | heardPartDue | shownPartDue))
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
/** Takes the part's flag off the state (last seen as `state`) if it is due there for that
    document: true for the one thread that takes it, which then tells that part. */
bool takePart (std::atomic<juce::uint32>& inForce, juce::uint32 state, juce::uint32 part, int document) noexcept
{
    while (documentInForce (state) == document && (state & part) != 0)
        if (inForce.compare_exchange_weak (state, state & ~part))
            return true;
    return false;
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
    const auto& settings = entry.prepared[index];
    const auto shownFrom = entry.shownFrom[index];

    // The parts of a change the audio thread has not told yet, or all of a change made here, are
    // told through the same function as there.
    const bool ownChange = documentInForce (covered) != choice;
    const bool heard = ownChange || takePart (entry.inForce, covered, heardPartDue, choice);
    const bool shown = ownChange || takePart (entry.inForce, entry.inForce.load(), shownPartDue, choice);

    if (heard)
        switchMappers (entry.switches[index]);

    if (heard || shown)
        kwfx::Processor::applyPresetSettings (settings, heard ? 0 : shownFrom, shown ? settings.size() : shownFrom,
                                              nullptr);

    kwfx::Processor::showPresetMappings (settings, entry.named[index]);

    // Shown; a real-time change made meanwhile stays in force.
    auto expected = ownChange ? covered : inForceState (choice);
    entry.inForce.compare_exchange_strong (expected, 0);
}

void DulpAudioProcessor::applyDocumentInForce (DocumentLoad& entry) noexcept
{
    const auto state = entry.inForce.load();
    const auto choice = documentInForce (state);

    if ((state & (heardPartDue | shownPartDue)) == 0 ||
        !juce::isPositiveAndBelow (choice, static_cast<int> (entry.prepared.size())))
        return;

    // The heard part tells every setting that is heard as the load would, each node's settings as
    // one run, but for values that stay where no listener acts on a repeat, and switches the
    // mappers to the document's mappings. What only shows is told likewise in the block after: it
    // changes no sound, and leaves the change's own block the less to do.
    const auto block = blocksProcessed.load (std::memory_order_relaxed);
    const auto index = static_cast<size_t> (choice);
    const auto& settings = entry.prepared[index];
    auto& memory = entry.audioMemory[index];
    const auto shownFrom = entry.shownFrom[index];

    if (takePart (entry.inForce, state, heardPartDue, choice))
    {
        switchMappers (entry.switches[index]);
        kwfx::Processor::applyPresetSettings (settings, 0, shownFrom, &memory);
        entry.heardInBlock = block;
    }
    else if (block != entry.heardInBlock && takePart (entry.inForce, state, shownPartDue, choice))
    {
        kwfx::Processor::applyPresetSettings (settings, shownFrom, settings.size(), &memory);
    }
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
