// The save dialog: what each typed name allows, what lands on disk, and how failures are shown.

#include "editor/EditorTestSupport.h"
#include "framework/LoadPresetAction.h"
#include "framework/StateTestProduct.h"

#include <gtest/gtest.h>

namespace save_preset_dialog_tests
{

using namespace testing_support;

namespace
{
struct DialogScene : ShownEditorScene<ProSizedEditor>
{
    // Returns the editor's save dialog; it is only used here after the save button has opened it.
    SavePresetDialog& dialog() { return *editor().savePresetDialog; }

    void open()
    {
        click (editor().presetSaveButton);
        ASSERT_TRUE (dialog().isVisible());
    }

    /** Replaces the text as typing or pasting does: the field reports the change. */
    void type (const juce::String& name)
    {
        // Passing true makes the field send its change message, and draining runs the dialog's
        // reaction, so the buttons and warnings are up to date when checked.
        dialog().nameEditor.setText (name, true);
        drainMessages();
    }

    juce::Array<juce::File> userFiles() const
    {
        // Lists only files, not recursively, so the folder made by takeNameOnDiskUnlisted is never
        // counted. The user folder starts with Mine alone, hence the counts of 1 and 2 below.
        return folders.userDir().findChildFiles (juce::File::findFiles, false, "*");
    }
};

/** A name the disk holds and no list shows, as a preset file written since the last scan: a folder
    of that name, which no scan lists. A file would race with the folder poller's next scan. */
void takeNameOnDiskUnlisted (DialogScene& scene, const juce::String& name)
{
    // A directory with the preset's file name takes that name on disk without becoming a listed
    // preset.
    ASSERT_TRUE (scene.folders.userDir().getChildFile (name + ".Dulppr").createDirectory());
}

struct Buttons
{
    // The last two flags default to false, so the four-value initialisers in the cases leave the
    // too-long and blank warnings off.
    bool saveNew, overwrite, tooltip, warning, tooLong = false, blank = false;
    bool operator== (const Buttons& o) const
    {
        return saveNew == o.saveNew && overwrite == o.overwrite && tooltip == o.tooltip && warning == o.warning &&
               tooLong == o.tooLong && blank == o.blank;
    }
};

std::ostream& operator<< (std::ostream& out, const Buttons& b)
{
    return out << "{saveNew " << b.saveNew << ", overwrite " << b.overwrite << ", tooltip " << b.tooltip << ", warning "
               << b.warning << ", too long " << b.tooLong << ", blank " << b.blank << "}";
}

Buttons buttonsOf (SavePresetDialog& d)
{
    // The order matches the struct fields: enabled state for the two buttons and the tooltip,
    // visibility for the three warnings.
    return {d.saveNewButton.isEnabled(),         d.overwriteButton.isEnabled(),  d.overwriteLibraryTooltip.isEnabled(),
            d.illegalCharacterError.isVisible(), d.nameTooLongError.isVisible(), d.blankNameError.isVisible()};
}

/** The state a preset file holds: the processor's preset state without its PRESET element. */
std::unique_ptr<juce::XmlElement> expectedPresetXml (UiProduct& product)
{
    auto xml = product.getStateXml (DulpAudioProcessor::presetFile);
    // getChildByName returns the first match each time, so the loop removes every PRESET child,
    // however many there are.
    while (auto* preset = xml->getChildByName ("PRESET"))
        xml->removeChildElement (preset, true);
    return xml;
}
} // namespace

TEST (SavePresetDialog, EachTypedNameEnablesWhatItCanBeSavedAs)
{
    struct Case
    {
        juce::String why, name;
        Buttons expected;
    };
    // Each tuple is {saveNew, overwrite, tooltip, warning, tooLong, blank}. Factory names enable
    // only the tooltip, while user names match in any letter case and enable overwrite. The byte
    // limit is 255 − 7 = 248: é takes 2 UTF-8 bytes, so 124 of them (248 bytes) fit and 125 (250)
    // do not. A forbidden character outranks the too-long warning.
    std::vector<Case> cases = {
        {"empty", "", {false, false, false, false}},
        {"\".\"", ".", {false, false, false, true}},
        {"\"..\"", "..", {false, false, false, true}},
        {"a leading ~", "~x", {false, false, false, true}},
        {"a pasted tab", "My\tPreset", {false, false, false, true}},
        {"a factory name in other letter case", "wARM", {false, false, true, false}},
        {"the built-in preset", "Default", {false, false, true, false}},
        {"a user preset in other letter case", "mINE", {false, true, false, false}},
        {"a free name", "Fresh", {true, false, false, false}},
        {"a name taken on disk that the list does not show", "Hidden", {true, false, false, false}},
        {"a 300-character name, longer than a file name can be, says it is too long",
         juce::String::repeatedString ("Long", 75),
         {false, false, false, false, true}},
        // A file name holds 255 bytes, the extension ".Dulppr" 7 of them.
        {"a name of 248 bytes fits", juce::String::repeatedString ("a", 248), {true, false, false, false}},
        {"a name of 249 bytes is too long",
         juce::String::repeatedString ("a", 249),
         {false, false, false, false, true}},
        {"124 two-byte letters fit",
         juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 124),
         {true, false, false, false}},
        {"125 two-byte letters are too long",
         juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 125),
         {false, false, false, false, true}},
        {"a forbidden character in a name too long names the character",
         juce::String::repeatedString ("a", 300) + "#",
         {false, false, false, true}},
        {"three spaces", "   ", {false, false, false, false, false, true}},
        {"ideographic and no-break spaces",
         juce::String::fromUTF8 ("\xe3\x80\x80\xc2\xa0"),
         {false, false, false, false, false, true}},
        {"spaces around a zero-width space",
         juce::String::fromUTF8 (" \xe2\x80\x8b "),
         {false, false, false, false, false, true}},
        {"spaces around a name keep it a name", " Fresh ", {true, false, false, false}},
    };
    // Adds one case for each forbidden character, set between two letters; the count check after
    // the loop pins the set at 14.
    for (const auto c : juce::String (SavePresetDialog::forbiddenCharacters))
        cases.push_back ({"the forbidden " + juce::String::charToString (c),
                          "a" + juce::String::charToString (c) + "b",
                          {false, false, false, true}});
    ASSERT_EQ (juce::String (SavePresetDialog::forbiddenCharacters).length(), 14);

    DialogScene scene;
    // "Hidden" is taken before the dialog opens, yet its case expects Save New enabled, so typing
    // is judged by the list and not by the disk.
    takeNameOnDiskUnlisted (scene, "Hidden");
    scene.open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        scene.type (c.name);
        EXPECT_EQ (buttonsOf (scene.dialog()), c.expected);
        // Sprite row 0 draws an enabled button and row 3 a disabled one.
        EXPECT_EQ (scene.dialog().saveNewButton.sprites[0].y, c.expected.saveNew ? 0 : 3);
        EXPECT_EQ (scene.dialog().overwriteButton.sprites[0].y, c.expected.overwrite ? 0 : 3);
    }

    // Each warning must clear once the name is valid again.
    scene.type ("a*b");
    scene.type ("ab");
    EXPECT_FALSE (scene.dialog().illegalCharacterError.isVisible()) << "removing the character hides the warning";
    scene.type (juce::String::repeatedString ("a", 300));
    scene.type ("ab");
    EXPECT_FALSE (scene.dialog().nameTooLongError.isVisible()) << "shortening the name hides the warning";

    // Return on a blank name keeps the dialog open and writes nothing; Mine is still the only
    // file.
    scene.type ("   ");
    scene.dialog().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    drainMessages();
    EXPECT_TRUE (scene.dialog().isVisible()) << "Return on a blank name";
    EXPECT_EQ (scene.userFiles().size(), 1) << "nothing is saved";
    scene.type (" a ");
    EXPECT_FALSE (scene.dialog().blankNameError.isVisible()) << "a letter hides the warning";
}

