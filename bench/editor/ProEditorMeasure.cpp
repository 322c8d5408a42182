// Korvo Pro's editor measured the way a host uses it: opened through createEditor into a real window
// on an X server, walked through everything it shows (tests/snapshots/ProEditorWalk.h), left open
// with the host stopped and while audio plays, and opened and closed again and again. It prints one
// figure a line with its target beside it. Figures are not tests: it fails only when something
// breaks (a window that is never shown or painted).
//
// An open lasts from createEditor to the first complete paint: the first paint of the whole window
// the peer makes while the server shows the window, once the message it posts has been delivered
// (the pixels have gone to the server and everything queued before has run). Memory is resident
// memory, the editor's share being the growth over the process with the processor prepared.
//
//   tests/x11/with-xvfb.sh korvo_editor_measure --scale 1
//   KORVO_XVFB_SCREEN=2400x1600x24 tests/x11/with-xvfb.sh korvo_editor_measure --scale 2
//
// Options: --scale 1|2 (the host's content scale; 2x needs a screen that holds the 2188 x 1400
// window), --seconds N (each of the idle and playing runs, 10 by default), --cycles N (open/close
// cycles, 100 by default), --smoke (a run of seconds for CI, which checks that it runs), --open-only
// (the cold open, then --cycles warm opens, 10 by default: for profiling the open).

#include "snapshots/ProEditorWalk.h"
#include "support/IsolatedFolders.h"

#include "EditorLockProbe.h"
#include "FrameFigures.h"
#include "MemoryUse.h"
#include "RealTimePlayer.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// One turn of the message loop as a host's own loop runs it: it sleeps until an event comes and
// dispatches it. MessageManager::runDispatchLoopUntil instead wakes every millisecond, which would
// count as the editor's CPU time.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
/** The cores this process may run on, of the machine's: the figures depend on both, and a run pinned
    with taskset should say so. */
juce::String coresInUse()
{
    const auto all = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    if (sched_getaffinity (0, sizeof (allowed), &allowed) != 0)
        return juce::String (all) + " cores";
    return juce::String (CPU_COUNT (&allowed)) + " of " + juce::String (all) + " cores";
}

using Clock = std::chrono::steady_clock;
using memory_use::megabytes;

// What needs Xlib, defined at the end of the file (its macros clash with JUCE's names).
void ignoreHarmlessXErrors();
bool isViewable (void* nativeWindow);
juce::Point<int> screenSize();

double millisecondsBetween (Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli> (end - start).count();
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

[[noreturn]] void fail (const juce::String& what)
{
    std::fprintf (stderr, "korvo_editor_measure: %s\n", what.toRawUTF8());
    std::fflush (stdout);
    std::_Exit (EXIT_FAILURE);
}

void turn() { juce::dispatchNextMessageOnSystemQueue (false); }

void turnUntil (const std::function<bool()>& condition, const juce::String& what)
{
    // Far above the slowest cold open seen; a window that never comes is a failure, not a figure.
    const auto giveUp = Clock::now() + std::chrono::minutes (3);
    while (!condition())
    {
        if (Clock::now() > giveUp)
            fail ("gave up waiting for " + what);
        turn();
    }
}

void turnFor (double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double> (seconds);
    while (Clock::now() < end)
        turn();
}

/** Delivers everything posted so far. */
void drain()
{
    auto ran = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    turnUntil ([ran] { return *ran; }, "the message queue to drain");
}

/** On top of the host editor, painting nothing: counts the window's paints, and notes the first
    paint of the whole window made while the server shows the window, and then the time the message
    posted by that paint is delivered (the paint has reached the server and whatever was queued
    before it has run). */
class WholePaintProbe : public juce::Component
{
public:
    WholePaintProbe()
    {
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        if (painted || !g.getClipBounds().contains (getLocalBounds()))
            return;
        auto* peer = getPeer();
        if (peer == nullptr || !isViewable (peer->getNativeHandle()))
            return;
        painted = true;
        juce::MessageManager::callAsync ([done = done] { *done = Clock::now(); });
    }

    int paints = 0;
    bool painted = false;
    std::shared_ptr<std::optional<Clock::time_point>> done = std::make_shared<std::optional<Clock::time_point>>();
};

/** Inside a display, painting nothing: notes when the window paints the display while recording. */
class FrameProbe : public juce::Component
{
public:
    FrameProbe() : juce::Component ("frameProbe")
    {
        setInterceptsMouseClicks (false, false);
        times.reserve (size_t (1) << 16);
    }

    void attachTo (juce::Component& display)
    {
        display.addAndMakeVisible (*this);
        setBounds (display.getLocalBounds());
    }

    void paint (juce::Graphics&) override
    {
        if (recording && times.size() < times.capacity())
            times.push_back (Clock::now());
    }

    bool recording = false;
    std::vector<Clock::time_point> times;
};

/** An editor as a host opens it: createEditorIfNeeded, shown on the desktop, until its first complete
    paint. */
struct OpenEditor
{
    explicit OpenEditor (TelvarPluginProcessor& pro)
    {
        const auto start = Clock::now();
        editor.reset (pro.createEditorIfNeeded());
        if (editor == nullptr)
            fail ("createEditor gave no editor");
        editor->addAndMakeVisible (probe);
        probe.setBounds (editor->getLocalBounds());
        editor->setTopLeftPosition (0, 0);
        editor->setVisible (true);
        editor->addToDesktop (0);
        const auto done = probe.done;
        turnUntil ([done] { return done->has_value(); }, "the editor's first complete paint");
        openMs = millisecondsBetween (start, **done);
    }

    ~OpenEditor()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        drain();
    }

    ResizableEditor<TelvarPluginEditor>& host()
    {
        return *dynamic_cast<ResizableEditor<TelvarPluginEditor>*> (editor.get());
    }

    WholePaintProbe probe;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double openMs = 0.0;
};

