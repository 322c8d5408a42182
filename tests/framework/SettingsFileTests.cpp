/*
 * Checks SettingsFile, the settings store that every product's editor shares, inside a fixture
 * that redirects the platform folders into a fresh temporary root. Helpers build settings files
 * byte by byte in the binary and compressed layouts. listTree snapshots a folder tree, giving each
 * entry's kind or its base64 contents, so any change on disk shows up as a string difference.
 * LockHolder forks a child that holds the settings lock until released. Most tests open a
 * SettingsFile, change values, and then compare what a freshly built reader sees, what reached
 * std::cerr, and the tree before and after. The fixture must override the roots before any
 * SettingsFile exists, and must delete the singleton before restoring them.
 */
#include "framework/PlatformFolders.h"
#include "framework/SettingsFile.h"
#include "framework/StateTestProduct.h"
#include "framework/UIUrls.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace settings_file_tests
{

using namespace testing_support;

namespace
{
/** Points every platform folder at a fresh temporary folder, so no test touches the real ones. */
struct SettingsFixture : public ::testing::Test
{
    // A unique folder per test; it is made before the constructor body runs, so the override below
    // can point into it.
    const juce::File root = makeUniqueTemporaryFolder ("korvo-settings-tests");

    SettingsFixture()
    {
        // The roots are config, data and machine. The settings file is expected under config and
        // the user guide under machine.
        PlatformFolders::overrideRoots (PlatformFolders::Roots{root.getChildFile ("config"), root.getChildFile ("data"),
                                                               root.getChildFile ("machine")});
    }

    // The singleton is deleted first, while the override still points into the temporary root;
    // only then are the real folders restored.
    ~SettingsFixture() override
    {
        SettingsFile::deleteInstance();
        ::chmod (settingsFile().getParentDirectory().getFullPathName().toRawUTF8(), 0700); // a row made it read-only
        PlatformFolders::overrideRoots (std::nullopt);
        // This can remove everything only after the chmod above has made the folder writable
        // again.
        root.deleteRecursively();
    }

    // The path SettingsFile is expected to use under the config root; tests compare against it
    // rather than trust getFile.
    juce::File settingsFile() const { return root.getChildFile ("config/Tesk Audio/Korvo Pro/Korvo Pro.settings"); }

    /** What a product opened later would read. */
    static juce::StringPairArray readFresh()
    {
        // A new instance reads the disk when built, so this shows what a product opened later
        // would see, not any copy already in memory.
        SettingsFile reader;
        return reader.getAllProperties();
    }
};

enum class Format
{
    binary,
    compressed
};

/** A settings file in the library's binary layout: its magic number, then (compressed or not) the
    count and each key and value as zero-terminated UTF-8. */
juce::MemoryBlock binarySettings (Format format, int count, std::function<void (juce::OutputStream&)> pairs)
{
    juce::MemoryOutputStream out;
    // Four bytes of magic, chosen by layout; they are always written uncompressed.
    out.writeInt (static_cast<int> (format == Format::compressed ? juce::ByteOrder::makeInt ('C', 'P', 'R', 'P')
                                                                 : juce::ByteOrder::makeInt ('P', 'R', 'O', 'P')));
    // In the compressed layout, only the magic stays plain; the count and the pairs go through
    // gzip.
    if (format == Format::compressed)
    {
        // The compressor flushes into out when it goes out of scope, which happens before
        // getMemoryBlock below. The count is passed separately from the pairs, so tests can state
        // a count the pairs do not match.
        juce::GZIPCompressorOutputStream zipped (out);
        zipped.writeInt (count);
        pairs (zipped);
    }
    else
    {
        out.writeInt (count);
        pairs (out);
    }

    return out.getMemoryBlock();
}

/** `count` keys, each with a short value, then the scale at 150. */
std::function<void (juce::OutputStream&)> manyKeys (int count)
{
    // It writes count plus one pairs, so callers give a header count of count + 1. For example,
    // manyKeys(0) writes only uiScale=150, under a count of 1.
    return [count] (juce::OutputStream& out)
    {
        for (int i = 0; i < count; ++i)
        {
            // writeString writes zero-terminated UTF-8, as the layout expects.
            out.writeString ("key" + juce::String (i));
            out.writeString ("1");
        }
        out.writeString ("uiScale");
        out.writeString ("150");
    };
}

/** The scale at 150, then a value of `bytes` bytes. */
std::function<void (juce::OutputStream&)> scaleThenPadding (int bytes)
{
    // It writes two pairs. The padding value is written as raw bytes followed by one terminator,
    // so scaleThenPadding(limit) gives a value of limit bytes and pushes the file past
    // maxFileBytes.
    return [bytes] (juce::OutputStream& out)
    {
        out.writeString ("uiScale");
        out.writeString ("150");
        out.writeString ("padding");
        out.writeRepeatedByte ('x', static_cast<size_t> (bytes));
        out.writeByte (0);
    };
}

/** Every entry below a folder with its kind and contents, one line each; links are not followed. */
juce::String listTree (const juce::File& folder)
{
    juce::StringArray lines;
    // Recursive, listing files and folders alike.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        auto line = file.getRelativePathFrom (folder);
        struct stat status;
        // lstat does not follow links. Links, FIFOs and folders show only their type bits, so the
        // listing never opens a FIFO or reads through a link to an endless device.
        if (::lstat (file.getFullPathName().toRawUTF8(), &status) == 0 && !S_ISREG (status.st_mode))
            line << " (mode " << juce::String (static_cast<int> (status.st_mode & S_IFMT)) << ")";
        else
        {
            juce::MemoryBlock contents;
            file.loadFileAsData (contents);
            // Base64 of the full contents, so a change of any byte shows up.
            line << ": " << contents.toBase64Encoding();
        }
        lines.add (line);
    }
    // Sorted, so the directory iteration order cannot make two equal trees compare unequal.
    lines.sort (false);
    return lines.joinIntoString ("\n");
}

// Only the four-byte compressed magic, with no count and no stream after it.
juce::MemoryBlock compressedMagic()
{
    juce::MemoryOutputStream out;
    out.writeInt (static_cast<int> (juce::ByteOrder::makeInt ('C', 'P', 'R', 'P')));
    return out.getMemoryBlock();
}

juce::MemoryBlock withRandomBytes (juce::MemoryBlock block, int count)
{
    // A fixed seed, so the random bytes are the same on every run.
    juce::Random random (75);
    for (int i = 0; i < count; ++i)
    {
        const auto byte = static_cast<char> (random.nextInt (256));
        block.append (&byte, 1);
    }
    return block;
}

// It drops the last bytes from the block; bytes must not exceed the block's size.
juce::MemoryBlock cutShort (const juce::MemoryBlock& block, size_t bytes)
{
    return {block.getData(), block.getSize() - bytes};
}

// Counts change notifications, so a test can wait until at least one has arrived.
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// Counts occurrences, including overlapping ones, because the search resumes one past each match.
// For example, "aa" in "aaa" counts 2.
int countOf (const std::string& text, const std::string& part)
{
    int count = 0;
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++count;
    return count;
}

/** Another process that takes the settings lock as every writer does and holds it until it is told
    to let go, or the test ends. It calls nothing but the system, as a child forked from a program
    with threads must. */
class LockHolder
{
public:
    /** Whether the other process took the lock. */
    bool take (const juce::File& lockFile)
    {
        // held carries the child's one-byte answer. letGoPipe stays open in the parent until
        // release, and its closing ends the child.
        int held[2], letGoPipe[2];
        if (::pipe (held) != 0 || ::pipe (letGoPipe) != 0)
            return false;

        const auto path = lockFile.getFullPathName().toStdString();
        // After the fork, the child uses only system calls and ends with _exit, so it never runs
        // this process's destructors or locks.
        pid = ::fork();
        if (pid == 0)
        {
            ::close (held[0]);
            ::close (letGoPipe[1]); // or the read below would never see the parent's end
            // O_CREAT with mode 0600, so the lock file exists afterwards even if it did not
            // before.
            const auto fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            // A blocking exclusive flock. The child answers 'y' only once it holds the lock.
            const char answer = fd >= 0 && ::flock (fd, LOCK_EX) == 0 ? 'y' : 'n';
            char ignored = 0;
            // The read blocks until the parent closes its write end and then returns 0. Exit code
            // 1 is given only when the read fails.
            if (::write (held[1], &answer, 1) == 1 && ::read (letGoPipe[0], &ignored, 1) < 0)
                ::_exit (1);
            ::_exit (0);
        }

        ::close (held[1]);
        ::close (letGoPipe[0]);
        // The parent keeps the write end; closing it is the signal to let go.
        letGo = letGoPipe[1];
        char answer = 0;
        // If the fork failed, pid is -1 and nothing is read, so take returns false.
        const auto got = pid > 0 ? ::read (held[0], &answer, 1) : -1;
        ::close (held[0]);
        return got == 1 && answer == 'y';
    }

    // The child gets end-of-file and exits, and waitpid waits for that exit. The lock, held only
    // by the child's descriptor, is therefore free when this returns.
    void release()
    {
        // std::exchange resets each member, so a second call, such as the destructor's after an
        // explicit release, does nothing.
        if (letGo >= 0)
            ::close (std::exchange (letGo, -1)); // the child's read ends
        if (pid > 0)
            ::waitpid (std::exchange (pid, -1), nullptr, 0);
    }

    ~LockHolder() { release(); }

private:
    pid_t pid = -1;
    int letGo = -1;
};

/** Whether some other open file holds the lock: this process cannot take it now. */
bool isHeldElsewhere (const juce::File& lockFile)
{
    // Opened without O_CREAT, so a lock file that does not exist counts as not held.
    const auto fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Non-blocking. EWOULDBLOCK means another open file holds the lock; on success the lock is
    // taken briefly and dropped by the close below.
    const auto held = ::flock (fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close (fd);
    return held;
}

/** A settings file holding the scale at 150. */
void writeScaleAt150 (const juce::File& file)
{
    // The compressed layout holding only uiScale=150. A failed ASSERT here returns from this
    // helper only, not from the test.
    const auto contents = binarySettings (Format::compressed, 1, manyKeys (0));
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (contents.getData(), contents.getSize()));
}
} // namespace