TEST (SavePresetDialog, OpensPrefilledAndSelectedAndReturnSavesANewPreset)
{
    DialogScene scene;
    // Loading the factory preset Warm makes the dialog prefill "Warm - User", and all 11 of its
    // characters start selected.
    scene.undo().perform (new LoadPresetAction (scene.undo().target, scene.idOf ("Warm")));
    scene.open();
    auto& field = scene.dialog().nameEditor;
    EXPECT_EQ (field.getText(), "Warm - User");
    EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, 11)) << "all of it selected";
    EXPECT_FALSE (scene.dialog().overwriteLibraryTooltip.isVisible());
    EXPECT_EQ (scene.dialog().overwriteLibraryTooltip.getPosition(), juce::Point<int> (686, 248));

    // The amount is changed before saving, so the file must record the live processor state and
    // not the loaded preset.
    scene.product->amount->setValueNotifyingHost (0.7f);
    scene.type ("Fresh");
    std::string printed;
    {
        CapturedStdout out;
        scene.dialog().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        printed = out.text();
    }
    const auto file = scene.folders.userDir().getChildFile ("Fresh.Dulppr");
    EXPECT_EQ (printed, "Saving " + file.getFullPathName().toStdString() + "\n");
    EXPECT_FALSE (scene.dialog().isVisible());
    EXPECT_EQ (scene.userFiles().size(), 2) << "Mine and Fresh";
    const auto saved = juce::XmlDocument::parse (file);
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->isEquivalentTo (expectedPresetXml (*scene.product).get(), false)) << saved->toString();
    // After the save, Fresh is current and unmodified.
    EXPECT_EQ (scene.presets().getCurrentPreset().name, "Fresh");
    EXPECT_FALSE (scene.presets().isModified());
    EXPECT_NE (scene.editor().presetBrowser->findItem (scene.idOf ("Fresh")), nullptr) << "the browser lists it";

    scene.open();
    // With a user preset current, the field prefills its name without the " - User" suffix.
    EXPECT_EQ (field.getText(), "Fresh") << "a user preset's name alone";
}

