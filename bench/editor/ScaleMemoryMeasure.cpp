// What each product's editor holds after a visit to 150 % UI scale, measured as a user makes the
// visit in the standalone program: the editor in a window around it on an X server, the credit screen
// opened and closed once (its own pictures then stay out of the figures), then opened again, 150 %
// chosen on it, 100 % chosen again, the screen closed, and the editor left idle with its timers
// running. It prints, for the opening figure, at 150 % and after the idle span: the registry's
// decoded pictures at each density, the glows' buffers, the heap's bytes in use and free, and the
// process's resident memory that no file backs (the heap's), that is shared (the window's paint
// image, which JUCE hands the X server in a shared segment) and that a file backs (the program's
// pages read so far, the pictures' bytes among them; this program links every product, so code first
// run at 150 % shows there too). Figures, not tests: it fails only when a window is never shown.
//
//   tests/x11/with-xvfb.sh korvo_scale_memory --scale 1
//   KORVO_XVFB_SCREEN=3400x2200x24 tests/x11/with-xvfb.sh korvo_scale_memory --scale 2
//
// Options: --scale 1|2 (the desktop's scale; 2x needs a screen that holds Korvo Pro's window at
// 150 %), --idle N (the seconds the editor sits idle back at 100 %, 40 by default), --product NAME
// (one product, "Korvo Pro" or a single-module product's name; every product by default).

#include "products/SingleProductRows.h"
#include "products/pro/ProEditorFixture.h"
#include "support/IsolatedFolders.h"
#include "x11/X11TestSupport.h"

#include "framework/SettingsFile.h"
#include "ui/BlurredShadow.h"
#include "ui/GraphicsResource.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

namespace
{
using namespace testing_support;

constexpr double mebibyte = 1024.0 * 1024.0;

struct Figures
{
    double pictures1x = 0, pictures2x = 0, glows = 0; // our caches
    double heapInUse = 0, heapFree = 0;               // glibc's heap: every arena, mmapped pieces included
    double anonymous = 0, shared = 0, file = 0;       // resident, from /proc/self/status
};

Figures read()
{
    Figures figures;
    const auto& registry = *GraphicsResource::getInstance();
    figures.pictures1x = (double)registry.getDecodedBytes (0);
    figures.pictures2x = (double)registry.getDecodedBytes (1);
    figures.glows = (double)BlurredShadow::getBytesHeldByAll();
    const auto heap = mallinfo2();
    figures.heapInUse = (double)(heap.uordblks + heap.hblkhd);
    figures.heapFree = (double)heap.fordblks;

    std::ifstream status ("/proc/self/status");
    std::string key;
    double kibibytes = 0;
    while (status >> key)
    {
        if (key == "RssAnon:" && status >> kibibytes)
            figures.anonymous = kibibytes * 1024.0;
        else if (key == "RssShmem:" && status >> kibibytes)
            figures.shared = kibibytes * 1024.0;
        else if (key == "RssFile:" && status >> kibibytes)
            figures.file = kibibytes * 1024.0;
        status.ignore (std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return figures;
}

/** Turns the message loop for a span of real time: the editor's ticks and the window's frames run as
    they run in the standalone program. */
void turnFor (double seconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil ((int)(seconds * 1000.0)); }

void print (const char* product, float desktopScale, const char* when, const Figures& f, const Figures& opened)
{
    std::printf ("%-16s %gx  %-10s pictures 1x %6.1f  2x %6.1f  glows %5.1f  heap in use %6.1f  free %5.1f  "
                 "resident anonymous %6.1f (%+5.1f)  shared %5.1f (%+5.1f)  file %5.1f (%+5.1f) MiB\n",
                 product, (double)desktopScale, when, f.pictures1x / mebibyte, f.pictures2x / mebibyte,
                 f.glows / mebibyte, f.heapInUse / mebibyte, f.heapFree / mebibyte, f.anonymous / mebibyte,
                 (f.anonymous - opened.anonymous) / mebibyte, f.shared / mebibyte,
                 (f.shared - opened.shared) / mebibyte, f.file / mebibyte, (f.file - opened.file) / mebibyte);
    std::fflush (stdout);
}

template <typename Scene> void measure (const char* product, float desktopScale, double idleSeconds)
{
    juce::Desktop::getInstance().setGlobalScaleFactor (desktopScale);
    SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, 100);
    {
        Scene scene;
        auto& editor = scene.editor();
        SurroundingWindow surrounding (*scene.host);
        TestWindow window (surrounding, surrounding.getBounds(), false);
        const auto choose = [] (int percent)
        { SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, percent); };

        turnFor (3.0);
        editor.creditScreen.setVisible (true);
        turnFor (3.0);
        editor.creditScreen.setVisible (false);
        // Long enough for two of the editor's release periods.
        turnFor (6.0);
        const auto opened = read();
        print (product, desktopScale, "opened", opened, opened);

        editor.creditScreen.setVisible (true);
        turnFor (1.0);
        choose (150);
        turnFor (5.0);
        print (product, desktopScale, "at 150 %", read(), opened);

        choose (100);
        turnFor (1.0);
        editor.creditScreen.setVisible (false);
        turnFor (idleSeconds);
        print (product, desktopScale, "back", read(), opened);
    }
    SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, 100);
    turnFor (0.5);
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}

int run (float desktopScale, double idleSeconds, const juce::String& only)
{
    const auto wanted = [&only] (const char* name) { return only.isEmpty() || only == name; };

    if (wanted ("Korvo Pro"))
        measure<ProEditorScene<>> ("Korvo Pro", desktopScale, idleSeconds);

    forEachProduct (SingleModuleProcessors{},
                    [&] (auto* product)
                    {
                        using Row = ProductRow<std::remove_pointer_t<decltype (product)>>;
                        if (wanted (Row::Processor::product.name))
                            measure<typename Row::Scene> (Row::Processor::product.name, desktopScale, idleSeconds);
                    });
    return EXIT_SUCCESS;
}
} // namespace

// Last: Xlib defines macros (None, Bool, KeyPress) that other headers use as names.
#include <X11/Xlib.h>

namespace
{
// A bare X server without a window manager answers some of JUCE's window requests with an error
// that changes nothing here; Xlib's default handler would end the program on it.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    float desktopScale = 1.0f;
    double idleSeconds = 40.0;
    juce::String only;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String option (argv[i]);
        const auto hasValue = i + 1 < argc;
        if (option == "--scale" && hasValue)
            desktopScale = juce::String (argv[++i]).getFloatValue();
        else if (option == "--idle" && hasValue)
            idleSeconds = juce::String (argv[++i]).getDoubleValue();
        else if (option == "--product" && hasValue)
            only = argv[++i];
        else
        {
            std::fprintf (stderr, "usage: korvo_scale_memory [--scale 1|2] [--idle seconds] [--product name]\n");
            return EXIT_FAILURE;
        }
    }

    XSetErrorHandler (ignoreXError);
    // Outlives the library, whose shutdown still stops the preset folder watcher.
    const IsolatedFolders folders;
    const juce::ScopedJuceInitialiser_GUI juce;
    return run (desktopScale, idleSeconds, only);
}
