/*
 * Defines the user guide's folder and file names and the update and support pages, and builds the
 * guide's path under the machine-wide data folder.
 */
#include "framework/UIUrls.h"

#include "framework/PlatformFolders.h"

namespace UIUrls
{
const juce::String userGuideDirOnWindows{"Korvo Pro"};
const juce::String userGuideFileName{"Korvo Pro User Guide.pdf"};
const juce::URL updateUrl{"https://teskaudio.com/pages/korvo-pro-version-history"};
const juce::URL supportUrl{"https://teskaudio.com/dulp-support"};

juce::File getUserGuideFile()
{
    return PlatformFolders::getMachineDataFolder (userGuideDirOnWindows).getChildFile (userGuideFileName);
}
} // namespace UIUrls