TEST (SavePresetDialog, OverwritingInOtherLetterCaseKeepsOneFile)
{
    DialogScene scene;
    scene.open();
    scene.product->amount->setValueNotifyingHost (0.2f);
    // "mINE" matches Mine in any letter case, so the save overwrites Mine.Dulppr instead of adding
    // a second file.
    scene.type ("mINE");
    // The field leaves Return to the dialog, as a window hands a key on to the focused one's parents.
    const auto returnKey = juce::KeyPress (juce::KeyPress::returnKey);
    // The field returns false for Return, so the dialog must handle the key itself.
    EXPECT_FALSE (scene.dialog().nameEditor.keyPressed (returnKey));
    scene.dialog().keyPressed (returnKey);
    drainMessages();

    EXPECT_FALSE (scene.dialog().isVisible());
    ASSERT_EQ (scene.userFiles().size(), 1);
    EXPECT_EQ (scene.userFiles()[0].getFileName(), "Mine.Dulppr");
    const auto saved = juce::XmlDocument::parse (scene.userFiles()[0]);
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->isEquivalentTo (expectedPresetXml (*scene.product).get(), false));
}

TEST (SavePresetDialog, AFailureIsShownInTheErrorAlertAndTheDialogKeepsTheName)
{
    struct Case
    {
        const char* why;
        juce::String name;
        std::function<void (DialogScene&)> breakIt;
        // Every case in the list sets a message, so the write-error fallback below goes unused.
        juce::String message; // empty: computed below
    };
    const Case cases[] = {
        {"a name taken on disk that the list does not show", "Hidden",
         [] (DialogScene& s) { takeNameOnDiskUnlisted (s, "Hidden"); }, "User preset named 'Hidden' already exists"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        DialogScene scene;
        c.breakIt (scene);
        scene.open();
        scene.type (c.name);
        // Save New is enabled for this name because the list does not show it, but the save meets
        // the name taken on disk.
        scene.click (scene.dialog().saveNewButton);

        ASSERT_EQ (scene.services.boxes.size(), 1u);
        EXPECT_EQ (scene.services.boxes[0].title, "Error");
        const auto expected = c.message.isNotEmpty()
                                  ? c.message
                                  : "Couldn't write to file '" +
                                        scene.folders.userDir().getChildFile (c.name + ".Dulppr").getFullPathName() +
                                        "'";
        EXPECT_EQ (scene.services.boxes[0].message, expected);
        // The dialog stays open with the typed name, and Default stays the current preset.
        EXPECT_TRUE (scene.dialog().isVisible());
        EXPECT_EQ (scene.dialog().nameEditor.getText(), c.name);
        EXPECT_EQ (scene.presets().getCurrentPreset().name, "Default");
    }
}

TEST (SavePresetDialog, ClosesByCancelByAClickOutsideItsPanelAndByEscape)
{
    DialogScene scene;
    scene.open();
    scene.click (scene.dialog().cancelButton);
    EXPECT_FALSE (scene.dialog().isVisible());
    scene.open();
    // (5, 690) lies in the dialog but outside its panel, so the click counts as a click outside.
    scene.clickOn (scene.dialog(), {5, 690});
    EXPECT_FALSE (scene.dialog().isVisible());

    scene.open();
    scene.type ("Fresh");
    const auto escape = juce::KeyPress (juce::KeyPress::escapeKey);
    EXPECT_FALSE (scene.dialog().nameEditor.keyPressed (escape)) << "the field leaves Escape to the dialog";
    // Escape closes the dialog without saving, so Mine stays the only file.
    EXPECT_TRUE (scene.dialog().keyPressed (escape));
    drainMessages();
    EXPECT_FALSE (scene.dialog().isVisible());
    EXPECT_EQ (scene.userFiles().size(), 1) << "nothing is saved";
}

TEST (PresetBrowser, EscapeClosesItAsAClickOutsideDoes)
{
    DialogScene scene;
    auto& browser = *scene.editor().presetBrowser;
    scene.click (scene.editor().presetName);
    ASSERT_TRUE (browser.isVisible());
    EXPECT_TRUE (browser.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (browser.isVisible());
    // Keys other than Escape return false, which hands them on to the parent components.
    EXPECT_FALSE (browser.keyPressed (juce::KeyPress ('a'))) << "other keys go on";
}

} // namespace save_preset_dialog_tests
