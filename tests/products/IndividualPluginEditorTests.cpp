// The editor template every single-module product's editor stands on, over a product without modes
// (as Korvo Transient is): no module panel, and the trims, their fields and the four level bars work
// as in every other product.

#include "editor/EditorLayout.h"
#include "editor/ResizableEditor.h"
#include "products/EditorInspection.h"
#include "products/single/IndividualPluginEditor.h"
#include "products/single/ProcessorShell.h"
#include "products/tone/ToneProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace individual_plugin_editor_tests
{

using namespace testing_support;

namespace
{
/** The shell's input and output stages and nothing between them, with no mode manager. */
class ModelessProcessor : public DulpAudioProcessor
{
public:
    ModelessProcessor() : DulpAudioProcessor (makeBuses (false), {"Korvo Modeless Test", false, {}}) {}
    // Detach is handed inOutGain here, in the body, because members are destroyed only after the
    // destructor's body has run.
    ~ModelessProcessor() override { ProcessorShell::detach (*this, {&inOutGain}); }

    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override
    {
        // Only the shell's gain parameters are added, so nothing beyond the trims is there for the
        // editor to bind.
        ProcessorShell::addGainParameters (layout, inOutGain);
    }

    void setupGraph() override
    {
        // The shell's graph yields the two meter nodes and the output gain stage; the meters are
        // kept so the test can match each editor bar to its node.
        const auto shell = ProcessorShell::buildGraph (rootGraph, inOutGain);
        inputMeter = shell.inputMeter;
        outputMeter = shell.outputMeter;
        // The input meter feeds the output gain directly, which is what leaves no stage between
        // input and output.
        ProcessorShell::connectInSeries (rootGraph, {inputMeter, shell.outputGain});
    }

    // No editor is made here: the scene builds one itself through ResizableEditor.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    InOutGain inOutGain;
    kwfx::VolumeMeter* inputMeter = nullptr;
    kwfx::VolumeMeter* outputMeter = nullptr;
    std::unique_ptr<ModeManager> modeManager;
};

/** Korvo Transient's base size; the layout places only the template's own components. */
class ModelessEditor : public IndividualPluginEditor<ModelessProcessor>
{
public:
    // The last two arguments, 789 and 400, are the base width and height.
    explicit ModelessEditor (ModelessProcessor& p) : IndividualPluginEditor<ModelessProcessor> (p, 789, 400) {}

    void initUI_gen() override
    {
        // The editor, seen as a plain component, is the parent that every entry below is placed
        // in.
        auto& editor = *static_cast<juce::Component*> (this);
        // Each entry places a component by name at x, y, width and height. The two bars of each
        // meter share x and width and differ only in y: 102 for channel 0 and 110 for channel 1.
        EditorLayout::apply ({
            {"inputKnob", inputKnob, "trim", 18, 96, 21, 21, editor},
            {"outputKnob", outputKnob, "trim", 753, 96, 21, 21, editor},
            {"inputGainEditor", inputGainEditor, nullptr, 12, 119, 31, 20, editor},
            {"outputGainEditor", outputGainEditor, nullptr, 747, 119, 31, 20, editor},
            {"inputMeter[0]", inputMeter[0], nullptr, 53, 102, 171, 3, editor},
            {"inputMeter[1]", inputMeter[1], nullptr, 53, 110, 171, 3, editor},
            {"outputMeter[0]", outputMeter[0], nullptr, 566, 102, 171, 3, editor},
            {"outputMeter[1]", outputMeter[1], nullptr, 566, 110, 171, 3, editor},
        });
    }

    // This is a fixed point for the overwrite tooltip, independent of where the trims sit.
    juce::Point<int> overwriteTooltipPosition() const override { return {512, 238}; }
};

struct ModelessScene
{
    explicit ModelessScene (bool bypassed = false)
    {
        // The graphics source is set before the editor is built, so the editor's components can
        // draw from these catalogues.
        GraphicsResource::setSource ({getKorvoToneCatalogue(), getKorvoToneSpriteSheets()});
        processor->init();
        // Global enable is turned off before the editor exists, so the editor opens already
        // bypassed rather than seeing the change.
        if (bypassed)
            processor->getGlobalEnable()->setValueNotifyingHost (0.0f);
        host = std::make_unique<ResizableEditor<ModelessEditor>> (*processor);
    }

    ~ModelessScene()
    {
        // The editor goes before the processor it is bound to. Queued messages are then drained,
        // and only after that is the graphics source cleared.
        host.reset();
        processor.reset();
        drainMessages();
        GraphicsResource::setSource ({});
    }

    ModelessEditor& editor() { return host->getEditor(); }

    // The processor is built as the scene's members are initialised, so the constructor body can
    // call init on it at once.
    std::unique_ptr<ModelessProcessor> processor = std::make_unique<ModelessProcessor>();
    std::unique_ptr<ResizableEditor<ModelessEditor>> host;
};
} // namespace

TEST (IndividualPluginEditor, withoutModesItHasNoPanelAndBindsTheTrimsFieldsAndMeters)
{
    ModelessScene scene;
    auto& editor = scene.editor();
    auto& processor = *scene.processor;

    // With no mode manager the template makes no module panel.
    EXPECT_EQ (editor.moduleDisplay, nullptr);

    struct Trim
    {
        SpriteKnob& knob;
        EditableParamValue& field;
        juce::RangedAudioParameter* parameter;
    };
    const Trim trims[] = {
        {editor.inputKnob, editor.inputGainEditor, processor.inOutGain.inputGainParameter},
        {editor.outputKnob, editor.outputGainEditor, processor.inOutGain.outputGainParameter},
    };
    for (const auto& trim : trims)
    {
        EXPECT_EQ (trim.knob.getControlParameter(), trim.parameter);
        // A skew of 1 leaves the knob's travel proportional to the normalised value.
        EXPECT_DOUBLE_EQ (trim.knob.getSkewFactor(), 1.0) << "the knob travels linearly in the normalised value";
        EXPECT_TRUE (trim.knob.isSymmetricSkew());
        EXPECT_EQ (trim.knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

        EXPECT_EQ (trim.field.getControlParameter(), trim.parameter);
        // The field shows the parameter's own text with the unit added, for example "0.0 dB" at
        // unity.
        EXPECT_EQ (trim.field.getText(), trim.parameter->getCurrentValueAsText() + " dB");
        EXPECT_FLOAT_EQ (trim.field.getFont().getHeightInPoints(), 8.0f);
        EXPECT_EQ (trim.field.findColour (juce::TextEditor::textColourId), juce::Colour (0xff9298bd));
        EXPECT_EQ (trim.field.findColour (juce::TextEditor::highlightedTextColourId), juce::Colour (0xff1e1e1e));
        EXPECT_EQ (trim.field.findColour (juce::TextEditor::highlightColourId), juce::Colour (0xff9298bd));
        EXPECT_EQ (trim.field.findColour (juce::CaretComponent::caretColourId), juce::Colour (0xffccdff6));
    }

    // Left input, left output, right input, right output, each growing to the right.
    struct Bar
    {
        SimpleVolumeMeter& meter;
        kwfx::VolumeMeter* node;
        int channel;
    };
    const Bar bars[] = {
        {editor.inputMeter[0], processor.inputMeter, 0},
        {editor.inputMeter[1], processor.inputMeter, 1},
        {editor.outputMeter[0], processor.outputMeter, 0},
        {editor.outputMeter[1], processor.outputMeter, 1},
    };
    for (const auto& bar : bars)
    {
        // Each bar has to read its own channel of the matching meter node. Swapping a node or a
        // channel would show the wrong signal.
        EXPECT_EQ (bar.meter.bars[0].meter, bar.node) << bar.meter.getName();
        EXPECT_EQ (bar.meter.bars[0].channel, bar.channel) << bar.meter.getName();
        EXPECT_EQ (bar.meter.bars[0].direction, 0) << bar.meter.getName();
        EXPECT_EQ (bar.meter.findColour (DulpLookAndFeel::meterColourId), juce::Colour (0xffccdff6));
    }

    // Both value-editor resources shift their text 3 pixels down and not sideways.
    EXPECT_EQ (ValueEditor::s_textPositionAdjustmentByResourceName["value-editor-large"], juce::Point<int> (0, 3));
    EXPECT_EQ (ValueEditor::s_textPositionAdjustmentByResourceName["value-editor-flip"], juce::Point<int> (0, 3));

    // A scene built without bypass must show the trims in their enabled look.
    expectTrimLooks (editor, false, "opened while on");
}

TEST (IndividualPluginEditor, globalEnableDisablesTheTrimsAndTheirFieldsAndDrawsTheBypassedColumn)
{
    {
        // The scene opens with global enable off, so the first check covers an editor created
        // while bypassed.
        ModelessScene scene (true);
        expectTrimLooks (scene.editor(), true, "opened while bypassed");

        auto& enable = *scene.processor->getGlobalEnable();
        enable.setValueNotifyingHost (1.0f);
        // Messages are drained after each change so any queued update to the editor has run before
        // its looks are checked.
        drainMessages();
        expectTrimLooks (scene.editor(), false, "turned on");
        enable.setValueNotifyingHost (0.0f);
        drainMessages();
        expectTrimLooks (scene.editor(), true, "turned off again");
    }
}

} // namespace individual_plugin_editor_tests
