// Korvo Transient's editor as its layout leaves it: the two value bubbles on the knobs' centre line.
// What every single-module layout shares (the bubbles' places, the pop-ups, tooltips and bubbles in
// front) is in SingleModuleEditorTests; the placing of the rows, once, in EditorLayoutTests.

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

TEST (TransientEditorLayout, bothValueBubblesStandOnTheKnobsCentreLineAndShowTheirPercent)
{
    Scene scene;
    auto& editor = scene.editor();
    for (auto* knob : {&editor.transientKnob, &editor.shapeKnob})
    {
        auto* bubble = knob->valueEditor.get();
        ASSERT_NE (bubble, nullptr) << knob->getName();
        EXPECT_FLOAT_EQ (bubble->getBounds().toFloat().getCentreX(), 121.5f) << knob->getName();
        EXPECT_EQ (bubble->editableParamValue.getText(), "0%")
            << knob->getName() << " shows its parameter from the start";
    }
}

} // namespace transient_editor_layout_tests
