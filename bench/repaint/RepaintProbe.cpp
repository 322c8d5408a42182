#include "editor/ResizableEditor.h"
#include "products/pro/TelvarPluginEditor.h"

#include "FrameFigures.h"
#include "RealTimePlayer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <map>
#include <thread>
#include <time.h>
#include <vector>

// Last: Xlib defines macros (None, Bool, KeyPress) that other headers use as names.
#include <X11/Xlib.h>

// What Korvo Pro's open editor costs the message thread, in a real window on the X server of
// $DISPLAY (tests/x11/with-xvfb.sh gives a private one): its CPU time, the repaints it asks for
// (how many, how large, from which components) and what painting them takes, idle or while audio
// plays in real time (pink noise, a transient every 500 ms). A working tool for finding repaint
// costs; run it under `perf record -g` for the profile.
//   korvo_repaint_probe [--scale 1|2] [--seconds N] [--playing] [--modulating] [--attribute]
// --attribute names the component behind each repaint (it walks the tree, so it costs CPU itself:
// take the CPU figures from a run without it).

namespace
{
// A bare X server without a window manager answers some of the library's window requests with an
// error that changes nothing here; Xlib's default handler would end the program on it.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) * 1e-9;
}

double nowSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

juce::String className (const juce::Component& c)
{
    int status = 0;
    const auto* mangled = typeid (c).name();
    char* demangled = abi::__cxa_demangle (mangled, nullptr, nullptr, &status);
    juce::String name (status == 0 && demangled != nullptr ? demangled : mangled);
    std::free (demangled);
    return name;
}

/** Frame times of one area: when a paint covered part of it. */
struct FrameLog
{
    juce::Rectangle<int> area;
    std::vector<std::chrono::steady_clock::time_point> times;

    void report (const char* name, double seconds) const
    {
        const auto f = frameFigures (times, seconds);
        std::printf ("  %-14s %6.1f frames/s  median gap %5.1f ms  p99 %5.1f ms  longest %6.1f ms\n", name,
                     f.framesPerSecond, f.medianMs, f.p99Ms, f.longestMs);
    }
};

/** Sits on the root under the window: every repaint of the tree passes its invalidate() on the way to the
    window, and every paint of the window goes through its paint(). */
struct Recorder : juce::CachedComponentImage
{
    Recorder (juce::Component& rootToWatch, juce::Component& contentToPaint)
        : root (rootToWatch), content (contentToPaint)
    {
    }

    void paint (juce::Graphics& g) override
    {
        const auto start = nowSeconds();
        for (auto* log : {&wave, &analyser})
            if (!log->area.isEmpty() && g.clipRegionIntersects (log->area))
                log->times.push_back (std::chrono::steady_clock::now());
        content.paintEntireComponent (g, false);
        const auto took = nowSeconds() - start;
        paintSeconds += took;
        longestPaint = std::max (longestPaint, took);
        ++paints;
    }

    bool invalidateAll() override { return invalidate (root.getLocalBounds()); }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        ++repaints;
        repaintArea += static_cast<double> (area.getWidth()) * area.getHeight();
        if (attribute)
        {
            auto& entry = byComponent[whoRepaints (area)];
            ++entry.first;
            entry.second += static_cast<double> (area.getWidth()) * area.getHeight();
        }
        return true;
    }

    void releaseResources() override {}

    /** The deepest visible component whose area is the repainted one, else the smallest holding it. */
    juce::String whoRepaints (juce::Rectangle<int> area) const
    {
        const juce::Component* exact = nullptr;
        const juce::Component* holder = nullptr;
        std::function<void (const juce::Component&)> visit = [&] (const juce::Component& c)
        {
            if (!c.isVisible())
                return;
            const auto bounds = root.getLocalArea (&c, c.getLocalBounds());
            if (bounds == area)
                exact = &c;
            if (bounds.contains (area) &&
                (holder == nullptr || bounds.getWidth() * bounds.getHeight() <=
                                          root.getLocalArea (holder, holder->getLocalBounds()).getWidth() *
                                              root.getLocalArea (holder, holder->getLocalBounds()).getHeight()))
                holder = &c;
            for (auto* child : c.getChildren())
                visit (*child);
        };
        visit (content);
        if (exact != nullptr)
            return className (*exact) + " '" + exact->getName() + "'";
        if (holder != nullptr)
            return "part of " + className (*holder) + " '" + holder->getName() + "' " + area.toString();
        return "outside " + area.toString();
    }

    void reset()
    {
        repaints = paints = 0;
        repaintArea = paintSeconds = longestPaint = 0.0;
        byComponent.clear();
        wave.times.clear();
        analyser.times.clear();
    }

    juce::Component& root;
    juce::Component& content;
    bool attribute = false;
    long repaints = 0, paints = 0;
    double repaintArea = 0.0, paintSeconds = 0.0, longestPaint = 0.0;
    std::map<juce::String, std::pair<long, double>> byComponent;
    FrameLog wave, analyser;
};

struct Root : juce::Component
{
    explicit Root (juce::Component& content)
    {
        addAndMakeVisible (content);
        setSize (content.getWidth(), content.getHeight());
        setOpaque (true);
    }
};

} // namespace

