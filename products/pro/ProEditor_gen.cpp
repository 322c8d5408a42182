// Korvo Pro's editor layout: one row per statement of the layout, applied in order by initUI_gen.
// The row order is the drawing order; a size of 0 x 0 keeps the size the picture gave.

#include "products/pro/ProEditor_gen.h"

#include "products/pro/TelvarPluginEditor.h"
#include "ui/PopUpModal.h"
#include "ui/ValueEditor.h"

namespace ProEditorLayout
{
namespace
{
void collectInto (juce::Component& component, juce::Array<juce::Component*>& out) { out.add (&component); }

template <typename ComponentType> void collectInto (ComponentType* component, juce::Array<juce::Component*>& out)
{
    if (component != nullptr)
        out.add (component);
}

template <typename ComponentType>
void collectInto (std::unique_ptr<ComponentType>& component, juce::Array<juce::Component*>& out)
{
    collectInto (component.get(), out);
}

template <typename ComponentType>
void collectInto (juce::OwnedArray<ComponentType>& components, juce::Array<juce::Component*>& out)
{
    for (auto* component : components)
        out.add (component);
}

template <typename Type> bool isA (const juce::Component& component)
{
    return dynamic_cast<const Type*> (&component) != nullptr;
}

using Components = juce::Array<juce::Component*>;

// The path's text is its name; what it reaches is read at the moment of the call.
// clang-format off
#define TARGET(path) Target{#path, [] (TelvarPluginEditor& e, Components& out) { collectInto (e.path, out); }}
#define ROW(path, Type, ...) ComponentRow{TARGET (path), #Type, &isA<Type>, __VA_ARGS__}
// clang-format on
} // namespace

juce::Array<juce::Component*> Target::resolve (TelvarPluginEditor& editor) const
{
    juce::Array<juce::Component*> found;
    collect (editor, found);
    return found;
}

juce::Component& Target::component (TelvarPluginEditor& editor) const
{
    const auto found = resolve (editor);
    jassert (found.size() == 1);
    return *found.getFirst();
}

const std::vector<ComponentRow>& components()
{
    static const std::vector<ComponentRow> rows{
        ROW (backgroundImage, ImageComponent, "pro-background", 0, 0, 0, 0, Parent::editor),
        ROW (creditScreenBackground, ImageComponent, "pro-credit-screen", 0, 0, 0, 0, Parent::creditScreen),
        ROW (moduleDisplays[0]->glow, ImageComponent, "pro-sat-glow", 19, 70, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->glow, ImageComponent, "pro-dyn-glow", 211, 73, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->glow, ImageComponent, "pro-tone-glow", 440, 55, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->glow, ImageComponent, "pro-mod-glow", 726, 72, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->glow, ImageComponent, "pro-max-glow", 913, 70, 0, 0, Parent::editor),
        ROW (airGlow, ImageComponent, "pro-air-glow", 516, 183, 0, 0, Parent::editor),
        ROW (pluginLogoButton, SpriteButton, "plugin-logo-pro", 10, 11, 0, 0, Parent::editor),
        ROW (undoButton, SpriteButton, "undo-button", 226, 13, 0, 0, Parent::editor),
        ROW (redoButton, SpriteButton, "redo-button", 266, 13, 0, 0, Parent::editor),
        ROW (presetName, PresetName, nullptr, 387, 12, 205, 42, Parent::editor),
        ROW (presetPrevButton, SpriteButton, "prev-preset-button", 592, 12, 0, 0, Parent::editor),
        ROW (presetNextButton, SpriteButton, "next-preset-button", 634, 12, 0, 0, Parent::editor),
        ROW (presetSaveButton, SpriteButton, "save-button", 686, 13, 0, 0, Parent::editor),
        ROW (tooltipToggleButton, SpriteButton, "tooltip-button", 937, 13, 0, 0, Parent::editor),
        ROW (bypassButton, SpriteButton, "bypass-button", 989, 13, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->bypassButton, SpriteButton, "sat-bypass-button", 10, 72, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->header, SpriteComponent, "saturate-module-title", 44, 73, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->soloButton, SpriteButton, "module-solo-button", 140, 70, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->prevModeButton, SpriteButton, "prev-mode", 26, 135, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->nextModeButton, SpriteButton, "next-mode", 157, 135, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->modeIcons[0], SpriteComponent, "pro-sat-icon-01", 61, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->modeIcons[1], SpriteComponent, "pro-sat-icon-02", 61, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->modeIcons[2], SpriteComponent, "pro-sat-icon-03", 61, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->modeIcons[3], SpriteComponent, "pro-sat-icon-04", 61, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->modeIcons[4], SpriteComponent, "pro-sat-icon-05", 61, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->modeIcons[5], SpriteComponent, "pro-sat-icon-06", 61, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->modeLabels[0], SpriteComponent, "sat-mode-01", 51, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->modeLabels[1], SpriteComponent, "sat-mode-02", 51, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->modeLabels[2], SpriteComponent, "sat-mode-03", 51, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->modeLabels[3], SpriteComponent, "sat-mode-04", 51, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->modeLabels[4], SpriteComponent, "sat-mode-05", 51, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->modeLabels[5], SpriteComponent, "sat-mode-06", 51, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->modeSelectors[0], SpriteButton, "mode-selector", 94, 203, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->trimKnob, SpriteKnob, "trim", 155, 182, 0, 0, Parent::editor),
        ROW (moduleDisplays[0]->trimEditor, EditableParamValue, nullptr, 142, 197, 39, 12, Parent::editor),
        ROW (satCharacterSlider, SpriteVerticalSlider, "pro-sat-char-slider", 122, 241, 0, 0, Parent::editor),
        ROW (saturationSlider, SpriteVerticalSlider, "pro-sat-slider", 17, 374, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->bypassButton, SpriteButton, "dyn-bypass-button", 198, 72, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->header, SpriteComponent, "dynamics-module-title", 232, 73, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->soloButton, SpriteButton, "module-solo-button", 328, 70, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->prevModeButton, SpriteButton, "prev-mode", 214, 135, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->nextModeButton, SpriteButton, "next-mode", 345, 135, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->modeIcons[0], SpriteComponent, "pro-dyn-icon-01", 249, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->modeIcons[1], SpriteComponent, "pro-dyn-icon-02", 249, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->modeIcons[2], SpriteComponent, "pro-dyn-icon-03", 249, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->modeIcons[3], SpriteComponent, "pro-dyn-icon-04", 249, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->modeIcons[4], SpriteComponent, "pro-dyn-icon-05", 249, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->modeIcons[5], SpriteComponent, "pro-dyn-icon-06", 249, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->modeLabels[0], SpriteComponent, "dyn-mode-01", 239, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->modeLabels[1], SpriteComponent, "dyn-mode-02", 239, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->modeLabels[2], SpriteComponent, "dyn-mode-03", 239, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->modeLabels[3], SpriteComponent, "dyn-mode-04", 239, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->modeLabels[4], SpriteComponent, "dyn-mode-05", 239, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->modeLabels[5], SpriteComponent, "dyn-mode-06", 239, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->modeSelectors[0], SpriteButton, "mode-selector", 282, 203, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->trimKnob, SpriteKnob, "trim", 343, 182, 0, 0, Parent::editor),
        ROW (moduleDisplays[1]->trimEditor, EditableParamValue, nullptr, 330, 197, 39, 12, Parent::editor),
        ROW (compGRMeter[0], SimpleVolumeMeter, nullptr, 223, 239, 4, 61, Parent::editor),
        ROW (compGRMeter[1], SimpleVolumeMeter, nullptr, 249, 239, 4, 61, Parent::editor),
        ROW (transientDisplay, TransientDisplay, nullptr, 290, 257, 60, 24, Parent::editor),
        ROW (sidechainValue, DraggableParamValue, nullptr, 222, 322, 34, 14, Parent::editor),
        ROW (sidechainInMeter[0], SimpleVolumeMeter, nullptr, 271, 325, 32, 2, Parent::editor),
        ROW (sidechainInMeter[1], SimpleVolumeMeter, nullptr, 271, 329, 32, 2, Parent::editor),
        ROW (sidechainGRMeter[0], SimpleVolumeMeter, nullptr, 325, 325, 32, 2, Parent::editor),
        ROW (sidechainGRMeter[1], SimpleVolumeMeter, nullptr, 325, 329, 32, 2, Parent::editor),
        ROW (compAmountKnob, SpriteKnob, "pro-knob", 203, 376, 0, 0, Parent::editor),
        ROW (compColorKnob, SpriteKnob, "dyn-tweak-knob", 314, 404, 0, 0, Parent::editor),
        ROW (transientKnob, SpriteKnob, "pro-knob-bipolar", 267, 514, 0, 0, Parent::editor),
        ROW (shapeKnob, SpriteKnob, "dyn-tweak-knob", 210, 542, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->bypassButton, SpriteButton, "tone-bypass-button", 461, 72, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->header, SpriteComponent, "tone-module-title", 495, 73, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->soloButton, SpriteButton, "module-solo-button", 591, 70, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->prevModeButton, SpriteButton, "prev-mode", 477, 135, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->nextModeButton, SpriteButton, "next-mode", 608, 135, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->modeIcons[0], SpriteComponent, "pro-tone-icon-01", 512, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->modeIcons[1], SpriteComponent, "pro-tone-icon-02", 512, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->modeIcons[2], SpriteComponent, "pro-tone-icon-03", 512, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->modeIcons[3], SpriteComponent, "pro-tone-icon-04", 512, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->modeIcons[4], SpriteComponent, "pro-tone-icon-05", 512, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->modeIcons[5], SpriteComponent, "pro-tone-icon-06", 512, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->modeLabels[0], SpriteComponent, "tone-mode-01", 502, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->modeLabels[1], SpriteComponent, "tone-mode-02", 502, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->modeLabels[2], SpriteComponent, "tone-mode-03", 502, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->modeLabels[3], SpriteComponent, "tone-mode-04", 502, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->modeLabels[4], SpriteComponent, "tone-mode-05", 502, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->modeLabels[5], SpriteComponent, "tone-mode-06", 502, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->modeSelectors[0], SpriteButton, "mode-selector", 545, 203, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->trimKnob, SpriteKnob, "trim", 606, 182, 0, 0, Parent::editor),
        ROW (moduleDisplays[2]->trimEditor, EditableParamValue, nullptr, 593, 197, 39, 12, Parent::editor),
        ROW (eqCurveView, EQCurveView, nullptr, 427, 236, 258, 80, Parent::editor),
        ROW (eqFFTDisplayButton, SpriteButton, "analyzer-button", 410, 308, 0, 0, Parent::editor),
        ROW (toneRoutingButton[0], SpriteParamRadioButton, "tone-button", 455, 597, 0, 0, Parent::editor),
        ROW (toneRoutingButton[1], SpriteParamRadioButton, "tone-button", 525, 597, 0, 0, Parent::editor),
        ROW (toneRoutingButton[2], SpriteParamRadioButton, "tone-button", 595, 597, 0, 0, Parent::editor),
        ROW (eqSlider[0], SpriteVerticalSlider, "pro-eq-slider", 376, 363, 0, 0, Parent::editor),
        ROW (eqSlider[1], SpriteVerticalSlider, "pro-eq-slider", 429, 363, 0, 0, Parent::editor),
        ROW (eqSlider[2], SpriteVerticalSlider, "pro-eq-slider", 482, 363, 0, 0, Parent::editor),
        ROW (eqSlider[3], SpriteVerticalSlider, "pro-eq-slider", 535, 363, 0, 0, Parent::editor),
        ROW (eqSlider[4], SpriteVerticalSlider, "pro-eq-slider", 588, 363, 0, 0, Parent::editor),
        ROW (eqSlider[5], SpriteVerticalSlider, "pro-air-slider", 641, 363, 0, 0, Parent::editor),
        ROW (lpfSlider, SpriteHorizontalSlider, "pro-lpf-slider", 414, 519, 0, 0, Parent::editor),
        ROW (hpfSlider, SpriteHorizontalSlider, "pro-hpf-slider", 414, 519, 0, 0, Parent::editor),
        ROW (lpfSlopeKnob, SpriteKnob, "filter-slope", 683, 561, 0, 0, Parent::editor),
        ROW (hpfSlopeKnob, SpriteKnob, "filter-slope", 401, 561, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->bypassButton, SpriteButton, "mod-bypass-button", 725, 72, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->header, SpriteComponent, "modulate-module-title", 758, 73, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->soloButton, SpriteButton, "module-solo-button", 855, 70, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->prevModeButton, SpriteButton, "prev-mode", 741, 135, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->nextModeButton, SpriteButton, "next-mode", 872, 135, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->modeIcons[0], SpriteComponent, "pro-mod-icon-01", 776, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->modeIcons[1], SpriteComponent, "pro-mod-icon-02", 776, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->modeIcons[2], SpriteComponent, "pro-mod-icon-03", 776, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->modeIcons[3], SpriteComponent, "pro-mod-icon-04", 776, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->modeIcons[4], SpriteComponent, "pro-mod-icon-05", 776, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->modeLabels[0], SpriteComponent, "mod-mode-01", 766, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->modeLabels[1], SpriteComponent, "mod-mode-02", 766, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->modeLabels[2], SpriteComponent, "mod-mode-03", 766, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->modeLabels[3], SpriteComponent, "mod-mode-04", 766, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->modeLabels[4], SpriteComponent, "mod-mode-05", 766, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->modeSelectors[0], SpriteButton, "mode-selector", 809, 203, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->trimKnob, SpriteKnob, "trim", 870, 182, 0, 0, Parent::editor),
        ROW (moduleDisplays[3]->trimEditor, EditableParamValue, nullptr, 857, 197, 39, 12, Parent::editor),
        ROW (modOscilloscope, ModOscilloscope, nullptr, 739, 246, 144, 66, Parent::editor),
        ROW (modKnob, SpriteKnob, "pro-knob", 785, 376, 0, 0, Parent::editor),
        ROW (depthKnob, SpriteKnob, "mod-tweak-knob", 729, 404, 0, 0, Parent::editor),
        ROW (driftKnob, SpriteKnob, "pro-knob", 722, 514, 0, 0, Parent::editor),
        ROW (analogKnob, SpriteKnob, "mod-tweak-knob", 834, 542, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->bypassButton, SpriteButton, "max-bypass-button", 913, 72, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->header, SpriteComponent, "maximize-module-title", 947, 73, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->soloButton, SpriteButton, "module-solo-button", 1043, 70, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->prevModeButton, SpriteButton, "prev-mode", 929, 135, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->nextModeButton, SpriteButton, "next-mode", 1060, 135, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->modeIcons[0], SpriteComponent, "pro-max-icon-01", 964, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->modeIcons[1], SpriteComponent, "pro-max-icon-02", 964, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->modeIcons[2], SpriteComponent, "pro-max-icon-03", 964, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->modeIcons[3], SpriteComponent, "pro-max-icon-04", 964, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->modeIcons[4], SpriteComponent, "pro-max-icon-05", 964, 106, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->modeLabels[0], SpriteComponent, "max-mode-01", 954, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->modeLabels[1], SpriteComponent, "max-mode-02", 954, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->modeLabels[2], SpriteComponent, "max-mode-03", 954, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->modeLabels[3], SpriteComponent, "max-mode-04", 954, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->modeLabels[4], SpriteComponent, "max-mode-05", 954, 179, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->modeSelectors[0], SpriteButton, "mode-selector", 997, 203, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->trimKnob, SpriteKnob, "trim", 1058, 182, 0, 0, Parent::editor),
        ROW (moduleDisplays[4]->trimEditor, EditableParamValue, nullptr, 1045, 197, 39, 12, Parent::editor),
        ROW (lowAmountValue, DraggableParamValue, nullptr, 934, 227, 35, 30, Parent::editor),
        ROW (midAmountValue, DraggableParamValue, nullptr, 984, 227, 35, 30, Parent::editor),
        ROW (highAmountValue, DraggableParamValue, nullptr, 1031, 227, 35, 30, Parent::editor),
        ROW (lowCrossoverValue, DraggableParamValue, nullptr, 935, 326, 50, 15, Parent::editor),
        ROW (highCrossoverValue, DraggableParamValue, nullptr, 1018, 326, 50, 15, Parent::editor),
        ROW (maxCharacterButton[2], SpriteParamRadioButton, "max-button", 1038, 597, 0, 0, Parent::editor),
        ROW (maxCharacterButton[1], SpriteParamRadioButton, "max-button", 988, 597, 0, 0, Parent::editor),
        ROW (maxCharacterButton[0], SpriteParamRadioButton, "max-button", 938, 597, 0, 0, Parent::editor),
        ROW (multiSlider, SpriteVerticalSlider, "pro-multi-slider", 921, 358, 0, 0, Parent::editor),
        ROW (maxSlider, SpriteVerticalSlider, "pro-multi-slider", 995, 358, 0, 0, Parent::editor),
        ROW (inputKnob, SpriteKnob, "footer-knob", 2, 653, 0, 0, Parent::editor),
        ROW (outputKnob, SpriteKnob, "footer-knob", 1042, 653, 0, 0, Parent::editor),
        ROW (inputGainEditor, EditableParamValue, nullptr, 52, 665, 57, 20, Parent::editor),
        ROW (outputGainEditor, EditableParamValue, nullptr, 993, 665, 57, 20, Parent::editor),
        ROW (inputMeter[0], SpriteVolumeMeter, "footer-meter", 107, 663, 0, 0, Parent::editor),
        ROW (inputMeter[1], SpriteVolumeMeter, "footer-meter", 107, 672, 0, 0, Parent::editor),
        ROW (outputMeter[0], SpriteVolumeMeter, "footer-meter", 765, 663, 0, 0, Parent::editor),
        ROW (outputMeter[1], SpriteVolumeMeter, "footer-meter", 765, 672, 0, 0, Parent::editor),
        ROW (creditPdfButton, SpriteButton, "pdf-button", 207, 545, 0, 0, Parent::creditScreen),
        ROW (creditUpdateButton, SpriteButton, "update-button", 449, 545, 0, 0, Parent::creditScreen),
        ROW (creditSupportButton, SpriteButton, "support-button", 726, 545, 0, 0, Parent::creditScreen),
        ROW (creditVersionLabel, juce::Label, nullptr, 0, 241, 1094, 32, Parent::creditScreen),
        ROW (uiScaleButtons[0], SpriteButton, "gui-size-xs", 425, 30, 0, 0, Parent::creditScreen),
        ROW (uiScaleButtons[1], SpriteButton, "gui-size-s", 478, 30, 0, 0, Parent::creditScreen),
        ROW (uiScaleButtons[2], SpriteButton, "gui-size-default", 525, 30, 0, 0, Parent::creditScreen),
        ROW (uiScaleButtons[3], SpriteButton, "gui-size-l", 609, 30, 0, 0, Parent::creditScreen),
        ROW (uiScaleButtons[4], SpriteButton, "gui-size-xl", 655, 30, 0, 0, Parent::creditScreen),
        ROW (creditCloseButton, SpriteButton, "close-button", 24, 25, 0, 0, Parent::creditScreen),
        ROW (moduleBypassOverlay[0], ImageComponent, "pro-sat-module-bypass-overlay", 13, 224, 0, 0, Parent::editor),
        ROW (moduleBypassOverlay[1], ImageComponent, "pro-dyn-module-bypass-overlay", 202, 224, 0, 0, Parent::editor),
        ROW (moduleBypassOverlay[2], ImageComponent, "pro-tone-module-bypass-overlay", 403, 224, 0, 0, Parent::editor),
        ROW (moduleBypassOverlay[3], ImageComponent, "pro-mod-module-bypass-overlay", 728, 224, 0, 0, Parent::editor),
        ROW (moduleBypassOverlay[4], ImageComponent, "pro-max-module-bypass-overlay", 917, 224, 0, 0, Parent::editor),
        ROW (bypassImage, ImageComponent, "pro-bypass-overlay", 2, 68, 0, 0, Parent::editor),
        ROW (glareImage, ImageComponent, "pro-glare", 2, 68, 0, 0, Parent::editor),
    };
    return rows;
}

const std::vector<std::pair<int, std::vector<MeterRectangle>>>& meterRectangles()
{
    // Written after rows 37 (the Saturate panel) and 150 (the Max band amounts), counting from 1.
    static const std::vector<std::pair<int, std::vector<MeterRectangle>>> rectangles{
        {36,
         {
             {0, 0, {30, 248, 3, 85}},
             {0, 1, {79, 248, 3, 85}},
             {0, 2, {39, 248, 5, 85}},
             {0, 3, {68, 248, 5, 85}},
         }},
        {149,
         {
             {1, 0, {944, 262, 3, 50}},
             {1, 1, {953, 262, 3, 50}},
             {1, 2, {944, 262, 3, 50}},
             {1, 3, {953, 262, 3, 50}},
             {1, 4, {995, 262, 3, 50}},
             {1, 5, {1004, 262, 3, 50}},
             {1, 6, {995, 262, 3, 50}},
             {1, 7, {1004, 262, 3, 50}},
             {1, 8, {1042, 262, 3, 50}},
             {1, 9, {1051, 262, 3, 50}},
             {1, 10, {1042, 262, 3, 50}},
             {1, 11, {1051, 262, 3, 50}},
         }},
    };
    return rectangles;
}

const std::vector<BubbleRow>& bubbles()
{
    static const std::vector<BubbleRow> rows{
        {TARGET (saturationSlider), -1, 68, 356, "value-editor"},
        {TARGET (satCharacterSlider), -1, 115, 336, "value-editor-flip"},
        {TARGET (compAmountKnob), -1, 232, 351, "value-editor"},
        {TARGET (compColorKnob), -1, 315, 380, "value-editor"},
        {TARGET (transientKnob), -1, 295, 489, "value-editor"},
        {TARGET (shapeKnob), -1, 211, 518, "value-editor"},
        {TARGET (eqSlider[0]), -1, 391, 339, "value-editor"},
        {TARGET (eqSlider[1]), -1, 444, 339, "value-editor"},
        {TARGET (eqSlider[2]), -1, 497, 339, "value-editor"},
        {TARGET (eqSlider[3]), -1, 550, 339, "value-editor"},
        {TARGET (eqSlider[4]), -1, 603, 339, "value-editor"},
        {TARGET (eqSlider[5]), -1, 656, 339, "value-editor"},
        {TARGET (lpfSlider), -1, 658, 581, "value-editor-large"},
        {TARGET (hpfSlider), -1, 375, 581, "value-editor-large"},
        {TARGET (eqCurveView), 0, 432, 209, "value-editor"},
        {TARGET (eqCurveView), 1, 483, 209, "value-editor"},
        {TARGET (eqCurveView), 2, 534, 209, "value-editor"},
        {TARGET (eqCurveView), 3, 585, 209, "value-editor"},
        {TARGET (eqCurveView), 4, 636, 209, "value-editor"},
        {TARGET (modKnob), -1, 813, 351, "value-editor"},
        {TARGET (depthKnob), -1, 731, 380, "value-editor"},
        {TARGET (driftKnob), -1, 751, 489, "value-editor"},
        {TARGET (analogKnob), -1, 835, 518, "value-editor"},
        {TARGET (multiSlider), -1, 947, 339, "value-editor"},
        {TARGET (maxSlider), -1, 1022, 339, "value-editor"},
    };
    return rows;
}

const std::vector<TooltipRow>& tooltips()
{
    static const std::vector<TooltipRow> rows{
        {"tooltip-sat-bypass", 9, 104, {TARGET (moduleDisplays[0]->bypassButton)}},
        {"tooltip-dyn-bypass", 185, 104, {TARGET (moduleDisplays[1]->bypassButton)}},
        {"tooltip-tone-bypass", 448, 104, {TARGET (moduleDisplays[2]->bypassButton)}},
        {"tooltip-mod-bypass", 554, 104, {TARGET (moduleDisplays[3]->bypassButton)}},
        {"tooltip-max-bypass", 743, 104, {TARGET (moduleDisplays[4]->bypassButton)}},
        {"tooltip-sat-solo", 130, 104, {TARGET (moduleDisplays[0]->soloButton)}},
        {"tooltip-dyn-solo", 319, 104, {TARGET (moduleDisplays[1]->soloButton)}},
        {"tooltip-tone-solo", 581, 104, {TARGET (moduleDisplays[2]->soloButton)}},
        {"tooltip-mod-solo", 725, 104, {TARGET (moduleDisplays[3]->soloButton)}},
        {"tooltip-max-solo", 906, 104, {TARGET (moduleDisplays[4]->soloButton)}},
        {"tooltip-sat-mode-select", 66, 212, {TARGET (moduleDisplays[0]->modeSelectors)}},
        {"tooltip-dyn-mode-select", 253, 212, {TARGET (moduleDisplays[1]->modeSelectors)}},
        {"tooltip-tone-mode-select", 515, 212, {TARGET (moduleDisplays[2]->modeSelectors)}},
        {"tooltip-mod-mode-select", 492, 212, {TARGET (moduleDisplays[3]->modeSelectors)}},
        {"tooltip-max-mode-select", 686, 212, {TARGET (moduleDisplays[4]->modeSelectors)}},
        {"tooltip-sat-trim", 130, 210, {TARGET (moduleDisplays[0]->trimKnob)}},
        {"tooltip-dyn-trim", 318, 210, {TARGET (moduleDisplays[1]->trimKnob)}},
        {"tooltip-tone-trim", 581, 210, {TARGET (moduleDisplays[2]->trimKnob)}},
        {"tooltip-mod-trim", 716, 210, {TARGET (moduleDisplays[3]->trimKnob)}},
        {"tooltip-max-trim", 904, 210, {TARGET (moduleDisplays[4]->trimKnob)}},
        {"tooltip-bypass", 858, 52, {TARGET (bypassButton)}},
        {"tooltip-toggle", 779, 52, {TARGET (tooltipToggleButton)}},
        {"tooltip-save-new", 601, 52, {TARGET (presetSaveButton)}},
        {"tooltip-preset", 408, 53, {TARGET (presetPrevButton), TARGET (presetNextButton), TARGET (presetName)}},
        {"tooltip-history", 162, 54, {TARGET (undoButton), TARGET (redoButton)}},
        {"tooltip-input", 2, 583, {TARGET (inputKnob), TARGET (inputGainEditor)}},
        {"tooltip-output", 827, 583, {TARGET (outputKnob), TARGET (outputGainEditor)}},
        {"tooltip-sat-meters", 25, 335, {TARGET (saturateMeters)}},
        {"tooltip-sat-character", 109, 153, {TARGET (satCharacterSlider)}},
        {"tooltip-sat-amount", 61, 577, {TARGET (saturationSlider)}},
        {"tooltip-comp-amount", 298, 390, {TARGET (compAmountKnob)}},
        {"tooltip-comp-color", 308, 441, {TARGET (compColorKnob)}},
        {"tooltip-transient-amount", 361, 516, {TARGET (transientKnob)}},
        {"tooltip-transient-shape", 204, 579, {TARGET (shapeKnob)}},
        {"tooltip-sidechain", 255, 345, {TARGET (sidechainValue)}},
        {"tooltip-comp-gr", 207, 304, {TARGET (compGRMeter[0]), TARGET (compGRMeter[1])}},
        {"tooltip-transient-meter", 289, 303, {TARGET (transientDisplay)}},
        {"tooltip-sub-eq", 383, 506, {TARGET (eqSlider[0])}},
        {"tooltip-low-eq", 437, 506, {TARGET (eqSlider[1])}},
        {"tooltip-mid-eq", 490, 506, {TARGET (eqSlider[2])}},
        {"tooltip-hi-mid-eq", 408, 506, {TARGET (eqSlider[3])}},
        {"tooltip-high-eq", 486, 506, {TARGET (eqSlider[4])}},
        {"tooltip-air", 437, 506, {TARGET (eqSlider[5])}},
        {"tooltip-hpf-slope", 375, 480, {TARGET (hpfSlopeKnob)}},
        {"tooltip-lpf-slope", 521, 480, {TARGET (lpfSlopeKnob)}},
        {"tooltip-tone-display", 407, 329, {TARGET (eqCurveView)}},
        {"tooltip-routing",
         406,
         474,
         {TARGET (toneRoutingButton[0]), TARGET (toneRoutingButton[1]), TARGET (toneRoutingButton[2])}},
        {"tooltip-filters", 380, 431, {TARGET (lpfSlider), TARGET (hpfSlider)}},
        {"tooltip-mod-amount", 579, 391, {TARGET (modKnob)}},
        {"tooltip-mod-depth", 511, 390, {TARGET (depthKnob)}},
        {"tooltip-vibe-amount", 455, 517, {TARGET (driftKnob)}},
        {"tooltip-analog-amount", 565, 518, {TARGET (analogKnob)}},
        {"tooltip-multi-meter", 736, 312, {TARGET (maxMeters)}},
        {"tooltip-multi-crossover", 628, 282, {TARGET (lowCrossoverValue), TARGET (highCrossoverValue)}},
        {"tooltip-multi-band-amount",
         618,
         186,
         {TARGET (lowAmountValue), TARGET (midAmountValue), TARGET (highAmountValue)}},
        {"tooltip-max-mode-select",
         549,
         572,
         {TARGET (maxCharacterButton[0]), TARGET (maxCharacterButton[1]), TARGET (maxCharacterButton[2])}},
        {"tooltip-multi-amount", 667, 572, {TARGET (multiSlider)}},
        {"tooltip-max-amount", 741, 572, {TARGET (maxSlider)}},
    };
    return rows;
}

const std::vector<PopUpRow>& popUps()
{
    static const std::vector<PopUpRow> rows{
        {TARGET (presetBrowser), {387, 62, 289, 417}},
        {TARGET (deletePresetDialog), {387, 62, 289, 144}},
        {TARGET (savePresetDialog), {377, 67, 418, 200}},
    };
    return rows;
}

const ComponentRow* findRow (const juce::String& path)
{
    for (const auto& row : components())
        if (path == row.target.path)
            return &row;
    return nullptr;
}

#undef ROW
#undef TARGET
} // namespace ProEditorLayout

