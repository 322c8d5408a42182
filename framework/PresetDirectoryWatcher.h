#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

/** The process-wide poller of the preset folders: every 2 s a low-priority thread walks the factory
    and user preset folders and tells the preset managers, on the message thread, which preset files
    appeared and which went away. The editor asks for an immediate scan after deleting a preset. */
class PresetDirectoryWatcher : public juce::DeletedAtShutdown
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onDirectoryChanged (const juce::Array<juce::File>& added,
                                         const juce::Array<juce::File>& removed) = 0;
    };

    /** The polling thread. */
    class Thread : public juce::Thread
    {
    public:
        explicit Thread (PresetDirectoryWatcher& owner);
        void run() override;

    private:
        PresetDirectoryWatcher& watcher;
    };

    /** Use getInstance(); public only for the singleton holder. Starts the polling thread. */
    PresetDirectoryWatcher();
    ~PresetDirectoryWatcher() override;

    JUCE_DECLARE_SINGLETON (PresetDirectoryWatcher, false)

    /** Adds a plug-in's factory and user preset folders to the folders scanned, in that order, unless
        they are already there or empty (unavailable). A bundle holds one product, so in a plug-in this is called with
       the same pair every time; a test program that holds several products watches each pair. */
    void watchFolders (const juce::File& factoryFolder, const juce::File& userFolder);

    /** One scan: finds every preset file below the folders and reports the difference to the last
        scan that found one. Reports synchronously when called on the message thread, otherwise
        posts the report there. A scan on the message thread also delivers, first and in order, the
        reports of background scans still waiting to be delivered, so a file deleted just before is
        gone from every list when it returns even if the polling thread noticed it first. */
    void update();

    /** Adds a listener and, when the last scan found preset files, reports them to it at once, on
        the calling thread, as added: no scan can slip between the two, so it misses no file. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** The preset files of the last scan that found a change. Read by the watcher tests. */
    juce::Array<juce::File> getKnownFiles() const;

    /** The order of files in every list: full paths ignoring letter case, then exactly, so that two
        files whose names differ only in case (both can exist here) stay two distinct entries. */
    static int compareFiles (const juce::File& a, const juce::File& b);

    /** The path with every symbolic link resolved; empty when it cannot be resolved (it is missing). */
    static juce::String realPath (const juce::File& file);

    /** Whether a file lies in the folder or below it once every link is resolved, the file's own
        name excepted: a file in a linked folder that leads out of it does not. A link that is
        itself the file is in the folder (deleting or replacing it leaves its target alone). */
    static bool isInsideFolder (const juce::File& file, const juce::File& folder);

    /** Whether the file name carries the preset extension, in any letter case. */
    static bool isPresetFileName (const juce::String& fileName);

    /** What makes a file a preset file, in any letter case. */
    static constexpr const char* fileExtension = ".Dulppr";

    static constexpr int pollIntervalMs = 2000;

    /** How many levels of sub-folders below a preset folder a scan reads: a chain of folders
        planted deeper costs no more than one this deep. */
    static constexpr int maxFolderDepth = 16;

    /** The folders read and folder entries read by scans on the calling thread so far: a test
        bounds the work of a scan by the difference. */
    struct ScanWork
    {
        std::size_t foldersRead = 0, entriesRead = 0;
    };
    static ScanWork scanWorkOnThisThread() noexcept;

    /** When set, called on the scanning thread before each folder is read: a test holds a walk there. */
    static inline std::atomic<void (*)()> beforeFolderRead{nullptr};

private:
    /** Every preset file below the folders, sorted, never following a linked folder (a link to a
        single regular file elsewhere is listed, to be read only), listing regular files only and
        passing over every file and folder whose name is not UTF-8; false when the thread was asked
        to stop during the walk. */
    static bool scan (const juce::Array<juce::File>& folders, juce::Array<juce::File>& files);
    void deliverPendingChanges();

    struct Change
    {
        juce::Array<juce::File> added, removed;
    };

    /** Guards the folder list, the known files, the pending reports, the scan numbers and the
        listener list; never held during a walk. */
    juce::CriticalSection lock;
    juce::ListenerList<Listener> listeners;
    Thread thread{*this};
    juce::Array<juce::File> directories;
    juce::Array<juce::File> knownFiles;
    std::vector<Change> pendingChanges;

    /** Scans started so far, and the number of the latest one whose result was taken: walks run
        without the lock and may end out of order. */
    std::uint64_t scansStarted = 0, newestScanApplied = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetDirectoryWatcher)
    JUCE_DECLARE_NON_COPYABLE (PresetDirectoryWatcher)
};
