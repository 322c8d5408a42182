#include "framework/PresetManager.h"

#include "dsp/AsyncCalls.h"
#include "framework/DulpAudioProcessor.h"
#include "framework/PlatformFolders.h"

#include <glib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iostream>

const juce::String PresetManager::builtInGroup ("Factory Presets");
const juce::String PresetManager::userGroup ("User Presets");
const juce::String PresetManager::defaultPresetName ("Default");
const juce::String PresetManager::fileExtension (".Dulppr");

namespace
{
/** A parameter counts as moved when it leaves its saved value by more than this (normalised). */
constexpr float modifiedTolerance = 0.00001f;

int kindOf (const PresetInfo& info) { return info.isBuiltIn ? 0 : (info.isUserPreset ? 1 : 2); }

/** Built-in, then user, then factory presets; within a kind by group, then name, in natural order
    ignoring case. */
int comparePresets (const PresetInfo& a, const PresetInfo& b)
{
    if (const auto kinds = kindOf (a) - kindOf (b); kinds != 0)
        return kinds;

    if (const auto groups = a.group.compareNatural (b.group, false); groups != 0)
        return groups;

    return a.name.compareNatural (b.name, false);
}

PresetInfo builtInDefault()
{
    PresetInfo info;
    info.id = PresetManager::builtInPresetId;
    info.group = PresetManager::builtInGroup;
    info.name = PresetManager::defaultPresetName;
    info.isBuiltIn = true;
    return info;
}

/** Writes through a temporary file in the same folder that then replaces the target in one rename,
    so a preset file is never left half-written. The temporary name is short, so any name that fits
    as a preset file fits, and does not end in the preset extension, so a scan never lists it. */
bool writeFileAtomically (const juce::File& target, const juce::String& text)
{
    const auto temporary = target.getParentDirectory().getNonexistentChildFile (".preset", ".saving", false);
    bool written = false;
    {
        juce::FileOutputStream out (temporary);
        if (out.openedOk())
        {
            written = out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    if (written && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    temporary.deleteFile();
    return false;
}

void removePresetElements (juce::XmlElement& xml)
{
    for (auto* child = xml.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->getTagName().equalsIgnoreCase ("PRESET"))
            xml.removeChildElement (child, true);
        child = next;
    }
}
} // namespace

//==============================================================================
PresetManager::PresetManager (DulpAudioProcessor& p) : processor (p), pluginName (p.getName())
{
    // Created now, so the first posted notification (possibly from the audio thread) never allocates it.
    masterReference.getSharedPointer (this);

    presets.add (builtInDefault());

    numSavedValues = processor.getParameters().size();
    savedValues = std::make_unique<std::atomic<float>[]> (static_cast<size_t> (numSavedValues));
    for (int i = 0; i < numSavedValues; ++i)
        savedValues[static_cast<size_t> (i)] = 0.0f;

    juce::File userFolder;
    try
    {
        userFolder = getUserPresetDir (pluginName);
    }
    catch (const PresetException&)
    {
        // The plug-in runs without a user folder; saving reports the failure to the user.
        userFolder = userPresetDirPath (pluginName);
    }

    if (auto* watcher = PresetDirectoryWatcher::getInstance())
    {
        watcher->watchFolders (getLibraryPresetDir (pluginName), userFolder);
        watcher->update();

        const juce::ScopedLock sl (watcher->getLock());
        watcher->addListener (this);
        onDirectoryChanged (watcher->getKnownFiles(), {});
    }

    currentPreset = presets.getFirst();
    modified = false;
    recordSavedValues();

    processor.addListener (this);
}

PresetManager::~PresetManager()
{
    processor.removeListener (this);

    // Not created just to unregister: at shutdown the watcher may already be gone.
    if (auto* watcher = PresetDirectoryWatcher::getInstanceWithoutCreating())
    {
        const juce::ScopedLock sl (watcher->getLock());
        watcher->removeListener (this);
    }

    masterReference.clear();
}

//==============================================================================
void PresetManager::addListener (PresetChangeListener* listener) { listeners.add (listener); }

void PresetManager::removeListener (PresetChangeListener* listener) { listeners.remove (listener); }

juce::Array<PresetInfo> PresetManager::getPresets() const
{
    const juce::ScopedLock sl (presetsLock);
    return presets;
}

PresetInfo PresetManager::getCurrentPreset() const
{
    const juce::ScopedLock sl (presetsLock);
    return currentPreset;
}

PresetInfo PresetManager::findPreset (const juce::String& group, const juce::String& name) const
{
    const juce::ScopedLock sl (presetsLock);

    const auto normalised = normalisedName (name);

    for (const auto& info : presets)
        if ((group.isEmpty() || group.equalsIgnoreCase (info.group)) &&
            normalised.equalsIgnoreCase (normalisedName (info.name)))
            return info;

    return {};
}

PresetInfo PresetManager::findPreset (int id) const
{
    const juce::ScopedLock sl (presetsLock);

    for (const auto& info : presets)
        if (info.id == id)
            return info;

    return {};
}

//==============================================================================
juce::File PresetManager::getLibraryPresetDir (const juce::String& productName)
{
    return PlatformFolders::getMachineDataFolder (productName);
}

juce::File PresetManager::userPresetDirPath (const juce::String& productName)
{
    return PlatformFolders::getUserDataFolder (productName).getChildFile (userGroup);
}

juce::File PresetManager::getUserPresetDir (const juce::String& productName)
{
    const auto folder = userPresetDirPath (productName);

    if (!folder.exists())
        if (const auto result = folder.createDirectory(); result.failed())
            throw PresetException ("Failed to create preset directory '" + folder.getFullPathName() +
                                   "' : " + result.getErrorMessage());

    return folder;
}

void PresetManager::printFileOperation (const char* operation, const juce::String& path)
{
    std::cout << operation << ' ' << path.toRawUTF8() << std::endl;
}

namespace
{
/** Characters a name shows nothing of, or that turn the direction of the text around them, so that
    a name would pass for another: C0 and C1 controls and DEL, the soft hyphen, the Arabic letter
    mark, the Mongolian vowel separator, zero-width spaces and joiners, direction marks, embeddings,
    overrides and isolates, line and paragraph separators, invisible operators, the byte order mark
    and the interlinear annotation marks. */
bool isDeceptiveCharacter (juce::juce_wchar c)
{
    constexpr juce::juce_wchar ranges[][2] = {
        {0x0000, 0x001f}, {0x007f, 0x009f}, {0x00ad, 0x00ad}, {0x061c, 0x061c}, {0x180e, 0x180e},
        {0x200b, 0x200f}, {0x2028, 0x202e}, {0x2060, 0x2069}, {0xfeff, 0xfeff}, {0xfff9, 0xfffb},
    };

    return std::any_of (std::begin (ranges), std::end (ranges),
                        [c] (const auto& range) { return c >= range[0] && c <= range[1]; });
}
} // namespace

bool PresetManager::isValidPresetName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.startsWithChar ('~'))
        return false;

