// Korvo Pro's editor in its host wrapper, in a real window on a private X server, used through the
// server's own pointer and keyboard (XTest): stepping presets (also past one that fails to load),
// saving one by typing its name, a module's bypass button with its overlay, and the credit screen's
// 150 % button resizing the window.

#include "framework/PresetManager.h"
#include "framework/SettingsFile.h"
#include "products/pro/ProEditorFixture.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

namespace pro_editor_x11_tests
{

using namespace testing_support;

namespace
{
/** The host editor in a real window at the screen's top-left corner, with the desktop's own fades. */
struct ProWindowScene : ProEditorScene<>
{
    // The window sits at the screen's origin and no desktop scale is set here, so the global
    // points that screenCentre returns are the server's own pixels, which is what the XTest clicks
    // are sent to.
    ProWindowScene() : window (*host, {0, 0, host->getWidth(), host->getHeight()})
    {
        // Overlay fades run on the desktop's animator, so they advance while pumpUntilX turns the
        // message loop; the bypass test waits on an overlay's alpha that way.
        editor().overlayAnimator = &Tooltip::AlphaAnimator::desktop();
    }

    juce::Point<int> screenCentre (juce::Component& component)
    {
        return component.localPointToGlobal (component.getLocalBounds().getCentre());
    }

    // Returns false when pumpUntilX gives up before the condition holds, so callers wrap each
    // click in ASSERT_TRUE and stop at the first step that did not happen.
    bool click (juce::Component& component, const std::function<bool()>& then, const juce::String& what)
    {
        clickWithXTest (screenCentre (component));
        return pumpUntilX (then, what);
    }

    PresetManager& presets() { return *pro->getPresetManager(); }

