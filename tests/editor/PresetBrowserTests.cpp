// The preset browser as a user meets it in the editor: opened from the preset name, groups that
// expand and keep their state across rescans, rows that load as one undo step, trash buttons on
// user presets, and the delete confirmation.

#include "editor/EditorTestSupport.h"
#include "framework/LoadPresetAction.h"
#include "framework/StateTestProduct.h"

#include <gtest/gtest.h>

namespace preset_browser_tests
{

using namespace testing_support;

namespace
{
// An editor at the pro size, shown on screen, with helpers that drive the preset browser through
// clicks as a user would.
struct BrowserScene : ShownEditorScene<ProSizedEditor>
{
    PresetBrowser& browser() { return *editor().presetBrowser; }

    void openBrowser()
    {
        click (editor().presetName);
        // An ASSERT inside a void helper returns only from the helper, so the calling test records
        // the failure but carries on.
        ASSERT_TRUE (browser().isVisible());
    }

    // Searches the groups by name in order; on a miss it records a failure and hands back the
    // first group so the caller still has a reference to work with.
    PresetBrowserGroupItem& group (const juce::String& name)
    {
        for (auto* g : browser().groups)
            if (g->groupName == name)
                return *g;
        ADD_FAILURE() << "no group " << name;
        return *browser().groups.getFirst();
    }

    // Looks the row up by the preset's id rather than by its text.
    PresetBrowserItem& row (const juce::String& name) { return *browser().findItem (idOf (name)); }

