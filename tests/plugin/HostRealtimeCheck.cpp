// Hosts a built bundle through JUCE's own hosting, as a DAW does, and watches the thread that runs
// it: in steady state, with every parameter automated through the host's parameter objects one at
// a time and all at once, with the transport playing and moving, and on a thread the host never
// used before, and (VST3) while the host's main thread restores states back to back as the audio
// thread automates the modes, that thread makes no heap operation and posts no message. Counted
// are the heap operations of the whole thread (the allocation counter replaces the program's
// malloc family, which the loaded bundle then uses too) and its writes to any file: the bundle
// carries its own copy of JUCE, whose message queue the host's cannot see, and every message
// posted on Linux writes a wake-up byte to the queue's socket. The host's own part of a block
// counts as well.
// With --editor (VST3, on an X server) the editor is open instead, so that the host's main thread is
// the plug-in's message thread, and that thread changes a mode (each mode of the product, or its
// switch where it has none), then a continuous control, then restores states, while the audio thread
// automates the same parameter: the audio thread waits on no lock the message thread holds while it
// does more than constant work under it (a heap operation, a round trip to the X server), which the
// editor's work did inside JUCE's call of the parameter's listeners. Its waits are counted with the
// holder named (the replaced pthread_mutex_lock sees every lock the bundle takes), and what the
// holder does under each lock the audio thread takes is counted whether or not a wait coincides, so
// neither the machine's speed nor luck decides the outcome. The waits' figures are printed.
// Usage: korvo_host_realtime_check <VST3|LV2> <plug-in file> <name> [--editor]

#include "plugin/MessageLoopWaker.h"
#include "plugin/MovingPlayHead.h"
#include "support/AllocationCounter.h"
#include "support/LockWaitCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// Last: Xlib defines macros (None, Bool, KeyPress) that other headers use as names.
#include <X11/Xlib.h>

using testing_support::ScopedHolderWatch;
using testing_support::ScopedLockWaitCounter;

namespace
{
thread_local bool countingWrites = false;
thread_local std::size_t threadWrites = 0;

/** A socket connected to an X server (a path or an abstract name under /tmp/.X11-unix). */
bool isWindowSystemConnection (int fd) noexcept
{
    sockaddr_un address{};
    socklen_t length = sizeof (address);
    if (getpeername (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0 || address.sun_family != AF_UNIX ||
        length <= offsetof (sockaddr_un, sun_path) + 1)
        return false;
    const std::string_view name (address.sun_path + 1, length - offsetof (sockaddr_un, sun_path) - 1);
    return name.find (".X11-unix/X") != std::string_view::npos;
}

/** The watched thread's I/O on a connection to the X server. */
void noteIo (int fd) noexcept
{
    if (ScopedHolderWatch::onWatchedThread() && isWindowSystemConnection (fd))
        ScopedHolderWatch::note (ScopedHolderWatch::Work::windowSystem);
}

template <typename Function> Function next (const char* name) noexcept
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

const auto libcWritev = next<ssize_t (*) (int, const iovec*, int)> ("writev");
const auto libcSendmsg = next<ssize_t (*) (int, const msghdr*, int)> ("sendmsg");
const auto libcRecv = next<ssize_t (*) (int, void*, size_t, int)> ("recv");
const auto libcRecvmsg = next<ssize_t (*) (int, msghdr*, int)> ("recvmsg");
const auto libcPoll = next<int (*) (pollfd*, nfds_t, int)> ("poll");
} // namespace

// The program's write stands in front of the C library's for every library loaded into it (the
// link exports it); it counts on the threads that ask for it and passes everything on unchanged.
// So do the calls the X library's transport makes, which tell a round trip to the X server.
extern "C" ssize_t write (int fd, const void* data, size_t size)
{
    if (countingWrites)
        ++threadWrites;
    noteIo (fd);
    return static_cast<ssize_t> (syscall (SYS_write, fd, data, size));
}

extern "C" ssize_t writev (int fd, const iovec* vectors, int count)
{
    noteIo (fd);
    return libcWritev (fd, vectors, count);
}

extern "C" ssize_t sendmsg (int fd, const msghdr* message, int flags)
{
    noteIo (fd);
    return libcSendmsg (fd, message, flags);
}

extern "C" ssize_t recv (int fd, void* data, size_t size, int flags)
{
    noteIo (fd);
    return libcRecv (fd, data, size, flags);
}

extern "C" ssize_t recvmsg (int fd, msghdr* message, int flags)
{
    noteIo (fd);
    return libcRecvmsg (fd, message, flags);
}

extern "C" int poll (pollfd* fds, nfds_t count, int timeout)
{
    for (nfds_t i = 0; i < count; ++i)
        noteIo (fds[i].fd);
    return libcPoll (fds, count, timeout);
}

namespace
{
int failures = 0;

void fail (const juce::String& what)
{
    std::fprintf (stderr, "real-time host check failed: %s\n", what.toRawUTF8());
    ++failures;
}

/** The heap operations and the writes (messages posted) of the calling thread while it lives. */
class ScopedAudioThreadCounter
{
public:
    ScopedAudioThreadCounter() : writesAtStart (threadWrites), wasCounting (countingWrites) { countingWrites = true; }
    ~ScopedAudioThreadCounter() { countingWrites = wasCounting; }

