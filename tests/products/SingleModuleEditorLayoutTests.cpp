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
/** Keeps the meter group's bars as the layout wrote them, and whether the layout added the group. */
template <typename Row, typename E = typename Row::Editor> struct BarsRecorder : public LayoutRecorder<E>
{
    using LayoutRecorder<E>::LayoutRecorder;

    void initUI_gen() override
    {
        LayoutRecorder<E>::initUI_gen();
        auto& group = Row::meterGroup (*this);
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

using ProductsWithMeterGroups = ProductRows<RowWithMeterGroup, SingleModuleProcessors>::type;
} // namespace

TYPED_TEST_SUITE (SingleModuleEditorLayout, SingleModuleProducts, SingleModuleProductNames);

TYPED_TEST (SingleModuleEditorLayout, eachValueBubbleReachesIntoItsControlByItsRows)
{
    using Row = TypeParam;
    typename Row::Scene scene;
    auto& editor = scene.editor();

    for (const auto& row : Row::bubbleReaches (editor))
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
    typename Row::template SceneWith<BarsRecorder<Row>> scene;
    auto& editor = scene.editor();

    EXPECT_EQ (editor.writtenBars, Row::meterBars());
    EXPECT_FALSE (editor.groupWasAChild) << "the layout neither places nor adds the group";
    EXPECT_GE (editor.getIndexOfChildComponent (&Row::meterGroup (editor)), 0) << "the step after the layout adds it";
}

} // namespace single_module_editor_layout_tests
