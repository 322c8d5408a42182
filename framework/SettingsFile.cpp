#include "framework/SettingsFile.h"

#include "bridge/ValidUtf8.h"
#include "dsp/AsyncCalls.h"
#include "framework/FileAccess.h"
#include "framework/PlatformFolders.h"
#include "framework/XmlInput.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
const juce::String productName{"Korvo Pro"};

// How long the message thread waits for another process's write to end; a lock held longer is tried
// again on a timer.
constexpr int lockWaitMs = 2;
constexpr int retryIntervalMs = 1000;

// The library's properties file formats, which earlier builds wrote and older ones still read.
constexpr auto magicNumber = static_cast<int> (juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'));
constexpr auto magicNumberCompressed = static_cast<int> (juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
constexpr int compressionLevel = 9;
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";
const char* const unknownLayout = "not a settings file this plug-in reads";
const char* const keptInMemory = "settings changed now last until the plug-in is closed.";

juce::String reasonOf (int error)
{
    switch (error)
    {
    case ELOOP:
        return "a link";
    case EISDIR:
        return "a folder";
    case EACCES:
    case EPERM:
        return "no permission";
    default:
        return std::strerror (error);
    }
}

/** An exclusive lock that every process of the settings' owner takes on one lock file beside the
    settings file, a file of their own that no other user can hold or replace. The settings file
    itself cannot carry the lock: each write renames a new file over it. Inside one host process
    the copies all write on the message thread. */
class ScopedSettingsLock
{
public:
    explicit ScopedSettingsLock (const juce::File& lockFile)
        : fd (::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600))
    {
        if (fd < 0)
        {
            refusal = reasonOf (errno);
            return;
        }

        // Polled for a moment only: another process that hangs while it holds the lock must not
        // hang this one's message thread.
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (lockWaitMs);

        while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            const auto error = errno;
            if (error != EWOULDBLOCK && error != EINTR)
                refusal = reasonOf (error);
            else if (juce::Time::getMillisecondCounter() >= deadline)
                busy = true;
            else
            {
                juce::Thread::sleep (1);
                continue;
            }

            ::close (std::exchange (fd, -1));
            return;
        }
    }

    ~ScopedSettingsLock()
    {
        if (fd >= 0)
            ::close (fd); // releases the lock
    }

    bool isHeld() const noexcept { return fd >= 0; }

    /** Another process holds it. */
    bool isBusy() const noexcept { return busy; }

    /** Why it cannot be taken at all; empty when it is held or busy. */
    const juce::String& getRefusal() const noexcept { return refusal; }

private:
    int fd;
    bool busy = false;
    juce::String refusal;

    JUCE_DECLARE_NON_COPYABLE (ScopedSettingsLock)
};

/** Where a write of the settings lands: through a link at the file's name (a user's dotfile
    arrangement) to the file it ends at, so that the link survives the write; the name itself when
    it is no link. Nothing when the links go round in a loop or name a path that is not UTF-8. */
std::optional<juce::File> writeTarget (const juce::File& file)
{
    constexpr int maxLinks = 40; // the kernel's own limit
    auto target = file;

    for (int i = 0; i <= maxLinks; ++i)
    {
        char link[PATH_MAX];
        const auto length = ::readlink (target.getFullPathName().toRawUTF8(), link, sizeof (link));

        if (length < 0)
            return errno == EINVAL || errno == ENOENT ? std::optional (target) : std::nullopt;

        if (static_cast<size_t> (length) >= sizeof (link))
            return std::nullopt;

        const auto path = juce::String::fromUTF8 (link, static_cast<int> (length));
        if (withValidUtf8 (path) != path || path.isEmpty())
            return std::nullopt;

        target = path.startsWithChar ('/') ? juce::File (path) : target.getParentDirectory().getChildFile (path);
    }

    return std::nullopt;
}

juce::File lockFileBeside (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (productName + ".settings.lock");
}

bool sameEntry (const juce::StringPairArray& a, const juce::StringPairArray& b, const juce::String& key)
{
    const auto inA = a.containsKey (key);
    return inA == b.containsKey (key) && (!inA || a[key] == b[key]);
}

/** The checksum the library's compressed stream ends with (zlib's Adler-32, RFC 1950). */
juce::uint32 adler32 (const void* data, size_t size)
{
    constexpr juce::uint32 modulus = 65521;
    juce::uint32 a = 1, b = 0;

    for (size_t i = 0; i < size; ++i)
    {
        a = (a + static_cast<const juce::uint8*> (data)[i]) % modulus;
        b = (b + a) % modulus;
    }

    return (b << 16) | a;
}

enum class Inflated
{
    whole,
    tooLarge,
    broken
};

/** Inflates at most `limit` bytes. The library's reader gives what it inflated before a stream
    breaks off or goes wrong, and nothing for bytes that are no stream at all: a stream counts as
    whole only when it ends in the checksum of what it inflated to. */
