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
// Usage: korvo_host_realtime_check <VST3|LV2> <plug-in file> <name>

#include "plugin/MovingPlayHead.h"
#include "support/AllocationCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
thread_local bool countingWrites = false;
thread_local std::size_t threadWrites = 0;
} // namespace

// The program's write stands in front of the C library's for every library loaded into it (the
// link exports it); it counts on the threads that ask for it and passes everything on unchanged.
extern "C" ssize_t write (int fd, const void* data, size_t size)
{
    if (countingWrites)
        ++threadWrites;
    return static_cast<ssize_t> (syscall (SYS_write, fd, data, size));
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
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        fail ("usage: korvo_host_realtime_check <VST3|LV2> <plug-in file> <name>");
        return 1;
    }
    const juce::String formatName (argv[1]), path (argv[2]), name (argv[3]);

    // The counters see a bundle's calls only when the program's own functions are the ones a loaded
    // library finds; without that every count would stay 0, whatever the bundle did.
    if (dlsym (RTLD_DEFAULT, "write") != reinterpret_cast<void*> (&write) ||
        dlsym (RTLD_DEFAULT, "malloc") != reinterpret_cast<void*> (&malloc))
    {
        fail ("a loaded bundle would not reach the program's counting write and malloc");
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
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

    for (const int block : {64, 512})
        for (const bool sidechain : {false, true})
            checkInstance (*format, *found[0], block, sidechain);

    if (failures == 0)
        std::printf ("%s real-time host check passed\n", formatName.toRawUTF8());
    return failures == 0 ? 0 : 1;
}
