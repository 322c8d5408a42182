/*
 * Lays out the shared rows of a single-module editor from the product's frame table and optional
 * mode panel, and applies the bypass looks that products register. initUI_gen is one pass: it asks
 * layOutOwn for the frame part first, so that useFrame has set sharedFrame before anything is
 * read. It then interleaves the shared rows with the product's own parts, so each row lands at its
 * place in the stacking order. disableWhileBypassed fills bypassLooks, which showBypassLooks walks
 * on each bypass change.
 */
#include "products/single/IndividualPluginEditor.h"

#include "editor/EditorLayout.h"

// Keeps the 1x size so that the background, the credit screen and the version line can span the
// whole editor.
IndividualEditorLayout::IndividualEditorLayout (DulpAudioProcessor& processorToEdit, int width, int height)
    : DulpAudioProcessorEditor (processorToEdit, width, height), baseWidth (width), baseHeight (height)
{
}

// Stores pointers, not copies, so the frame and panel tables must outlive the editor, as
// namespace-scope constants do.
void IndividualEditorLayout::useFrame (const SingleEditorFrame& frame, const SingleEditorModePanel* panel)
{
    sharedFrame = &frame;
    modePanel = panel;
}

// With no frame, this asserts in debug builds and returns (0, 0).
juce::Point<int> IndividualEditorLayout::overwriteTooltipPosition() const
{
    // An editor without a table lays out everything itself, this too.
    if (sharedFrame == nullptr)
    {
        jassertfalse;
        return {};
    }
    const auto& tip = sharedFrame->header.overwriteTip;
    return {tip.x, tip.y};
}

// A braced list given without columns resolves to this overload, even for sliders. Such a control
// only has its enabled state toggled; its zero columns are never read, because showBypassLooks
// skips entries with a null sheet.
void IndividualEditorLayout::disableWhileBypassed (std::initializer_list<juce::Component*> controls)
{
    for (auto* control : controls)
        bypassLooks.push_back ({control, nullptr, 0, 0});
}

// Each slider is registered as both the control and the sheet. A single int converts to
// SheetColumns, so passing 0 means column 0 when idle, hovered and pressed. A slider listed twice
// is set twice.
void IndividualEditorLayout::disableWhileBypassed (std::initializer_list<SpriteSlider*> sheets, SheetColumns active,
                                                   int bypassed)
{
    for (auto* sheet : sheets)
        bypassLooks.push_back ({sheet, sheet, active, bypassed});
}

// Example: the Sat saturation slider, registered with active 0 and bypassed 1, gets columns 1,1,1
// while bypassed and 0,0,0 otherwise.
void IndividualEditorLayout::showBypassLooks (bool bypassed)
{
    for (const auto& look : bypassLooks)
    {
        // The enabled state is set for every entry, with or without a sheet, before the sheet
        // check.
        look.control->setEnabled (!bypassed);
        if (look.sheet == nullptr)
            continue;
        if (bypassed)
            look.sheet->setStates (look.bypassed, look.bypassed, look.bypassed);
        else
            look.sheet->setStates (look.active.idle, look.active.hovered, look.active.pressed);
    }
}

