/*
 * Builds the part every product editor shares. The constructor only sizes the editor, sets its
 * look and installs the undo manager; init() runs the second phase once, calling the product's
 * layout hooks between the base's own steps, then registers the parameter relay and settings
 * listener and starts the tick. Parameter changes are flagged by the relay on any thread and
 * delivered on the message thread, either through deliverSoon or by the tick. The tick also
 * releases unused pictures and freed memory every couple of seconds and hides the preset browser
 * once focus stays outside the plug-in's window.
 */
#include "editor/DulpAudioProcessorEditor.h"

#include "bridge/Approx.h"
#include "dsp/AsyncCalls.h"
#include "editor/EditorServices.h"
#include "framework/DulpAudioProcessor.h"
#include "framework/SettingsFile.h"
#include "framework/UIUrls.h"
#include "ui/BlurredShadow.h"
#include "ui/GraphicsResource.h"

#include <iostream>

namespace
{
// Base rows of the header's sheets (Korvo Pro's pictures: the lit looks first where a button has them).
constexpr int litRow = 0;
constexpr int unlitRow = 3;
constexpr int saveButtonBaseRow = 1;

constexpr const char* productVersion = KORVO_PRODUCT_VERSION;
constexpr float versionFontHeight = 16.0f;
constexpr float versionKerning = 0.05f;
constexpr juce::uint32 versionColour = 0x80a3a6b5;

// The UI-scale buttons take clicks this far around their pictures.
const juce::BorderSize<int> uiScaleInsets{15, 20, 15, 20};

// Both the bypass button and updateGlobalBypassState judge the enable parameter through this one
// test.
bool isOn (const juce::AudioProcessorParameter& parameter) { return kwfx::isOn (parameter.getValue()); }
} // namespace

DulpAudioProcessorEditor::DulpAudioProcessorEditor (DulpAudioProcessor& processorToEdit, int width, int height)
    : processor (processorToEdit), presetManager (processorToEdit.getPresetManager()),
      presetName (*processorToEdit.getPresetManager()),
      globalEnableIndex (processorToEdit.getGlobalEnable()->getParameterIndex())
{
    // Keeps the current position and changes only the size.
    setBounds (getX(), getY(), width, height);
    setLookAndFeel (&lookAndFeel);
    // A virtual call from the base constructor runs this class's own version, never a product
    // override.
    setupUndoManager();
    setWantsKeyboardFocus (true);
}

DulpAudioProcessorEditor::~DulpAudioProcessorEditor()
{
    // Stopped first so no tick runs while the editor is being torn down.
    stopTimer();
    setLookAndFeel (nullptr);

    // The relay and settings listeners are added only by init(), so an editor that never ran it
    // skips their removal.
    if (initialised)
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (&parameterRelay);
        SettingsFile::getInstance()->removeChangeListener (this);
    }

    undoManagerReference.removeChangeListener (this);
    // No fade is left running on the overlay once the editor goes.
    overlayAnimator->cancel (bypassImage);
}

//==============================================================================
void DulpAudioProcessorEditor::init()
{
    jassert (!initialised);

    initPopups();
    initUI_pregen();
    initUI_gen();
    // The position is asked for only after the layout hooks have run, because each editor states
    // it beside its save dialog's place.
    savePresetDialog->overwriteLibraryTooltip.setTopLeftPosition (overwriteTooltipPosition());
    initHeader();
    // Forced, because globalBypassed starts false: with the enable on, an unforced call would
    // return early and leave the sprites unset.
    updateGlobalBypassState (true);
    initCreditScreen();
    initUI_postgen();

    // The flag array is sized before the relay is registered, so the relay's index check against
    // numParameters always covers the array.
    numParameters = processor.getParameters().size();
    parameterChanged = std::make_unique<std::atomic<bool>[]> ((size_t)numParameters);
    for (auto* parameter : processor.getParameters())
        parameter->addListener (&parameterRelay);
    SettingsFile::getInstance()->addChangeListener (this);
    // The baseline that changeListenerCallback compares against to detect a scale going down.
    uiScalePercent = SettingsFile::getInstance()->getIntValue (SettingsFile::uiScaleKey, SettingsFile::defaultUIScale);
    initialised = true;

    startTimer();
}

