/*
 * TestProductEditor lays out Korvo Pro's header, credit screen and pop-ups for tests, and records
 * in `hooks` the name of each layout hook it runs. For some hooks it also records what it found
 * already done: pop-ups created, the credit screen parented, or the header wired with a bypass
 * state already seen. Tests can then read both the call order and the state at each call.
 * EditorFolders deletes the watcher and settings singletons and writes five preset files into
 * fresh factory and user folders. It deletes the singletons again on destruction.
 */
#include "editor/EditorTestSupport.h"

#include "framework/PresetDirectoryWatcher.h"
#include "framework/PresetManager.h"
#include "framework/SettingsFile.h"

namespace testing_support
{
// The product reference is kept so initUI_pregen can bind the knob to its "Amount" parameter.
TestProductEditor::TestProductEditor (UiProduct& productToEdit, int width, int height)
    : DulpAudioProcessorEditor (productToEdit, width, height), product (productToEdit)
{
}

TestProductEditor::~TestProductEditor() = default;

void TestProductEditor::initPopups()
{
    // The name is pushed before the base runs, so the record marks entry into this hook rather
    // than its end.
    hooks.push_back ("initPopups");
    DulpAudioProcessorEditor::initPopups();
}

void TestProductEditor::initUI_pregen()
{
    // A non-null presetBrowser means initPopups has already created the pop-ups, so the two texts
    // tell the two call orders apart.
    hooks.push_back (presetBrowser != nullptr ? "initUI_pregen after the pop-ups" : "initUI_pregen");
    // The knob is bound together with the editor's undo manager reference.
    amountKnob.setParameter (product.amount, &undoManagerReference);
}

void TestProductEditor::initUI_gen()
{
    hooks.push_back ("initUI_gen");

    // Korvo Pro's header and credit screen; narrower editors keep the left group where it is,
    // centre the preset group and the UI-scale row, and keep the right group at the right edge.
    const int centreShift = (getWidth() - 1094) / 2;
    const int rightShift = getWidth() - 1094;

    struct Placement
    {
        juce::Component* component;
        const char* name;
        const char* image;
        int x, y;
        juce::Component* parent;
    };

    // The cast lets the editor share the parent column's type with the credit screen.
    auto* editor = static_cast<juce::Component*> (this);
    auto* credit = &creditScreen;
    const Placement layout[] = {
        {&backgroundImage, "backgroundImage", "pro-background", 0, 0, editor},
        {&creditScreenBackground, "creditScreenBackground", "pro-credit-screen", 0, 0, credit},
        {&pluginLogoButton, "pluginLogoButton", "plugin-logo-pro", 10, 11, editor},
        {&undoButton, "undoButton", "undo-button", 226, 13, editor},
        {&redoButton, "redoButton", "redo-button", 266, 13, editor},
        {&presetName, "presetName", nullptr, 387 + centreShift, 12, editor},
        {&presetPrevButton, "presetPrevButton", "prev-preset-button", 592 + centreShift, 12, editor},
        {&presetNextButton, "presetNextButton", "next-preset-button", 634 + centreShift, 12, editor},
        {&presetSaveButton, "presetSaveButton", "save-button", 686 + centreShift, 13, editor},
        {&tooltipToggleButton, "tooltipToggleButton", "tooltip-button", 937 + rightShift, 13, editor},
        {&bypassButton, "bypassButton", "bypass-button", 989 + rightShift, 13, editor},
        {&amountKnob, "amountKnob", "pro-knob", 203, 150, editor},
        {&plainImage, "plainImage", "pro-sat-module-bypass-overlay", 13, 224, editor},
        {&creditPdfButton, "creditPdfButton", "pdf-button", 207 + centreShift, 545, credit},
        {&creditUpdateButton, "creditUpdateButton", "update-button", 449 + centreShift, 545, credit},
        {&creditSupportButton, "creditSupportButton", "support-button", 726 + centreShift, 545, credit},
        {&creditVersionLabel, "creditVersionLabel", nullptr, 0, 241, credit},
        {&uiScaleButtons[0], "uiScaleButtons[0]", "gui-size-xs", 425 + centreShift, 30, credit},
        {&uiScaleButtons[1], "uiScaleButtons[1]", "gui-size-s", 478 + centreShift, 30, credit},
        {&uiScaleButtons[2], "uiScaleButtons[2]", "gui-size-default", 525 + centreShift, 30, credit},
        {&uiScaleButtons[3], "uiScaleButtons[3]", "gui-size-l", 609 + centreShift, 30, credit},
        {&uiScaleButtons[4], "uiScaleButtons[4]", "gui-size-xl", 655 + centreShift, 30, credit},
        {&creditCloseButton, "creditCloseButton", "close-button", 24, 25, credit},
        {&bypassImage, "bypassImage", "pro-bypass-overlay", 2, 68, editor},
        {&glareImage, "glareImage", "pro-glare", 2, 68, editor},
    };

    // Each entry is named, given its picture by the first of the three casts that matches, and
    // placed in its parent. Entries with a null image, presetName and creditVersionLabel, get no
    // resource.
    for (const auto& entry : layout)
    {
        entry.component->setName (entry.name);
        if (entry.image != nullptr)
        {
            if (auto* image = dynamic_cast<ImageComponent*> (entry.component))
                image->setImageResourceName (entry.image);
            else if (auto* button = dynamic_cast<SpriteButton*> (entry.component))
                button->setImageResourceName (entry.image);
            else if (auto* sprite = dynamic_cast<SpriteComponentBase*> (entry.component))
                sprite->setImageResourceName (entry.image);
        }
        // Children are added in table order and each one goes in front of the previous.
        // bypassImage and glareImage come last, so they are drawn over the rest of the editor.
        entry.component->setTopLeftPosition (entry.x, entry.y);
        entry.component->setVisible (true);
        entry.parent->addAndMakeVisible (entry.component);
    }

    // Only these two have no size from a picture. The version label spans the full editor width
    // from x 0.
    presetName.setSize (205, 42);
    creditVersionLabel.setSize (getWidth(), 32);

    struct PopUp
    {
        PopUpModal* popUp;
        const char* name;
        juce::Rectangle<int> content;
    };
    // Each pop-up covers the whole editor while only its content panel gets the listed rectangle.
    // The rectangles use centreShift, so they follow the preset group in narrower editors.
    const PopUp popUps[] = {
        {presetBrowser.get(), "presetBrowser", {387 + centreShift, 62, 289, 417}},
        {deletePresetDialog.get(), "deletePresetDialog", {387 + centreShift, 62, 289, 144}},
        {savePresetDialog.get(), "savePresetDialog", {377 + centreShift, 67, 418, 200}},
    };
    for (const auto& entry : popUps)
    {
        entry.popUp->setName (entry.name);
        entry.popUp->setBounds (getLocalBounds());
        entry.popUp->contentPanel.setBounds (entry.content);
        // addChildComponent adds the pop-ups hidden and after the layout loop, so they sit in
        // front of every laid-out component.
        addChildComponent (entry.popUp);
    }

    // The positions use the same shifts as the buttons they belong to: the history group stays
    // put, the preset group follows centreShift and the bypass group follows rightShift.
    addTooltip ("tooltip-history", 162, 54, undoButton, redoButton);
    addTooltip ("tooltip-preset", 408 + centreShift, 53, presetPrevButton, presetNextButton, presetName);
    addTooltip ("tooltip-bypass", 858 + rightShift, 52, bypassButton);
}

void TestProductEditor::initUI_postgen()
{
    // The credit screen's parent being this editor shows that the base has already attached it.
    hooks.push_back (creditScreen.getParentComponent() == this ? "initUI_postgen after the credit screen"
                                                               : "initUI_postgen");
}

// At width 789 this gives x = 686 - 152 = 534, the same shift presetSaveButton gets.
juce::Point<int> TestProductEditor::overwriteTooltipPosition() const
{
    // Korvo Pro's, moving with the save dialog.
    return {686 + (getWidth() - 1094) / 2, 248};
}

void TestProductEditor::initCreditScreen()
{
    // The header is wired and the bypass state applied by now.
    hooks.push_back (undoButton.onClick != nullptr && !bypassChanges.empty()
                         ? "initCreditScreen after the header and the bypass state"
                         : "initCreditScreen");
    DulpAudioProcessorEditor::initCreditScreen();
}

// Every call is appended, so a test can count the calls and see each state in order.
void TestProductEditor::onGlobalBypassStateChanged (bool bypassed) { bypassChanges.push_back (bypassed); }

//==============================================================================
EditorFolders::EditorFolders()
{
    // The singletons are deleted before the files are written, so the next getInstance builds them
    // over this test's folders.
    PresetDirectoryWatcher::deleteInstance();
    SettingsFile::deleteInstance();

    // The Amount values are all different (9, 8, 3, 6, 1), so a loaded preset can be identified by
    // its Amount.
    writePreset (factoryDir().getChildFile ("Mastering/Loud.Dulppr"), 9.0f);
    writePreset (factoryDir().getChildFile ("Mastering/Wide.Dulppr"), 8.0f);
    writePreset (factoryDir().getChildFile ("Mixing/Warm.Dulppr"), 3.0f);
    writePreset (factoryDir().getChildFile ("Mixing/Bright.Dulppr"), 6.0f);
    writePreset (userDir().getChildFile ("Mine.Dulppr"), 1.0f);
}

// The body runs before the folders member is destroyed, so the singletons are gone and the root is
// made writable again, recursively, before the folders themselves are removed.
EditorFolders::~EditorFolders()
{
    PresetDirectoryWatcher::deleteInstance();
    SettingsFile::deleteInstance();
    folders.root.setReadOnly (false, true);
}

juce::File EditorFolders::factoryDir() const { return PresetManager::getLibraryPresetDir (productName); }
juce::File EditorFolders::userDir() const { return PresetManager::getUserPresetDir (productName); }

juce::File EditorFolders::writePreset (const juce::File& file, float amount)
{
    // The parent is created first because the factory presets sit in group subfolders such as
    // "Mastering". replaceWithText overwrites any existing file.
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<Dulp><PARAM id=\"paramAmount\" value=\"" + juce::String (amount) + "\"/></Dulp>");
    return file;
}

void EditorFolders::rescan()
{
    // The watcher is updated directly on this thread, then pending messages are drained before
    // returning.
    PresetDirectoryWatcher::getInstance()->update();
    drainMessages();
}
} // namespace testing_support
