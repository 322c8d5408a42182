#pragma once

#include "editor/DulpAudioProcessorEditor.h"
#include "editor/ModuleDisplay.h"
#include "editor/ResizableEditor.h"
#include "ui/EditableParamValue.h"
#include "ui/SpriteSlider.h"
#include "ui/ValueEditor.h"
#include "ui/VolumeMeters.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

/** Where one product's editor places the rows every single-module editor has. The pictures of the
    background, credit screen, logo, bypass overlay and glare are named after the product's word
    ("<word>-background", "<word>-credit-screen", "plugin-logo-<word>", "ind-<word>-bypass-overlay",
    "<word>-glare"); the rest is the places, 1x, of the editor's base size. */
struct SingleEditorFrame
{
    struct Box
    {
        int x, y, width, height;
    };

    /** A place a table must give: without a default, a table that leaves it out does not compile. */
    struct Place
    {
        constexpr Place (int left, int top) : x (left), y (top) {}
        int x, y;
    };

    /** The row along the top and its tooltips, which all hang at the same height. */
    struct Header
    {
        int undoX, redoX, presetNameX, presetPrevX, presetNextX, presetSaveX, tooltipToggleX, bypassX;
        int bypassTipX, presetTipX, toggleTipX, saveTipX, historyTipX;
        /** The preset browser and the delete dialog share a left edge; the save dialog is wider. */
        int presetPanelX, saveDialogX;
        /** The save dialog's overwrite tooltip, in the editor's coordinates. */
        Place overwriteTip;
    };

    /** The trim knobs, their fields under them, the level bars beside them and their tooltips. */
    struct Trims
    {
        int y, inputKnobX, outputKnobX, inputMeterX, outputMeterX;
        const char* inputTip;
        int inputTipX, inputTipY;
        const char* outputTip;
        int outputTipX, outputTipY;
    };

    /** The credit screen's link buttons, version line and UI-size buttons. */
    struct Credit
    {
        int pdfX, updateX, supportX, linkY, versionY;
        std::array<int, 5> uiScaleX;
    };

    const char* word;
    int logoWidth;
    Header header;
    Trims trims;
    Credit credit;
    Box bypassOverlay, glare;
};

/** Where a product with modes places its module panel: the glow behind the header, the mode
    buttons, the first selector (the panel spaces the others), and one icon and one name per mode,
    stacked, whose pictures are numbered from 01 after their prefix. */
struct SingleEditorModePanel
{
    const char* glow;
    SingleEditorFrame::Box glowBox;
    const char* prevPicture;
    SingleEditorFrame::Box prev;
    const char* nextPicture;
    SingleEditorFrame::Box next;
    SingleEditorFrame::Box selector;
    const char* iconPrefix;
    SingleEditorFrame::Box icon;
    const char* labelPrefix;
    SingleEditorFrame::Box label;
    /** The selectors stand in front of the names rather than behind the icons. */
    bool selectorInFront;
};

/** The places Korvo Comp, Max, Mod and Sat share, 900 by 400. */
namespace WideEditor
{
constexpr SingleEditorFrame::Header header{246, 286, 367, 572, 615, 666, 747, 799,
                                           668, 382, 590, 582, 182, 367, 303, {613, 238}};
constexpr SingleEditorFrame::Credit credit{267, 410, 552, 299, 158, {329, 382, 429, 513, 559}};
constexpr SingleEditorFrame::Trims trims{314, 258, 850, 293, 664, "tooltip-input", 245, 221, "tooltip-output",
                                         628, 221};

/** The panel in the middle, with its mode buttons either side of the icon and its selectors below
    the name. */
constexpr SingleEditorModePanel panel (const char* glow, const SingleEditorFrame::Box& glowBox, const char* iconPrefix,
                                       int iconY, const char* labelPrefix)
{
    return {glow,
            glowBox,
            "ind-prev-mode",
            {315, 164, 9, 18},
            "ind-next-mode",
            {456, 164, 9, 18},
            {388, 261, 4, 4},
            iconPrefix,
            {336, iconY, 110, 110},
            labelPrefix,
            {323, 227, 134, 22},
            false};
}
} // namespace WideEditor