void DulpAudioProcessorEditor::initHeader()
{
    pluginLogoButton.onClick = [this] { creditScreen.setVisible (true); };
    undoButton.onClick = [this] { undoOrRedo (false); };
    redoButton.onClick = [this] { undoOrRedo (true); };

    // Sets the buttons from the undo history before listening for its later changes.
    refreshUndoButtons();
    undoManagerReference.addChangeListener (this);

    presetPrevButton.onClick = [this] { stepPreset (-1); };
    presetNextButton.onClick = [this] { stepPreset (1); };
    presetSaveButton.setSprites (saveButtonBaseRow);

    tooltipToggleButton.setClickingTogglesState (true);
    tooltipToggleButton.onStateChange = [this] { onTooltipToggleStateChanged(); };

    // Tooltips are on in the first editor ever opened, off in every later one; the switch itself is
    // not stored.
    auto& settings = *SettingsFile::getInstance();
    const bool firstRun = settings.getBoolValue (SettingsFile::firstRunKey, SettingsFile::defaultFirstRun);
    if (firstRun)
        settings.setValue (SettingsFile::firstRunKey, false);
    // The toggle notifies only when its state actually changes, so the explicit call below also
    // sets the sprites when the state stays off.
    tooltipToggleButton.setToggleState (firstRun, juce::sendNotificationSync);
    onTooltipToggleStateChanged();

    bypassButton.onClick = [this]
    {
        auto& enable = *processor.getGlobalEnable();
        // The gesture brackets the change so the host records one edit; the value flips between 0
        // and 1.
        enable.beginChangeGesture();
        enable.setValueNotifyingHost (isOn (enable) ? 0.0f : 1.0f);
        enable.endChangeGesture();
    };

    bypassButton.setVisible (true);
    addAndMakeVisible (bypassButton);
}

void DulpAudioProcessorEditor::refreshUndoButtons()
{
    auto* manager = undoManagerReference.getUndoManager();
    undoButton.setEnabled (manager != nullptr && manager->canUndo());
    // A disabled button shows the unlit row.
    undoButton.setSprites (undoButton.isEnabled() ? litRow : unlitRow);
    redoButton.setEnabled (manager != nullptr && manager->canRedo());
    redoButton.setSprites (redoButton.isEnabled() ? litRow : unlitRow);
}

void DulpAudioProcessorEditor::undoOrRedo (bool redo)
{
    auto* manager = undoManagerReference.getUndoManager();
    if (manager == nullptr)
        return;

    // A step that loads a preset whose file has gone throws once the manager has taken the step.
    try
    {
        if (redo)
            manager->redo();
        else
            manager->undo();
    }
    catch (const PresetException& failure)
    {
        EditorServices::showPresetError (failure);
    }
}

void DulpAudioProcessorEditor::stepPreset (int step)
{
    const auto presets = presetManager->getPresets();
    const auto current = presetManager->getCurrentPreset();

    const auto indexOf = [&presets] (int id)
    {
        for (int i = 0; i < presets.size(); ++i)
            if (presets.getReference (i).id == id)
                return i;
        return -1;
    };

    // While the preset that was current at a failed step is still current, the next step starts
    // from the failed preset. Example: presets A, B, C; at A, next fails to load B, so failedStep
    // is {B, A}; the next press starts from B and loads C.
    auto from = failedStep.fromPresetId == current.id ? indexOf (failedStep.presetId) : -1;
    // Cleared at once, so only the next step can use it.
    failedStep = {};
    if (from < 0)
        from = indexOf (current.id);

    int target = 0;
    if (from >= 0)
        target = ((from + step) % presets.size() + presets.size()) % presets.size();
    else
        std::cout << "Preset not found" << std::flush;

    if (presets.isEmpty())
        return;

    const auto entry = presets[target];
    // With one preset, or a step landing back on the current one, nothing loads.
    if (entry.id == current.id)
        return;

    auto* manager = undoManagerReference.getUndoManager();
    if (manager == nullptr)
        return;

    // A false return records the step so the next arrow press can move past the preset that
    // failed.
    if (!loadPresetAsUndoStep (*manager, "Load prev preset: " + entry.name, entry.id))
        failedStep = {entry.id, current.id};
}

