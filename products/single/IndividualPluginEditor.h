#pragma once

#include "editor/DulpAudioProcessorEditor.h"
#include "editor/ModuleDisplay.h"
#include "ui/EditableParamValue.h"
#include "ui/SpriteSlider.h"
#include "ui/ValueEditor.h"
#include "ui/VolumeMeters.h"

#include <array>
#include <memory>

/** What the editor of every single-module product shares above the editor base: the module's panel
    (when the product has modes), the input and output trim knobs with their text fields, and a
    stereo pair of level bars for the input and for the output. P is the product processor: it has
    `inOutGain`, the `inputMeter` and `outputMeter` nodes and a `modeManager` that may be empty. The
    product editor supplies the layout (initUI_gen) and calls each hook here first. */
template <typename P> class IndividualPluginEditor : public DulpAudioProcessorEditor
{
public:
    static constexpr juce::uint32 meterColour = 0xffccdff6;
    /** The bubbles drawn from these pictures move their text down by this much. */
    static constexpr int largeBubbleTextDy = 3;
    static constexpr float gainFieldPoints = 8.0f;
    static constexpr juce::uint32 gainFieldText = 0xff9298bd, gainFieldHighlightedText = 0xff1e1e1e,
                                  gainFieldHighlight = 0xff9298bd, gainFieldCaret = 0xffccdff6;
    static constexpr float gainFieldAlphaNormal = 0.6f, gainFieldAlphaOver = 0.7f, gainFieldAlphaFocus = 0.8f,
                           gainFieldAlphaDisabled = 0.4f;
    /** The trim sheet's columns: idle, hovered, pressed, and the one every state shows while bypassed. */
    static constexpr int trimIdle = 0, trimOver = 1, trimDown = 2, trimBypassed = 3;

    IndividualPluginEditor (P& processorToEdit, int width, int height)
        : DulpAudioProcessorEditor (processorToEdit, width, height), processor (processorToEdit)
    {
    }

    void initUI_pregen() override
    {
        lookAndFeel.setColour (DulpLookAndFeel::meterColourId, juce::Colour (meterColour));

        for (const auto* bubble : {"value-editor-flip", "value-editor-large"})
            ValueEditor::setTextPositionAdjustmentForResourceName (bubble, 0, largeBubbleTextDy);

        if (processor.modeManager != nullptr)
            moduleDisplay = std::make_unique<ModuleDisplay> (processor, &undoManagerReference, *processor.modeManager,
                                                             nullptr, -1, nullptr, nullptr);

        inputKnob.setParameter (processor.inOutGain.inputGainParameter, &undoManagerReference);
        outputKnob.setParameter (processor.inOutGain.outputGainParameter, &undoManagerReference);
        for (auto* knob : {&inputKnob, &outputKnob})
            knob->setSkewFactor (1.0, true);

        for (auto* field : {&inputGainEditor, &outputGainEditor})
        {
            field->setFont (field->getFont().withPointHeight (gainFieldPoints).withExtraKerningFactor (0.0f));
            field->spaceBeforeLabel = true;
            field->setColour (juce::TextEditor::textColourId, juce::Colour (gainFieldText));
            field->setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (gainFieldHighlightedText));
            field->setColour (juce::TextEditor::highlightColourId, juce::Colour (gainFieldHighlight));
            field->setColour (juce::CaretComponent::caretColourId, juce::Colour (gainFieldCaret));
            field->setStateAlpha (EditableParamValue::normal, gainFieldAlphaNormal);
            field->setStateAlpha (EditableParamValue::mouseOver, gainFieldAlphaOver);
            field->setStateAlpha (EditableParamValue::keyboardFocus, gainFieldAlphaFocus);
            field->setStateAlpha (EditableParamValue::disabled, gainFieldAlphaDisabled);
        }
        inputGainEditor.setParameter (processor.inOutGain.inputGainParameter, &undoManagerReference);
        outputGainEditor.setParameter (processor.inOutGain.outputGainParameter, &undoManagerReference);

        // Left input, left output, right input, right output, each a bar growing to the right.
        struct MeterRow
        {
            SimpleVolumeMeter& meter;
            kwfx::VolumeMeter* node;
            int channel;
        };
        const MeterRow meters[] = {
            {inputMeter[0], processor.inputMeter, 0},
            {outputMeter[0], processor.outputMeter, 0},
            {inputMeter[1], processor.inputMeter, 1},
            {outputMeter[1], processor.outputMeter, 1},
        };
        for (const auto& row : meters)
        {
            row.meter.setDirection (0, 0);
            row.meter.setMeter (0, row.node, row.channel);
        }
    }

    void initUI_postgen() override
    {
        if (moduleDisplay != nullptr)
            moduleDisplay->initUI_postgen();

        showTrimBypass (globalBypassed);
    }

    void onGlobalBypassStateChanged (bool bypassed) override
    {
        for (auto* knob : {&inputKnob, &outputKnob})
            knob->setEnabled (!bypassed);

        showTrimBypass (bypassed);

        for (auto* field : {&inputGainEditor, &outputGainEditor})
            field->setEnabled (!bypassed);
    }

    P& processor;
    std::unique_ptr<ModuleDisplay> moduleDisplay;
    std::array<SimpleVolumeMeter, 2> inputMeter;
    std::array<SimpleVolumeMeter, 2> outputMeter;
    SpriteKnob inputKnob;
    SpriteKnob outputKnob;
    EditableParamValue inputGainEditor;
    EditableParamValue outputGainEditor;

private:
    void showTrimBypass (bool bypassed)
    {
        for (auto* knob : {&inputKnob, &outputKnob})
        {
            if (bypassed)
                knob->setStates (trimBypassed, trimBypassed, trimBypassed);
            else
                knob->setStates (trimIdle, trimOver, trimDown);
        }
    }

    JUCE_DECLARE_NON_COPYABLE (IndividualPluginEditor)
};
