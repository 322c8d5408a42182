/*
 * Checks how PlatformFolders derives the user settings, user data and machine data roots from HOME
 * and the XDG variables, and how it names product folders below those roots. Each test saves the
 * roots in effect with getRoots, changes them with overrideRoots, and puts the saved roots back at
 * the end. The first test clears the override so that getRoots follows the environment, which
 * ScopedEnvironment sets again for each case.
 */
#include "framework/PlatformFolders.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

using testing_support::ScopedEnvironment;

TEST (PlatformFolders, followsTheXdgVariablesAndFallsBackBelowHome)
{
    const std::string home = "/tmp/korvo-home";
    const std::string latin1 = "/tmp/korvo-jos\xe9";

    // The bytes of each folder's path; empty for a folder that is unavailable.
    struct Case
    {
        std::string home;
        // std::nullopt leaves a variable unset, while an empty string sets it to empty; the cases
        // expect the same fallback for both.
        std::optional<std::string> configHome, dataHome;
        std::string expectedSettings, expectedData;
        // Printed with every failing expectation, so a failure names its case.
        const char* why;
    };

    const Case cases[] = {
        {home, std::nullopt, std::nullopt, home + "/.config", home + "/.local/share",
         "unset: the XDG defaults below $HOME"},
        {home, "/tmp/cfg", "/tmp/data", "/tmp/cfg", "/tmp/data", "absolute values are used as they are"},
        {home, "cfg", "relative/data", home + "/.config", home + "/.local/share", "relative values are ignored"},
        {home, "", "", home + "/.config", home + "/.local/share", "empty values count as unset"},
        {home, "~/cfg", "~/data", home + "/.config", home + "/.local/share",
         "values starting with '~' are not absolute"},
        {"/tmp/korvo-jos\xc3\xa9", std::nullopt, "/tmp/d\xc3\xa4ta", "/tmp/korvo-jos\xc3\xa9/.config",
         "/tmp/d\xc3\xa4ta", "paths in UTF-8 beyond ASCII are kept byte for byte"},
        {latin1, std::nullopt, std::nullopt, "", "", "a home folder in Latin-1: both unavailable"},
        {latin1, "/tmp/cfg", "/tmp/data", "/tmp/cfg", "/tmp/data", "a home folder in Latin-1 the XDG values avoid"},
        {home, "/tmp/cfg\xff\xfe", "\x80/tmp/data", "", home + "/.local/share",
         "an XDG value that is not UTF-8 is unavailable, not replaced; one that is not absolute is ignored"},
        {home,
         "/tmp/c\xc0\xbc"
         "fg",
         "/tmp/data\x80", "", "", "invalid bytes in the middle and at the end"},
    };

    // Saved before the override is cleared, so the roots seen outside this test are the same
    // afterwards.
    const auto isolatedRoots = PlatformFolders::getRoots();
    // With no override, getRoots derives the roots from the variables each case sets.
    PlatformFolders::overrideRoots (std::nullopt);

    for (const auto& c : cases)
    {
        // Declared inside the loop, so its lifetime ends with each case.
        ScopedEnvironment env;
        env.set ("HOME", c.home);
        env.set ("XDG_CONFIG_HOME", c.configHome);
        env.set ("XDG_DATA_HOME", c.dataHome);

        const auto roots = PlatformFolders::getRoots();
        // The raw UTF-8 bytes are compared, so a root kept byte for byte can be told from one that
        // became a default juce::File with an empty full path.
        EXPECT_EQ (std::string (roots.userSettings.getFullPathName().toRawUTF8()), c.expectedSettings) << c.why;
        EXPECT_EQ (std::string (roots.userData.getFullPathName().toRawUTF8()), c.expectedData) << c.why;
        // The machine data root is the same in every case, whatever HOME and the XDG variables
        // hold.
        EXPECT_EQ (roots.machineData.getFullPathName(), "/usr/share") << c.why;

        // Every folder below an unavailable root is unavailable too, never one below "/".
        if (c.expectedData.empty())
            EXPECT_EQ (PlatformFolders::getUserDataFolder ("Korvo Pro"), juce::File()) << c.why;
        if (c.expectedSettings.empty())
            EXPECT_EQ (PlatformFolders::getUserSettingsFolder ("Korvo Pro"), juce::File()) << c.why;
    }

    // EXPECT_EQ does not return on failure, so this restore runs even when a case above fails.
    PlatformFolders::overrideRoots (isolatedRoots);
}

TEST (PlatformFolders, namesEveryProductFolderBelowTheMakerAndHonoursTheOverride)
{
    const auto isolatedRoots = PlatformFolders::getRoots();
    const juce::File root ("/tmp/korvo-roots");
    PlatformFolders::overrideRoots (
        PlatformFolders::Roots{root.getChildFile ("config"), root.getChildFile ("data"), root.getChildFile ("share")});

    // Each product folder is the overridden root, then a fixed maker folder, then the product name
    // as given, spaces kept.
    EXPECT_EQ (PlatformFolders::getUserSettingsFolder ("Korvo Pro").getFullPathName(),
               "/tmp/korvo-roots/config/Tesk Audio/Korvo Pro");
    EXPECT_EQ (PlatformFolders::getUserDataFolder ("Korvo Tone").getFullPathName(),
               "/tmp/korvo-roots/data/Tesk Audio/Korvo Tone");
    EXPECT_EQ (PlatformFolders::getMachineDataFolder ("Korvo Max").getFullPathName(),
               "/tmp/korvo-roots/share/Tesk Audio/Korvo Max");

    PlatformFolders::overrideRoots (isolatedRoots);
}