    TestWindow window;
};
} // namespace

TEST (ProEditorWindow, TheNextPresetButtonLoadsTheNextPresetAsOneUndoStep)
{
    ProWindowScene scene;
    const auto user = PresetManager::getUserPresetDir ("Korvo Pro");
    EditorFolders::writePreset (user.getChildFile ("Alpha.Dulppr"), 1.0f);
    EditorFolders::writePreset (user.getChildFile ("Beta.Dulppr"), 1.0f);
    EditorFolders::rescan();

    // Only the name before the click is kept, so the wait ends on any change of preset rather than
    // on one particular name.
    const auto before = scene.presets().getCurrentPreset().name;
    ASSERT_TRUE (scene.click (
        scene.editor().presetNextButton, [&] { return scene.presets().getCurrentPreset().name != before; },
        "the next preset to load"));
    EXPECT_TRUE (scene.undo().getUndoDescription().startsWith ("Load prev preset: "));
}

// The clicks below rely on the order Alpha, Broken, Gamma after the entry at index 0. Loading
// Broken fails, the current preset stays Alpha, and the next click still gets past it.
TEST (ProEditorWindow, TheNextPresetButtonStepsPastAPresetThatFailsToLoad)
{
    ProWindowScene scene;
    const auto user = PresetManager::getUserPresetDir ("Korvo Pro");
    EditorFolders::writePreset (user.getChildFile ("Alpha.Dulppr"), 1.0f);
    // Truncated text that fails to parse, giving the "Error when parsing '" message.
    ASSERT_TRUE (user.getChildFile ("Broken.Dulppr").replaceWithText ("<Dulp"));
    EditorFolders::writePreset (user.getChildFile ("Gamma.Dulppr"), 1.0f);
    EditorFolders::rescan();
    ASSERT_EQ (scene.presets().getPresets()[1].name, "Alpha");

    auto& next = scene.editor().presetNextButton;
    const auto current = [&] { return scene.presets().getCurrentPreset().name; };
    ASSERT_TRUE (scene.click (
        next, [&] { return current() == "Alpha"; }, "Alpha to load"));
    ASSERT_TRUE (scene.click (
        next, [&] { return !scene.services.boxes.empty(); }, "the error to show"));
    EXPECT_TRUE (scene.services.lastMessage().startsWith ("Error when parsing '")) << scene.services.lastMessage();
    EXPECT_EQ (current(), "Alpha");
    // A single box after reaching Gamma shows that moving on from the broken preset raised no
    // second error.
    ASSERT_TRUE (scene.click (
        next, [&] { return current() == "Gamma"; }, "the click after it to reach Gamma"));
    EXPECT_EQ (scene.services.boxes.size(), 1u);
}

TEST (ProEditorWindow, ANameTypedInTheSaveDialogIsSavedByReturn)
{
    ProWindowScene scene;
    auto& dialog = *scene.editor().savePresetDialog;
    ASSERT_TRUE (scene.click (
        scene.editor().presetSaveButton,
        [&] { return dialog.isVisible() && dialog.nameEditor.hasKeyboardFocus (false); },
        "the save dialog to open with its field focused"));

    // The keys go to the name field, which the wait above made sure has focus.
    typeWithXTest ("Drum Bus", true);
    const auto file = PresetManager::getUserPresetDir ("Korvo Pro").getChildFile ("Drum Bus.Dulppr");
    // The file is awaited first, then the dialog's closing; only after both is the saved name
    // expected as the current preset.
    ASSERT_TRUE (pumpUntilX ([&] { return file.existsAsFile(); }, "the preset file to appear"));
    EXPECT_TRUE (pumpUntilX ([&] { return !dialog.isVisible(); }, "the dialog to close"));
    EXPECT_EQ (scene.presets().getCurrentPreset().name, "Drum Bus");
}

TEST (ProEditorWindow, AModulesBypassButtonSwitchesItsEnableAndFadesItsOverlayIn)
{
    ProWindowScene scene;
    auto& e = scene.editor();
    auto& enable = *scene.pro->moduleEnables[2];
    auto& overlay = e.moduleBypassOverlay[2];

    // Switching one module off fades in only that module's overlay, so overlay 0 stays at alpha 0
    // while the slider checked is disabled.
    ASSERT_TRUE (scene.click (
        *e.moduleDisplays[2]->bypassButton, [&] { return enable.get() == false; }, "Tone to be switched off"));
    EXPECT_TRUE (pumpUntilX ([&] { return overlay.getAlpha() == 1.0f; }, "the overlay to fade in"));
    EXPECT_FALSE (e.eqSlider[0].isEnabled());
    EXPECT_EQ (e.moduleBypassOverlay[0].getAlpha(), 0.0f);

    // Unlike the fade in, switching back on leaves the overlay at 0 without any wait for an
    // animation.
    ASSERT_TRUE (scene.click (
        *e.moduleDisplays[2]->bypassButton, [&] { return enable.get(); }, "Tone to be switched on"));
    drainMessages(); // what the change flagged, delivered once its listener call has returned
    EXPECT_EQ (overlay.getAlpha(), 0.0f) << "cleared at once";
    EXPECT_TRUE (e.eqSlider[0].isEnabled());
}

TEST (ProEditorWindow, TheCreditScreens150PercentButtonMakesTheWindow1641By1050)
{
    ProWindowScene scene;
    auto& e = scene.editor();
    ASSERT_TRUE (scene.click (
        e.pluginLogoButton, [&] { return e.creditScreen.isVisible(); }, "the credit screen to open"));
    auto& large = e.uiScaleButtons[4];
    ASSERT_EQ (large.getName(), "uiscale_150");
    // The name check on button 4 keeps the index tied to the 150 % button. The component takes
    // 1641 by 1050 before the server's window does, so the peer's bounds get a wait of their own.
    ASSERT_TRUE (scene.click (
        large, [&] { return scene.host->getWidth() == 1641 && scene.host->getHeight() == 1050; },
        "the window to take 150 %"));
    EXPECT_EQ (SettingsFile::getInstance()->getIntValue (SettingsFile::uiScaleKey), 150);
    EXPECT_TRUE (pumpUntilX ([&] { return scene.window.peer().getBounds().getWidth() == 1641; },
                             "the window on the screen to follow"));
}

} // namespace pro_editor_x11_tests
