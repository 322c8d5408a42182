#pragma once

#include "dsp/AsyncCalls.h"
#include "framework/PresetDirectoryWatcher.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>

class DulpAudioProcessor;

/** One entry of the preset list. */
struct PresetInfo
{
    int id = 0;
    juce::String group;
    bool isUserPreset = false;
    juce::String name;
    bool isBuiltIn = false;
    juce::String filePath;

    /** The name in normalised form (PresetManager::normalisedName), worked out once when the entry
        is made: names are compared in this form. */
    juce::String comparedName;
};

/** Told, on the message thread, when the current preset, its modified flag or the list changes. */
class PresetChangeListener
{
public:
    virtual ~PresetChangeListener() = default;
    virtual void onPresetChanged (PresetInfo /*preset*/) {}
    virtual void onPresetModifiedStateChanged (bool /*modified*/) {}
    virtual void onPresetListChanged() {}
};

/** A preset operation that failed; the message is meant for the user. */
class PresetException : public std::exception
{
public:
    explicit PresetException (juce::String text) : message (std::move (text)), utf8 (message.toStdString()) {}
    const char* what() const noexcept override { return utf8.c_str(); }
    const juce::String& getMessage() const noexcept { return message; }

private:
    juce::String message;
    std::string utf8;
};

/** The presets of one processor: the built-in "Default" and the preset files of the factory and user
    folders, sorted; the current preset; and a flag that turns on when a parameter moves away from
    the values the current preset gave it. Saves the current state as a user preset. */
class PresetManager : public juce::AudioProcessorListener, public PresetDirectoryWatcher::Listener
{
public:
    explicit PresetManager (DulpAudioProcessor& processor);
    ~PresetManager() override;

    void addListener (PresetChangeListener* listener);
    void removeListener (PresetChangeListener* listener);

    juce::Array<PresetInfo> getPresets() const;
    PresetInfo getCurrentPreset() const;
    bool isModified() const noexcept { return modified.load(); }

    /** The first entry whose name matches and whose group matches (an empty group matches every
        group), both ignoring case; an entry with id 0 when none does. */
    PresetInfo findPreset (const juce::String& group, const juce::String& name) const;
    PresetInfo findPreset (int id) const;

    /** Writes the current state as the user preset `name` and makes it current. Message thread.
        Throws PresetException when the name is not a plain file name or the file can't be written. */
    void savePreset (const juce::String& name);

    /** Makes a preset current without touching any parameter. Throws "Invalid preset id". */
    void setCurrentPresetWithoutChangingParameters (int id, bool modified);

    /** Deletes the file of a user preset and rescans at once, so every instance drops the entry.
        Message thread. Refuses entries that are not user preset files inside the user folder. */
    void deleteUserPreset (int id);

    //==============================================================================
    // Each product has its own preset folders, named after its plug-in name (the processor's getName()).

    /** The factory folder of a plug-in; never created or written. Public for the tests, which plant
        factory presets there. */
    static juce::File getLibraryPresetDir (const juce::String& productName);

    /** The user folder of a plug-in, created when missing; throws PresetException when it can't be,
        or when the user data folder is unavailable (PlatformFolders). Public for the tests and
        preset benchmarks, which plant user presets there. */
    static juce::File getUserPresetDir (const juce::String& productName);

    /** The user preset file of that name (in its normalised form); throws PresetException for a name
        that is not a plain file name (blank as isBlankName says, containing a path separator, a
        control character or a character that is invisible or turns the text's direction, "." or
        "..", starting with "~", or too long for a file name with the extension), so that no name
        can reach outside the user folder or pass for another. */
    static juce::File getUserPresetPath (const juce::String& productName, const juce::String& presetName);

    /** This processor's user preset file of that name (see above). */
    juce::File getUserPresetPath (const juce::String& presetName) const
    {
        return getUserPresetPath (pluginName, presetName);
    }

    /** Whether a preset name can become a file name in the user folder (see getUserPresetPath). */
    static bool isValidPresetName (const juce::String& name);

    /** Whether a name shows nothing: empty, or only white space and characters that show nothing. Such
        a name is no valid name: a preset saved under it would show as a blank name. */
    static bool isBlankName (const juce::String& name);

    /** The name in Unicode normalisation form C (composed characters): names are compared, and
        saved, in this form, so two names that look the same are the same preset. */
    static juce::String normalisedName (const juce::String& name);

    /** The name a preset file or folder found on disk shows under: its own, with each character
        that shows nothing or turns the text around (those a typed name may not hold) written out
        as "<U+202E>", so that a file's name cannot pass for another's and the user still sees the
        file that is there. Public for the hostile-input tests. */
    static juce::String visibleName (const juce::String& name);

    /** The longest file name the file systems allow, in bytes (NAME_MAX). */
    static constexpr int maxFileNameBytes = 255;

    /** Writes the line the system prints when it reads, writes or deletes a preset file
        ("Loading <path>", "Saving <path>", "Deleting <path>") to standard output. */
    static void printFileOperation (const char* operation, const juce::String& path);

    static const juce::String builtInGroup, userGroup, defaultPresetName, fileExtension;
    static constexpr int builtInPresetId = 1;
    static constexpr int firstFilePresetId = 1000;

    //==============================================================================
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;

    /** Tells the listeners about a modified flag that a parameter change on another thread (the
        audio thread, under automation) has set. Its processor's 25 ms timer calls it. */
    void deliverPendingNotifications();
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void onDirectoryChanged (const juce::Array<juce::File>& added, const juce::Array<juce::File>& removed) override;

private:
    friend class LoadPresetAction;

    /** The user folder's path without creating it; an empty File when it is unavailable. */
    static juce::File userPresetDirPath (const juce::String& productName);

    void insertSorted (const PresetInfo& info);

    /** Inserts entries that arrived together, in their order among equal ones, in time linear in
        the list once they are sorted. */
    void insertAllSorted (juce::Array<PresetInfo> arrivals);
    void recordSavedValues();
    void setSavedValue (int parameterIndex, float value);
    void makeCurrent (const PresetInfo& info, bool isModified);
    void notifyPresetChanged();
    void notifyModifiedState();
    void notifyPresetChangedFromAnyThread();
    void notifyListChanged();

    DulpAudioProcessor& processor;
    const juce::String pluginName;

    /** Guards `presets`, `hiddenPresets`, `currentPreset` and `nextPresetId`: a host may restore its state (which
        reads them) on another thread while the message thread saves or rescans. */
    juce::CriticalSection presetsLock;
    juce::Array<PresetInfo> presets;

    /** Preset files whose kind, group and normalised name an entry of `presets` already shows
        (their names look the same); one takes the entry's place when its file goes away. */
    juce::Array<PresetInfo> hiddenPresets;
    PresetInfo currentPreset;
    int nextPresetId = firstFilePresetId;

    /** Read on whichever thread changes a parameter (possibly the audio thread), so each is atomic and
        the array never reallocates: the parameter list is fixed once the processor is initialised. */
    std::unique_ptr<std::atomic<float>[]> savedValues;
    int numSavedValues = 0;
    std::atomic<bool> modified{false};
    std::atomic<bool> modifiedNotificationDue{false};
    std::atomic<bool> loadingPreset{false};

    juce::ListenerList<PresetChangeListener> listeners;

    /** The message thread's own change tells the listeners once JUCE's listener call has returned. */
    kwfx::PreparedCall modifiedStateNotice{[this] { notifyModifiedState(); }};

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
