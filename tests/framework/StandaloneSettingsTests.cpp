#include "framework/PlatformFolders.h"
#include "framework/StandaloneSettings.h"
#include "support/TestHelpers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

namespace standalone_settings_tests
{

using namespace testing_support;

TEST (StandaloneSettings, liveBesideTheFamilysSettingsFile)
{
    const auto isolatedRoots = PlatformFolders::getRoots();
    const juce::File root ("/tmp/korvo-roots");
    PlatformFolders::overrideRoots (
        PlatformFolders::Roots{root.getChildFile ("config"), root.getChildFile ("data"), root.getChildFile ("share")});

    EXPECT_EQ (StandaloneSettings::getFile ("Korvo Pro").getFullPathName(),
               "/tmp/korvo-roots/config/Tesk Audio/Korvo Pro/Korvo Pro Standalone.settings");

    PlatformFolders::overrideRoots (isolatedRoots);
}

TEST (StandaloneSettings, theFormerPlaceIsWhereJucesStandaloneApplicationKeptIt)
{
    // The options JUCE's own standalone application gives its settings file.
    juce::PropertiesFile::Options options;
    options.applicationName = "Korvo Pro";
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";

    EXPECT_EQ (StandaloneSettings::getFormerFile ("Korvo Pro"), options.getDefaultFile());
}

TEST (StandaloneSettings, anEarlierSetUpIsMovedOnceAndNothingIsOverwritten)
{
    struct Case
    {
        bool formerExists, currentExists;
        juce::String expectedCurrent; // empty: no file
        bool formerKept;
        const char* why;
    };

    const Case cases[] = {
        {true, false, "former", false, "the earlier set-up moves to the new place"},
        {true, true, "current", true, "a set-up at the new place wins; the old file is left alone"},
        {false, true, "current", false, "nothing to move"},
        {false, false, {}, false, "a first start creates nothing"},
    };

    for (const auto& c : cases)
    {
        const auto root = makeUniqueTemporaryFolder ("korvo-standalone-settings");
        const auto former = root.getChildFile ("home/.config/Korvo Pro.settings");
        // Its folder does not exist yet on a first start.
        const auto current = root.getChildFile ("config/Tesk Audio/Korvo Pro/Korvo Pro Standalone.settings");

        if (c.formerExists)
            ASSERT_TRUE (former.getParentDirectory().createDirectory() && former.replaceWithText ("former"));
        if (c.currentExists)
            ASSERT_TRUE (current.getParentDirectory().createDirectory() && current.replaceWithText ("current"));

        EXPECT_EQ (StandaloneSettings::adoptFormerFile (former, current), current) << c.why;

        EXPECT_EQ (current.existsAsFile(), c.expectedCurrent.isNotEmpty()) << c.why;
        if (c.expectedCurrent.isNotEmpty())
            EXPECT_EQ (current.loadFileAsString(), c.expectedCurrent) << c.why;
        EXPECT_EQ (former.existsAsFile(), c.formerKept) << c.why;

        root.deleteRecursively();
    }
}

} // namespace standalone_settings_tests
