#include "framework/StateTestProduct.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>

namespace preset_directory_watcher_tests
{

using namespace testing_support;

namespace
{
/** Records the watcher's reports as file names. */
struct ReportLog : public PresetDirectoryWatcher::Listener
{
    ReportLog() { PresetDirectoryWatcher::getInstance()->addListener (this); }
    ~ReportLog() override
    {
        if (auto* watcher = PresetDirectoryWatcher::getInstanceWithoutCreating())
            watcher->removeListener (this);
    }

    void onDirectoryChanged (const juce::Array<juce::File>& added, const juce::Array<juce::File>& removed) override
    {
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        juce::StringArray report;
        for (const auto& f : added)
            report.add ("+" + f.getFileName());
        for (const auto& f : removed)
            report.add ("-" + f.getFileName());
        reports.add (report.joinIntoString (" "));
    }

    juce::StringArray reports;
    bool onMessageThread = true;
};

bool listed (StateTestProduct& p, const juce::String& name) { return p.presets().findPreset ({}, name).id != 0; }

/** What the polling thread does every 2 s, done now: a scan on the message thread also delivers the
    reports of the polling thread's scans before it returns. */
void scanNow() { PresetDirectoryWatcher::getInstance()->update(); }
} // namespace

TEST (PresetDirectoryWatcher, EveryInstanceSeesFilesAddedRenamedAndDeletedAfterAScan)
{
    ScopedPresetFolders folders;
    auto first = makeStateProduct();
    auto second = makeStateProduct();
    ReportLog log;

    const auto added =
        ScopedPresetFolders::write (folders.factoryDir().getChildFile ("Kits/New Kit.Dulppr"), "<Dulp/>");
    scanNow();
    ASSERT_TRUE (listed (*first, "New Kit") && listed (*second, "New Kit")) << "an added file is listed after a scan";
    EXPECT_EQ (first->presets().findPreset ({}, "New Kit").group, "Kits");
    const auto oldId = first->presets().findPreset ({}, "New Kit").id;

    const auto renamed = added.getSiblingFile ("Renamed Kit.Dulppr");
    ASSERT_TRUE (added.moveFileTo (renamed));
    scanNow();
    ASSERT_TRUE (listed (*first, "Renamed Kit") && !listed (*first, "New Kit"));
    EXPECT_NE (first->presets().findPreset ({}, "Renamed Kit").id, oldId);
    EXPECT_TRUE (log.reports.contains ("+Renamed Kit.Dulppr -New Kit.Dulppr"))
        << "a rename is one report: " << log.reports.joinIntoString (" | ");

    ASSERT_TRUE (renamed.deleteFile());
    scanNow();
    ASSERT_TRUE (!listed (*first, "Renamed Kit") && !listed (*second, "Renamed Kit"));
    EXPECT_TRUE (log.onMessageThread);
}

TEST (PresetDirectoryWatcher, FindsTheExtensionInAnyCaseAndOnlyIt)
{
    ScopedPresetFolders folders;
    for (const auto* name : {"Upper.DULPPR", "Mixed.dUlPpR", ".hidden.Dulppr", "Sub/Deeper/Deep.Dulppr"})
        ScopedPresetFolders::write (folders.userDir().getChildFile (name), "<Dulp/>");
    for (const auto* name : {"Wrong.Dulppr.bak", "Dulppr", "Other.xml"})
        ScopedPresetFolders::write (folders.userDir().getChildFile (name), "<Dulp/>");

    auto p = makeStateProduct();
    juce::StringArray names;
    for (const auto& info : p->presets().getPresets())
        names.add (info.name);

    names.sort (true);
    EXPECT_EQ (names.joinIntoString (","), ".hidden,Deep,Default,Mixed,Upper");
}

TEST (PresetDirectoryWatcher, WithNoPresetFilesTheFirstScanReportsNothing)
{
    ScopedPresetFolders folders;
    auto p = makeStateProduct();
    ReportLog log;
    auto* watcher = PresetDirectoryWatcher::getInstance();

    watcher->update();
    drainMessages();

    EXPECT_TRUE (log.reports.isEmpty());
    EXPECT_TRUE (watcher->getKnownFiles().isEmpty());
}

TEST (PresetDirectoryWatcher, AListenerAddedAfterAScanHearsTheFilesAlreadyThereAtOnce)
{
    ScopedPresetFolders folders;
    ScopedPresetFolders::write (folders.userDir().getChildFile ("There.Dulppr"), "<Dulp/>");
    auto p = makeStateProduct();
    scanNow();

    ReportLog log;
    EXPECT_EQ (log.reports.joinIntoString (" | "), "+There.Dulppr") << "an instance opened later lists it too";
}

TEST (PresetDirectoryWatcher, AFolderLinkedBackUpTheTreeIsWalkedOnce)
{
    ScopedPresetFolders folders;
    const auto file = ScopedPresetFolders::write (folders.userDir().getChildFile ("Loop/Looped.Dulppr"), "<Dulp/>");
    ASSERT_TRUE (folders.userDir().createSymbolicLink (file.getParentDirectory().getChildFile ("up"), true));

    std::unique_ptr<StateTestProduct> p;
    ASSERT_TRUE (runWithWatchdog ([&] { PresetDirectoryWatcher::getInstance()->update(); }, 5000)) << "the walk ends";
    p = makeStateProduct();

    int copies = 0;
    for (const auto& info : p->presets().getPresets())
        copies += info.name == "Looped" ? 1 : 0;
    EXPECT_EQ (copies, 1);
}

TEST (PresetDirectoryWatcher, AScanAskedToStopReportsNothingAndTheWatcherStopsPromptly)
{
    ScopedPresetFolders folders;
    for (int i = 0; i < 200; ++i)
        ScopedPresetFolders::write (folders.userDir().getChildFile ("Folder " + juce::String (i) + "/P.Dulppr"),
                                    "<Dulp/>");

    PresetDirectoryWatcher::deleteInstance();
    auto* watcher = PresetDirectoryWatcher::getInstance();
    watcher->watchFolders (folders.factoryDir(), folders.userDir());

    // A thread that has been asked to exit abandons the walk at its first entry.
    struct Stopping : public juce::Thread
    {
        explicit Stopping (PresetDirectoryWatcher& w) : juce::Thread ("stopping scan"), watcher (w) {}
        void run() override
        {
            signalThreadShouldExit();
            watcher.update();
        }
        PresetDirectoryWatcher& watcher;
    } stopping (*watcher);

    stopping.startThread();
    ASSERT_TRUE (stopping.waitForThreadToExit (5000));
    {
        // The polling thread may have scanned the folders meanwhile, but only completely: a walk
        // abandoned part way never leaves a partial list.
        const auto known = watcher->getKnownFiles().size();
        EXPECT_TRUE (known == 0 || known == 200) << "an abandoned walk changes nothing: " << known << " files known";
    }

    // Deleting the watcher (what the library's shutdown does, on the message thread, where its posted
    // deliveries run) stops its thread, also mid-walk.
    {
        const ScopedWatchdog watchdog ("deleting the watcher while it walks");
        PresetDirectoryWatcher::deleteInstance();
    }
    EXPECT_EQ (PresetDirectoryWatcher::getInstanceWithoutCreating(), nullptr);

    // The next access makes a new watcher that finds everything.
    watcher = PresetDirectoryWatcher::getInstance();
    watcher->watchFolders (folders.factoryDir(), folders.userDir());
    watcher->update();
    EXPECT_EQ (watcher->getKnownFiles().size(), 200);
}

namespace
{
/** A chain of `depth` nested folders in the user folder, with a preset file at every level:
    "Level 0" in the user folder itself, "Level <n>" n folders down. */
void plantChain (const juce::File& userFolder, int depth)
{
    auto folder = userFolder;
    for (int level = 0;; ++level)
    {
        ScopedPresetFolders::write (folder.getChildFile ("Level " + juce::String (level) + ".Dulppr"), "<Dulp/>");
        if (level == depth)
            return;
        folder = folder.getChildFile ("d");
    }
}

juce::StringArray userPresetNames (StateTestProduct& p)
{
    juce::StringArray names;
    for (const auto& info : p.presets().getPresets())
        if (info.isUserPreset)
            names.add (info.name);
    names.sort (true);
    return names;
}
} // namespace

TEST (PresetDirectoryWatcher, AScanReadsSubFoldersToAFixedDepthHoweverDeepAChainGoes)
{
    constexpr auto limit = PresetDirectoryWatcher::maxFolderDepth;

    struct Case
    {
        int depth;                 // folders nested in the user folder
        bool linkBackAtEveryLevel; // each folder also holds a link to the user folder
        const char* why;
    };

    const Case cases[] = {
        {3, false, "a shallow chain is read whole"},
        {limit, false, "a preset at the deepest level read is found"},
        {limit + 1, false, "a preset one level deeper is not"},
        {1000, false, "a planted chain of a thousand folders costs no more than one a level past the limit"},
        {3, true, "links back up the tree are not followed round"},
        {limit + 1, true, "nor at every level of a chain deeper than the limit"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        ScopedPresetFolders folders;
        plantChain (folders.userDir(), c.depth);

        juce::Array<juce::File> links;
        if (c.linkBackAtEveryLevel)
        {
            auto folder = folders.userDir();
            for (int level = 0; level <= std::min (c.depth, limit + 1); ++level, folder = folder.getChildFile ("d"))
            {
                links.add (folder.getChildFile ("up"));
                ASSERT_TRUE (folders.userDir().createSymbolicLink (links.getLast(), true));
            }
        }

        const auto reached = std::min (c.depth, limit);
        juce::StringArray expected;
        for (int level = 0; level <= reached; ++level)
            expected.add ("Level " + juce::String (level));
        expected.sort (true);

        // The first scan runs on this thread as the instance is made.
        const auto before = PresetDirectoryWatcher::scanWorkOnThisThread();
        auto p = makeStateProduct();
        const auto after = PresetDirectoryWatcher::scanWorkOnThisThread();

        EXPECT_EQ (userPresetNames (*p), expected);

        // Each folder within reach is read once (the factory folder does not exist here); each holds
        // "." and "..", a preset, the next folder and maybe a link.
        const auto foldersRead = after.foldersRead - before.foldersRead;
        EXPECT_EQ (foldersRead, static_cast<std::size_t> (reached + 1));
        EXPECT_LE (after.entriesRead - before.entriesRead, 5 * foldersRead);

        // The folders' clean-up follows links.
        for (const auto& link : links)
            ASSERT_TRUE (link.deleteFile());
    }
}

namespace
{
/** Holds the polling thread's walk at its second folder until the thread is asked to stop, and
    counts the folders that thread reads. */
namespace held_walk
{
constexpr std::size_t heldAtFolder = 2;
constexpr int answersLateByMs = 2500;

std::atomic<std::size_t> foldersRead{0}, foldersReadWhenReleased{0};
std::atomic<bool> released{false};
juce::WaitableEvent holding;

void beforeFolderRead()
{
    auto* thread = juce::Thread::getCurrentThread();
    if (thread == nullptr || thread->getThreadName() != "PresetDirectoryWatcher")
        return;

    if (++foldersRead != heldAtFolder)
        return;

    holding.signal();

    // Only a failing test waits the whole time: deleting the watcher wakes the thread.
    const auto giveUpAt = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (hungAfterMs);
    while (!thread->threadShouldExit() && juce::Time::getMillisecondCounter() < giveUpAt)
        thread->wait (hungAfterMs);

    // A thread starved on a busy machine reaches its next entry late: a stop that gives up on it
    // after a while kills it by force, which aborts the whole process.
    if (thread->threadShouldExit())
        juce::Thread::sleep (answersLateByMs);

    // Passed on to the thread's own wait between scans, which the stop was meant to end.
    thread->notify();
    foldersReadWhenReleased = foldersRead.load();
    released = true;
}
} // namespace held_walk
} // namespace

TEST (PresetDirectoryWatcher, UnloadingDuringAScanNeitherWaitsForTheWalkNorLetsItRunOn)
{
    constexpr int folderCount = 300;
    ScopedPresetFolders folders;
    for (int i = 0; i < folderCount; ++i)
    {
        const auto name = juce::String (i);
        ScopedPresetFolders::write (folders.userDir().getChildFile ("Folder " + name + "/P" + name + ".Dulppr"),
                                    "<Dulp/>");
    }

    PresetDirectoryWatcher::beforeFolderRead = &held_walk::beforeFolderRead;
    struct Unhook
    {
        ~Unhook() { PresetDirectoryWatcher::beforeFolderRead = nullptr; }
    } unhook;

    auto first = makeStateProduct();
    ASSERT_TRUE (held_walk::holding.wait (hungAfterMs)) << "the polling thread's walk began";

    // Made and unloaded while the polling thread is in the middle of its walk.
    {
        const ScopedWatchdog watchdog ("an instance made and unloaded during a scan");
        auto second = makeStateProduct();
        EXPECT_EQ (userPresetNames (*second).size(), folderCount) << "its own scan found every file";
        second.reset();
        first.reset();
    }
    EXPECT_FALSE (held_walk::released) << "neither waited for the walk to end";

    // The library's shutdown deletes the watcher; its thread stops at the next entry it reads,
    // however late, and is waited for.
    PresetDirectoryWatcher::deleteInstance();
    ASSERT_TRUE (held_walk::released);
    EXPECT_EQ (held_walk::foldersRead.load(), held_walk::foldersReadWhenReleased.load())
        << "the walk read no further folder once asked to stop";
}

} // namespace preset_directory_watcher_tests
