// Korvo Comp's editor as its layout leaves it: how far each value bubble reaches into its knob. What
// every single-module layout shares (the bubbles' places, the pop-ups, tooltips and bubbles in front)
// is in SingleModuleEditorTests; the placing of the rows, once, in EditorLayoutTests.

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

TEST (CompEditorLayout, eachKnobsValueBubbleReachesIntoItsKnob)
{
    Scene scene;
    auto& editor = scene.editor();

    // How far the bubble's lower edge reaches into the knob.
    const std::pair<SpriteKnob*, int> rows[] = {{&editor.compAmountKnob, 29}, {&editor.compColorKnob, 5}};
    for (const auto& [knob, rowsOverTheKnob] : rows)
    {
        ASSERT_NE (knob->valueEditor, nullptr) << knob->getName();
        EXPECT_EQ (knob->valueEditor->getBounds().getIntersection (knob->getBounds()).getHeight(), rowsOverTheKnob)
            << knob->getName();
    }
}

} // namespace comp_editor_layout_tests
