#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The per-user settings of the whole plug-in family: one compressed properties file, in Korvo
    Pro's settings folder for every product, written at once on every change.

    Each loaded product has its own copy over the same file. A write first reads the file again,
    under an inter-process lock, and keeps the keys other products changed since this copy last
    read or wrote it; otherwise one product's next write would revert another's change. */
class SettingsFile : public juce::PropertiesFile, private juce::DeletedAtShutdown
{
public:
    static constexpr const char* uiScaleKey = "uiScale"; // int percent; 0 or less: freely resizable
    static constexpr int defaultUIScale = 100;
    static constexpr const char* firstRunKey = "FirstRun"; // true until an editor has been opened
    static constexpr bool defaultFirstRun = true;

    /** Reads the file, if there is one. Products use getInstance(); tests may make several. */
    SettingsFile();
    ~SettingsFile() override;

    /** Korvo Pro's settings file: <user settings folder>/Tesk Audio/Korvo Pro/Korvo Pro.settings. */
    static juce::File getSettingsFileLocation();

    static juce::PropertiesFile::Options getSettingsOptions();

    JUCE_DECLARE_SINGLETON (SettingsFile, false)

protected:
    void propertyChanged() override;

private:
    /** Merges what other copies wrote since our last read or write, then writes. False when the
        file could not be locked or written; the change stays in memory for the next write. */
    bool saveMerged();

    juce::StringPairArray lastSynced{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
