#pragma once

#include "framework/PlatformFolders.h"
#include "support/TestHelpers.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace testing_support
{
/** Points the settings, user data and machine-wide data folders, and HOME and the XDG variables, at
    a fresh temporary folder for the life of the object, so tests never touch the real ones. The cache,
    state and runtime folders go there too: the programs JUCE starts to read the desktop's scale
    (gsettings, dconf) write dconf's "user" file in the runtime folder, or in the cache without one. */
class IsolatedFolders
{
public:
    IsolatedFolders() : root (makeUniqueTemporaryFolder ("korvo-tests"))
    {
        const auto home = root.getChildFile ("home");
        const auto runtime = root.getChildFile ("runtime");
        runtime.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", roots().userSettings.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", roots().userData.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_STATE_HOME", home.getChildFile (".local/state").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
        PlatformFolders::overrideRoots (roots());
    }

    ~IsolatedFolders()
    {
        PlatformFolders::overrideRoots (std::nullopt);
        root.deleteRecursively();
    }

    PlatformFolders::Roots roots() const
    {
        return {root.getChildFile ("home/.config"), root.getChildFile ("home/.local/share"),
                root.getChildFile ("usr/share")};
    }

    const juce::File root;
};
} // namespace testing_support
