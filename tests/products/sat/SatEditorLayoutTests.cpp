// Korvo Sat's editor as its layout leaves it: every component's name, kind, picture, bounds, parent
// and place in the stack, the meter group's bars, the value bubbles over their sliders, the tooltips
// over theirs, and the pop-ups in front of everything. The rows are the layout's table, typed here
// again from the design, not read from the code.

#include "editor/PresetName.h"
#include "products/EditorInspection.h"
#include "products/sat/SatEditorScene.h"

#include <gtest/gtest.h>

#include <vector>

namespace sat_editor_layout_tests
{

using namespace testing_support;

namespace
{
/** Also keeps the meter group's bars as the layout wrote them, before the group was fitted to them. */
struct LayoutRecordingEditor : public LayoutRecorder<SaturateEditor>
{
    using LayoutRecorder<SaturateEditor>::LayoutRecorder;

    void initUI_gen() override
    {
        LayoutRecorder<SaturateEditor>::initUI_gen();
        laidOutMeterBounds = meters.meterBounds;
        metersWereAChild = getIndexOfChildComponent (&meters) >= 0;
    }

    std::array<juce::Rectangle<int>, 4> laidOutMeterBounds{};
    bool metersWereAChild = true;
};

// Back to front within each parent.
const ComponentRow componentRows[] = {
    {"backgroundImage", isA<ImageComponent>, "ImageComponent", "sat-background", 0, 0, 900, 400, editorItself},
    {"creditScreenBackground", isA<ImageComponent>, "ImageComponent", "sat-credit-screen", 0, 0, 900, 400,
     creditScreen},
    {"moduleDisplay->glow", isA<ImageComponent>, "ImageComponent", "sat-glow", 311, 95, 155, 143, editorItself},
    {"pluginLogoButton", isA<SpriteButton>, "SpriteButton", "plugin-logo-sat", 10, 11, 166, 45, editorItself},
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
    {"moduleDisplay->modeIcons[0]", isA<SpriteComponent>, "SpriteComponent", "ind-sat-icon-01", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[1]", isA<SpriteComponent>, "SpriteComponent", "ind-sat-icon-02", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[2]", isA<SpriteComponent>, "SpriteComponent", "ind-sat-icon-03", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[3]", isA<SpriteComponent>, "SpriteComponent", "ind-sat-icon-04", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[4]", isA<SpriteComponent>, "SpriteComponent", "ind-sat-icon-05", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[5]", isA<SpriteComponent>, "SpriteComponent", "ind-sat-icon-06", 336, 114, 110, 110,
     editorItself},
    {"moduleDisplay->modeLabels[0]", isA<SpriteComponent>, "SpriteComponent", "ind-sat-mode-01", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[1]", isA<SpriteComponent>, "SpriteComponent", "ind-sat-mode-02", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[2]", isA<SpriteComponent>, "SpriteComponent", "ind-sat-mode-03", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[3]", isA<SpriteComponent>, "SpriteComponent", "ind-sat-mode-04", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[4]", isA<SpriteComponent>, "SpriteComponent", "ind-sat-mode-05", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[5]", isA<SpriteComponent>, "SpriteComponent", "ind-sat-mode-06", 323, 227, 134, 22,
     editorItself},
    {"satCharacterSlider", isA<SpriteVerticalSlider>, "SpriteVerticalSlider", "sat-char-slider", 760, 123, 45, 110,
     editorItself},
    {"saturationSlider", isA<SpriteVerticalSlider>, "SpriteVerticalSlider", "pro-sat-slider", 46, 91, 150, 250,
     editorItself},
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
    {"bypassImage", isA<ImageComponent>, "ImageComponent", "ind-sat-bypass-overlay", 243, 66, 655, 296, editorItself},
    {"glareImage", isA<ImageComponent>, "ImageComponent", "sat-glare", 243, 66, 655, 313, editorItself},
};

using Scene = SatEditorScene<LayoutRecordingEditor>;
} // namespace

TEST (SatEditorLayout, everyComponentHasItsNameKindPictureBoundsParentAndPlaceInTheStack)
{
    Scene scene;
    auto& editor = scene.editor();
    ASSERT_EQ (std::size (componentRows), 49u);

    const auto rowsEnd = expectComponentRows (editor, componentRows);

    // In front of the rows, each hidden: the two bubbles, the eleven tooltips, the three pop-ups.
    auto& children = editor.placed[&editor];
    std::vector<juce::Component*> expectedFront{editor.saturationSlider.valueEditor.get(),
                                                editor.satCharacterSlider.valueEditor.get()};
    ASSERT_EQ (editor.tooltips.size(), 11);
    for (auto* tooltip : editor.tooltips)
        expectedFront.push_back (tooltip);
    expectedFront.push_back (editor.presetBrowser.get());
    expectedFront.push_back (editor.deletePresetDialog.get());
    expectedFront.push_back (editor.savePresetDialog.get());

    ASSERT_EQ (children.size(), rowsEnd + expectedFront.size());
    for (size_t i = 0; i < expectedFront.size(); ++i)
    {
        EXPECT_EQ (children[rowsEnd + i].component, expectedFront[i]) << "front child " << i;
        EXPECT_FALSE (children[rowsEnd + i].visible) << "front child " << i << " is hidden until it is wanted";
    }
}

TEST (SatEditorLayout, theLayoutWritesTheFourMeterBarsInEditorCoordinatesAndLeavesTheGroupToTheNextStep)
{
    Scene scene;
    auto& editor = scene.editor();

    const std::array<juce::Rectangle<int>, 4> bars{{
        {574, 133, 4, 122},  // input level, left
        {645, 133, 4, 122},  // input level, right
        {585, 133, 10, 122}, // saturation reduction, left
        {627, 133, 10, 122}, // saturation reduction, right
    }};
    EXPECT_EQ (editor.laidOutMeterBounds, bars);
    EXPECT_FALSE (editor.metersWereAChild) << "the layout neither places nor adds the group";
}

TEST (SatEditorLayout, eachValueBubbleSitsAtItsPlaceWithItsPictureAndShowsItsSlidersParameter)
{
    Scene scene;
    auto& editor = scene.editor();
    auto& sat = *scene.processor;
    sat.saturateModule.paramSaturationCharacter->setValueNotifyingHost (0.25f);

    struct Row
    {
        SpriteVerticalSlider& owner;
        juce::RangedAudioParameter* parameter;
        const char* image;
        int x, y, w, h;
    };
    const Row rows[] = {
        {editor.saturationSlider, sat.saturateModule.paramSaturation, "value-editor", 97, 70, 51, 32},
        {editor.satCharacterSlider, sat.saturateModule.paramSaturationCharacter, "value-editor-flip", 758, 261, 51, 32},
    };

    for (const auto& row : rows)
    {
        const auto name = row.owner.getName().toStdString();
        auto* bubble = row.owner.valueEditor.get();
        ASSERT_NE (bubble, nullptr) << name;
        EXPECT_EQ (bubble->getParentComponent(), &editor) << name;
        EXPECT_EQ (bubble->getBounds(), juce::Rectangle<int> (row.x, row.y, row.w, row.h)) << name;
        EXPECT_EQ (bubble->imageResourceName, row.image) << name;
        EXPECT_EQ (bubble->getControlParameter(), row.parameter) << name;
        scene.tick();
        EXPECT_TRUE (bubble->editableParamValue.getText().startsWith (row.parameter->getCurrentValueAsText()))
            << name << " shows its parameter: " << bubble->editableParamValue.getText();
    }
}

TEST (SatEditorLayout, eachTooltipSitsAtItsPlaceAndShowsForItsComponents)
{
    Scene scene;
    auto& e = scene.editor();

    std::vector<juce::Component*> selectors;
    for (auto* selector : e.moduleDisplay->modeSelectors)
        selectors.push_back (selector);
    ASSERT_EQ (selectors.size(), 6u) << "all six selectors, not only the one the layout placed";

    const TooltipRow rows[] = {
        {"tooltip-bypass", 668, 53, 222, 81, {&e.bypassButton}},
        {"tooltip-preset", 382, 53, 284, 117, {&e.presetPrevButton, &e.presetNextButton, &e.presetName}},
        {"tooltip-toggle", 590, 53, 280, 100, {&e.tooltipToggleButton}},
        {"tooltip-save-new", 582, 53, 257, 81, {&e.presetSaveButton}},
        {"tooltip-history", 182, 53, 224, 81, {&e.undoButton, &e.redoButton}},
        {"tooltip-input", 245, 221, 357, 82, {&e.inputKnob, &e.inputGainEditor}},
        {"tooltip-output", 628, 221, 268, 82, {&e.outputKnob, &e.outputGainEditor}},
        {"ind-tooltip-sat-amount", 190, 154, 353, 102, {&e.saturationSlider}},
        {"tooltip-ind-sat-character", 508, 262, 326, 79, {&e.satCharacterSlider}},
        {"tooltip-sat-mode-select", 361, 272, 354, 83, selectors},
        {"tooltip-ind-sat-meters", 526, 262, 344, 79, {&e.meters}},
    };

    expectTooltipRows (e, rows);
}

TEST (SatEditorLayout, thePopUpsCoverTheEditorWithTheirPanelsAtTheirPlaces)
{
    Scene scene;
    auto& editor = scene.editor();
    const PopUpRow rows[] = {
        {"presetBrowser", editor.presetBrowser.get(), {367, 59, 289, 293}},
        {"deletePresetDialog", editor.deletePresetDialog.get(), {367, 59, 289, 144}},
        {"savePresetDialog", editor.savePresetDialog.get(), {303, 59, 418, 200}},
    };
    expectPopUpRows (editor, rows);
}

} // namespace sat_editor_layout_tests
