// The editor base as a product uses it: the order of its set-up steps, the header's bypass overlay,
// undo and redo buttons and tooltip switch, and stepping through the presets.

#include "editor/EditorTestSupport.h"
#include "framework/ChangeParameterAction.h"
#include "framework/LoadPresetAction.h"
#include "framework/SettingsFile.h"
#include "framework/StateTestProduct.h"

#include <gtest/gtest.h>

#include <optional>

namespace editor_base_tests
{

using namespace testing_support;

namespace
{
/** Runs no fade itself: records what the editor asks, so a test decides where the fade is. */
struct SteppedAnimator : Tooltip::AlphaAnimator
{
    // Called where the editor would start a fade. The test keeps the target and duration and
    // leaves the component alone, so the overlay's alpha changes only where the test sets it.
    void animateAlpha (juce::Component&, float targetAlpha, int milliseconds) override
    {
        // Requests are appended in order, so the vector's size counts the fades started. Bypass,
        // enable and bypass again leaves two entries.
        fades.push_back ({targetAlpha, milliseconds});
        running = true;
    }

    // Clears the flag that animateAlpha sets, so a test can see whether the editor stopped a fade
    // it had started.
    void cancel (juce::Component&) override { running = false; }

    std::vector<std::pair<float, int>> fades;
    bool running = false;
};

// Reads the normalised 0..1 value, so a switched-off global enable reads below 0.5.
float normalised (const juce::AudioProcessorParameter& parameter) { return parameter.getValue(); }

// The first sprite's y is the sheet row the button shows in its normal state. The tests expect row
// 0 for the lit look and row 3 for the dimmed one.
int normalRow (const SpriteButton& button) { return button.sprites[0].y; }

/** Switches as a host does on the message thread, and delivers what the change flagged: the editor
    takes it once the parameter's listener call has returned. */
void setGlobalEnable (UiProduct& product, bool on)
{
    // Global enable at 1 means the plug-in runs and at 0 means bypassed, so setGlobalEnable
    // (product, true) takes the overlay away.
    product.getGlobalEnable()->setValueNotifyingHost (on ? 1.0f : 0.0f);
    // Delivers the message the change posted. Without it the editor would not yet have taken the
    // new state, and the checks that follow would see the old overlay.
    drainMessages();
}

// Names come out in the manager's list order, which the stepping test compares against its
// expected order.
juce::StringArray presetNames (PresetManager& presets)
{
    juce::StringArray names;
    for (const auto& preset : presets.getPresets())
        names.add (preset.name);
    return names;
}
} // namespace

TEST (EditorBase, RunsItsStepsAndTheProductHooksInTheirFixedOrder)
{
    EditorScene<> scene;
    // Each hook name says which step it must follow. The list is compared whole, so any reordering
    // or extra call fails.
    EXPECT_EQ (scene.editor().hooks,
               (std::vector<std::string>{"initPopups", "initUI_pregen after the pop-ups", "initUI_gen",
                                         "initCreditScreen after the header and the bypass state",
                                         "initUI_postgen after the credit screen"}));
    // bypassChanges records the state each bypass update received; the single false comes from
    // init with the plug-in enabled.
    EXPECT_EQ (scene.editor().bypassChanges, std::vector<bool>{false}) << "init applies the bypass state once";
    EXPECT_TRUE (scene.editor().isTimerRunning());
    // After construction the timer runs at the base class's interval.
    EXPECT_EQ (scene.editor().getTimerInterval(), DulpAudioProcessorEditor::timerIntervalMs);
}

TEST (EditorBase, BypassOverlayFadesInOverAHundredMillisecondsAndVanishesAtOnceWhenSwitchedOff)
{
    EditorScene<> scene;
    auto& editor = scene.editor();
    SteppedAnimator animator;
    // The stepped animator is swapped in before any bypass change, so every fade request lands in
    // fades.
    editor.overlayAnimator = &animator;

    EXPECT_EQ (editor.bypassImage.getAlpha(), 0.0f);
    EXPECT_EQ (normalRow (editor.bypassButton), 3);
    EXPECT_EQ (normalRow (editor.pluginLogoButton), 0);

    // A click takes two drains, one for the click and one for the change it flagged, the same as
    // setGlobalEnable's single drain after a direct change.
    editor.bypassButton.triggerClick();
    drainMessages(); // the click
    drainMessages(); // what its change flagged
    EXPECT_LT (normalised (*scene.product->getGlobalEnable()), 0.5f) << "the button switches the plug-in off";
    // The click changes the parameter without adding a transaction, so the undo button stays
    // dimmed.
    EXPECT_FALSE (scene.undo().canUndo()) << "bypass stays out of the undo history";
    EXPECT_TRUE (editor.bypassImage.isVisible());
    EXPECT_EQ (editor.bypassImage.getAlpha(), 0.0f) << "the fade starts from transparent";
    ASSERT_EQ (animator.fades.size(), 1u);
    // One request: fade to alpha 1 over 100 ms.
    EXPECT_EQ (animator.fades[0], (std::pair<float, int> (1.0f, 100)));
    // Bypassed, the two header buttons swap rows: bypass lights to row 0 and the logo dims to row
    // 3.
    EXPECT_EQ (normalRow (editor.bypassButton), 0);
    EXPECT_EQ (normalRow (editor.pluginLogoButton), 3);

    editor.bypassImage.setAlpha (0.4f); // halfway through the fade
    // Enabling mid-fade must cancel the animator and set alpha to 0 at once. The overlay stays
    // visible but transparent.
    setGlobalEnable (*scene.product, true);
    EXPECT_FALSE (animator.running) << "switching off mid-fade stops the fade";
    EXPECT_EQ (editor.bypassImage.getAlpha(), 0.0f) << "and the overlay is transparent at once";
    EXPECT_TRUE (editor.bypassImage.isVisible());

    setGlobalEnable (*scene.product, false);
    ASSERT_EQ (animator.fades.size(), 2u) << "switched on again, the fade starts over";
    editor.bypassImage.setAlpha (1.0f); // the fade has finished
    // Called directly with the overlay already at full alpha. The state is still recorded, but
    // fades stays at two.
    editor.updateGlobalBypassState (true);
    EXPECT_EQ (animator.fades.size(), 2u) << "a fully shown overlay starts no new fade";
    // Traced: false from init, true from the click, false from enabling, true from bypassing
    // again, true from the direct call.
    EXPECT_EQ (editor.bypassChanges, (std::vector<bool>{false, true, false, true, true}));
}

TEST (EditorBase, UndoAndRedoButtonsFollowTheHistory)
{
    EditorScene<> scene;
    auto& editor = scene.editor();
    struct Expected
    {
        const char* after;
        bool undo, redo;
    };
    const auto check = [&] (const Expected& e)
    {
        // The buttons follow the history only once pending messages are delivered, so each check
        // drains first.
        drainMessages();
        SCOPED_TRACE (e.after);
        EXPECT_EQ (editor.undoButton.isEnabled(), e.undo);
        // An enabled button shows row 0 and a disabled one row 3.
        EXPECT_EQ (normalRow (editor.undoButton), e.undo ? 0 : 3);
        EXPECT_EQ (editor.redoButton.isEnabled(), e.redo);
        EXPECT_EQ (normalRow (editor.redoButton), e.redo ? 0 : 3);
    };

    check ({"opening", false, false});
    auto& manager = scene.undo();
    manager.beginNewTransaction ("Slider change Amount");
    // The action's old value 0.5 and new value 0.9 are what undo and redo are checked to restore
    // on amount.
    manager.perform (
        new ChangeParameterAction (manager.target, scene.product->amount->getParameterIndex(), 0.5f, 0.9f));
    check ({"a change", true, false});
    editor.undoButton.triggerClick();
    check ({"undo", false, true});
    EXPECT_FLOAT_EQ (normalised (*scene.product->amount), 0.5f);
    editor.redoButton.triggerClick();
    check ({"redo", true, false});
    EXPECT_FLOAT_EQ (normalised (*scene.product->amount), 0.9f);
}

TEST (EditorBase, TooltipsAreOnOnlyInTheFirstEditorEverOpened)
{
    struct Case
    {
        const char* settings;
        std::optional<bool> firstRun;
        bool tooltipsOn;
    };
    // A missing settings file counts as a first run, the same as FirstRun true.
    const Case cases[] = {
        {"no settings file", std::nullopt, true},
        {"FirstRun true", true, true},
        {"FirstRun false", false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.settings);
        // Each case builds its own EditorFolders. The no-file case asserts that no settings file
        // exists under them.
        EditorFolders folders;
        if (c.firstRun.has_value())
            SettingsFile::getInstance()->setValue (SettingsFile::firstRunKey, *c.firstRun);
        else
            ASSERT_FALSE (SettingsFile::getSettingsFileLocation().exists());

        ScopedProGraphics graphics;
        UiProduct product;
        product.init();
        {
            // The inner scope destroys this editor before the next one opens on the same product.
            ResizableEditor<ProSizedEditor> host (product);
            auto& editor = host.getEditor();
            EXPECT_EQ (editor.tooltipToggleButton.getToggleState(), c.tooltipsOn);
            EXPECT_EQ (normalRow (editor.tooltipToggleButton), c.tooltipsOn ? 0 : 3);
            ASSERT_FALSE (editor.tooltips.isEmpty());
            for (auto* tooltip : editor.tooltips)
                EXPECT_EQ (tooltip->isEnabled(), c.tooltipsOn);

            // The written value is on disk: a fresh read of the file sees it.
            SettingsFile::deleteInstance();
            // The default passed is true, so only a false stored in the file makes this pass.
            EXPECT_FALSE (SettingsFile::getInstance()->getBoolValue (SettingsFile::firstRunKey, true));

            // The click flips the toggle and every tooltip in this editor.
            editor.tooltipToggleButton.triggerClick();
            drainMessages();
            EXPECT_EQ (editor.tooltipToggleButton.getToggleState(), !c.tooltipsOn) << "the switch toggles";
            for (auto* tooltip : editor.tooltips)
                EXPECT_EQ (tooltip->isEnabled(), !c.tooltipsOn);
        }

        ResizableEditor<ProSizedEditor> next (product);
        // The next editor starts with tooltips off even in the FirstRun false case, where the
        // click just turned them on.
        EXPECT_FALSE (next.getEditor().tooltipToggleButton.getToggleState()) << "the next editor starts with them off";
    }
}

// A settings file the plug-ins refuse (here one key more than it may hold, the user's 150 % among
// them) is never replaced: the editor's first opening and a size chosen last the session only.
TEST (EditorBase, AnEditorOverARefusedSettingsFileLeavesItAsItIs)
{
    EditorFolders folders;
    const auto file = SettingsFile::getSettingsFileLocation();
    juce::String text ("<PROPERTIES>");
    // Writes key0 up to key(maxKeys - 1); with uiScale the file holds maxKeys + 1 values, one more
    // than allowed.
    for (int i = 0; i < SettingsFile::maxKeys; ++i)
        text << "<VALUE name=\"key" << i << "\" val=\"1\"/>";
    text << "<VALUE name=\"uiScale\" val=\"150\"/></PROPERTIES>";
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text));
    juce::MemoryBlock before;
    // Raw bytes are kept so the end of the test can compare byte for byte.
    ASSERT_TRUE (file.loadFileAsData (before));

    ScopedProGraphics graphics;
    UiProduct product;
    product.init();
    {
        ResizableEditor<ProSizedEditor> host (product);
        auto& editor = host.getEditor();
        // With the file refused, the editor uses defaults: tooltips on and scale 1.0 instead of
        // the file's 150 %.
        EXPECT_TRUE (editor.tooltipToggleButton.getToggleState()) << "the defaults: a first run";
        EXPECT_FLOAT_EQ (host.getScale(), 1.0f);

        editor.uiScaleButtons[3].triggerClick(); // 120 %
        drainMessages();
        EXPECT_FLOAT_EQ (host.getScale(), 1.2f) << "the choice holds while the plug-in is loaded";
    }

    // A second editor on the same product keeps the 1.2 scale and treats the session as past its
    // first run, even though the file is untouched.
    ResizableEditor<ProSizedEditor> next (product);
    EXPECT_FALSE (next.getEditor().tooltipToggleButton.getToggleState()) << "no longer a first run";
    EXPECT_FLOAT_EQ (next.getScale(), 1.2f);

    // The singleton is deleted before reading, so any saving it does when destroyed has already
    // happened when the bytes are compared.
    SettingsFile::deleteInstance();
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_TRUE (after == before) << "the user's file is as it was";
}

