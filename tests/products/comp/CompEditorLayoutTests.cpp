// Korvo Comp's editor as its layout leaves it: every component's name, kind, picture, bounds, parent
// and place in the stack, the two value bubbles over their knobs, the tooltips over theirs, and the
// pop-ups in front of everything. The rows are the layout's table, typed here again from the design,
// not read from the code.

#include "editor/PresetName.h"
#include "products/EditorInspection.h"
#include "products/comp/CompEditorScene.h"

#include <gtest/gtest.h>

#include <vector>

namespace comp_editor_layout_tests
{

using namespace testing_support;

namespace
{
using LayoutRecordingEditor = LayoutRecorder<CompEditor>;

// Back to front within each parent.
const ComponentRow componentRows[] = {
    {"backgroundImage", isA<ImageComponent>, "ImageComponent", "comp-background", 0, 0, 900, 400, editorItself},
    {"creditScreenBackground", isA<ImageComponent>, "ImageComponent", "comp-credit-screen", 0, 0, 900, 400,
     creditScreen},
    {"moduleDisplay->glow", isA<ImageComponent>, "ImageComponent", "dyn-glow", 317, 99, 147, 139, editorItself},
    {"pluginLogoButton", isA<SpriteButton>, "SpriteButton", "plugin-logo-comp", 10, 11, 179, 45, editorItself},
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
    {"moduleDisplay->modeIcons[0]", isA<SpriteComponent>, "SpriteComponent", "ind-dyn-icon-01", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[1]", isA<SpriteComponent>, "SpriteComponent", "ind-dyn-icon-02", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[2]", isA<SpriteComponent>, "SpriteComponent", "ind-dyn-icon-03", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[3]", isA<SpriteComponent>, "SpriteComponent", "ind-dyn-icon-04", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[4]", isA<SpriteComponent>, "SpriteComponent", "ind-dyn-icon-05", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[5]", isA<SpriteComponent>, "SpriteComponent", "ind-dyn-icon-06", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeLabels[0]", isA<SpriteComponent>, "SpriteComponent", "ind-dyn-mode-01", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[1]", isA<SpriteComponent>, "SpriteComponent", "ind-dyn-mode-02", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[2]", isA<SpriteComponent>, "SpriteComponent", "ind-dyn-mode-03", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[3]", isA<SpriteComponent>, "SpriteComponent", "ind-dyn-mode-04", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[4]", isA<SpriteComponent>, "SpriteComponent", "ind-dyn-mode-05", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[5]", isA<SpriteComponent>, "SpriteComponent", "ind-dyn-mode-06", 323, 227, 134, 22,
     editorItself},
    {"sidechainValue", isA<DraggableParamValue>, "DraggableParamValue", "", 738, 138, 44, 24, editorItself},
    {"compGRMeter[0]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 552, 126, 10, 130, editorItself},
    {"compGRMeter[1]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 584, 126, 10, 130, editorItself},
    {"sidechainInMeter[0]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 674, 215, 64, 4, editorItself},
    {"sidechainInMeter[1]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 674, 223, 64, 4, editorItself},
    {"sidechainGRMeter[0]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 785, 215, 64, 4, editorItself},
    {"sidechainGRMeter[1]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 785, 223, 64, 4, editorItself},
    {"compAmountKnob", isA<SpriteKnob>, "SpriteKnob", "knob", 40, 66, 160, 160, editorItself},
    {"compColorKnob", isA<SpriteKnob>, "SpriteKnob", "tweak-knob", 95, 280, 50, 50, editorItself},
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
    {"bypassImage", isA<ImageComponent>, "ImageComponent", "ind-comp-bypass-overlay", 99, 66, 799, 296, editorItself},
    {"glareImage", isA<ImageComponent>, "ImageComponent", "comp-glare", 100, 66, 797, 313, editorItself},
};

using Scene = CompEditorScene<LayoutRecordingEditor>;
} // namespace

TEST (CompEditorLayout, everyComponentHasItsNameKindPictureBoundsParentAndPlaceInTheStack)
{
    Scene scene;
    auto& editor = scene.editor();
    ASSERT_EQ (std::size (componentRows), 56u);

    const auto rowsEnd = expectComponentRows (editor, componentRows);

    // In front of the rows, hidden until wanted: the two bubbles, the twelve tooltips, the three pop-ups.
    std::vector<juce::Component*> expectedFront{editor.compAmountKnob.valueEditor.get(),
                                                editor.compColorKnob.valueEditor.get()};
    for (auto* tooltip : editor.tooltips)
        expectedFront.push_back (tooltip);
    expectedFront.push_back (editor.presetBrowser.get());
    expectedFront.push_back (editor.deletePresetDialog.get());
    expectedFront.push_back (editor.savePresetDialog.get());
    ASSERT_EQ (expectedFront.size(), 2u + 12u + 3u);

    auto& children = editor.placed[&editor];
    ASSERT_EQ (children.size(), rowsEnd + expectedFront.size());
    for (size_t i = 0; i < expectedFront.size(); ++i)
    {
        EXPECT_EQ (children[rowsEnd + i].component, expectedFront[i]) << "front child " << i;
        EXPECT_FALSE (children[rowsEnd + i].visible) << "front child " << i << " is hidden until it is wanted";
    }
}

TEST (CompEditorLayout, eachKnobsValueBubbleSitsAtX96OverItsKnobAndShowsItsParameter)
{
    Scene scene;
    auto& editor = scene.editor();
    auto& module = scene.processor->compressorModule;

    struct Row
    {
        SpriteKnob& knob;
        juce::RangedAudioParameter* parameter;
        juce::Rectangle<int> bubble;
        int rowsOverTheKnob; // the bubble's lower edge reaches this far into the knob
    };
    const Row rows[] = {
        {editor.compAmountKnob, module.paramComp, {96, 63, 51, 32}, 29},
        {editor.compColorKnob, module.paramCompColor, {96, 253, 51, 32}, 5},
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
        EXPECT_EQ (bubble->getBounds().getIntersection (row.knob.getBounds()).getHeight(), row.rowsOverTheKnob) << name;
    }
}

TEST (CompEditorLayout, eachTooltipSitsAtItsPlaceAndShowsForItsComponentsAndTheSidechainBarsHaveNone)
{
    Scene scene;
    auto& e = scene.editor();

    std::vector<juce::Component*> selectors;
    for (auto* selector : e.moduleDisplay->modeSelectors)
        selectors.push_back (selector);
    ASSERT_EQ (selectors.size(), 6u);

    const TooltipRow rows[] = {
        {"tooltip-bypass", 668, 53, 222, 81, {&e.bypassButton}},
        {"tooltip-preset", 382, 53, 284, 117, {&e.presetPrevButton, &e.presetNextButton, &e.presetName}},
        {"tooltip-toggle", 590, 53, 280, 100, {&e.tooltipToggleButton}},
        {"tooltip-save-new", 582, 53, 257, 81, {&e.presetSaveButton}},
        {"tooltip-history", 182, 53, 224, 81, {&e.undoButton, &e.redoButton}},
        {"tooltip-input", 245, 221, 357, 82, {&e.inputKnob, &e.inputGainEditor}},
        {"tooltip-output", 628, 221, 268, 82, {&e.outputKnob, &e.outputGainEditor}},
        {"tooltip-comp-amount", 172, 108, 217, 78, {&e.compAmountKnob}},
        {"tooltip-comp-color", 138, 266, 266, 78, {&e.compColorKnob}},
        {"tooltip-ind-sidechain", 382, 99, 316, 100, {&e.sidechainValue}},
        {"tooltip-comp-gr", 542, 265, 277, 79, {&e.compGRMeter[0], &e.compGRMeter[1]}},
        {"tooltip-dyn-mode-select", 363, 272, 354, 83, selectors},
    };

    expectTooltipRows (e, rows);
}

TEST (CompEditorLayout, thePopUpsCoverTheEditorWithTheirPanelsAtTheirPlaces)
{
    Scene scene;
    auto& editor = scene.editor();

    ASSERT_EQ (editor.getLocalBounds(), juce::Rectangle<int> (0, 0, 900, 400));

    const PopUpRow rows[] = {
        {"presetBrowser", editor.presetBrowser.get(), {367, 59, 289, 293}},
        {"deletePresetDialog", editor.deletePresetDialog.get(), {367, 59, 289, 144}},
        {"savePresetDialog", editor.savePresetDialog.get(), {303, 59, 418, 200}},
    };

    expectPopUpRows (editor, rows);
}

} // namespace comp_editor_layout_tests
