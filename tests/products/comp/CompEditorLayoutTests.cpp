// Korvo Comp's editor as its layout leaves it: the two value bubbles over their knobs. What every
// single-module layout shares (the pop-ups, tooltips and bubbles in front) is in
// SingleModuleEditorTests; the placing of the rows, once, in EditorLayoutTests.

#include "products/EditorInspection.h"
#include "products/comp/CompEditorScene.h"

#include <gtest/gtest.h>

#include <vector>

namespace comp_editor_layout_tests
{

using namespace testing_support;

namespace
{
using Scene = CompEditorScene<>;
} // namespace

TEST (CompEditorLayout, eachKnobsValueBubbleSitsAtX96OverItsKnobAndShowsItsParameter)
{
    Scene scene;
    auto& editor = scene.editor();
    auto& module = scene.processor->compressorModule;

    struct Row
    {
        SpriteKnob& knob;
        juce::RangedAudioParameter* parameter;
        juce::Rectangle<int> bubble;
        int rowsOverTheKnob; // the bubble's lower edge reaches this far into the knob
    };
    const Row rows[] = {
        {editor.compAmountKnob, module.paramComp, {96, 63, 51, 32}, 29},
        {editor.compColorKnob, module.paramCompColor, {96, 253, 51, 32}, 5},
    };

    for (const auto& row : rows)
    {
        const auto name = row.knob.getName().toStdString();
        auto* bubble = row.knob.valueEditor.get();
        ASSERT_NE (bubble, nullptr) << name;
        EXPECT_EQ (bubble->getParentComponent(), &editor) << name;
        EXPECT_EQ (bubble->getBounds(), row.bubble) << name;
        EXPECT_EQ (bubble->imageResourceName, "value-editor") << name;
        EXPECT_EQ (bubble->getControlParameter(), row.parameter) << name;
        EXPECT_TRUE (bubble->editableParamValue.getText().startsWith (row.parameter->getCurrentValueAsText()))
            << name << " shows its parameter from the start: " << bubble->editableParamValue.getText();
        EXPECT_EQ (bubble->getBounds().getIntersection (row.knob.getBounds()).getHeight(), row.rowsOverTheKnob) << name;
    }
}

} // namespace comp_editor_layout_tests
