#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/** The per-user settings of the whole plug-in family: one compressed properties file, in Korvo
    Pro's settings folder for every product, written at once on every change.

    Each loaded product has its own copy over the same file. A write first reads the file again,
    under a lock every process of the user takes (getLockFileLocation), and keeps the keys other
    products changed since this copy last read or wrote it; otherwise one product's next write would
    revert another's change. A settings file that is a link is written through it: the file it
    points to is replaced, the link stays, and a write keeps the file's mode and, where it can, its
    owner.

    Changes are made on the message thread, which never waits for another process's write for more
    than a few milliseconds: while another process holds the lock (one that hangs, say), a change is
    kept and written once the lock is free, tried again every second, at the next change and when
    the copy closes; one that still cannot be written then is reported on standard error. A lock
    that cannot be taken at all (a link, a folder, no permission) or a file that cannot be written
    is reported once, and changes then last as long as this copy, or until a write succeeds again.

    The file is read through the same checks as host states and preset files, never through the
    library's properties file (which any editor would otherwise read, recursing once per level of
    its XML and taking quadratic time over its keys), and its text as theirs is (bytes that are not
    UTF-8 read as U+FFFD): a file refused gives the defaults, is never replaced (it may hold what the
    user wants back) and is reported once on standard error; changes then last as long as this
    copy. */
class SettingsFile : public juce::PropertySet,
                     public juce::ChangeBroadcaster,
                     private juce::Timer,
                     private juce::DeletedAtShutdown
{
public:
    static constexpr const char* uiScaleKey = "uiScale"; // int percent; 0 or less: freely resizable
    static constexpr int defaultUIScale = 100;
    static constexpr const char* firstRunKey = "FirstRun"; // true until an editor has been opened
    static constexpr bool defaultFirstRun = true;

    /** A settings file larger than this, on disk or once inflated, is refused; ours holds a few
        short values, a standalone program's its audio set-up and a state of a few kilobytes. */
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;

    /** A settings file with more keys than this is refused: ours has two, a standalone program's
        a handful. */
    static constexpr int maxKeys = 1024;

    /** The keys and values of a settings file in any of the library's properties formats
        (compressed, binary or XML): empty for a missing file, nothing for one that is refused (too
        large before or after inflating, compressed contents that do not inflate whole, cut short,
        irregular, malformed, too many keys or refused by the document checks), with the reason in
        `refusal`. The standalone programs read their own settings file through it too. */
    static std::optional<juce::StringPairArray> read (const juce::File& settingsFile, juce::String& refusal);

    /** Reads the file, if there is one. Products use getInstance(); tests may make several. */
    SettingsFile();
    ~SettingsFile() override;

    /** Korvo Pro's settings file: <user settings folder>/Tesk Audio/Korvo Pro/Korvo Pro.settings.
        Read by the settings and editor tests. */
    static juce::File getSettingsFileLocation();

    /** The lock file beside it, the user's own: an exclusive flock on it keeps two processes'
        writes apart. Made at the first write. Read by the settings tests. */
    static juce::File getLockFileLocation();

    /** Read by the settings tests. */
    const juce::File& getFile() const noexcept { return file; }

    JUCE_DECLARE_SINGLETON (SettingsFile, false)

protected:
    void propertyChanged() override;

private:
    /** Says on standard error why changes are not written: once, until a write succeeds again. */
    void tellOnce (const juce::String& message);

    /** Says that the file was refused and is kept. */
    void reportRefusal (const juce::String& refusal);

    enum class Saved
    {
        yes,
        lockBusy, // another process holds the lock: try again later
        no        // refused or failed, and said so
    };

    /** Merges what other copies wrote since our last read or write, then writes. Whatever is not
        written stays in memory for the next write. */
    Saved saveMerged();

    /** Writes, or tries again on the timer while another process holds the lock. */
    void saveOrRetry();
    void timerCallback() override;

    /** Writes this copy's settings in the library's compressed format, through a link at the file's
        name; false with the reason in `failure`. */
    bool write (juce::String& failure);

    const juce::File file;
    bool needsWriting = false;
    bool told = false;
    juce::StringPairArray lastSynced{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
