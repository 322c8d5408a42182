// Korvo Pro's editor as a user keeps it: opened, shown, painted and closed a hundred times while the
// host plays, then every parameter changed at once by the host's automation on the audio thread and
// by the user on the message thread, then the preset folders rescanned with the browser open. The
// AddressSanitizer program runs it too (scripts/asan.sh): nothing freed may be reached, nothing may
// overflow and nothing leak; the checks here say the editor still shows what it was left with.

#include "products/EditorInspection.h"
#include "products/pro/ProEditorFixture.h"
#include "products/pro/ProTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace pro_editor_lifecycle_tests
{

using namespace testing_support;

namespace
{
/** Korvo Pro's scene with its editor opened as a host opens it, through createEditorIfNeeded, for
    the shared open-and-close helper. */
struct HostedProScene : ProEditorScene<>
{
    HostedProScene() { host.reset(); }

    void open()
    {
        host.reset (dynamic_cast<ResizableEditor<TelvarPluginEditor>*> (pro->createEditorIfNeeded()));
        ASSERT_NE (host, nullptr) << "the host gets the resizable editor";
    }

    /** What the message thread does each 16 ms: the editor's timer and the shared tick. */
    void tick()
    {
        editor().timerCallback();
        runSharedTick();
    }

    /** Paints the window as the window system asks its peer to, at 1x. */
    void paint()
    {
        juce::Image window (juce::Image::ARGB, host->getWidth(), host->getHeight(), true);
        juce::LowLevelGraphicsSoftwareRenderer renderer (window);
        host->getPeer()->handlePaint (renderer);
        painted = window;
    }

    TelvarPluginProcessor* processor = pro.get();
    juce::Image painted;
};

std::vector<int> listenerCounts (juce::AudioProcessor& processor)
{
    std::vector<int> counts;
    for (auto* parameter : processor.getParameters())
        counts.push_back (countListeners (*parameter));
    return counts;
}

/** The sliders below a component that are bound to a parameter. */
void findBoundSliders (juce::Component& parent, std::vector<DulpSlider*>& sliders)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* slider = dynamic_cast<DulpSlider*> (child); slider != nullptr && slider->parameter != nullptr)
            sliders.push_back (slider);
        findBoundSliders (*child, sliders);
    }
}

/** Joins a thread when the scope ends, a failed assertion's included, having told it to stop. */
struct JoinedWhenDone
{
    ~JoinedWhenDone()
    {
        stop();
        if (thread.joinable())
            thread.join();
    }

    std::function<void()> stop;
    std::thread thread;
};

/** A value of its own for each parameter and pass, so the two threads keep moving every one. */
float valueFor (size_t parameter, int pass, bool host)
{
    const float step = host ? 0.37f : 0.61f;
    return std::fmod (0.1f + step * (float)(parameter + 1) + 0.29f * (float)pass, 1.0f);
}
} // namespace