TEST_F (SettingsFixture, DefaultsWithoutAFileAndTheSharedLocation)
{
    SettingsFile settings;

    EXPECT_EQ (settings.getFile(), settingsFile());
    EXPECT_EQ (SettingsFile::getSettingsFileLocation(), settingsFile());
    // Opening and reading alone must not create the file.
    EXPECT_FALSE (settingsFile().exists()) << "nothing is written until something changes";
    // With no file, the default scale of 100 and the default first-run value are returned.
    EXPECT_EQ (settings.getIntValue (SettingsFile::uiScaleKey, SettingsFile::defaultUIScale), 100);
    EXPECT_TRUE (settings.getBoolValue (SettingsFile::firstRunKey, SettingsFile::defaultFirstRun));
}

TEST_F (SettingsFixture, AChangeIsWrittenAtOnceCompressedAndReadByALaterProduct)
{
    SettingsFile settings;
    ChangeCounter listener;
    settings.addChangeListener (&listener);

    // Both values are changed; the checks below need both on disk straight away.
    settings.setValue (SettingsFile::uiScaleKey, 120);
    settings.setValue (SettingsFile::firstRunKey, false);

    ASSERT_TRUE (settingsFile().existsAsFile()) << "written at once, before any timer or destruction";
    juce::FileInputStream in (settingsFile());
    // The first four bytes are the compressed magic.
    EXPECT_EQ (in.readInt(), static_cast<int> (juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'))) << "compressed format";

    const auto later = readFresh();
    EXPECT_EQ (later["uiScale"], "120");
    EXPECT_EQ (later["FirstRun"], "0");

    // The notification may arrive through the message loop, so the test pumps it for up to 2000
    // ms.
    ASSERT_TRUE (pumpUntil ([&] { return listener.changes > 0; }, 2000)) << "change listeners hear about it";
    settings.removeChangeListener (&listener);
}

// Two products loaded side by side, each with its own copy made before the other wrote: neither
// may revert the other's change with its own next write.
TEST_F (SettingsFixture, TwoProductsKeepEachOthersChanges)
{
    // Both copies are built before either writes, so each holds a view of the disk that goes
    // stale.
    SettingsFile pro, tone;

    pro.setValue (SettingsFile::uiScaleKey, 120);
    tone.setValue (SettingsFile::firstRunKey, false);

    // The second write kept the first writer's key, so a write merges with what is on disk rather
    // than replacing it with its own copy.
    auto onDisk = readFresh();
    EXPECT_EQ (onDisk["uiScale"], "120") << "the second writer kept the first one's scale";
    EXPECT_EQ (onDisk["FirstRun"], "0");
    EXPECT_EQ (tone.getIntValue (SettingsFile::uiScaleKey, 100), 120) << "and now sees it itself";

    // The same interleaving in reverse order, which checks that the merge lets the newer value
    // win.
    tone.setValue (SettingsFile::uiScaleKey, 80);
    pro.setValue (SettingsFile::firstRunKey, true);

    onDisk = readFresh();
    EXPECT_EQ (onDisk["uiScale"], "80") << "pro's stale 120 did not come back";
    EXPECT_EQ (onDisk["FirstRun"], "1");
    EXPECT_EQ (pro.getIntValue (SettingsFile::uiScaleKey, 100), 80);
}

TEST_F (SettingsFixture, ACorruptFileGivesDefaultsIsKeptAndOnceTheUserRemovesItTheNextChangeIsWritten)
{
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (settingsFile().replaceWithText ("not a settings file"));

    // The warning goes to std::cerr and is captured, so it can be counted below.
    CapturedStdout told (std::cerr);
    SettingsFile settings;
    EXPECT_EQ (settings.getIntValue (SettingsFile::uiScaleKey, SettingsFile::defaultUIScale), 100);
    EXPECT_TRUE (settings.getBoolValue (SettingsFile::firstRunKey, SettingsFile::defaultFirstRun));

    // The change is kept in memory, and the refused file is left byte for byte as it was.
    settings.setValue (SettingsFile::uiScaleKey, 50);
    EXPECT_EQ (settingsFile().loadFileAsString(), "not a settings file");
    EXPECT_EQ (settings.getIntValue (SettingsFile::uiScaleKey, SettingsFile::defaultUIScale), 50);

    // Once the user removes the file, the next change writes everything kept so far.
    ASSERT_TRUE (settingsFile().deleteFile());
    settings.setValue (SettingsFile::firstRunKey, false);
    const auto onDisk = readFresh();
    EXPECT_EQ (onDisk["uiScale"], "50") << "the change made while the file was refused is written too";
    EXPECT_EQ (onDisk["FirstRun"], "0");
    // Two changes were made, but the path is named only once.
    EXPECT_EQ (countOf (told.text(), settingsFile().getFullPathName().toStdString()), 1) << told.text();
}

TEST_F (SettingsFixture, TheSingletonIsCreatedOnFirstUseAndAgainAfterDeletion)
{
    auto* first = SettingsFile::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (SettingsFile::getInstance(), first);

    first->setValue (SettingsFile::uiScaleKey, 150);
    SettingsFile::deleteInstance();
    // After deletion no instance exists until the next getInstance.
    EXPECT_EQ (SettingsFile::getInstanceWithoutCreating(), nullptr);

    auto* second = SettingsFile::getInstance();
    ASSERT_NE (second, nullptr);
    // The new instance reads 150 from disk, which shows the first instance's change was written.
    EXPECT_EQ (second->getIntValue (SettingsFile::uiScaleKey, 100), 150);
}

TEST_F (SettingsFixture, WebLinksAndTheUserGuideLocation)
{
    struct Case
    {
        const juce::URL& url;
        const char* path;
    };

    // The URLs are held by reference to the UIUrls objects themselves; each must be https and must
    // have the given sub-path.
    const Case cases[] = {{UIUrls::updateUrl, "pages/korvo-pro-version-history"}, {UIUrls::supportUrl, "dulp-support"}};

    for (const auto& c : cases)
    {
        EXPECT_TRUE (c.url.toString (false).startsWith ("https://")) << c.url.toString (false);
        EXPECT_EQ (c.url.getSubPath(), c.path);
    }

    EXPECT_EQ (UIUrls::userGuideFileName, "Korvo Pro User Guide.pdf");
    // The user guide sits under the machine root, not the config root.
    EXPECT_EQ (UIUrls::getUserGuideFile(), root.getChildFile ("machine/Tesk Audio/Korvo Pro/Korvo Pro User Guide.pdf"));
}

// The one file every editor of every product reads: a file built to crash, hang or bloat them
// gives the defaults at once and is kept as it is, also when a setting changes (the user is told,
// the change lasts the session), and nothing else changes.
TEST_F (SettingsFixture, AHostileFileGivesTheDefaultsAtOnceAndIsKeptWhenASettingChanges)
{
    // How the settings path is planted: as a file with the given bytes, a FIFO, or one of two
    // kinds of link.
    enum class Planted
    {
        contents,
        fifo,
        linkToAnEndlessDevice,
        linkLoop
    };

    struct Case
    {
        const char* why;
        Planted planted;
        juce::MemoryBlock contents;
        int scale; // what the file gives, 100 when it is refused
    };

    // Large enough that parsing without limits would crash, hang or bloat.
    constexpr int many = 200000;
    const auto limit = static_cast<int> (SettingsFile::maxFileBytes);
    // The bytes of the XML without a terminating null.
    const auto text = [] (const juce::String& xml)
    { return juce::MemoryBlock (xml.toRawUTF8(), xml.getNumBytesAsUTF8()); };

    // Only the first three cases are valid and give 150; every other case must be refused and give
    // 100.
    const Case cases[] = {
        {"the library's XML layout", Planted::contents,
         text (R"(<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="uiScale" val="150"/></PROPERTIES>)"),
         150},
        {"the library's binary layout", Planted::contents, binarySettings (Format::binary, 1, manyKeys (0)), 150},
        {"the library's compressed layout", Planted::contents, binarySettings (Format::compressed, 1, manyKeys (0)),
         150},
        {"XML nested 200,000 deep", Planted::contents,
         text (R"(<PROPERTIES><VALUE name="uiScale" val="150"/>)" + juce::String::repeatedString ("<a>", many) +
               "</PROPERTIES>"),
         100},
        {"XML of 200,000 keys", Planted::contents,
         text ("<PROPERTIES>" + juce::String::repeatedString (R"(<VALUE name="k" val="1"/>)", many) +
               R"(<VALUE name="uiScale" val="150"/></PROPERTIES>)"),
         100},
        {"200,000 binary keys", Planted::contents, binarySettings (Format::binary, many + 1, manyKeys (many)), 100},
        {"200,000 compressed keys", Planted::contents, binarySettings (Format::compressed, many + 1, manyKeys (many)),
         100},
        {"one key more than a settings file may hold", Planted::contents,
         binarySettings (Format::compressed, SettingsFile::maxKeys + 1, manyKeys (SettingsFile::maxKeys)), 100},
        {"a count of keys far beyond the file", Planted::contents,
         binarySettings (Format::binary, std::numeric_limits<int>::max(), manyKeys (0)), 100},
        {"a small compressed file that inflates to 16 times the limit", Planted::contents,
         binarySettings (Format::compressed, 2, scaleThenPadding (16 * limit)), 100},
        {"a binary file beyond the limit", Planted::contents,
         binarySettings (Format::binary, 2, scaleThenPadding (limit)), 100},
        {"garbage", Planted::contents, text ("not a settings file"), 100},
        {"the compressed layout's magic and random bytes", Planted::contents, withRandomBytes (compressedMagic(), 64),
         100},
        {"the compressed layout's magic alone", Planted::contents, compressedMagic(), 100},
        {"a compressed file cut before its stream ends", Planted::contents,
         cutShort (binarySettings (Format::compressed, 1, manyKeys (0)), 6), 100},
        {"a binary file cut inside its last value", Planted::contents,
         cutShort (binarySettings (Format::binary, 1, manyKeys (0)), 2), 100},
        {"a FIFO", Planted::fifo, {}, 100},
        {"a link to an endless device", Planted::linkToAnEndlessDevice, {}, 100},
        {"a link to itself", Planted::linkLoop, {}, 100},
    };

    // Each case starts from an empty settings folder that holds a sibling file, which must survive
    // untouched.
    for (const auto& c : cases)
    {
        const auto folder = settingsFile().getParentDirectory();
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (folder.getChildFile ("Korvo Pro Standalone.settings").replaceWithText ("the user's own"));

        switch (c.planted)
        {
        case Planted::contents:
            ASSERT_TRUE (settingsFile().replaceWithData (c.contents.getData(), c.contents.getSize()));
            break;
        case Planted::fifo:
            // A FIFO with no writer: opening it for reading would block.
            ASSERT_EQ (::mkfifo (settingsFile().getFullPathName().toRawUTF8(), 0600), 0);
            break;
        case Planted::linkToAnEndlessDevice:
            // Makes the settings path a symbolic link to /dev/zero.
            ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (settingsFile(), true));
            break;
        case Planted::linkLoop:
            // The link names itself, so resolving it loops.
            ASSERT_EQ (
                ::symlink (settingsFile().getFileName().toRawUTF8(), settingsFile().getFullPathName().toRawUTF8()), 0);
            break;
        }

        // A snapshot of the whole tree; the checks below compare against it after opening alone,
        // and again after changes when the file is refused.
        const auto before = listTree (root);
        // A case counts as refused exactly when its expected scale is the default of 100.
        const auto refused = c.scale == SettingsFile::defaultUIScale;

        {
            const ScopedWatchdog watchdog (c.why);
            const CapturedStdout quiet (std::cerr);
            SettingsFile settings;
            EXPECT_EQ (settings.getIntValue (SettingsFile::uiScaleKey, SettingsFile::defaultUIScale), c.scale) << c.why;
            EXPECT_TRUE (settings.getBoolValue (SettingsFile::firstRunKey, SettingsFile::defaultFirstRun)) << c.why;
            // A valid file holds only uiScale, so more than one key means a refused file's keys
            // were kept.
            EXPECT_LE (settings.getAllProperties().size(), 1) << c.why << ": keys of a refused file were kept";
        }

        EXPECT_EQ (listTree (root), before) << c.why << ": opening and closing without a change wrote something";

        // The changes an editor makes: its first opening, then a size chosen.
        std::string told;
        {
            const ScopedWatchdog watchdog (c.why);
            const CapturedStdout err (std::cerr);
            SettingsFile settings;
            settings.setValue (SettingsFile::firstRunKey, false);
            settings.setValue (SettingsFile::uiScaleKey, 80);
            EXPECT_EQ (settings.getIntValue (SettingsFile::uiScaleKey, SettingsFile::defaultUIScale), 80) << c.why;
            EXPECT_FALSE (settings.getBoolValue (SettingsFile::firstRunKey, SettingsFile::defaultFirstRun)) << c.why;
            told = err.text();
        }

        EXPECT_EQ (folder.getChildFile ("Korvo Pro Standalone.settings").loadFileAsString(), "the user's own") << c.why;

        // For a refused file, even two setValue calls must leave the tree unchanged and must name
        // the path exactly once.
        if (refused)
        {
            EXPECT_EQ (listTree (root), before) << c.why << ": a refused file was replaced";
            EXPECT_EQ (countOf (told, settingsFile().getFullPathName().toStdString()), 1)
                << c.why << ": the user is told once: " << told;
        }
        else
        {
            EXPECT_EQ (readFresh()["uiScale"], "80") << c.why;
            // Only the two settings files and the lock may remain, so any temporary file left from
            // the write would fail this check.
            EXPECT_EQ (entryNames (folder), "Korvo Pro Standalone.settings\nKorvo Pro.settings\n" +
                                                SettingsFile::getLockFileLocation().getFileName())
                << c.why << ": a file was left";
            // An accepted file is written as a plain regular file.
            EXPECT_TRUE (settingsFile().existsAsFile() && !settingsFile().isSymbolicLink()) << c.why;
            EXPECT_EQ (told, "") << c.why;
        }
    }
}

// A value holding bytes that are not UTF-8 reads as host state text does, each bad sequence one
// U+FFFD, in every layout; every other key is kept, and writing the file again and again keeps it
// as the first write left it.
TEST_F (SettingsFixture, BytesThatAreNotUtf8ReadAsTheReplacementCharacterAndEveryOtherKeyIsKept)
{
    // The key "name" and its value are written raw, 10 bytes in all: "name" with its terminator,
    // then "a", two bytes that are not valid UTF-8, "b" and a terminator. The expected value below
    // turns those two bytes into two replacement characters.
    const auto badValue = [] (juce::OutputStream& out)
    {
        out.writeString ("uiScale");
        out.writeString ("150");
        out.write ("name\0a\xc0\xbc"
                   "b\0",
                   10);
        out.writeString ("FirstRun");
        out.writeString ("0");
    };
    // The same three keys with the same bad bytes, in the XML layout.
    const std::string xml = "<PROPERTIES><VALUE name=\"uiScale\" val=\"150\"/><VALUE name=\"name\" val=\"a\xc0\xbc"
                            "b\"/><VALUE name=\"FirstRun\" val=\"0\"/></PROPERTIES>";

    struct Case
    {
        const char* why;
        juce::MemoryBlock contents;
    };
    const Case cases[] = {
        {"the binary layout", binarySettings (Format::binary, 3, badValue)},
        {"the compressed layout", binarySettings (Format::compressed, 3, badValue)},
        {"the XML layout", juce::MemoryBlock (xml.data(), xml.size())},
    };
    const auto replaced = juce::String::fromUTF8 ("a\xef\xbf\xbd\xef\xbf\xbd"
                                                  "b");

    for (const auto& c : cases)
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithData (c.contents.getData(), c.contents.getSize()));

        // Captured for the whole case; it must stay empty, so bad bytes alone give no warning.
        const CapturedStdout quiet (std::cerr);
        juce::MemoryBlock firstWrite;
        {
            SettingsFile settings;
            EXPECT_EQ (settings.getValue ("name"), replaced) << c.why;
            settings.setValue (SettingsFile::uiScaleKey, 120);
            // The first write is read while the instance is still open, so it is the file exactly
            // as setValue left it.
            ASSERT_TRUE (settingsFile().loadFileAsData (firstWrite)) << c.why;
        }

        const auto onDisk = readFresh();
        // All three keys survive the rewrite, not only the one that was changed.
        EXPECT_EQ (onDisk.size(), 3) << c.why;
        EXPECT_EQ (onDisk["uiScale"], "120") << c.why;
        EXPECT_EQ (onDisk["FirstRun"], "0") << c.why;
        EXPECT_EQ (onDisk["name"], replaced) << c.why;

        // Three more openings, each writing 130 and then 120, must end byte for byte where the
        // first write did. So replacement characters are neither doubled nor changed by rewriting.
        for (int opening = 0; opening < 3; ++opening)
        {
            SettingsFile settings;
            settings.setValue (SettingsFile::uiScaleKey, 130);
            settings.setValue (SettingsFile::uiScaleKey, 120);
        }

        juce::MemoryBlock lastWrite;
        ASSERT_TRUE (settingsFile().loadFileAsData (lastWrite)) << c.why;
        EXPECT_TRUE (lastWrite == firstWrite)
            << c.why << ": " << firstWrite.getSize() << " bytes, then " << lastWrite.getSize();
        EXPECT_EQ (quiet.text(), "") << c.why;
        // The next case writes its own file from scratch.
        settingsFile().deleteFile();
    }
}