    std::size_t heapOperations() const { return heap.count(); }
    std::size_t writes() const { return threadWrites - writesAtStart; }

private:
    testing_support::ScopedAllocationCounter heap;
    std::size_t writesAtStart;
    bool wasCounting;
};

/** One instance at one block size and layout, and the blocks a host's audio thread gives it. */
class Session
{
public:
    Session (juce::AudioPluginInstance& pluginInstance, double rate, int blockSize)
        : instance (pluginInstance), block (blockSize), playHead (rate),
          buffer (std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize),
          settleBlocks (static_cast<int> (settleSeconds * rate) / blockSize + 1)
    {
        instance.setPlayHead (&playHead);
        midi.ensureSize (1024);
    }

    ~Session() { instance.setPlayHead (nullptr); }

    /** Noise in, one block through the plug-in, the output checked for non-finite samples. */
    void processBlock()
    {
        for (int c = 0; c < instance.getTotalNumInputChannels(); ++c)
            for (int s = 0; s < block; ++s)
            {
                noise = noise * 1664525u + 1013904223u;
                buffer.setSample (c, s, 0.25f * (static_cast<float> (noise >> 8) / 8388608.0f - 1.0f));
            }
        midi.clear();
        instance.processBlock (buffer, midi);
        playHead.advance (block);
        for (int c = 0; c < instance.getTotalNumOutputChannels(); ++c)
            for (int s = 0; s < block; ++s)
                if (!std::isfinite (buffer.getSample (c, s)))
                    nonFinite = true;
    }

    void processBlocks (int count)
    {
        for (int b = 0; b < count; ++b)
            processBlock();
    }

