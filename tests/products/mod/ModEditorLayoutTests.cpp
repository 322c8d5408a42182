// Korvo Mod's editor as its layout leaves it: every component's name, kind, picture, bounds, parent
// and place in the stack, the value bubbles over their knobs, the tooltips over their controls, and
// the pop-ups in front of everything. The rows are the layout's table, typed here again from the
// design, not read from the code.

#include "editor/PresetName.h"
#include "products/EditorInspection.h"
#include "products/mod/ModEditorScene.h"

#include <gtest/gtest.h>

#include <vector>

namespace mod_editor_layout_tests
{

using namespace testing_support;

namespace
{
using LayoutRecordingEditor = LayoutRecorder<SfxEditor>;

// Back to front within each parent.
const ComponentRow componentRows[] = {
    {"backgroundImage", isA<ImageComponent>, "ImageComponent", "mod-background", 0, 0, 900, 400, editorItself},
    {"creditScreenBackground", isA<ImageComponent>, "ImageComponent", "mod-credit-screen", 0, 0, 900, 400,
     creditScreen},
    {"moduleDisplay->glow", isA<ImageComponent>, "ImageComponent", "mod-glow", 305, 95, 171, 155, editorItself},
    {"pluginLogoButton", isA<SpriteButton>, "SpriteButton", "plugin-logo-mod", 10, 11, 170, 45, editorItself},
    {"undoButton", isA<SpriteButton>, "SpriteButton", "undo-button", 246, 13, 41, 40, editorItself},
    {"redoButton", isA<SpriteButton>, "SpriteButton", "redo-button", 286, 13, 41, 40, editorItself},
    {"presetName", isA<PresetName>, "PresetName", "", 367, 12, 205, 42, editorItself},
    {"presetPrevButton", isA<SpriteButton>, "SpriteButton", "prev-preset-button", 572, 12, 43, 42, editorItself},
    {"presetNextButton", isA<SpriteButton>, "SpriteButton", "next-preset-button", 615, 12, 42, 42, editorItself},
    {"presetSaveButton", isA<SpriteButton>, "SpriteButton", "save-button", 666, 13, 40, 40, editorItself},
    {"tooltipToggleButton", isA<SpriteButton>, "SpriteButton", "tooltip-button", 747, 13, 40, 40, editorItself},
    {"bypassButton", isA<SpriteButton>, "SpriteButton", "bypass-button", 799, 13, 82, 40, editorItself},
    {"inputKnob", isA<SpriteKnob>, "SpriteKnob", "trim", 258, 314, 21, 21, editorItself},
    {"outputKnob", isA<SpriteKnob>, "SpriteKnob", "trim", 864, 314, 21, 21, editorItself},
    {"inputGainEditor", isA<EditableParamValue>, "EditableParamValue", "", 252, 337, 31, 20, editorItself},
    {"outputGainEditor", isA<EditableParamValue>, "EditableParamValue", "", 858, 337, 31, 20, editorItself},
    {"inputMeter[0]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 293, 320, 171, 3, editorItself},
    {"inputMeter[1]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 293, 328, 171, 3, editorItself},
    {"outputMeter[0]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 678, 320, 171, 3, editorItself},
    {"outputMeter[1]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 678, 328, 171, 3, editorItself},
    {"moduleDisplay->prevModeButton", isA<SpriteButton>, "SpriteButton", "ind-prev-mode", 315, 164, 9, 18,
     editorItself},
    {"moduleDisplay->nextModeButton", isA<SpriteButton>, "SpriteButton", "ind-next-mode", 456, 164, 9, 18,
     editorItself},
    {"moduleDisplay->modeSelectors[0]", isA<SpriteButton>, "SpriteButton", "mode-selector", 388, 261, 4, 4,
     editorItself},
    {"moduleDisplay->modeIcons[0]", isA<SpriteComponent>, "SpriteComponent", "ind-mod-icon-01", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[1]", isA<SpriteComponent>, "SpriteComponent", "ind-mod-icon-02", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[2]", isA<SpriteComponent>, "SpriteComponent", "ind-mod-icon-03", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[3]", isA<SpriteComponent>, "SpriteComponent", "ind-mod-icon-04", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[4]", isA<SpriteComponent>, "SpriteComponent", "ind-mod-icon-05", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeLabels[0]", isA<SpriteComponent>, "SpriteComponent", "ind-mod-mode-01", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[1]", isA<SpriteComponent>, "SpriteComponent", "ind-mod-mode-02", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[2]", isA<SpriteComponent>, "SpriteComponent", "ind-mod-mode-03", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[3]", isA<SpriteComponent>, "SpriteComponent", "ind-mod-mode-04", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[4]", isA<SpriteComponent>, "SpriteComponent", "ind-mod-mode-05", 323, 227, 134, 22,
     editorItself},
    {"modOscilloscope", isA<ModOscilloscope>, "ModOscilloscope", "", 560, 117, 300, 136, editorItself},
    {"modKnob", isA<SpriteKnob>, "SpriteKnob", "pro-knob", 100, 85, 105, 105, editorItself},
    {"depthKnob", isA<SpriteKnob>, "SpriteKnob", "mod-tweak-knob", 44, 112, 50, 50, editorItself},
    {"driftKnob", isA<SpriteKnob>, "SpriteKnob", "pro-knob", 37, 215, 105, 105, editorItself},
    {"analogKnob", isA<SpriteKnob>, "SpriteKnob", "mod-tweak-knob", 149, 242, 50, 50, editorItself},
    {"creditPdfButton", isA<SpriteButton>, "SpriteButton", "ind-pdf-button", 267, 299, 80, 45, creditScreen},
    {"creditUpdateButton", isA<SpriteButton>, "SpriteButton", "ind-update-button", 410, 299, 79, 61, creditScreen},
    {"creditSupportButton", isA<SpriteButton>, "SpriteButton", "ind-support-button", 552, 299, 60, 46, creditScreen},
    {"creditVersionLabel", isA<juce::Label>, "juce::Label", "", 0, 158, 900, 32, creditScreen},
    {"uiScaleButtons[0]", isA<SpriteButton>, "SpriteButton", "gui-size-xs", 329, 25, 13, 16, creditScreen},
    {"uiScaleButtons[1]", isA<SpriteButton>, "SpriteButton", "gui-size-s", 382, 25, 7, 16, creditScreen},
    {"uiScaleButtons[2]", isA<SpriteButton>, "SpriteButton", "gui-size-default", 429, 25, 44, 16, creditScreen},
    {"uiScaleButtons[3]", isA<SpriteButton>, "SpriteButton", "gui-size-l", 513, 25, 6, 16, creditScreen},
    {"uiScaleButtons[4]", isA<SpriteButton>, "SpriteButton", "gui-size-xl", 559, 25, 12, 16, creditScreen},
    {"creditCloseButton", isA<SpriteButton>, "SpriteButton", "close-button", 24, 25, 17, 17, creditScreen},
    {"bypassImage", isA<ImageComponent>, "ImageComponent", "ind-mod-bypass-overlay", 53, 66, 845, 296, editorItself},
    {"glareImage", isA<ImageComponent>, "ImageComponent", "mod-glare", 54, 66, 844, 313, editorItself},
};

using Scene = ModEditorScene<LayoutRecordingEditor>;
} // namespace

TEST (ModEditorLayout, everyComponentHasItsNameKindPictureBoundsParentAndPlaceInTheStack)
{
    Scene scene;
    auto& editor = scene.editor();
    ASSERT_EQ (std::size (componentRows), 50u);

    const auto rowsEnd = expectComponentRows (editor, componentRows);

    // In front of the rows: the four bubbles, the twelve tooltips, the three pop-ups.
    auto& children = editor.placed[&editor];
    std::vector<juce::Component*> expectedFront;
    for (auto* knob : {&editor.modKnob, &editor.depthKnob, &editor.driftKnob, &editor.analogKnob})
        expectedFront.push_back (knob->valueEditor.get());
    for (auto* tooltip : editor.tooltips)
        expectedFront.push_back (tooltip);
    expectedFront.push_back (editor.presetBrowser.get());
    expectedFront.push_back (editor.deletePresetDialog.get());
    expectedFront.push_back (editor.savePresetDialog.get());

    ASSERT_EQ (children.size(), rowsEnd + 4 + 12 + 3);
    for (size_t i = 0; i < expectedFront.size(); ++i)
    {
        EXPECT_EQ (children[rowsEnd + i].component, expectedFront[i]) << "front child " << i;
        EXPECT_FALSE (children[rowsEnd + i].visible) << "front child " << i << " is hidden until it is wanted";
    }
}

TEST (ModEditorLayout, eachValueBubbleOverlapsItsKnobsTopEdgeAndShowsItsParameterFromTheStart)
{
    Scene scene;
    auto& editor = scene.editor();
    auto& sfx = scene.processor->sfxModule;

    struct Row
    {
        SpriteKnob& knob;
        juce::RangedAudioParameter* parameter;
        juce::Rectangle<int> bubble;
    };
    const Row rows[] = {
        {editor.modKnob, sfx.paramMod, {130, 63, 51, 32}},
        {editor.depthKnob, sfx.paramDepth, {45, 92, 51, 32}},
        {editor.driftKnob, sfx.paramDrift, {67, 194, 51, 32}},
        {editor.analogKnob, sfx.paramAnalog, {150, 222, 51, 32}},
    };

    for (const auto& row : rows)
    {
        const auto name = row.knob.getName().toStdString();
        auto* bubble = row.knob.valueEditor.get();
        ASSERT_NE (bubble, nullptr) << name;
        EXPECT_EQ (bubble->getParentComponent(), &editor) << name;
        EXPECT_EQ (bubble->getBounds(), row.bubble) << name;
        EXPECT_EQ (bubble->imageResourceName, "value-editor") << name;
        EXPECT_EQ (bubble->getControlParameter(), row.parameter) << name;
        EXPECT_TRUE (bubble->editableParamValue.getText().startsWith (row.parameter->getCurrentValueAsText()))
            << name << " shows its parameter from the start: " << bubble->editableParamValue.getText();

        const auto knobTop = row.knob.getBounds().withHeight (1);
        EXPECT_TRUE (bubble->getBounds().intersects (knobTop)) << name << " overlaps the knob's top edge";
    }
}

TEST (ModEditorLayout, eachTooltipSitsAtItsPlaceAndShowsForItsComponents)
{
    Scene scene;
    auto& e = scene.editor();

    std::vector<juce::Component*> selectors;
    for (auto* selector : e.moduleDisplay->modeSelectors)
        selectors.push_back (selector);
    ASSERT_EQ (selectors.size(), 5u);

    const TooltipRow rows[] = {
        {"tooltip-bypass", 668, 53, 222, 81, {&e.bypassButton}},
        {"tooltip-preset", 382, 53, 284, 117, {&e.presetPrevButton, &e.presetNextButton, &e.presetName}},
        {"tooltip-toggle", 590, 53, 280, 100, {&e.tooltipToggleButton}},
        {"tooltip-save-new", 582, 53, 257, 81, {&e.presetSaveButton}},
        {"tooltip-history", 182, 53, 224, 81, {&e.undoButton, &e.redoButton}},
        {"tooltip-input", 245, 221, 357, 82, {&e.inputKnob, &e.inputGainEditor}},
        {"tooltip-output", 628, 221, 268, 82, {&e.outputKnob, &e.outputGainEditor}},
        {"ind-tooltip-mod-amount", 194, 98, 220, 78, {&e.modKnob}},
        {"ind-tooltip-mod-depth", 83, 99, 232, 78, {&e.depthKnob}},
        {"ind-tooltip-vibe-amount", 132, 218, 283, 102, {&e.driftKnob}},
        {"ind-tooltip-vibe-analog", 187, 218, 284, 102, {&e.analogKnob}},
        {"tooltip-mod-mode-select", 69, 274, 354, 83, selectors},
    };

    expectTooltipRows (e, rows);

    // Nothing explains the wave display, the meters or the mode arrows.
    std::vector<juce::Component*> unexplained{&e.modOscilloscope, &e.moduleDisplay->prevModeButton,
                                              &e.moduleDisplay->nextModeButton};
    for (auto& meter : e.inputMeter)
        unexplained.push_back (&meter);
    for (auto& meter : e.outputMeter)
        unexplained.push_back (&meter);
    for (auto* tooltip : e.tooltips)
        for (const auto& component : tooltip->associatedComponents)
            for (auto* lonely : unexplained)
                EXPECT_NE (component.getComponent(), lonely)
                    << tooltip->imageResourceName << " over " << lonely->getName();
}

TEST (ModEditorLayout, thePopUpsCoverTheEditorWithTheirPanelsAtTheirPlaces)
{
    Scene scene;
    auto& editor = scene.editor();

    const PopUpRow rows[] = {
        {"presetBrowser", editor.presetBrowser.get(), {367, 59, 289, 293}},
        {"deletePresetDialog", editor.deletePresetDialog.get(), {367, 59, 289, 144}},
        {"savePresetDialog", editor.savePresetDialog.get(), {303, 59, 418, 200}},
    };

    ASSERT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 900, 400));
    expectPopUpRows (editor, rows);
}

} // namespace mod_editor_layout_tests