// The lock is the user's own file beside the settings file. While another process holds it (a host
// that hangs, say) each change returns while it still does, which a wait for the lock could not, and
// is kept; it is written once the lock is free, by the retry or with the next change, and one still
// held back when the copy closes is said to be lost.
TEST_F (SettingsFixture, TheLockBesideTheFileKeepsASecondProcessFromWritingUntilItLetsGo)
{
    enum class Then
    {
        retry,
        nextChange,
        closeWhileHeld
    };

    struct Case
    {
        const char* why;
        Then then;
    };

    const Case cases[] = {
        {"let go, then written with the next change", Then::nextChange},
        {"still held when the copy closes", Then::closeWhileHeld},
        {"let go, then written by the retry without another change", Then::retry},
    };

    // The lock file must sit in the same folder as the settings file.
    const auto lockFile = SettingsFile::getLockFileLocation();
    EXPECT_EQ (lockFile.getParentDirectory(), settingsFile().getParentDirectory());
    const auto path = settingsFile().getFullPathName().toStdString();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // Each case starts with no settings file, so any file that appears was written by this
        // case.
        settingsFile().getParentDirectory().deleteRecursively();
        ASSERT_TRUE (lockFile.getParentDirectory().createDirectory());

        const ScopedWatchdog watchdog (c.why);
        // Declared inside the loop, so its destructor releases the child at the end of each case,
        // even after a failed check.
        LockHolder other;
        // The child creates the lock file and holds it before any SettingsFile is built.
        ASSERT_TRUE (other.take (lockFile)) << "the other process took the lock";

        std::string told;
        {
            const CapturedStdout err (std::cerr);
            // Held by unique_ptr, so it can be destroyed partway through a case.
            auto settings = std::make_unique<SettingsFile>();

            // An editor's first opening, then a size chosen.
            settings->setValue (SettingsFile::firstRunKey, false);
            settings->setValue (SettingsFile::uiScaleKey, 120);
            // Reaching this line means both setValue calls returned while the lock was taken; the
            // lock is still held elsewhere.
            EXPECT_TRUE (isHeldElsewhere (lockFile)) << "the changes returned while the other process held the lock";
            EXPECT_EQ (settings->getIntValue (SettingsFile::uiScaleKey, SettingsFile::defaultUIScale), 120);
            EXPECT_FALSE (settings->getBoolValue (SettingsFile::firstRunKey, SettingsFile::defaultFirstRun));
            // Nothing was written while the other process held the lock.
            EXPECT_FALSE (settingsFile().exists()) << "written while another process held the lock";
            // Nothing is written to the user yet: a held lock may be freed soon.
            EXPECT_EQ (err.text(), "") << "the lock may be free in a moment";

            switch (c.then)
            {
            case Then::retry:
                other.release();
                // No further setValue call follows, so only a retry driven by the message loop can
                // make the file appear.
                EXPECT_TRUE (pumpUntil ([this] { return settingsFile().exists(); })) << "the change was dropped";
                break;
            case Then::nextChange:
                other.release();
                settings->setValue (SettingsFile::uiScaleKey, 130);
                break;
            case Then::closeWhileHeld:
                // The copy is destroyed while the child still holds the lock, so its held-back
                // changes cannot be written.
                settings.reset();
                EXPECT_TRUE (isHeldElsewhere (lockFile)) << "closing returned while the other process held the lock";
                other.release();
                break;
            }

            // A no-op when the copy is already gone; otherwise it closes the copy after its write.
            settings.reset();
            told = err.text();
        }

        const auto onDisk = readFresh();

        if (c.then == Then::closeWhileHeld)
        {
            EXPECT_FALSE (settingsFile().exists());
            // The path is counted with a trailing space, so a longer path that starts with the
            // same text does not count as well. The settings path and the lock path must each be
            // named once.
            EXPECT_EQ (countOf (told, path + " "), 1) << "the user is told once: " << told;
            EXPECT_EQ (countOf (told, lockFile.getFullPathName().toStdString() + " "), 1) << told;
            continue;
        }

        // Whichever way the lock came free, the earlier firstRun change is written along with the
        // last scale.
        EXPECT_EQ (onDisk["uiScale"], c.then == Then::nextChange ? "130" : "120");
        EXPECT_EQ (onDisk["FirstRun"], "0") << "the change held back first";
        EXPECT_EQ (told, "");

        struct stat status;
        ASSERT_EQ (::lstat (lockFile.getFullPathName().toRawUTF8(), &status), 0);
        EXPECT_TRUE (S_ISREG (status.st_mode));
        // The lock file is checked: it is a regular file with mode 0600 and is owned by this user.
        EXPECT_EQ (status.st_mode & 0777, 0600u) << "only its owner may take it";
        EXPECT_EQ (status.st_uid, ::getuid());
    }
}

