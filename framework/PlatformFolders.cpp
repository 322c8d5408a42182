#include "framework/PlatformFolders.h"

#include "bridge/ValidUtf8.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <set>
#include <string>
#include <unistd.h>

namespace PlatformFolders
{
namespace
{
std::mutex overrideMutex;
std::optional<Roots> overriddenRoots;

/** Says once per variable that the folder it names cannot be used, with the bytes that are not
    printable ASCII written out, so that the terminal shows the path as it is. */
void reportUnavailable (const char* variable, const char* path)
{
    static std::mutex reportMutex;
    static std::set<std::string> reported;

    {
        const std::lock_guard<std::mutex> lock (reportMutex);
        if (!reported.insert (variable).second)
            return;
    }

    std::string shown;
    for (const auto* p = reinterpret_cast<const unsigned char*> (path); *p != 0; ++p)
    {
        if (*p >= 0x20 && *p < 0x7f)
        {
            shown += static_cast<char> (*p);
        }
        else
        {
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\x%02X", *p);
            shown += escaped;
        }
    }

    std::fprintf (stderr,
                  "Tesk Audio plug-ins: %s (\"%s\") is not UTF-8, so no presets or settings are read or saved "
                  "below it. Rename the folder, or set %s to another one.\n",
                  variable, shown.c_str(), variable);
}

/** The folder of an absolute path read from the environment; an empty File, reported, when the path
    is not UTF-8: JUCE cannot walk such a path. */
juce::File folderOf (const char* path, const char* variable)
{
    if (!isValidUtf8 (path))
    {
        reportUnavailable (variable, path);
        return {};
    }

    return juce::File (juce::String::fromUTF8 (path));
}

/** Only a path from the root: JUCE would expand a leading '~' from $HOME again. */
bool isAbsolute (const char* path) { return path != nullptr && path[0] == '/'; }

juce::File homeFolder()
{
    if (const char* home = std::getenv ("HOME"); isAbsolute (home))
        return folderOf (home, "HOME");

    if (const auto* account = ::getpwuid (::getuid()); account != nullptr && isAbsolute (account->pw_dir))
        return folderOf (account->pw_dir, "the account's home folder");

    return {};
}

/** An XDG variable's folder when it is set to an absolute path, else the fallback below $HOME. */
juce::File xdgFolder (const char* variable, const char* fallbackBelowHome)
{
    if (const char* value = std::getenv (variable); isAbsolute (value))
        return folderOf (value, variable);

    const auto home = homeFolder();
    return home == juce::File() ? juce::File() : home.getChildFile (fallbackBelowHome);
}

juce::File productFolder (const juce::File& root, const juce::String& pluginName)
{
    return root == juce::File() ? juce::File() : root.getChildFile (makerFolderName).getChildFile (pluginName);
}
} // namespace

Roots getRoots()
{
    {
        const std::lock_guard<std::mutex> lock (overrideMutex);
        if (overriddenRoots.has_value())
            return *overriddenRoots;
    }

    return {xdgFolder ("XDG_CONFIG_HOME", ".config"), xdgFolder ("XDG_DATA_HOME", ".local/share"),
            juce::File ("/usr/share")};
}

juce::File getHomeFolder() { return homeFolder(); }

void overrideRoots (std::optional<Roots> roots)
{
    const std::lock_guard<std::mutex> lock (overrideMutex);
    overriddenRoots = std::move (roots);
}

juce::File getUserSettingsFolder (const juce::String& pluginName)
{
    return productFolder (getRoots().userSettings, pluginName);
}

juce::File getUserDataFolder (const juce::String& pluginName)
{
    return productFolder (getRoots().userData, pluginName);
}

juce::File getMachineDataFolder (const juce::String& pluginName)
{
    return productFolder (getRoots().machineData, pluginName);
}
} // namespace PlatformFolders