TEST (EditorBase, StepsThroughThePresetListWrappingAtBothEnds)
{
    struct Case
    {
        const char* why;
        const char* current; // null: the current preset's file is deleted first
        int step;
        const char* loaded; // null: nothing is loaded
        bool onlyBuiltIn = false;
    };
    // The full list is Default, Mine, Loud, Wide, Bright, Warm, and steps wrap around it. From
    // Default (index 0), -1 gives Warm (index 5); from Loud (2), -1 gives Mine (1).
    const Case cases[] = {
        {"next from the built-in preset", "Default", 1, "Mine"},
        {"previous from the first wraps to the last", "Default", -1, "Warm"},
        {"next from the last wraps to the first", "Warm", 1, "Default"},
        {"previous across kinds", "Loud", -1, "Mine"},
        {"next within a group", "Loud", 1, "Wide"},
        {"next from a vanished preset loads the first", nullptr, 1, "Default"},
        {"previous from a vanished preset loads the first", nullptr, -1, "Default"},
        {"a one-entry list reloads nothing", "Default", 1, nullptr, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        EditorScene<> scene;
        if (c.onlyBuiltIn)
        {
            // Removing both folders and rescanning leaves only the built-in Default, so a step has
            // nowhere else to go.
            scene.folders.factoryDir().deleteRecursively();
            scene.folders.userDir().deleteRecursively();
            EditorFolders::rescan();
        }
        else
        {
            ASSERT_EQ (presetNames (scene.presets()),
                       juce::StringArray ({"Default", "Mine", "Loud", "Wide", "Bright", "Warm"}));
        }

        auto& manager = scene.undo();
        if (c.current == nullptr)
        {
            // Wide is loaded, then its file is deleted and the list rescanned. The current preset
            // is still Wide, but idOf returns 0 because Wide is no longer listed.
            manager.perform (new LoadPresetAction (manager.target, scene.idOf ("Wide")));
            juce::File (scene.presets().findPreset ({}, "Wide").filePath).deleteFile();
            EditorFolders::rescan();
            ASSERT_EQ (scene.presets().getCurrentPreset().name, "Wide");
            ASSERT_EQ (scene.idOf ("Wide"), 0) << "the current preset has left the list";
        }
        else if (juce::String (c.current) != "Default")
        {
            manager.perform (new LoadPresetAction (manager.target, scene.idOf (c.current)));
        }
        // With the history cleared, the only undo entry afterwards is the step's own.
        manager.clearUndoHistory();

        std::string printed;
        {
            CapturedStdout out;
            scene.editor().stepPreset (c.step);
            printed = out.text();
        }

        // rfind at position 0 is a prefix test. The message must open the output exactly when the
        // current preset has vanished.
        EXPECT_EQ (printed.rfind ("Preset not found", 0) == 0, c.current == nullptr) << printed;
        if (c.current == nullptr)
            EXPECT_EQ (printed.find ("Preset not found\n"), std::string::npos) << "no line end after it";

        if (c.loaded == nullptr)
        {
            // The one-entry case loads nothing, adds nothing to the history and leaves Default
            // current.
            EXPECT_FALSE (manager.canUndo());
            EXPECT_EQ (scene.presets().getCurrentPreset().name, "Default");
            continue;
        }

        EXPECT_EQ (scene.presets().getCurrentPreset().name, c.loaded);
        // Both directions record the same single description, "Load prev preset: " followed by the
        // loaded name.
        EXPECT_EQ (manager.getUndoDescriptions(), juce::StringArray (juce::String ("Load prev preset: ") + c.loaded))
            << "one step, named the same in both directions";
        if (c.current != nullptr)
        {
            // Undo returns to the starting preset. This is skipped for the vanished case, whose
            // file is gone.
            manager.undo();
            EXPECT_EQ (scene.presets().getCurrentPreset().name, c.current);
        }
    }
}

} // namespace editor_base_tests
