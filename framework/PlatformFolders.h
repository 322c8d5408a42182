#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Where the plug-ins keep their files on this platform: the one mapping of the per-user settings
    and data folders and the machine-wide data folder, everything below the maker's folder named
    per plug-in. On Linux these are the XDG base directories:

    - user settings: $XDG_CONFIG_HOME, else $HOME/.config
    - user data:     $XDG_DATA_HOME, else $HOME/.local/share
    - machine data:  /usr/share

    A relative XDG value is ignored, as the XDG rules ask. A folder whose path is not UTF-8 (a home
    folder named in Latin-1, say) is unavailable: its root, and every folder below it here, is an
    empty File, so the presets or settings kept there are neither read nor written, and standard
    error says so once. Nothing here creates a folder. */
namespace PlatformFolders
{
/** The folder name of the maker below each root. */
inline constexpr const char* makerFolderName = "Tesk Audio";

/** The three roots, each an empty File when unavailable. Tests replace them with temporary folders
    through overrideRoots. */
struct Roots
{
    juce::File userSettings;
    juce::File userData;
    juce::File machineData;
};

/** The roots in effect: the override when one is set, else the platform's folders read from the
    environment at the time of the call. */
Roots getRoots();

/** Replaces the roots for the whole process until called with an empty value. Meant for tests. */
void overrideRoots (std::optional<Roots> roots);

/** The user's home folder ($HOME, else the account's), or an empty File when its path is not UTF-8. */
juce::File getHomeFolder();

/** The folders below return an empty File where their root is unavailable. */

/** <user settings>/Tesk Audio/<plugin name> */
juce::File getUserSettingsFolder (const juce::String& pluginName);

/** <user data>/Tesk Audio/<plugin name> */
juce::File getUserDataFolder (const juce::String& pluginName);

/** <machine data>/Tesk Audio/<plugin name> */
juce::File getMachineDataFolder (const juce::String& pluginName);
} // namespace PlatformFolders