// Ways to make the lock path unusable. The last three take away write permission; the others put a
// link or a folder where the lock file belongs.
enum class LockPath
{
    linkToAFileElsewhere,
    danglingLink,
    linkToDevNull,
    linkLoop,
    folder,
    readOnlyLock,
    readOnlyFolder,
    readOnlyFolderWithItsLock
};

struct LockCase
{
    const char* why;
    LockPath lockPath;
    // The reason text that must appear, in parentheses, in the single warning line.
    const char* reason; // what the user is told
};

// A lock that cannot be taken, or a folder that cannot be written, is said once with its reason;
// the changes last in memory, nothing on disk changes, and once the user mends it the next change
// writes them all.
void checkSettingsKeptInMemory (const juce::File& root, const juce::File& settingsFile, const LockCase& c)
{
    // Every check below is reported with this case's description.
    SCOPED_TRACE (c.why);
    const auto folder = settingsFile.getParentDirectory();
    const auto lockFile = SettingsFile::getLockFileLocation();
    const auto lockPathText = lockFile.getFullPathName().toStdString();
    // Points into lockPathText, so it stays valid only while that string lives.
    const auto* const lockPath = lockPathText.c_str();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    root.deleteRecursively();
    // A valid file holding 150, so that "nothing on disk changed" has real contents to compare.
    writeScaleAt150 (settingsFile);
    const auto elsewhere = root.getChildFile ("elsewhere");
    // The target for the link case; its contents must never change.
    ASSERT_TRUE (elsewhere.replaceWithText ("someone else's"));

    switch (c.lockPath)
    {
    case LockPath::linkToAFileElsewhere:
        ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), lockPath), 0);
        break;
    case LockPath::danglingLink:
        ASSERT_EQ (::symlink (root.getChildFile ("missing").getFullPathName().toRawUTF8(), lockPath), 0);
        break;
    case LockPath::linkToDevNull:
        ASSERT_EQ (::symlink ("/dev/null", lockPath), 0);
        break;
    case LockPath::linkLoop:
        // A link that names itself, so resolving it loops.
        ASSERT_EQ (::symlink (lockFile.getFileName().toRawUTF8(), lockPath), 0);
        break;
    case LockPath::folder:
        ASSERT_TRUE (lockFile.createDirectory());
        break;
    case LockPath::readOnlyLock:
        ASSERT_TRUE (lockFile.create());
        // The lock exists but cannot be opened for writing.
        ASSERT_EQ (::chmod (lockPath, 0444), 0);
        break;
    // The lock is created first, then falls through to make the folder read-only with the lock
    // already inside it.
    case LockPath::readOnlyFolderWithItsLock:
        ASSERT_TRUE (lockFile.create());
        [[fallthrough]];
    case LockPath::readOnlyFolder:
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
        break;
    }

    const auto before = listTree (root);
    // With the lock already present in a read-only folder, the warning names the settings file; in
    // every other case it names the lock file.
    const auto named = c.lockPath == LockPath::readOnlyFolderWithItsLock ? settingsFile : lockFile;
    const ScopedWatchdog watchdog (c.why);
    const CapturedStdout err (std::cerr);

    // The two changes an editor makes on first opening; both must last in memory.
    SettingsFile settings;
    settings.setValue (SettingsFile::firstRunKey, false);
    settings.setValue (SettingsFile::uiScaleKey, 80);
    EXPECT_EQ (settings.getIntValue (SettingsFile::uiScaleKey, SettingsFile::defaultUIScale), 80);
    EXPECT_FALSE (settings.getBoolValue (SettingsFile::firstRunKey, SettingsFile::defaultFirstRun));
    EXPECT_EQ (listTree (root), before) << "something on disk changed";

    const auto told = err.text();
    // Exactly one warning, one line long, naming the path and giving the reason in parentheses.
    EXPECT_EQ (countOf (told, named.getFullPathName().toStdString() + " "), 1) << "the user is told once: " << told;
    EXPECT_EQ (countOf (told, "\n"), 1) << told;
    EXPECT_EQ (countOf (told, "(" + std::string (c.reason) + ")"), 1) << told;

    // Mended: the next change writes what was kept.
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    // The read-only folder cases are mended by the chmod above alone. The others remove the link,
    // folder or read-only lock; unlink removes a link itself, never its target.
    if (c.lockPath != LockPath::readOnlyFolderWithItsLock && c.lockPath != LockPath::readOnlyFolder)
        ASSERT_TRUE (lockFile.isDirectory() ? lockFile.deleteRecursively() : ::unlink (lockPath) == 0);
    // One further change after mending writes every value held back before it.
    settings.setValue (SettingsFile::uiScaleKey, 90);
    const auto onDisk = SettingsFixture::readFresh();
    EXPECT_EQ (onDisk["uiScale"], "90");
    EXPECT_EQ (onDisk["FirstRun"], "0") << "the change made before it was mended";
    // Writing after mending must add nothing to std::cerr.
    EXPECT_EQ (err.text(), told) << "nothing more to say";
}