//==============================================================================
void TelvarPluginEditor::initUI_gen()
{
    using ProEditorLayout::Parent;

    const auto& rows = ProEditorLayout::components();
    const auto& rectangles = ProEditorLayout::meterRectangles();

    for (size_t index = 0; index < rows.size(); ++index)
    {
        const auto& row = rows[index];
        auto& component = row.target.component (*this);
        component.setName (row.target.path);

        if (row.image != nullptr)
        {
            if (auto* image = dynamic_cast<ImageComponent*> (&component))
                image->setImageResourceName (row.image);
            else if (auto* button = dynamic_cast<SpriteButton*> (&component))
                button->setImageResourceName (row.image);
            else if (auto* sprite = dynamic_cast<SpriteComponentBase*> (&component))
                sprite->setImageResourceName (row.image);
        }

        component.setBounds (row.x, row.y, row.width > 0 ? row.width : component.getWidth(),
                             row.height > 0 ? row.height : component.getHeight());
        component.setVisible (true);
        (row.parent == Parent::creditScreen ? static_cast<juce::Component&> (creditScreen)
                                            : static_cast<juce::Component&> (*this))
            .addChildComponent (component);

        for (const auto& [afterRow, bars] : rectangles)
            if (afterRow == static_cast<int> (index))
                for (const auto& bar : bars)
                {
                    if (bar.meter == 0)
                        saturateMeters.meterBounds[static_cast<size_t> (bar.bar)] = bar.bounds;
                    else
                        maxMeters.meterBounds[static_cast<size_t> (bar.bar)] = bar.bounds;
                }
    }

    for (const auto& bubble : ProEditorLayout::bubbles())
    {
        auto& owner = bubble.owner.component (*this);
        if (bubble.band >= 0)
            eqCurveView.valueEditorSlots[static_cast<size_t> (bubble.band)]->addValueEditor (bubble.x, bubble.y,
                                                                                             bubble.image);
        else if (auto* slider = dynamic_cast<DulpSlider*> (&owner))
            slider->addValueEditor (bubble.x, bubble.y, bubble.image);
    }

    for (const auto& row : ProEditorLayout::tooltips())
    {
        auto& tooltip = addTooltip (row.image, row.x, row.y);
        for (const auto& target : row.associated)
            for (auto* component : target.resolve (*this))
                tooltip.associate (component);
    }

    for (const auto& row : ProEditorLayout::popUps())
    {
        auto* popUp = dynamic_cast<PopUpModal*> (&row.target.component (*this));
        jassert (popUp != nullptr);
        popUp->setName (row.target.path);
        popUp->setBounds (getLocalBounds());
        popUp->contentPanel.setBounds (row.content);
        addChildComponent (popUp);
    }
}