void IndividualEditorLayout::initUI_gen()
{
    // This must come first: the frame part calls useFrame, and every read of sharedFrame below
    // depends on it.
    layOutOwn (Part::frame);
    jassert (sharedFrame != nullptr);
    auto& editor = *static_cast<juce::Component*> (this);
    // Rows given editor as their parent become children of the editor; rows given credit become
    // children of the credit screen.
    auto& credit = creditScreen;
    const auto& header = sharedFrame->header;
    const auto& trims = sharedFrame->trims;
    const auto& links = sharedFrame->credit;
    // Picture names derive from the frame's word; for example, "sat" gives "sat-background",
    // "plugin-logo-sat" and "ind-sat-bypass-overlay".
    const juce::String word (sharedFrame->word);
    const auto background = word + "-background", creditBackground = word + "-credit-screen",
               logo = "plugin-logo-" + word, overlay = "ind-" + word + "-bypass-overlay", glare = word + "-glare";

    // Both backgrounds fill the whole 1x area, from (0, 0) to baseWidth by baseHeight, and are
    // placed first so they sit lowest.
    EditorLayout::apply ({
        {"backgroundImage", backgroundImage, background.toRawUTF8(), 0, 0, baseWidth, baseHeight, editor},
        {"creditScreenBackground", creditScreenBackground, creditBackground.toRawUTF8(), 0, 0, baseWidth, baseHeight,
         credit},
    });

    // The glow is placed before the product's behind-header rows and the logo, so it lies beneath
    // them. It is skipped when there is no panel table or when moduleDisplay stayed null because
    // the processor has no modeManager.
    if (modePanel != nullptr && moduleDisplay != nullptr)
    {
        const auto& glow = modePanel->glowBox;
        EditorLayout::apply ({{"moduleDisplay->glow", moduleDisplay->glow, modePanel->glow, glow.x, glow.y, glow.width,
                               glow.height, editor}});
    }

    layOutOwn (Part::behindHeader);

    // The trims' fields stand under their knobs; each stereo pair of bars stands level with its knob.
    constexpr int logoX = 10, logoY = 11, logoHeight = 45, fieldDx = -6, fieldDy = 23, leftBarDy = 6, rightBarDy = 14,
                  barWidth = 171, barHeight = 3;
    // Worked with WideEditor's trims: y 314 puts the fields at 337 and the left and right bars at
    // 320 and 328, and the input field's x is 258 − 6 = 252.
    EditorLayout::apply ({
        {"pluginLogoButton", pluginLogoButton, logo.toRawUTF8(), logoX, logoY, sharedFrame->logoWidth, logoHeight,
         editor},
        {"undoButton", undoButton, "undo-button", header.undoX, 13, 41, 40, editor},
        {"redoButton", redoButton, "redo-button", header.redoX, 13, 41, 40, editor},
        {"presetName", presetName, nullptr, header.presetNameX, 12, 205, 42, editor},
        {"presetPrevButton", presetPrevButton, "prev-preset-button", header.presetPrevX, 12, 43, 42, editor},
        {"presetNextButton", presetNextButton, "next-preset-button", header.presetNextX, 12, 42, 42, editor},
        {"presetSaveButton", presetSaveButton, "save-button", header.presetSaveX, 13, 40, 40, editor},
        {"tooltipToggleButton", tooltipToggleButton, "tooltip-button", header.tooltipToggleX, 13, 40, 40, editor},
        {"bypassButton", bypassButton, "bypass-button", header.bypassX, 13, 82, 40, editor},
        {"inputKnob", inputKnob, "trim", trims.inputKnobX, trims.y, 21, 21, editor},
        {"outputKnob", outputKnob, "trim", trims.outputKnobX, trims.y, 21, 21, editor},
        {"inputGainEditor", inputGainEditor, nullptr, trims.inputKnobX + fieldDx, trims.y + fieldDy, 31, 20, editor},
        {"outputGainEditor", outputGainEditor, nullptr, trims.outputKnobX + fieldDx, trims.y + fieldDy, 31, 20, editor},
        {"inputMeter[0]", inputMeter[0], nullptr, trims.inputMeterX, trims.y + leftBarDy, barWidth, barHeight, editor},
        {"inputMeter[1]", inputMeter[1], nullptr, trims.inputMeterX, trims.y + rightBarDy, barWidth, barHeight, editor},
        {"outputMeter[0]", outputMeter[0], nullptr, trims.outputMeterX, trims.y + leftBarDy, barWidth, barHeight,
         editor},
        {"outputMeter[1]", outputMeter[1], nullptr, trims.outputMeterX, trims.y + rightBarDy, barWidth, barHeight,
         editor},
    });

    // The mode panel comes after the trims and before the product's controls, which is the order
    // Part documents.
    if (modePanel != nullptr && moduleDisplay != nullptr)
        layOutModePanel();

    layOutOwn (Part::controls);

    // The credit rows, bypass overlay and glare follow the product's controls, so the overlay and
    // glare stack above them.
    const auto& scale = links.uiScaleX;
    const auto& over = sharedFrame->bypassOverlay;
    const auto& shine = sharedFrame->glare;
    EditorLayout::apply ({
        {"creditPdfButton", creditPdfButton, "ind-pdf-button", links.pdfX, links.linkY, 80, 45, credit},
        {"creditUpdateButton", creditUpdateButton, "ind-update-button", links.updateX, links.linkY, 79, 61, credit},
        {"creditSupportButton", creditSupportButton, "ind-support-button", links.supportX, links.linkY, 60, 46, credit},
        {"creditVersionLabel", creditVersionLabel, nullptr, 0, links.versionY, baseWidth, 32, credit},
        {"uiScaleButtons[0]", uiScaleButtons[0], "gui-size-xs", scale[0], 25, 13, 16, credit},
        {"uiScaleButtons[1]", uiScaleButtons[1], "gui-size-s", scale[1], 25, 7, 16, credit},
        {"uiScaleButtons[2]", uiScaleButtons[2], "gui-size-default", scale[2], 25, 44, 16, credit},
        {"uiScaleButtons[3]", uiScaleButtons[3], "gui-size-l", scale[3], 25, 6, 16, credit},
        {"uiScaleButtons[4]", uiScaleButtons[4], "gui-size-xl", scale[4], 25, 12, 16, credit},
        {"creditCloseButton", creditCloseButton, "close-button", 24, 25, 17, 17, credit},
        {"bypassImage", bypassImage, overlay.toRawUTF8(), over.x, over.y, over.width, over.height, editor},
        {"glareImage", glareImage, glare.toRawUTF8(), shine.x, shine.y, shine.width, shine.height, editor},
    });

    // Value bubbles are placed before any tooltip, as Part requires.
    layOutOwn (Part::bubbles);

    // Every header tooltip hangs at the same y. A tooltip can cover several components, such as
    // one preset tip for the previous and next buttons and the name.
    constexpr int headerTipY = 53;
    addTooltip ("tooltip-bypass", header.bypassTipX, headerTipY, bypassButton);
    addTooltip ("tooltip-preset", header.presetTipX, headerTipY, presetPrevButton, presetNextButton, presetName);
    addTooltip ("tooltip-toggle", header.toggleTipX, headerTipY, tooltipToggleButton);
    addTooltip ("tooltip-save-new", header.saveTipX, headerTipY, presetSaveButton);
    addTooltip ("tooltip-history", header.historyTipX, headerTipY, undoButton, redoButton);
    addTooltip (trims.inputTip, trims.inputTipX, trims.inputTipY, inputKnob, inputGainEditor);
    addTooltip (trims.outputTip, trims.outputTipX, trims.outputTipY, outputKnob, outputGainEditor);

    layOutOwn (Part::tooltips);

    // The popups go last so they stack above everything. They are dereferenced here, so
    // presetBrowser and both dialogs must already exist.
    constexpr int popUpY = 59;
    EditorLayout::apply (editor,
                         {
                             {"presetBrowser", *presetBrowser, {header.presetPanelX, popUpY, 289, 293}},
                             {"deletePresetDialog", *deletePresetDialog, {header.presetPanelX, popUpY, 289, 144}},
                             {"savePresetDialog", *savePresetDialog, {header.saveDialogX, popUpY, 418, 200}},
                         });
}