TEST_F (SettingsFixture, ALockPathThatCannotBeLockedIsSaidOnceAndTheSettingsLastInMemory)
{
    const LockCase cases[] = {
        {"a link to a file elsewhere", LockPath::linkToAFileElsewhere, "a link"},
        {"a dangling link", LockPath::danglingLink, "a link"},
        {"a link to /dev/null", LockPath::linkToDevNull, "a link"},
        {"a link to itself", LockPath::linkLoop, "a link"},
        {"a folder", LockPath::folder, "a folder"},
    };

    for (const auto& c : cases)
        checkSettingsKeptInMemory (root, settingsFile(), c);
}

TEST_F (SettingsFixture, ALockOrFolderWithoutWritePermissionIsSaidOnceAndTheSettingsLastInMemory)
{
    // The superuser opens and writes whatever the modes say: there would be nothing to refuse.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as the superuser";

    const LockCase cases[] = {
        {"a read-only lock", LockPath::readOnlyLock, "no permission"},
        {"a read-only folder before the first write", LockPath::readOnlyFolder, "no permission"},
        {"a read-only folder that holds the lock", LockPath::readOnlyFolderWithItsLock, "no permission"},
    };

    for (const auto& c : cases)
        checkSettingsKeptInMemory (root, settingsFile(), c);
}

