#include "framework/StandaloneSettings.h"

#include "framework/FileAccess.h"
#include "framework/PlatformFolders.h"
#include "framework/SettingsFile.h"
#include "framework/XmlInput.h"

namespace StandaloneSettings
{
namespace
{
// The library's PropertiesFile layout, which earlier builds wrote.
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";

// The value the standalone window hands to the library's XML parser (StandalonePluginHolder).
const char* const audioSetupKey = "audioSetup";

// As long as the library's PropertiesFile waits, so that a burst of changes is one write.
constexpr int saveDelayMs = 3000;

juce::String describeRefusal (const juce::File& file, const juce::String& refusal, const char* consequence)
{
    return "The settings file " + file.getFullPathName() + " was not read (" + refusal + ") and is kept as it is" +
           consequence;
}
} // namespace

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

juce::String adoptFormerFile (const juce::File& former, const juce::File& current)
{
    if (former == juce::File() || current == juce::File() || !former.existsAsFile() || current.exists())
        return {};

    // Read here, not only after the move: a file that is refused stays where the user left it.
    juce::String refusal;
    if (!Store::read (former, refusal))
        return describeRefusal (
            former, refusal, ", where an earlier build left it: the program starts with its default audio settings.");

    if (current.getParentDirectory().createDirectory())
        former.moveFileTo (current);

    return {};
}

Store::Store (const juce::File& fileToUse) : juce::PropertySet (false), file (fileToUse)
{
    if (file == juce::File())
        return;

    juce::String refusal;
    if (const auto values = read (file, refusal))
        getAllProperties().addArray (*values);
    else
        refusalNotice = describeRefusal (file, refusal,
                                         ": the program starts with its default audio settings, and settings changed "
                                         "now last until it is closed.");
}

Store::~Store() { saveIfNeeded(); }

bool Store::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    stopTimer();

    if (!needsWriting)
        return true;

    // A refused file may hold what the user wants back: it is never written over.
    if (file == juce::File() || refusalNotice.isNotEmpty() || !file.getParentDirectory().createDirectory() || !write())
        return false;

    needsWriting = false;
    return true;
}

std::optional<juce::StringPairArray> Store::read (const juce::File& file, juce::String& refusal)
{
    auto values = SettingsFile::read (file, refusal);

    if (values)
    {
        const auto audioSetup = (*values)[audioSetupKey];
        juce::String error;
        if (audioSetup.isNotEmpty() && XmlInput::parseDocument (audioSetup, error) == nullptr)
        {
            refusal = "an audio set-up that is not a document this program reads: " + error;
            return std::nullopt;
        }
    }

    return values;
}

void Store::propertyChanged()
{
    needsWriting = true;
    startTimer (saveDelayMs);
}

void Store::timerCallback() { saveIfNeeded(); }

bool Store::write()
{
    juce::XmlElement document (fileTag);
    const auto& values = getAllProperties();

    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, values.getAllKeys()[i]);

        // A value that is itself XML is kept as its element, as the library does; our checks decide
        // what is a document, never the library's parser alone.
        juce::String error;
        if (auto inner = XmlInput::parseDocument (values.getAllValues()[i], error))
            element->addChildElement (inner.release());
        else
            element->setAttribute (valueAttribute, values.getAllValues()[i]);
    }

    // The text XmlElement::writeTo writes to a file: the header, the library's line breaks and wrapping.
    const auto text = document.toString();
    return FileAccess::replaceAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace StandaloneSettings
