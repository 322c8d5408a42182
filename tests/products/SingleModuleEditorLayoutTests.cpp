// What each single-module editor's table puts where a user sees it, run for each product: how far each
// control's value bubble reaches into it, and the bars a meter group is given before it is fitted.
// Where each bubble and tooltip stands is in SingleModuleEditorTests; the placing of rows, once, in
// EditorLayoutTests.

#include "products/SingleProductRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace single_module_editor_layout_tests
{

using namespace testing_support;

namespace
{
/** A control and the rows of its value bubble that lie over it (none: the bubble hangs elsewhere, as
    Sat's flipped one under its fader), reaching down over its top edge or, on a strip, inside it. */
struct BubbleReach
{
    DulpSlider& control;
    int rowsOverTheControl;
    bool overTheTopEdge = true;
};

/** A meter group's bar rectangles as its editor's table gives them, in bar order. */
using Bars = std::vector<juce::Rectangle<int>>;

template <typename Editor> struct LayoutCase;

template <> struct LayoutCase<CompEditor>
{
    static std::vector<BubbleReach> reaches (CompEditor& e) { return {{e.compAmountKnob, 29}, {e.compColorKnob, 5}}; }
};

template <> struct LayoutCase<MaxEditor>
{
    static std::vector<BubbleReach> reaches (MaxEditor& e) { return {{e.multiSlider, 8}, {e.maxSlider, 8}}; }

    static auto& group (MaxEditor& e) { return e.maxMeters; }

    // Bands at x 574, 640, 706; each band's Down and Up bar of one channel share a strip; the right
    // channel 12 px right of the left; every strip 4 x 70 at y 159.
    static Bars bars()
    {
        return {{574, 159, 4, 70}, {586, 159, 4, 70}, {574, 159, 4, 70}, {586, 159, 4, 70},
                {640, 159, 4, 70}, {652, 159, 4, 70}, {640, 159, 4, 70}, {652, 159, 4, 70},
                {706, 159, 4, 70}, {718, 159, 4, 70}, {706, 159, 4, 70}, {718, 159, 4, 70}};
    }
};

template <> struct LayoutCase<SfxEditor>
{
    static std::vector<BubbleReach> reaches (SfxEditor& e)
    {
        return {{e.modKnob, 10}, {e.depthKnob, 12}, {e.driftKnob, 11}, {e.analogKnob, 12}};
    }
};

template <> struct LayoutCase<SaturateEditor>
{
    static std::vector<BubbleReach> reaches (SaturateEditor& e)
    {
        return {{e.saturationSlider, 11}, {e.satCharacterSlider, 0}};
    }

    static auto& group (SaturateEditor& e) { return e.meters; }

    static Bars bars()
    {
        return {
            {574, 133, 4, 122},  // input level, left
            {645, 133, 4, 122},  // input level, right
            {585, 133, 10, 122}, // saturation reduction, left
            {627, 133, 10, 122}, // saturation reduction, right
        };
    }
};

template <> struct LayoutCase<ToneEditor>
{
    static std::vector<BubbleReach> reaches (ToneEditor& e)
    {
        std::vector<BubbleReach> rows;
        for (auto& band : e.eqSlider)
            rows.push_back ({band, 11});
        rows.push_back ({e.lpfSlider, 19, false});
        rows.push_back ({e.hpfSlider, 19, false});
        return rows;
    }
};

template <> struct LayoutCase<TransientEditor>
{
    static std::vector<BubbleReach> reaches (TransientEditor& e) { return {{e.transientKnob, 29}, {e.shapeKnob, 5}}; }
};

/** Keeps the meter group's bars as the layout wrote them, and whether the layout added the group. */
template <typename E> struct BarsRecorder : public LayoutRecorder<E>
{
    using LayoutRecorder<E>::LayoutRecorder;

    void initUI_gen() override
    {
        LayoutRecorder<E>::initUI_gen();
        auto& group = LayoutCase<E>::group (*this);
        writtenBars.assign (group.meterBounds.begin(), group.meterBounds.end());
        groupWasAChild = this->getIndexOfChildComponent (&group) >= 0;
    }

    Bars writtenBars;
    bool groupWasAChild = true;
};

template <typename Row> class SingleModuleEditorLayout : public ::testing::Test
{
};

template <typename Row> class SingleModuleMeterGroupLayout : public ::testing::Test
{
};

using ProductsWithMeterGroups = ::testing::Types<KorvoMaxRow, KorvoSatRow>;
} // namespace

TYPED_TEST_SUITE (SingleModuleEditorLayout, SingleModuleProducts, SingleModuleProductNames);

TYPED_TEST (SingleModuleEditorLayout, eachValueBubbleReachesIntoItsControlByItsRows)
{
    using Row = TypeParam;
    typename Row::Scene scene;
    auto& editor = scene.editor();

    for (const auto& row : LayoutCase<typename Row::Editor>::reaches (editor))
    {
        SCOPED_TRACE (row.control.getName().toStdString());
        auto* bubble = row.control.valueEditor.get();
        ASSERT_NE (bubble, nullptr);
        const auto control = row.control.getBounds();
        EXPECT_EQ (bubble->getBounds().getIntersection (control).getHeight(), row.rowsOverTheControl);
        EXPECT_TRUE (
            bubble->editableParamValue.getText().startsWith (bubble->getControlParameter()->getCurrentValueAsText()))
            << "shows its parameter from the start: " << bubble->editableParamValue.getText();
        if (row.rowsOverTheControl > 0)
            EXPECT_EQ (bubble->getY() < control.getY(), row.overTheTopEdge) << "over the control's top edge";
    }
}

TYPED_TEST_SUITE (SingleModuleMeterGroupLayout, ProductsWithMeterGroups, SingleModuleProductNames);

TYPED_TEST (SingleModuleMeterGroupLayout, theLayoutWritesTheBarsInEditorCoordinatesAndLeavesTheGroupToTheNextStep)
{
    using Row = TypeParam;
    using Editor = typename Row::Editor;
    typename Row::template SceneWith<BarsRecorder<Editor>> scene;
    auto& editor = scene.editor();

    EXPECT_EQ (editor.writtenBars, LayoutCase<Editor>::bars());
    EXPECT_FALSE (editor.groupWasAChild) << "the layout neither places nor adds the group";
    EXPECT_GE (editor.getIndexOfChildComponent (&LayoutCase<Editor>::group (editor)), 0)
        << "the step after the layout adds it";
}

} // namespace single_module_editor_layout_tests