    for (auto c : name)
        if (c == '/' || c == '\\' || isDeceptiveCharacter (c))
            return false;

    return normalisedName (name + fileExtension).getNumBytesAsUTF8() <= static_cast<size_t> (maxFileNameBytes);
}

juce::String PresetManager::normalisedName (const juce::String& name)
{
    // Plain ASCII is its own normal form; the rest goes through GLib's normaliser, present wherever
    // a Linux host runs.
    if (name.toRawUTF8() == nullptr || juce::CharPointer_ASCII::isValidString (name.toRawUTF8(), INT_MAX))
        return name;

    auto* composed = g_utf8_normalize (name.toRawUTF8(), -1, G_NORMALIZE_NFC);
    if (composed == nullptr)
        return name;

    auto result = juce::String::fromUTF8 (composed);
    g_free (composed);
    return result;
}

juce::File PresetManager::getUserPresetPath (const juce::String& productName, const juce::String& presetName)
{
    if (!isValidPresetName (presetName))
        throw PresetException ("Invalid preset name '" + presetName + "'");

    return getUserPresetDir (productName).getChildFile (normalisedName (presetName) + fileExtension);
}

//==============================================================================
void PresetManager::savePreset (const juce::String& requestedName)
{
    const auto defaultFile = getUserPresetPath (pluginName, requestedName);
    const auto userFolder = defaultFile.getParentDirectory();
    const auto name = normalisedName (requestedName);

    // An existing user preset of that name, exactly or else ignoring case, is overwritten in place,
    // as a file system that ignores case would do; no second file differing only in case appears.
    // Names compare in their normalised form, so no second file that looks the same appears either.
    PresetInfo existing;
    {
        const juce::ScopedLock sl (presetsLock);

        for (const auto& info : presets)
            if (info.isUserPreset && info.group == userGroup && normalisedName (info.name) == name)
            {
                existing = info;
                break;
            }

        if (existing.id == 0)
            for (const auto& info : presets)
                if (info.isUserPreset && info.group.equalsIgnoreCase (userGroup) &&
                    normalisedName (info.name).equalsIgnoreCase (name))
                {
                    existing = info;
                    break;
                }
    }

    const auto file = existing.id != 0 ? juce::File (existing.filePath) : defaultFile;
    const auto path = file.getFullPathName();

    // Links resolved: a folder inside the user folder may lead elsewhere.
    if (!PresetDirectoryWatcher::isInsideFolder (file, userFolder))
        throw PresetException ("Couldn't write to file '" + path + "'");

    printFileOperation ("Saving", path);

    auto xml = processor.getStateXml (DulpAudioProcessor::presetFile);
    if (xml == nullptr)
        throw PresetException ("Couldn't write to file '" + path + "'");

    removePresetElements (*xml);

    if (!writeFileAtomically (file, xml->toString()))
        throw PresetException ("Couldn't write to file '" + path + "'");

    if (existing.id == 0)
    {
        {
            const juce::ScopedLock sl (presetsLock);
            existing.id = nextPresetId++;
            existing.group = userGroup;
            existing.isUserPreset = true;
            existing.name = name;
            existing.isBuiltIn = false;
            existing.filePath = path;
            insertSorted (existing);
        }
        notifyListChanged();
    }

    makeCurrent (existing, false);
    notifyPresetChanged();
}