// Picture names are numbered from 01: with the prefix "ind-sat-icon-", the icon at index 2 gets
// "ind-sat-icon-03".
void IndividualEditorLayout::layOutModePanel()
{
    auto& editor = *static_cast<juce::Component*> (this);
    auto& display = *moduleDisplay;
    // Wraps a single EditorLayout row; every panel item is parented to the editor.
    const auto place = [&editor] (const juce::String& name, juce::Component& component, const juce::String& picture,
                                  const SingleEditorFrame::Box& box)
    {
        EditorLayout::apply (
            {{name.toRawUTF8(), component, picture.toRawUTF8(), box.x, box.y, box.width, box.height, editor}});
    };
    // Only the first selector is placed here; the panel spaces the others.
    const auto placeSelector = [&]
    { place ("moduleDisplay->modeSelectors[0]", *display.modeSelectors[0], "mode-selector", modePanel->selector); };
    const auto placeEach = [&] (const char* member, juce::OwnedArray<SpriteComponent>& sprites, const char* prefix,
                                const SingleEditorFrame::Box& box)
    {
        // The count comes from the display's own arrays, and every icon or label shares one box,
        // so they stack on top of each other.
        for (int index = 0; index < sprites.size(); ++index)
            place ("moduleDisplay->" + juce::String (member) + "[" + juce::String (index) + "]", *sprites[index],
                   prefix + juce::String (index + 1).paddedLeft ('0', 2), box);
    };

    place ("moduleDisplay->prevModeButton", display.prevModeButton, modePanel->prevPicture, modePanel->prev);
    place ("moduleDisplay->nextModeButton", display.nextModeButton, modePanel->nextPicture, modePanel->next);
    // With selectorInFront false, the selector goes behind the icons; with it true, the selector
    // is placed after the names and stands in front of them.
    if (!modePanel->selectorInFront)
        placeSelector();
    placeEach ("modeIcons", display.modeIcons, modePanel->iconPrefix, modePanel->icon);
    placeEach ("modeLabels", display.modeLabels, modePanel->labelPrefix, modePanel->label);
    if (modePanel->selectorInFront)
        placeSelector();
}