TEST (ProEditorLifecycle, AHundredOpensThenEveryParameterFromTwoThreadsThenARescanLeaveNothingBehind)
{
    HostedProScene scene;
    auto& pro = *scene.pro;

    // What a processor that never had an editor holds, parameter for parameter.
    TelvarPluginProcessor untouched;
    untouched.init();
    const auto unopenedListeners = listenerCounts (untouched);

    int painted = 0;
    openAndCloseWhileAudioRuns (
        scene,
        [&]
        {
            scene.host->setVisible (true);
            scene.host->addToDesktop (0);
            scene.paint();
            painted += scene.painted.isValid() && !hasOpaqueMagenta (scene.painted) ? 1 : 0;
        },
        100);
    EXPECT_EQ (painted, 100) << "every window painted without a missing picture";
    EXPECT_EQ (pro.getActiveEditor(), nullptr);
    EXPECT_EQ (listenerCounts (pro), unopenedListeners) << "a closed editor left a listener on a parameter";

    // One more editor while the host automates every parameter block after block and the user sets
    // each one on the message thread; each side makes at least one whole pass while the other runs.
    // It stays off the desktop meanwhile: the mode labels' fade-outs look for the display the window is
    // on, and a headless test has none.
    scene.open();
    auto& e = scene.editor();
    const auto parameters = pro.getParameters();
    std::atomic<bool> automate{true}, stop{false};
    std::atomic<int> hostPasses{0}, blocksPlainlyPlayed{0};
    JoinedWhenDone audio;
    audio.stop = [&]
    {
        automate = false;
        stop = true;
    };
    audio.thread = std::thread (
        [&]
        {
            NoisePlayer player (pro, HostedProScene::blockSize, 9);
            for (int pass = 0; automate; ++pass)
            {
                for (int i = 0; i < parameters.size() && automate; ++i)
                {
                    setAsVst3Does (*parameters[i], valueFor ((size_t)i, pass, true));
                    player.play();
                }
                ++hostPasses;
            }
            while (!stop)
            {
                player.play();
                ++blocksPlainlyPlayed;
            }
        });

    {
        const ScopedWatchdog watchdog ("changing every parameter from two threads");
        for (int pass = 0; pass < 1 || hostPasses.load() < 1; ++pass)
        {
            for (int i = 0; i < parameters.size(); ++i)
            {
                auto& parameter = *parameters[i];
                parameter.beginChangeGesture();
                parameter.setValueNotifyingHost (valueFor ((size_t)i, pass, false));
                parameter.endChangeGesture();
                pro.deliverAudioThreadSignals();
                scene.tick();
            }
            drainMessages();
        }
    }
    automate = false;
    ASSERT_TRUE (pumpUntil ([&] { return blocksPlainlyPlayed.load() > 0; })) << "the audio thread stalled";
    pro.deliverAudioThreadSignals();
    drainMessages();
    scene.tick();

    // Shown now, with the browser open, presets appear in the user folder and one goes away again
    // while the host plays. The test ticks the editor from here: a headless window never has the
    // keyboard focus, without which the editor's own timer would close the browser.
    e.stopTimer();
    ShownOnDesktop shown (*scene.host);
    shown.mouse->click (
        shown.window.getLocalPoint (&e.presetName, e.presetName.getLocalBounds().getCentre().toFloat()));
    drainMessages();
    ASSERT_TRUE (e.presetBrowser->isVisible());
    auto& presets = *pro.getPresetManager();
    presets.savePreset ("Kept");
    const auto userDir = PresetManager::getUserPresetDir (pro.getName());
    const auto kept = presets.getUserPresetPath ("Kept");
    ASSERT_TRUE (kept.existsAsFile());
    for (const auto* name : {"Second", "Third", "Gone"})
        ASSERT_TRUE (kept.copyFileTo (userDir.getChildFile (juce::String (name) + PresetManager::fileExtension)));
    ASSERT_TRUE (userDir.getChildFile ("Broken" + PresetManager::fileExtension).replaceWithText ("<Dulp><PARAM"));
    EditorFolders::rescan();
    ASSERT_TRUE (userDir.getChildFile ("Gone" + PresetManager::fileExtension).deleteFile());
    EditorFolders::rescan();

    audio.stop();
    audio.thread.join();
    drainMessages();
    scene.tick();

    for (const auto* name : {"Kept", "Second", "Third"})
    {
        const auto id = presets.findPreset (PresetManager::userGroup, name).id;
        EXPECT_NE (id, 0) << name << " is listed";
        EXPECT_NE (e.presetBrowser->findItem (id), nullptr) << name << " has its row";
    }
    EXPECT_EQ (presets.findPreset (PresetManager::userGroup, "Gone").id, 0) << "a deleted file leaves the list";

    // Whichever thread set a parameter last, its control shows the value it holds.
    std::vector<DulpSlider*> sliders;
    findBoundSliders (e, sliders);
    EXPECT_FALSE (sliders.empty());
    for (auto* slider : sliders)
        EXPECT_NEAR (slider->getValue(), slider->parameter->getValue(), 1.0e-6) << slider->getName();
    scene.paint();
    EXPECT_FALSE (hasOpaqueMagenta (scene.painted));
}

} // namespace pro_editor_lifecycle_tests
