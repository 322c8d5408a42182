// Korvo Sat's layout: every component with its name, picture, place and parent, in stacking order,
// the meter group's bars, then the value bubbles, the tooltips and the pop-ups. It binds nothing and
// sets no geometry but bounds: the hooks before and after it do.

#include "editor/EditorLayout.h"
#include "products/sat/SaturateEditor.h"

void SaturateEditor::initUI_gen()
{
    auto& editor = *static_cast<juce::Component*> (this);
    auto& credit = creditScreen;
    auto& panel = *moduleDisplay;

    EditorLayout::apply ({
        {"backgroundImage", backgroundImage, "sat-background", 0, 0, 900, 400, editor},
        {"creditScreenBackground", creditScreenBackground, "sat-credit-screen", 0, 0, 900, 400, credit},
        {"moduleDisplay->glow", panel.glow, "sat-glow", 311, 95, 155, 143, editor},
        {"pluginLogoButton", pluginLogoButton, "plugin-logo-sat", 10, 11, 166, 45, editor},
        {"undoButton", undoButton, "undo-button", 246, 13, 41, 40, editor},
        {"redoButton", redoButton, "redo-button", 286, 13, 41, 40, editor},
        {"presetName", presetName, nullptr, 367, 12, 205, 42, editor},
        {"presetPrevButton", presetPrevButton, "prev-preset-button", 572, 12, 43, 42, editor},
        {"presetNextButton", presetNextButton, "next-preset-button", 615, 12, 42, 42, editor},
        {"presetSaveButton", presetSaveButton, "save-button", 666, 13, 40, 40, editor},
        {"tooltipToggleButton", tooltipToggleButton, "tooltip-button", 747, 13, 40, 40, editor},
        {"bypassButton", bypassButton, "bypass-button", 799, 13, 82, 40, editor},
        {"inputKnob", inputKnob, "trim", 258, 314, 21, 21, editor},
        {"outputKnob", outputKnob, "trim", 864, 314, 21, 21, editor},
        {"inputGainEditor", inputGainEditor, nullptr, 252, 337, 31, 20, editor},
        {"outputGainEditor", outputGainEditor, nullptr, 858, 337, 31, 20, editor},
        {"inputMeter[0]", inputMeter[0], nullptr, 293, 320, 171, 3, editor},
        {"inputMeter[1]", inputMeter[1], nullptr, 293, 328, 171, 3, editor},
        {"outputMeter[0]", outputMeter[0], nullptr, 678, 320, 171, 3, editor},
        {"outputMeter[1]", outputMeter[1], nullptr, 678, 328, 171, 3, editor},
        {"moduleDisplay->prevModeButton", panel.prevModeButton, "ind-prev-mode", 315, 164, 9, 18, editor},
        {"moduleDisplay->nextModeButton", panel.nextModeButton, "ind-next-mode", 456, 164, 9, 18, editor},
        {"moduleDisplay->modeSelectors[0]", *panel.modeSelectors[0], "mode-selector", 388, 261, 4, 4, editor},
        {"moduleDisplay->modeIcons[0]", *panel.modeIcons[0], "ind-sat-icon-01", 336, 114, 110, 110, editor},
        {"moduleDisplay->modeIcons[1]", *panel.modeIcons[1], "ind-sat-icon-02", 336, 114, 110, 110, editor},
        {"moduleDisplay->modeIcons[2]", *panel.modeIcons[2], "ind-sat-icon-03", 336, 114, 110, 110, editor},
        {"moduleDisplay->modeIcons[3]", *panel.modeIcons[3], "ind-sat-icon-04", 336, 114, 110, 110, editor},
        {"moduleDisplay->modeIcons[4]", *panel.modeIcons[4], "ind-sat-icon-05", 336, 114, 110, 110, editor},
        {"moduleDisplay->modeIcons[5]", *panel.modeIcons[5], "ind-sat-icon-06", 336, 114, 110, 110, editor},
        {"moduleDisplay->modeLabels[0]", *panel.modeLabels[0], "ind-sat-mode-01", 323, 227, 134, 22, editor},
        {"moduleDisplay->modeLabels[1]", *panel.modeLabels[1], "ind-sat-mode-02", 323, 227, 134, 22, editor},
        {"moduleDisplay->modeLabels[2]", *panel.modeLabels[2], "ind-sat-mode-03", 323, 227, 134, 22, editor},
        {"moduleDisplay->modeLabels[3]", *panel.modeLabels[3], "ind-sat-mode-04", 323, 227, 134, 22, editor},
        {"moduleDisplay->modeLabels[4]", *panel.modeLabels[4], "ind-sat-mode-05", 323, 227, 134, 22, editor},
        {"moduleDisplay->modeLabels[5]", *panel.modeLabels[5], "ind-sat-mode-06", 323, 227, 134, 22, editor},
    });

    // Left input, right input, left reduction, right reduction; the group is fitted and added after
    // the layout.
    meters.meterBounds = {{{574, 133, 4, 122}, {645, 133, 4, 122}, {585, 133, 10, 122}, {627, 133, 10, 122}}};

    EditorLayout::apply ({
        {"satCharacterSlider", satCharacterSlider, "sat-char-slider", 760, 123, 45, 110, editor},
        {"saturationSlider", saturationSlider, "pro-sat-slider", 46, 91, 150, 250, editor},
        {"creditPdfButton", creditPdfButton, "ind-pdf-button", 267, 299, 80, 45, credit},
        {"creditUpdateButton", creditUpdateButton, "ind-update-button", 410, 299, 79, 61, credit},
        {"creditSupportButton", creditSupportButton, "ind-support-button", 552, 299, 60, 46, credit},
        {"creditVersionLabel", creditVersionLabel, nullptr, 0, 158, 900, 32, credit},
        {"uiScaleButtons[0]", uiScaleButtons[0], "gui-size-xs", 329, 25, 13, 16, credit},
        {"uiScaleButtons[1]", uiScaleButtons[1], "gui-size-s", 382, 25, 7, 16, credit},
        {"uiScaleButtons[2]", uiScaleButtons[2], "gui-size-default", 429, 25, 44, 16, credit},
        {"uiScaleButtons[3]", uiScaleButtons[3], "gui-size-l", 513, 25, 6, 16, credit},
        {"uiScaleButtons[4]", uiScaleButtons[4], "gui-size-xl", 559, 25, 12, 16, credit},
        {"creditCloseButton", creditCloseButton, "close-button", 24, 25, 17, 17, credit},
        {"bypassImage", bypassImage, "ind-sat-bypass-overlay", 243, 66, 655, 296, editor},
        {"glareImage", glareImage, "sat-glare", 243, 66, 655, 313, editor},
    });

    saturationSlider.addValueEditor (97, 70, "value-editor");
    satCharacterSlider.addValueEditor (758, 261, "value-editor-flip");

    addTooltip ("tooltip-bypass", 668, 53, bypassButton);
    addTooltip ("tooltip-preset", 382, 53, presetPrevButton, presetNextButton, presetName);
    addTooltip ("tooltip-toggle", 590, 53, tooltipToggleButton);
    addTooltip ("tooltip-save-new", 582, 53, presetSaveButton);
    addTooltip ("tooltip-history", 182, 53, undoButton, redoButton);
    addTooltip ("tooltip-input", 245, 221, inputKnob, inputGainEditor);
    addTooltip ("tooltip-output", 628, 221, outputKnob, outputGainEditor);
    addTooltip ("ind-tooltip-sat-amount", 190, 154, saturationSlider);
    addTooltip ("tooltip-ind-sat-character", 508, 262, satCharacterSlider);
    addTooltip ("tooltip-sat-mode-select", 361, 272, panel.modeSelectors);
    addTooltip ("tooltip-ind-sat-meters", 526, 262, meters);

    EditorLayout::apply (editor, {
                                     {"presetBrowser", *presetBrowser, {367, 59, 289, 293}},
                                     {"deletePresetDialog", *deletePresetDialog, {367, 59, 289, 144}},
                                     {"savePresetDialog", *savePresetDialog, {303, 59, 418, 200}},
                                 });
}
