#include "framework/StateTestProduct.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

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

} // namespace preset_directory_watcher_tests
