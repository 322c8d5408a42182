// Korvo Mod's editor as its layout leaves it: the value bubbles over its knobs. What every
// single-module layout shares (the pop-ups, tooltips and bubbles in front) is in
// SingleModuleEditorTests; the placing of the rows, once, in EditorLayoutTests.

#include "products/EditorInspection.h"
#include "products/mod/ModEditorScene.h"

#include <gtest/gtest.h>

#include <vector>

namespace mod_editor_layout_tests
{

using namespace testing_support;

namespace
{
using Scene = ModEditorScene<>;
} // namespace

TEST (ModEditorLayout, eachValueBubbleOverlapsItsKnobsTopEdgeAndShowsItsParameterFromTheStart)
{
    Scene scene;
    auto& editor = scene.editor();
    auto& sfx = scene.processor->sfxModule;

    struct Row
    {
        SpriteKnob& knob;
        juce::RangedAudioParameter* parameter;
        juce::Rectangle<int> bubble;
    };
    const Row rows[] = {
        {editor.modKnob, sfx.paramMod, {130, 63, 51, 32}},
        {editor.depthKnob, sfx.paramDepth, {45, 92, 51, 32}},
        {editor.driftKnob, sfx.paramDrift, {67, 194, 51, 32}},
        {editor.analogKnob, sfx.paramAnalog, {150, 222, 51, 32}},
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

        const auto knobTop = row.knob.getBounds().withHeight (1);
        EXPECT_TRUE (bubble->getBounds().intersects (knobTop)) << name << " overlaps the knob's top edge";
    }
}

} // namespace mod_editor_layout_tests
