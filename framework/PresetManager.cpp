#include "framework/PresetManager.h"

#include "dsp/AsyncCalls.h"
#include "framework/DulpAudioProcessor.h"
#include "framework/FileAccess.h"
#include "framework/PlatformFolders.h"

#include <glib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <unordered_set>

const juce::String PresetManager::builtInGroup ("Factory Presets");
const juce::String PresetManager::userGroup ("User Presets");
const juce::String PresetManager::defaultPresetName ("Default");
const juce::String PresetManager::fileExtension (PresetDirectoryWatcher::fileExtension);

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
    info.comparedName = PresetManager::defaultPresetName;
    info.isBuiltIn = true;
    return info;
}

/** What makes two file entries show as one: the same kind, group and normalised name. Neither a
    visible name nor a typed one holds a control character, so the line break cannot be a name's. */
juce::String shownKey (const PresetInfo& info)
{
    return (info.isUserPreset ? "u" : "f") + info.group + "\n" + info.comparedName;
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
        watcher->addListener (this);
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
        watcher->removeListener (this);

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
        if ((group.isEmpty() || group.equalsIgnoreCase (info.group)) && normalised.equalsIgnoreCase (info.comparedName))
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
    const auto folder = PlatformFolders::getUserDataFolder (productName);
    return folder == juce::File() ? juce::File() : folder.getChildFile (userGroup);
}

juce::File PresetManager::getUserPresetDir (const juce::String& productName)
{
    const auto folder = userPresetDirPath (productName);

    if (folder == juce::File())
        throw PresetException ("There is no folder for user presets: the data folder's path is not UTF-8");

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

/** Unicode's white space (the no-break spaces too, which the C library leaves out), and whatever the
    library counts as white space in the host's locale. */
bool isWhiteSpace (juce::juce_wchar c)
{
    constexpr juce::juce_wchar spaces[] = {0x0085, 0x00a0, 0x1680, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000};

    return juce::CharacterFunctions::isWhitespace (c) || (c >= 0x0009 && c <= 0x000d) || c == 0x0020 ||
           (c >= 0x2000 && c <= 0x200a) || std::find (std::begin (spaces), std::end (spaces), c) != std::end (spaces);
}
} // namespace

bool PresetManager::isBlankName (const juce::String& name)
{
    for (auto c : name)
        if (!isWhiteSpace (c) && !isDeceptiveCharacter (c))
            return false;

    return true;
}

bool PresetManager::isValidPresetName (const juce::String& name)
{
    if (isBlankName (name) || name == "." || name == ".." || name.startsWithChar ('~'))
        return false;

    for (auto c : name)
        if (c == '/' || c == '\\' || isDeceptiveCharacter (c))
            return false;

    return normalisedName (name + fileExtension).getNumBytesAsUTF8() <= static_cast<size_t> (maxFileNameBytes);
}

juce::String PresetManager::visibleName (const juce::String& name)
{
    bool deceptive = false;
    for (auto c : name)
        deceptive = deceptive || isDeceptiveCharacter (c);

    if (!deceptive)
        return name;

    juce::String shown;
    for (auto c : name)
    {
        if (isDeceptiveCharacter (c))
            shown << "<U+" << juce::String::toHexString (static_cast<int> (c)).toUpperCase().paddedLeft ('0', 4) << ">";
        else
            shown << juce::String::charToString (c);
    }

    return shown;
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
            if (info.isUserPreset && info.group == userGroup && info.comparedName == name)
            {
                existing = info;
                break;
            }

        if (existing.id == 0)
            for (const auto& info : presets)
                if (info.isUserPreset && info.group.equalsIgnoreCase (userGroup) &&
                    info.comparedName.equalsIgnoreCase (name))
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

    if (const auto text = xml->toString();
        !FileAccess::replaceAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        throw PresetException ("Couldn't write to file '" + path + "'");

    if (existing.id == 0)
    {
        {
            const juce::ScopedLock sl (presetsLock);
            existing.id = nextPresetId++;
            existing.group = userGroup;
            existing.isUserPreset = true;
            existing.name = name;
            existing.comparedName = name;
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
        // Inside JUCE's call of the parameter's listeners: another thread (the audio thread) only
        // raises a flag for the timer to deliver, the message thread posts a prepared message.
        if (kwfx::isMessageThread())
            modifiedStateNotice.post();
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

        // Each name is normalised once, when its entry is made, and every look-up below goes
        // through a set: a library of thousands of presets costs each instance linear time.
        std::unordered_set<juce::String> shown;
        for (const auto& info : presets)
            if (!info.isBuiltIn)
                shown.insert (shownKey (info));

        juce::Array<PresetInfo> arrivals;

        // Paths compare exactly: two files whose names differ only in case are two presets here.
        if (!removed.isEmpty())
        {
            std::unordered_set<juce::String> gone;
            for (const auto& file : removed)
                gone.insert (file.getFullPathName());

            const auto isGone = [&gone] (const PresetInfo& info)
            { return !info.isBuiltIn && gone.find (info.filePath) != gone.end(); };

            for (const auto& info : presets)
                if (isGone (info))
                    shown.erase (shownKey (info));

            presets.removeIf (isGone);
            hiddenPresets.removeIf (isGone);

            // A file whose look-alike went away takes its place, the first one to have arrived.
            juce::Array<PresetInfo> stillHidden;
            for (const auto& info : hiddenPresets)
            {
                if (shown.insert (shownKey (info)).second)
                    arrivals.add (info);
                else
                    stillHidden.add (info);
            }
            hiddenPresets.swapWith (stillHidden);

            changed = true;
        }

        std::unordered_set<juce::String> listed;
        for (const auto* list : {&presets, &hiddenPresets, &arrivals})
            for (const auto& info : *list)
                if (!info.isBuiltIn)
                    listed.insert (info.filePath);

        for (const auto& file : added)
        {
            const auto path = file.getFullPathName();
            if (!listed.insert (path).second)
                continue;

            PresetInfo info;
            info.name = visibleName (file.getFileNameWithoutExtension());
            info.filePath = path;

            if (file.isAChildOf (factoryFolder))
            {
                info.group = visibleName (file.getParentDirectory().getRelativePathFrom (factoryFolder));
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

            info.comparedName = normalisedName (info.name);
            info.id = nextPresetId++;

            if (!shown.insert (shownKey (info)).second)
            {
                hiddenPresets.add (info);
                continue;
            }

            arrivals.add (info);
            changed = true;
        }

        insertAllSorted (std::move (arrivals));
    }

    if (changed)
        notifyListChanged();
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

void PresetManager::insertAllSorted (juce::Array<PresetInfo> arrivals)
{
    if (arrivals.size() <= 1)
    {
        for (const auto& info : arrivals)
            insertSorted (info);
        return;
    }

    const auto before = [] (const PresetInfo& a, const PresetInfo& b) { return comparePresets (a, b) < 0; };

    // Stable throughout: equal entries keep their arrival order, and those listed already come first.
    std::stable_sort (arrivals.begin(), arrivals.end(), before);
    const auto listed = presets.size();
    presets.addArray (arrivals);
    std::inplace_merge (presets.begin(), presets.begin() + listed, presets.end(), before);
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
    if (kwfx::isMessageThread())
        notifyPresetChanged();
    else
        callAsyncSafe (this, [this] { notifyPresetChanged(); });
}

void PresetManager::notifyListChanged()
{
    listeners.call ([] (PresetChangeListener& l) { l.onPresetListChanged(); });
}