Inflated inflate (const void* data, size_t size, juce::int64 limit, juce::MemoryBlock& inflated)
{
    juce::MemoryInputStream compressed (data, size, false);
    juce::GZIPDecompressorInputStream gzip (compressed);
    juce::MemoryOutputStream out (inflated, false);
    char buffer[16384];

    for (;;)
    {
        const auto got = gzip.read (buffer, sizeof (buffer));
        if (got <= 0)
            break;

        if (static_cast<juce::int64> (out.getDataSize()) + got > limit)
            return Inflated::tooLarge;

        out.write (buffer, static_cast<size_t> (got));
    }

    out.flush();

    constexpr size_t checksumBytes = 4;
    if (size < checksumBytes || juce::ByteOrder::bigEndianInt (juce::addBytesToPointer (data, size - checksumBytes)) !=
                                    adler32 (inflated.getData(), inflated.getSize()))
        return Inflated::broken;

    return Inflated::whole;
}

/** The count, then each key and value as zero-terminated UTF-8, as the library writes them. Text is
    read as host states' is (withValidUtf8). A file that ends before its last value does is cut:
    what it would give is not what was saved. */
std::optional<juce::StringPairArray> readBinary (const void* data, size_t size, juce::String& refusal)
{
    constexpr size_t countBytes = 4;
    auto count = size >= countBytes ? static_cast<int> (juce::ByteOrder::littleEndianInt (data)) : -1;

    if (count < 0 || count > SettingsFile::maxKeys)
    {
        refusal = count < 0 ? juce::String (unknownLayout)
                            : "more than " + juce::String (SettingsFile::maxKeys) + " settings";
        return std::nullopt;
    }

    auto* next = static_cast<const char*> (data) + countBytes;
    auto* const end = static_cast<const char*> (data) + size;

    const auto readText = [&] (juce::String& text)
    {
        auto* nul = static_cast<const char*> (std::memchr (next, 0, static_cast<size_t> (end - next)));
        if (nul == nullptr)
            return false;

        text = withValidUtf8 (juce::String::fromUTF8 (next, static_cast<int> (nul - next)));
        next = nul + 1;
        return true;
    };

    juce::StringPairArray values (false);
    juce::String key, value;

    while (--count >= 0)
    {
        if (!readText (key) || !readText (value))
        {
            refusal = "cut short";
            return std::nullopt;
        }

        if (key.isNotEmpty())
            values.set (key, value);
    }

    return values;
}

std::optional<juce::StringPairArray> readXml (juce::MemoryBlock& contents, juce::String& refusal)
{
    // Read through the host states' door: its bytes as UTF-8, each broken sequence the replacement
    // character, a byte order mark skipped. (A String made from the bytes first would already have
    // read an overlong sequence as the character it spells.)
    juce::String error;
    const auto xml = XmlInput::parseBytes (contents.getData(), contents.getSize(), error);
    if (xml == nullptr || !xml->hasTagName (fileTag) || xml->getNumChildElements() > SettingsFile::maxKeys)
    {
        refusal = unknownLayout;
        return std::nullopt;
    }

    juce::StringPairArray values (false);
    for (auto* element : xml->getChildWithTagNameIterator (valueTag))
    {
        const auto name = element->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;

        // A value that was itself XML is stored as its element, as the library does.
        auto* inner = element->getFirstChildElement();
        values.set (name, inner != nullptr
                              ? inner->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : element->getStringAttribute (valueAttribute));
    }

    return values;
}
} // namespace

JUCE_IMPLEMENT_SINGLETON (SettingsFile)

juce::File SettingsFile::getSettingsFileLocation()
{
    // None, never read nor written, where the settings folder is unavailable.
    const auto folder = PlatformFolders::getUserSettingsFolder (productName);
    return folder == juce::File() ? juce::File() : folder.getChildFile (productName + ".settings");
}

juce::File SettingsFile::getLockFileLocation() { return lockFileBeside (getSettingsFileLocation()); }

std::optional<juce::StringPairArray> SettingsFile::read (const juce::File& settingsFile, juce::String& refusal)
{
    // A missing file (or a dangling link) is no settings yet; anything else must pass, a link
    // that goes round in a loop included.
    struct stat status;
    if (::stat (settingsFile.getFullPathName().toRawUTF8(), &status) != 0 && errno == ENOENT)
        return juce::StringPairArray (false);

    juce::MemoryBlock contents;
    if (!FileAccess::readRegularFile (settingsFile, maxFileBytes, contents, refusal))
        return std::nullopt;

    const auto size = contents.getSize();

    constexpr size_t magicBytes = 4;
    const auto magic =
        size >= magicBytes ? static_cast<int> (juce::ByteOrder::littleEndianInt (contents.getData())) : 0;

    if (magic == magicNumberCompressed)
    {
        juce::MemoryBlock inflated;
        switch (inflate (juce::addBytesToPointer (contents.getData(), magicBytes), size - magicBytes, maxFileBytes,
                         inflated))
        {
        case Inflated::whole:
            break;
        case Inflated::tooLarge:
            refusal = "file too large";
            return std::nullopt;
        case Inflated::broken:
            refusal = "compressed contents that do not inflate whole";
            return std::nullopt;
        }

        return readBinary (inflated.getData(), inflated.getSize(), refusal);
    }

    if (magic == magicNumber)
        return readBinary (juce::addBytesToPointer (contents.getData(), magicBytes), size - magicBytes, refusal);

    return readXml (contents, refusal);
}

