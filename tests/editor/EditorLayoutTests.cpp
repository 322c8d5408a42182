// The placing every product editor's layout runs through, checked once against a few rows: each row
// names its component, gives it its picture (sized to one frame at 1x) or its own size, places it,
// shows it and stacks it in front in its parent; the pop-ups cover the editor, hidden, in front of
// everything, with their panels where their rows say. The products' own rows are checked through
// what a user sees: the editors' snapshots and the X11 tests.

#include "editor/EditorLayout.h"
#include "products/mod/SfxProcessor.h"
#include "ui/GraphicsResource.h"
#include "ui/PopUpModal.h"
#include "ui/SpriteButton.h"
#include "ui/SpriteComponents.h"
#include "ui/SpriteSlider.h"

#include <gtest/gtest.h>

#include <vector>

namespace editor_layout_tests
{

namespace
{
/** Korvo Mod's pictures, whose frame sizes the rows below rely on. */
struct ModPictures
{
    ModPictures() { GraphicsResource::setSource ({getKorvoModCatalogue(), getKorvoModSpriteSheets()}); }
    ~ModPictures() { GraphicsResource::setSource ({}); }
};

std::vector<juce::Component*> childrenOf (juce::Component& parent)
{
    return {parent.getChildren().begin(), parent.getChildren().end()};
}
} // namespace

TEST (EditorLayout, eachRowNamesItsComponentGivesItItsPictureOrSizeAndShowsItInFrontInItsParent)
{
    const ModPictures pictures;
    juce::Component editor, credit, alreadyThere;
    editor.setSize (900, 400);
    editor.addChildComponent (alreadyThere);
    ImageComponent background;
    SpriteButton undo;
    SpriteKnob trim;
    juce::Label version;

    // A picture's row size is ignored: one frame of the picture at 1x is the component's size.
    EditorLayout::apply ({
        {"backgroundImage", background, "mod-background", 0, 0, 5, 5, editor},
        {"undoButton", undo, "undo-button", 246, 13, 0, 0, editor},
        {"inputKnob", trim, "trim", 258, 314, 99, 99, credit},
        {"creditVersionLabel", version, nullptr, 0, 158, 900, 32, credit},
    });

    struct Expected
    {
        juce::Component& component;
        const char* name;
        juce::Rectangle<int> bounds;
        juce::Component& parent;
    };
    const Expected rows[] = {
        {background, "backgroundImage", {0, 0, 900, 400}, editor},
        {undo, "undoButton", {246, 13, 41, 40}, editor},
        {trim, "inputKnob", {258, 314, 21, 21}, credit},
        {version, "creditVersionLabel", {0, 158, 900, 32}, credit},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (row.component.getName(), row.name);
        EXPECT_EQ (row.component.getBounds(), row.bounds) << row.name;
        EXPECT_EQ (row.component.getParentComponent(), &row.parent) << row.name;
        EXPECT_TRUE (row.component.isVisible()) << row.name;
    }
    EXPECT_EQ (background.imageResourceName, "mod-background");
    EXPECT_EQ (undo.imageResourceName, "undo-button");
    EXPECT_EQ (trim.imageResourceName, "trim");

    // In front of what was there, in the rows' order.
    EXPECT_EQ (childrenOf (editor), (std::vector<juce::Component*>{&alreadyThere, &background, &undo}));
    EXPECT_EQ (childrenOf (credit), (std::vector<juce::Component*>{&trim, &version}));
}

TEST (EditorLayout, thePopUpsCoverTheEditorHiddenInFrontOfEverythingWithTheirPanelsAtTheirRows)
{
    juce::Component editor, row;
    editor.setSize (789, 620);
    editor.addAndMakeVisible (row);
    PopUpModal browser, saveDialog;

    EditorLayout::apply (editor, {
                                     {"presetBrowser", browser, {315, 59, 289, 293}},
                                     {"savePresetDialog", saveDialog, {251, 59, 418, 200}},
                                 });

    EXPECT_EQ (childrenOf (editor), (std::vector<juce::Component*>{&row, &browser, &saveDialog}));
    const std::pair<PopUpModal*, juce::Rectangle<int>> panels[] = {{&browser, {315, 59, 289, 293}},
                                                                   {&saveDialog, {251, 59, 418, 200}}};
    for (const auto& [popUp, panel] : panels)
    {
        EXPECT_EQ (popUp->getBounds(), editor.getLocalBounds()) << popUp->getName();
        EXPECT_EQ (popUp->contentPanel.getBounds(), panel) << popUp->getName();
        EXPECT_FALSE (popUp->isVisible()) << popUp->getName();
    }
    EXPECT_EQ (browser.getName(), "presetBrowser");
    EXPECT_EQ (saveDialog.getName(), "savePresetDialog");
}

} // namespace editor_layout_tests
