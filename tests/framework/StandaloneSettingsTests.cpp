/*
 * Tests where the standalone settings file lives, how a file from JUCE's former default place is
 * moved there, and how the Store reads and writes it compared with juce::PropertiesFile. Each case
 * plants a shape at a path in a fresh temporary folder: given bytes, a FIFO, an empty folder or
 * nothing. It then runs the code under test, and uses lstat to check whether that shape survived
 * untouched. Calls that might hang on a hostile file run inside a ScopedWatchdog named after the
 * case. The one test that overrides the global PlatformFolders roots puts the saved roots back
 * before it ends.
 */
#include "framework/PlatformFolders.h"
#include "framework/StandaloneSettings.h"
#include "support/TestHelpers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace standalone_settings_tests
{

using namespace testing_support;

TEST (StandaloneSettings, liveBesideTheFamilysSettingsFile)
{
    // Kept so the global roots can be restored below; EXPECT_EQ does not return on failure, so the
    // restore still runs.
    const auto isolatedRoots = PlatformFolders::getRoots();
    const juce::File root ("/tmp/korvo-roots");
    PlatformFolders::overrideRoots (
        PlatformFolders::Roots{root.getChildFile ("config"), root.getChildFile ("data"), root.getChildFile ("share")});

    // The path is built from the overridden config root, then a vendor folder, then a folder of
    // the program's name, then the program's name with " Standalone.settings".
    EXPECT_EQ (StandaloneSettings::getFile ("Korvo Pro").getFullPathName(),
               "/tmp/korvo-roots/config/Tesk Audio/Korvo Pro/Korvo Pro Standalone.settings");

    PlatformFolders::overrideRoots (isolatedRoots);
}

TEST (StandaloneSettings, theFormerPlaceIsWhereJucesStandaloneApplicationKeptIt)
{
    // The options JUCE's own standalone application gives its settings file.
    juce::PropertiesFile::Options options;
    options.applicationName = "Korvo Pro";
    options.filenameSuffix = ".settings";
    // getDefaultFile composes the path from folderName, applicationName and filenameSuffix, so
    // getFormerFile must yield exactly that composition.
    options.folderName = "~/.config";

    EXPECT_EQ (StandaloneSettings::getFormerFile ("Korvo Pro"), options.getDefaultFile());
}

namespace
{
// The raw UTF-8 bytes without a terminating zero, so file contents match the text exactly.
juce::MemoryBlock bytesOf (const juce::String& text) { return {text.toRawUTF8(), text.getNumBytesAsUTF8()}; }

/** One value in the library's XML layout. */
juce::MemoryBlock settingsHolding (const juce::String& value)
{
    // The single value is named "v", which lets a test read back which of two planted files ended
    // up at a path.
    return bytesOf (R"(<PROPERTIES><VALUE name="v" val=")" + value + R"("/></PROPERTIES>)");
}

/** `count` elements, each inside the one before. */
juce::String nestedElements (int count) { return juce::String::repeatedString ("<a>", count); }

/** Korvo Pro 1.0.4's standalone program wrote it (JUCE 7.0.5's PropertiesFile): its window's place,
    an audio set-up, the muted input turned off, a state and the last state file's folder. */
juce::File fileKorvoPro104Wrote()
{
    // A checked-in fixture located through the build-time source directory macro, so it is never
    // written to; tests copy its bytes elsewhere.
    return juce::File (KORVO_TEST_SOURCE_DIR).getChildFile ("fixtures/pro-1.0.4/Korvo Pro Standalone.settings");
}

// The shapes a test can leave at a settings path, including ones a reader must not block on or
// overwrite.
enum class Planted
{
    nothing,
    contents,
    fifo,
    folder
};

/** Puts the shape at the file's place, its folder made first. */
void plant (const juce::File& file, Planted planted, const juce::MemoryBlock& contents = {})
{
    // The parent is made even for nothing, so a case differs only by what sits at the path itself.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    switch (planted)
    {
    case Planted::nothing:
        break;
    case Planted::contents:
        ASSERT_TRUE (file.replaceWithData (contents.getData(), contents.getSize()));
        break;
    case Planted::fifo:
        // Mode 0600; opening a FIFO for reading blocks until a writer appears, which is what the
        // hang cases probe.
        ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
        break;
    case Planted::folder:
        ASSERT_TRUE (file.createDirectory());
        break;
    }
}

/** Whether the shape planted is still at the file's place as it was (never for nothing planted). */
bool stillThere (const juce::File& file, Planted planted, const juce::MemoryBlock& contents)
{
    struct stat status;
    // lstat does not follow a symbolic link, so a link put in the shape's place does not count as
    // the shape; a missing path gives false.
    if (::lstat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return false;

    switch (planted)
    {
    case Planted::nothing:
        // Nothing was planted, so there is nothing to keep.
        return false;
    case Planted::contents:
    {
        juce::MemoryBlock now;
        // A regular file whose bytes are unchanged; a rewrite with extra values fails this.
        return S_ISREG (status.st_mode) && file.loadFileAsData (now) && now == contents;
    }
    case Planted::fifo:
        return S_ISFIFO (status.st_mode);
    case Planted::folder:
        // The folder must still be empty, so nothing was written inside it either.
        return S_ISDIR (status.st_mode) && file.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0;
    }

    // Reached only for a value outside the enum.
    return false;
}
} // namespace

TEST (StandaloneSettings, anEarlierSetUpIsMovedOnceWhenItReadsAndNothingIsOverwritten)
{
    // One adoption scenario: what sits at the former place, whether a current file exists, and
    // what must follow.
    struct Case
    {
        Planted former;
        juce::MemoryBlock formerContents;
        bool currentExists;
        // Compared against the "v" read from the current path after adoption.
        juce::String expectedCurrent; // the value read there; empty: no file
        // formerKept: the former shape survives untouched; told: adoptFormerFile must return a
        // notice.
        bool formerKept, told;
        const char* why;
    };

    // For example the second case has both files, so the current one reads "current", the former
    // one is left with its bytes, and the notice is empty.
    const Case cases[] = {
        {Planted::contents, settingsHolding ("former"), false, "former", false, false,
         "the earlier set-up moves to the new place"},
        {Planted::contents, settingsHolding ("former"), true, "current", true, false,
         "a set-up at the new place wins; the old file is left alone"},
        {Planted::nothing, {}, true, "current", false, false, "nothing to move"},
        {Planted::nothing, {}, false, {}, false, false, "a first start creates nothing"},
        {Planted::contents,
         bytesOf ("<PROPERTIES>" + nestedElements (100000) + "</PROPERTIES>"),
         false,
         {},
         true,
         true,
         "an earlier file nested 100,000 deep stays where it is"},
        {Planted::fifo,
         {},
         false,
         {},
         true,
         true,
         "a FIFO at the former place stays where it is, and nothing waits for a writer"},
    };

    for (const auto& c : cases)
    {
        const auto root = makeUniqueTemporaryFolder ("korvo-standalone-settings");
        // Mirrors the former default layout under a fake home, so no real user file is touched.
        const auto former = root.getChildFile ("home/.config/Korvo Pro.settings");
        // Its folder does not exist yet on a first start.
        const auto current = root.getChildFile ("config/Tesk Audio/Korvo Pro/Korvo Pro Standalone.settings");

        plant (former, c.former, c.formerContents);
        if (c.currentExists)
            plant (current, Planted::contents, settingsHolding ("current"));

        juce::String notice;
        {
            const ScopedWatchdog watchdog (c.why);
            // The returned notice is empty unless the user must be told a former file was left in
            // place.
            notice = StandaloneSettings::adoptFormerFile (former, current);
        }

        juce::String refusal;
        // On failure read gives no values and fills refusal instead.
        const auto values = StandaloneSettings::Store::read (current, refusal);
        EXPECT_EQ (current.existsAsFile(), c.expectedCurrent.isNotEmpty()) << c.why;
        // For the cases with no file, "" matches only if reading a missing file yields an empty
        // set rather than a refusal, since a refusal prints as "refused: " and its reason.
        EXPECT_EQ (values ? (*values)["v"] : "refused: " + refusal, c.expectedCurrent) << c.why;
        EXPECT_EQ (stillThere (former, c.former, c.formerContents), c.formerKept) << c.why;

        if (c.told)
        {
            // The notice must name the former file's full path and say it is kept.
            EXPECT_TRUE (notice.contains (former.getFullPathName()) && notice.contains ("is kept as it is"))
                << c.why << ": " << notice;
        }
        else
        {
            EXPECT_EQ (notice, "") << c.why;
        }

        root.deleteRecursively();
    }
}

// What a standalone program of an earlier build saved loads as JUCE's PropertiesFile loaded it, in each
// of its layouts, and is written back byte for byte as that class writes it.
TEST (StandaloneSettings, AFileOfAnEarlierBuildReadsAndIsWrittenAsJucesPropertiesFileDid)
{
    // Keys compare case-sensitively, as the fixture's keys are matched exactly.
    juce::StringPairArray written (false);
    {
        juce::PropertiesFile asWritten (fileKorvoPro104Wrote(), {});
        written = asWritten.getAllProperties();
    }
    // Guards the fixture: six values as the comment on its helper lists.
    ASSERT_EQ (written.size(), 6);

    // The same values in the library's other layouts, which it reads too.
    const auto inLayout = [&written] (juce::PropertiesFile::StorageFormat format)
    {
        const auto temporary = makeUniqueTemporaryFolder ("korvo-standalone-layout");
        juce::PropertiesFile::Options options;
        options.storageFormat = format;
        juce::MemoryBlock contents;
        {
            juce::PropertiesFile layout (temporary.getChildFile ("settings"), options);
            // Copies the fixture's values and writes them in the requested format, so the binary
            // cases hold the same data as the XML one.
            layout.getAllProperties().addArray (written);
            layout.save();
        }
        // Read only after the PropertiesFile above has gone out of scope, once its save has
        // happened.
        temporary.getChildFile ("settings").loadFileAsData (contents);
        temporary.deleteRecursively();
        return contents;
    };

    juce::MemoryBlock asXml;
    ASSERT_TRUE (fileKorvoPro104Wrote().loadFileAsData (asXml));

    struct Case
    {
        const char* why;
        juce::MemoryBlock contents;
    };

    const Case cases[] = {
        {"the XML layout, as Korvo Pro 1.0.4 wrote it", asXml},
        {"the binary layout", inLayout (juce::PropertiesFile::storeAsBinary)},
        {"the compressed layout", inLayout (juce::PropertiesFile::storeAsCompressedBinary)},
    };

    for (const auto& c : cases)
    {
        const auto root = makeUniqueTemporaryFolder ("korvo-standalone-settings");
        const auto ours = root.getChildFile ("ours/Korvo Pro Standalone.settings");
        const auto juces = root.getChildFile ("juces/Korvo Pro Standalone.settings");
        // Identical copies, so each reader starts from the same bytes and only the writer's output
        // can differ.
        plant (ours, Planted::contents, c.contents);
        plant (juces, Planted::contents, c.contents);

        {
            StandaloneSettings::Store store (ours);
            juce::PropertiesFile reference (juces, {});

            // None of the three layouts may be refused.
            EXPECT_EQ (store.getRefusalNotice(), "") << c.why;
            EXPECT_EQ (store.getAllProperties().getAllKeys(), reference.getAllProperties().getAllKeys()) << c.why;
            EXPECT_EQ (store.getAllProperties().getAllValues(), reference.getAllProperties().getAllValues()) << c.why;
            // getXmlValue parses the stored text back into an element; null would mean the audio
            // set-up was lost.
            const auto audioSetup = store.getXmlValue ("audioSetup");
            ASSERT_NE (audioSetup, nullptr) << c.why;
            EXPECT_EQ (audioSetup->getStringAttribute ("audioOutputDeviceName"), "Studio monitors") << c.why;
            EXPECT_FALSE (store.getBoolValue ("shouldMuteInput", true)) << c.why;

            // What the window changes as the program ends; both write when they go.
            for (auto* settings : std::initializer_list<juce::PropertySet*>{&store, &reference})
            {
                settings->setValue ("windowX", 7);
                settings->setValue ("filterState", "3.a9.");
            }
        }

        juce::MemoryBlock ourBytes, juceBytes;
        ASSERT_TRUE (ours.loadFileAsData (ourBytes) && juces.loadFileAsData (juceBytes)) << c.why;
        // Byte-for-byte equality with JUCE's own output, compared as text for a readable failure.
        EXPECT_EQ (ourBytes.toString(), juceBytes.toString()) << c.why;
        // Only the settings file may remain; no temporary or backup file may stay beside it.
        EXPECT_EQ (entryNames (ours.getParentDirectory()), ours.getFileName()) << c.why << ": a file was left beside";

        root.deleteRecursively();
    }
}

TEST (StandaloneSettings, AChangeIsWrittenAfterAPauseAsJucesPropertiesFileDid)
{
    const auto root = makeUniqueTemporaryFolder ("korvo-standalone-settings");
    const auto file = root.getChildFile ("Korvo Pro/Korvo Pro Standalone.settings");
    // The folder does not exist yet, so the write must create it.
    StandaloneSettings::Store store (file);

    store.setValue ("shouldMuteInput", false);

    // A crash later in the session keeps the choice.
    EXPECT_TRUE (pumpUntil ([&file] { return file.existsAsFile(); }));
    juce::String refusal;
    const auto values = StandaloneSettings::Store::read (file, refusal);
    ASSERT_TRUE (values.has_value()) << refusal;
    // A false bool is stored as "0".
    EXPECT_EQ ((*values)["shouldMuteInput"], "0");

    root.deleteRecursively();
}

// A file built to crash, hang or block the library's reader: one that is refused is kept as it is
// however the session changes the settings, and the user is told which; bytes that are not UTF-8
// read as every file's do, as the replacement character, and what else the file holds is kept.
TEST (StandaloneSettings, AFileBuiltToCrashOrHangTheProgramIsRefusedAndKeptOrReadAsEveryFileIs)
{
    // The library's binary layout: its magic number, the count, then each key and value.
    const auto binary = [] (const juce::String& key, const juce::String& value)
    {
        // writeString writes each string as UTF-8 followed by a zero byte.
        juce::MemoryOutputStream out;
        out.writeInt (static_cast<int> (juce::ByteOrder::makeInt ('P', 'R', 'O', 'P')));
        // A count of one, so the reader takes exactly one key and one value.
        out.writeInt (1);
        out.writeString (key);
        out.writeString (value);
        return out.getMemoryBlock();
    };

    // JUCE's reader takes 0xBC as '<' and 0xBE as '>'.
    juce::MemoryOutputStream markup;
    markup << R"(<PROPERTIES><VALUE name="shouldMuteInput" val="0"/>)";
    // 30,000 repeats of three bytes, 90,000 bytes in all, between the opening and closing tags.
    for (int i = 0; i < 30000; ++i)
        markup.write ("\xbc\x6e\xbe", 3);
    markup << "</PROPERTIES>";

    // Two bytes with no leading byte inside a value's name; they must read as two replacement
    // characters, not end the read.
    const char loneContinuation[] = R"(<PROPERTIES><VALUE name="shouldMuteInput" val="0"/><VALUE name="zz)"
                                    "\xa3\xa6"
                                    R"("/></PROPERTIES>)";
    // The replacement character's UTF-8 bytes, which a reader substitutes for each byte it cannot
    // decode.
    const auto replacement = juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));

    struct Case
    {
        const char* why;
        Planted planted;
        juce::MemoryBlock contents;
        juce::String keyRead; // empty when the file is refused
    };

    // The first five cases must be refused and kept; the last two must be read with their other
    // value intact.
    const Case cases[] = {
        {"100,000 nested elements",
         Planted::contents,
         bytesOf ("<PROPERTIES>" + nestedElements (100000) + "</PROPERTIES>"),
         {}},
        {"an audio set-up nested 100,000 deep as a value's text",
         Planted::contents,
         bytesOf (R"(<PROPERTIES><VALUE name="audioSetup" val=")" + juce::String::repeatedString ("&lt;a&gt;", 100000) +
                  R"("/></PROPERTIES>)"),
         {}},
        {"an audio set-up nested 100,000 deep in the binary layout",
         Planted::contents,
         binary ("audioSetup", nestedElements (100000)),
         {}},
        {"a FIFO", Planted::fifo, {}, {}},
        {"a folder", Planted::folder, {}, {}},
        {"the bytes BC 6E BE 30,000 times", Planted::contents, markup.getMemoryBlock(), "shouldMuteInput"},
        {"lone UTF-8 continuation bytes in a value's name",
         Planted::contents,
         {loneContinuation, sizeof (loneContinuation) - 1},
         "zz" + replacement + replacement},
    };

    for (const auto& c : cases)
    {
        const auto root = makeUniqueTemporaryFolder ("korvo-standalone-settings");
        const auto file = root.getChildFile ("Korvo Pro/Korvo Pro Standalone.settings");
        plant (file, c.planted, c.contents);
        // An empty expected key marks a case that must be refused.
        const auto refused = c.keyRead.isEmpty();

        {
            const ScopedWatchdog watchdog (c.why);
            StandaloneSettings::Store store (file);

            if (refused)
            {
                EXPECT_TRUE (store.getRefusalNotice().contains (file.getFullPathName()) &&
                             store.getRefusalNotice().contains ("is kept as it is"))
                    << c.why << ": " << store.getRefusalNotice();
                EXPECT_EQ (store.getAllProperties().size(), 0) << c.why;
            }
            else
            {
                EXPECT_EQ (store.getRefusalNotice(), "") << c.why;
                EXPECT_TRUE (store.containsKey (c.keyRead)) << c.why;
                // The default true is returned if the planted "0" was dropped while reading the
                // rest.
                EXPECT_FALSE (store.getBoolValue ("shouldMuteInput", true)) << c.why << ": a value was lost";
            }

            store.setValue ("windowX", 7);
            // A refused store must not write, so saveIfNeeded returns false; a read one writes the
            // change and returns true.
            EXPECT_NE (store.saveIfNeeded(), refused) << c.why;
        }

        // A refused file keeps its exact shape; a read one was rewritten with windowX, so its old
        // bytes are gone.
        EXPECT_EQ (stillThere (file, c.planted, c.contents), refused) << c.why;
        EXPECT_EQ (entryNames (file.getParentDirectory()), file.getFileName()) << c.why << ": a file was left beside";

        if (!refused)
        {
            juce::String refusal;
            const auto values = StandaloneSettings::Store::read (file, refusal);
            ASSERT_TRUE (values.has_value()) << c.why << ": " << refusal;
            EXPECT_TRUE (values->containsKey (c.keyRead)) << c.why;
            // The rewritten file holds the key that was read and the new value, stored as text.
            EXPECT_EQ ((*values)["windowX"], "7") << c.why;
        }

        root.deleteRecursively();
    }
}

} // namespace standalone_settings_tests