    // Clicking toggles the group, so this must only be called on a collapsed group; calling it on
    // an expanded one would collapse it and fail the assert.
    void expand (const juce::String& groupName)
    {
        auto& button = group (groupName).collapseButton;
        click (button);
        ASSERT_TRUE (button.getToggleState());
    }
};

juce::StringArray groupNames (PresetBrowser& browser)
{
    juce::StringArray names;
    for (auto* group : browser.groups)
        names.add (group->groupName);
    return names;
}
} // namespace

TEST (PresetBrowser, OpensWithEveryGroupCollapsedAndExpandingOnePushesTheOthersDown)
{
    BrowserScene scene;
    scene.openBrowser();
    auto& browser = scene.browser();

    // The built-in and user groups come first, followed by the factory folders, here in name
    // order.
    ASSERT_EQ (groupNames (browser),
               juce::StringArray (PresetManager::builtInGroup, PresetManager::userGroup, "Mastering", "Mixing"));
    int y = 0;
    for (auto* group : browser.groups)
    {
        SCOPED_TRACE (group->groupName);
        EXPECT_FALSE (group->collapseButton.getToggleState());
        // Each collapsed group is a 50 px header, 265 wide at x 12, so the four groups stack at y
        // 0, 50, 100 and 150 and fill 200 px.
        EXPECT_EQ (group->getBounds(), juce::Rectangle<int> (12, y, 265, 50));
        for (auto* item : group->items)
            EXPECT_FALSE (item->isVisible());
        y += 50;
    }
    EXPECT_EQ (browser.listContent.getHeight(), 200);

    scene.expand ("Mastering");
    // Mastering holds two presets, so 30 px rows add 60 to its 50 px header.
    EXPECT_EQ (scene.group ("Mastering").getHeight(), 50 + 2 * 30);
    // Mixing moves from 150 to 210.
    EXPECT_EQ (scene.group ("Mixing").getY(), 150 + 2 * 30) << "pushed down by 30 px per row";
    EXPECT_EQ (scene.group ("User Presets").getY(), 50) << "groups above stay";
    EXPECT_EQ (browser.listContent.getHeight(), 200 + 60);
    // Row positions are relative to the group: 50 px of header plus one row of 30 puts the second
    // row at y 80.
    EXPECT_EQ (scene.row ("Wide").getBounds(), juce::Rectangle<int> (0, 80, 265, 30));
    EXPECT_TRUE (scene.row ("Wide").isVisible());

    // A second click on the same button collapses the group again.
    scene.click (scene.group ("Mastering").collapseButton);
    EXPECT_EQ (browser.listContent.getHeight(), 200);
    EXPECT_FALSE (scene.row ("Wide").isVisible());
}

TEST (PresetBrowser, ARescanKeepsExpandedGroupsExpandedAndShowsANewGroupCollapsed)
{
    BrowserScene scene;
    scene.openBrowser();
    scene.expand ("Mixing");

    // One preset goes into a new Drums folder and one is added to the already expanded Mixing
    // folder.
    EditorFolders::writePreset (scene.folders.factoryDir().getChildFile ("Drums/Punch.Dulppr"), 5.0f);
    EditorFolders::writePreset (scene.folders.factoryDir().getChildFile ("Mixing/Air.Dulppr"), 5.0f);
    EditorFolders::rescan();

    EXPECT_EQ (groupNames (scene.browser()), juce::StringArray (PresetManager::builtInGroup, PresetManager::userGroup,
                                                                "Drums", "Mastering", "Mixing"));
    EXPECT_TRUE (scene.group ("Mixing").collapseButton.getToggleState());
    EXPECT_EQ (scene.group ("Mixing").getHeight(), 50 + 3 * 30) << "its new row included";
    EXPECT_TRUE (scene.row ("Air").isVisible());
    EXPECT_FALSE (scene.group ("Drums").collapseButton.getToggleState());
    EXPECT_FALSE (scene.group ("Mastering").collapseButton.getToggleState());
    // Four collapsed groups sit above Mixing at 50 px each, and Mixing's 140 px brings the content
    // to 340.
    EXPECT_EQ (scene.group ("Mixing").getY(), 4 * 50);
    EXPECT_EQ (scene.browser().listContent.getHeight(), 4 * 50 + 140);
}

TEST (PresetBrowser, ShowsTheTrashButtonOnlyWhileThePointerIsOverAUserRow)
{
    BrowserScene scene;
    scene.openBrowser();
    scene.expand ("User Presets");
    scene.expand ("Mixing");
    auto& mine = scene.row ("Mine");
    auto& warm = scene.row ("Warm");
    // Mine is a user preset, Warm a factory preset and Default the built-in one.
    ASSERT_NE (mine.trashButton, nullptr);
    EXPECT_EQ (warm.trashButton, nullptr) << "factory rows have none";
    EXPECT_EQ (scene.row ("Default").trashButton, nullptr) << "nor the built-in preset";
    EXPECT_FALSE (mine.trashButton->isVisible());

    // A point well inside the 265 × 30 row.
    scene.moveTo (mine, {40, 15});
    EXPECT_TRUE (mine.trashButton->isVisible());
    // The pointer leaves the row's own area for its child button, and the button must not hide
    // itself.
    scene.moveTo (*mine.trashButton, mine.trashButton->getLocalBounds().getCentre());
    EXPECT_TRUE (mine.trashButton->isVisible()) << "it stays while the pointer is over it";
    scene.moveTo (warm, {40, 15});
    EXPECT_FALSE (mine.trashButton->isVisible());
}

TEST (PresetBrowser, ATrashClickAsksBeforeDeletingAndLoadsNothing)
{
    BrowserScene scene;
    scene.openBrowser();
    scene.expand ("User Presets");
    auto& mine = scene.row ("Mine");
    const auto file = juce::File (mine.presetInfo.filePath);
    scene.moveTo (mine, {40, 15});
    scene.click (*mine.trashButton);

    // Clicking the trash closes the browser and opens the dialog in its place, and the row's own
    // load is not triggered.
    EXPECT_FALSE (scene.browser().isVisible());
    EXPECT_EQ (scene.presets().getCurrentPreset().name, "Default") << "nothing was loaded";
    EXPECT_FALSE (scene.undo().canUndo());
    auto& dialog = *scene.editor().deletePresetDialog;
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.title.getText(), "Delete User Preset");
    EXPECT_EQ (dialog.message.getText(), "Are you sure you want to delete \"Mine\"? This cannot be undone.");
    ASSERT_EQ (dialog.buttons.size(), 2);
    EXPECT_EQ (dialog.buttons[0]->getPosition(), juce::Point<int> (18, 86));
    EXPECT_EQ (dialog.buttons[1]->getPosition(), juce::Point<int> (151, 86));

    // The first button cancels, so the file stays on disk.
    scene.click (*dialog.buttons[0]); // cancel
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (file.existsAsFile());

