#include "framework/PlatformFolders.h"
#include "framework/SettingsFile.h"
#include "framework/UIUrls.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace settings_file_tests
{

using namespace testing_support;

namespace
{
/** Points every platform folder at a fresh temporary folder, so no test touches the real ones. */
struct SettingsFixture : public ::testing::Test
{
    const juce::File root = makeUniqueTemporaryFolder ("korvo-settings-tests");

    SettingsFixture()
    {
        PlatformFolders::overrideRoots (PlatformFolders::Roots{root.getChildFile ("config"), root.getChildFile ("data"),
                                                               root.getChildFile ("machine")});
    }

    ~SettingsFixture() override
    {
        SettingsFile::deleteInstance();
        PlatformFolders::overrideRoots (std::nullopt);
        root.deleteRecursively();
    }

    juce::File settingsFile() const { return root.getChildFile ("config/Tesk Audio/Korvo Pro/Korvo Pro.settings"); }

    /** What a product opened later would read. */
    static juce::StringPairArray readFresh()
    {
        SettingsFile reader;
        return reader.getAllProperties();
    }
};

struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST_F (SettingsFixture, DefaultsWithoutAFileAndTheSharedLocation)
{
    SettingsFile settings;

    EXPECT_EQ (settings.getFile(), settingsFile());
    EXPECT_EQ (SettingsFile::getSettingsFileLocation(), settingsFile());
    EXPECT_FALSE (settingsFile().exists()) << "nothing is written until something changes";
    EXPECT_EQ (settings.getIntValue (SettingsFile::uiScaleKey, SettingsFile::defaultUIScale), 100);
    EXPECT_TRUE (settings.getBoolValue (SettingsFile::firstRunKey, SettingsFile::defaultFirstRun));
}

TEST_F (SettingsFixture, AChangeIsWrittenAtOnceCompressedAndReadByALaterProduct)
{
    SettingsFile settings;
    ChangeCounter listener;
    settings.addChangeListener (&listener);

    settings.setValue (SettingsFile::uiScaleKey, 120);
    settings.setValue (SettingsFile::firstRunKey, false);

    ASSERT_TRUE (settingsFile().existsAsFile()) << "written at once, before any timer or destruction";
    juce::FileInputStream in (settingsFile());
    EXPECT_EQ (in.readInt(), static_cast<int> (juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'))) << "compressed format";

    const auto later = readFresh();
    EXPECT_EQ (later["uiScale"], "120");
    EXPECT_EQ (later["FirstRun"], "0");

    ASSERT_TRUE (pumpUntil ([&] { return listener.changes > 0; }, 2000)) << "change listeners hear about it";
    settings.removeChangeListener (&listener);
}

// Two products loaded side by side, each with its own copy made before the other wrote: neither
// may revert the other's change with its own next write.
TEST_F (SettingsFixture, TwoProductsKeepEachOthersChanges)
{
    SettingsFile pro, tone;

    pro.setValue (SettingsFile::uiScaleKey, 120);
    tone.setValue (SettingsFile::firstRunKey, false);

    auto onDisk = readFresh();
    EXPECT_EQ (onDisk["uiScale"], "120") << "the second writer kept the first one's scale";
    EXPECT_EQ (onDisk["FirstRun"], "0");
    EXPECT_EQ (tone.getIntValue (SettingsFile::uiScaleKey, 100), 120) << "and now sees it itself";

    tone.setValue (SettingsFile::uiScaleKey, 80);
    pro.setValue (SettingsFile::firstRunKey, true);

    onDisk = readFresh();
    EXPECT_EQ (onDisk["uiScale"], "80") << "pro's stale 120 did not come back";
    EXPECT_EQ (onDisk["FirstRun"], "1");
    EXPECT_EQ (pro.getIntValue (SettingsFile::uiScaleKey, 100), 80);
}

TEST_F (SettingsFixture, ACorruptFileGivesDefaultsAndIsReplacedOnTheNextChange)
{
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (settingsFile().replaceWithText ("not a settings file"));

    SettingsFile settings;
    EXPECT_EQ (settings.getIntValue (SettingsFile::uiScaleKey, SettingsFile::defaultUIScale), 100);
    EXPECT_TRUE (settings.getBoolValue (SettingsFile::firstRunKey, SettingsFile::defaultFirstRun));

    settings.setValue (SettingsFile::uiScaleKey, 50);
    EXPECT_EQ (readFresh()["uiScale"], "50");
}

TEST_F (SettingsFixture, TheSingletonIsCreatedOnFirstUseAndAgainAfterDeletion)
{
    auto* first = SettingsFile::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (SettingsFile::getInstance(), first);

    first->setValue (SettingsFile::uiScaleKey, 150);
    SettingsFile::deleteInstance();
    EXPECT_EQ (SettingsFile::getInstanceWithoutCreating(), nullptr);

    auto* second = SettingsFile::getInstance();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getIntValue (SettingsFile::uiScaleKey, 100), 150);
}

TEST_F (SettingsFixture, WebLinksAndTheUserGuideLocation)
{
    struct Case
    {
        const juce::URL& url;
        const char* path;
    };

    const Case cases[] = {{UIUrls::updateUrl, "pages/korvo-pro-version-history"}, {UIUrls::supportUrl, "dulp-support"}};

    for (const auto& c : cases)
    {
        EXPECT_TRUE (c.url.toString (false).startsWith ("https://")) << c.url.toString (false);
        EXPECT_EQ (c.url.getSubPath(), c.path);
    }

    EXPECT_EQ (UIUrls::userGuideFileName, "Korvo Pro User Guide.pdf");
    EXPECT_EQ (UIUrls::getUserGuideFile(), root.getChildFile ("machine/Tesk Audio/Korvo Pro/Korvo Pro User Guide.pdf"));
}

} // namespace settings_file_tests
