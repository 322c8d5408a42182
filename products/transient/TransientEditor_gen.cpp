// Korvo Transient's layout: every component with its name, picture, place and parent, in stacking
// order, then the value bubbles, the tooltips and the pop-ups. There is no module panel. It binds
// nothing and sets no geometry but bounds: the hooks before and after it do.

#include "editor/EditorLayout.h"
#include "products/transient/TransientEditor.h"

void TransientEditor::initUI_gen()
{
    auto& editor = *static_cast<juce::Component*> (this);
    auto& credit = creditScreen;

    EditorLayout::apply ({
        {"backgroundImage", backgroundImage, "transient-background", 0, 0, 789, 400, editor},
        {"creditScreenBackground", creditScreenBackground, "transient-credit-screen", 0, 0, 789, 400, credit},
        {"pluginLogoButton", pluginLogoButton, "plugin-logo-transient", 10, 11, 208, 45, editor},
        {"undoButton", undoButton, "undo-button", 228, 13, 41, 40, editor},
        {"redoButton", redoButton, "redo-button", 268, 13, 41, 40, editor},
        {"presetName", presetName, nullptr, 313, 12, 205, 42, editor},
        {"presetPrevButton", presetPrevButton, "prev-preset-button", 518, 12, 43, 42, editor},
        {"presetNextButton", presetNextButton, "next-preset-button", 561, 12, 42, 42, editor},
        {"presetSaveButton", presetSaveButton, "save-button", 606, 13, 40, 40, editor},
        {"tooltipToggleButton", tooltipToggleButton, "tooltip-button", 649, 13, 40, 40, editor},
        {"bypassButton", bypassButton, "bypass-button", 693, 13, 82, 40, editor},
        {"inputKnob", inputKnob, "trim", 258, 314, 21, 21, editor},
        {"outputKnob", outputKnob, "trim", 753, 314, 21, 21, editor},
        {"inputGainEditor", inputGainEditor, nullptr, 252, 337, 31, 20, editor},
        {"outputGainEditor", outputGainEditor, nullptr, 747, 337, 31, 20, editor},
        {"inputMeter[0]", inputMeter[0], nullptr, 293, 320, 171, 3, editor},
        {"inputMeter[1]", inputMeter[1], nullptr, 293, 328, 171, 3, editor},
        {"outputMeter[0]", outputMeter[0], nullptr, 566, 320, 171, 3, editor},
        {"outputMeter[1]", outputMeter[1], nullptr, 566, 328, 171, 3, editor},
        {"transientDisplay", transientDisplay, nullptr, 345, 147, 354, 86, editor},
        {"transientKnob", transientKnob, "knob-bipolar", 40, 66, 160, 160, editor},
        {"shapeKnob", shapeKnob, "tweak-knob", 95, 280, 50, 50, editor},
        {"creditPdfButton", creditPdfButton, "ind-pdf-button", 222, 299, 80, 45, credit},
        {"creditUpdateButton", creditUpdateButton, "ind-update-button", 355, 299, 79, 61, credit},
        {"creditSupportButton", creditSupportButton, "ind-support-button", 487, 299, 60, 46, credit},
        {"creditVersionLabel", creditVersionLabel, nullptr, 0, 158, 789, 32, credit},
        {"uiScaleButtons[0]", uiScaleButtons[0], "gui-size-xs", 274, 25, 13, 16, credit},
        {"uiScaleButtons[1]", uiScaleButtons[1], "gui-size-s", 327, 25, 7, 16, credit},
        {"uiScaleButtons[2]", uiScaleButtons[2], "gui-size-default", 374, 25, 44, 16, credit},
        {"uiScaleButtons[3]", uiScaleButtons[3], "gui-size-l", 458, 25, 6, 16, credit},
        {"uiScaleButtons[4]", uiScaleButtons[4], "gui-size-xl", 504, 25, 12, 16, credit},
        {"creditCloseButton", creditCloseButton, "close-button", 24, 25, 17, 17, credit},
        {"bypassImage", bypassImage, "ind-transient-bypass-overlay", 99, 66, 688, 296, editor},
        {"glareImage", glareImage, "transient-glare", 100, 66, 686, 297, editor},
    });

    // Both bubbles stand over the knobs' common centre line.
    transientKnob.addValueEditor (96, 63, "value-editor");
    shapeKnob.addValueEditor (96, 253, "value-editor");

    addTooltip ("tooltip-bypass", 561, 53, bypassButton);
    addTooltip ("tooltip-preset", 318, 53, presetPrevButton, presetNextButton, presetName);
    addTooltip ("tooltip-toggle", 490, 53, tooltipToggleButton);
    addTooltip ("tooltip-save-new", 522, 53, presetSaveButton);
    addTooltip ("tooltip-history", 165, 53, undoButton, redoButton);
    addTooltip ("tooltip-input", 243, 237, inputKnob, inputGainEditor);
    // Two pixels of it lie past the editor's right edge and are clipped, as drawn.
    addTooltip ("tooltip-output", 523, 237, outputKnob, outputGainEditor);
    addTooltip ("tooltip-transient-amount", 176, 97, transientKnob);
    addTooltip ("tooltip-transient-shape", 142, 256, shapeKnob);
    addTooltip ("tooltip-transient-meter", 478, 276, transientDisplay);

    EditorLayout::apply (editor, {
                                     {"presetBrowser", *presetBrowser, {315, 59, 289, 293}},
                                     {"deletePresetDialog", *deletePresetDialog, {315, 59, 289, 144}},
                                     {"savePresetDialog", *savePresetDialog, {251, 59, 418, 200}},
                                 });
}
