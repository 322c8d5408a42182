// Korvo Max's layout: every component with its name, picture, place and parent, in stacking order,
// the meter's bar rectangles, then the value bubbles, the tooltips and the pop-ups. It binds nothing
// and sets no geometry but bounds: the hooks before and after it do.

#include "editor/EditorLayout.h"
#include "products/max/MaxEditor.h"

void MaxEditor::initUI_gen()
{
    auto& editor = *static_cast<juce::Component*> (this);
    auto& credit = creditScreen;
    auto& panel = *moduleDisplay;

    EditorLayout::apply ({
        {"backgroundImage", backgroundImage, "max-background", 0, 0, 900, 400, editor},
        {"creditScreenBackground", creditScreenBackground, "max-credit-screen", 0, 0, 900, 400, credit},
        {"moduleDisplay->glow", panel.glow, "max-glow", 306, 89, 173, 163, editor},
        {"pluginLogoButton", pluginLogoButton, "plugin-logo-max", 10, 11, 169, 45, editor},
        {"undoButton", undoButton, "undo-button", 246, 13, 41, 40, editor},
        {"redoButton", redoButton, "redo-button", 286, 13, 41, 40, editor},
        {"presetName", presetName, nullptr, 367, 12, 205, 42, editor},
        {"presetPrevButton", presetPrevButton, "prev-preset-button", 572, 12, 43, 42, editor},
        {"presetNextButton", presetNextButton, "next-preset-button", 615, 12, 42, 42, editor},
        {"presetSaveButton", presetSaveButton, "save-button", 666, 13, 40, 40, editor},
        {"tooltipToggleButton", tooltipToggleButton, "tooltip-button", 747, 13, 40, 40, editor},
        {"bypassButton", bypassButton, "bypass-button", 799, 13, 82, 40, editor},
        {"inputKnob", inputKnob, "trim", 258, 314, 21, 21, editor},
        {"outputKnob", outputKnob, "trim", 740, 314, 21, 21, editor},
        {"inputGainEditor", inputGainEditor, nullptr, 252, 337, 31, 20, editor},
        {"outputGainEditor", outputGainEditor, nullptr, 734, 337, 31, 20, editor},
        {"inputMeter[0]", inputMeter[0], nullptr, 293, 320, 171, 3, editor},
        {"inputMeter[1]", inputMeter[1], nullptr, 293, 328, 171, 3, editor},
        {"outputMeter[0]", outputMeter[0], nullptr, 554, 320, 171, 3, editor},
        {"outputMeter[1]", outputMeter[1], nullptr, 554, 328, 171, 3, editor},
        {"moduleDisplay->prevModeButton", panel.prevModeButton, "ind-prev-mode", 315, 164, 9, 18, editor},
        {"moduleDisplay->nextModeButton", panel.nextModeButton, "ind-next-mode", 456, 164, 9, 18, editor},
        {"moduleDisplay->modeSelectors[0]", *panel.modeSelectors[0], "mode-selector", 388, 261, 4, 4, editor},
        {"moduleDisplay->modeIcons[0]", *panel.modeIcons[0], "ind-max-icon-01", 336, 115, 110, 110, editor},
        {"moduleDisplay->modeIcons[1]", *panel.modeIcons[1], "ind-max-icon-02", 336, 115, 110, 110, editor},
        {"moduleDisplay->modeIcons[2]", *panel.modeIcons[2], "ind-max-icon-03", 336, 115, 110, 110, editor},
        {"moduleDisplay->modeIcons[3]", *panel.modeIcons[3], "ind-max-icon-04", 336, 115, 110, 110, editor},
        {"moduleDisplay->modeIcons[4]", *panel.modeIcons[4], "ind-max-icon-05", 336, 115, 110, 110, editor},
        {"moduleDisplay->modeLabels[0]", *panel.modeLabels[0], "ind-max-mode-01", 323, 227, 134, 22, editor},
        {"moduleDisplay->modeLabels[1]", *panel.modeLabels[1], "ind-max-mode-02", 323, 227, 134, 22, editor},
        {"moduleDisplay->modeLabels[2]", *panel.modeLabels[2], "ind-max-mode-03", 323, 227, 134, 22, editor},
        {"moduleDisplay->modeLabels[3]", *panel.modeLabels[3], "ind-max-mode-04", 323, 227, 134, 22, editor},
        {"moduleDisplay->modeLabels[4]", *panel.modeLabels[4], "ind-max-mode-05", 323, 227, 134, 22, editor},
        {"lowAmountValue", lowAmountValue, nullptr, 557, 110, 50, 40, editor},
        {"midAmountValue", midAmountValue, nullptr, 626, 110, 50, 40, editor},
        {"highAmountValue", highAmountValue, nullptr, 693, 110, 50, 40, editor},
    });

    // Each band's Down and Up bar of one channel share a rectangle; the right channel's lie 12 px
    // right of the left's.
    const juce::Rectangle<int> meterBars[] = {
        {574, 159, 4, 70}, {586, 159, 4, 70}, {574, 159, 4, 70}, {586, 159, 4, 70},
        {640, 159, 4, 70}, {652, 159, 4, 70}, {640, 159, 4, 70}, {652, 159, 4, 70},
        {706, 159, 4, 70}, {718, 159, 4, 70}, {706, 159, 4, 70}, {718, 159, 4, 70},
    };
    static_assert (std::size (meterBars) == numMeterBars);
    for (size_t bar = 0; bar < std::size (meterBars); ++bar)
        maxMeters.meterBounds[bar] = meterBars[bar];

    EditorLayout::apply ({
        {"lowCrossoverValue", lowCrossoverValue, nullptr, 564, 246, 70, 20, editor},
        {"highCrossoverValue", highCrossoverValue, nullptr, 666, 246, 70, 20, editor},
        {"maxCharacterButton[2]", maxCharacterButton[2], "max-button", 836, 259, 50, 37, editor},
        {"maxCharacterButton[1]", maxCharacterButton[1], "max-button", 836, 215, 50, 37, editor},
        {"maxCharacterButton[0]", maxCharacterButton[0], "max-button", 836, 171, 50, 37, editor},
        {"multiSlider", multiSlider, "pro-multi-slider", 30, 96, 100, 225, editor},
        {"maxSlider", maxSlider, "pro-multi-slider", 112, 96, 100, 225, editor},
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
        {"bypassImage", bypassImage, "ind-max-bypass-overlay", 243, 66, 532, 296, editor},
        {"glareImage", glareImage, "max-glare", 243, 66, 532, 313, editor},
    });

    constexpr int bubbleY = 72;
    multiSlider.addValueEditor (56, bubbleY, "value-editor");
    maxSlider.addValueEditor (138, bubbleY, "value-editor");

    addTooltip ("tooltip-bypass", 668, 53, bypassButton);
    addTooltip ("tooltip-preset", 382, 53, presetPrevButton, presetNextButton, presetName);
    addTooltip ("tooltip-toggle", 590, 53, tooltipToggleButton);
    addTooltip ("tooltip-save-new", 582, 53, presetSaveButton);
    addTooltip ("tooltip-history", 182, 53, undoButton, redoButton);
    addTooltip ("tooltip-input", 245, 221, inputKnob, inputGainEditor);
    addTooltip ("tooltip-output", 504, 221, outputKnob, outputGainEditor);
    addTooltip ("ind-tooltip-max-amount", 130, 297, maxSlider);
    addTooltip ("ind-tooltip-multi-amount", 48, 297, multiSlider);
    addTooltip ("tooltip-max-char", 409, 191, maxCharacterButton[0], maxCharacterButton[1], maxCharacterButton[2]);
    addTooltip ("tooltip-max-mode-select", 76, 274, panel.modeSelectors);
    addTooltip ("tooltip-multi-band-amount", 222, 68, lowAmountValue, midAmountValue, highAmountValue);
    addTooltip ("tooltip-multi-crossover", 250, 206, lowCrossoverValue, highCrossoverValue);
    addTooltip ("tooltip-multi-meter", 384, 233, maxMeters);

    EditorLayout::apply (editor, {
                                     {"presetBrowser", *presetBrowser, {367, 59, 289, 293}},
                                     {"deletePresetDialog", *deletePresetDialog, {367, 59, 289, 144}},
                                     {"savePresetDialog", *savePresetDialog, {303, 59, 418, 200}},
                                 });
}