    juce::AudioPluginInstance& instance;
    const int block;
    MovingPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    bool nonFinite = false;
    // Longer than any fade a change starts (a graph's bypass fades for up to 1 s).
    static constexpr double settleSeconds = 1.2;
    const int settleBlocks;

private:
    uint32_t noise = 24;
};

/** What a phase did on the audio thread. */
struct Counts
{
    std::size_t heapOperations = 0, writes = 0;
};

template <typename Phase> Counts countOnThisThread (Phase&& phase)
{
    const ScopedAudioThreadCounter counter;
    phase();
    return {counter.heapOperations(), counter.writes()};
}

/** Called once the counter is gone: building the message allocates. */
void expectNothing (const juce::String& where, Counts counts)
{
    if (counts.heapOperations != 0 || counts.writes != 0)
        fail (where + ": " + juce::String (counts.heapOperations) + " heap operations and " +
              juce::String (counts.writes) + " messages posted on the audio thread");
}

/** The phases of one audio thread; runs on that thread. The first block after prepare counts too,
    except through JUCE's VST3 hosting, which fills its own bus tables on its first block (a host
    of ours, not the plug-in). */
void runAudioThreadPhases (Session& session, const juce::String& where, bool countFirstBlock)
{
    auto& parameters = session.instance.getParameters();
    if (!countFirstBlock)
        session.processBlock();
    expectNothing (where + ", steady state", countOnThisThread ([&] { session.processBlocks (session.settleBlocks); }));

    for (auto* parameter : parameters)
    {
        const auto counts = countOnThisThread (
            [&]
            {
                for (const auto value : {0.25f, 0.75f, parameter->getDefaultValue()})
                {
                    parameter->setValue (value);
                    session.processBlocks (session.settleBlocks);
                }
            });
        expectNothing (where + ", automating '" + parameter->getName (100) + "'", counts);
    }

    expectNothing (where + ", automating every parameter at once",
                   countOnThisThread (
                       [&]
                       {
                           for (int b = 0; b < session.settleBlocks; ++b)
                           {
                               // Every parameter moves every block, each to its own place in a cycle of four.
                               for (int i = 0; i < parameters.size(); ++i)
                                   parameters[i]->setValue (static_cast<float> ((b + i) % 4) / 3.0f);
                               session.processBlock();
                           }
                           for (auto* parameter : parameters)
                               parameter->setValue (parameter->getDefaultValue());
                           session.processBlocks (session.settleBlocks);
                       }));

    expectNothing (where + ", transport playing and moving", countOnThisThread (
                                                                 [&]
                                                                 {
                                                                     session.playHead.playing = true;
                                                                     session.processBlocks (session.settleBlocks);
                                                                     session.playHead.playing = false;
                                                                     session.processBlocks (4);
                                                                 }));
}

/** A thread the host never used: its first parameter change and blocks. */
void runFreshThreadPhase (Session& session, const juce::String& where)
{
    auto& parameters = session.instance.getParameters();
    const auto counts = countOnThisThread (
        [&]
        {
            if (!parameters.isEmpty())
                parameters[0]->setValue (0.75f);
            session.processBlock();
            for (auto* parameter : parameters)
                parameter->setValue (0.25f);
            session.processBlocks (session.settleBlocks);
        });
    expectNothing (where + ", a fresh audio thread", counts);
}

/** The product's mode parameters, by their names ("Mode", Korvo Pro's "Tone Mode"). */
juce::Array<juce::AudioProcessorParameter*> modeParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> modes;
    for (auto* parameter : instance.getParameters())
        if (const auto name = parameter->getName (100);
            (name == "Mode" || name.endsWith (" Mode")) && parameter->getNumSteps() > 1)
            modes.add (parameter);
    return modes;
}

/** A mode's `step`th setting, normalised. */
float modeSetting (const juce::AudioProcessorParameter& mode, int step)
{
    const auto steps = mode.getNumSteps();
    return static_cast<float> (step % steps) / static_cast<float> (steps - 1);
}

/** A host preset picked or an undo, again and again: the host's main thread (this one) restores
    states at other modes through VST3's setState while the audio thread plays and automates the
    modes. Bounded by the number of restores, not by time. Not through JUCE's LV2 hosting: it
    restores a plug-in without a thread-safe restore under the callback lock, between blocks, and
    its blocks queue every parameter a restore moved for a UI in a buffer that its message
    thread's timer empties and its audio thread grows: the host's own heap operations. */
void runRestoresWhileModesMove (Session& session, const juce::String& where)
{
    constexpr int restores = 48;
    constexpr int blocksPerModeChange = 2;
    auto& instance = session.instance;
    const auto modes = modeParameters (instance);
    if (modes.isEmpty())
        return;

    // The states restored: the defaults, and every mode at its last setting (set in a block, as
    // automation reaches the plug-in).
    std::vector<juce::MemoryBlock> states (2);
    instance.getStateInformation (states[0]);
    std::thread (
        [&]
        {
            for (auto* mode : modes)
                mode->setValue (1.0f);
            session.processBlocks (2);
        })
        .join();
    instance.getStateInformation (states[1]);

    std::atomic<int> blocksPlayed{0};
    std::atomic<bool> restoring{true};
    Counts counts;
    std::thread audio (
        [&]
        {
            counts = countOnThisThread (
                [&]
                {
                    for (int block = 0; restoring.load() || block < session.settleBlocks; ++block)
                    {
                        if (block % blocksPerModeChange == 0)
                        {
                            auto* mode = modes[(block / blocksPerModeChange) % modes.size()];
                            mode->setValue (modeSetting (*mode, block / (blocksPerModeChange * modes.size())));
                        }
                        session.processBlock();
                        blocksPlayed = block + 1;
                    }
                });
        });

    while (blocksPlayed.load() < 4)
        std::this_thread::yield();
    for (int i = 0; i < restores; ++i)
    {
        const auto& state = states[static_cast<size_t> (i) % states.size()];
        instance.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }
    restoring = false;
    audio.join();
    expectNothing (where + ", host states restored while the modes move", counts);
}

juce::AudioProcessor::BusesLayout layoutFor (juce::AudioPluginInstance& instance, bool sidechain)
{
    auto layout = instance.getBusesLayout();
    for (int i = 1; i < layout.inputBuses.size(); ++i)
        layout.inputBuses.getReference (i) =
            sidechain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
    return layout;
}

void checkInstance (juce::AudioPluginFormat& format, const juce::PluginDescription& description, int block,
                    bool sidechain)
{
    constexpr double rate = 48000.0;
    const auto where = juce::String (block) + " samples" + (sidechain ? ", sidechain on" : "");
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, rate, block, error);
    if (instance == nullptr)
        return fail ("cannot create an instance: " + error);
    if (sidechain && instance->getBusCount (true) < 2)
        return;
    if (instance->getBusCount (true) > 1 && !instance->setBusesLayout (layoutFor (*instance, sidechain)))
        return fail (where + ": the layout is refused");

