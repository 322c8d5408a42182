// Korvo Transient's editor as its layout leaves it: every component's name, kind, picture, bounds,
// parent and place in the stack (and nothing of a module panel), the two value bubbles, the tooltips
// over their controls, and the pop-ups in front of everything. The rows are the layout's table,
// typed here again from the design, not read from the code.

#include "editor/PresetName.h"
#include "products/EditorInspection.h"
#include "products/transient/TransientEditorScene.h"

#include <gtest/gtest.h>

#include <vector>

namespace transient_editor_layout_tests
{

using namespace testing_support;

namespace
{
using LayoutRecordingEditor = LayoutRecorder<TransientEditor>;

// Back to front within each parent.
const ComponentRow componentRows[] = {
    {"backgroundImage", isA<ImageComponent>, "ImageComponent", "transient-background", 0, 0, 789, 400, editorItself},
    {"creditScreenBackground", isA<ImageComponent>, "ImageComponent", "transient-credit-screen", 0, 0, 789, 400,
     creditScreen},
    {"pluginLogoButton", isA<SpriteButton>, "SpriteButton", "plugin-logo-transient", 10, 11, 208, 45, editorItself},
    {"undoButton", isA<SpriteButton>, "SpriteButton", "undo-button", 228, 13, 41, 40, editorItself},
    {"redoButton", isA<SpriteButton>, "SpriteButton", "redo-button", 268, 13, 41, 40, editorItself},
    {"presetName", isA<PresetName>, "PresetName", "", 313, 12, 205, 42, editorItself},
    {"presetPrevButton", isA<SpriteButton>, "SpriteButton", "prev-preset-button", 518, 12, 43, 42, editorItself},
    {"presetNextButton", isA<SpriteButton>, "SpriteButton", "next-preset-button", 561, 12, 42, 42, editorItself},
    {"presetSaveButton", isA<SpriteButton>, "SpriteButton", "save-button", 606, 13, 40, 40, editorItself},
    {"tooltipToggleButton", isA<SpriteButton>, "SpriteButton", "tooltip-button", 649, 13, 40, 40, editorItself},
    {"bypassButton", isA<SpriteButton>, "SpriteButton", "bypass-button", 693, 13, 82, 40, editorItself},
    {"inputKnob", isA<SpriteKnob>, "SpriteKnob", "trim", 258, 314, 21, 21, editorItself},
    {"outputKnob", isA<SpriteKnob>, "SpriteKnob", "trim", 753, 314, 21, 21, editorItself},
    {"inputGainEditor", isA<EditableParamValue>, "EditableParamValue", "", 252, 337, 31, 20, editorItself},
    {"outputGainEditor", isA<EditableParamValue>, "EditableParamValue", "", 747, 337, 31, 20, editorItself},
    {"inputMeter[0]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 293, 320, 171, 3, editorItself},
    {"inputMeter[1]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 293, 328, 171, 3, editorItself},
    {"outputMeter[0]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 566, 320, 171, 3, editorItself},
    {"outputMeter[1]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 566, 328, 171, 3, editorItself},
    {"transientDisplay", isA<TransientDisplay>, "TransientDisplay", "", 345, 147, 354, 86, editorItself},
    {"transientKnob", isA<SpriteKnob>, "SpriteKnob", "knob-bipolar", 40, 66, 160, 160, editorItself},
    {"shapeKnob", isA<SpriteKnob>, "SpriteKnob", "tweak-knob", 95, 280, 50, 50, editorItself},
    {"creditPdfButton", isA<SpriteButton>, "SpriteButton", "ind-pdf-button", 222, 299, 80, 45, creditScreen},
    {"creditUpdateButton", isA<SpriteButton>, "SpriteButton", "ind-update-button", 355, 299, 79, 61, creditScreen},
    {"creditSupportButton", isA<SpriteButton>, "SpriteButton", "ind-support-button", 487, 299, 60, 46, creditScreen},
    {"creditVersionLabel", isA<juce::Label>, "juce::Label", "", 0, 158, 789, 32, creditScreen},
    {"uiScaleButtons[0]", isA<SpriteButton>, "SpriteButton", "gui-size-xs", 274, 25, 13, 16, creditScreen},
    {"uiScaleButtons[1]", isA<SpriteButton>, "SpriteButton", "gui-size-s", 327, 25, 7, 16, creditScreen},
    {"uiScaleButtons[2]", isA<SpriteButton>, "SpriteButton", "gui-size-default", 374, 25, 44, 16, creditScreen},
    {"uiScaleButtons[3]", isA<SpriteButton>, "SpriteButton", "gui-size-l", 458, 25, 6, 16, creditScreen},
    {"uiScaleButtons[4]", isA<SpriteButton>, "SpriteButton", "gui-size-xl", 504, 25, 12, 16, creditScreen},
    {"creditCloseButton", isA<SpriteButton>, "SpriteButton", "close-button", 24, 25, 17, 17, creditScreen},
    {"bypassImage", isA<ImageComponent>, "ImageComponent", "ind-transient-bypass-overlay", 99, 66, 688, 296,
     editorItself},
    {"glareImage", isA<ImageComponent>, "ImageComponent", "transient-glare", 100, 66, 686, 297, editorItself},
};

using Scene = TransientEditorScene<LayoutRecordingEditor>;
} // namespace

TEST (TransientEditorLayout, everyComponentHasItsNameKindPictureBoundsParentAndPlaceInTheStackAndNoPanelIsMade)
{
    Scene scene;
    auto& editor = scene.editor();
    ASSERT_EQ (std::size (componentRows), 34u);

    EXPECT_EQ (editor.moduleDisplay, nullptr) << "a product without modes has no module panel";
    const auto rowsEnd = expectComponentRows (editor, componentRows);

    // In front of the rows: the two bubbles, the ten tooltips, the three pop-ups.
    auto& children = editor.placed[&editor];
    ASSERT_EQ (children.size(), rowsEnd + 2 + 10 + 3);
    for (size_t i = rowsEnd; i < children.size(); ++i)
        EXPECT_FALSE (children[i].visible) << "child " << i << " is hidden until it is wanted";

    std::vector<juce::Component*> expectedFront{editor.transientKnob.valueEditor.get(),
                                                editor.shapeKnob.valueEditor.get()};
    for (auto* tooltip : editor.tooltips)
        expectedFront.push_back (tooltip);
    expectedFront.push_back (editor.presetBrowser.get());
    expectedFront.push_back (editor.deletePresetDialog.get());
    expectedFront.push_back (editor.savePresetDialog.get());

    ASSERT_EQ (expectedFront.size(), children.size() - rowsEnd);
    for (size_t i = 0; i < expectedFront.size(); ++i)
        EXPECT_EQ (children[rowsEnd + i].component, expectedFront[i]) << "front child " << i;
}

TEST (TransientEditorLayout, bothValueBubblesStandOverTheKnobsWithTheirPictureAndShowTheirParameter)
{
    Scene scene;
    auto& editor = scene.editor();
    auto& transient = *scene.processor;

    struct Row
    {
        SpriteKnob& knob;
        juce::RangedAudioParameter* parameter;
        int x, y, w, h;
    };
    const Row rows[] = {
        {editor.transientKnob, transient.transientModule.paramTransient, 96, 63, 51, 32},
        {editor.shapeKnob, transient.transientModule.paramTransientShape, 96, 253, 51, 32},
    };

    for (const auto& row : rows)
    {
        const auto name = row.knob.getName().toStdString();
        auto* bubble = row.knob.valueEditor.get();
        ASSERT_NE (bubble, nullptr) << name;
        EXPECT_EQ (bubble->getParentComponent(), &editor) << name;
        EXPECT_EQ (bubble->getBounds(), juce::Rectangle<int> (row.x, row.y, row.w, row.h)) << name;
        EXPECT_FLOAT_EQ (bubble->getBounds().toFloat().getCentreX(), 121.5f) << name << " over the centre line";
        EXPECT_EQ (bubble->imageResourceName, "value-editor") << name;
        EXPECT_EQ (bubble->getControlParameter(), row.parameter) << name;
        EXPECT_EQ (bubble->editableParamValue.getText(), "0%") << name << " shows its parameter from the start";
    }
}

TEST (TransientEditorLayout, eachTooltipSitsAtItsPlaceAndShowsForItsComponents)
{
    Scene scene;
    auto& e = scene.editor();

    const TooltipRow rows[] = {
        {"tooltip-bypass", 561, 53, 222, 81, {&e.bypassButton}},
        {"tooltip-preset", 318, 53, 284, 117, {&e.presetPrevButton, &e.presetNextButton, &e.presetName}},
        {"tooltip-toggle", 490, 53, 280, 100, {&e.tooltipToggleButton}},
        {"tooltip-save-new", 522, 53, 257, 81, {&e.presetSaveButton}},
        {"tooltip-history", 165, 53, 224, 81, {&e.undoButton, &e.redoButton}},
        {"tooltip-input", 243, 237, 357, 82, {&e.inputKnob, &e.inputGainEditor}},
        {"tooltip-output", 523, 237, 268, 82, {&e.outputKnob, &e.outputGainEditor}},
        {"tooltip-transient-amount", 176, 97, 280, 102, {&e.transientKnob}},
        {"tooltip-transient-shape", 142, 256, 282, 97, {&e.shapeKnob}},
        {"tooltip-transient-meter", 478, 276, 299, 97, {&e.transientDisplay}},
    };
    expectTooltipRows (e, rows);
    ASSERT_FALSE (testing::Test::HasFatalFailure());

    EXPECT_EQ (e.tooltips[6]->getRight(), e.getWidth() + 2) << "the output tooltip runs past the edge, clipped";
}

TEST (TransientEditorLayout, thePopUpsCoverTheEditorWithTheirPanelsAtTheirPlaces)
{
    Scene scene;
    auto& editor = scene.editor();
    ASSERT_EQ (editor.getLocalBounds(), juce::Rectangle<int> (0, 0, 789, 400));

    const PopUpRow rows[] = {
        {"presetBrowser", editor.presetBrowser.get(), {315, 59, 289, 293}},
        {"deletePresetDialog", editor.deletePresetDialog.get(), {315, 59, 289, 144}},
        {"savePresetDialog", editor.savePresetDialog.get(), {251, 59, 418, 200}},
    };
    expectPopUpRows (editor, rows);
}

} // namespace transient_editor_layout_tests