void PresetManager::setCurrentPresetWithoutChangingParameters (int id, bool isModified)
{
    const auto info = findPreset (id);
    if (info.id == 0)
        throw PresetException ("Invalid preset id");

    makeCurrent (info, isModified);
    notifyPresetChangedFromAnyThread();
}

void PresetManager::deleteUserPreset (int id)
{
    const auto info = findPreset (id);
    if (info.id == 0)
        throw PresetException ("Invalid preset id");

    const juce::File file (info.filePath);

    if (!info.isUserPreset || info.isBuiltIn ||
        !PresetDirectoryWatcher::isInsideFolder (file, userPresetDirPath (pluginName)))
        throw PresetException ("Couldn't delete file '" + info.filePath + "'");

    if (file.existsAsFile())
    {
        printFileOperation ("Deleting", info.filePath);
        if (!file.deleteFile())
            throw PresetException ("Couldn't delete file '" + info.filePath + "'");
    }

    if (auto* watcher = PresetDirectoryWatcher::getInstance())
        watcher->update();
}

//==============================================================================
void PresetManager::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    if (loadingPreset.load() || modified.load())
        return;

    if (!processor.isParameterIncludedInPreset (parameterIndex))
        return;

    const auto saved = juce::isPositiveAndBelow (parameterIndex, numSavedValues)
                           ? savedValues[static_cast<size_t> (parameterIndex)].load()
                           : 0.0f;

    if (std::abs (newValue - saved) > modifiedTolerance && !modified.exchange (true))
    {
        // Another thread may be the audio thread: it only raises a flag for the timer to deliver.
        if (juce::MessageManager::existsAndIsCurrentThread())
            callAsyncSafe (this, [this] { notifyModifiedState(); });
        else
            modifiedNotificationDue = true;
    }
}

void PresetManager::deliverPendingNotifications()
{
    if (modifiedNotificationDue.exchange (false))
        notifyModifiedState();
}

void PresetManager::notifyModifiedState()
{
    // Reads the flag when it runs: a selection in between may have cleared it again.
    const auto isNowModified = modified.load();
    listeners.call ([isNowModified] (PresetChangeListener& l) { l.onPresetModifiedStateChanged (isNowModified); });
}

