/*
 * Tests the preset list that each StateTestProduct instance keeps through presets(): which files
 * in the factory and user folders are listed, in what order and under which ids, and how saving,
 * overwriting, deleting and selecting behave. Every failure must leave the list and the current
 * preset unchanged. Each test makes scoped preset folders first, then one or more instances. A
 * file written directly reaches an instance only after
 * PresetDirectoryWatcher::getInstance()->update() scans the folders. A delete shows in every
 * instance at once, but another instance learns of a save only from a scan. PresetEventLog records
 * events as strings such as "list", "preset:<name>" and "modified:<0|1>", and drainMessages runs
 * posted notifications before they are checked.
 */
#include "framework/StateTestProduct.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace preset_manager_tests
{

using namespace testing_support;

namespace
{
// The content of each preset file written directly; its parameter value plays no part in any
// check.
const char* const presetText =
    R"(<?xml version="1.0" encoding="UTF-8"?><Dulp><PARAM id="paramGain" value="3"/></Dulp>)";

// Joins group and name with '|', so one string compare checks both the order and the groups.
juce::StringArray namesOf (const juce::Array<PresetInfo>& presets)
{
    juce::StringArray names;
    for (const auto& info : presets)
        names.add (info.group + "|" + info.name);
    return names;
}

/** Every file below a folder, as paths relative to it. */
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray files;
    // Recursive and limited to files, so a stray file in any sub-folder shows up; sorted with case
    // mattering, so the result does not depend on directory order.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        files.add (entry.getFile().getRelativePathFrom (folder));
    files.sort (false);
    return files;
}
} // namespace

//==============================================================================
TEST (PresetModel, ListsDefaultThenUserThenFactoryPresetsByGroupAndNaturalName)
{
    ScopedPresetFolders folders;
    const auto factory = folders.factoryDir();
    const auto user = folders.userDir();

    // Mixed-case extensions, a hidden file and nested folders are all listed; readme.txt and
    // Notes.xml are not, having another extension.
    for (const auto* path :
         {"Kits/Drums/Snare 10.Dulppr", "Kits/Drums/snare 2.Dulppr", "Bass.DULPPR", "Kits/Drums/Kick.dulppr",
          "Kits 10/Pad.Dulppr", "Kits 2/Pad.Dulppr", "Kits/.Hidden.Dulppr", "Kits/readme.txt"})
        ScopedPresetFolders::write (factory.getChildFile (path), presetText);

    for (const auto* path : {"Warm 10.Dulppr", "warm 2.Dulppr", "Sub/Deep.Dulppr", "Notes.xml"})
        ScopedPresetFolders::write (user.getChildFile (path), presetText);

    auto p = makeStateProduct();
    const auto presets = p->presets().getPresets();

    // Default comes first, then user presets by natural name ignoring case (warm 2 before Warm 10,
    // Sub/Deep kept in "User Presets"), then factory groups in the order ".", "Kits", "Kits 2",
    // "Kits 10", "Kits/Drums", where "." holds files at the factory root.
    EXPECT_EQ (
        namesOf (presets).joinIntoString ("; "),
        "Factory Presets|Default; "
        "User Presets|Deep; User Presets|warm 2; User Presets|Warm 10; "
        ".|Bass; Kits|.Hidden; Kits 2|Pad; Kits 10|Pad; Kits/Drums|Kick; Kits/Drums|snare 2; Kits/Drums|Snare 10");

    // The built-in Default has id 1, and it is current and unmodified right after the instance is
    // made.
    EXPECT_TRUE (presets[0].isBuiltIn);
    EXPECT_EQ (presets[0].id, 1);
    EXPECT_EQ (p->presets().getCurrentPreset().name, "Default");
    EXPECT_FALSE (p->presets().isModified());

    // File presets are numbered from 1000 in the order of their full paths, ignoring case.
    juce::Array<int> ids;
    juce::StringArray paths;
    for (const auto& info : presets)
        if (!info.isBuiltIn)
        {
            ids.add (info.id);
            paths.add (info.filePath);
            EXPECT_EQ (info.isUserPreset, info.group == "User Presets") << info.name;
        }

    paths.sortNatural();
    juce::StringArray byPath = paths;
    // Sorted ignoring case, so a path's index here is its expected id minus 1000; the first of the
    // ten file paths in this order must have id 1000.
    byPath.sort (true);
    for (int i = 0; i < byPath.size(); ++i)
    {
        const auto& path = byPath[i];
        // Every path in byPath comes from the listed presets, so find_if always finds an entry.
        const auto entry = std::find_if (presets.begin(), presets.end(),
                                         [&path] (const PresetInfo& info) { return info.filePath == path; });
        EXPECT_EQ (entry->id, 1000 + i) << path;
    }
}

