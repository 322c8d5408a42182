#include "framework/PlatformFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace
{
/** Sets or unsets environment variables for one scope and puts the old values back. */
class ScopedEnvironment
{
public:
    void set (const char* name, std::optional<std::string> value)
    {
        if (saved.find (name) == saved.end())
        {
            const char* old = std::getenv (name);
            saved[name] = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
        }

        apply (name, value);
    }

    ~ScopedEnvironment()
    {
        for (auto& [name, value] : saved)
            apply (name.c_str(), value);
    }

private:
    static void apply (const char* name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            setenv (name, value->c_str(), 1);
        else
            unsetenv (name);
    }

    std::map<std::string, std::optional<std::string>> saved;
};
} // namespace

TEST (PlatformFolders, followsTheXdgVariablesAndFallsBackBelowHome)
{
    const juce::String home = "/tmp/korvo-home";

    struct Case
    {
        std::optional<std::string> configHome, dataHome;
        juce::String expectedSettings, expectedData;
        const char* why;
    };

    const Case cases[] = {
        {std::nullopt, std::nullopt, home + "/.config", home + "/.local/share", "unset: the XDG defaults below $HOME"},
        {"/tmp/cfg", "/tmp/data", "/tmp/cfg", "/tmp/data", "absolute values are used as they are"},
        {"cfg", "relative/data", home + "/.config", home + "/.local/share", "relative values are ignored"},
        {"", "", home + "/.config", home + "/.local/share", "empty values count as unset"},
    };

    const auto isolatedRoots = PlatformFolders::getRoots();
    PlatformFolders::overrideRoots (std::nullopt);

    for (const auto& c : cases)
    {
        ScopedEnvironment env;
        env.set ("HOME", home.toStdString());
        env.set ("XDG_CONFIG_HOME", c.configHome);
        env.set ("XDG_DATA_HOME", c.dataHome);

        const auto roots = PlatformFolders::getRoots();
        EXPECT_EQ (roots.userSettings.getFullPathName(), c.expectedSettings) << c.why;
        EXPECT_EQ (roots.userData.getFullPathName(), c.expectedData) << c.why;
        EXPECT_EQ (roots.machineData.getFullPathName(), "/usr/share") << c.why;
    }

    PlatformFolders::overrideRoots (isolatedRoots);
}

TEST (PlatformFolders, namesEveryProductFolderBelowTheMakerAndHonoursTheOverride)
{
    const auto isolatedRoots = PlatformFolders::getRoots();
    const juce::File root ("/tmp/korvo-roots");
    PlatformFolders::overrideRoots (
        PlatformFolders::Roots{root.getChildFile ("config"), root.getChildFile ("data"), root.getChildFile ("share")});

    EXPECT_EQ (PlatformFolders::getUserSettingsFolder ("Korvo Pro").getFullPathName(),
               "/tmp/korvo-roots/config/Tesk Audio/Korvo Pro");
    EXPECT_EQ (PlatformFolders::getUserDataFolder ("Korvo Tone").getFullPathName(),
               "/tmp/korvo-roots/data/Tesk Audio/Korvo Tone");
    EXPECT_EQ (PlatformFolders::getMachineDataFolder ("Korvo Max").getFullPathName(),
               "/tmp/korvo-roots/share/Tesk Audio/Korvo Max");

    PlatformFolders::overrideRoots (isolatedRoots);
}