    // The User Presets group is not expanded again, because its expanded state is kept across
    // closing and reopening.
    scene.openBrowser();
    scene.moveTo (scene.row ("Mine"), {40, 15});
    scene.click (*scene.row ("Mine").trashButton);
    ASSERT_EQ (dialog.buttons.size(), 2) << "opened again, still two buttons";
    std::string printed;
    {
        CapturedStdout out;
        // Standard output is captured only around the confirming click, so the printed text holds
        // just the delete message.
        scene.click (*dialog.buttons[1]);
        printed = out.text();
    }
    EXPECT_EQ (printed, "Deleting " + file.getFullPathName().toStdString() + "\n");
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (scene.browser().findItem (scene.idOf ("Mine")), nullptr);
    // idOf gives 0 for a name the preset list no longer knows.
    EXPECT_EQ (scene.idOf ("Mine"), 0) << "the preset has left the list";
    // Confirming the deletion leaves no box recorded by the scene's services.
    EXPECT_TRUE (scene.services.boxes.empty());
}

TEST (PresetBrowser, ARowClickIsOneUndoableStepEvenForTheCurrentPreset)
{
    BrowserScene scene;
    const float before = scene.product->amount->get();
    // The first pass loads Warm over Default; the second clicks Warm while it is already current,
    // which must still make its own undo step.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass == 0 ? "another preset" : "the current preset");
        scene.openBrowser();
        // On the second pass Mixing is still expanded from the first, and clicking it again would
        // collapse it.
        if (pass == 0)
            scene.expand ("Mixing");
        scene.click (scene.row ("Warm"));

        EXPECT_FALSE (scene.browser().isVisible());
        EXPECT_EQ (scene.presets().getCurrentPreset().name, "Warm");
        EXPECT_FLOAT_EQ (scene.product->amount->get(), 3.0f);
        EXPECT_EQ (scene.undo().getNumActionsInCurrentTransaction(), 1);
        EXPECT_EQ (scene.undo().getUndoDescription(), "Select preset Warm");
        EXPECT_TRUE (scene.row ("Warm").selected);
    }

    // Two undos are needed: the first only reverts the reload of Warm, and the second goes back to
    // Default and its amount.
    scene.click (scene.editor().undoButton);
    EXPECT_EQ (scene.presets().getCurrentPreset().name, "Warm") << "undoing the second load";
    scene.click (scene.editor().undoButton);
    EXPECT_EQ (scene.presets().getCurrentPreset().name, "Default");
    EXPECT_FLOAT_EQ (scene.product->amount->get(), before);
    EXPECT_FALSE (scene.row ("Warm").selected);
}

TEST (PresetBrowser, OpensCentredOnTheCurrentRowWhenItsGroupIsExpanded)
{
    BrowserScene scene;
    // Twenty extra rows in Mixing give the list room to scroll.
    for (int i = 0; i < 20; ++i)
        EditorFolders::writePreset (
            scene.folders.factoryDir().getChildFile ("Mixing/Take " + juce::String (i) + ".Dulppr"), 2.0f);
    EditorFolders::rescan();
    scene.openBrowser();
    // The current preset, Default, is in a collapsed group, so there is no row to centre on.
    EXPECT_EQ (scene.browser().viewport.getViewPositionY(), 0) << "the current group is collapsed: no scroll";
    scene.expand ("Mixing");
    // Loading through the action instead of a row click keeps the browser open, so the next click
    // on the name closes it.
    scene.undo().perform (new LoadPresetAction (scene.undo().target, scene.idOf ("Take 12")));
    scene.click (scene.editor().presetName); // closes the browser
    ASSERT_FALSE (scene.browser().isVisible());
    scene.click (scene.editor().presetName);
    ASSERT_TRUE (scene.browser().isVisible());

    auto& row = scene.row ("Take 12");
    auto& viewport = scene.browser().viewport;
    const int rowY = scene.browser().listContent.getLocalPoint (&row, juce::Point<int>()).y;
    // The view puts a 30 px row in the middle; with a 300 px viewport and a row at 600 the view
    // starts at 600 − 135 = 465.
    EXPECT_EQ (viewport.getViewPositionY(), rowY - (viewport.getHeight() - 30) / 2);

    scene.click (scene.editor().presetName); // lands on the browser's layer, outside its panel
    EXPECT_FALSE (scene.browser().isVisible());
}

