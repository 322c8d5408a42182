// Korvo Transient's editor after its layout: opened in the host wrapper with nothing of a module
// panel on any path a user takes, and undo of a knob turn reaching the shaper and the display. What
// every single-module editor shares is in SingleModuleEditorTests.

#include "framework/PresetManager.h"
#include "products/SingleProductRows.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

namespace transient_editor_tests
{

using namespace testing_support;

namespace
{
using Scene = TransientEditorScene<>;

/** The shaper parameters the two controls drive through their mappers, by ID. */
std::map<juce::String, float> mappedShaperValues (TransientProcessor& transient)
{
    // Keyed by parameter ID and holding normalised values from getValue, so comparing two of these
    // maps compares all five mapped parameters at once. An ID the shaper lacks leaves the map
    // smaller, which the undo test's size check of five catches.
    std::map<juce::String, float> values;
    for (auto* parameter : transient.transientModule.transientShaper->getParameters())
    {
        // The cast's result is dereferenced unchecked, so this helper requires every shaper
        // parameter to be a RangedAudioParameter.
        auto& ranged = *dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Only these five IDs are kept; the shaper's other parameters are ignored, so a change to
        // them never shows in the comparison.
        for (const auto* id :
             {"paramAttackGain", "paramSustainGain", "paramSmoothing", "paramAttackSpeed", "paramSustainSpeed"})
            if (ranged.getParameterID() == id)
                values[id] = ranged.getValue();
    }
    return values;
}

/** Anything of a module panel among the component's descendants: its names or its pictures. */
juce::StringArray modulePanelPartsIn (juce::Component& component)
{
    // Walks the whole tree depth-first and collects "name (image)" for each match. An empty result
    // means no module panel piece exists anywhere, which is what the callers compare against.
    juce::StringArray found;
    for (auto* child : component.getChildren())
    {
        const auto name = child->getName(), image = imageOf (*child);
        // A child counts if its name starts with moduleDisplay, its image is one of the three
        // mode-switch pictures, or its image text contains "-icon-" or "-mode-".
        if (name.startsWith ("moduleDisplay") || image == "mode-selector" || image == "prev-mode" ||
            image == "next-mode" || image.contains ("-icon-") || image.contains ("-mode-"))
            found.add (name + " (" + image + ")");
        // Recursion also runs into children that matched, so a match nested inside another match
        // is reported as well.
        found.addArray (modulePanelPartsIn (*child));
    }
    return found;
}

/** A point at a component's centre, in the host wrapper's coordinates. */
juce::Point<float> centreOf (Scene& scene, juce::Component& component)
{
    // The simulated mouse takes points relative to scene.host, so the component's local centre is
    // converted into the wrapper's coordinate space first.
    return scene.host->getLocalPoint (&component, component.getLocalBounds().getCentre().toFloat());
}

} // namespace

TEST (TransientEditor, opensWithItsKnobsBoundAndTheDisplayOverTheProcessorsNodes)
{
    Scene scene;
    // The scene's wrapper is destroyed first, so the counts taken next hold none of its editor's
    // listeners. createEditorIfNeeded then builds a fresh editor whose additions alone are
    // measured.
    scene.host.reset();
    auto& transient = *scene.processor;

    std::map<juce::AudioProcessorParameter*, int> before;
    // A baseline is taken only for the parameters listenedParameters returns. Any other parameter
    // read later through before[] is default-inserted as 0.
    for (auto* parameter : listenedParameters<KorvoTransientRow> (transient))
        before[parameter] = countListeners (*parameter);

    std::unique_ptr<juce::AudioProcessorEditor> editor (transient.createEditorIfNeeded());
    // A null cast here means createEditorIfNeeded returned something other than the
    // ResizableEditor wrapper around TransientEditor.
    auto* host = dynamic_cast<ResizableEditor<TransientEditor>*> (editor.get());
    ASSERT_NE (host, nullptr);

    auto& e = host->getEditor();
    EXPECT_EQ (e.transientKnob.getControlParameter(), transient.transientModule.paramTransient);
    EXPECT_EQ (e.shapeKnob.getControlParameter(), transient.transientModule.paramTransientShape);
    EXPECT_EQ (e.transientKnob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

    // The display hears the processor's own nodes: the shaper's four curve parameters and every
    // parameter of the display node.
    const juce::StringArray curveParameters{"paramAttackGain", "paramAttackSpeed", "paramSustainGain",
                                            "paramSustainSpeed"};
    for (auto* parameter : transient.transientModule.transientShaper->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        // Each curve parameter must gain exactly one listener and every other shaper parameter
        // none. For example, paramAttackGain expects its baseline plus 1 and paramSmoothing its
        // baseline plus 0.
        EXPECT_EQ (countListeners (*parameter), before[parameter] + (curveParameters.contains (id) ? 1 : 0)) << id;
    }
    // Every parameter of the display node must gain exactly one listener.
    for (auto* parameter : transient.transientModule.transientDisplayParams->getParameters())
        EXPECT_EQ (countListeners (*parameter), before[parameter] + 1) << parameter->getName (64);
}

TEST (TransientEditor, everyPathAUserTakesLeavesTheMissingModeManagerAloneAndShowsNoModulePanel)
{
    // Two user presets are written so the next and previous buttons have somewhere to go. The
    // watcher is updated and messages drained so the preset manager already lists them when the
    // scene is built.
    const auto user = PresetManager::getUserPresetDir ("Korvo Transient");
    user.createDirectory();
    user.getChildFile ("Alpha.Dulppr").replaceWithText ("<Dulp><PARAM id=\"paramTransient\" value=\"0.5\"/></Dulp>");
    user.getChildFile ("Beta.Dulppr").replaceWithText ("<Dulp><PARAM id=\"paramTransient\" value=\"-0.5\"/></Dulp>");
    PresetDirectoryWatcher::getInstance()->update();
    drainMessages();

    Scene scene;
    auto& transient = *scene.processor;
    auto& presets = *transient.getPresetManager();
    // At least three presets are needed so that "next" from Default can land on a preset with
    // another name.
    ASSERT_GE (presets.getPresets().size(), 3) << "the built-in preset and the two user presets";

    {
        // Every click happens inside this block, where the wrapper is shown and the mouse exists;
        // the block ends before the wrapper is reset.
        const ShownOnDesktop shown (*scene.host);
        auto& mouse = *shown.mouse;
        auto& editor = scene.editor();

        struct Step
        {
            const char* what;
            std::function<void()> act;
            std::function<bool()> done;
        };
        // The steps run in order and depend on each other. The second bypass click turns the
        // plug-in back on, "previous" expects to return to Default after "next", and the close
        // step expects the credit screen opened by the logo.
        const Step steps[] = {
            {"the bypass button turns the plug-in off", [&] { mouse.click (centreOf (scene, editor.bypassButton)); },
             [&] { return editor.globalBypassed && !transient.getGlobalEnable()->get(); }},
            {"and on again", [&] { mouse.click (centreOf (scene, editor.bypassButton)); },
             [&] { return !editor.globalBypassed && transient.getGlobalEnable()->get(); }},
            {"the next preset loads", [&] { mouse.click (centreOf (scene, editor.presetNextButton)); },
             [&] { return presets.getCurrentPreset().name != "Default"; }},
            {"the previous one loads", [&] { mouse.click (centreOf (scene, editor.presetPrevButton)); },
             [&] { return presets.getCurrentPreset().name == "Default"; }},
            {"the logo opens the credit screen", [&] { mouse.click (centreOf (scene, editor.pluginLogoButton)); },
             [&] { return editor.creditScreen.isVisible(); }},
            {"its close button closes it", [&] { mouse.click (centreOf (scene, editor.creditCloseButton)); },
             [&] { return !editor.creditScreen.isVisible(); }},
        };

        // Messages are drained and the scene ticked after each action, so asynchronous updates
        // land before checking. Besides the step's own result, every step also checks that no
        // module display, mode manager or module panel part has appeared.
        for (const auto& step : steps)
        {
            step.act();
            drainMessages();
            scene.tick();
            EXPECT_TRUE (step.done()) << step.what;
            EXPECT_EQ (editor.moduleDisplay, nullptr) << step.what;
            EXPECT_EQ (transient.modeManager, nullptr) << step.what;
            EXPECT_EQ (modulePanelPartsIn (*scene.host), juce::StringArray()) << step.what;
        }
    }

    // Closing counts as a path too: once the wrapper is destroyed the processor must report no
    // active editor, and still no mode manager.
    scene.host.reset();
    drainMessages();
    EXPECT_EQ (transient.getActiveEditor(), nullptr);
    EXPECT_EQ (transient.modeManager, nullptr) << "closing made none either";
}

TEST (TransientEditor, undoAfterTurningTheTransientKnobRestoresTheParameterTheShaperAndTheDisplay)
{
    Scene scene;
    auto& transient = *scene.processor;
    auto& editor = scene.editor();
    auto& display = editor.transientDisplay;
    // The timer callback is called directly so the curve points are read from a refreshed display,
    // not left waiting on a timer.
    display.timerCallback();

    const auto parameterBefore = transient.transientModule.paramTransient->get();
    const auto shaperBefore = mappedShaperValues (transient);
    const auto curveBefore = display.getCurvePoints();
    // All five IDs must be found, or the equality checks after undo would compare incomplete maps.
    ASSERT_EQ (shaperBefore.size(), 5u);

    {
        const ShownOnDesktop shown (*scene.host);
        auto& mouse = *shown.mouse;
        const auto from = centreOf (scene, editor.transientKnob);
        // Press, drags up by 20 then 40 pixels, and a release at the last point form one gesture,
        // and a single undo click is expected to revert all of it.
        mouse.press (from);
        mouse.drag (from.translated (0.0f, -20.0f));
        mouse.drag (from.translated (0.0f, -40.0f));
        mouse.release (from.translated (0.0f, -40.0f));
        drainMessages();
    }
    scene.tick();
    display.timerCallback();

    ASSERT_GT (transient.transientModule.paramTransient->get(), parameterBefore) << "dragging up turns the amount up";
    const auto turned = mappedShaperValues (transient);
    // Only the three parameters the amount drives are checked for movement. In the graph test's
    // cases the two speeds follow the shape control instead.
    for (const auto* id : {"paramAttackGain", "paramSustainGain", "paramSmoothing"})
        EXPECT_NE (turned.at (id), shaperBefore.at (id)) << id << " follows the amount";
    EXPECT_NE (display.getCurvePoints(), curveBefore) << "the display draws the new curve";

    auto& undo = *editor.undoManagerReference.getUndoManager();
    // canUndo is asserted first, so a failure is reported as no recorded change rather than a
    // wrong value after clicking undo.
    ASSERT_TRUE (undo.canUndo());
    {
        const ShownOnDesktop shown (*scene.host);
        shown.mouse->click (centreOf (scene, editor.undoButton));
        drainMessages();
    }
    scene.tick();
    display.timerCallback();

    // The comparison is exact, so undo must restore the identical value, not merely a close one.
    EXPECT_EQ (transient.transientModule.paramTransient->get(), parameterBefore);
    EXPECT_EQ (mappedShaperValues (transient), shaperBefore);
    EXPECT_EQ (display.getCurvePoints(), curveBefore);
    EXPECT_DOUBLE_EQ (editor.transientKnob.getValue(), 0.5) << "the knob follows, back at mid-travel";
}

} // namespace transient_editor_tests
