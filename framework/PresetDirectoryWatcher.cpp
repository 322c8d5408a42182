#include "framework/PresetDirectoryWatcher.h"

#include "bridge/ValidUtf8.h"
#include "dsp/AsyncCalls.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
/** Whether a resolved path is the folder's resolved path or lies below it. */
bool isWithin (const juce::String& path, const juce::String& folder)
{
    return path.isNotEmpty() && folder.isNotEmpty() &&
           (path == folder || path.startsWith (folder.endsWithChar ('/') ? folder : folder + "/"));
}

thread_local PresetDirectoryWatcher::ScanWork scanWork;

/** A folder by device and inode: the same folder whatever path, link or mount leads to it. */
using FolderId = std::pair<dev_t, ino_t>;

/** One scan's walk. Every folder is opened relative to its parent, never following a link, so each
    step costs the same at any depth; a folder already walked (a bind mount of an ancestor) is not
    walked again. */
class FolderWalk
{
public:
    explicit FolderWalk (juce::Array<juce::File>& found) : files (found) {}

    /** Walks the folder below `path`; false when the thread was asked to stop. */
    bool walkRoot (const juce::String& path)
    {
        if (path.isEmpty() || !isValidUtf8 (path.toRawUTF8()))
            return true;

        return walk (::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC), path, 0);
    }

private:
    static bool shouldStop() { return juce::Thread::currentThreadShouldExit(); }

    /** Walks the open folder `fd` (which it closes) at `depth` levels below its root. */
    bool walk (int fd, const juce::String& path, int depth)
    {
        if (fd < 0)
            return true;

        if (auto* hook = PresetDirectoryWatcher::beforeFolderRead.load())
            hook();
        ++scanWork.foldersRead;

        struct stat status;
        if (::fstat (fd, &status) != 0 || !visited.insert ({status.st_dev, status.st_ino}).second)
        {
            ::close (fd);
            return true;
        }

        auto* folder = ::fdopendir (fd);
        if (folder == nullptr)
        {
            ::close (fd);
            return true;
        }

        auto carryOn = true;

        while (carryOn)
        {
            // Checked at every entry: a long walk must not hold up the plug-in's unloading.
            if (shouldStop())
            {
                carryOn = false;
                break;
            }

            const auto* entry = ::readdir (folder);
            if (entry == nullptr)
                break;

            ++scanWork.entriesRead;
            const char* name = entry->d_name;

            // A name that is not UTF-8 (from an archive or a disk written in another encoding) is
            // passed over, folder or file: JUCE cannot walk a path that holds one.
            if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0 || !isValidUtf8 (name))
                continue;

            const auto fileName = juce::String::fromUTF8 (name);

            auto type = entry->d_type;
            if (type == DT_UNKNOWN && ::fstatat (fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR (status.st_mode) ? DT_DIR : (S_ISLNK (status.st_mode) ? DT_LNK : DT_REG);

            // A linked folder is not followed: inside the watched folder it leads to folders this
            // walk reaches anyway, outside it to files that saving and deleting would reach through.
            if (type == DT_DIR)
            {
                if (depth < PresetDirectoryWatcher::maxFolderDepth)
                    carryOn = walk (::openat (fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC),
                                    path + "/" + fileName, depth + 1);
            }
            else if ((type == DT_REG || type == DT_LNK) && PresetDirectoryWatcher::isPresetFileName (fileName))
            {
                // Regular files only, through links: a FIFO or a device never ends when read.
                if (::fstatat (fd, name, &status, 0) == 0 && S_ISREG (status.st_mode))
                    files.add (juce::File (path + "/" + fileName));
            }
        }

        ::closedir (folder);
        return carryOn;
    }

    juce::Array<juce::File>& files;
    std::set<FolderId> visited;
};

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
    // Waited for, never killed: a thread cancelled by force unwinds through C++ frames and aborts
    // the host. The walk stops at the next entry it reads, so the wait is that entry's read.
    thread.stopThread (-1);
    clearSingletonInstance();
    masterReference.clear();
}

void PresetDirectoryWatcher::watchFolders (const juce::File& factoryFolder, const juce::File& userFolder)
{
    const juce::ScopedLock sl (lock);

    // An unavailable folder (PlatformFolders) is an empty File, and not watched.
    for (const auto& folder : {factoryFolder, userFolder})
        if (folder != juce::File())
            directories.addIfNotAlreadyThere (folder);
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
    // A resolved path that is not UTF-8 (a link into such a folder) is no path JUCE can compare.
    char buffer[PATH_MAX];
    if (::realpath (file.getFullPathName().toRawUTF8(), buffer) == nullptr || !isValidUtf8 (buffer))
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

PresetDirectoryWatcher::ScanWork PresetDirectoryWatcher::scanWorkOnThisThread() noexcept { return scanWork; }

bool PresetDirectoryWatcher::scan (const juce::Array<juce::File>& folders, juce::Array<juce::File>& files)
{
    FolderWalk walk (files);

    for (const auto& root : folders)
        if (!walk.walkRoot (root.getFullPathName()))
            return false;

    FileOrder order;
    files.sort (order, true);
    return true;
}

void PresetDirectoryWatcher::update()
{
    juce::Array<juce::File> folders;
    std::uint64_t scanNumber = 0;
    {
        const juce::ScopedLock sl (lock);
        folders = directories;
        scanNumber = ++scansStarted;
    }

    // The walk holds no lock: an instance being created or unloaded never waits for it.
    juce::Array<juce::File> files;
    if (!scan (folders, files))
        return;

    const juce::ScopedLock sl (lock);
    auto changed = false;

    // A scan that started later has reported already, and saw every change this one saw.
    if (scanNumber > newestScanApplied)
    {
        newestScanApplied = scanNumber;

        juce::Array<juce::File> removed, added;

        for (const auto& file : knownFiles)
            if (!containsSorted (files, file))
                removed.add (file);

        for (const auto& file : files)
            if (!containsSorted (knownFiles, file))
                added.add (file);

        changed = !added.isEmpty() || !removed.isEmpty();

        if (changed)
        {
            knownFiles = std::move (files);
            pendingChanges.push_back ({std::move (added), std::move (removed)});
        }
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
