#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <optional>

/** Where a product's standalone program keeps its own settings (its audio and MIDI set-up and the
    processor's state): beside the family's settings file, in the product's settings folder. */
namespace StandaloneSettings
{
/** <user settings>/Tesk Audio/<product>/<product> Standalone.settings; an empty File, which the
    program neither reads nor saves, when the settings folder is unavailable (PlatformFolders). */
juce::File getFile (const juce::String& productName);

/** Where the program kept the file before: JUCE's default for a standalone program, outside the
    maker's folder; an empty File when the home folder is unavailable. */
juce::File getFormerFile (const juce::String& productName);

/** Moves a file at the former place to the current one when the current place has none yet and the
    file reads as the program's settings (Store::read), so an earlier set-up is kept; leaves both
    alone otherwise. Returns what to tell the user of a former file left where it is because it was
    refused, or an empty string. */
juce::String adoptFormerFile (const juce::File& former, const juce::File& current);

/** The settings the standalone window keeps, read through the same checks as the family's settings
    file and written as the library's PropertiesFile writes them with its default options (XML,
    three seconds after a change and when the program ends), so that earlier builds and this one
    read each other's files. A file that is refused is kept as it is and never written: the
    program runs on the defaults, and changes last until it ends. */
class Store final : public juce::PropertySet, private juce::Timer
{
public:
    /** Reads the file, if there is one; an empty File is neither read nor written. */
    explicit Store (const juce::File& file);

    /** Saves what changed. */
    ~Store() override;

    /** Writes the settings if they changed since the last write; false when that failed or the
        file is refused. */
    bool saveIfNeeded();

    /** What to tell the user of a file that was refused (which file, why, and that it is kept), or
        an empty string. */
    const juce::String& getRefusalNotice() const noexcept { return refusalNotice; }

    /** The settings in a file (SettingsFile::read), also refused when a value the window reads as
        XML, its audio set-up, is not a document XmlInput accepts: the library's parser reads it
        unchecked. */
    static std::optional<juce::StringPairArray> read (const juce::File& file, juce::String& refusal);

private:
    void propertyChanged() override;
    void timerCallback() override;

    /** The library's XML layout, through FileAccess::replaceAtomically. */
    bool write();

    const juce::File file;
    juce::String refusalNotice;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Store)
};
} // namespace StandaloneSettings