void SettingsFile::tellOnce (const juce::String& message)
{
    if (!std::exchange (told, true))
        std::cerr << message.toRawUTF8() << std::endl;
}

void SettingsFile::reportRefusal (const juce::String& refusal)
{
    tellOnce ("The settings file " + file.getFullPathName() + " was not read (" + refusal +
              ") and is left as it is: " + keptInMemory);
}

SettingsFile::SettingsFile() : juce::PropertySet (false), file (getSettingsFileLocation())
{
    const juce::ScopedLock sl (getLock());

    juce::String refusal;
    if (const auto onDisk = read (file, refusal))
        getAllProperties().addArray (*onDisk);
    else
        reportRefusal (refusal);

    lastSynced = getAllProperties();
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    clearSingletonInstance();

    if (saveMerged() == Saved::lockBusy)
        tellOnce ("The settings file " + file.getFullPathName() + " was not written (its lock " +
                  lockFileBeside (file).getFullPathName() +
                  " is held by another process): settings changed since it was last written are lost.");
}

void SettingsFile::propertyChanged()
{
    {
        const juce::ScopedLock sl (getLock());
        needsWriting = true;
    }

    saveOrRetry();
    kwfx::sendChangeMessage (*this);
}

void SettingsFile::timerCallback() { saveOrRetry(); }

void SettingsFile::saveOrRetry()
{
    if (saveMerged() != Saved::lockBusy)
        stopTimer();
    else if (!isTimerRunning())
        startTimer (retryIntervalMs);
}

SettingsFile::Saved SettingsFile::saveMerged()
{
    const juce::ScopedLock sl (getLock());

    if (!needsWriting)
        return Saved::yes;

    // A file that is refused may hold what the user wants back: it is never replaced, and nothing
    // is made beside it. Read again under the lock, where what other processes wrote counts.
    juce::String refusal;
    if (!read (file, refusal))
    {
        reportRefusal (refusal);
        return Saved::no;
    }

    const auto cannotWrite = [this] (const juce::String& reason)
    {
        tellOnce ("The settings file " + file.getFullPathName() + " cannot be written (" + reason +
                  "): " + keptInMemory);
        return Saved::no;
    };

    if (!file.getParentDirectory().createDirectory())
        return cannotWrite ("its folder cannot be made");

    const auto lockFile = lockFileBeside (file);
    const ScopedSettingsLock processLock (lockFile);
    if (processLock.isBusy())
        return Saved::lockBusy;

    if (!processLock.isHeld())
    {
        tellOnce ("The settings lock " + lockFile.getFullPathName() + " cannot be taken (" + processLock.getRefusal() +
                  "): " + keptInMemory);
        return Saved::no;
    }

    const auto onDisk = read (file, refusal);
    if (!onDisk)
    {
        reportRefusal (refusal);
        return Saved::no;
    }

    auto& ours = getAllProperties();

    for (const auto& key : onDisk->getAllKeys())
    {
        // Taken from the file only where this copy has not changed the key since it last synced.
        if (sameEntry (ours, lastSynced, key))
        {
            ours.set (key, (*onDisk)[key]);
            lastSynced.set (key, (*onDisk)[key]);
        }
    }

    juce::String failure;
    if (!write (failure))
        return cannotWrite (failure);

    lastSynced = ours;
    needsWriting = false;
    told = false;
    return Saved::yes;
}

bool SettingsFile::write (juce::String& failure)
{
    const auto target = writeTarget (file);
    if (!target)
    {
        failure = "a link that leads nowhere it can be written";
        return false;
    }

    const auto& values = getAllProperties();
    juce::MemoryOutputStream out;
    out.writeInt (magicNumberCompressed);

    {
        juce::GZIPCompressorOutputStream zipped (out, compressionLevel);
        zipped.writeInt (values.size());

        for (int i = 0; i < values.size(); ++i)
        {
            zipped.writeString (values.getAllKeys()[i]);
            zipped.writeString (values.getAllValues()[i]);
        }
    }

    if (FileAccess::replaceAtomically (*target, out.getData(), out.getDataSize()))
        return true;

    failure = reasonOf (errno);
    return false;
}
