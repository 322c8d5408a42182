// Typing in Korvo Comp's editor in a real window on a private X server, at 1x and 2x, through the
// server's own pointer and keyboard (XTest): a value field given text without a number keeps its
// value and shows it again, and reads a decimal comma as a point; the save dialog says a name is too
// long, not that a character is not allowed; Escape closes the save dialog without saving, and the
// preset browser. The window's pixels of the warning are kept for a person to look at.

#include "dsp/Decibels.h"
#include "products/comp/CompEditorScene.h"
#include "ui/UiTestSupport.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace typed_text_x11_tests
{

using namespace testing_support;

namespace
{
constexpr int screenWidth = 1280; // with-xvfb.sh's screen

/** Korvo Comp's host editor in a window at a desktop scale, placed so that what a test works on lies
    on the server's screen (at 2x the screen holds only part of the editor). */
struct CompInAWindow
{
    explicit CompInAWindow (float scaleToUse) : scale (scaleToUse)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
    }

    ~CompInAWindow()
    {
        window.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    CompEditor& editor() { return scene.editor(); }

    /** Opens the window, or opens it again further left, so that the area (the editor's own units)
        is on the screen. */
    void show (juce::Rectangle<int> area)
    {
        constexpr int margin = 8;
        const auto unitsOnScreen = (int)((float)screenWidth / scale);
        const auto left = std::min (0, unitsOnScreen - margin - area.getRight());
        if (window != nullptr && left == windowLeft)
            return;

        window.reset();
        windowLeft = left;
        window = std::make_unique<TestWindow> (
            *scene.host, juce::Rectangle<int> (left, 0, scene.host->getWidth(), scene.host->getHeight()), false);
    }

    juce::Rectangle<int> inEditor (juce::Component& component)
    {
        return editor().getLocalArea (&component, component.getLocalBounds());
    }

    /** The middle of a component in the server's pixels. */
    juce::Point<int> middleOf (juce::Component& component) const
    {
        return (component.localPointToGlobal (component.getLocalBounds().getCentre().toFloat()) * scale).roundToInt();
    }

    /** What the server shows of a component, once it shows a pixel of the colour given. */
    juce::Image pixelsOf (juce::Component& component, juce::Colour expected)
    {
        const auto inWindow =
            (scene.host->getLocalArea (&component, component.getLocalBounds()).toFloat() * scale).toNearestInt();
        juce::Image pixels;
        const auto painted = [&]
        {
            paintPendingNow (window->peer());
            syncJuceWithTheServer();
            pixels = windowPixels (window->peer(), inWindow);
            for (int y = 0; pixels.isValid() && y < pixels.getHeight(); ++y)
                for (int x = 0; x < pixels.getWidth(); ++x)
                    if (pixels.getPixelAt (x, y).withAlpha (1.0f) == expected)
                        return true;
            return false;
        };
        EXPECT_TRUE (pumpUntilX (painted, "the window to show " + component.getName()));
        return pixels;
    }

    float scale;
    CompEditorScene<> scene;
    std::unique_ptr<TestWindow> window;
    int windowLeft = 1;
};

/** The warnings' text colour, as the picture generator draws it. */
const juce::Colour warningInk{0xffe6a89b};

juce::String suffix (float scale) { return "-" + juce::String ((int)scale) + "x"; }

/** Whether the field shows the text its parameter gives it now. */
bool showsItsParameter (EditableParamValue& field)
{
    const auto shown = field.getText();
    field.updateText();
    return shown == field.getText();
}

/** Gives the field the focus with a click, selects all of its text with Ctrl+A and types the text
    (or clears the field) and Return. */
bool typeIntoField (CompInAWindow& comp, EditableParamValue& field, const juce::String& text)
{
    clickWithXTest (comp.middleOf (field));
    if (!pumpUntilX ([&] { return field.hasKeyboardFocus (false); }, "the field to take the focus"))
        return false;
    keyWithXTest ("a", true);
    if (text.isEmpty())
        keyWithXTest ("BackSpace");
    typeWithXTest (text, true);
    return pumpUntilX ([&] { return !field.hasKeyboardFocus (false); }, "Return to leave the field");
}

/** The user presets on disk. */
juce::Array<juce::File> userPresetFiles (CompInAWindow& comp)
{
    return PresetManager::getUserPresetDir (comp.scene.processor->getName())
        .findChildFiles (juce::File::findFilesAndDirectories, true, "*");
}
} // namespace

TEST (TypedTextX11, aValueFieldKeepsItsValueForTextWithoutANumberAndReadsADecimalComma)
{
    struct Step
    {
        const char* typed;
        float decibels; // after Return
        const char* why;
    };

    // From +8.8 dB: text without a number once set it to what 0 means (0.0 dB).
    const Step steps[] = {
        {"abc", 8.8f, "letters keep the value"},
        {"", 8.8f, "a cleared field keeps the value"},
        {".", 8.8f, "a point keeps the value"},
        {"5,5", 5.5f, "a decimal comma is a point"},
        {"e5", 5.5f, "an exponent alone keeps the value"},
    };

    for (const auto scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE ("at " + juce::String (scale) + "x");
        CompInAWindow comp (scale);
        auto& field = comp.editor().outputGainEditor;
        auto& gain = *field.parameter;
        CompEditorScene<>::set (gain, gain.convertTo0to1 (kwfx::decibelsToGain (8.8f)));
        comp.scene.tick();
        comp.show (comp.inEditor (field));

        for (const auto& step : steps)
        {
            SCOPED_TRACE (juce::String (step.why) + " (\"" + step.typed + "\")");
            ASSERT_TRUE (typeIntoField (comp, field, step.typed));
            EXPECT_NEAR (kwfx::gainToDecibels (gain.convertFrom0to1 (gain.getValue())), step.decibels, 1.0e-3f);
            EXPECT_TRUE (showsItsParameter (field)) << "the field shows \"" << field.getText() << "\"";
        }

        // The sidechain read-out's own field: a double-click opens it.
        auto& readOut = comp.editor().sidechainValue;
        auto& amount = *comp.scene.processor->compressorModule.paramSidechainAmount;
        CompEditorScene<>::set (amount, 0.13f);
        comp.scene.tick();
        comp.show (comp.inEditor (readOut));
        clickWithXTest (comp.middleOf (readOut));
        clickWithXTest (comp.middleOf (readOut));
        ASSERT_TRUE (pumpUntilX ([&] { return readOut.textEditor.hasKeyboardFocus (false); }, "the field to open"));
        typeWithXTest ("abc", true);
        ASSERT_TRUE (pumpUntilX ([&] { return !readOut.textEditor.isVisible(); }, "the field to close"));
        EXPECT_NEAR (amount.getValue(), 0.13f, 1.0e-6f) << "the sidechain amount keeps its 13 %";
    }
}

TEST (TypedTextX11, theSaveDialogSaysANameIsTooLongAndEscapeClosesItWithoutSaving)
{
    for (const auto scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE ("at " + juce::String (scale) + "x");
        CompInAWindow comp (scale);
        auto& editor = comp.editor();
        auto& dialog = *editor.savePresetDialog;
        comp.show (comp.inEditor (editor.presetSaveButton).getUnion (comp.inEditor (dialog.contentPanel)));
        const auto filesBefore = userPresetFiles (comp);
        const auto presetBefore = editor.presetManager->getCurrentPreset().name;

        clickWithXTest (comp.middleOf (editor.presetSaveButton));
        ASSERT_TRUE (pumpUntilX ([&] { return dialog.isVisible() && dialog.nameEditor.hasKeyboardFocus (false); },
                                 "the save dialog to open with its field focused"));

        // Every character is allowed; there are too many of them for a file name.
        typeWithXTest (juce::String::repeatedString ("Long", 75));
        ASSERT_TRUE (pumpUntilX ([&] { return dialog.nameEditor.getTotalNumChars() == 300; }, "the name to arrive"));
        // The field tells the dialog of its last change by a message it posts.
        drainMessages();
        EXPECT_TRUE (dialog.nameTooLongError.isVisible());
        EXPECT_FALSE (dialog.illegalCharacterError.isVisible()) << "no character is at fault";
        EXPECT_FALSE (dialog.saveNewButton.isEnabled());

        const auto warning = comp.pixelsOf (dialog.nameTooLongError, warningInk);
        keepSnapshot (warning, "comp-save-dialog-name-too-long" + suffix (scale));
        keepSnapshot (comp.pixelsOf (dialog.contentPanel, warningInk), "comp-save-dialog-long-name" + suffix (scale));
        EXPECT_EQ (warning.getWidth(), juce::roundToInt (264 * scale));

        keyWithXTest ("Escape");
        ASSERT_TRUE (pumpUntilX ([&] { return !dialog.isVisible(); }, "Escape to close the dialog"));
        EXPECT_EQ (userPresetFiles (comp), filesBefore) << "nothing is saved";
        EXPECT_EQ (editor.presetManager->getCurrentPreset().name, presetBefore);

        // Escape also when Tab took the focus off the field to a button. (A click on the panel's
        // title leaves the focus in the field: the library moves it only to what wants it.)
        clickWithXTest (comp.middleOf (editor.presetSaveButton));
        ASSERT_TRUE (pumpUntilX ([&] { return dialog.isVisible() && dialog.nameEditor.hasKeyboardFocus (false); },
                                 "the dialog to open again"));
        keyWithXTest ("Tab");
        ASSERT_TRUE (
            pumpUntilX ([&] { return dialog.hasKeyboardFocus (true) && !dialog.nameEditor.hasKeyboardFocus (false); },
                        "Tab to move the focus to the dialog's buttons"));
        keyWithXTest ("Escape");
        ASSERT_TRUE (pumpUntilX ([&] { return !dialog.isVisible(); }, "Escape to close the dialog"));
        EXPECT_EQ (userPresetFiles (comp), filesBefore) << "nothing is saved";
    }
}

TEST (TypedTextX11, escapeClosesThePresetBrowser)
{
    for (const auto scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE ("at " + juce::String (scale) + "x");
        CompInAWindow comp (scale);
        auto& editor = comp.editor();
        auto& browser = *editor.presetBrowser;
        comp.show (comp.inEditor (editor.presetName).getUnion (comp.inEditor (browser.contentPanel)));

        clickWithXTest (comp.middleOf (editor.presetName));
        ASSERT_TRUE (pumpUntilX ([&] { return browser.isVisible(); }, "the browser to open"));
        keyWithXTest ("Escape");
        ASSERT_TRUE (pumpUntilX ([&] { return !browser.isVisible(); }, "Escape to close the browser"));
        EXPECT_TRUE (editor.hasKeyboardFocus (true)) << "the focus stays in the editor";
    }
}

} // namespace typed_text_x11_tests
