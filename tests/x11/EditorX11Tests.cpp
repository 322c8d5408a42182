// The test product editor in a real window on a private X server, used through the server's own
// pointer and keyboard (XTest): the preset browser and the save dialog, the browser closing when
// another program takes the keyboard focus, the real document launcher, and opening and closing
// the editor a hundred times while audio and automation run.

#include "bridge/XdgOpen.h"
#include "editor/EditorTestSupport.h"
#include "framework/SettingsFile.h"
#include "framework/UIUrls.h"
#include "ui/RefreshTicker.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace editor_x11_tests
{

using namespace testing_support;

namespace
{
/** The test editor, counting its timer's ticks so a test can wait for a number of them. */
struct CountingEditor : public ProSizedEditor
{
    using ProSizedEditor::ProSizedEditor;

    void timerCallback() override
    {
        ++ticks;
        ProSizedEditor::timerCallback();
    }

    int ticks = 0;
};

/** The host editor in a real window at the screen's top-left corner, focused as a fresh window is. */
struct WindowScene : EditorScene<CountingEditor>
{
    WindowScene() : window (*host, {0, 0, host->getWidth(), host->getHeight()}) {}

    /** Where a component's middle is on the screen. */
    juce::Point<int> screenCentre (juce::Component& component)
    {
        return component.localPointToGlobal (component.getLocalBounds().getCentre());
    }

    bool click (juce::Component& component, const std::function<bool()>& then, const juce::String& what)
    {
        clickWithXTest (screenCentre (component));
        return pumpUntilX (then, what);
    }

    /** Waits for more ticks of the editor's timer: time passing, counted by the editor itself. */
    bool waitTicks (int count)
    {
        const int target = editor().ticks + count;
        return pumpUntilX ([&] { return editor().ticks >= target; }, juce::String (count) + " timer ticks");
    }

    TestWindow window;
};

juce::File temporaryFolder (const char* prefix) { return makeUniqueTemporaryFolder (prefix); }

/** The processes, running or not yet reaped, whose parent is a thread of this program, other than
    the helpers the library starts: each as "pid (name)". */
juce::StringArray childrenOfThisProcess()
{
    juce::Array<int> threads;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        threads.add (task.getFileName().getIntValue());

    juce::StringArray children;
    for (const auto& process : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = process.getChildFile ("stat").loadFileAsString();
        const auto name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        const auto parent =
            stat.fromLastOccurrenceOf (") ", false, false).fromFirstOccurrenceOf (" ", false, false).getIntValue();
        if (process.getFileName().containsOnly ("0123456789") && threads.contains (parent) && name != "gsettings")
            children.add (process.getFileName() + " (" + name + ")");
    }
    return children;
}
} // namespace

TEST (EditorWindow, ClickingThePresetNameOpensTheBrowserAndClickingARowLoadsIt)
{
    WindowScene scene;
    auto& editor = scene.editor();
    auto& browser = *editor.presetBrowser;

    ASSERT_TRUE (scene.click (
        editor.presetName, [&] { return browser.isVisible(); }, "the browser to open"));
    auto& mixing = *browser.groups[3];
    ASSERT_TRUE (scene.click (
        mixing.collapseButton, [&] { return mixing.collapseButton.getToggleState(); }, "the Mixing group to expand"));
    auto& warm = *browser.findItem (scene.idOf ("Warm"));
    ASSERT_TRUE (scene.click (
        warm, [&] { return scene.presets().getCurrentPreset().name == "Warm"; }, "Warm to load"));
    EXPECT_FALSE (browser.isVisible());
    EXPECT_FLOAT_EQ (scene.product->amount->get(), 3.0f);
    EXPECT_EQ (scene.undo().getUndoDescription(), "Select preset Warm");
}

TEST (EditorWindow, ANameTypedInTheSaveDialogIsSavedByReturn)
{
    WindowScene scene;
    auto& dialog = *scene.editor().savePresetDialog;
    ASSERT_TRUE (scene.click (
        scene.editor().presetSaveButton,
        [&] { return dialog.isVisible() && dialog.nameEditor.hasKeyboardFocus (false); },
        "the save dialog to open with its field focused"));
    EXPECT_EQ (dialog.nameEditor.getText(), "Default - User");

    typeWithXTest ("My Mix 2", true); // replaces the selected text, then Return
    const auto file = scene.folders.userDir().getChildFile ("My Mix 2.Dulppr");
    ASSERT_TRUE (pumpUntilX ([&] { return file.existsAsFile(); }, "the preset file to appear"));
    EXPECT_TRUE (pumpUntilX ([&] { return !dialog.isVisible(); }, "the dialog to close"));
    EXPECT_EQ (scene.presets().getCurrentPreset().name, "My Mix 2");
}

TEST (EditorWindow, TheBrowserStaysOpenWhileFocusStaysInTheEditorAndClosesWhenAnotherWindowTakesIt)
{
    WindowScene scene;
    auto& browser = *scene.editor().presetBrowser;
    ASSERT_TRUE (scene.click (
        scene.editor().presetName, [&] { return browser.isVisible(); }, "the browser to open"));

    ASSERT_TRUE (scene.waitTicks (30));
    EXPECT_TRUE (browser.isVisible()) << "focus stayed in the editor";
    const SharedRefreshTicker ticker;
    ASSERT_TRUE (pumpUntilX ([&] { return ticker->isResting(); }, "the tick to rest with the browser open"));
    EXPECT_EQ (ticker->getOwnTimerIntervalMs(), RefreshTicker::restPeriodMs)
        << "the ticks that close the open browser come at the slow resting period";

    const ForeignWindowWithFocus other;
    const int ticksAtFocusLoss = scene.editor().ticks;
    ASSERT_TRUE (pumpUntilX ([&] { return !browser.isVisible(); }, "the browser to close"));
    EXPECT_GE (scene.editor().ticks - ticksAtFocusLoss, 11) << "on the eleventh tick without focus, not before";
}

TEST (EditorWindow, ClickingThePresetNameWhileAnotherWindowHoldsTheFocusKeepsTheBrowserOpen)
{
    WindowScene scene;
    auto& editor = scene.editor();
    auto& browser = *editor.presetBrowser;
    const ForeignWindowWithFocus host; // a host that keeps the keyboard focus in its own window
    ASSERT_TRUE (pumpUntilX ([&] { return !editor.hasKeyboardFocus (true); }, "the editor to lose the focus"));

    ASSERT_TRUE (scene.click (
        editor.presetName, [&] { return browser.isVisible(); }, "the browser to open"));
    ASSERT_TRUE (scene.waitTicks (30));
    EXPECT_TRUE (browser.isVisible());
    EXPECT_TRUE (scene.host->hasKeyboardFocus (true)) << "the click brought the focus into the plug-in's window";
}

TEST (EditorWindow, TheRealLauncherHandsTheGuideToXdgOpenAsOneArgumentAndLeavesNoChild)
{
    const auto bin = temporaryFolder ("korvo-xdg");
    const auto record = bin.getChildFile ("arguments");
    const auto stub = bin.getChildFile ("xdg-open");
    stub.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.getFullPathName() +
                              ".part\"\n/bin/mv \"" + record.getFullPathName() + ".part\" \"" +
                              record.getFullPathName() + "\"\n",
                          false, false, "\n");
    ASSERT_TRUE (stub.setExecutePermission (true));
    const juce::String previousPath (std::getenv ("PATH"));
    setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);

    {
        WindowScene scene;
        struct Desktop : EditorServices
        {
            void showMessageBox (juce::MessageBoxIconType, const juce::String&, const juce::String& message) override
            {
                boxes.add (message);
            }
            bool openWithDefaultApplication (const juce::String& target) override { return launchWithXdgOpen (target); }
            juce::StringArray boxes;
        } desktop;
        const EditorServices::Scoped real (desktop);

        const auto guide = UIUrls::getUserGuideFile();
        ASSERT_TRUE (guide.getFullPathName().contains (" ")) << "the path has spaces to keep";
        guide.getParentDirectory().createDirectory();
        guide.replaceWithText ("%PDF-1.4");

        auto& editor = scene.editor();
        ASSERT_TRUE (scene.click (
            editor.pluginLogoButton, [&] { return editor.creditScreen.isVisible(); }, "the credit screen to open"));
        ASSERT_TRUE (scene.click (
            editor.creditPdfButton, [&] { return record.existsAsFile(); }, "xdg-open to record its arguments"));

        EXPECT_EQ (juce::StringArray::fromLines (record.loadFileAsString().trimEnd()),
                   juce::StringArray ("1", guide.getFullPathName()));
        EXPECT_TRUE (desktop.boxes.isEmpty());
        // The library itself runs helper programs (gsettings) as children of its own threads; what
        // must not be there is a copy of this program (the opener's parent) or the opener.
        EXPECT_TRUE (pumpUntilX ([] { return childrenOfThisProcess().isEmpty(); }, "the opener's parent to be reaped"))
            << childrenOfThisProcess().joinIntoString (", ");

        // No opener on PATH: the failure is reported, and the guide's box names the file.
        setenv ("PATH", temporaryFolder ("korvo-empty").getFullPathName().toRawUTF8(), 1);
        ASSERT_TRUE (scene.click (
            editor.creditPdfButton, [&] { return !desktop.boxes.isEmpty(); },
            "the box saying the guide could not be opened"));
        EXPECT_EQ (desktop.boxes[0], guide.getFullPathName());
    }

    setenv ("PATH", previousPath.toRawUTF8(), 1);
}

