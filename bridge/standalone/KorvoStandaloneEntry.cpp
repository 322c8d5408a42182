// The standalone program of every product: JUCE's standalone window in an application of our own
// (the build tells JUCE's wrapper to leave the application and main() to us, see korvo_add_product).
//
// JUCE 7.0.5 bridge: without a display its windowing code crashes with no word; main() answers
// --help and --version without one and otherwise says that a display is needed before JUCE starts.
// An exception while the program starts would abort it with none: it says why and exits. The
// program's own settings (audio set-up, the processor's state) live beside the family's settings
// (framework/StandaloneSettings.h) instead of JUCE's default place, and never reach the library's
// PropertiesFile, whose XML reader a damaged file crashes or hangs (and a FIFO blocks): they are read
// through the family settings file's checks and written in PropertiesFile's own layout
// (StandaloneSettings::Store). A file that is refused, here or at the former place, is kept as it
// is and the program runs on the defaults, saying so on standard error and in a message box.

#include "framework/StandaloneSettings.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
const char* const productName = JucePlugin_Name;

class StandaloneApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (productName); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // JUCE lets an exception from the start end the program with an abort and no word.
        try
        {
            const auto name = getApplicationName();
            const auto file = StandaloneSettings::getFile (name);
            juce::StringArray notices{
                StandaloneSettings::adoptFormerFile (StandaloneSettings::getFormerFile (name), file)};
            settings = std::make_unique<StandaloneSettings::Store> (file);
            notices.add (settings->getRefusalNotice());
            notices.removeEmptyStrings();

            for (const auto& notice : notices)
                std::fprintf (stderr, "%s\n", notice.toRawUTF8());

            const auto background =
                juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
            window = std::make_unique<juce::StandaloneFilterWindow> (name, background, settings.get(), false);
            window->setVisible (true);
            show (notices);
        }
        catch (const std::exception& e)
        {
            failToStart (e.what());
        }
        catch (...)
        {
            failToStart ("an unknown error");
        }
    }

    void shutdown() override
    {
        window = nullptr;
        if (settings != nullptr)
            settings->saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // A dialog still open (the audio settings) is closed first, and the request made again.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            constexpr int askAgainAfterMs = 100;
            juce::Timer::callAfterDelay (askAgainAfterMs, &askToQuit);
        }
        else
        {
            quit();
        }
    }

private:
    /** In the window as well: a user who started the program from a desktop sees no standard error. */
    void show (const juce::StringArray& notices)
    {
        if (notices.isEmpty())
            return;

        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Settings not read",
                                                notices.joinIntoString ("\n\n"), {}, window.get());
    }

    void failToStart (const char* why)
    {
        std::fprintf (stderr, "%s could not start: %s.\n", productName, why);
        window = nullptr;
        setApplicationReturnValue (1);
        quit();
    }

    static void askToQuit()
    {
        if (auto* app = JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }

    std::unique_ptr<StandaloneSettings::Store> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

juce::JUCEApplicationBase* createApplication() { return new StandaloneApplication(); }

/** Whether an X display can be opened; says on stderr why not when it cannot. */
bool canOpenDisplay()
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        XCloseDisplay (display);
        return true;
    }

    const char* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == '\0')
        std::fprintf (stderr, "%s needs a graphical display, and DISPLAY is not set.\n", productName);
    else
        std::fprintf (stderr, "%s needs a graphical display, and the display \"%s\" could not be opened.\n",
                      productName, name);

    std::fprintf (stderr, "Start it from a desktop session, or load the plug-in in a host.\n");
    return false;
}
} // namespace

int main (int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--version") == 0)
        {
            std::printf ("%s %s\n", productName, JucePlugin_VersionString);
            return 0;
        }

        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
        {
            const auto settingsFile = StandaloneSettings::getFile (juce::CharPointer_UTF8 (productName));
            std::printf ("Usage: \"%s\" [--help | --version]\n\n"
                         "Opens %s in a window of its own, playing through the computer's audio\n"
                         "devices (the Options button chooses them). It needs a graphical display.\n\n"
                         "Settings: %s\n",
                         productName, productName,
                         settingsFile == juce::File() ? "none are kept" : settingsFile.getFullPathName().toRawUTF8());
            return 0;
        }
    }

    if (!canOpenDisplay())
        return 1;

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
