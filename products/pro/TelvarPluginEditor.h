#pragma once

#include "editor/DulpAudioProcessorEditor.h"
#include "editor/EQCurveView.h"
#include "editor/FFTDisplayComponent.h"
#include "editor/ModOscilloscope.h"
#include "editor/ModuleDisplay.h"
#include "editor/TransientDisplay.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "products/single/CompressorControls.h"
#include "ui/DraggableParamValue.h"
#include "ui/EditableParamValue.h"
#include "ui/SpriteButton.h"
#include "ui/SpriteComponents.h"
#include "ui/SpriteSlider.h"
#include "ui/VolumeMeters.h"

#include <array>
#include <memory>

/** Korvo Pro's editor: the five module panels side by side (Saturate, Dynamics, Tone, Mod, Max)
    with their controls, meters and displays, under the common header and above the footer's input
    and output gain. Its layout is the table in ProEditor_gen; a module that is not active (global
    enable, solo, its own enable) is covered by its overlay and its controls are disabled. */
class TelvarPluginEditor : public DulpAudioProcessorEditor, public CompressorControls
{
public:
    static constexpr int width = TelvarPluginProcessor::editorBaseWidth;
    static constexpr int height = TelvarPluginProcessor::editorBaseHeight;
    static constexpr int numModules = TelvarPluginProcessor::numModules;
    static constexpr juce::uint32 meterColour = 0xffccdff6;
    /** An inactive module's overlay fades in over this time; an active one's clears at once. */
    static constexpr int overlayFadeMs = 100;
    /** The air glow's opacity at the full air amount. */
    static constexpr float airGlowMaximum = 0.8f;

    explicit TelvarPluginEditor (TelvarPluginProcessor& processorToEdit);
    ~TelvarPluginEditor() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void initUI_gen() override;
    void initUI_pregen() override;
    void initUI_postgen() override;
    void onGlobalBypassStateChanged (bool bypassed) override;
    /** Beside the save dialog's Overwrite button (the dialog's place is the editor table's). */
    juce::Point<int> overwriteTooltipPosition() const override { return {686, 248}; }

    /** Applies the global enable, solo and enables to every module's overlay and controls. */
    void updateAllEnablements();

    /** Whether module 0 to 4 processes audio now: global enable on, no other module soloed, its
        own enable on. Read by the Korvo Pro editor tests. */
    bool isModuleActive (int module) const;

    TelvarPluginProcessor& processor;
    std::array<std::unique_ptr<ModuleDisplay>, numModules> moduleDisplays;
    std::array<ImageComponent, numModules> moduleBypassOverlay;
    SpriteVerticalSlider saturationSlider;
    SimpleMultiVolumeMeter<4> saturateMeters;
    SpriteVerticalSlider satCharacterSlider;
    SpriteKnob transientKnob;
    TransientDisplay transientDisplay;
    SpriteKnob shapeKnob;
    std::array<SpriteVerticalSlider, 6> eqSlider;
    SpriteHorizontalSlider lpfSlider, hpfSlider;
    ImageComponent airGlow;
    EQCurveView eqCurveView;
    SpriteKnob lpfSlopeKnob, hpfSlopeKnob;
    FFTDisplayComponent eqFFTDisplayView;
    SpriteButton eqFFTDisplayButton;
    std::array<SpriteParamRadioButton, 3> toneRoutingButton;
    SpriteKnob modKnob, driftKnob;
    ModOscilloscope modOscilloscope;
    SpriteKnob depthKnob, analogKnob;
    SpriteVerticalSlider multiSlider, maxSlider;
    SimpleMultiVolumeMeter<12> maxMeters;
    DraggableParamValue lowAmountValue, midAmountValue, highAmountValue;
    DraggableParamValue lowCrossoverValue, highCrossoverValue;
    std::array<SpriteParamRadioButton, 3> maxCharacterButton;
    std::array<SpriteVolumeMeter, 2> inputMeter, outputMeter;
    SpriteKnob inputKnob, outputKnob;
    EditableParamValue inputGainEditor, outputGainEditor;

private:
    void bindControls();
    void setAirGlowOpacity();
    /** A module's sliders and knobs: enabled, and their looks' column (0 active, 1 inactive). */
    static void applyActivity (bool active, std::initializer_list<SpriteSlider*> controls);
    /** A host that closes the window while a control is held would otherwise keep the parameter
        touched for ever: every drag still open is ended before the controls go. */
    void endOpenGestures();

    int soloIndex = -1, exciterGainIndex = -1;
    std::array<int, numModules> enableIndices{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TelvarPluginEditor)
};