// A write keeps the mode the user gave the file (private, or marked read-only), also behind a link,
// and its owner.
TEST_F (SettingsFixture, AWriteKeepsTheFilesModeAndOwner)
{
    // A file mode paired with whether the settings path is a link to the real file.
    struct Case
    {
        const char* why;
        mode_t mode;
        bool behindALink;
    };

    const Case cases[] = {
        {"a private file", 0600, false},
        {"a file marked read-only", 0444, false},
        {"a file its group may read", 0640, false},
        {"a private file behind a link", 0600, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        root.deleteRecursively();
        // Behind a link, the real file lives in dotfiles and the settings path becomes a link to
        // it.
        const auto file = c.behindALink ? root.getChildFile ("dotfiles/korvo") : settingsFile();
        writeScaleAt150 (file);
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        if (c.behindALink)
            ASSERT_TRUE (file.createSymbolicLink (settingsFile(), true));
        // chmod follows the link, so the mode is set on the real file.
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), c.mode), 0);
        struct stat before;
        ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &before), 0);

        const CapturedStdout quiet (std::cerr);
        {
            SettingsFile settings;
            settings.setValue (SettingsFile::uiScaleKey, 80);
        }
        EXPECT_EQ (readFresh()["uiScale"], "80");
        EXPECT_EQ (quiet.text(), "");

        struct stat after;
        ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &after), 0);
        // A new inode shows the file was replaced as a whole rather than rewritten in place; that
        // is also how a 0444 file can still be written.
        EXPECT_NE (after.st_ino, before.st_ino) << "replaced as a whole";
        // The mask 07777 includes the special bits, so they must match too.
        EXPECT_EQ (after.st_mode & 07777, c.mode);
        EXPECT_EQ (after.st_uid, before.st_uid);
        EXPECT_EQ (after.st_gid, before.st_gid);
    }
}

