#include "framework/StandaloneSettings.h"

#include "framework/PlatformFolders.h"

namespace StandaloneSettings
{
juce::File getFile (const juce::String& productName)
{
    const auto folder = PlatformFolders::getUserSettingsFolder (productName);
    return folder == juce::File() ? juce::File() : folder.getChildFile (productName + " Standalone.settings");
}

juce::File getFormerFile (const juce::String& productName)
{
    // JUCE's standalone application puts it in "~/.config", whatever $XDG_CONFIG_HOME says.
    const auto home = PlatformFolders::getHomeFolder();
    return home == juce::File() ? juce::File() : home.getChildFile (".config").getChildFile (productName + ".settings");
}

juce::File adoptFormerFile (const juce::File& former, const juce::File& current)
{
    if (former != juce::File() && current != juce::File() && former.existsAsFile() && !current.exists() &&
        current.getParentDirectory().createDirectory())
        former.moveFileTo (current);

    return current;
}
} // namespace StandaloneSettings
