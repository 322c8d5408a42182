// Korvo Mod's editor as its layout leaves it: each value bubble over its knob's top edge. What every
// single-module layout shares (the bubbles' places, the pop-ups, tooltips and bubbles in front) is in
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

TEST (ModEditorLayout, eachValueBubbleOverlapsItsKnobsTopEdge)
{
    Scene scene;
    auto& editor = scene.editor();
    for (auto* knob : {&editor.modKnob, &editor.depthKnob, &editor.driftKnob, &editor.analogKnob})
    {
        ASSERT_NE (knob->valueEditor, nullptr) << knob->getName();
        EXPECT_TRUE (knob->valueEditor->getBounds().intersects (knob->getBounds().withHeight (1))) << knob->getName();
    }
}

} // namespace mod_editor_layout_tests