    instance->prepareToPlay (rate, block);
    {
        Session session (*instance, rate, block);
        // Each phase on a thread of its own, started and joined here: no thread is used twice.
        const auto countFirstBlock = format.getName() != juce::VST3PluginFormat::getFormatName();
        std::thread audio ([&] { runAudioThreadPhases (session, where, countFirstBlock); });
        audio.join();
        std::thread fresh ([&] { runFreshThreadPhase (session, where); });
        fresh.join();
        if (block == 64 && !sidechain && format.getName() == juce::VST3PluginFormat::getFormatName())
            runRestoresWhileModesMove (session, where);
        if (session.nonFinite)
            fail (where + ": a non-finite output sample");
    }
    instance->releaseResources();
}

//==============================================================================
// The editor's rows.

// A bare X server without a window manager answers some window requests with an error that changes
// nothing here; Xlib's default handler would end the program on it.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

void noteHeapOperation() noexcept { ScopedHolderWatch::note (ScopedHolderWatch::Work::heapOperation); }

/** Everything the message loop has pending, the plug-in's messages too (its fds are on the host's
    run loop once its editor is attached). */
void dispatchPending()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** Opens the editor in a window, as a host does, and waits for it to show (a hung editor fails the
    check after a generous number of polls instead of hanging it). */
std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& instance)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    if (editor == nullptr)
    {
        fail ("no editor");
        return editor;
    }
    editor->setVisible (true);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    constexpr int pollMs = 10, maxPolls = 6000;
    for (int poll = 0; poll < maxPolls && !editor->isShowing(); ++poll)
    {
        dispatchPending();
        juce::Thread::sleep (pollMs);
    }
    if (!editor->isShowing())
        fail ("the editor's window never showed");
    return editor;
}

/** What a row saw: on the audio thread, its heap operations, posts and waits on locks the message
    thread held; on the message thread, its work under the locks the audio thread takes. */
struct EditorRowFigures
{
    Counts audio;
    std::size_t waits = 0, waitsOnMessageThread = 0, waitsAtWork = 0;
    double longestMs = 0.0, longestAtWorkMs = 0.0;
    std::size_t heapOperations = 0, windowSystemCalls = 0;
};

/** The audio thread plays and calls `automate` every `blocksPerAutomation` blocks, and the message
    thread (this one), once `automationsFirst` of them have taken their locks, takes `steps` steps of
    `act`, delivering everything pending after each, as a host's message loop runs between a click
    and the next. */
EditorRowFigures runAgainstAutomation (Session& session, int steps, int blocksPerAutomation, int automationsFirst,
                                       const std::function<void (int automation)>& automate,
                                       const std::function<void (int step)>& act)
{
    EditorRowFigures figures;
    const ScopedHolderWatch watch;
    testing_support::observeHeapOperations (noteHeapOperation);
    std::atomic<bool> acting{true};
    std::atomic<int> blocksPlayed{0};
    std::thread audio (
        [&]
        {
            // JUCE's VST3 hosting fills its own bus tables on a thread's first block.
            session.processBlock();
            const ScopedLockWaitCounter waits;
            figures.audio = countOnThisThread (
                [&]
                {
                    for (int block = 0; acting.load() || block < session.settleBlocks; ++block)
                    {
                        if (block % blocksPerAutomation == 0)
                            automate (block / blocksPerAutomation);
                        session.processBlock();
                        blocksPlayed = block + 1;
                    }
                });
            figures.waits = waits.waits();
            figures.waitsOnMessageThread = waits.waitsOnHolder();
            figures.waitsAtWork = waits.waitsOnHolderAtWork();
            figures.longestMs = waits.longestWaitOnHolderMs();
            figures.longestAtWorkMs = waits.longestWaitOnHolderAtWorkMs();
        });

    // The audio thread's automation takes its locks before the message thread works under them.
    while (blocksPlayed.load() < automationsFirst * blocksPerAutomation)
    {
        dispatchPending();
        std::this_thread::yield();
    }
    for (int step = 0; step < steps; ++step)
    {
        act (step);
        dispatchPending();
    }
    acting = false;
    audio.join();
    dispatchPending();

    testing_support::observeHeapOperations (nullptr);
    figures.heapOperations = watch.workUnderSharedLocks (ScopedHolderWatch::Work::heapOperation);
    figures.windowSystemCalls = watch.workUnderSharedLocks (ScopedHolderWatch::Work::windowSystem);
    return figures;
}