/** The layout every single-module product's editor shares: it lays out the shared rows from the
    product's frame and panel, in stacking order, and asks the product for its own rows at their
    places in the stack. */
class IndividualEditorLayout : public DulpAudioProcessorEditor
{
public:
    IndividualEditorLayout (DulpAudioProcessor& processorToEdit, int width, int height);

    void initUI_gen() override;
    juce::Point<int> overwriteTooltipPosition() const override;

    std::unique_ptr<ModuleDisplay> moduleDisplay;
    std::array<SimpleVolumeMeter, 2> inputMeter;
    std::array<SimpleVolumeMeter, 2> outputMeter;
    SpriteKnob inputKnob;
    SpriteKnob outputKnob;
    EditableParamValue inputGainEditor;
    EditableParamValue outputGainEditor;

protected:
    /** What the product's editor table gives, asked for in this order: its frame and panel, its rows
        between the module panel's glow and the logo, its controls after the trims and the panel, its
        value bubbles before any tooltip, and its tooltips after the shared ones. */
    enum class Part
    {
        frame,
        behindHeader,
        controls,
        bubbles,
        tooltips
    };

    /** Gives one part; the build writes it from the product's resources/<word>/editor.tsv
        (cmake/KorvoEditorTable.cmake). An editor without a table lays every row out in its own
        initUI_gen. */
    virtual void layOutOwn (Part) {}

    /** The frame part: the shared rows' places, and the module panel's when the product has modes. */
    void useFrame (const SingleEditorFrame& frame, const SingleEditorModePanel* panel);

    /** A sheet's columns in the idle, hovered and pressed states; one number is one column in all. */
    struct SheetColumns
    {
        constexpr SheetColumns (int every) : idle (every), hovered (every), pressed (every) {}
        constexpr SheetColumns (int idleColumn, int hoveredColumn, int pressedColumn)
            : idle (idleColumn), hovered (hoveredColumn), pressed (pressedColumn)
        {
        }

        int idle, hovered, pressed;
    };

    /** The product's controls the bypass disables, given where it binds them (initUI_pregen), so
        the editor shows them right from its first bypass state on. */
    void disableWhileBypassed (std::initializer_list<juce::Component*> controls);
    /** Sheets the bypass disables and draws in `bypassed` in every mouse state, `active` otherwise. */
    void disableWhileBypassed (std::initializer_list<SpriteSlider*> sheets, SheetColumns active, int bypassed);
    /** Applies the product's bypass looks; the editor calls it on every bypass change. */
    void showBypassLooks (bool bypassed);

private:
    void layOutModePanel();

    struct BypassLook
    {
        juce::Component* control;
        SpriteSlider* sheet;
        SheetColumns active;
        int bypassed;
    };
    std::vector<BypassLook> bypassLooks;

    const int baseWidth, baseHeight;
    const SingleEditorFrame* sharedFrame = nullptr;
    const SingleEditorModePanel* modePanel = nullptr;
};

/** What the editor of every single-module product shares above the editor base: the module's panel
    (when the product has modes), the input and output trim knobs with their text fields, and a
    stereo pair of level bars for the input and for the output. P is the product processor: it has
    `inOutGain`, the `inputMeter` and `outputMeter` nodes and a `modeManager` that may be empty. The
    product editor gives its own rows (IndividualEditorLayout) and calls each hook here first. */
template <typename P> class IndividualPluginEditor : public IndividualEditorLayout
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

    /** The width and height are the editor's at 100%. */
    explicit IndividualPluginEditor (P& processorToEdit, int width = 900, int height = 400)
        : IndividualEditorLayout (processorToEdit, width, height), processor (processorToEdit)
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

        showBypassLooks (bypassed);
    }

    P& processor;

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

/** A product descriptor's createEditor: the product's editor E in the host wrapper. */
template <typename E, typename P> juce::AudioProcessorEditor* openInHostWrapper (P& processor)
{
    return new ResizableEditor<E> (processor);
}
