// Opens a built plug-in's editor through JUCE's own hosting on a display (a private Xvfb in the
// tests), as a DAW opens it: its window must have the editor's base size times the "uiScale" setting
// the plug-in finds, and twice that when the host asks for a content scale of 2 (JUCE's VST3 host
// hands it on as the editor's scale factor). The setting is written before the plug-in loads, as
// an earlier session would have left it.
// Usage: korvo_host_editor_check <VST3|LV2> <plug-in file> <name> <base width> <base height> <uiScale>

#include "MessageLoopWaker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <memory>

// Last: Xlib defines macros (None, Bool, KeyPress) that other headers use as names.
#include <X11/Xlib.h>

namespace
{
int failures = 0;

// A bare X server without a window manager answers some window requests with an error that changes
// nothing here; each copy of the library (the host's, the plug-in's) may put Xlib's default handler
// back, which would end the program on it.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

void fail (const juce::String& what)
{
    std::fprintf (stderr, "host editor check failed: %s\n", what.toRawUTF8());
    ++failures;
}

/** The settings file every product shares, where the plug-in looks for it. */
void writeUIScale (int percent)
{
    const auto config = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", "~/.config");
    const auto file = juce::File (config).getChildFile ("Tesk Audio/Korvo Pro/Korvo Pro.settings");
    file.getParentDirectory().createDirectory();

    juce::PropertiesFile::Options options;
    options.applicationName = "Korvo Pro";
    options.filenameSuffix = ".settings";
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    options.millisecondsBeforeSaving = 0;
    juce::PropertiesFile settings (file, options);
    settings.setValue ("uiScale", percent);
    settings.setValue ("FirstRun", false);
    if (!settings.saveIfNeeded())
        fail ("cannot write " + file.getFullPathName());
}

/** Pumps the message loop until the window has the size, or gives up after a generous while (a
    hung editor fails the check instead of hanging it). */
bool waitForSize (juce::Component& window, int width, int height)
{
    constexpr int hungAfterMs = 20000, sliceMs = 10;
    for (int waited = 0; waited < hungAfterMs; waited += sliceMs)
    {
        if (window.getWidth() == width && window.getHeight() == height)
            return true;
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (sliceMs);
    }
    return window.getWidth() == width && window.getHeight() == height;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 7)
    {
        fail ("usage: korvo_host_editor_check <VST3|LV2> <plug-in file> <name> <width> <height> <uiScale>");
        return 1;
    }
    const juce::String formatName (argv[1]), path (argv[2]), name (argv[3]);
    const int baseWidth = juce::String (argv[4]).getIntValue(), baseHeight = juce::String (argv[5]).getIntValue();
    const int uiScale = juce::String (argv[6]).getIntValue();

    writeUIScale (uiScale);
    XSetErrorHandler (ignoreXError);

    const juce::ScopedJuceInitialiser_GUI juce;
    const MessageLoopWaker waker;
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::StringArray identifiers{path};
    if (formatName == "VST3")
    {
        format = std::make_unique<juce::VST3PluginFormat>();
    }
    else
    {
        format = std::make_unique<juce::LV2PluginFormat>();
        identifiers.clear();
        for (const auto& uri : format->searchPathsForPlugins (
                 juce::FileSearchPath (juce::File (path).getParentDirectory().getFullPathName()), false, false))
            if (uri.startsWith (KORVO_PLUGIN_URI_BASE "/"))
                identifiers.add (uri);
    }

    juce::OwnedArray<juce::PluginDescription> found;
    for (const auto& identifier : identifiers)
        format->findAllTypesForFile (found, identifier);
    if (found.size() != 1 || found[0]->name != name)
    {
        fail (juce::String (found.size()) + " plug-ins called " + name + " found in " + path);
        return 1;
    }

    juce::String error;
    auto instance = format->createInstanceFromDescription (*found[0], 48000.0, 512, error);
    if (instance == nullptr)
    {
        fail ("cannot create an instance: " + error);
        return 1;
    }
    instance->prepareToPlay (48000.0, 512);
    XSetErrorHandler (ignoreXError);

    // The content scales a host asks for; JUCE's LV2 host has no way to ask one.
    const std::vector<float> contentScales =
        formatName == "VST3" ? std::vector<float>{1.0f, 2.0f} : std::vector<float>{1.0f};
    for (const float contentScale : contentScales)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        if (editor == nullptr)
        {
            fail ("the plug-in gives the host no editor");
            break;
        }
        XSetErrorHandler (ignoreXError);
        editor->setScaleFactor (contentScale);
        editor->setVisible (true);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);

        const float scale = contentScale * (float)uiScale / 100.0f;
        const int width = juce::roundToInt ((float)baseWidth * scale),
                  height = juce::roundToInt ((float)baseHeight * scale);
        if (!waitForSize (*editor, width, height))
            fail (juce::String::formatted (
                "at content scale %.0f and uiScale %d the window is %d x %d, expected %d x %d", contentScale, uiScale,
                editor->getWidth(), editor->getHeight(), width, height));

        editor->removeFromDesktop();
        editor.reset();
        if (instance->getActiveEditor() != nullptr)
            fail ("the instance still has an editor after the host closed it");
    }

    instance->releaseResources();
    instance.reset();

    if (failures == 0)
        std::printf ("%s editor check passed at uiScale %d\n", formatName.toRawUTF8(), uiScale);
    return failures == 0 ? 0 : 1;
}
