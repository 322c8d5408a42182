// Korvo Tone's layout: every component with its name, picture, place and parent, in stacking order,
// then the value bubbles, the tooltips and the pop-ups. It binds nothing and sets no geometry but
// bounds: the hooks before and after it do.

#include "editor/EditorLayout.h"
#include "products/tone/ToneEditor.h"

void ToneEditor::initUI_gen()
{
    auto& editor = *static_cast<juce::Component*> (this);
    auto& credit = creditScreen;
    auto& panel = *moduleDisplay;

    EditorLayout::apply ({
        {"backgroundImage", backgroundImage, "tone-background", 0, 0, 789, 620, editor},
        {"creditScreenBackground", creditScreenBackground, "tone-credit-screen", 0, 0, 789, 620, credit},
        {"moduleDisplay->glow", panel.glow, "ind-tone-glow", 278, 67, 233, 160, editor},
        {"airGlow", airGlow, "ind-air-glow", 400, 117, 363, 219, editor},
        {"pluginLogoButton", pluginLogoButton, "plugin-logo-tone", 10, 11, 175, 45, editor},
        {"undoButton", undoButton, "undo-button", 195, 13, 41, 40, editor},
        {"redoButton", redoButton, "redo-button", 235, 13, 41, 40, editor},
        {"presetName", presetName, nullptr, 290, 12, 205, 42, editor},
        {"presetPrevButton", presetPrevButton, "prev-preset-button", 495, 12, 43, 42, editor},
        {"presetNextButton", presetNextButton, "next-preset-button", 538, 12, 42, 42, editor},
        {"presetSaveButton", presetSaveButton, "save-button", 589, 13, 40, 40, editor},
        {"tooltipToggleButton", tooltipToggleButton, "tooltip-button", 640, 13, 40, 40, editor},
        {"bypassButton", bypassButton, "bypass-button", 691, 13, 82, 40, editor},
        {"inputKnob", inputKnob, "trim", 18, 96, 21, 21, editor},
        {"outputKnob", outputKnob, "trim", 753, 96, 21, 21, editor},
        {"inputGainEditor", inputGainEditor, nullptr, 12, 119, 31, 20, editor},
        {"outputGainEditor", outputGainEditor, nullptr, 747, 119, 31, 20, editor},
        {"inputMeter[0]", inputMeter[0], nullptr, 53, 102, 171, 3, editor},
        {"inputMeter[1]", inputMeter[1], nullptr, 53, 110, 171, 3, editor},
        {"outputMeter[0]", outputMeter[0], nullptr, 566, 102, 171, 3, editor},
        {"outputMeter[1]", outputMeter[1], nullptr, 566, 110, 171, 3, editor},
        {"moduleDisplay->prevModeButton", panel.prevModeButton, "prev-mode", 322, 96, 7, 13, editor},
        {"moduleDisplay->nextModeButton", panel.nextModeButton, "next-mode", 453, 96, 7, 13, editor},
        {"moduleDisplay->modeIcons[0]", *panel.modeIcons[0], "pro-tone-icon-01", 358, 68, 70, 70, editor},
        {"moduleDisplay->modeIcons[1]", *panel.modeIcons[1], "pro-tone-icon-02", 358, 68, 70, 70, editor},
        {"moduleDisplay->modeIcons[2]", *panel.modeIcons[2], "pro-tone-icon-03", 358, 68, 70, 70, editor},
        {"moduleDisplay->modeIcons[3]", *panel.modeIcons[3], "pro-tone-icon-04", 358, 68, 70, 70, editor},
        {"moduleDisplay->modeIcons[4]", *panel.modeIcons[4], "pro-tone-icon-05", 358, 68, 70, 70, editor},
        {"moduleDisplay->modeIcons[5]", *panel.modeIcons[5], "pro-tone-icon-06", 358, 68, 70, 70, editor},
        {"moduleDisplay->modeLabels[0]", *panel.modeLabels[0], "tone-mode-01", 348, 131, 90, 16, editor},
        {"moduleDisplay->modeLabels[1]", *panel.modeLabels[1], "tone-mode-02", 348, 131, 90, 16, editor},
        {"moduleDisplay->modeLabels[2]", *panel.modeLabels[2], "tone-mode-03", 348, 131, 90, 16, editor},
        {"moduleDisplay->modeLabels[3]", *panel.modeLabels[3], "tone-mode-04", 348, 131, 90, 16, editor},
        {"moduleDisplay->modeLabels[4]", *panel.modeLabels[4], "tone-mode-05", 348, 131, 90, 16, editor},
        {"moduleDisplay->modeLabels[5]", *panel.modeLabels[5], "tone-mode-06", 348, 131, 90, 16, editor},
        {"moduleDisplay->modeSelectors[0]", *panel.modeSelectors[0], "mode-selector", 391, 153, 4, 4, editor},
        {"eqCurveView", eqCurveView, nullptr, 107, 182, 604, 120, editor},
        {"eqFFTDisplayButton", eqFFTDisplayButton, "ind-analyzer-button", 82, 292, 108, 52, editor},
        {"eqSlider[0]", eqSlider[0], "eq-slider", 82, 345, 78, 150, editor},
        {"eqSlider[1]", eqSlider[1], "eq-slider", 190, 345, 78, 150, editor},
        {"eqSlider[2]", eqSlider[2], "eq-slider", 298, 345, 78, 150, editor},
        {"eqSlider[3]", eqSlider[3], "eq-slider", 406, 345, 78, 150, editor},
        {"eqSlider[4]", eqSlider[4], "eq-slider", 514, 345, 78, 150, editor},
        {"eqSlider[5]", eqSlider[5], "air-slider", 622, 345, 78, 150, editor},
        {"lpfSlider", lpfSlider, "lpf-slider", 171, 506, 451, 72, editor},
        {"hpfSlider", hpfSlider, "hpf-slider", 171, 506, 451, 72, editor},
        {"lpfSlopeKnob", lpfSlopeKnob, "filter-slope", 664, 532, 13, 13, editor},
        {"hpfSlopeKnob", hpfSlopeKnob, "filter-slope", 115, 532, 13, 13, editor},
        {"creditPdfButton", creditPdfButton, "ind-pdf-button", 222, 387, 80, 45, credit},
        {"creditUpdateButton", creditUpdateButton, "ind-update-button", 355, 387, 79, 61, credit},
        {"creditSupportButton", creditSupportButton, "ind-support-button", 487, 387, 60, 46, credit},
        {"creditVersionLabel", creditVersionLabel, nullptr, 0, 224, 789, 32, credit},
        {"uiScaleButtons[0]", uiScaleButtons[0], "gui-size-xs", 274, 25, 13, 16, credit},
        {"uiScaleButtons[1]", uiScaleButtons[1], "gui-size-s", 327, 25, 7, 16, credit},
        {"uiScaleButtons[2]", uiScaleButtons[2], "gui-size-default", 374, 25, 44, 16, credit},
        {"uiScaleButtons[3]", uiScaleButtons[3], "gui-size-l", 458, 25, 6, 16, credit},
        {"uiScaleButtons[4]", uiScaleButtons[4], "gui-size-xl", 504, 25, 12, 16, credit},
        {"creditCloseButton", creditCloseButton, "close-button", 24, 25, 17, 17, credit},
        {"bypassImage", bypassImage, "ind-tone-bypass-overlay", 2, 66, 785, 486, editor},
        {"glareImage", glareImage, "tone-glare", 2, 66, 785, 485, editor},
    });

    struct Bubble
    {
        DulpSlider& slider;
        int x, y;
        const char* image;
    };
    const Bubble sliderBubbles[] = {
        {eqSlider[0], 98, 324, "value-editor"},      {eqSlider[1], 206, 324, "value-editor"},
        {eqSlider[2], 314, 324, "value-editor"},     {eqSlider[3], 422, 324, "value-editor"},
        {eqSlider[4], 530, 324, "value-editor"},     {eqSlider[5], 638, 324, "value-editor"},
        {lpfSlider, 593, 559, "value-editor-large"}, {hpfSlider, 137, 559, "value-editor-large"},
    };
    for (const auto& bubble : sliderBubbles)
        bubble.slider.addValueEditor (bubble.x, bubble.y, bubble.image);

    // The five frequency bubbles, 119 px apart along the top edge of the curve.
    constexpr int frequencyBubbleX = 139, frequencyBubbleY = 153, frequencyBubblePitch = 119;
    for (int band = 0; band < EQCurveView::numBands; ++band)
        eqCurveView.valueEditorSlots[(size_t)band]->addValueEditor (frequencyBubbleX + band * frequencyBubblePitch,
                                                                    frequencyBubbleY, "value-editor");

    addTooltip ("tooltip-bypass", 565, 53, bypassButton);
    addTooltip ("tooltip-preset", 299, 53, presetPrevButton, presetNextButton, presetName);
    addTooltip ("tooltip-toggle", 482, 53, tooltipToggleButton);
    addTooltip ("tooltip-save-new", 505, 53, presetSaveButton);
    addTooltip ("tooltip-history", 131, 53, undoButton, redoButton);
    addTooltip ("tone-tooltip-input", 3, 149, inputKnob, inputGainEditor);
    addTooltip ("tone-tooltip-output", 522, 149, outputKnob, outputGainEditor);
    addTooltip ("tooltip-air", 419, 494, eqSlider[5]);
    addTooltip ("tooltip-filters", 226, 408, lpfSlider, hpfSlider);
    addTooltip ("tooltip-hpf-slope", 90, 446, hpfSlopeKnob);
    addTooltip ("tooltip-lpf-slope", 503, 446, lpfSlopeKnob);
    addTooltip ("tooltip-sub-eq", 90, 494, eqSlider[0]);
    addTooltip ("tooltip-low-eq", 198, 494, eqSlider[1]);
    addTooltip ("tooltip-mid-eq", 306, 494, eqSlider[2]);
    addTooltip ("tooltip-hi-mid-eq", 278, 494, eqSlider[3]);
    addTooltip ("tooltip-high-eq", 411, 494, eqSlider[4]);
    addTooltip ("tooltip-tone-display", 88, 322, eqCurveView);
    addTooltip ("tooltip-tone-mode-select", 363, 162, panel.modeSelectors);

    EditorLayout::apply (editor, {
                                     {"presetBrowser", *presetBrowser, {315, 59, 289, 293}},
                                     {"deletePresetDialog", *deletePresetDialog, {315, 59, 289, 144}},
                                     {"savePresetDialog", *savePresetDialog, {251, 59, 418, 200}},
                                 });
}