void DulpAudioProcessorEditor::updateGlobalBypassState (bool force)
{
    const bool bypassed = !isOn (*processor.getGlobalEnable());
    // Unforced calls return when the state has not changed, so repeated enable notifications do no
    // work.
    if (!force && bypassed == globalBypassed)
        return;

    globalBypassed = bypassed;

    if (!bypassed)
    {
        // Leaving bypass hides the overlay at once, with any fade in progress stopped.
        overlayAnimator->cancel (bypassImage);
        bypassImage.setAlpha (0.0f);
        pluginLogoButton.setSprites (litRow);
        bypassButton.setSprites (unlitRow);
    }
    else
    {
        // The fade starts only when the overlay is not already fully shown, so a repeated bypass
        // does not restart it from zero.
        if (!(bypassImage.isVisible() && kwfx::approximatelyEqual (bypassImage.getAlpha(), 1.0f)))
        {
            bypassImage.setAlpha (0.0f);
            bypassImage.setVisible (true);
            overlayAnimator->animateAlpha (bypassImage, 1.0f, bypassFadeMs);
        }
        pluginLogoButton.setSprites (unlitRow);
        bypassButton.setSprites (litRow);
    }

    onGlobalBypassStateChanged (globalBypassed);
}

void DulpAudioProcessorEditor::onTooltipToggleStateChanged()
{
    const bool on = tooltipToggleButton.getToggleState();
    tooltipToggleButton.setSprites (on ? litRow : unlitRow);
    for (auto* tooltip : tooltips)
        tooltip->setEnabled (on);
}

void DulpAudioProcessorEditor::setupUndoManager()
{
    undoManagerReference.setUndoManager (new TargetedUndoManager (&processor), true);
}

//==============================================================================
void DulpAudioProcessorEditor::timerCallback()
{
    // Pending parameter changes go out before anything else on the tick.
    deliverPendingParameterChanges();

    // The browser closes a number of ticks after focus leaves: they come promptly while it is open.
    if (presetBrowser != nullptr && presetBrowser->isVisible())
        wantPromptRest();

    // A resting tick adds its whole period's worth of ticks, so releases stay about 2 s apart
    // whatever the tick rate.
    ticksSincePictureRelease += periodsPerTick();
    if (ticksSincePictureRelease >= ticksBetweenPictureReleases)
    {
        ticksSincePictureRelease = 0;
        if (auto* registry = GraphicsResource::getInstanceWithoutCreating())
            registry->releaseDensitiesNoLongerDrawn();

        // The glows let go of a scale's buffers as they draw at the next one.
        const auto shadowBytes = BlurredShadow::getBytesHeldByAll();
        // Memory is handed back when the glows hold fewer bytes than at the last release, or while
        // a scale-down still has releases owed.
        if (shadowBytes < shadowBytesAtLastRelease || releasesAfterScaleDown > 0)
            GraphicsResource::returnFreedMemoryToTheSystem();
        shadowBytesAtLastRelease = shadowBytes;
        releasesAfterScaleDown = juce::jmax (0, releasesAfterScaleDown - 1);
    }

    // Focus counts as inside while it is anywhere in the plug-in's own window: on the editor, within
    // it, or on the host wrapper around it, where the library puts it back when the window regains
    // the focus. Only another window (the host's own) taking it closes the browser.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && (focused == this || isParentOf (focused) || focused->isParentOf (this)))
    {
        ticksWithoutFocus = 0;
        return;
    }

    // The counter is compared before it increments, so the browser closes on the eleventh
    // focusless tick; the count keeps rising after that.
    if (ticksWithoutFocus++ >= ticksBeforeBrowserCloses && presetBrowser != nullptr && presetBrowser->isVisible())
        presetBrowser->setVisible (false);
}