TEST (PresetModel, NamesEqualIgnoringCaseKeepTheirArrivalOrder)
{
    ScopedPresetFolders folders;
    auto p = makeStateProduct();

    p->presets().savePreset ("Lead");
    p->presets().savePreset ("bright");
    p->presets().savePreset ("Bright 1");

    // A file whose name equals "bright" ignoring case arrives later and is placed after it.
    ScopedPresetFolders::write (folders.userDir().getChildFile ("BRIGHT.Dulppr"), presetText);
    // The directly written file reaches the list only through this scan.
    PresetDirectoryWatcher::getInstance()->update();

    // "bright" and "BRIGHT" compare equal ignoring case, so BRIGHT, found later, goes right after
    // bright, and both come before "Bright 1".
    EXPECT_EQ (
        namesOf (p->presets().getPresets()).joinIntoString ("; "),
        "Factory Presets|Default; User Presets|bright; User Presets|BRIGHT; User Presets|Bright 1; User Presets|Lead");
}

TEST (PresetModel, SavingANewNameWritesTheFileAddsOneEntryAndMakesItCurrent)
{
    ScopedPresetFolders folders;
    auto p = makeStateProduct();
    p->setPlain ("paramGain", 4.5f);
    drainMessages(); // delivers the modified notification of that move
    // Created after the drain, so the log holds only the events of the save.
    PresetEventLog log (p->presets());

    std::string printed;
    {
        // Captures what the save prints to standard output, for the line checked below.
        CapturedStdout out;
        p->presets().savePreset ("My Sound");
        printed = out.text();
    }

    const auto file = folders.userDir().getChildFile ("My Sound.Dulppr");
    EXPECT_EQ (printed, "Saving " + file.getFullPathName().toStdString() + "\n");
    ASSERT_TRUE (file.existsAsFile());

    // The library's default text form: declaration, a blank line, the indented tree, CR LF line ends.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Dulp>\r\n")) << text;
    EXPECT_TRUE (text.endsWith ("</Dulp>\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";
    EXPECT_FALSE (text.containsIgnoreCase ("PRESET"));
    // The file must hold the same tree as the state written for a preset file, compared as XML
    // rather than as text.
    EXPECT_TRUE (juce::parseXML (text)->isEquivalentTo (p->getStateXml (DulpAudioProcessor::presetFile).get(), false));

    EXPECT_EQ (filesBelow (folders.userDir()).joinIntoString (","), "My Sound.Dulppr") << "no temporary file is left";

    const auto current = p->presets().getCurrentPreset();
    EXPECT_EQ (current.name, "My Sound");
    EXPECT_EQ (current.group, "User Presets");
    // The first file preset gets id 1000, as in the numbering checked above.
    EXPECT_EQ (current.id, 1000);
    EXPECT_TRUE (current.isUserPreset);
    EXPECT_EQ (current.filePath, file.getFullPathName());
    EXPECT_FALSE (p->presets().isModified());
    // The save reports the new entry, then the new current preset, then the cleared flag, in this
    // order.
    EXPECT_EQ (log.events, (std::vector<std::string>{"list", "preset:My Sound", "modified:0"}));

    // The watcher reports the new file; no second entry is made for it.
    PresetDirectoryWatcher::getInstance()->update();
    drainMessages();
    // Default plus the saved file: the scan matches the reported file to the entry the save
    // already made.
    EXPECT_EQ (p->presets().getPresets().size(), 2);
    EXPECT_EQ (log.events.size(), 3u) << "the known file changes nothing: " << log.events.back();
}

TEST (PresetModel, SavingAnExistingNameInAnyCaseOverwritesThatPresetInPlace)
{
    struct Case
    {
        const char* savedAs;
        const char* why;
    };

    const Case cases[] = {
        {"Drums", "the same name"},
        {"drums", "a name that differs only in case overwrites, as on a file system that ignores case"},
        {"DRUMS", "upper case"},
    };

    for (const auto& c : cases)
    {
        ScopedPresetFolders folders;
        auto p = makeStateProduct();
        p->presets().savePreset ("Drums");
        const auto original = p->presets().getCurrentPreset();

        p->setPlain ("paramMix", 10.0f);
        ASSERT_TRUE (p->presets().isModified());
        PresetEventLog log (p->presets());

        // Every spelling overwrites the file saved as "Drums"; the file keeps its first spelling.
        p->presets().savePreset (c.savedAs);

        EXPECT_EQ (filesBelow (folders.userDir()).joinIntoString (","), "Drums.Dulppr") << c.why;
        EXPECT_TRUE (folders.userDir().getChildFile ("Drums.Dulppr").loadFileAsString().contains ("value=\"10.0\""))
            << c.why;

        const auto current = p->presets().getCurrentPreset();
        // The id is kept, so this is the same entry overwritten, not a new entry replacing it.
        EXPECT_EQ (current.id, original.id) << c.why;
        EXPECT_EQ (current.name, "Drums") << c.why;
        EXPECT_FALSE (p->presets().isModified()) << c.why;
        EXPECT_EQ (p->presets().getPresets().size(), 2) << c.why;
        EXPECT_EQ (log.events, (std::vector<std::string>{"preset:Drums", "modified:0"})) << c.why << ": no list change";

        PresetDirectoryWatcher::getInstance()->update();
        drainMessages();
        EXPECT_EQ (p->presets().getPresets().size(), 2) << c.why << ": the rescan finds no new file";
    }
}

TEST (PresetModel, FilesWhoseNamesDifferOnlyInCaseAreTwoPresets)
{
    ScopedPresetFolders folders;
    const auto upper = ScopedPresetFolders::write (folders.userDir().getChildFile ("Drums.Dulppr"), presetText);
    const auto lower = ScopedPresetFolders::write (folders.userDir().getChildFile ("drums.Dulppr"), presetText);

    auto p = makeStateProduct();
    auto other = makeStateProduct();
    // Default plus both files, which needs a file system that keeps names differing only in case
    // apart.
    ASSERT_EQ (p->presets().getPresets().size(), 3) << "both files are listed";

    // Saving the exact name of one of them overwrites that one, not the other.
    p->setPlain ("paramMix", 33.0f);
    // An exact name match is taken over one that matches only ignoring case, so "drums" picks
    // drums.Dulppr.
    p->presets().savePreset ("drums");
    EXPECT_TRUE (lower.loadFileAsString().contains ("value=\"33.0\""));
    EXPECT_FALSE (upper.loadFileAsString().contains ("value=\"33.0\""));
    EXPECT_EQ (p->presets().getCurrentPreset().filePath, lower.getFullPathName());

    // Deleting one removes exactly that entry, in every instance.
    const auto lowerId = p->presets().getCurrentPreset().id;
    p->presets().deleteUserPreset (lowerId);
    EXPECT_FALSE (lower.exists());
    EXPECT_TRUE (upper.exists());

    for (auto* product : {p.get(), other.get()})
    {
        const auto presets = product->presets().getPresets();
        ASSERT_EQ (presets.size(), 2);
        // Index 0 is Default, so index 1 is the one remaining file.
        EXPECT_EQ (presets[1].filePath, upper.getFullPathName());
    }
}

TEST (PresetModel, NamesThatAreNotPlainFileNamesAreRefusedAndNothingIsWrittenOutside)
{
    struct Case
    {
        const char* name;
        const char* why;
    };

    const Case cases[] = {
        {"../x", "parent folder"},
        {"../../../../../../../../tmp/x", "far up"},
        {"/etc/x", "absolute path"},
        {"a/b", "a sub-folder"},
        {"a\\b", "a backslash"},
        {"~", "home"},
        {"~/x", "home folder path"},
        {"..", "parent folder alone"},
        {".", "this folder"},
        {"", "empty"},
        {"line\nbreak", "a control character"},
    };

    ScopedPresetFolders folders;
    auto p = makeStateProduct();
    PresetEventLog log (p->presets());
    // A snapshot below the whole temporary root, not just the user folder, so a write that escaped
    // it is caught.
    const auto before = filesBelow (folders.root);

    for (const auto& c : cases)
    {
        try
        {
            // Each refused name throws PresetException before anything is written, and the message
            // quotes the name as given.
            p->presets().savePreset (c.name);
            ADD_FAILURE() << c.why << ": accepted";
        }
        catch (const PresetException& e)
        {
            EXPECT_EQ (juce::String (e.what()), "Invalid preset name '" + juce::String (c.name) + "'") << c.why;
        }
    }

    EXPECT_EQ (filesBelow (folders.root), before) << "no file appeared anywhere";
    // The path the far-up case reaches once its ".." steps climb to the file-system root.
    EXPECT_FALSE (juce::File ("/tmp/x.Dulppr").exists());
    // Refused names send no event at all.
    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (p->presets().getCurrentPreset().name, "Default");

    // Names whose dots, '~' or non-ASCII letters do not form a path part of their own are accepted
    // and saved in the user folder.
    for (const auto* accepted : {"Bass & Drums", "50% wet", "...ellipsis", "Zurück", "a..b", "name~"})
    {
        EXPECT_NO_THROW (p->presets().savePreset (accepted)) << accepted;
        EXPECT_TRUE (folders.userDir().getChildFile (juce::String (accepted) + ".Dulppr").existsAsFile()) << accepted;
    }
}

TEST (PresetModel, FailuresReportTheirMessageAndChangeNothing)
{
    ScopedPresetFolders folders;
    auto p = makeStateProduct();
    p->presets().savePreset ("Kept");
    p->setPlain ("paramGain", 1.0f);
    PresetEventLog log (p->presets());

    // Runs an operation that must throw PresetException with the given message, then checks that
    // the setup's state is untouched: "Kept" is current, the flag is on, there are two entries and
    // no event.
    const auto expectFailure = [&] (std::function<void()> operation, const juce::String& message, const char* why)
    {
        try
        {
            operation();
            ADD_FAILURE() << why << ": no exception";
        }
        catch (const PresetException& e)
        {
            EXPECT_EQ (juce::String (e.what()), message) << why;
        }

        EXPECT_EQ (p->presets().getCurrentPreset().name, "Kept") << why;
        EXPECT_TRUE (p->presets().isModified()) << why;
        EXPECT_EQ (p->presets().getPresets().size(), 2) << why;
        EXPECT_TRUE (log.events.empty()) << why;
    };

    // A folder where the file should be makes the write fail.
    const auto blocked = folders.userDir().getChildFile ("Blocked.Dulppr");
    // A folder with the target file's name makes the write fail.
    blocked.createDirectory();
    expectFailure ([&] { p->presets().savePreset ("Blocked"); },
                   "Couldn't write to file '" + blocked.getFullPathName() + "'", "unwritable file");
    EXPECT_EQ (filesBelow (folders.userDir()).joinIntoString (","), "Kept.Dulppr") << "no temporary file is left";

    // 4242 names no listed preset, so selecting it throws.
    expectFailure ([&] { p->presets().setCurrentPresetWithoutChangingParameters (4242, false); }, "Invalid preset id",
                   "unknown ID");

    // A user folder that cannot be created: its parent is a file.
    const auto dataRoot = folders.root.getChildFile ("data");
    dataRoot.deleteRecursively();
    // A file in place of the data root makes creating the user preset folder below it fail.
    dataRoot.replaceWithText ("not a folder");
    try
    {
        p->presets().savePreset ("Anything");
        ADD_FAILURE() << "saved without a folder";
    }
    catch (const PresetException& e)
    {
        // The user folder is the data root, then the maker and product folders, then "User
        // Presets".
        const auto expectedPath = dataRoot.getChildFile ("Tesk Audio/Korvo State Test/User Presets").getFullPathName();
        EXPECT_TRUE (juce::String (e.what()).startsWith ("Failed to create preset directory '" + expectedPath + "' : "))
            << e.what();
        // A reason follows " : ", so the message is longer than its fixed part.
        EXPECT_GT (juce::String (e.what()).length(),
                   ("Failed to create preset directory '" + expectedPath + "' : ").length())
            << "the reason follows";
    }
}

TEST (PresetModel, AnInstanceWithoutAUserFolderStillStartsAndRuns)
{
    ScopedPresetFolders folders;
    const auto dataRoot = folders.root.getChildFile ("data");
    // Written before the instance is made, so the instance starts without a usable user folder.
    dataRoot.replaceWithText ("not a folder");
    ScopedPresetFolders::write (folders.factoryDir().getChildFile ("Factory One.Dulppr"), presetText);

    std::unique_ptr<StateTestProduct> p;
    ASSERT_NO_THROW (p = makeStateProduct());
    // Factory files are still listed, the root-level file in group ".".
    EXPECT_EQ (namesOf (p->presets().getPresets()).joinIntoString ("; "), "Factory Presets|Default; .|Factory One");

    juce::MemoryBlock chunk;
    // Saving the host state needs no user folder.
    EXPECT_NO_THROW (p->getStateInformation (chunk));
    EXPECT_THROW (p->presets().savePreset ("Mine"), PresetException);

    // Once the folder can be made, saving works without restarting the instance.
    dataRoot.deleteFile();
    // The user folder is created at save time, so removing the blocking file is enough.
    EXPECT_NO_THROW (p->presets().savePreset ("Mine"));
    EXPECT_EQ (p->presets().getCurrentPreset().name, "Mine");
}

TEST (PresetModel, ModifiedFlagTurnsOnOnlyForARealMoveAndStaysOn)
{
    struct Case
    {
        std::vector<float> normalisedSteps;
        bool expectedModified;
        const char* why;
    };

    // paramMix is saved at 0.5 normalised; each step is a value the host is told.
    const Case cases[] = {
        {{0.5f}, false, "re-sending the saved value"},
        {{0.5f + 0.000009f}, false, "a difference not above 0.00001"},
        {{0.5f + 0.00002f}, true, "a difference above 0.00001"},
        {{0.7f, 0.5f}, true, "moving away and back leaves it on"},
    };

    for (const auto& c : cases)
    {
        ScopedPresetFolders folders;
        auto p = makeStateProduct();
        p->setPlain ("paramMix", 50.0f);
        p->presets().savePreset ("Base");
        PresetEventLog log (p->presets());

        for (const auto value : c.normalisedSteps)
            p->parameter ("paramMix").setValueNotifyingHost (value);

        // The flag turns on only when a value differs from the saved one by more than 0.00001: 0.5
        // + 0.000009 leaves it off, 0.5 + 0.00002 turns it on, and moving back to 0.5 does not
        // turn it off.
        EXPECT_EQ (p->presets().isModified(), c.expectedModified) << c.why;
        drainMessages();
        // At most one "modified:1" event, even when a case takes two steps.
        const auto expectedEvents =
            c.expectedModified ? std::vector<std::string>{"modified:1"} : std::vector<std::string>{};
        EXPECT_EQ (log.events, expectedEvents) << c.why << ": told once, on the message thread";
    }
}

TEST (PresetModel, ALateModifiedNotificationReportsTheFlagAsItIsThen)
{
    // A host restores its state on the message thread: the restored values set the flag (its
    // notification is posted), then the state's preset element clears it. The posted notification
    // must not turn the listeners' view back to "modified".
    ScopedPresetFolders folders;
    auto p = makeStateProduct();
    p->presets().savePreset ("Song");
    PresetEventLog log (p->presets());

    const auto document = juce::parseXML (
        R"(<Dulp><PARAM id="paramGain" value="9"/><PRESET group="User Presets" name="Song" modified="0"/></Dulp>)");
    // Restoring sets paramGain, which turns the flag on, and then, from the PRESET element,
    // selects the preset with the flag cleared.
    p->setStateXml (*document, DulpAudioProcessor::hostState);
    drainMessages();

    EXPECT_FALSE (p->presets().isModified());
    ASSERT_FALSE (log.events.empty());
    // The last event reports the flag as it is when the event is delivered, not as it was when it
    // was posted.
    EXPECT_EQ (log.events.back(), "modified:0");
}

TEST (PresetModel, RemovedFilesLeaveTheListButTheCurrentPresetStays)
{
    ScopedPresetFolders folders;
    const auto file = ScopedPresetFolders::write (folders.factoryDir().getChildFile ("Pads/Soft.Dulppr"), presetText);
    auto p = makeStateProduct();
    // The lookup ignores case: "soft" finds Soft.
    const auto soft = p->presets().findPreset ("Pads", "soft");
    ASSERT_NE (soft.id, 0);
    p->presets().setCurrentPresetWithoutChangingParameters (soft.id, false);

    PresetEventLog log (p->presets());
    file.deleteFile();
    PresetDirectoryWatcher::getInstance()->update();

    // Only a list change: the current preset stays, so no preset or flag event is sent.
    EXPECT_EQ (log.events, (std::vector<std::string>{"list"}));
    EXPECT_EQ (p->presets().findPreset (soft.id).id, 0);
    EXPECT_EQ (p->presets().getCurrentPreset().name, "Soft") << "stays current";
    // The id is no longer listed, so selecting it again throws.
    EXPECT_THROW (p->presets().setCurrentPresetWithoutChangingParameters (soft.id, false), PresetException);

    // A removal report never takes the built-in preset, whose path is empty.
    p->presets().onDirectoryChanged ({}, {juce::File(), juce::File ("/")});
    // Only Default is left, since Soft was already removed above.
    EXPECT_EQ (p->presets().getPresets().size(), 1);
    EXPECT_EQ (p->presets().getPresets()[0].name, "Default");

    // A file that appears again gets a new ID.
    ScopedPresetFolders::write (file, presetText);
    PresetDirectoryWatcher::getInstance()->update();
    // Ids are not reused: the file that returns gets a higher one.
    EXPECT_GT (p->presets().findPreset ("Pads", "Soft").id, soft.id);
}

TEST (PresetModel, DeletingAUserPresetRemovesItEverywhereAtOnceAndRefusesFactoryPresets)
{
    ScopedPresetFolders folders;
    ScopedPresetFolders::write (folders.factoryDir().getChildFile ("Factory.Dulppr"), presetText);
    auto p = makeStateProduct();
    auto other = makeStateProduct();
    p->presets().savePreset ("Doomed");
    const auto doomed = p->presets().getCurrentPreset();
    // The other instance was made before the save, so it lists the file only after this scan.
    PresetDirectoryWatcher::getInstance()->update();
    ASSERT_NE (other->presets().findPreset ("User Presets", "Doomed").id, 0)
        << "the other instance learns of the save by a scan";

    std::string printed;
    {
        CapturedStdout out;
        p->presets().deleteUserPreset (doomed.id);
        printed = out.text();
    }

    // The delete prints the full path of the file it removes.
    EXPECT_EQ (printed, "Deleting " + doomed.filePath.toStdString() + "\n");
    EXPECT_FALSE (juce::File (doomed.filePath).exists());
    EXPECT_EQ (p->presets().findPreset ("User Presets", "Doomed").id, 0) << "before any poll";
    EXPECT_EQ (other->presets().findPreset ("User Presets", "Doomed").id, 0) << "in every instance";

    const auto factory = p->presets().findPreset (".", "Factory");
    // Only user presets can be deleted: a factory file, the built-in id and an unknown id all
    // throw, and the factory file stays.
    EXPECT_THROW (p->presets().deleteUserPreset (factory.id), PresetException);
    EXPECT_TRUE (juce::File (factory.filePath).exists());
    EXPECT_THROW (p->presets().deleteUserPreset (PresetManager::builtInPresetId), PresetException);
    EXPECT_THROW (p->presets().deleteUserPreset (4242), PresetException);
}

//==============================================================================
// Hosts open many instances over libraries of thousands of presets: each instance lists them all in
// order, and a rescan adds what came and drops what went. What a start costs over such a library is
// measured by the benchmark firstInstanceStart (bench/PresetStartBench.cpp).
TEST (PresetModel, InstancesOverALargeLibraryListItInOrderAndFollowItsChanges)
{
    constexpr int numPresets = 2000;

    struct Case
    {
        const char* why;
        juce::String stem;
    };

    const Case cases[] = {
        {"names in ASCII", "Bass "},
        {"names with decomposed accents", juce::String::fromUTF8 ("Be\xcc\x81mol ")},
    };

    for (const auto& c : cases)
    {
        ScopedPresetFolders folders;
        // Files are written with descending numbers, so the listed order cannot come from the
        // write order.
        for (int i = 0; i < numPresets; ++i)
            folders.userDir()
                .getChildFile (c.stem + juce::String (numPresets - i) + ".Dulppr")
                .replaceWithText (presetText);

        auto p = makeStateProduct();
        auto second = makeStateProduct();

        for (auto* product : {p.get(), second.get()})
        {
            const auto presets = product->presets().getPresets();
            ASSERT_EQ (presets.size(), numPresets + 1) << c.why;
            // Starts with the pair at indices 1 and 2, past Default at index 0; each name must
            // compare naturally, ignoring case, no later than the next one.
            for (int i = 2; i < presets.size(); ++i)
                EXPECT_LE (presets[i - 1].name.compareNatural (presets[i].name, false), 0) << c.why << " at " << i;
        }

        // A rescan that finds one more file.
        folders.userDir().getChildFile (c.stem + "new.Dulppr").replaceWithText (presetText);
        PresetDirectoryWatcher::getInstance()->update();
        EXPECT_NE (p->presets().findPreset ({}, c.stem + "new").id, 0) << c.why;
        EXPECT_NE (second->presets().findPreset ({}, c.stem + "new").id, 0) << c.why;
        // Default, the 2000 files and the new one.
        EXPECT_EQ (p->presets().getPresets().size(), numPresets + 2) << c.why;

        // Every file goes at once.
        for (const auto& file : folders.userDir().findChildFiles (juce::File::findFiles, false))
            file.deleteFile();
        // One scan reports every removal, leaving only Default in each instance.
        PresetDirectoryWatcher::getInstance()->update();
        EXPECT_EQ (p->presets().getPresets().size(), 1) << c.why;
        EXPECT_EQ (second->presets().getPresets().size(), 1) << c.why;
    }
}

} // namespace preset_manager_tests
