#include "framework/SettingsFile.h"

#include "dsp/AsyncCalls.h"
#include "framework/FileAccess.h"
#include "framework/PlatformFolders.h"
#include "framework/XmlInput.h"

#include <cerrno>
#include <iostream>
#include <sys/stat.h>
#include <utility>

namespace
{
const juce::String productName{"Korvo Pro"};
constexpr int lockTimeoutMs = 1000;

// The library's properties file formats, which earlier builds wrote and older ones still read.
constexpr auto magicNumber = static_cast<int> (juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'));
constexpr auto magicNumberCompressed = static_cast<int> (juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
constexpr int compressionLevel = 9;
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";
const char* const unknownLayout = "not a settings file this plug-in reads";

/** One lock per loaded bundle over one lock file for every product. It excludes other processes;
    inside one host process the copies all write on the message thread. */
juce::InterProcessLock& settingsProcessLock()
{
    static juce::InterProcessLock lock ("TeskAudio_KorvoPro_settings.lock");
    return lock;
}

bool sameEntry (const juce::StringPairArray& a, const juce::StringPairArray& b, const juce::String& key)
{
    const auto inA = a.containsKey (key);
    return inA == b.containsKey (key) && (!inA || a[key] == b[key]);
}

/** Inflates at most `limit` bytes; false when the stream holds more. Data that is not a gzip stream
    inflates to nothing, as the library reads it. */
bool inflate (const void* data, size_t size, juce::int64 limit, juce::MemoryBlock& inflated)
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
            return false;

        out.write (buffer, static_cast<size_t> (got));
    }

    out.flush();
    return true;
}

/** The count, then each key and value as zero-terminated UTF-8, as the library writes them. */
std::optional<juce::StringPairArray> readBinary (const void* data, size_t size, juce::String& refusal)
{
    juce::MemoryInputStream in (data, size, false);
    auto count = in.readInt();

    if (count < 0 || count > SettingsFile::maxKeys)
    {
        refusal = count < 0 ? juce::String (unknownLayout)
                            : "more than " + juce::String (SettingsFile::maxKeys) + " settings";
        return std::nullopt;
    }

    juce::StringPairArray values (false);
    while (--count >= 0 && !in.isExhausted())
    {
        const auto key = in.readString();
        const auto value = in.readString();

        if (key.isNotEmpty())
            values.set (key, value);
    }

    return values;
}

std::optional<juce::StringPairArray> readXml (juce::MemoryBlock& contents, juce::String& refusal)
{
    // Zero padded: the UTF-8 decoder reads a few bytes past a truncated character.
    const auto size = contents.getSize();
    contents.ensureSize (size + 4, true);

    juce::String error;
    const auto xml = XmlInput::parseDocument (
        juce::String::createStringFromData (contents.getData(), static_cast<int> (size)), error);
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
        if (!inflate (juce::addBytesToPointer (contents.getData(), magicBytes), size - magicBytes, maxFileBytes,
                      inflated))
        {
            refusal = "file too large";
            return std::nullopt;
        }

        return readBinary (inflated.getData(), inflated.getSize(), refusal);
    }

    if (magic == magicNumber)
        return readBinary (juce::addBytesToPointer (contents.getData(), magicBytes), size - magicBytes, refusal);

    return readXml (contents, refusal);
}

void SettingsFile::reportRefusal (const juce::String& refusal)
{
    if (std::exchange (refusalReported, true))
        return;

    std::cerr << "The settings file " << file.getFullPathName().toRawUTF8() << " was not read (" << refusal.toRawUTF8()
              << ") and is left as it is: settings changed now last until the plug-in is closed." << std::endl;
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
    clearSingletonInstance();
    saveMerged();
}

void SettingsFile::propertyChanged()
{
    {
        const juce::ScopedLock sl (getLock());
        needsWriting = true;
    }

    saveMerged();
    kwfx::sendChangeMessage (*this);
}

bool SettingsFile::saveMerged()
{
    const juce::ScopedLock sl (getLock());

    if (!needsWriting)
        return true;

    auto& processLock = settingsProcessLock();

    if (!processLock.enter (lockTimeoutMs))
        return false;

    // A file that is refused may hold what the user wants back: it is never replaced.
    juce::String refusal;
    const auto onDisk = read (file, refusal);
    if (!onDisk)
    {
        processLock.exit();
        reportRefusal (refusal);
        return false;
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

    const auto saved = write();

    if (saved)
    {
        lastSynced = ours;
        needsWriting = false;
    }

    processLock.exit();
    return saved;
}

bool SettingsFile::write()
{
    if (!file.getParentDirectory().createDirectory())
        return false;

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

    return FileAccess::replaceAtomically (file, out.getData(), out.getDataSize());
}