struct Options
{
    int scale = 1;
    double seconds = 10.0;
    int cycles = 100;
    bool smoke = false;
    bool openOnly = false;
};

Options parse (int argc, char** argv)
{
    Options options;
    bool cyclesGiven = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--scale" && hasValue)
            options.scale = std::atoi (argv[++i]) == 2 ? 2 : 1;
        else if (arg == "--seconds" && hasValue)
            options.seconds = std::max (0.1, std::atof (argv[++i]));
        else if (arg == "--cycles" && hasValue)
        {
            options.cycles = std::max (1, std::atoi (argv[++i]));
            cyclesGiven = true;
        }
        else if (arg == "--smoke")
            options.smoke = true;
        else if (arg == "--open-only")
            options.openOnly = true;
        else
            fail ("usage: korvo_editor_measure [--scale 1|2] [--seconds N] [--cycles N] [--smoke] [--open-only]");
    }
    if (options.openOnly && !cyclesGiven)
        options.cycles = 10;
    if (options.smoke)
    {
        options.seconds = std::min (options.seconds, 0.5);
        options.cycles = std::min (options.cycles, 3);
    }
    return options;
}

/** The figures, one a line with the target beside it. */
class Table
{
public:
    void add (const juce::String& measure, const juce::String& figure, const juce::String& target = {})
    {
        rows.push_back ({measure, figure, target});
        std::fprintf (stderr, "  %s: %s\n", measure.toRawUTF8(), figure.toRawUTF8());
    }

    void print (const juce::String& title) const
    {
        std::printf ("\n%s\n", title.toRawUTF8());
        std::printf ("%-68s %14s   %s\n", "measure", "figure", "target");
        for (const auto& row : rows)
            std::printf ("%-68s %14s   %s\n", row[0].toRawUTF8(), row[1].toRawUTF8(), row[2].toRawUTF8());
        std::fflush (stdout);
    }

private:
    std::vector<std::array<juce::String, 3>> rows;
};

juce::String mib (size_t bytes) { return juce::String (megabytes (bytes), 1) + " MiB"; }
juce::String ms (double milliseconds) { return juce::String (milliseconds, 1) + " ms"; }
juce::String percent (double share) { return juce::String (share * 100.0, 2) + " %"; }

/** The message thread's CPU time over the time, as a share of one core. */
double messageThreadShare (double seconds)
{
    const auto cpu = threadCpuSeconds();
    const auto start = Clock::now();
    turnFor (seconds);
    return (threadCpuSeconds() - cpu) / std::chrono::duration<double> (Clock::now() - start).count();
}

/** Opens and closes the editor the times given; adds the warm open figures and returns the resident
    memory after the first cycle and after the last. */
std::pair<size_t, size_t> addWarmOpens (Table& table, TelvarPluginProcessor& pro, int cycles)
{
    std::vector<double> warmOpens;
    size_t afterOneCycle = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        {
            OpenEditor editor (pro);
            warmOpens.push_back (editor.openMs);
        }
        if (cycle == 1)
            afterOneCycle = memory_use::residentBytes();
    }
    std::sort (warmOpens.begin(), warmOpens.end());
    table.add ("warm open: median of " + juce::String ((int)warmOpens.size()), ms (warmOpens[warmOpens.size() / 2]),
               "<= 150 ms");
    table.add ("warm open: longest", ms (warmOpens.back()));
    return {afterOneCycle, memory_use::residentBytes()};
}