void report (const juce::String& row, const EditorRowFigures& figures)
{
    std::printf ("%s: the audio thread waited %d times in all, %d on a lock the message thread held (longest %.3f "
                 "ms), %d of them while it did more than constant work under it (longest %.3f ms); under the locks "
                 "the audio thread takes the message thread made %d heap operations and %d calls to the X server\n",
                 row.toRawUTF8(), (int)figures.waits, (int)figures.waitsOnMessageThread, figures.longestMs,
                 (int)figures.waitsAtWork, figures.longestAtWorkMs, (int)figures.heapOperations,
                 (int)figures.windowSystemCalls);

    expectNothing (row, figures.audio);
    if (figures.waitsAtWork != 0 || figures.heapOperations != 0 || figures.windowSystemCalls != 0)
        fail (row + ": the message thread did more than constant work under a lock the audio thread takes (" +
              juce::String (figures.heapOperations) + " heap operations, " + juce::String (figures.windowSystemCalls) +
              " calls to the X server), and the audio thread waited " + juce::String (figures.waitsAtWork) +
              " times for it");
}

/** The parameter named `name`, or null. */
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

/** The stepped parameters a click changes: the modes, or the global switch of a product without one. */
juce::Array<juce::AudioProcessorParameter*> clickedParameters (juce::AudioPluginInstance& instance)
{
    auto clicked = modeParameters (instance);
    if (clicked.isEmpty())
        if (auto* enable = parameterNamed (instance, "Global Enable"))
            clicked.add (enable);
    return clicked;
}

/** A setting of a stepped parameter other than the audio thread's two (steps 0 and 1) where there is
    one, else the other one than it holds. */
float clickedSetting (const juce::AudioProcessorParameter& parameter, int step)
{
    const auto steps = parameter.getNumSteps();
    if (steps > 2)
        return modeSetting (parameter, 2 + step % (steps - 2));
    return parameter.getValue() < 0.5f ? 1.0f : 0.0f;
}

void runEditorRows (juce::AudioPluginFormat& format, const juce::PluginDescription& description)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64, clicks = 60, restores = 48, blocksPerRestoreAutomation = 8;
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, rate, block, error);
    if (instance == nullptr)
        return fail ("cannot create an instance: " + error);
    if (instance->getBusCount (true) > 1 && !instance->setBusesLayout (layoutFor (*instance, false)))
        return fail ("the layout is refused");
    instance->prepareToPlay (rate, block);
    {
        Session session (*instance, rate, block);
        auto editor = openEditor (*instance);
        if (editor == nullptr)
            return;

        // The host's main thread sets the parameter (its setParamNormalized, as a click or a host
        // control does) as the audio thread automates it every block between two settings, which
        // the message thread's differ from, so that each change is told.
        const auto againstAutomation = [&session] (juce::AudioProcessorParameter& parameter,
                                                   std::array<float, 2> automated,
                                                   const std::function<float (int step)>& clicked)
        {
            return runAgainstAutomation (
                session, clicks, 1, 2, [&] (int b) { parameter.setValue (automated[(size_t)b % automated.size()]); },
                [&] (int step) { parameter.setValue (clicked (step)); });
        };

        const auto product = instance->getName();
        for (auto* clicked : clickedParameters (*instance))
            report (product + ": '" + clicked->getName (100) + "' clicked with the editor open",
                    againstAutomation (*clicked, {modeSetting (*clicked, 0), modeSetting (*clicked, 1)},
                                       [clicked] (int step) { return clickedSetting (*clicked, step); }));

        if (auto* control = parameterNamed (*instance, "Output Gain"))
            report (product + ": 'Output Gain' moved with the editor open",
                    againstAutomation (*control, {0.0f, 0.75f},
                                       [] (int step) { return 0.1f + 0.05f * (float)(step % 8); }));
        else
            fail ("no 'Output Gain'");

        // Restores on the message thread as the audio thread automates the modes (or the switch).
        const auto automated = clickedParameters (*instance);
        std::vector<juce::MemoryBlock> states (2);
        for (auto* parameter : automated)
            parameter->setValue (modeSetting (*parameter, 0));
        dispatchPending();
        instance->getStateInformation (states[0]);
        for (auto* parameter : automated)
            parameter->setValue (clickedSetting (*parameter, 1));
        dispatchPending();
        instance->getStateInformation (states[1]);
        report (product + ": host states restored with the editor open",
                runAgainstAutomation (
                    session, restores, blocksPerRestoreAutomation, automated.size() + 1,
                    [&automated] (int b)
                    {
                        auto* parameter = automated[b % automated.size()];
                        parameter->setValue (modeSetting (*parameter, b / automated.size()));
                    },
                    [&] (int step)
                    {
                        const auto& state = states[static_cast<size_t> (step) % states.size()];
                        instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                    }));

        editor.reset();
        dispatchPending();
        if (session.nonFinite)
            fail ("a non-finite output sample with the editor open");
    }
    instance->releaseResources();
}
} // namespace

