#include "framework/PresetDirectoryWatcher.h"

#include "dsp/AsyncCalls.h"

#include <climits>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace
{
/** Whether a resolved path is the folder's resolved path or lies below it. */
bool isWithin (const juce::String& path, const juce::String& folder)
{
    return path.isNotEmpty() && folder.isNotEmpty() &&
           (path == folder || path.startsWith (folder.endsWithChar ('/') ? folder : folder + "/"));
}

/** Whether the entry is a regular file, through links: a FIFO or a device never ends when read. */
bool isRegularFile (const juce::File& file)
{
    struct stat status;
    return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode);
}

struct FileOrder
{
    static int compareElements (const juce::File& a, const juce::File& b)
    {
        return PresetDirectoryWatcher::compareFiles (a, b);
    }
};

bool containsSorted (const juce::Array<juce::File>& sorted, const juce::File& file)
{
    int low = 0, high = sorted.size();

    while (low < high)
    {
        const auto mid = (low + high) / 2;
        const auto order = PresetDirectoryWatcher::compareFiles (sorted.getReference (mid), file);

        if (order == 0)
            return true;
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }

    return false;
}
} // namespace

JUCE_IMPLEMENT_SINGLETON (PresetDirectoryWatcher)

//==============================================================================
PresetDirectoryWatcher::Thread::Thread (PresetDirectoryWatcher& owner)
    : juce::Thread ("PresetDirectoryWatcher"), watcher (owner)
{
}

void PresetDirectoryWatcher::Thread::run()
{
    while (!threadShouldExit())
    {
        watcher.update();
        wait (pollIntervalMs);
    }
}

//==============================================================================
PresetDirectoryWatcher::PresetDirectoryWatcher()
{
    // Created now, on the constructing thread, so the polling thread never races to create it.
    masterReference.getSharedPointer (this);
    thread.startThread (juce::Thread::Priority::low);
}

PresetDirectoryWatcher::~PresetDirectoryWatcher()
{
    thread.stopThread (stopTimeoutMs);
    clearSingletonInstance();
    masterReference.clear();
}

void PresetDirectoryWatcher::watchFolders (const juce::File& factoryFolder, const juce::File& userFolder)
{
    const juce::ScopedLock sl (lock);

    for (const auto& folder : {factoryFolder, userFolder})
        directories.addIfNotAlreadyThere (folder);
}

juce::Array<juce::File> PresetDirectoryWatcher::getDirectories() const
{
    const juce::ScopedLock sl (lock);
    return directories;
}

juce::Array<juce::File> PresetDirectoryWatcher::getKnownFiles() const
{
    const juce::ScopedLock sl (lock);
    return knownFiles;
}

void PresetDirectoryWatcher::addListener (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.add (listener);

    if (!knownFiles.isEmpty())
        listener->onDirectoryChanged (knownFiles, {});
}

void PresetDirectoryWatcher::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.remove (listener);
}

int PresetDirectoryWatcher::compareFiles (const juce::File& a, const juce::File& b)
{
    const auto& pathA = a.getFullPathName();
    const auto& pathB = b.getFullPathName();
    const auto ignoringCase = pathA.compareIgnoreCase (pathB);
    return ignoringCase != 0 ? ignoringCase : pathA.compare (pathB);
}

juce::String PresetDirectoryWatcher::realPath (const juce::File& file)
{
    char buffer[PATH_MAX];
    if (::realpath (file.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return {};
    return juce::String::fromUTF8 (buffer);
}

bool PresetDirectoryWatcher::isInsideFolder (const juce::File& file, const juce::File& folder)
{
    return isWithin (realPath (file.getParentDirectory()), realPath (folder));
}

bool PresetDirectoryWatcher::isPresetFileName (const juce::String& fileName)
{
    return fileName.endsWithIgnoreCase (fileExtension);
}

bool PresetDirectoryWatcher::scan (juce::Array<juce::File>& files) const
{
    std::set<juce::String> visited;

    for (const auto& root : directories)
    {
        const auto rootPath = realPath (root);
        std::vector<juce::File> pending{root};

        while (!pending.empty())
        {
            const auto folder = pending.back();
            pending.pop_back();

            // A linked folder that leads out of the watched folder (elsewhere, or up the tree) is
            // not ours: its files would become presets that saving and deleting reach through.
            const auto path = realPath (folder);
            if (!folder.isDirectory() || !isWithin (path, rootPath) || !visited.insert (path).second)
                continue;

            for (const auto& entry :
                 juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            {
                // A long walk must not hold up the plug-in's unloading.
                if (juce::Thread::currentThreadShouldExit())
                    return false;

                const auto& file = entry.getFile();

                if (entry.isDirectory())
                    pending.push_back (file);
                else if (isPresetFileName (file.getFileName()) && isRegularFile (file))
                    files.add (file);
            }
        }
    }

    FileOrder order;
    files.sort (order, true);
    return true;
}

void PresetDirectoryWatcher::update()
{
    const juce::ScopedLock sl (lock);

    juce::Array<juce::File> files;
    if (!scan (files))
        return;

    juce::Array<juce::File> removed, added;

    for (const auto& file : knownFiles)
        if (!containsSorted (files, file))
            removed.add (file);

    for (const auto& file : files)
        if (!containsSorted (knownFiles, file))
            added.add (file);

    const auto changed = !added.isEmpty() || !removed.isEmpty();

    if (changed)
    {
        knownFiles = std::move (files);
        pendingChanges.push_back ({std::move (added), std::move (removed)});
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
        deliverPendingChanges();
    else if (changed)
        callAsyncSafe (this, [this] { deliverPendingChanges(); });
}

void PresetDirectoryWatcher::deliverPendingChanges()
{
    std::vector<Change> changes;
    {
        const juce::ScopedLock sl (lock);
        std::swap (changes, pendingChanges);
    }

    for (const auto& change : changes)
        listeners.call ([&change] (Listener& l) { l.onDirectoryChanged (change.added, change.removed); });
}
