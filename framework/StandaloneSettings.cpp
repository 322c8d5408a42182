#include "framework/StandaloneSettings.h"

#include "framework/PlatformFolders.h"

namespace StandaloneSettings
{
juce::File getFile (const juce::String& productName)
{
    return PlatformFolders::getUserSettingsFolder (productName).getChildFile (productName + " Standalone.settings");
}

juce::File getFormerFile (const juce::String& productName)
{
    // JUCE's standalone application puts it in "~/.config", whatever $XDG_CONFIG_HOME says.
    return juce::File ("~/.config").getChildFile (productName + ".settings");
}

juce::File adoptFormerFile (const juce::File& former, const juce::File& current)
{
    if (former.existsAsFile() && !current.exists() && current.getParentDirectory().createDirectory())
        former.moveFileTo (current);

    return current;
}
} // namespace StandaloneSettings