DulpAudioProcessorEditor::ProcessorTimerJobs::ProcessorTimerJobs (DulpAudioProcessor& processorToCarry)
    : carried (processorToCarry)
{
    // The processor stops running its own timer jobs before this tick starts taking them over.
    carried.carryTimerJobs (true);
    startTimer();
}

DulpAudioProcessorEditor::ProcessorTimerJobs::~ProcessorTimerJobs()
{
    stopTimer();
    // Ticking stops before the jobs are handed back, so no tick runs them afterwards.
    carried.carryTimerJobs (false);
}

void DulpAudioProcessorEditor::ProcessorTimerJobs::timerCallback()
{
    carried.runCarriedTimerJobs();

    // Once the watchdog has counted a stall, further ticks change nothing until a block comes, so the
    // tick may rest slower: a block then waits at most one slow tick for the watchdog's period again,
    // which only ever sees a stall later, never early.
    if (carried.getStallCounter() < carried.getStallThreshold())
        wantPromptRest();
}

void DulpAudioProcessorEditor::parameterValueChanged (int parameterIndex, float)
{
    // Products override this for their own parameters; the base reacts only to the global enable.
    if (parameterIndex == globalEnableIndex)
        updateGlobalBypassState (false);
}

void DulpAudioProcessorEditor::ParameterRelay::parameterValueChanged (int parameterIndex, float)
{
    // Also drops every change that arrives before init() has sized the array, while numParameters
    // is still 0.
    if (!juce::isPositiveAndBelow (parameterIndex, owner.numParameters))
        return;

    owner.parameterChanged[(size_t)parameterIndex].store (true);
    owner.anyParameterChanged.store (true);

    // Changes from other threads wait for the tick.
    if (kwfx::isMessageThread())
        owner.deliverSoon();
}

void DulpAudioProcessorEditor::deliverPendingParameterChanges()
{
    // Clearing the summary flag first means a change raised during the loop below sets it again
    // and is delivered next time.
    if (!anyParameterChanged.exchange (false))
        return;

    noteChange();

    const auto& parameters = processor.getParameters();
    for (int i = 0; i < numParameters; ++i)
        if (parameterChanged[(size_t)i].exchange (false))
            parameterValueChanged (i, parameters[i]->getValue());
}

void DulpAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &undoManagerReference)
        refreshUndoButtons();
    else if (source == SettingsFile::getInstanceWithoutCreating())
    {
        updateUIScaleButtons();

        // A larger scale's drawing buffers are megabytes that glibc takes from the heap once its
        // mmap threshold has risen, and the heap keeps them resident when they are freed; at 2x,
        // where the pictures' density stays, no picture release gives them back. The next two
        // release periods do: the first may come before the first paint at the smaller scale.
        const int percent =
            SettingsFile::getInstance()->getIntValue (SettingsFile::uiScaleKey, SettingsFile::defaultUIScale);
        // Only a drop in scale owes releases; a percent of 0 or less is not taken as a scale.
        // Example: 150 to 100 sets two.
        if (percent > 0 && percent < uiScalePercent)
            releasesAfterScaleDown = 2;
        uiScalePercent = percent;
    }
}

void DulpAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The background image covers the editor, so the fill is needed only while it is hidden.
    if (backgroundImage.isVisible())
        return;

    // Each channel times 1 / 1.4, truncated, as the library's darker (0.4) computes it.
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId, false).darker (darkenBackgroundBy));
}

void DulpAudioProcessorEditor::mouseMove (const juce::MouseEvent&)
{
    // Makes the cursor follow each move over the editor.
    juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
}

