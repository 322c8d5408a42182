// Opens a built plug-in's editor through JUCE's VST3 hosting, as a DAW does, in a real window on the
// X server the test runs on, again and again while another thread plays audio through the plug-in:
// each editor opens at the product's base size times the "uiScale" setting, and the audio thread
// keeps producing finite blocks across every open and close. With "sidechain" last, the opens run
// again with every bus the plug-in offers enabled, its sidechain fed by the audio thread too.
// Usage: korvo_vst3_editor_check <plug-in file> <name> <base width> <base height> <uiScale percent>
//        [sidechain]

#include "MessageLoopWaker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

// Last: Xlib defines macros (None, Bool, KeyPress) that other headers use as names.
#include <X11/Xlib.h>

namespace
{
int failures = 0;

// A bare X server without a window manager answers some window requests with an error that changes
// nothing here; Xlib's default handler would end the program on it. Set before either copy of the
// library (the host's, the plug-in's) installs its own, so each restores this one when it goes.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

void fail (const juce::String& what)
{
    std::fprintf (stderr, "editor check failed: %s\n", what.toRawUTF8());
    ++failures;
}

constexpr int opens = 12;
constexpr int blockSize = 256;
/** Blocks the audio thread must finish while an editor is open and again once it has closed. */
constexpr juce::int64 blocksPerStep = 8;
/** Polls of the steps below before a wait counts as a hang. */
constexpr int pollMs = 10, maxPolls = 6000;

/** Where every product keeps its settings (the XDG configuration folder), with the UI scale set. */
void writeUIScale (int percent)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Korvo Pro";
    options.filenameSuffix = ".settings";
    options.folderName = "Tesk Audio/Korvo Pro";
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    const auto home = juce::SystemStats::getEnvironmentVariable (
        "XDG_CONFIG_HOME",
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config").getFullPathName());
    const auto file = juce::File (home).getChildFile ("Tesk Audio/Korvo Pro/Korvo Pro.settings");
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile settings (file, options);
    settings.setValue ("uiScale", percent);
    if (!settings.saveIfNeeded())
        fail ("cannot write " + file.getFullPathName());
}

/** round(base x scale) in single precision, halves to the even neighbour, as the plug-in sizes it. */
int scaled (int base, int percent) { return (int)std::nearbyint ((float)base * ((float)percent / 100.0f)); }

/** Opens and closes the editor again and again while another thread plays through every input
    channel of the instance's current buses. */
void opensWhileAudioRuns (juce::AudioPluginInstance& plugin, int baseWidth, int baseHeight, int percent,
                          const juce::String& buses)
{
    plugin.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> stop{false}, allFinite{true};
    std::atomic<juce::int64> blocks{0};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (
                juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), blockSize);
            juce::MidiBuffer midi;
            juce::Random random (11);
            while (!stop)
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int s = 0; s < blockSize; ++s)
                        buffer.setSample (ch, s, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
                plugin.processBlock (buffer, midi);
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int s = 0; s < blockSize; ++s)
                        if (!std::isfinite (buffer.getSample (ch, s)))
                            allFinite = false;
                ++blocks;
                std::this_thread::yield();
            }
        });

    // The main thread runs the steps: each waits, polled between passes of the message queue, until its
    // condition holds.
    const int wantedWidth = scaled (baseWidth, percent), wantedHeight = scaled (baseHeight, percent);
    struct Steps
    {
        std::function<bool()> step;
        int polls = 0;
    } steps;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int opened = 0;
    juce::int64 waitForBlock = 0;
    enum Stage
    {
        open,
        waitShown,
        waitAudioWhileOpen,
        waitAudioAfterClose
    } stage = open;

    steps.step = [&]
    {
        switch (stage)
        {
        case open:
            if (opened == opens || failures > 0)
                return true;
            editor.reset (plugin.createEditorIfNeeded());
            if (editor == nullptr)
            {
                fail ("no editor " + buses);
                return true;
            }
            ++opened;
            editor->setVisible (true);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            steps.polls = 0;
            stage = waitShown;
            return false;
        case waitShown:
            if (!editor->isShowing())
                return false;
            if (editor->getWidth() != wantedWidth || editor->getHeight() != wantedHeight)
                fail ("opened at " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()) +
                      ", expected " + juce::String (wantedWidth) + " x " + juce::String (wantedHeight) + " " + buses);
            waitForBlock = blocks.load() + blocksPerStep;
            steps.polls = 0;
            stage = waitAudioWhileOpen;
            return false;
        case waitAudioWhileOpen:
            if (blocks.load() < waitForBlock)
                return false;
            editor.reset();
            waitForBlock = blocks.load() + blocksPerStep;
            steps.polls = 0;
            stage = waitAudioAfterClose;
            return false;
        case waitAudioAfterClose:
            if (blocks.load() < waitForBlock)
                return false;
            stage = open;
            return false;
        }
        return true;
    };

    // Our own loop, as korvo_host_editor_check's: JUCE 7.0.5's dispatch loop on Linux can stay asleep
    // with messages queued (the host's timer thread is started by one of them), which hung this check
    // under load. Each pass delivers everything pending, then takes the next step.
    for (;;)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        if (steps.step() || ++steps.polls > maxPolls)
            break;
        juce::Thread::sleep (pollMs);
    }
    if (stage != open || opened != opens)
        fail ("stopped after " + juce::String (opened) + " opens " + buses + ", waiting " +
              (stage == waitShown            ? "for the window to show"
               : stage == waitAudioWhileOpen ? "for audio while the editor was open"
                                             : "for audio after the editor closed"));
    editor.reset();

    stop = true;
    audio.join();
    if (!allFinite)
        fail ("a sample was not finite " + buses);
    plugin.releaseResources();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 6 || (argc > 6 && juce::String (argv[6]) != "sidechain"))
    {
        fail ("usage: korvo_vst3_editor_check <plug-in file> <name> <base width> <base height> <uiScale percent> "
              "[sidechain]");
        return 1;
    }
    const juce::String path (argv[1]), name (argv[2]);
    const int baseWidth = juce::String (argv[3]).getIntValue(), baseHeight = juce::String (argv[4]).getIntValue();
    const int percent = juce::String (argv[5]).getIntValue();
    const bool withSidechain = argc > 6;

    writeUIScale (percent);
    XSetErrorHandler (ignoreXError);

    const juce::ScopedJuceInitialiser_GUI juce;
    const MessageLoopWaker waker;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, path);
    if (found.size() != 1 || found[0]->name != name)
    {
        fail ("expected one plug-in called " + name + " in " + path);
        return 1;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, blockSize, error);
    if (instance == nullptr)
    {
        fail ("cannot create an instance: " + error);
        return 1;
    }
    opensWhileAudioRuns (*instance, baseWidth, baseHeight, percent, "with the default buses");

    // Stereo main input and a stereo key.
    constexpr int inputsWithSidechain = 4;
    if (withSidechain && failures == 0)
    {
        if (!instance->enableAllBuses() || instance->getTotalNumInputChannels() != inputsWithSidechain)
            fail ("the sidechain bus could not be enabled: " + juce::String (instance->getTotalNumInputChannels()) +
                  " input channels");
        else
            opensWhileAudioRuns (*instance, baseWidth, baseHeight, percent, "with the sidechain enabled");
    }

    instance.reset();

    if (failures == 0)
        std::printf ("%s opened its editor %d times at %d x %d while audio ran%s\n", name.toRawUTF8(), opens,
                     scaled (baseWidth, percent), scaled (baseHeight, percent),
                     withSidechain ? ", and again with its sidechain enabled" : "");
    return failures == 0 ? 0 : 1;
}