TEST (EditorWindow, OpeningAndClosingAHundredTimesUnderAudioAndAutomationLeavesNothingBehind)
{
    EditorFolders folders;
    ScopedProGraphics graphics;
    RecordingServices services;
    UiProduct product;
    product.init();
    product.prepareToPlay (48000.0, 256);

    std::atomic<bool> running{true};
    constexpr std::chrono::milliseconds blockPeriod{5}; // 256 samples at 48 kHz
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            while (running.load())
            {
                buffer.clear();
                product.processBlock (buffer, midi);
                std::this_thread::sleep_for (blockPeriod); // a host's pace, not a measurement
            }
        });
    std::thread automation (
        [&]
        {
            for (int i = 0; running.load(); ++i)
            {
                for (auto* parameter : product.getParameters())
                    parameter->setValueNotifyingHost ((float)(i % 2));
                std::this_thread::sleep_for (blockPeriod); // every parameter once per block
            }
        });

    // Anonymous pages only: the pictures' packed runs are read in place from the binary, so its file
    // pages come and go with what was drawn; a leak shows in the anonymous ones. Free memory the
    // allocator keeps in its per-thread heaps is handed back first: whether it keeps a 2 MiB piece
    // after close 1 or after close 100 depends on the threads' timing, not on what is still held.
    const auto residentBytes = []
    {
        ::malloc_trim (0);
        std::ifstream statm ("/proc/self/statm");
        size_t total = 0, resident = 0, fileBacked = 0;
        statm >> total >> resident >> fileBacked;
        return (resident - fileBacked) * (size_t)::sysconf (_SC_PAGESIZE);
    };

    // Read after closes 1, 25, 50, 75 and 100: a leak grows every quarter alike, while the
    // allocator or a thread now and then takes a piece of about 2 MiB once, in one quarter.
    std::vector<size_t> readings;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    for (int round = 1; round <= 100; ++round)
    {
        {
            ResizableEditor<ProSizedEditor> host (product);
            TestWindow window (host, {0, 0, host.getWidth(), host.getHeight()});
            auto& name = host.getEditor().presetName;
            clickWithXTest (name.localPointToGlobal (name.getLocalBounds().getCentre()));
            ASSERT_TRUE (pumpUntilX ([&] { return host.getEditor().presetBrowser->isVisible(); }, "the browser"));
        }
        drainMessages();
        if (round == 1 || round % 25 == 0)
            readings.push_back (residentBytes());
    }
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

    running = false;
    audio.join();
    automation.join();

    // Nothing of the closed editors may still listen: every parameter from both threads, a rescan
    // and a settings change reach only live objects.
    std::thread other (
        [&]
        {
            for (auto* parameter : product.getParameters())
                parameter->setValueNotifyingHost (0.5f);
        });
    other.join();
    for (auto* parameter : product.getParameters())
        parameter->setValueNotifyingHost (1.0f);
    EditorFolders::writePreset (folders.userDir().getChildFile ("After.Dulppr"), 2.0f);
    EditorFolders::rescan();
    SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, 120);
    drainMessages();

    const auto mib = [] (size_t later, size_t earlier)
    { return ((double)later - (double)earlier) / (1024.0 * 1024.0); };
    std::vector<double> perRound;
    for (size_t i = 1; i < readings.size(); ++i)
        perRound.push_back (mib (readings[i], readings[i - 1]) / (i == 1 ? 24.0 : 25.0));
    std::sort (perRound.begin(), perRound.end());
    // The second least of the four quarters: a leak shows in all four, a one-off piece in one.
    const auto trend = perRound[1] * 100.0;
    std::printf ("[ figures  ] open and close: %.1f ms per round; anonymous resident memory after close 100 minus "
                 "close 1: %.2f MiB, at the quarters' steady rate %.2f MiB\n",
                 elapsed / 100.0, mib (readings.back(), readings.front()), trend);
    ASSERT_EQ (readings.size(), 5u);
    EXPECT_LT (trend, 4.0) << "MiB a hundred rounds grow at the rate every quarter of them shows";
    product.releaseResources();
}

} // namespace editor_x11_tests
