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

int DulpAudioProcessor::addDocumentLoad (std::function<int()> selected, juce::StringArray documents)
{
    auto entry = std::make_unique<DocumentLoad>();
    entry->selected = std::move (selected);
    entry->documents = std::move (documents);
    documentLoads.push_back (std::move (entry));
    return static_cast<int> (documentLoads.size()) - 1;
}

void DulpAudioProcessor::prepareDocumentLoads()
{
    std::vector<std::vector<PresetSetting>*> documents;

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
                [] (const PresetSetting& setting) { return setting.node == nullptr || !setting.node->onlyShows(); });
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

std::vector<DulpAudioProcessor::PresetSetting>
DulpAudioProcessor::prepareDocument (const juce::String& presetName, std::vector<kwfx::Processor*>& named)
{
    std::vector<PresetSetting> settings;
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

int DulpAudioProcessor::putChoiceInForce (DocumentLoad& entry) noexcept
{
    // Read again after it is put in force: a change another thread made between the read and the
    // exchange is put in force by that thread or by this one, so the word ends on the latest.
    for (;;)
    {
        const auto choice = entry.selected ? entry.selected() : -1;

        if (!juce::isPositiveAndBelow (choice, static_cast<int> (entry.prepared.size())))
            return -1;

        // A choice already in force, whose load has yet to run, is not told again: that load comes
        // once for every change before it (a host's ramp over a choice moves its value every block
        // while the choice stays).
        auto state = entry.inForce.load();
        while (documentInForce (state) != choice &&
               !entry.inForce.compare_exchange_weak (state, inForceState (choice) | heardPartDue | shownPartDue))
        {
        }

        if ((entry.selected ? entry.selected() : -1) == choice)
            return choice;
    }
}

void DulpAudioProcessor::requestDocumentLoad (int handle) noexcept
{
    if (!juce::isPositiveAndBelow (handle, static_cast<int> (documentLoads.size())))
        return;

    auto& entry = *documentLoads[static_cast<size_t> (handle)];
    const auto thisThread = juce::Thread::getCurrentThreadId();

    // A restore loads its choices on its own thread once its parameters' listeners have returned
    // (setStateXml): a load deferred past it would land on the restored values, and a restored
    // instance must save what it was given. Put in force by that load, not here: a block telling it
    // meanwhile would wait on the listener locks the restore holds while it tells its values.
    if (thisThread == restoringThread.load())
    {
        entry.due = true;
        return;
    }

    // The message thread is inside JUCE's call to the parameter's listeners, whose lock the audio
    // thread's automation of the same parameter takes: while blocks run on another thread, it puts
    // the choice in force as a real-time thread does and loads once the call has returned. With no
    // such thread (a host that has not played yet, start-up) nothing waits: it loads at once.
    const auto blocksThread = processingThread.load (std::memory_order_relaxed);
    const auto postsItsLoad = blocksThread != nullptr && blocksThread != thisThread && kwfx::isMessageThread();

    if (postsItsLoad || isRealtimeAudioThread())
    {
        // Told where the host put it: a value it sets after the choice in the same block is set
        // over the background preset's, not under it. Any other thread leaves it to the next block,
        // or to the load when no block comes first.
        if (putChoiceInForce (entry) >= 0 && thisThread == processingThread.load (std::memory_order_relaxed))
            applyDocumentInForce (entry);

        // The load reads what is in force when it runs, so several changes before then load once,
        // the latest.
        entry.due = true;
        documentLoadsDue = true;

        if (postsItsLoad)
            dueDocumentLoads.post();
        return;
    }

    // An offline render's thread, any thread without a message manager: at once, so a host value the
    // same thread sets after the choice stands over the background preset's. The load puts it in
    // force.
    const juce::ScopedLock sl (documentLoadLock);
    if (!documentLoadsEnded)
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
    // Under documentLoadLock: one load at a time, as a host's restoring thread and the message
    // thread may each load into the same nodes, whose mappers and listener lists are not shared
    // safely. What loads is what is in force, read under the lock: a change the audio thread made
    // since the request is loaded, never a choice read before it. A choice not in force yet goes in
    // with no part left for a block: this load tells it whole, and a block telling it meanwhile
    // would wait on the listener locks this thread holds while it tells the same settings.
    int ownChoice = -1;
    for (;;)
    {
        const auto selected = entry.selected ? entry.selected() : -1;

        if (!juce::isPositiveAndBelow (selected, static_cast<int> (entry.prepared.size())))
            break;

        auto current = entry.inForce.load();
        ownChoice = -1;
        while (documentInForce (current) != selected)
        {
            if (entry.inForce.compare_exchange_weak (current, inForceState (selected)))
            {
                ownChoice = selected;
                break;
            }
        }

        // Read again: a change another thread made meanwhile is put in force by that thread or here.
        if ((entry.selected ? entry.selected() : -1) == selected)
            break;
    }

    const auto state = entry.inForce.load();
    const auto choice = documentInForce (state);

    if (!juce::isPositiveAndBelow (choice, static_cast<int> (entry.prepared.size())))
        return;

    const auto index = static_cast<size_t> (choice);
    const auto& settings = entry.prepared[index];
    const auto shownFrom = entry.shownFrom[index];

    // The parts no block has told yet are told through the same function as there.
    const bool own = ownChoice >= 0 && state == inForceState (ownChoice);
    const bool heard = own || takePart (entry.inForce, state, heardPartDue, choice);
    const bool shown = own || takePart (entry.inForce, entry.inForce.load(), shownPartDue, choice);

    if (heard)
        switchMappers (entry.switches[index]);

    if (heard || shown)
        kwfx::Processor::applyPresetSettings (settings, heard ? 0 : shownFrom, shown ? settings.size() : shownFrom,
                                              nullptr);

    kwfx::Processor::showPresetMappings (settings, entry.named[index]);

    // Shown: a later change to it is told whole, as anything may have been loaded over it since.
    auto expected = inForceState (choice);
    if (entry.inForce.compare_exchange_strong (expected, 0) || documentInForce (expected) == choice)
        return;

    // The audio thread put another one in force meanwhile and may have told it between this
    // thread's settings: it is told whole again, by the next block or the next load.
    while (documentInForce (expected) != choice &&
           !entry.inForce.compare_exchange_weak (expected, expected | heardPartDue | shownPartDue))
    {
    }
    entry.due = true;
    documentLoadsDue = true;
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

bool DulpAudioProcessor::hasUntoldBackgroundPreset (const kwfx::Processor& node) const noexcept
{
    for (const auto& entry : documentLoads)
    {
        const auto state = entry->inForce.load();
        const auto choice = documentInForce (state);

        if ((state & heardPartDue) != 0 && juce::isPositiveAndBelow (choice, static_cast<int> (entry->named.size())))
        {
            const auto& named = entry->named[static_cast<size_t> (choice)];
            if (std::find (named.begin(), named.end(), &node) != named.end())
                return true;
        }
    }
    return false;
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
