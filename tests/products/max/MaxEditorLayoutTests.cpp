// Korvo Max's editor as its layout leaves it: every component's name, kind, picture, bounds, parent
// and place in the stack, the meter's bar rectangles, the value bubbles over their faders, the
// tooltips over their controls, and the pop-ups in front of everything. The rows are the layout's
// table, typed here again from the design, not read from the code.

#include "editor/PresetName.h"
#include "products/EditorInspection.h"
#include "products/max/MaxEditorScene.h"

#include <gtest/gtest.h>

#include <vector>

namespace max_editor_layout_tests
{

using namespace testing_support;

namespace
{
/** Records the meter's bar rectangles too, as the layout wrote them. */
struct LayoutRecordingEditor : public LayoutRecorder<MaxEditor>
{
    using LayoutRecorder<MaxEditor>::LayoutRecorder;

    void initUI_gen() override
    {
        LayoutRecorder<MaxEditor>::initUI_gen();
        writtenBars = maxMeters.meterBounds;
    }

    decltype (maxMeters.meterBounds) writtenBars{};
};

// Back to front within each parent.
const ComponentRow componentRows[] = {
    {"backgroundImage", isA<ImageComponent>, "ImageComponent", "max-background", 0, 0, 900, 400, editorItself},
    {"creditScreenBackground", isA<ImageComponent>, "ImageComponent", "max-credit-screen", 0, 0, 900, 400,
     creditScreen},
    {"moduleDisplay->glow", isA<ImageComponent>, "ImageComponent", "max-glow", 306, 89, 173, 163, editorItself},
    {"pluginLogoButton", isA<SpriteButton>, "SpriteButton", "plugin-logo-max", 10, 11, 169, 45, editorItself},
    {"undoButton", isA<SpriteButton>, "SpriteButton", "undo-button", 246, 13, 41, 40, editorItself},
    {"redoButton", isA<SpriteButton>, "SpriteButton", "redo-button", 286, 13, 41, 40, editorItself},
    {"presetName", isA<PresetName>, "PresetName", "", 367, 12, 205, 42, editorItself},
    {"presetPrevButton", isA<SpriteButton>, "SpriteButton", "prev-preset-button", 572, 12, 43, 42, editorItself},
    {"presetNextButton", isA<SpriteButton>, "SpriteButton", "next-preset-button", 615, 12, 42, 42, editorItself},
    {"presetSaveButton", isA<SpriteButton>, "SpriteButton", "save-button", 666, 13, 40, 40, editorItself},
    {"tooltipToggleButton", isA<SpriteButton>, "SpriteButton", "tooltip-button", 747, 13, 40, 40, editorItself},
    {"bypassButton", isA<SpriteButton>, "SpriteButton", "bypass-button", 799, 13, 82, 40, editorItself},
    {"inputKnob", isA<SpriteKnob>, "SpriteKnob", "trim", 258, 314, 21, 21, editorItself},
    {"outputKnob", isA<SpriteKnob>, "SpriteKnob", "trim", 740, 314, 21, 21, editorItself},
    {"inputGainEditor", isA<EditableParamValue>, "EditableParamValue", "", 252, 337, 31, 20, editorItself},
    {"outputGainEditor", isA<EditableParamValue>, "EditableParamValue", "", 734, 337, 31, 20, editorItself},
    {"inputMeter[0]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 293, 320, 171, 3, editorItself},
    {"inputMeter[1]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 293, 328, 171, 3, editorItself},
    {"outputMeter[0]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 554, 320, 171, 3, editorItself},
    {"outputMeter[1]", isA<SimpleVolumeMeter>, "SimpleVolumeMeter", "", 554, 328, 171, 3, editorItself},
    {"moduleDisplay->prevModeButton", isA<SpriteButton>, "SpriteButton", "ind-prev-mode", 315, 164, 9, 18,
     editorItself},
    {"moduleDisplay->nextModeButton", isA<SpriteButton>, "SpriteButton", "ind-next-mode", 456, 164, 9, 18,
     editorItself},
    {"moduleDisplay->modeSelectors[0]", isA<SpriteButton>, "SpriteButton", "mode-selector", 388, 261, 4, 4,
     editorItself},
    {"moduleDisplay->modeIcons[0]", isA<SpriteComponent>, "SpriteComponent", "ind-max-icon-01", 336, 115, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[1]", isA<SpriteComponent>, "SpriteComponent", "ind-max-icon-02", 336, 115, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[2]", isA<SpriteComponent>, "SpriteComponent", "ind-max-icon-03", 336, 115, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[3]", isA<SpriteComponent>, "SpriteComponent", "ind-max-icon-04", 336, 115, 110, 110,
     editorItself},
    {"moduleDisplay->modeIcons[4]", isA<SpriteComponent>, "SpriteComponent", "ind-max-icon-05", 336, 115, 110, 110,
     editorItself},
    {"moduleDisplay->modeLabels[0]", isA<SpriteComponent>, "SpriteComponent", "ind-max-mode-01", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[1]", isA<SpriteComponent>, "SpriteComponent", "ind-max-mode-02", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[2]", isA<SpriteComponent>, "SpriteComponent", "ind-max-mode-03", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[3]", isA<SpriteComponent>, "SpriteComponent", "ind-max-mode-04", 323, 227, 134, 22,
     editorItself},
    {"moduleDisplay->modeLabels[4]", isA<SpriteComponent>, "SpriteComponent", "ind-max-mode-05", 323, 227, 134, 22,
     editorItself},
    {"lowAmountValue", isA<DraggableParamValue>, "DraggableParamValue", "", 557, 110, 50, 40, editorItself},
    {"midAmountValue", isA<DraggableParamValue>, "DraggableParamValue", "", 626, 110, 50, 40, editorItself},
    {"highAmountValue", isA<DraggableParamValue>, "DraggableParamValue", "", 693, 110, 50, 40, editorItself},
    {"lowCrossoverValue", isA<DraggableParamValue>, "DraggableParamValue", "", 564, 246, 70, 20, editorItself},
    {"highCrossoverValue", isA<DraggableParamValue>, "DraggableParamValue", "", 666, 246, 70, 20, editorItself},
    {"maxCharacterButton[2]", isA<SpriteParamRadioButton>, "SpriteParamRadioButton", "max-button", 836, 259, 50, 37,
     editorItself},
    {"maxCharacterButton[1]", isA<SpriteParamRadioButton>, "SpriteParamRadioButton", "max-button", 836, 215, 50, 37,
     editorItself},
    {"maxCharacterButton[0]", isA<SpriteParamRadioButton>, "SpriteParamRadioButton", "max-button", 836, 171, 50, 37,
     editorItself},
    {"multiSlider", isA<SpriteVerticalSlider>, "SpriteVerticalSlider", "pro-multi-slider", 30, 96, 100, 225,
     editorItself},
    {"maxSlider", isA<SpriteVerticalSlider>, "SpriteVerticalSlider", "pro-multi-slider", 112, 96, 100, 225,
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
    {"bypassImage", isA<ImageComponent>, "ImageComponent", "ind-max-bypass-overlay", 243, 66, 532, 296, editorItself},
    {"glareImage", isA<ImageComponent>, "ImageComponent", "max-glare", 243, 66, 532, 313, editorItself},
};

using Scene = MaxEditorScene<LayoutRecordingEditor>;
} // namespace

TEST (MaxEditorLayout, everyComponentHasItsNameKindPictureBoundsParentAndPlaceInTheStack)
{
    Scene scene;
    auto& editor = scene.editor();

    const auto rowsEnd = expectComponentRows (editor, componentRows);

    // In front of the rows: the two bubbles, the fourteen tooltips, the three pop-ups, all hidden.
    auto& children = editor.placed[&editor];
    std::vector<juce::Component*> expectedFront{editor.multiSlider.valueEditor.get(),
                                                editor.maxSlider.valueEditor.get()};
    for (auto* tooltip : editor.tooltips)
        expectedFront.push_back (tooltip);
    expectedFront.push_back (editor.presetBrowser.get());
    expectedFront.push_back (editor.deletePresetDialog.get());
    expectedFront.push_back (editor.savePresetDialog.get());
    ASSERT_EQ (expectedFront.size(), 2u + 14u + 3u);

    ASSERT_EQ (children.size() - rowsEnd, expectedFront.size());
    for (size_t i = 0; i < expectedFront.size(); ++i)
    {
        EXPECT_EQ (children[rowsEnd + i].component, expectedFront[i]) << "front child " << i;
        EXPECT_FALSE (children[rowsEnd + i].visible) << "front child " << i << " is hidden until it is wanted";
    }
}

TEST (MaxEditorLayout, theMeterBarsAreWrittenPerBandAndChannelWithTheDownAndUpBarsSharingOneStrip)
{
    Scene scene;
    auto& editor = scene.editor();

    // Bands at x 574, 640, 706; the right channel 12 px right of the left; every strip 4 x 70 at y 159.
    const juce::Rectangle<int> bars[] = {
        {574, 159, 4, 70}, {586, 159, 4, 70}, {574, 159, 4, 70}, {586, 159, 4, 70},
        {640, 159, 4, 70}, {652, 159, 4, 70}, {640, 159, 4, 70}, {652, 159, 4, 70},
        {706, 159, 4, 70}, {718, 159, 4, 70}, {706, 159, 4, 70}, {718, 159, 4, 70},
    };
    ASSERT_EQ (std::size (bars), editor.writtenBars.size());
    for (size_t bar = 0; bar < std::size (bars); ++bar)
        EXPECT_EQ (editor.writtenBars[bar], bars[bar]) << "bar " << bar;
}

TEST (MaxEditorLayout, eachValueBubbleSitsAboveItsFaderWithItsPictureAndShowsItsParameter)
{
    Scene scene;
    auto& editor = scene.editor();
    auto& max = scene.processor->maxModule;

    struct Row
    {
        SpriteVerticalSlider& slider;
        juce::RangedAudioParameter* parameter;
        int x;
    };
    const Row rows[] = {{editor.multiSlider, max.paramMulti, 56}, {editor.maxSlider, max.paramMax, 138}};

    for (const auto& row : rows)
    {
        auto* bubble = row.slider.valueEditor.get();
        ASSERT_NE (bubble, nullptr) << row.slider.getName();
        EXPECT_EQ (bubble->getParentComponent(), &editor) << row.slider.getName();
        EXPECT_EQ (bubble->getBounds(), juce::Rectangle<int> (row.x, 72, 51, 32)) << row.slider.getName();
        EXPECT_EQ (bubble->imageResourceName, "value-editor") << row.slider.getName();
        EXPECT_EQ (bubble->getControlParameter(), row.parameter) << row.slider.getName();
        EXPECT_TRUE (bubble->editableParamValue.getText().startsWith (row.parameter->getCurrentValueAsText()))
            << row.slider.getName() << " shows its parameter from the start: " << bubble->editableParamValue.getText();
    }
}

TEST (MaxEditorLayout, eachTooltipSitsAtItsPlaceAndShowsForItsComponents)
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
        {"tooltip-output", 504, 221, 268, 82, {&e.outputKnob, &e.outputGainEditor}},
        {"ind-tooltip-max-amount", 130, 297, 344, 82, {&e.maxSlider}},
        {"ind-tooltip-multi-amount", 48, 297, 344, 98, {&e.multiSlider}},
        {"tooltip-max-char",
         409,
         191,
         393,
         82,
         {&e.maxCharacterButton[0], &e.maxCharacterButton[1], &e.maxCharacterButton[2]}},
        {"tooltip-max-mode-select", 76, 274, 354, 83, selectors},
        {"tooltip-multi-band-amount", 222, 68, 314, 100, {&e.lowAmountValue, &e.midAmountValue, &e.highAmountValue}},
        {"tooltip-multi-crossover", 250, 206, 314, 100, {&e.lowCrossoverValue, &e.highCrossoverValue}},
        {"tooltip-multi-meter", 384, 233, 306, 103, {&e.maxMeters}},
    };
    expectTooltipRows (e, rows);
}

TEST (MaxEditorLayout, thePopUpsCoverTheEditorWithTheirPanelsAtTheirPlaces)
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

} // namespace max_editor_layout_tests