void PresetManager::onDirectoryChanged (const juce::Array<juce::File>& added, const juce::Array<juce::File>& removed)
{
    const auto factoryFolder = getLibraryPresetDir (pluginName);
    const auto userFolder = userPresetDirPath (pluginName);
    bool changed = false;

    {
        const juce::ScopedLock sl (presetsLock);

        // Paths compare exactly: two files whose names differ only in case are two presets here.
        if (!removed.isEmpty())
        {
            for (auto* list : {&presets, &hiddenPresets})
                for (int i = list->size(); --i >= 0;)
                {
                    const auto& info = list->getReference (i);
                    if (info.isBuiltIn)
                        continue;

                    for (const auto& file : removed)
                        if (info.filePath == file.getFullPathName())
                        {
                            list->remove (i);
                            break;
                        }
                }

            // A file whose look-alike went away takes its place.
            for (int i = 0; i < hiddenPresets.size();)
            {
                if (isShownUnderAnotherFile (hiddenPresets.getReference (i)))
                {
                    ++i;
                    continue;
                }

                insertSorted (hiddenPresets.getReference (i));
                hiddenPresets.remove (i);
            }

            changed = true;
        }

        for (const auto& file : added)
        {
            const auto path = file.getFullPathName();
            const auto isPath = [&path] (const PresetInfo& info) { return info.id != 0 && info.filePath == path; };

            if (std::any_of (presets.begin(), presets.end(), isPath) ||
                std::any_of (hiddenPresets.begin(), hiddenPresets.end(), isPath))
                continue;

            PresetInfo info;
            info.name = file.getFileNameWithoutExtension();
            info.filePath = path;

            if (file.isAChildOf (factoryFolder))
            {
                info.group = file.getParentDirectory().getRelativePathFrom (factoryFolder);
            }
            else if (file.isAChildOf (userFolder))
            {
                info.isUserPreset = true;
                info.group = userGroup;
            }
            else
            {
                // Another product's folders, watched by the same process (only in a test program).
                continue;
            }

            info.id = nextPresetId++;

            if (isShownUnderAnotherFile (info))
            {
                hiddenPresets.add (info);
                continue;
            }

            insertSorted (info);
            changed = true;
        }
    }

    if (changed)
        notifyListChanged();
}

bool PresetManager::isShownUnderAnotherFile (const PresetInfo& info) const
{
    const auto name = normalisedName (info.name);

    return std::any_of (presets.begin(), presets.end(),
                        [&] (const PresetInfo& shown)
                        {
                            return !shown.isBuiltIn && shown.isUserPreset == info.isUserPreset &&
                                   shown.group == info.group && shown.filePath != info.filePath &&
                                   normalisedName (shown.name) == name;
                        });
}

//==============================================================================
void PresetManager::insertSorted (const PresetInfo& info)
{
    // After every entry that compares equal, so equal entries keep their arrival order.
    int low = 0, high = presets.size();

    while (low < high)
    {
        const auto mid = (low + high) / 2;
        if (comparePresets (info, presets.getReference (mid)) < 0)
            high = mid;
        else
            low = mid + 1;
    }

    presets.insert (low, info);
}

void PresetManager::setSavedValue (int parameterIndex, float value)
{
    if (juce::isPositiveAndBelow (parameterIndex, numSavedValues))
        savedValues[static_cast<size_t> (parameterIndex)] = value;
}

void PresetManager::recordSavedValues()
{
    for (auto* parameter : processor.getParameters())
        setSavedValue (parameter->getParameterIndex(), parameter->getValue());
}

void PresetManager::makeCurrent (const PresetInfo& info, bool isModified)
{
    {
        const juce::ScopedLock sl (presetsLock);
        currentPreset = info;
    }

    modified = isModified;

    if (!isModified)
        recordSavedValues();
}

void PresetManager::notifyPresetChanged()
{
    const auto preset = getCurrentPreset();
    const auto isNowModified = modified.load();
    listeners.call ([&preset] (PresetChangeListener& l) { l.onPresetChanged (preset); });
    listeners.call ([isNowModified] (PresetChangeListener& l) { l.onPresetModifiedStateChanged (isNowModified); });
}

void PresetManager::notifyPresetChangedFromAnyThread()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        notifyPresetChanged();
    else
        callAsyncSafe (this, [this] { notifyPresetChanged(); });
}

void PresetManager::notifyListChanged()
{
    listeners.call ([] (PresetChangeListener& l) { l.onPresetListChanged(); });
}