int main (int argc, char** argv)
{
    const bool withEditor = argc == 5 && juce::String (argv[4]) == "--editor";
    if (argc < 4 || (argc > 4 && !withEditor) || (withEditor && juce::String (argv[1]) != "VST3"))
    {
        fail ("usage: korvo_host_realtime_check <VST3|LV2> <plug-in file> <name> [--editor (VST3 only)]");
        return 1;
    }
    const juce::String formatName (argv[1]), path (argv[2]), name (argv[3]);

    // The counters see a bundle's calls only when the program's own functions are the ones a loaded
    // library finds; without that every count would stay 0, whatever the bundle did.
    for (const auto& [function, ours] : std::initializer_list<std::pair<const char*, void*>>{
             {"write", reinterpret_cast<void*> (&write)},
             {"malloc", reinterpret_cast<void*> (&malloc)},
             {"pthread_mutex_lock", reinterpret_cast<void*> (&pthread_mutex_lock)},
             {"writev", reinterpret_cast<void*> (&writev)},
             {"sendmsg", reinterpret_cast<void*> (&sendmsg)},
             {"recv", reinterpret_cast<void*> (&recv)},
             {"recvmsg", reinterpret_cast<void*> (&recvmsg)},
             {"poll", reinterpret_cast<void*> (&poll)}})
    {
        if (dlsym (RTLD_DEFAULT, function) != ours)
        {
            fail (juce::String ("a loaded bundle would not reach the program's counting ") + function);
            return 1;
        }
    }
    if (withEditor && !ScopedLockWaitCounter::available())
    {
        fail ("this build cannot see the locks (a sanitizer owns pthread_mutex_lock)");
        return 1;
    }

    if (withEditor)
        XSetErrorHandler (ignoreXError);
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto waker = withEditor ? std::make_unique<MessageLoopWaker>() : nullptr;
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::StringArray identifiers{path};
    if (formatName == "VST3")
        format = std::make_unique<juce::VST3PluginFormat>();
    else if (formatName == "LV2")
    {
        format = std::make_unique<juce::LV2PluginFormat>();
        // An LV2 plug-in is known by its URI once the folder holding its bundle has been searched.
        identifiers.clear();
        for (const auto& uri : format->searchPathsForPlugins (
                 juce::FileSearchPath (juce::File (path).getParentDirectory().getFullPathName()), false, false))
            if (uri.startsWith (KORVO_PLUGIN_URI_BASE "/"))
                identifiers.add (uri);
    }
    else
    {
        fail ("unknown format " + formatName);
        return 1;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    for (const auto& identifier : identifiers)
        format->findAllTypesForFile (found, identifier);
    if (found.size() != 1 || found[0]->name != name)
    {
        fail (juce::String (found.size()) + " plug-ins named '" + name + "' found in " + path);
        return 1;
    }

    if (withEditor)
        runEditorRows (*format, *found[0]);
    else
        for (const int block : {64, 512})
            for (const bool sidechain : {false, true})
                checkInstance (*format, *found[0], block, sidechain);

    if (failures == 0)
        std::printf ("%s real-time host check%s passed\n", formatName.toRawUTF8(),
                     withEditor ? " with the editor" : "");
    return failures == 0 ? 0 : 1;
}