/** Every module processing: all on, no solo, and an amount on the ones that are bypassed without. */
void playThroughEveryModule (TelvarPluginProcessor& pro)
{
    pro.getGlobalEnable()->setValueNotifyingHost (1.0f);
    pro.paramSolo->setValueNotifyingHost (0.0f);
    for (auto* enable : pro.moduleEnables)
        enable->setValueNotifyingHost (1.0f);
    for (auto* amount : std::initializer_list<juce::RangedAudioParameter*>{
             pro.saturateModule.paramSaturation, pro.compModule.paramComp, pro.transientModule.paramTransient,
             pro.sfxModule.paramMod, pro.sfxModule.paramDepth, pro.sfxModule.paramDrift, pro.maxModule.paramMax})
        amount->setValueNotifyingHost (0.6f);
}

void run (const Options& options)
{
    const auto& s = options.scale;
    const auto target = [s] (const char* at1x, const char* at2x) { return juce::String (s == 2 ? at2x : at1x); };
    Table table;
    const juce::Point<int> window{TelvarPluginEditor::width * s, TelvarPluginEditor::height * s};
    const auto screen = screenSize();
    if (screen.x < window.x || screen.y < window.y)
        fail ("the screen (" + juce::String (screen.x) + " x " + juce::String (screen.y) +
              ") cannot hold the whole window (" + juce::String (window.x) + " x " + juce::String (window.y) +
              "): run on a larger one, e.g. KORVO_XVFB_SCREEN=2400x1600x24");
    juce::Desktop::getInstance().setGlobalScaleFactor ((float)s);

    TelvarPluginProcessor pro;
    pro.init();
    pro.prepareToPlay (Player::sampleRate, Player::blockSize);
    drain();
    // The targets are the editor's: what the process holds beyond this (the host's share in a DAW).
    const auto beforeAnyEditor = memory_use::residentBytes();
    table.add ("resident memory before any editor (processor prepared)", mib (beforeAnyEditor));

    auto first = std::make_unique<OpenEditor> (pro);
    table.add ("cold open: createEditor to first complete paint", ms (first->openMs),
               target ("<= 500 ms", "<= 1000 ms"));
    table.add ("peak resident memory while opening (VmHWM, less the above)",
               mib (memory_use::peakResidentBytes() - beforeAnyEditor), target ("<= 160 MiB", "<= 400 MiB"));

    if (options.openOnly)
    {
        first.reset();
        addWarmOpens (table, pro, options.cycles);
        table.print ("Korvo Pro's editor opened at " + juce::String (s) + "x");
        return;
    }

    auto& host = first->host();
    const auto walkStart = Clock::now();
    int walkSteps = 0;
    // Each step's area is marked for repainting (the whole editor when the step names none) and the
    // window paints it before the next step: the peer paints nothing while its last paint is still
    // on its way to the server, so a step that did not wait could go unseen.
    auto& probe = first->probe;
    pro_editor_walk::walk (
        host,
        [&host, &probe, &walkSteps] (juce::Rectangle<int> area)
        {
            ++walkSteps;
            const auto before = probe.paints;
            host.repaint (area.isEmpty() ? host.getLocalBounds() : area);
            turnUntil (
                [&]
                {
                    if (auto* peer = host.getPeer())
                        peer->performAnyPendingRepaintsNow();
                    return probe.paints > before;
                },
                "a step of the walk to be painted");
        },
        options.smoke ? 8 : pro_editor_walk::fullRangeSteps);
    drain();
    const auto walkSeconds = std::chrono::duration<double> (Clock::now() - walkStart).count();
    auto& registry = *GraphicsResource::getInstance();
    table.add ("walk through the editor (" + juce::String (walkSteps) + " steps, each painted)",
               juce::String (walkSeconds, 1) + " s");
    const auto afterWalk = memory_use::statusBytes ("VmRSS");
    table.add ("resident memory after the walk (VmRSS, less the above)", mib (afterWalk - beforeAnyEditor),
               target ("<= 96 MiB", "<= 256 MiB"));
    table.add ("resident memory after the walk (VmRSS, the whole process)", mib (afterWalk));
    table.add ("peak resident memory after the walk (VmHWM, the whole process)", mib (memory_use::peakResidentBytes()));
    table.add ("registry getDecodedBytes() after the walk", mib (registry.getDecodedBytes()));
    table.add ("registry getPackedBytes() after the walk", mib (registry.getPackedBytes()));

    auto& e = host.getEditor();
    FrameProbe waveFrames, analyserFrames;
    waveFrames.attachTo (e.modOscilloscope);
    analyserFrames.attachTo (e.eqFFTDisplayView);
    playThroughEveryModule (pro);
    if (!e.eqFFTDisplayButton.getToggleState())
        e.eqFFTDisplayButton.setToggleState (true, juce::sendNotificationSync);
    turnFor (std::min (1.0, options.seconds));

    table.add ("message-thread CPU, editor open, host stopped (" + juce::String (options.seconds, 1) + " s)",
               percent (messageThreadShare (options.seconds)), target ("<= 2 % of one core", "<= 3 % of one core"));

    EditorLockProbe lockProbe (pro);
    {
        Player player (pro, &lockProbe);
        player.start();
        turnFor (std::min (1.0, options.seconds));
        waveFrames.recording = analyserFrames.recording = true;
        const auto share = messageThreadShare (options.seconds);
        waveFrames.recording = analyserFrames.recording = false;
        player.stop();
        table.add ("message-thread CPU, playing pink noise and transients (" + juce::String (options.seconds, 1) +
                       " s)",
                   percent (share), target ("<= 8 % of one core", "<= 15 % of one core"));
    }

    for (auto [name, probe] : {std::pair{"wave display", &waveFrames}, std::pair{"analyser", &analyserFrames}})
    {
        const auto f = frameFigures (probe->times, options.seconds);
        table.add (juce::String (name) + ", playing: frames per second", juce::String (f.framesPerSecond, 1), ">= 50");
        table.add (juce::String (name) + ", playing: median frame interval", ms (f.medianMs));
        table.add (juce::String (name) + ", playing: 99th percentile frame interval", ms (f.p99Ms));
        table.add (juce::String (name) + ", playing: longest gap", ms (f.longestMs), "<= 50 ms");
    }

    double longestWaitUs = 0.0;
    for (const auto& kind : lockProbe.figures())
    {
        table.add ("audio thread's longest wait on " + juce::String (kind.name) + " (" +
                       juce::String ((int)kind.contended) + " contended takes)",
                   juce::String (kind.longestUs, 1) + " us");
        longestWaitUs = std::max (longestWaitUs, kind.longestUs);
    }
    table.add ("audio thread's longest wait on a lock the editor holds, playing",
               juce::String (longestWaitUs, 1) + " us", "<= 100 us");

    {
        TelvarPluginProcessor another;
        another.init();
        another.prepareToPlay (Player::sampleRate, Player::blockSize);
        drain();
        const auto before = memory_use::residentBytes();
        OpenEditor second (another);
        table.add ("further open editor (second instance, resident growth)", mib (memory_use::residentBytes() - before),
                   target ("<= 16 MiB", "<= 32 MiB"));
    }

    first.reset();
    const auto [afterOneCycle, afterCycles] = addWarmOpens (table, pro, options.cycles);
    table.add ("resident memory after 1 open/close cycle (the whole process)", mib (afterOneCycle));
    table.add ("resident memory after " + juce::String (options.cycles) + " open/close cycles (the whole process)",
               mib (afterCycles));
    table.add ("  growth from 1 to " + juce::String (options.cycles) + " cycles",
               juce::String (megabytes (afterCycles) - megabytes (afterOneCycle), 1) + " MiB", "within 8 MiB");

    table.print ("Korvo Pro's editor at " + juce::String (s) + "x" + (options.smoke ? " (smoke run)" : "") + ", " +
                 coresInUse());
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = parse (argc, argv);
    ignoreHarmlessXErrors();
    // Outlives the library, whose shutdown still stops the preset folder watcher.
    const testing_support::IsolatedFolders folders;
    const juce::ScopedJuceInitialiser_GUI juce;
    run (options);
    GraphicsResource::setSource ({});
    return EXIT_SUCCESS;
}

// Last: Xlib defines macros (None, Bool, KeyPress) that the code above uses as names.
#include <X11/Xlib.h>

namespace
{
Display* connection()
{
    static Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        fail ("no X server (DISPLAY unset?): run it under tests/x11/with-xvfb.sh");
    return display;
}

// A bare X server without a window manager answers some of JUCE's window requests with an error
// that changes nothing; Xlib's default handler would end the program on it.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

void ignoreHarmlessXErrors() { XSetErrorHandler (ignoreXError); }

bool isViewable (void* nativeWindow)
{
    XWindowAttributes attributes{};
    const auto window = (Window) reinterpret_cast<juce::pointer_sized_uint> (nativeWindow);
    return window != 0 && XGetWindowAttributes (connection(), window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

juce::Point<int> screenSize()
{
    auto* display = connection();
    return {DisplayWidth (display, DefaultScreen (display)), DisplayHeight (display, DefaultScreen (display))};
}
} // namespace
