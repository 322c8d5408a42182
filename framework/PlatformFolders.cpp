#include "framework/PlatformFolders.h"

#include <cstdlib>
#include <mutex>

namespace PlatformFolders
{
namespace
{
std::mutex overrideMutex;
std::optional<Roots> overriddenRoots;

juce::File homeFolder()
{
    if (const char* home = std::getenv ("HOME"); home != nullptr && juce::File::isAbsolutePath (home))
        return juce::File (home);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

/** An XDG variable's folder when it is set to an absolute path, else the fallback below $HOME. */
juce::File xdgFolder (const char* variable, const char* fallbackBelowHome)
{
    if (const char* value = std::getenv (variable); value != nullptr && juce::File::isAbsolutePath (value))
        return juce::File (value);

    return homeFolder().getChildFile (fallbackBelowHome);
}

juce::File productFolder (const juce::File& root, const juce::String& pluginName)
{
    return root.getChildFile (makerFolderName).getChildFile (pluginName);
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
