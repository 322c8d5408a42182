// No preset failure leaves a click handler: a preset file that vanished, stopped parsing or cannot be
// read before the next rescan, met by a row click, previous, next, undo, redo or a deletion, is shown
// in the "Error" alert and leaves the editor and the current preset usable.

#include "editor/EditorTestSupport.h"
#include "framework/LoadPresetAction.h"
#include "framework/StateTestProduct.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace preset_error_tests
{

using namespace testing_support;

namespace
{
using Scene = ShownEditorScene<ProSizedEditor>;

enum class Breakage
{
    deleted,
    garbage,
    unreadable,
    deletedAndRescanned
};

const char* describe (Breakage b)
{
    switch (b)
    {
    case Breakage::deleted:
        return "deleted before the rescan";
    case Breakage::garbage:
        return "garbage XML";
    case Breakage::unreadable:
        return "no read permission";
    case Breakage::deletedAndRescanned:
        return "deleted, and the rescan dropped it";
    }
    return "?";
}

void breakFile (const juce::File& file, Breakage how)
{
    switch (how)
    {
    case Breakage::deleted:
    case Breakage::deletedAndRescanned:
        ASSERT_TRUE (file.deleteFile());
        if (how == Breakage::deletedAndRescanned)
            EditorFolders::rescan();
        return;
    case Breakage::garbage:
        ASSERT_TRUE (file.replaceWithText ("<Dulp><PARAM id=\"paramAmount\" value=\"7\"></Dulp"));
        return;
    case Breakage::unreadable:
        // Root reads every file whatever its mode: a folder in the file's place cannot be read either.
        if (::geteuid() == 0)
        {
            ASSERT_TRUE (file.deleteFile());
            ASSERT_TRUE (file.createDirectory());
        }
        else
        {
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
        }
        return;
    }
}

void load (Scene& s, const char* name) { s.undo().perform (new LoadPresetAction (s.undo().target, s.idOf (name))); }

struct Action
{
    const char* name;
    const char* victim; // the preset whose file breaks
    std::function<void (Scene&)> prepare;
    std::function<void (Scene&)> act;
};

const Action actions[] = {
    {"row click", "Wide",
     [] (Scene& s)
     {
         s.click (s.editor().presetName);
         s.click (s.editor().presetBrowser->groups[2]->collapseButton); // Mastering
     },
     [] (Scene& s)
     {
         if (auto* row = s.editor().presetBrowser->findItem (s.idOf ("Wide"))) // gone once the rescan dropped it
             s.click (*row);
     }},
    {"previous", "Wide", [] (Scene& s) { load (s, "Bright"); },
     [] (Scene& s) { s.click (s.editor().presetPrevButton); }},
    {"next", "Wide", [] (Scene& s) { load (s, "Loud"); }, [] (Scene& s) { s.click (s.editor().presetNextButton); }},
    {"undo", "Wide",
     [] (Scene& s)
     {
         load (s, "Wide");
         s.undo().beginNewTransaction();
         load (s, "Bright");
     },
     [] (Scene& s) { s.click (s.editor().undoButton); }},
    {"redo", "Wide",
     [] (Scene& s)
     {
         load (s, "Wide");
         s.undo().undo();
     },
     [] (Scene& s) { s.click (s.editor().redoButton); }},
    {"delete", "Mine",
     [] (Scene& s)
     {
         s.click (s.editor().presetName);
         s.click (s.editor().presetBrowser->groups[1]->collapseButton); // User Presets
     },
     [] (Scene& s)
     {
         auto* row = s.editor().presetBrowser->findItem (s.idOf ("Mine"));
         if (row != nullptr) // gone already when the rescan dropped it
         {
             s.moveTo (*row, {40, 15});
             s.click (*row->trashButton);
             s.click (*s.editor().deletePresetDialog->buttons[1]);
         }
     }},
};

struct Outcome
{
    juce::String alert; // the message starts with this; empty: no alert
    const char* current;
    bool canUndo, canRedo;
};

juce::String parseError (Scene& s, const char* name)
{
    return "Error when parsing '" +
           s.folders.factoryDir().getChildFile (juce::String ("Mastering/") + name + ".Dulppr").getFullPathName() +
           "': ";
}

/** What the user sees after the action met the broken file. */
Outcome expectedOutcome (Scene& s, const juce::String& action, Breakage how)
{
    const bool rescanned = how == Breakage::deletedAndRescanned;
    if (action == "row click")
        return {rescanned ? juce::String() : parseError (s, "Wide"), "Default", false, false};
    if (action == "previous")
        // Once the rescan dropped Wide, previous from Bright is Loud.
        return {rescanned ? juce::String() : parseError (s, "Wide"), rescanned ? "Loud" : "Bright", true, false};
    if (action == "next")
        return {rescanned ? juce::String() : parseError (s, "Wide"), rescanned ? "Bright" : "Loud", true, false};
    if (action == "undo")
        // Undo never reads the file: only a preset that has left the list fails. The step is taken either way.
        return {rescanned ? "Invalid preset id" : "", rescanned ? "Bright" : "Wide", true, true};
    if (action == "redo")
        // The step is taken, and the failed load changed nothing.
        return {rescanned ? "Invalid preset id" : parseError (s, "Wide"), "Default", true, false};
    return {{}, "Default", false, false}; // delete: the file goes, or was gone; nothing to report
}
} // namespace

TEST (PresetErrors, NoPresetFailureLeavesAClickHandlerAndTheEditorStaysUsable)
{
    for (const auto& action : actions)
        for (auto how : {Breakage::deleted, Breakage::garbage, Breakage::unreadable, Breakage::deletedAndRescanned})
        {
            SCOPED_TRACE (juce::String (action.name) + ", file " + describe (how));
            Scene scene;
            action.prepare (scene);
            drainMessages(); // the header follows the history
            const auto victim = juce::File (scene.presets().findPreset ({}, action.victim).filePath);
            breakFile (victim, how);
            const auto expected = expectedOutcome (scene, action.name, how);

            {
                CapturedStdout quiet;
                action.act (scene);
            }

            if (expected.alert.isEmpty())
            {
                EXPECT_TRUE (scene.services.boxes.empty()) << scene.services.lastMessage();
            }
            else
            {
                ASSERT_EQ (scene.services.boxes.size(), 1u);
                EXPECT_EQ (scene.services.boxes[0].title, "Error");
                EXPECT_TRUE (scene.services.boxes[0].message.startsWith (expected.alert))
                    << scene.services.boxes[0].message;
            }
            EXPECT_EQ (scene.presets().getCurrentPreset().name, expected.current);
            EXPECT_EQ (scene.undo().canUndo(), expected.canUndo);
            EXPECT_EQ (scene.undo().canRedo(), expected.canRedo);
            if (juce::String (action.name) == "delete")
                EXPECT_EQ (scene.idOf ("Mine"), 0) << "the preset has left the list";

            // Still usable: a healthy preset loads.
            CapturedStdout quiet;
            load (scene, "Warm");
            EXPECT_EQ (scene.presets().getCurrentPreset().name, "Warm");
        }
}

// The arrows step past a preset that fails to load: the click that meets it shows the error, the
// next click in the same direction goes on from it.
TEST (PresetErrors, ThePresetArrowsStepPastAPresetThatFailsToLoad)
{
    struct Case
    {
        const char* why;
        const char* from;
        const char* victim;
        int step;
        const char* reached;
    };
    const Case cases[] = {
        {"next", "Loud", "Wide", 1, "Bright"},
        {"previous", "Bright", "Wide", -1, "Loud"},
        {"next, wrapping round past the last", "Bright", "Warm", 1, "Default"},
        {"previous, wrapping round from the first", "Default", "Warm", -1, "Bright"},
    };

    for (const auto& c : cases)
        for (auto how : {Breakage::deleted, Breakage::garbage, Breakage::unreadable})
        {
            SCOPED_TRACE (juce::String (c.why) + ", file " + describe (how));
            Scene scene;
            {
                CapturedStdout quiet;
                load (scene, c.from);
            }
            scene.undo().clearUndoHistory();
            drainMessages();

            const auto victimPath = scene.presets().findPreset ({}, c.victim).filePath;
            breakFile (juce::File (victimPath), how);

            auto& arrow = c.step > 0 ? scene.editor().presetNextButton : scene.editor().presetPrevButton;
            {
                CapturedStdout quiet;
                scene.click (arrow);
            }
            ASSERT_EQ (scene.services.boxes.size(), 1u);
            EXPECT_TRUE (scene.services.boxes[0].message.startsWith ("Error when parsing '" + victimPath + "': "))
                << scene.services.boxes[0].message;
            EXPECT_EQ (scene.presets().getCurrentPreset().name, c.from);

            {
                CapturedStdout quiet;
                scene.click (arrow);
            }
            EXPECT_EQ (scene.services.boxes.size(), 1u) << "no second error: " << scene.services.lastMessage();
            EXPECT_EQ (scene.presets().getCurrentPreset().name, c.reached) << "stepped past the broken preset";
            EXPECT_EQ (scene.undo().getUndoDescriptions(),
                       juce::StringArray (juce::String ("Load prev preset: ") + c.reached));
        }
}

TEST (PresetErrors, DeletesOnlyThroughThePresetModelAndNothingWhenThePresetIsGone)
{
    Scene scene;
    auto& editor = scene.editor();
    scene.click (editor.presetName);
    scene.click (editor.presetBrowser->groups[1]->collapseButton);
    auto& mine = *editor.presetBrowser->findItem (scene.idOf ("Mine"));
    scene.moveTo (mine, {40, 15});
    scene.click (*mine.trashButton);
    auto& dialog = *editor.deletePresetDialog;

    // The file goes and the rescan drops the entry while the confirmation is open.
    juce::File (scene.presets().findPreset ({}, "Mine").filePath).deleteFile();
    EditorFolders::rescan();
    std::string printed;
    {
        CapturedStdout out;
        scene.click (*dialog.buttons[1]);
        printed = out.text();
    }
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (printed, "") << "nothing was deleted";
    EXPECT_TRUE (scene.services.boxes.empty());
}

} // namespace preset_error_tests
