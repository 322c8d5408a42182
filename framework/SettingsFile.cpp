#include "framework/SettingsFile.h"

#include "dsp/AsyncCalls.h"
#include "framework/PlatformFolders.h"

namespace
{
const juce::String productName{"Korvo Pro"};
constexpr int lockTimeoutMs = 1000;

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
} // namespace

JUCE_IMPLEMENT_SINGLETON (SettingsFile)

juce::PropertiesFile::Options SettingsFile::getSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = productName;
    options.filenameSuffix = ".settings";
    options.folderName = "Tesk Audio/" + productName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 0;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    options.processLock = &settingsProcessLock();
    return options;
}

juce::File SettingsFile::getSettingsFileLocation()
{
    return PlatformFolders::getUserSettingsFolder (productName).getChildFile (productName + ".settings");
}

SettingsFile::SettingsFile() : juce::PropertiesFile (getSettingsFileLocation(), getSettingsOptions())
{
    const juce::ScopedLock sl (getLock());
    lastSynced = getAllProperties();
}

SettingsFile::~SettingsFile()
{
    clearSingletonInstance();

    // Before the base class's own save, which would write this copy without merging.
    saveMerged();
}

void SettingsFile::propertyChanged()
{
    setNeedsToBeSaved (true);
    saveMerged();
    kwfx::sendChangeMessage (*this);
}

bool SettingsFile::saveMerged()
{
    const juce::ScopedLock sl (getLock());

    if (!needsToBeSaved())
        return true;

    auto& processLock = settingsProcessLock();

    if (!processLock.enter (lockTimeoutMs))
        return false;

    auto readOptions = getSettingsOptions();
    readOptions.processLock = nullptr; // held already
    readOptions.doNotSave = true;
    const auto onDisk = juce::PropertiesFile (getFile(), readOptions).getAllProperties();

    auto& ours = getAllProperties();

    for (const auto& key : onDisk.getAllKeys())
    {
        // Taken from the file only where this copy has not changed the key since it last synced.
        if (sameEntry (ours, lastSynced, key))
        {
            ours.set (key, onDisk[key]);
            lastSynced.set (key, onDisk[key]);
        }
    }

    const auto saved = save();

    if (saved)
        lastSynced = ours;

    processLock.exit();
    return saved;
}
