// Korvo Sat's editor as its layout leaves it: the meter group's bars. What every single-module layout
// shares (the bubbles' places, the pop-ups, tooltips and bubbles in front) is in
// SingleModuleEditorTests; the placing of the rows, once, in EditorLayoutTests.

#include "products/EditorInspection.h"
#include "products/sat/SatEditorScene.h"

#include <gtest/gtest.h>

#include <vector>

namespace sat_editor_layout_tests
{

using namespace testing_support;

namespace
{
/** Also keeps the meter group's bars as the layout wrote them, before the group was fitted to them. */
struct LayoutRecordingEditor : public LayoutRecorder<SaturateEditor>
{
    using LayoutRecorder<SaturateEditor>::LayoutRecorder;

    void initUI_gen() override
    {
        LayoutRecorder<SaturateEditor>::initUI_gen();
        laidOutMeterBounds = meters.meterBounds;
        metersWereAChild = getIndexOfChildComponent (&meters) >= 0;
    }

    std::array<juce::Rectangle<int>, 4> laidOutMeterBounds{};
    bool metersWereAChild = true;
};

using Scene = SatEditorScene<LayoutRecordingEditor>;
} // namespace

TEST (SatEditorLayout, theLayoutWritesTheFourMeterBarsInEditorCoordinatesAndLeavesTheGroupToTheNextStep)
{
    Scene scene;
    auto& editor = scene.editor();

    const std::array<juce::Rectangle<int>, 4> bars{{
        {574, 133, 4, 122},  // input level, left
        {645, 133, 4, 122},  // input level, right
        {585, 133, 10, 122}, // saturation reduction, left
        {627, 133, 10, 122}, // saturation reduction, right
    }};
    EXPECT_EQ (editor.laidOutMeterBounds, bars);
    EXPECT_FALSE (editor.metersWereAChild) << "the layout neither places nor adds the group";
}

} // namespace sat_editor_layout_tests
