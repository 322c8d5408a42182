// Snapshots of the test product editor at 1x and 2x with each pop-up and the credit screen open,
// kept in the build's snapshot folder for a person to look at. What is asserted: no magenta error
// frame anywhere, and the header's buttons drawn from the frames their states call for.

#include "editor/EditorTestSupport.h"
#include "tools/pictures/FrameCode.h"

#include <gtest/gtest.h>

namespace editor_snapshot_tests
{

using namespace testing_support;

namespace
{
// Turns a sheet column, row and density variant into the juce::String that the test compares with
// what frameCodeAt reads at a button's centre, so a mismatch prints as readable text.
juce::String codeOf (int column, int row, int variant)
{
    return pictures::describeFrameCode (frameCode (column, row, variant));
}
} // namespace

TEST (EditorSnapshots, TheHeaderShowsTheFramesOfItsButtonsStatesAtBothDensities)
{
    // The frame-coded graphics replace the default pictures, so the snapshot can be read back as
    // frame codes.
    EditorScene<ProSizedEditor, ScopedFrameCodedProGraphics> scene;
    auto& editor = scene.editor();

    // Each header button has the sprite row expected while running and the row expected while
    // bypassed. The column is always 0.
    struct Expected
    {
        SpriteButton& button;
        int rowOn, rowBypassed;
    };
    const Expected header[] = {
        {editor.pluginLogoButton, 0, 3},    // lit while the plug-in runs
        {editor.undoButton, 3, 3},          // nothing to undo
        {editor.redoButton, 3, 3},          // nothing to redo
        {editor.presetPrevButton, 0, 0},    //
        {editor.presetNextButton, 0, 0},    //
        {editor.presetSaveButton, 1, 1},    // its sheet's looks start at row 1
        {editor.tooltipToggleButton, 0, 0}, // on in the first editor ever opened
        {editor.bypassButton, 3, 0},        // lit while bypassed
    };

    // Enable 1.0 means running and 0.0 means bypassed. Pending messages are drained before any
    // snapshot is taken.
    for (bool bypassed : {false, true})
    {
        scene.product->getGlobalEnable()->setValueNotifyingHost (bypassed ? 0.0f : 1.0f);
        drainMessages();
        for (int variant = 0; variant < 2; ++variant)
        {
            // Variant 0 is 1x and variant 1 is 2x. For example, bypassed at variant 1,
            // bypassButton must show column 0, row 0, variant 1.
            const float scale = (float)(variant + 1);
            SCOPED_TRACE (juce::String (bypassed ? "bypassed" : "running") + " at " + juce::String (variant + 1) + "x");
            const auto snapshot = snapshotAt (editor, scale);
            for (const auto& e : header)
            {
                // The button's centre is mapped into editor coordinates because the snapshot
                // covers the whole editor. The scale goes along with it so the point can be read
                // from the scaled image.
                const auto centre = editor.getLocalPoint (&e.button, e.button.getLocalBounds().toFloat().getCentre());
                EXPECT_EQ (frameCodeAt (snapshot, centre, scale),
                           codeOf (0, bypassed ? e.rowBypassed : e.rowOn, variant))
                    << e.button.getName();
            }
            EXPECT_FALSE (hasOpaqueMagenta (snapshot));
        }
    }
}

TEST (EditorSnapshots, EachPopUpAndTheCreditScreenAreKeptAtBothDensities)
{
    // This scene is on the desktop, so click and moveTo go through a real peer mouse.
    ShownEditorScene<ProSizedEditor> scene;
    auto& editor = scene.editor();

    // The views are opened one after another on the same editor, so each close must hide what its
    // open showed before the next view runs.
    struct View
    {
        const char* name;
        std::function<void()> open, close;
    };
    const View views[] = {
        {"editor", [] {}, [] {}},
        {"preset-browser",
         [&]
         {
             scene.click (editor.presetName);
             scene.click (editor.presetBrowser->groups[1]->collapseButton);
             scene.click (editor.presetBrowser->groups[3]->collapseButton);
             // The pointer is left over the "Mine" item at (60, 15) in the item's own coordinates,
             // so the snapshot shows it hovered.
             scene.moveTo (*editor.presetBrowser->findItem (scene.idOf ("Mine")), {60, 15});
         },
         [&] { editor.presetBrowser->setVisible (false); }},
        {"save-dialog-with-warning",
         [&]
         {
             scene.click (editor.presetSaveButton);
             // The second argument sends the text-change notification. Draining then lets the
             // dialog react before the snapshot.
             editor.savePresetDialog->nameEditor.setText ("Mine/Yours", true);
             drainMessages();
         },
         [&] { editor.savePresetDialog->setVisible (false); }},
        {"save-dialog-factory-name",
         [&]
         {
             scene.click (editor.presetSaveButton);
             // "Warm" is the name of one of the factory presets written by EditorFolders.
             editor.savePresetDialog->nameEditor.setText ("Warm", true);
             drainMessages();
             // The tooltip is forced visible at full opacity so the snapshot shows it without
             // depending on when the dialog would show it.
             editor.savePresetDialog->overwriteLibraryTooltip.setVisible (true);
             editor.savePresetDialog->overwriteLibraryTooltip.setAlpha (1.0f);
         },
         [&] { editor.savePresetDialog->setVisible (false); }},
        {"delete-dialog",
         [&]
         {
             scene.click (editor.presetName);
             // This depends on the state left by the earlier preset-browser view. An ASSERT inside
             // the lambda only returns from the lambda, so the loop still snapshots.
             ASSERT_TRUE (editor.presetBrowser->groups[1]->collapseButton.getToggleState()) << "still expanded";
             auto& mine = *editor.presetBrowser->findItem (scene.idOf ("Mine"));
             scene.moveTo (mine, {60, 15});
             // The pointer is moved over the item first, and then its trash button is clicked.
             scene.click (*mine.trashButton);
         },
         [&] { editor.deletePresetDialog->setVisible (false); }},
        {"credit-screen", [&] { scene.openCreditScreen(); }, [&] { editor.creditScreen.setVisible (false); }},
    };

    // The views run in array order, and later views rely on browser state left by earlier ones.
    for (const auto& view : views)
    {
        SCOPED_TRACE (view.name);
        view.open();
        for (float scale : {1.0f, 2.0f})
        {
            const auto snapshot = snapshotAt (editor, scale);
            EXPECT_FALSE (hasOpaqueMagenta (snapshot)) << scale << "x";
            // For example, "test-editor-preset-browser@2x".
            keepSnapshot (snapshot, juce::String ("test-editor-") + view.name + "@" + juce::String ((int)scale) + "x");
        }
        view.close();
    }
}

} // namespace editor_snapshot_tests
