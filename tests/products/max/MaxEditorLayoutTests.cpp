// Korvo Max's editor as its layout leaves it: the meter's bar rectangles. What every single-module
// layout shares (the bubbles' places, the pop-ups, tooltips and bubbles in front) is in
// SingleModuleEditorTests; the placing of the rows, once, in EditorLayoutTests.

#include "products/EditorInspection.h"
#include "products/max/MaxEditorScene.h"

#include <gtest/gtest.h>

#include <vector>

namespace max_editor_layout_tests
{

using namespace testing_support;

namespace
{
/** Records the meter's bar rectangles too, as the layout wrote them. */
struct LayoutRecordingEditor : public LayoutRecorder<MaxEditor>
{
    using LayoutRecorder<MaxEditor>::LayoutRecorder;

    void initUI_gen() override
    {
        LayoutRecorder<MaxEditor>::initUI_gen();
        writtenBars = maxMeters.meterBounds;
    }

    decltype (maxMeters.meterBounds) writtenBars{};
};

using Scene = MaxEditorScene<LayoutRecordingEditor>;
} // namespace

TEST (MaxEditorLayout, theMeterBarsAreWrittenPerBandAndChannelWithTheDownAndUpBarsSharingOneStrip)
{
    Scene scene;
    auto& editor = scene.editor();

    // Bands at x 574, 640, 706; the right channel 12 px right of the left; every strip 4 x 70 at y 159.
    const juce::Rectangle<int> bars[] = {
        {574, 159, 4, 70}, {586, 159, 4, 70}, {574, 159, 4, 70}, {586, 159, 4, 70},
        {640, 159, 4, 70}, {652, 159, 4, 70}, {640, 159, 4, 70}, {652, 159, 4, 70},
        {706, 159, 4, 70}, {718, 159, 4, 70}, {706, 159, 4, 70}, {718, 159, 4, 70},
    };
    ASSERT_EQ (std::size (bars), editor.writtenBars.size());
    for (size_t bar = 0; bar < std::size (bars); ++bar)
        EXPECT_EQ (editor.writtenBars[bar], bars[bar]) << "bar " << bar;
}

} // namespace max_editor_layout_tests
