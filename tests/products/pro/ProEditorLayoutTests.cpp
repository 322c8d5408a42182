// Korvo Pro's editor as its layout table and the steps after it leave it: every component's name,
// class, picture, place, parent and drawing order, the meters' bars, the value bubbles, the tooltips
// and the pop-ups, checked on the live editor after it opened. The sizes come from the pictures'
// own files, the drawing order from replaying each insertion as the editor makes it.

#include "products/EditorInspection.h"
#include "products/pro/ProEditorFixture.h"
#include "products/pro/ProEditor_gen.h"
#include "ui/PopUpModal.h"
#include "ui/ValueEditor.h"

#include <gtest/gtest.h>

namespace pro_editor_layout_tests
{

using namespace testing_support;
using namespace ProEditorLayout;

namespace
{
/** The 1x size of one frame of a picture, as its file and grid give it. */
juce::Point<int> frameSize (const juce::String& image)
{
    const auto& picture = proPicture (image);
    return {picture.frameWidth(), picture.frameHeight()};
}

/** Where the picture of a control is: controls that take clicks around their picture are larger by
    their insets. */
juce::Rectangle<int> pictureBounds (juce::Component& component)
{
    if (auto* button = dynamic_cast<SpriteButton*> (&component))
        return button->insets.subtractedFrom (component.getBounds());
    if (auto* slider = dynamic_cast<SpriteSlider*> (&component))
        return slider->insets.subtractedFrom (component.getBounds());
    return component.getBounds();
}

juce::Rectangle<int> expectedBounds (const ProEditorLayout::ComponentRow& row)
{
    const auto size = row.width > 0 ? juce::Point<int> (row.width, row.height) : frameSize (row.image);
    return {row.x, row.y, size.x, size.y};
}

bool isModeSelector (const ProEditorLayout::ComponentRow& row)
{
    return juce::String (row.target.path).contains ("modeSelectors");
}

juce::String describe (juce::Component* component)
{
    return component == nullptr ? juce::String ("(none)") : component->getName();
}
} // namespace

TEST (ProEditorLayout, EveryComponentRowHasItsNameClassPictureBoundsParentAndVisibility)
{
    ProEditorScene<> scene;
    auto& editor = scene.editor();
    ASSERT_EQ (components().size(), 182u);

    for (const auto& row : components())
    {
        SCOPED_TRACE (row.target.path);
        auto& component = row.target.component (editor);

        // The credit screen names its scale buttons by their value once the layout has run.
        const auto path = juce::String (row.target.path);
        if (path.startsWith ("uiScaleButtons["))
        {
            const int index = path.fromFirstOccurrenceOf ("[", false, false).getIntValue();
            EXPECT_EQ (component.getName(), DulpAudioProcessorEditor::uiScaleNamePrefix +
                                                juce::String (DulpAudioProcessorEditor::uiScaleValues[(size_t)index]));
        }
        else
        {
            EXPECT_EQ (component.getName(), path);
        }

        EXPECT_TRUE (row.hasType (component)) << "is a " << row.type;
        EXPECT_EQ (imageOf (component), juce::String (row.image != nullptr ? row.image : ""));
        EXPECT_EQ (component.getParentComponent(), row.parent == Parent::creditScreen
                                                       ? static_cast<juce::Component*> (&editor.creditScreen)
                                                       : static_cast<juce::Component*> (&editor));
        EXPECT_TRUE (component.isVisible());

        const auto expected = expectedBounds (row);
        if (isModeSelector (row))
        {
            // The panel spreads its selectors centred on where the layout put the first.
            const auto& selectors = editor.moduleDisplays[(size_t)(path[15] - '0')]->modeSelectors;
            const auto first = pictureBounds (*selectors.getFirst());
            const auto last = pictureBounds (*selectors.getLast());
            EXPECT_EQ (first.getY(), expected.getY());
            EXPECT_EQ (first.withZeroOrigin(), expected.withZeroOrigin());
            EXPECT_NEAR ((first.getX() + last.getRight()) / 2.0, expected.getCentreX(), 0.5);
        }
        else
        {
            EXPECT_EQ (pictureBounds (component), expected);
        }
    }
}

TEST (ProEditorLayout, DrawingOrderIsTheRowsThenEachLaterInsertionWhereItWasMade)
{
    ProEditorScene<> scene;
    auto& editor = scene.editor();

    // The layout appends its rows, bubbles, tooltips and pop-ups; the credit screen follows.
    std::vector<juce::Component*> order;
    for (const auto& row : components())
        if (row.parent == Parent::editor)
            order.push_back (&row.target.component (editor));
    for (const auto& bubble : bubbles())
    {
        if (bubble.band >= 0)
            order.push_back (editor.eqCurveView.valueEditorSlots[(size_t)bubble.band]->editor.get());
        else
            order.push_back (dynamic_cast<DulpSlider&> (bubble.owner.component (editor)).valueEditor.get());
    }
    for (auto* tooltip : editor.tooltips)
        order.push_back (tooltip);
    for (const auto& popUp : popUps())
        order.push_back (&popUp.target.component (editor));
    order.push_back (&editor.creditScreen);

    const auto indexOf = [&order] (juce::Component& c)
    { return (int)(std::find (order.begin(), order.end(), &c) - order.begin()); };
    const auto insertAt = [&order] (int index, juce::Component& c) { order.insert (order.begin() + index, &c); };

    // Each panel inserts its further selectors, one after the other, at its first selector's index.
    for (auto& panel : editor.moduleDisplays)
    {
        const int z = indexOf (*panel->modeSelectors[0]);
        for (int i = 1; i < panel->modeSelectors.size(); ++i)
            insertAt (z, *panel->modeSelectors[i]);
    }

    // The Saturate meters go below the footer meters; the Max meters take the index found then,
    // after the analyser went in below the curve.
    const int footer = indexOf (editor.inputMeter[0]);
    insertAt (footer, editor.saturateMeters);
    insertAt (indexOf (editor.eqCurveView), editor.eqFFTDisplayView);
    insertAt (footer, editor.maxMeters);

    ASSERT_EQ (editor.getNumChildComponents(), (int)order.size());
    for (int i = 0; i < (int)order.size(); ++i)
        EXPECT_EQ (editor.getChildComponent (i), order[(size_t)i])
            << "at " << i << ": " << describe (editor.getChildComponent (i)) << " instead of "
            << describe (order[(size_t)i]);

    // The Max meters took an index from before two insertions: they lie just below the output field.
    EXPECT_EQ (editor.getIndexOfChildComponent (&editor.maxMeters) + 1,
               editor.getIndexOfChildComponent (&editor.outputGainEditor));
}

TEST (ProEditorLayout, MeterBarsBubblesTooltipsAndPopUpsAreWhereTheTablesPutThem)
{
    ProEditorScene<> scene;
    auto& editor = scene.editor();

    {
        SCOPED_TRACE ("meter bars, made relative to the fitted meters");
        for (const auto& [afterRow, bars] : meterRectangles())
        {
            juce::Rectangle<int> area = bars.front().bounds;
            for (const auto& bar : bars)
                area = area.getUnion (bar.bounds);
            for (const auto& bar : bars)
            {
                juce::Component& meter = bar.meter == 0 ? static_cast<juce::Component&> (editor.saturateMeters)
                                                        : static_cast<juce::Component&> (editor.maxMeters);
                EXPECT_EQ (meter.getBounds(), area);
                EXPECT_TRUE (meter.isVisible());
                const auto relative = bar.meter == 0 ? editor.saturateMeters.meterBounds[(size_t)bar.bar]
                                                     : editor.maxMeters.meterBounds[(size_t)bar.bar];
                EXPECT_EQ (relative, bar.bounds - area.getPosition()) << "bar " << bar.bar << " after row " << afterRow;
            }
        }
    }

    {
        SCOPED_TRACE ("value bubbles");
        ASSERT_EQ (bubbles().size(), 25u);
        for (const auto& bubble : bubbles())
        {
            SCOPED_TRACE (juce::String (bubble.owner.path) + " " + juce::String (bubble.band));
            ValueEditor* editorOfBubble =
                bubble.band >= 0 ? editor.eqCurveView.valueEditorSlots[(size_t)bubble.band]->editor.get()
                                 : dynamic_cast<DulpSlider&> (bubble.owner.component (editor)).valueEditor.get();
            ASSERT_NE (editorOfBubble, nullptr);
            const auto size = frameSize (bubble.image);
            EXPECT_EQ (editorOfBubble->getBounds(), juce::Rectangle<int> (bubble.x, bubble.y, size.x, size.y));
            EXPECT_EQ (editorOfBubble->imageResourceName, juce::String (bubble.image));
            EXPECT_FALSE (editorOfBubble->isVisible());
            EXPECT_EQ (editorOfBubble->getParentComponent(), &editor);
        }
        // The EQ curve shows the fader's bubble of each band while its handle is held.
        for (size_t band = 0; band < (size_t)EQCurveView::numBands; ++band)
            EXPECT_EQ (editor.eqCurveView.gainValueEditors[band], editor.eqSlider[band].valueEditor.get());
    }

    {
        SCOPED_TRACE ("tooltips");
        ASSERT_EQ (editor.tooltips.size(), (int)tooltips().size());
        ASSERT_EQ (tooltips().size(), 58u);
        for (size_t i = 0; i < tooltips().size(); ++i)
        {
            const auto& row = tooltips()[i];
            auto& tooltip = *editor.tooltips[(int)i];
            SCOPED_TRACE (row.image);
            const auto size = frameSize (row.image);
            EXPECT_EQ (tooltip.imageResourceName, juce::String (row.image));
            EXPECT_EQ (tooltip.getBounds(), juce::Rectangle<int> (row.x, row.y, size.x, size.y));
            EXPECT_FALSE (tooltip.isVisible());

            // Every component a path reaches now, the selectors a panel placed later included.
            juce::Array<juce::Component*> expected;
            for (const auto& target : row.associated)
                expected.addArray (target.resolve (editor));
            ASSERT_FALSE (expected.isEmpty());
            EXPECT_EQ (tooltip.associatedComponents.size(), expected.size());
            for (auto* component : expected)
                EXPECT_TRUE (tooltip.associatedComponents.contains (component)) << component->getName();
        }
        for (auto& panel : editor.moduleDisplays)
            EXPECT_GT (panel->modeSelectors.size(), 1) << "the association covers more than the first selector";
    }

    {
        SCOPED_TRACE ("pop-ups");
        for (const auto& row : popUps())
        {
            auto* popUp = dynamic_cast<PopUpModal*> (&row.target.component (editor));
            ASSERT_NE (popUp, nullptr) << row.target.path;
            EXPECT_EQ (popUp->getName(), juce::String (row.target.path));
            EXPECT_EQ (popUp->getBounds(), juce::Rectangle<int> (0, 0, 1094, 700));
            EXPECT_EQ (popUp->contentPanel.getBounds(), row.content);
            EXPECT_FALSE (popUp->isVisible());
            EXPECT_EQ (popUp->getParentComponent(), &editor);
        }
    }
}

} // namespace pro_editor_layout_tests
