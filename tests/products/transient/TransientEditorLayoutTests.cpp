// Korvo Transient's editor as its layout leaves it: the two value bubbles over its knobs. What every
// single-module layout shares (the pop-ups, tooltips and bubbles in front) is in
// SingleModuleEditorTests; the placing of the rows, once, in EditorLayoutTests.

#include "products/EditorInspection.h"
#include "products/transient/TransientEditorScene.h"

#include <gtest/gtest.h>

#include <vector>

namespace transient_editor_layout_tests
{

using namespace testing_support;

namespace
{
using Scene = TransientEditorScene<>;
} // namespace

TEST (TransientEditorLayout, bothValueBubblesStandOverTheKnobsWithTheirPictureAndShowTheirParameter)
{
    Scene scene;
    auto& editor = scene.editor();
    auto& transient = *scene.processor;

    struct Row
    {
        SpriteKnob& knob;
        juce::RangedAudioParameter* parameter;
        int x, y, w, h;
    };
    const Row rows[] = {
        {editor.transientKnob, transient.transientModule.paramTransient, 96, 63, 51, 32},
        {editor.shapeKnob, transient.transientModule.paramTransientShape, 96, 253, 51, 32},
    };

    for (const auto& row : rows)
    {
        const auto name = row.knob.getName().toStdString();
        auto* bubble = row.knob.valueEditor.get();
        ASSERT_NE (bubble, nullptr) << name;
        EXPECT_EQ (bubble->getParentComponent(), &editor) << name;
        EXPECT_EQ (bubble->getBounds(), juce::Rectangle<int> (row.x, row.y, row.w, row.h)) << name;
        EXPECT_FLOAT_EQ (bubble->getBounds().toFloat().getCentreX(), 121.5f) << name << " over the centre line";
        EXPECT_EQ (bubble->imageResourceName, "value-editor") << name;
        EXPECT_EQ (bubble->getControlParameter(), row.parameter) << name;
        EXPECT_EQ (bubble->editableParamValue.getText(), "0%") << name << " shows its parameter from the start";
    }
}

} // namespace transient_editor_layout_tests