// A settings file that is a link (a user's dotfiles) is written through it: the file it ends at is
// replaced in its own folder, and the link stays as it was.
TEST_F (SettingsFixture, ALinkedSettingsFileIsWrittenThroughTheLinkWhichStays)
{
    struct Case
    {
        const char* why;
        // Each pair is a link path and the target it points at.
        std::vector<std::pair<const char*, const char*>> links; // made in order: where, to what
        bool targetExists;
    };
    // Paths below the test's root; a target starting with '/' is made absolute.
    const Case cases[] = {
        {"a relative link", {{"config/Tesk Audio/Korvo Pro/Korvo Pro.settings", "../../../dotfiles/korvo"}}, true},
        {"an absolute link", {{"config/Tesk Audio/Korvo Pro/Korvo Pro.settings", "/dotfiles/korvo"}}, true},
        {"a link to a link",
         {{"config/Tesk Audio/Korvo Pro/Korvo Pro.settings", "/dotfiles/current"}, {"dotfiles/current", "korvo"}},
         true},
        {"a link to a file not made yet",
         {{"config/Tesk Audio/Korvo Pro/Korvo Pro.settings", "/dotfiles/korvo"}},
         false},
    };
    // Every case ends at this file, whether directly or through a chain of links.
    const auto target = root.getChildFile ("dotfiles/korvo");

    for (const auto& c : cases)
    {
        // Only config and dotfiles are cleared; root itself is kept.
        root.getChildFile ("config").deleteRecursively();
        root.getChildFile ("dotfiles").deleteRecursively();
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        if (c.targetExists)
        {
            const auto contents = binarySettings (Format::compressed, 1, manyKeys (0));
            ASSERT_TRUE (target.replaceWithData (contents.getData(), contents.getSize()));
        }
        for (const auto& [where, to] : c.links)
        {
            // An absolute target is anchored under root. A relative one stays as written:
            // "../../../dotfiles/korvo" climbs from the settings folder up to root.
            const auto pointsTo =
                to[0] == '/' ? root.getFullPathName() + juce::String::fromUTF8 (to) : juce::String::fromUTF8 (to);
            ASSERT_EQ (::symlink (pointsTo.toRawUTF8(), root.getChildFile (where).getFullPathName().toRawUTF8()), 0);
        }
        // listTree uses lstat, so this records the links themselves, not the files they point at.
        const auto linksBefore = listTree (root.getChildFile ("config"));

        {
            const CapturedStdout quiet (std::cerr);
            SettingsFile settings;
            // A link to a file that does not exist reads as no file, giving the default of 100.
            EXPECT_EQ (settings.getIntValue (SettingsFile::uiScaleKey, SettingsFile::defaultUIScale),
                       c.targetExists ? 150 : 100)
                << c.why;
            settings.setValue (SettingsFile::uiScaleKey, 80);
            EXPECT_EQ (quiet.text(), "") << c.why;
        }

        EXPECT_TRUE (settingsFile().isSymbolicLink()) << c.why << ": the link was replaced";
        // Beyond the links as they were, the only new entry in config is an empty lock file,
        // listed last after sorting.
        EXPECT_EQ (listTree (root.getChildFile ("config")),
                   linksBefore + "\n" +
                       SettingsFile::getLockFileLocation().getRelativePathFrom (root.getChildFile ("config")) + ": " +
                       juce::MemoryBlock().toBase64Encoding())
            << c.why << ": the link changed";
        // The target is written as a plain file in its own folder.
        EXPECT_TRUE (target.existsAsFile() && !target.isSymbolicLink()) << c.why;
        EXPECT_EQ (readFresh()["uiScale"], "80") << c.why;
        // The dotfiles folder holds only the target, plus the middle link in the link-to-a-link
        // case, so no temporary file was left beside it.
        EXPECT_EQ (entryNames (target.getParentDirectory()), c.links.size() > 1 ? "current\nkorvo" : "korvo")
            << c.why << ": a file was left";
    }
}

} // namespace settings_file_tests
