// Korvo Tone's editor as its layout leaves it: every component's name, kind, picture, bounds, parent
// and place in the stack, the value bubbles over their controls, the tooltips over theirs, and the
// pop-ups in front of everything. The rows are the layout's table, typed here again from the design,
// not read from the code.

#include "editor/PresetName.h"
#include "products/EditorInspection.h"
#include "products/tone/ToneEditorScene.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace tone_editor_layout_tests
{

using namespace testing_support;

namespace
{
using LayoutRecordingEditor = LayoutRecorder<ToneEditor>;

// Back to front within each parent.
const ComponentRow componentRows[] = {
    {"backgroundImage", isA<ImageComponent>, "ImageComponent", "tone-background", 0, 0, 789, 620, editorItself},
    {"creditScreenBackground", isA<ImageComponent>, "ImageComponent", "tone-credit-screen", 0, 0, 789, 620,
     creditScreen},
    {"moduleDisplay->glow", isA<ImageComponent>, "ImageComponent", "ind-tone-glow", 278, 67, 233, 160, editorItself},
    {"airGlow", isA<ImageComponent>, "ImageComponent", "ind-air-glow", 400, 117, 363, 219, editorItself},
    {"pluginLogoButton", isA<SpriteButton>, "SpriteButton", "plugin-logo-tone", 10, 11, 175, 45, editorItself},
    {"undoButton", isA<SpriteButton>, "SpriteButton", "undo-button", 195, 13, 41, 40, editorItself},
    {"redoButton", isA<SpriteButton>, "SpriteButton", "redo-button", 235, 13, 41, 40, editorItself},
    {"presetName", isA<PresetName>, "PresetName", "", 290, 12, 205, 42, editorItself},
    {"presetPrevButton", isA<SpriteButton>, "SpriteButton", "prev-preset-button", 495, 12, 43, 42, editorItself},
    {"presetNextButton", isA<SpriteButton>, "SpriteButton", "next-preset-button", 538, 12, 42, 42, editorItself},
    {"presetSaveButton", isA<SpriteButton>, "SpriteButton", "save-button", 589, 13, 40, 40, editorItself},
    {"tooltipToggleButton", isA<SpriteButton>, "SpriteButton", "tooltip-button", 640, 13, 40, 40, editorItself},
    {"bypassButton", isA<SpriteButton>, "SpriteButton", "bypass-button", 691, 13, 82, 40, editorItself},
    {"inputKnob", isA<SpriteKnob>, "SpriteKnob", "trim", 18, 96, 21, 21, editorItself},
    {"outputKnob", isA<SpriteKnob>, "SpriteKnob", "trim", 753, 96, 21, 21, editorItself},
    {"inputGainEditor", isA<EditableParamValue>, "EditableParamValue", "", 12, 119, 31, 20, editorItself},
    {"outputGainEditor", isA<EditableParamValue>, "EditableParamValue", "", 747, 119, 31, 20, editorItself},
    {"inputMeter[0]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 53, 102, 171, 3, editorItself},
    {"inputMeter[1]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 53, 110, 171, 3, editorItself},
    {"outputMeter[0]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 566, 102, 171, 3, editorItself},
    {"outputMeter[1]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 566, 110, 171, 3, editorItself},
    {"moduleDisplay->prevModeButton", isA<SpriteButton>, "SpriteButton", "prev-mode", 322, 96, 7, 13, editorItself},
    {"moduleDisplay->nextModeButton", isA<SpriteButton>, "SpriteButton", "next-mode", 453, 96, 7, 13, editorItself},
    {"moduleDisplay->modeIcons[0]", isA<SpriteComponent>, "SpriteComponent", "pro-tone-icon-01", 358, 68, 70, 70,
     editorItself},
    {"moduleDisplay->modeIcons[1]", isA<SpriteComponent>, "SpriteComponent", "pro-tone-icon-02", 358, 68, 70, 70,
     editorItself},
    {"moduleDisplay->modeIcons[2]", isA<SpriteComponent>, "SpriteComponent", "pro-tone-icon-03", 358, 68, 70, 70,
     editorItself},
    {"moduleDisplay->modeIcons[3]", isA<SpriteComponent>, "SpriteComponent", "pro-tone-icon-04", 358, 68, 70, 70,
     editorItself},
    {"moduleDisplay->modeIcons[4]", isA<SpriteComponent>, "SpriteComponent", "pro-tone-icon-05", 358, 68, 70, 70,
     editorItself},
    {"moduleDisplay->modeIcons[5]", isA<SpriteComponent>, "SpriteComponent", "pro-tone-icon-06", 358, 68, 70, 70,
     editorItself},
    {"moduleDisplay->modeLabels[0]", isA<SpriteComponent>, "SpriteComponent", "tone-mode-01", 348, 131, 90, 16,
     editorItself},
    {"moduleDisplay->modeLabels[1]", isA<SpriteComponent>, "SpriteComponent", "tone-mode-02", 348, 131, 90, 16,
     editorItself},
    {"moduleDisplay->modeLabels[2]", isA<SpriteComponent>, "SpriteComponent", "tone-mode-03", 348, 131, 90, 16,
     editorItself},
    {"moduleDisplay->modeLabels[3]", isA<SpriteComponent>, "SpriteComponent", "tone-mode-04", 348, 131, 90, 16,
     editorItself},
    {"moduleDisplay->modeLabels[4]", isA<SpriteComponent>, "SpriteComponent", "tone-mode-05", 348, 131, 90, 16,
     editorItself},
    {"moduleDisplay->modeLabels[5]", isA<SpriteComponent>, "SpriteComponent", "tone-mode-06", 348, 131, 90, 16,
     editorItself},
    {"moduleDisplay->modeSelectors[0]", isA<SpriteButton>, "SpriteButton", "mode-selector", 391, 153, 4, 4,
     editorItself},
    {"eqCurveView", isA<EQCurveView>, "EQCurveView", "", 107, 182, 604, 120, editorItself},
    {"eqFFTDisplayButton", isA<SpriteButton>, "SpriteButton", "ind-analyzer-button", 82, 292, 108, 52, editorItself},
    {"eqSlider[0]", isA<SpriteVerticalSlider>, "SpriteVerticalSlider", "eq-slider", 82, 345, 78, 150, editorItself},
    {"eqSlider[1]", isA<SpriteVerticalSlider>, "SpriteVerticalSlider", "eq-slider", 190, 345, 78, 150, editorItself},
    {"eqSlider[2]", isA<SpriteVerticalSlider>, "SpriteVerticalSlider", "eq-slider", 298, 345, 78, 150, editorItself},
    {"eqSlider[3]", isA<SpriteVerticalSlider>, "SpriteVerticalSlider", "eq-slider", 406, 345, 78, 150, editorItself},
    {"eqSlider[4]", isA<SpriteVerticalSlider>, "SpriteVerticalSlider", "eq-slider", 514, 345, 78, 150, editorItself},
    {"eqSlider[5]", isA<SpriteVerticalSlider>, "SpriteVerticalSlider", "air-slider", 622, 345, 78, 150, editorItself},
    {"lpfSlider", isA<SpriteHorizontalSlider>, "SpriteHorizontalSlider", "lpf-slider", 171, 506, 451, 72, editorItself},
    {"hpfSlider", isA<SpriteHorizontalSlider>, "SpriteHorizontalSlider", "hpf-slider", 171, 506, 451, 72, editorItself},
    {"lpfSlopeKnob", isA<SpriteKnob>, "SpriteKnob", "filter-slope", 664, 532, 13, 13, editorItself},
    {"hpfSlopeKnob", isA<SpriteKnob>, "SpriteKnob", "filter-slope", 115, 532, 13, 13, editorItself},
    {"creditPdfButton", isA<SpriteButton>, "SpriteButton", "ind-pdf-button", 222, 387, 80, 45, creditScreen},
    {"creditUpdateButton", isA<SpriteButton>, "SpriteButton", "ind-update-button", 355, 387, 79, 61, creditScreen},
    {"creditSupportButton", isA<SpriteButton>, "SpriteButton", "ind-support-button", 487, 387, 60, 46, creditScreen},
    {"creditVersionLabel", isA<juce::Label>, "juce::Label", "", 0, 224, 789, 32, creditScreen},
    {"uiScaleButtons[0]", isA<SpriteButton>, "SpriteButton", "gui-size-xs", 274, 25, 13, 16, creditScreen},
    {"uiScaleButtons[1]", isA<SpriteButton>, "SpriteButton", "gui-size-s", 327, 25, 7, 16, creditScreen},
    {"uiScaleButtons[2]", isA<SpriteButton>, "SpriteButton", "gui-size-default", 374, 25, 44, 16, creditScreen},
    {"uiScaleButtons[3]", isA<SpriteButton>, "SpriteButton", "gui-size-l", 458, 25, 6, 16, creditScreen},
    {"uiScaleButtons[4]", isA<SpriteButton>, "SpriteButton", "gui-size-xl", 504, 25, 12, 16, creditScreen},
    {"creditCloseButton", isA<SpriteButton>, "SpriteButton", "close-button", 24, 25, 17, 17, creditScreen},
    {"bypassImage", isA<ImageComponent>, "ImageComponent", "ind-tone-bypass-overlay", 2, 66, 785, 486, editorItself},
    {"glareImage", isA<ImageComponent>, "ImageComponent", "tone-glare", 2, 66, 785, 485, editorItself},
};

using Scene = ToneEditorScene<LayoutRecordingEditor>;
} // namespace

TEST (ToneEditorLayout, everyComponentHasItsNameKindPictureBoundsParentAndPlaceInTheStack)
{
    Scene scene;
    auto& editor = scene.editor();
    ASSERT_EQ (std::size (componentRows), 60u);

    const auto rowsEnd = expectComponentRows (editor, componentRows);

    // In front of the rows: the thirteen bubbles, the eighteen tooltips, the three pop-ups.
    auto& children = editor.placed[&editor];
    ASSERT_EQ (children.size(), rowsEnd + 13 + 18 + 3);
    for (size_t i = rowsEnd; i < children.size(); ++i)
        EXPECT_FALSE (children[i].visible) << "child " << i << " is hidden until it is wanted";

    std::vector<juce::Component*> expectedFront;
    for (auto& slider : editor.eqSlider)
        expectedFront.push_back (slider.valueEditor.get());
    expectedFront.push_back (editor.lpfSlider.valueEditor.get());
    expectedFront.push_back (editor.hpfSlider.valueEditor.get());
    for (auto& slot : editor.eqCurveView.valueEditorSlots)
        expectedFront.push_back (slot->editor.get());
    for (auto* tooltip : editor.tooltips)
        expectedFront.push_back (tooltip);
    expectedFront.push_back (editor.presetBrowser.get());
    expectedFront.push_back (editor.deletePresetDialog.get());
    expectedFront.push_back (editor.savePresetDialog.get());

    ASSERT_EQ (expectedFront.size(), children.size() - rowsEnd);
    for (size_t i = 0; i < expectedFront.size(); ++i)
        EXPECT_EQ (children[rowsEnd + i].component, expectedFront[i]) << "front child " << i;
}

TEST (ToneEditorLayout, eachValueBubbleSitsAtItsPlaceWithItsPictureAndShowsItsControlsParameter)
{
    Scene scene;
    auto& editor = scene.editor();
    auto& tone = scene.processor->toneModule;

    struct Row
    {
        const char* owner;
        std::function<ValueEditor*()> bubble;
        juce::RangedAudioParameter* parameter;
        const char* image;
        int x, y, w, h;
    };
    auto sliderBubble = [] (SpriteLinearSlider& slider) { return [&slider] { return slider.valueEditor.get(); }; };
    auto frequencyBubble = [&editor] (int band)
    { return [&editor, band] { return editor.eqCurveView.valueEditorSlots[(size_t)band]->editor.get(); }; };

    const Row rows[] = {
        {"eqSlider[0]", sliderBubble (editor.eqSlider[0]), tone.paramToneBandGain[0], "value-editor", 98, 324, 51, 32},
        {"eqSlider[1]", sliderBubble (editor.eqSlider[1]), tone.paramToneBandGain[1], "value-editor", 206, 324, 51, 32},
        {"eqSlider[2]", sliderBubble (editor.eqSlider[2]), tone.paramToneBandGain[2], "value-editor", 314, 324, 51, 32},
        {"eqSlider[3]", sliderBubble (editor.eqSlider[3]), tone.paramToneBandGain[3], "value-editor", 422, 324, 51, 32},
        {"eqSlider[4]", sliderBubble (editor.eqSlider[4]), tone.paramToneBandGain[4], "value-editor", 530, 324, 51, 32},
        {"eqSlider[5]", sliderBubble (editor.eqSlider[5]), tone.paramExciterGain, "value-editor", 638, 324, 51, 32},
        {"lpfSlider", sliderBubble (editor.lpfSlider), tone.paramToneLPF, "value-editor-large", 593, 559, 63, 32},
        {"hpfSlider", sliderBubble (editor.hpfSlider), tone.paramToneHPF, "value-editor-large", 137, 559, 63, 32},
        {"Sub frequency", frequencyBubble (0), tone.paramToneBandFreq[0], "value-editor", 139, 153, 51, 32},
        {"Low frequency", frequencyBubble (1), tone.paramToneBandFreq[1], "value-editor", 258, 153, 51, 32},
        {"Mid frequency", frequencyBubble (2), tone.paramToneBandFreq[2], "value-editor", 377, 153, 51, 32},
        {"HiMid frequency", frequencyBubble (3), tone.paramToneBandFreq[3], "value-editor", 496, 153, 51, 32},
        {"High frequency", frequencyBubble (4), tone.paramToneBandFreq[4], "value-editor", 615, 153, 51, 32},
    };

    for (const auto& row : rows)
    {
        auto* bubble = row.bubble();
        ASSERT_NE (bubble, nullptr) << row.owner;
        EXPECT_EQ (bubble->getParentComponent(), &editor) << row.owner;
        EXPECT_EQ (bubble->getBounds(), juce::Rectangle<int> (row.x, row.y, row.w, row.h)) << row.owner;
        EXPECT_EQ (bubble->imageResourceName, row.image) << row.owner;
        EXPECT_EQ (bubble->getControlParameter(), row.parameter) << row.owner;
        EXPECT_TRUE (bubble->editableParamValue.getText().startsWith (row.parameter->getCurrentValueAsText()))
            << row.owner << " shows its parameter from the start: " << bubble->editableParamValue.getText();
    }
}

TEST (ToneEditorLayout, eachTooltipSitsAtItsPlaceAndShowsForItsComponents)
{
    Scene scene;
    auto& e = scene.editor();

    std::vector<juce::Component*> selectors;
    for (auto* selector : e.moduleDisplay->modeSelectors)
        selectors.push_back (selector);
    ASSERT_EQ (selectors.size(), 6u);

    const TooltipRow rows[] = {
        {"tooltip-bypass", 565, 53, 222, 81, {&e.bypassButton}},
        {"tooltip-preset", 299, 53, 284, 117, {&e.presetPrevButton, &e.presetNextButton, &e.presetName}},
        {"tooltip-toggle", 482, 53, 280, 100, {&e.tooltipToggleButton}},
        {"tooltip-save-new", 505, 53, 257, 81, {&e.presetSaveButton}},
        {"tooltip-history", 131, 53, 224, 81, {&e.undoButton, &e.redoButton}},
        {"tone-tooltip-input", 3, 149, 357, 83, {&e.inputKnob, &e.inputGainEditor}},
        {"tone-tooltip-output", 522, 149, 268, 83, {&e.outputKnob, &e.outputGainEditor}},
        {"tooltip-air", 419, 494, 275, 81, {&e.eqSlider[5]}},
        {"tooltip-filters", 226, 408, 337, 103, {&e.lpfSlider, &e.hpfSlider}},
        {"tooltip-hpf-slope", 90, 446, 198, 87, {&e.hpfSlopeKnob}},
        {"tooltip-lpf-slope", 503, 446, 198, 87, {&e.lpfSlopeKnob}},
        {"tooltip-sub-eq", 90, 494, 173, 81, {&e.eqSlider[0]}},
        {"tooltip-low-eq", 198, 494, 173, 81, {&e.eqSlider[1]}},
        {"tooltip-mid-eq", 306, 494, 173, 81, {&e.eqSlider[2]}},
        {"tooltip-hi-mid-eq", 278, 494, 197, 81, {&e.eqSlider[3]}},
        {"tooltip-high-eq", 411, 494, 171, 81, {&e.eqSlider[4]}},
        {"tooltip-tone-display", 88, 322, 306, 103, {&e.eqCurveView}},
        {"tooltip-tone-mode-select", 363, 162, 354, 83, selectors},
    };

    expectTooltipRows (e, rows);
}

TEST (ToneEditorLayout, thePopUpsCoverTheEditorWithTheirPanelsAtTheirPlaces)
{
    Scene scene;
    auto& editor = scene.editor();

    const PopUpRow rows[] = {
        {"presetBrowser", editor.presetBrowser.get(), {315, 59, 289, 293}},
        {"deletePresetDialog", editor.deletePresetDialog.get(), {315, 59, 289, 144}},
        {"savePresetDialog", editor.savePresetDialog.get(), {251, 59, 418, 200}},
    };

    ASSERT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 789, 620));
    expectPopUpRows (editor, rows);
}

} // namespace tone_editor_layout_tests