//==============================================================================
void DulpAudioProcessorEditor::initPopups()
{
    presetBrowser = std::make_unique<PresetBrowser> (processor, &undoManagerReference);
    presetName.onClick = [this] (const juce::MouseEvent&) { showPresetBrowser(); };
    presetBrowser->onClickOutside = [this] { presetBrowser->setVisible (false); };

    savePresetDialog = std::make_unique<SavePresetDialog> (*presetManager);
    auto& dialog = *savePresetDialog;

    struct Child
    {
        const char* name;
        juce::Component& component;
        juce::Point<int> topLeft;
        juce::Component& parent;
    };
    // Each dialog part with the name it is given, its top-left in its parent, and the parent that
    // holds it.
    const Child children[] = {
        {"illegalCharacterError", dialog.illegalCharacterError, {19, 42}, dialog.contentPanel},
        {"nameTooLongError", dialog.nameTooLongError, {19, 42}, dialog.contentPanel},
        {"blankNameError", dialog.blankNameError, {19, 42}, dialog.contentPanel},
        {"cancelButton", dialog.cancelButton, {18, 138}, dialog.contentPanel},
        {"saveNewButton", dialog.saveNewButton, {151, 138}, dialog.contentPanel},
        {"overwriteButton", dialog.overwriteButton, {279, 138}, dialog.contentPanel},
        {"overwriteLibraryTooltip", dialog.overwriteLibraryTooltip, {}, dialog}, // placed once laid out
    };
    dialog.illegalCharacterError.setImageResourceName ("illegal-character-error");
    dialog.nameTooLongError.setImageResourceName ("name-too-long-error");
    dialog.blankNameError.setImageResourceName ("blank-name-error");
    dialog.cancelButton.setImageResourceName ("cancel-button");
    dialog.saveNewButton.setImageResourceName ("save-new-button");
    dialog.overwriteButton.setImageResourceName ("overwrite-button");
    dialog.overwriteLibraryTooltip.setImageResourceName ("overwrite-tooltip");

    for (const auto& child : children)
    {
        child.component.setName (child.name);
        child.component.setTopLeftPosition (child.topLeft);
        child.component.setVisible (true);
        child.parent.addAndMakeVisible (child.component);
    }

    presetSaveButton.onClick = [this] { openSaveDialog(); };
    deletePresetDialog = std::make_unique<DialogBox>();
    presetBrowser->onDeletePreset = [this] (int presetId) { askBeforeDeleting (presetId); };
}

void DulpAudioProcessorEditor::showPresetBrowser()
{
    // Centres the current preset's row in the list when it exists and shows. Example: view height
    // 300, row height 20, row at y 500: the view starts at 500 - 140 = 360, and the row sits at
    // 140 in it.
    if (auto* row = presetBrowser->findItem (presetManager->getCurrentPreset().id); row != nullptr && row->isVisible())
    {
        const int rowY = presetBrowser->listContent.getLocalPoint (row, juce::Point<int>()).y;
        presetBrowser->viewport.setViewPosition (0,
                                                 rowY - (presetBrowser->viewport.getHeight() - row->getHeight()) / 2);
    }

    presetBrowser->setVisible (true);
}

void DulpAudioProcessorEditor::openSaveDialog()
{
    const auto current = presetManager->getCurrentPreset();
    auto& dialog = *savePresetDialog;
    // A preset that is not a user preset is offered under a new name, for example "Warm" becomes
    // "Warm - User".
    dialog.nameEditor.setText (current.isUserPreset ? current.name : current.name + " - User", true);
    dialog.updateOverwriteButton();
    dialog.setVisible (true);
    dialog.overwriteLibraryTooltip.setVisible (false);
    // With the focus taken and the whole name selected, typing replaces the name.
    dialog.nameEditor.grabKeyboardFocus();
    dialog.nameEditor.selectAll();
}

void DulpAudioProcessorEditor::askBeforeDeleting (int presetId)
{
    const auto preset = presetManager->findPreset (presetId);
    auto& dialog = *deletePresetDialog;

    // The same dialog is reused, so the previous preset's buttons are removed before new ones are
    // added.
    for (auto* button : dialog.buttons)
        dialog.contentPanel.removeChildComponent (button);
    dialog.buttons.clear();

    dialog.title.setText ("Delete User Preset", juce::dontSendNotification);
    dialog.message.setText ("Are you sure you want to delete \"" + preset.name + "\"? This cannot be undone.", false);
    dialog.addButton ("cancel-button", [this] { deletePresetDialog->setVisible (false); });
    dialog.addButton ("delete-button", [this, presetId] { deletePreset (presetId); });
    dialog.setVisible (true);
}