int main (int argc, char** argv)
{
    float scale = 1.0f;
    double seconds = 10.0;
    bool playing = false, attribute = false, modulating = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--scale" && i + 1 < argc)
            scale = juce::String (argv[++i]).getFloatValue();
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--playing")
            playing = true;
        else if (arg == "--modulating")
            modulating = true;
        else if (arg == "--attribute")
            attribute = true;
    }

    const auto programStart = nowSeconds();
    XSetErrorHandler (ignoreXError);
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Desktop::getInstance().setGlobalScaleFactor (scale);
    {
        TelvarPluginProcessor pro;
        pro.init();
        pro.prepareToPlay (Player::sampleRate, Player::blockSize);
        for (auto* enable : pro.moduleEnables)
            enable->setValueNotifyingHost (1.0f);
        // Drift and Analog raise the wave display's waves, which then move at rest too.
        if (modulating)
            for (auto* control : {pro.sfxModule.paramDrift, pro.sfxModule.paramAnalog})
                control->setValueNotifyingHost (0.5f);

        std::unique_ptr<juce::AudioProcessorEditor> editor (pro.createEditor());
        Root root (*editor);
        auto* recorder = new Recorder (root, *editor);
        recorder->attribute = attribute;
        root.setCachedComponentImage (recorder);
        if (auto* proEditor = dynamic_cast<ResizableEditor<TelvarPluginEditor>*> (editor.get()))
        {
            auto& e = proEditor->getEditor();
            recorder->wave.area = root.getLocalArea (&e.modOscilloscope, e.modOscilloscope.getLocalBounds());
            recorder->analyser.area = root.getLocalArea (&e.eqFFTDisplayView, e.eqFFTDisplayView.getLocalBounds());
        }
        if (attribute)
        {
            std::printf ("  components over the wave display (paint order):\n");
            std::function<void (juce::Component&)> list = [&] (juce::Component& c)
            {
                const auto area = root.getLocalArea (&c, c.getLocalBounds());
                if (c.isVisible() && area.intersects (recorder->wave.area))
                    std::printf ("    %s '%s' %s%s\n", className (c).toRawUTF8(), c.getName().toRawUTF8(),
                                 area.toString().toRawUTF8(), c.isOpaque() ? " opaque" : "");
                if (c.isVisible())
                    for (auto* child : c.getChildren())
                        list (*child);
            };
            list (*editor);
        }

        // The library paints a cached image only for a component inside another.
        juce::Component window;
        window.setOpaque (true);
        window.addAndMakeVisible (root);
        // The pointer rests in the screen's far corner, off the window (which may be larger than
        // the screen): a control under it would be hovered, and repainted, during the run.
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        const auto corner = screen.getBottomRight() - juce::Point<int> (1, 1);
        window.setBounds (root.getBounds().withPosition (juce::jmin (0, corner.x - 8 - root.getWidth()),
                                                         juce::jmin (0, corner.y - 8 - root.getHeight())));
        window.addToDesktop (0);
        window.setVisible (true);
        juce::Desktop::setMousePosition (corner);

        Player player (pro);
        if (playing)
            player.start();

        // The first paints decode the pictures; the figures start once that settled. The loop blocks
        // as a host's does (runDispatchLoopUntil would poll every millisecond).
        double cpuStart = 0.0, wallStart = 0.0, cpu = 0.0, wall = 0.0;
        const auto stop = [&]
        {
            cpu = threadCpuSeconds() - cpuStart;
            wall = nowSeconds() - wallStart;
            juce::MessageManager::getInstance()->stopDispatchLoop();
        };
        const auto start = [&]
        {
            std::printf ("  measuring from %.1f s after the start: %ld repaints, %ld paints before\n",
                         nowSeconds() - programStart, recorder->repaints, recorder->paints);
            std::fflush (stdout);
            recorder->reset();
            cpuStart = threadCpuSeconds();
            wallStart = nowSeconds();
            juce::Timer::callAfterDelay (static_cast<int> (seconds * 1000.0), stop);
        };
        juce::Timer::callAfterDelay (3000, start);
        juce::MessageManager::getInstance()->runDispatchLoop();
        player.stop();

        std::printf ("Korvo Pro editor at %gx, %s%s, %.1f s\n", static_cast<double> (scale),
                     playing ? "playing" : "idle", modulating ? ", waves moving" : "", wall);
        std::printf ("  message thread CPU %.2f %% of one core\n", 100.0 * cpu / wall);
        std::printf ("  repaints %.1f/s, %.0f px/s (logical), paints %.1f/s, %.2f ms paint/frame, longest %.2f ms\n",
                     static_cast<double> (recorder->repaints) / wall, recorder->repaintArea / wall,
                     static_cast<double> (recorder->paints) / wall,
                     recorder->paints > 0 ? 1000.0 * recorder->paintSeconds / static_cast<double> (recorder->paints)
                                          : 0.0,
                     1000.0 * recorder->longestPaint);
        // Paints that cover part of a display: its own frames, and those its neighbours' repaints
        // reach into.
        recorder->wave.report ("wave display", wall);
        recorder->analyser.report ("analyser", wall);
        if (attribute)
        {
            std::vector<std::pair<juce::String, std::pair<long, double>>> rows (recorder->byComponent.begin(),
                                                                                recorder->byComponent.end());
            std::sort (rows.begin(), rows.end(),
                       [] (const auto& a, const auto& b) { return a.second.second > b.second.second; });
            std::printf ("  repaints by component (per second, px per second):\n");
            for (const auto& [who, figures] : rows)
                std::printf ("    %8.1f %10.0f  %s\n", static_cast<double> (figures.first) / wall,
                             figures.second / wall, who.toRawUTF8());
        }

        window.removeFromDesktop();
        root.setCachedComponentImage (nullptr);
    }
    return 0;
}