TEST (PresetBrowser, ANameTooLongForItsRowEndsInAnEllipsis)
{
    BrowserScene scene;
    const juce::String longName ("An extremely long preset name that will never fit in one row");
    EditorFolders::writePreset (scene.folders.userDir().getChildFile (longName + ".Dulppr"), 4.0f);
    EditorFolders::rescan();
    scene.openBrowser();
    scene.expand ("User Presets");
    auto& row = scene.row (longName);

    // The shipped Regular face at 14 points, as the row draws it.
    const auto font = GraphicsResource::getInstance()->getFont (GraphicsResource::Regular).withPointHeight (14.0f);
    // The row leaves 7 px on each side, so the text gets 265 − 14 = 251 px.
    ASSERT_GT (font.getStringWidthFloat (longName), 265.0f - 14.0f) << "the name really is too long";
    // Keeps the rendered row so it can be looked at later.
    auto image = snapshotAt (row, 1.0f);
    keepSnapshot (image, "preset-browser-long-name");

    juce::GlyphArrangement glyphs;
    // Lays the name out as the row does: from x 7 on a baseline at 20, cut to 251 px, and ending
    // in an ellipsis when cut.
    glyphs.addCurtailedLineOfText (font, longName, 7.0f, 20.0f, 265.0f - 14.0f, true);
    juce::String shown;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        shown << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    EXPECT_TRUE (shown.endsWith ("...")) << shown;
    // The text ends by x 258, which leaves the row's last 7 px blank.
    EXPECT_LE (glyphs.getBoundingBox (0, -1, true).getRight(), 265.0f - 7.0f);

    // The right end of the row stays clear: the text stopped before it.
    for (int x = 259; x < 265; ++x)
        for (int y = 0; y < 30; ++y)
            EXPECT_LT (image.getPixelAt (x, y).getBrightness(), 0.5f) << x << ", " << y;
}

TEST (PresetName, ATooLongNameEndsInAnEllipsisInsideItsBoxAndAChangeMarksItWithAStar)
{
    EditorScene<> scene;
    auto& label = scene.editor().presetName;
    const juce::String shortName ("Warm Bus");
    const juce::String longName ("An extremely long preset name that will never fit in the header");

    struct Case
    {
        // References to the two local strings, which outlive the cases array.
        const juce::String& name;
        bool changed; // a parameter moved after the preset was saved
        bool cut;
    };
    // Each name is tried both unchanged and changed, and only the long name should be cut.
    const Case cases[] = {
        {shortName, false, false},
        {shortName, true, false},
        {longName, false, true},
        {longName, true, true},
    };

    // The name has to end before the space the label keeps free on its right.
    const float boxRight = static_cast<float> (label.getWidth() - PresetName::rightSpace);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name + (c.changed ? " (changed)" : ""));
        // Saving under the name makes it the current preset, which starts out unmodified.
        scene.presets().savePreset (c.name);
        drainMessages();
        ASSERT_FALSE (scene.presets().isModified());
        if (c.changed)
        {
            auto& amount = static_cast<juce::RangedAudioParameter&> (*scene.product->amount);
            // Moving the value to the other side of the midpoint makes sure it changes: 0.3
            // becomes 0.9 and 0.7 becomes 0.1.
            amount.setValueNotifyingHost (amount.getValue() < 0.5f ? 0.9f : 0.1f);
            drainMessages();
            ASSERT_TRUE (scene.presets().isModified());
        }

        auto glyphs = label.arrangeName();
        juce::String shown;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            shown << juce::String::charToString (glyphs.getGlyph (i).getCharacter());

        const auto mark = juce::String (PresetName::modifiedMark);
        EXPECT_EQ (shown.endsWith (mark), c.changed) << shown;
        // The star is removed before the name is checked, so cut and uncut names are compared
        // without it.
        const auto name = c.changed ? shown.dropLastCharacters (mark.length()) : shown;
        if (c.cut)
        {
            EXPECT_TRUE (name.endsWith ("...")) << shown;
            // With the ellipsis and any trailing spaces removed, the rest must be the start of the
            // full name.
            EXPECT_TRUE (c.name.startsWith (name.dropLastCharacters (3).trimEnd())) << shown;
        }
        else
        {
            EXPECT_EQ (name, c.name);
        }

        // The name stays inside its box; the mark follows it and stays on the label.
        const auto nameBox = glyphs.getBoundingBox (0, name.length(), true);
        EXPECT_LE (nameBox.getRight(), boxRight);
        if (c.changed)
        {
            const auto markBox = glyphs.getBoundingBox (name.length(), -1, true);
            // The mark may start up to 0.5 px before the name's right edge.
            EXPECT_GE (markBox.getX(), nameBox.getRight() - 0.5f);
            // The mark may run into the label's reserved right space, but not past the label
            // itself.
            EXPECT_LE (markBox.getRight(), static_cast<float> (label.getWidth()));
        }
    }
}

} // namespace preset_browser_tests