void DulpAudioProcessorEditor::deletePreset (int presetId)
{
    // Only through the preset model, which deletes nothing but a user preset file in the user folder.
    const auto preset = presetManager->findPreset (presetId);
    // Nothing is deleted for an id of 0 or a built-in preset, but the dialog still closes.
    if (preset.id != 0 && !preset.isBuiltIn)
    {
        try
        {
            presetManager->deleteUserPreset (presetId);
        }
        catch (const PresetException& failure)
        {
            EditorServices::showPresetError (failure);
        }
    }

    deletePresetDialog->setVisible (false);
}

//==============================================================================
void DulpAudioProcessorEditor::initCreditScreen()
{
    creditScreen.setInterceptsMouseClicks (true, true);

    creditCloseButton.onClick = [this] { creditScreen.setVisible (false); };
    creditPdfButton.onClick = [this] { openUserGuide(); };
    creditUpdateButton.onClick = [this] { openAddress (UIUrls::updateUrl); };
    creditSupportButton.onClick = [this] { openAddress (UIUrls::supportUrl); };

    creditVersionLabel.setText (juce::String ("Version ") + productVersion, juce::dontSendNotification);
    creditVersionLabel.setFont (GraphicsResource::getInstance()
                                    ->getFont (GraphicsResource::Medium)
                                    .withPointHeight (versionFontHeight)
                                    .withExtraKerningFactor (versionKerning));
    creditVersionLabel.setColour (juce::Label::textColourId, juce::Colour (versionColour));
    creditVersionLabel.setJustificationType (juce::Justification::centredTop);

    for (size_t i = 0; i < uiScaleButtons.size(); ++i)
    {
        auto& button = uiScaleButtons[i];
        const int value = uiScaleValues[i];
        // The name carries the value, for example "uiscale_120", and updateUIScaleButtons finds
        // the selected button by it.
        button.setName (uiScaleNamePrefix + juce::String (value));
        button.insets = uiScaleInsets;
        // The bounds grow by 15 at top and bottom and 20 at the sides, so a button's area gets 40
        // wider and 30 taller.
        button.setBounds (uiScaleInsets.addedTo (button.getBounds()));
        // Only the setting is written; the settings change then reaches changeListenerCallback,
        // which updates the buttons.
        button.onClick = [value] { SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, value); };
    }

    updateUIScaleButtons();

    // The credit screen covers the whole editor and is added hidden, so only the logo button shows
    // it.
    creditScreen.setBounds (0, 0, getWidth(), getHeight());
    addChildComponent (creditScreen);
}

void DulpAudioProcessorEditor::updateUIScaleButtons()
{
    const int scale = SettingsFile::getInstance()->getIntValue (SettingsFile::uiScaleKey, SettingsFile::defaultUIScale);
    const auto selectedName = uiScaleNamePrefix + juce::String (scale);

    for (auto& button : uiScaleButtons)
    {
        // In the state numbering ControlLooks uses (8 on, 4 disabled, 2 pressed, 1 hovered),
        // states 0, 4, 8 and 12 are those neither pressed nor hovered. The selected scale shows
        // row 1 in them; the other states keep their rows.
        const int normalRow = button.getName() == selectedName ? 1 : 0;
        for (int index : {0, 4, 8, 12})
            button.sprites[(size_t)index] = {0, normalRow};
        button.repaint();
    }
}

void DulpAudioProcessorEditor::openUserGuide()
{
    const auto guide = UIUrls::getUserGuideFile();
    // A missing file, or a failure to open it, leads to a warning that shows the expected path.
    if (guide.exists() && EditorServices::get().openWithDefaultApplication (guide.getFullPathName()))
        return;

    EditorServices::get().showMessageBox (juce::MessageBoxIconType::WarningIcon, userGuideErrorTitle,
                                          guide.getFullPathName());
}

void DulpAudioProcessorEditor::openAddress (const juce::URL& address)
{
    EditorServices::get().openWithDefaultApplication (address.toString (true));
}
