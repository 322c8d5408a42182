/*
 * Describes each single-module product as one row of a table, so that the shared product tests are
 * written once and run for every product. Each row is a specialisation ProductRow<its processor>
 * that derives from RowOf, which fixes the processor, editor and scene types and supplies
 * do-nothing defaults. A row replaces a default by declaring a static member of the same name, and
 * shared code gets the row's version by calling Row::member on the row type it was given. Rows
 * hold no state: every member is static, and Row{} only carries the type. The templates at the end
 * filter rows by what they declare into gtest type lists, or register one runtime test per
 * product.
 */
#pragma once

// The single-module products (SingleProducts.h) as rows of one table: each row, ProductRow<its
// processor>, gives what only its product has (its editor's controls bound to parameters, bars, meter
// nodes, bypassed looks, tooltips, bubbles and pop-up panels; its host parameters, catalogue, graph
// and sound), so that a behaviour every product shares is written once and run for each product.

#include "KorvoCompAssets.h"
#include "KorvoMaxAssets.h"
#include "KorvoModAssets.h"
#include "KorvoSatAssets.h"
#include "KorvoToneAssets.h"
#include "KorvoTransientAssets.h"
#include "products/EditorInspection.h"
#include "products/HostParameterRows.h"
#include "products/SingleModuleGraphRow.h"
#include "products/SingleModuleSoundRow.h"
#include "products/SingleProducts.h"
#include "products/comp/CompEditorScene.h"
#include "products/comp/CompTestSupport.h"
#include "products/max/MaxEditorScene.h"
#include "products/max/MaxTestSupport.h"
#include "products/mod/ModEditorScene.h"
#include "products/mod/ModTestSupport.h"
#include "products/sat/SatEditorScene.h"
#include "products/sat/SatTestSupport.h"
#include "products/tone/ToneEditorScene.h"
#include "products/tone/ToneTestSupport.h"
#include "products/transient/TransientEditorScene.h"
#include "products/transient/TransientTestSupport.h"
#include "resources/SingleProductPictures.h"
#include "support/BackgroundDocumentCheck.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace testing_support
{
/** A control bound to a host parameter, as it stands after the message thread caught up. */
struct BoundControl
{
    // Points into the editor and does not own the control, so a list of these is only usable while
    // that editor is open.
    juce::Component* control;
    // Copied from the control when bound() runs, so a later rename of the control does not show
    // here.
    juce::String name;
    // The slider's value at the moment bound() ran, a snapshot rather than a live read. Calling
    // bound() before queued messages are delivered would record the value from before the host's
    // change.
    double shown;
    // The host parameter the control is said to follow, kept beside shown so that the two can be
    // compared.
    juce::AudioProcessorParameter* parameter;
};

// Takes the name and the value from the slider at the time of the call, not when the row is read
// later. Every boundControls in this table builds its list through this.
inline BoundControl bound (juce::Slider& control, juce::AudioProcessorParameter* parameter)
{
    return {&control, control.getName(), control.getValue(), parameter};
}

/** A control's value bubble: where the layout puts it, its picture and the parameter it shows. */
struct ValueBubbleRow
{
    // The owning control's member name as written, for example "compAmountKnob", a label for the
    // bubble this row describes.
    juce::String owner;
    // The bubble component itself, reached through the control's valueEditor with .get(), so the
    // control keeps ownership of it.
    ValueEditor* bubble;
    // The parameter whose value the bubble displays.
    juce::RangedAudioParameter* parameter;
    // The catalogue picture the bubble draws: "value-editor" for most, "value-editor-flip" for
    // Sat's character fader and "value-editor-large" for Tone's two filter faders.
    const char* image;
    // Where the layout puts the bubble, in editor coordinates. Its width and height match the
    // picture, for example 51 x 32 for "value-editor" and 63 x 32 for the large one.
    juce::Rectangle<int> bounds;
};

/** A control and the rows of its value bubble that lie over it (none: the bubble hangs elsewhere, as
    Sat's flipped one under its fader), reaching down over its top edge or, on a strip, inside it. */
struct BubbleReach
{
    // A reference into the editor, so a BubbleReach cannot outlive the editor it was built from.
    DulpSlider& control;
    // How many rows of the bubble overlap the control; 0 means the bubble sits clear of it, as
    // Sat's character fader's does.
    int rowsOverTheControl;
    // Defaults to true. Only Tone's two filter faders set it to false, where the bubble's rows lie
    // inside the strip rather than over its top edge.
    bool overTheTopEdge = true;
};

/** A meter group's bar rectangles as its editor's table gives them, in bar order (a row with a meter
    group gives them as `meterBars`, and the group as `meterGroup`). */
using Bars = std::vector<juce::Rectangle<int>>;

/** What a product's catalogue holds besides what its descriptor gives (its look-up, sprite table and
    size): its pictures, how many have a row in the sprite table and how many are Korvo Pro's files; the
    documents it copies from Korvo Pro; the tag of each document (by its name's start) and their
    number; the look-up of a document's file name, one of its documents by resource and file name,
    and other products' names that find nothing. */
struct CatalogueRow
{
    // A function rather than a list: each row passes its own cataloguePictures, so the pictures
    // are built only when a check asks for them.
    std::vector<CataloguePicture> (*pictures)();
    // How many pictures the catalogue holds in all, the shared runs included, for example 65 for
    // Comp and 51 for Transient.
    size_t numPictures;
    // How many of those pictures have a row in the sprite table.
    long spriteRows;
    // How many of the pictures are the multi-module product's own files.
    int sharedPictures;
    // Pairs of (this product's document name, the multi-module product's document it is copied
    // from), as modeDocuments builds them.
    std::vector<std::pair<juce::String, juce::String>> copiedDocuments; // its name, Korvo Pro's
    // Document-name starts with their tags. Every row lists its "_Global" start before its shorter
    // product start, because the "_Global" names also begin with the shorter one.
    std::vector<ExpectedDocumentTag> documentTags;
    // How many documents the catalogue holds.
    int documents;
    // The generated assets' look-up from a resource name to the file name it came from.
    const char* (*originalFilename) (const char*);
    // One document as (resource name, file name). In every row the resource name is the file name
    // with its dot replaced by an underscore, for example "KorvoComp_OptoX_xml" for
    // "KorvoComp_OptoX.xml".
    std::pair<const char*, const char*> ownDocument;
    // Resource names belonging to other products, which this product's look-up must not find.
    std::vector<const char*> foreign;
};

/** The start-up document and the background presets `modes` a product copies from Korvo Pro's under its
    own names: <product>_<mode> from <proPrefix><mode>. */
inline std::vector<std::pair<juce::String, juce::String>> modeDocuments (const char* product, const char* proPrefix,
                                                                         std::initializer_list<const char*> modes)
{
    // Builds the pairs in the order of `modes`, then appends the start-up document last. For
    // example, product "X", prefix "Y_" and modes {"A", "B"} give (X_A, Y_A), (X_B, Y_B) and then
    // (X_Global_onLoad, the fixed onLoad source). The empty mode list that Comp and Transient pass
    // leaves only that last pair.
    std::vector<std::pair<juce::String, juce::String>> documents;
    for (const auto* mode : modes)
        documents.emplace_back (juce::String (product) + "_" + mode, juce::String (proPrefix) + mode);
    // The start-up document always comes from the same fixed source, whatever proPrefix is.
    documents.emplace_back (juce::String (product) + "_Global_onLoad", "KorvoPro_Global_onLoad");
    return documents;
}

/** The three pop-ups' panels, in the order the editors add them. */
struct PopUpPanels
{
    // Each rectangle is (x, y, width, height) in editor coordinates, as juce::Rectangle<int> takes
    // them.
    juce::Rectangle<int> browser, deleteDialog, saveDialog;
};

// At 900 px the browser and the delete dialog share x 367, y 59 and width 289, and differ only in
// height (293 against 144). The save dialog is wider, at 418, and starts 64 px further left.
inline const PopUpPanels panelsAt900{{367, 59, 289, 293}, {367, 59, 289, 144}, {303, 59, 418, 200}};
// The same three panels for the 789-px editors. Every panel sits 52 px left of its place in
// panelsAt900 (367 to 315, 303 to 251), with the same y and the same sizes.
inline const PopUpPanels panelsAt789{{315, 59, 289, 293}, {315, 59, 289, 144}, {251, 59, 418, 200}};

/** Plays a single-module product: blocks of a stereo signal whose sample s of block b the function gives. */
template <typename Processor>
void playSignal (Processor& processor, int blocks, const std::function<float (int channel, int block, int s)>& signal)
{
    // Fixed at 512 here, whatever a scene's block size is, so the s passed to the signal always
    // runs from 0 to 511.
    constexpr int blockSize = 512;
    // One buffer serves every block. processBlock works in place, so each block must be refilled
    // in full before it is played, which the loops below do.
    juce::AudioBuffer<float> buffer (2, blockSize);
    // Stays empty: the products are played with audio only.
    juce::MidiBuffer midi;
    for (int block = 0; block < blocks; ++block)
    {
        // Channel 0's whole block is filled before channel 1's, so any state the signal function
        // keeps advances in that order.
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < blockSize; ++s)
                buffer.setSample (ch, s, signal (ch, block, s));
        // Calls processBlock directly, once per block, with no host in between.
        processor.processBlock (buffer, midi);
    }
}

/** A product's row: ProductRow<its processor class> derives from RowOf and gives what only its product
    has. */
template <typename Processor> struct ProductRow;

/** A row's product and editor, and what a row gives when its product adds nothing to a shared check. */
template <typename P, typename E, const GraphicsResource::SpriteSheetRow* (*spriteSheets)()> struct RowOf
{
    using Processor = P;
    using Editor = E;
    // A scene that opens a different editor type over the same processor and sprite sheets. Scene
    // is this alias with the row's own editor.
    template <typename OpenedEditor = E> using SceneWith = SingleEditorScene<P, OpenedEditor, spriteSheets>;
    using Scene = SceneWith<>;

    // The normalised values the shared automation checks step through. A row replaces them by
    // declaring its own static automationValues, as Comp does. Static members are not virtual, so
    // which list is used depends on which Row the shared template names.
    static std::vector<float> automationValues() { return {0.25f, 0.75f, 0.4f}; }
    // By default nothing is checked after automation: the returned function can be called but does
    // no work.
    template <typename Scene> static std::function<void()> watchAutomation (Scene&)
    {
        return [] {};
    }
    // Hooks that each default to doing nothing, so a row declares only the ones it needs:
    // Transient's whileOpen and afterSnapshot, Max's beforeBypassHistory and Sat's
    // beforeValueBubbles.
    template <typename Scene> static void whileOpen (Scene&) {}
    template <typename Scene> static void beforeBypassHistory (Scene&) {}
    template <typename Scene> static void beforeValueBubbles (Scene&) {}
    // Defaults to no bars of the product's own. Mod, Tone and Transient keep this default.
    template <typename Editor> static std::vector<juce::Component*> ownBars (Editor&) { return {}; }
    template <typename Editor> static void afterSnapshot (Editor&) {}
    // Components allowed to go without a tooltip. The default list is empty; Comp and Mod name
    // theirs.
    template <typename Editor> static std::vector<juce::Component*> withoutTooltip (Editor&) { return {}; }
    // Knobs checked with the one-column looks. Max, Sat and Tone keep the empty default.
    template <typename Editor> static std::vector<SpriteSlider*> oneColumnKnobs (Editor&) { return {}; }
};

// Copies the mode display's selectors into a list of plain Component pointers, the form a tooltip
// row's component list takes. Every row with modes uses it for its mode-select tooltip. The
// editor's moduleDisplay is dereferenced, so it must exist.
template <typename Editor> std::vector<juce::Component*> modeSelectorsOf (Editor& e)
{
    std::vector<juce::Component*> selectors;
    for (auto* selector : e.moduleDisplay->modeSelectors)
        selectors.push_back (selector);
    return selectors;
}

/** The tooltips over the preset bar and the trims, which every 900-wide editor places alike. */
template <typename Editor> std::vector<TooltipRow> headerTooltipsAt900 (Editor& e, int outputX)
{
    // Each row is (picture, x, y, width, height, components), and width and height match the
    // picture's catalogue size: Comp's own "tooltip-comp-amount" row gives 217 x 78, as its
    // catalogue does. Only the output tooltip's x varies between the 900-wide editors: 628 for
    // Comp, Mod and Sat, 504 for Max. Tone and Transient write their header rows out in full.
    return {
        {"tooltip-bypass", 668, 53, 222, 81, {&e.bypassButton}},
        {"tooltip-preset", 382, 53, 284, 117, {&e.presetPrevButton, &e.presetNextButton, &e.presetName}},
        {"tooltip-toggle", 590, 53, 280, 100, {&e.tooltipToggleButton}},
        {"tooltip-save-new", 582, 53, 257, 81, {&e.presetSaveButton}},
        {"tooltip-history", 182, 53, 224, 81, {&e.undoButton, &e.redoButton}},
        {"tooltip-input", 245, 221, 357, 82, {&e.inputKnob, &e.inputGainEditor}},
        {"tooltip-output", outputX, 221, 268, 82, {&e.outputKnob, &e.outputGainEditor}},
    };
}

// Takes the rows by value and appends `more` after them, so the header rows come first and a row's
// own tooltips follow in the order written.
inline std::vector<TooltipRow> withRows (std::vector<TooltipRow> rows, std::initializer_list<TooltipRow> more)
{
    rows.insert (rows.end(), more);
    return rows;
}

/** The looks of a module control that keeps one column for every mouse state: the bypassed one
    while bypassed, the first otherwise. */
inline void expectOneColumnLooks (SpriteSlider& control, bool bypassed, const std::string& why)
{
    // Column 1 is the bypassed look and column 0 the normal one. The three mouse states must all
    // name that same column, so hovering over or pressing a control changes nothing on screen
    // whether it is bypassed or live.
    const int column = bypassed ? 1 : 0;
    const auto name = control.getName().toStdString();
    // A bypassed control must also be disabled, so it takes no input.
    EXPECT_EQ (control.isEnabled(), !bypassed) << name << ": " << why;
    EXPECT_EQ (control.normalState, column) << name << ": " << why;
    EXPECT_EQ (control.overState, column) << name << " looks the same hovered: " << why;
    EXPECT_EQ (control.downState, column) << name << " looks the same pressed: " << why;
    // Checks the column currently in use as well as the column set for each state.
    EXPECT_EQ (control.spriteColumn, column) << name << ": " << why;
}

/** The trims' enabled state and column, and the fields' enabled state. */
template <typename Editor> void expectTrimsEnabled (Editor& editor, bool bypassed, const std::string& why)
{
    // The trim knobs use column 3 when bypassed and column 0 otherwise, unlike the module
    // controls' column 1. The numeric fields beside the trims have no sprite, so only whether they
    // are enabled is checked.
    for (auto* knob : {&editor.inputKnob, &editor.outputKnob})
    {
        EXPECT_EQ (knob->isEnabled(), !bypassed) << knob->getName() << ": " << why;
        EXPECT_EQ (knob->spriteColumn, bypassed ? 3 : 0) << knob->getName() << ": " << why;
    }
    for (auto* field : {&editor.inputGainEditor, &editor.outputGainEditor})
        EXPECT_EQ (field->isEnabled(), !bypassed) << field->getName() << ": " << why;
}

/** A fader as the post-layout steps leave it: where its thumb travels, the thumb's size, whether only
    the thumb takes presses and whether its sheet runs backwards. */
struct FaderRow
{
    // A reference into the editor, as with BubbleReach.
    SpriteLinearSlider& fader;
    // The thumb's travel from railStart to railEnd, and the thumb's size, in pixels as the fader
    // holds them after layout.
    int railStart, railEnd, thumbWidth, thumbHeight;
    // thumbOnly means only presses on the thumb count; reversed means the fader's sheet runs
    // backwards.
    bool thumbOnly, reversed;
};

// Taking a reference to an array of N rows lets a caller pass a braced array literal. Every field
// of every row is compared, with the fader's name on each failure.
template <size_t N> void expectFaderRows (const FaderRow (&rows)[N])
{
    for (const auto& row : rows)
    {
        const auto name = row.fader.getName().toStdString();
        EXPECT_EQ (row.fader.railStart, row.railStart) << name;
        EXPECT_EQ (row.fader.railEnd, row.railEnd) << name;
        EXPECT_EQ (row.fader.thumbWidth, row.thumbWidth) << name;
        EXPECT_EQ (row.fader.thumbHeight, row.thumbHeight) << name;
        EXPECT_EQ (row.fader.thumbOnlyHitTest, row.thumbOnly) << name;
        EXPECT_EQ (row.fader.reversed, row.reversed) << name;
    }
}

/** A vertical fader's thumb centre at the top, the middle and the bottom of its travel, which the
    mouse covers one to one. */
inline void expectThumbTravel (SpriteLinearSlider& fader, float centreX, float centreAtTop, float centreAtBottom)
{
    const auto name = fader.getName().toStdString();
    // Value 1 is the top of a vertical fader and 0 the bottom. With a top of 100 and a bottom of
    // 200, the expected centres are 100 at 1.0, 150 at 0.5 and 200 at 0.0.
    for (const double value : {1.0, 0.5, 0.0})
    {
        // dontSendNotification moves the thumb without telling the slider's listeners, so nothing
        // attached to the fader hears the change.
        fader.setValue (value, juce::dontSendNotification);
        const auto thumb = fader.getThumbBounds();
        // EXPECT_FLOAT_EQ allows only a few units in the last place, so the layout must land
        // exactly on the interpolated centre, not merely within a pixel of it.
        EXPECT_FLOAT_EQ (thumb.getCentreY(), centreAtTop + (centreAtBottom - centreAtTop) * (float)(1.0 - value))
            << name << " at " << value;
        // The thumb stays on one vertical line: its centre x is the same at every value.
        EXPECT_FLOAT_EQ (thumb.getCentreX(), centreX) << name << " at " << value;
    }
    // Drag sensitivity is the length in pixels that covers the whole range. Setting it to the
    // travel (200 - 100 = 100 in the example) makes a 1-pixel drag move the thumb 1 pixel. The
    // cast truncates a fractional travel.
    EXPECT_EQ (fader.getMouseDragSensitivity(), (int)(centreAtBottom - centreAtTop))
        << name << ": the mouse moves the thumb one to one";
}

// Korvo Comp -------------------------------------------------------------------------------------

template <> struct ProductRow<CompProcessor> : RowOf<CompProcessor, CompEditor, getKorvoCompSpriteSheets>
{
    // The row's short name. SingleModuleProductNames builds typed-test names from it,
    // everyProductsPictureWord lists it, and the product's own pictures begin with it
    // (comp-background, comp-glare).
    static constexpr const char* name = "comp";
    // modes above 0 puts this row in SingleModuleProductsWithModes; the six matches the six
    // dyn-icon and six dyn-mode pictures below.
    static constexpr int width = 900, height = 400, modes = 6;
    // The read-out's text colour while bypassed, in ARGB, which expectBypassLooks compares with
    // the colour of the read-out's current state.
    static constexpr juce::uint32 disabledReadOut = 0x806e767e;

    // The first mode selector's picture once the editor spreads them.
    static constexpr juce::Point<int> firstSelector{363, 261};

    /** The parameters a user moves quickly. */
    static std::vector<const char*> burstIDs()
    {
        // The burst test takes these by index modulo the list's size, so with four IDs the forty
        // audio-thread changes move each one ten times. The list must not be empty, since the
        // modulo divides by its size.
        return {"paramComp", "paramSidechainAmount", "paramCompColor", "paramDynMode"};
    }

    /** The host's parameters in their order, with their ranges, defaults and texts. */
    // Six modes at mid-travel give 2.5, which JUCE rounds to index 2.
    static std::vector<HostParameterRow> hostParameters()
    {
        // The shell's rows come first, then the mode at host index 3, then the compressor's rows
        // placed from index 4.
        return joined ({shellRows(),
                        {{3, "paramDynMode", "Mode", 0, 5, 0, "Opto X", "FET", "Satin", 0, ""}},
                        placed (4, 0, compressorRows())});
    }

    /** Its catalogue's pictures as the catalogue describes them: its own around the runs every product
        carries alike. */
    static std::vector<CataloguePicture> cataloguePictures()
    {
        // Each picture is (name, width, height, columns, rows, ...), and a sheet's frame is
        // width/columns by height/rows. For example, "knob" at 320 x 20480 in 2 x 128 gives 160 x
        // 160 frames, the size graphRow lists for it. Pictures drawn whole carry 0 columns and 0
        // rows. The shared runs (preset bar, dialogs, saving, header and trim tooltips) sit
        // between the product's own groups, in this order.
        return joined ({{
                            {"comp-background", 900, 400, 1, 1, false},
                            {"comp-credit-screen", 900, 400, 1, 1, false},
                            {"dyn-glow", 147, 139, 1, 1, false},
                            {"plugin-logo-comp", 179, 270, 1, 6, false},
                        },
                        presetBarPictures(),
                        {
                            {"ind-prev-mode", 9, 54, 1, 3, false},
                            {"ind-next-mode", 9, 54, 1, 3, false},
                            {"mode-selector", 4, 24, 1, 6, true},
                            {"ind-dyn-icon-01", 110, 220, 1, 2, false},
                            {"ind-dyn-icon-02", 110, 220, 1, 2, false},
                            {"ind-dyn-icon-03", 110, 220, 1, 2, false},
                            {"ind-dyn-icon-04", 110, 220, 1, 2, false},
                            {"ind-dyn-icon-05", 110, 220, 1, 2, false},
                            {"ind-dyn-icon-06", 110, 220, 1, 2, false},
                            {"ind-dyn-mode-01", 134, 44, 1, 2, false},
                            {"ind-dyn-mode-02", 134, 44, 1, 2, false},
                            {"ind-dyn-mode-03", 134, 44, 1, 2, false},
                            {"ind-dyn-mode-04", 134, 44, 1, 2, false},
                            {"ind-dyn-mode-05", 134, 44, 1, 2, false},
                            {"ind-dyn-mode-06", 134, 44, 1, 2, false},
                            {"knob", 320, 20480, 2, 128, false},
                            {"tweak-knob", 100, 6400, 2, 128, false},
                        },
                        dialogPictures(),
                        {
                            {"ind-comp-bypass-overlay", 799, 296, 1, 1, false},
                            {"comp-glare", 797, 313, 1, 1, false},
                            {"value-editor", 51, 32, 1, 1, true},
                        },
                        savingPictures(),
                        {
                            // Drawn whole.
                            {"value-editor-flip", 51, 32, 0, 0, true},
                            {"value-editor-large", 63, 32, 0, 0, true},
                            {"tooltip-comp-amount", 217, 78, 0, 0, true},
                            {"tooltip-comp-color", 266, 78, 0, 0, false}, // not Korvo Pro's 255 x 81 picture
                            {"tooltip-ind-sidechain", 316, 100, 0, 0, false},
                            {"tooltip-comp-gr", 277, 79, 0, 0, true},
                            {"tooltip-dyn-mode-select", 354, 83, 0, 0, true},
                        },
                        headerTooltipPictures(),
                        trimTooltipPictures()});
    }

    /** What its catalogue holds besides what its descriptor gives. */
    static CatalogueRow catalogueRow()
    {
        // In CatalogueRow's field order: 65 pictures, 51 of them with a sprite-table row, 37
        // shared, then the copied documents, the tags, 7 documents, the file-name look-up, one own
        // document and the foreign names.
        return {cataloguePictures,
                65,
                51,
                37,
                // Its background presets are Korvo Pro's cut short: the product's own tests check them.
                modeDocuments ("KorvoComp", "", {}),
                {{"KorvoComp_Global", "Global"}, {"KorvoComp_", "Dynamics"}},
                7,
                KorvoCompAssets::getNamedResourceOriginalFilename,
                {"KorvoComp_OptoX_xml", "KorvoComp_OptoX.xml"},
                {"KorvoPro_Dyn_OptoX_xml", "tonebackground_png", "probackground_png"}};
    }

    /** Its graph and start-up, as SingleModuleGraphTests checks them. */
    static GraphRow graphRow()
    {
        // The dynamic_cast on a reference throws std::bad_cast for any processor that is not a
        // CompProcessor, so this lambda is only for this row's product. The node count written
        // below as 2 + 2 * 4 + 3 + 4 comes to 17.
        return {[] (DulpAudioProcessor& p) -> Members
                {
                    auto& module = dynamic_cast<CompProcessor&> (p).compressorModule;
                    return {{module.graph, "CompressorModule.graph"},
                            {module.sidechainGraph, "CompressorModule.sidechainGraph"}};
                },
                {"CompressorModule.graph", "CompressorModule.sidechainGraph"},
                4, // main input, then the sidechain, which reaches only the ducking stage
                {"CompressorModule.graph:0 -> CompressorModule.sidechainGraph:0",
                 "CompressorModule.sidechainGraph:0 -> outputGain:0", "in:0 -> inputGain:0",
                 "in:2 -> CompressorModule.sidechainGraph:2", "inputGain:0 -> inputMeter:0",
                 "inputMeter:0 -> CompressorModule.graph:0", "outputGain:0 -> outputMeter:0", "outputMeter:0 -> out:0"},
                "Dynamics",
                // Two graphs; per compressor a lookahead, two side filters and the compressor; the meter
                // multiplier, the meter and the trim; the ducking compressor, its key gain and two meters.
                2 + 2 * 4 + 3 + 4,
                "DynamicsMode",
                {{"paramComp", 0.6f}, {"paramCompColor", 1.5f}, {"paramSidechainAmount", 0.7f}},
                {"CompressorModule.graph", "CompressorModule.sidechainGraph"},
                80,
                {
                    {"KorvoComp_OptoX.xml", startUpDocument ("Dynamics", {"compressorA", "inputMeter"})},
                    {"KorvoComp_Vintage.xml", startUpDocument ("Dynamics", {"sidechainCompressor"})},
                    {"KorvoComp_Global_onLoad.xml",
                     startUpDocument ("Global", {"inputMeter", "outputMeter", "compressorA"})},
                    {"KorvoPro_Global_onLoad.xml", startUpDocument ("Global", {"inputMeter"})},
                    {"KorvoPro_Dyn_OptoX.xml", startUpDocument ("Dynamics", {"sidechainCompressor"})},
                },
                {"inputMeter", "outputMeter", "compressorA", "sidechainCompressor"},
                7,
                {{1.0f, {"preset sidechainCompressor", "reaction 3 with a value"}}},
                nullptr,
                nullptr,
                {{"knob", {160, 160}, 2}, {"ind-prev-mode", {9, 18}}},
                {"pro-background"}};
    }

    // Comp's editor is 900 wide, so its pop-ups take the 900-px places.
    static const PopUpPanels& popUpPanels() { return panelsAt900; }

    // Nodes whose parameters an open editor may read besides the host's. listenedParameters
    // appends each node's parameters after the processor's own.
    static std::vector<kwfx::Processor*> listenedNodes (Processor& comp)
    {
        auto& module = comp.compressorModule;
        return {comp.inputMeter, comp.outputMeter, module.reductionMeter, module.sidechainInputMeter,
                module.sidechainGRMeter};
    }

    // Just these two parameters, and none of the meter nodes', are listed as listened to while the
    // editor is open.
    static std::vector<juce::AudioProcessorParameter*> listenedWhileOpen (Processor& comp)
    {
        return {comp.getGlobalEnable(), comp.compressorModule.paramSidechainAmount};
    }

    // 0.005 and 0.25 put Comp and Sidechain Amount on either side of their bypass threshold.
    static std::vector<float> automationValues() { return {0.25f, 0.005f, 0.75f, 0.4f}; }

    // Five controls, each captured through bound(): the two module knobs, the sidechain read-out
    // and both trims.
    static std::vector<BoundControl> boundControls (Scene& scene)
    {
        auto& e = scene.editor();
        auto& comp = *scene.processor;
        auto& module = comp.compressorModule;
        return {bound (e.compAmountKnob, module.paramComp), bound (e.compColorKnob, module.paramCompColor),
                bound (e.sidechainValue, module.paramSidechainAmount),
                bound (e.inputKnob, comp.inOutGain.inputGainParameter),
                bound (e.outputKnob, comp.inOutGain.outputGainParameter)};
    }

    // Captures the scene by reference, so the returned check may only be called while that scene
    // lives. It expects the read-out's text to be the parameter's current text with its label
    // joined straight on, nothing between them.
    static std::function<void()> watchAutomation (Scene& scene)
    {
        return [&scene]
        {
            auto& amount = *scene.processor->compressorModule.paramSidechainAmount;
            EXPECT_EQ (scene.editor().sidechainValue.textEditor.getText(),
                       amount.getCurrentValueAsText() + amount.getLabel());
        };
    }

    // Comp's two module knobs use one column per look, which expectOneColumnLooks checks.
    static std::vector<SpriteSlider*> oneColumnKnobs (Editor& e) { return {&e.compAmountKnob, &e.compColorKnob}; }

    // Three pairs in a fixed order, index 0 then 1 of each: gain reduction, sidechain input, then
    // sidechain reduction.
    static std::vector<SimpleVolumeMeter*> compBars (Editor& e)
    {
        return {&e.compGRMeter[0],      &e.compGRMeter[1],      &e.sidechainInMeter[0],
                &e.sidechainInMeter[1], &e.sidechainGRMeter[0], &e.sidechainGRMeter[1]};
    }

    // Builds the Component list from the SimpleVolumeMeter pointers through the vector's range
    // constructor, converting each pointer to its base.
    static std::vector<juce::Component*> ownBars (Editor& e)
    {
        const auto bars = compBars (e);
        return {bars.begin(), bars.end()};
    }

    /** Plays a block of a loud tone through a meter node alone, as its graph does while it renders. */
    static void feed (kwfx::VolumeMeter& node, float level)
    {
        // Sized by the scene's block size, not by playSignal's 512.
        juce::AudioBuffer<float> buffer (2, Scene::blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < Scene::blockSize; ++s)
                buffer.setSample (ch, s, level * (float)std::sin (0.05 * s));
        juce::MidiBuffer midi;
        // Feeds the node on its own, outside its graph. The sine advances 0.05 rad a sample, so it
        // gets within a hair of `level` around the 32nd sample; a level of 0.5 gives a peak just
        // under 0.5.
        node.processBlock (buffer, midi);
    }

    // Comp's knobs and trims change their look with bypass, and its read-out dims, but its bars
    // stay live.
    static void expectBypassLooks (Editor& editor, bool bypassed, const std::string& why)
    {
        for (auto* knob : {&editor.compAmountKnob, &editor.compColorKnob})
            expectOneColumnLooks (*knob, bypassed, why);
        expectTrimsEnabled (editor, bypassed, why);

        auto& readOut = editor.sidechainValue;
        EXPECT_EQ (readOut.isEnabled(), !bypassed) << why;
        // Looks up the text colour that the read-out's current state selects; while bypassed it
        // must be disabledReadOut.
        EXPECT_EQ (readOut.stateColours[readOut.getState()], juce::Colour (bypassed ? disabledReadOut : 0xd9ccdff6))
            << "the read-out's text colour: " << why;

        // Every bar stays enabled and keeps its polling timer running, whether bypassed or not.
        for (auto* bar : compBars (editor))
        {
            EXPECT_TRUE (bar->isEnabled()) << bar->getName() << ": " << why;
            EXPECT_TRUE (bar->isTimerRunning()) << bar->getName() << " keeps polling: " << why;
        }

        // The bars show what their nodes read, bypassed or not.
        feed (*editor.processor.compressorModule.sidechainInputMeter, 0.5f);
        // Calls each bar's timerCallback by hand rather than waiting for its timer, so the level
        // read from the node just fed shows at once.
        for (auto* bar : {&editor.sidechainInMeter[0], &editor.sidechainInMeter[1]})
        {
            bar->timerCallback();
            // Only the first bar element's level is checked; any level above zero shows that the
            // bar read its node.
            EXPECT_GT (bar->bars[0].level, 0.0f) << bar->getName() << ": " << why;
        }
    }

    /** Compressing and ducking, so the bars have something to show: a loud main input and a loud key. */
    static void prepareSnapshot (Scene& scene)
    {
        // Raising both amounts makes the compressor and the ducking stage both reduce during the
        // blocks below.
        auto& editor = scene.editor();
        auto& comp = *scene.processor;
        Scene::set (*comp.compressorModule.paramComp, 0.8f);
        Scene::set (*comp.compressorModule.paramSidechainAmount, 0.6f);
        // All buses are enabled before prepareToPlay so that the 4-channel buffer below fits the
        // layout. Channels 0 and 1 are the main input and 2 and 3 the key, which the graph routes
        // from in:2 to the sidechain graph.
        comp.enableAllBuses();
        comp.prepareToPlay (Scene::sampleRate, Scene::blockSize);
        juce::AudioBuffer<float> buffer (4, Scene::blockSize);
        juce::MidiBuffer midi;
        // One phase shared by all four channels, advanced 0.03 rad a sample and carried across
        // blocks. The key channels run at 1.7 times the main channels' rate, so the key is a
        // different tone from the main input; both peak at 0.9.
        double phase = 0.0;
        for (int block = 0; block < 40; ++block)
        {
            for (int s = 0; s < Scene::blockSize; ++s, phase += 0.03)
                for (int ch = 0; ch < 4; ++ch)
                    buffer.setSample (ch, s, 0.9f * (float)std::sin (phase * (ch < 2 ? 1.0 : 1.7)));
            comp.processBlock (buffer, midi);
        }
        // Delivers what the processing posted before the editor is ticked and the bars are polled.
        drainMessages();
        scene.tick();
        for (auto* bar : compBars (editor))
            bar->timerCallback();
        // Both reduction bars must show something, or the snapshot would picture idle meters.
        EXPECT_GT (editor.compGRMeter[0].bars[0].level, 0.0f) << "the compressor reduces";
        EXPECT_GT (editor.sidechainGRMeter[0].bars[0].level, 0.0f) << "the key ducks";
    }

    // Comp's two bubbles share x 96, 190 px apart vertically (y 63 and 253), each the 51 x 32
    // "value-editor" picture.
    static std::vector<ValueBubbleRow> valueBubbles (Scene& scene)
    {
        auto& e = scene.editor();
        auto& module = scene.processor->compressorModule;
        return {
            {"compAmountKnob", e.compAmountKnob.valueEditor.get(), module.paramComp, "value-editor", {96, 63, 51, 32}},
            {"compColorKnob",
             e.compColorKnob.valueEditor.get(),
             module.paramCompColor,
             "value-editor",
             {96, 253, 51, 32}}};
    }

    // The bubble components, in the same order as valueBubbles gives them.
    static std::vector<juce::Component*> bubbles (Editor& e)
    {
        return {e.compAmountKnob.valueEditor.get(), e.compColorKnob.valueEditor.get()};
    }

    // The 900-wide header with the output tooltip at 628, then Comp's own five. The gain-reduction
    // tooltip covers both reduction bars.
    static std::vector<TooltipRow> tooltips (Editor& e)
    {
        return withRows (headerTooltipsAt900 (e, 628),
                         {
                             {"tooltip-comp-amount", 172, 108, 217, 78, {&e.compAmountKnob}},
                             {"tooltip-comp-color", 138, 266, 266, 78, {&e.compColorKnob}},
                             {"tooltip-ind-sidechain", 382, 99, 316, 100, {&e.sidechainValue}},
                             {"tooltip-comp-gr", 542, 265, 277, 79, {&e.compGRMeter[0], &e.compGRMeter[1]}},
                             {"tooltip-dyn-mode-select", 363, 272, 354, 83, modeSelectorsOf (e)},
                         });
    }

    // The four sidechain bars have no tooltip of their own.
    static std::vector<juce::Component*> withoutTooltip (Editor& e)
    {
        return {&e.sidechainInMeter[0], &e.sidechainInMeter[1], &e.sidechainGRMeter[0], &e.sidechainGRMeter[1]};
    }

    // The amount knob's bubble overlaps it by 29 rows and the colour knob's by 5, both over the
    // top edge by default.
    static std::vector<BubbleReach> bubbleReaches (Editor& e) { return {{e.compAmountKnob, 29}, {e.compColorKnob, 5}}; }
};
using KorvoCompRow = ProductRow<CompProcessor>;

// Korvo Max --------------------------------------------------------------------------------------

template <> struct ProductRow<MaxProcessor> : RowOf<MaxProcessor, MaxEditor, getKorvoMaxSpriteSheets>
{
    // The short name Max's pictures begin with.
    static constexpr const char* name = "max";
    // Five modes, matching the five max-icon and five max-mode pictures.
    static constexpr int width = 900, height = 400, modes = 5;

    // The first mode selector's picture once the editor spreads them.
    static constexpr juce::Point<int> firstSelector{368, 261};

    /** The parameters a user moves quickly. */
    static std::vector<const char*> burstIDs()
    {
        // Five IDs, so the forty audio-thread changes move each one eight times, the mode and the
        // clip character among them.
        return {"paramMaxMode", "paramMaxCharacter", "paramLowCrossover", "paramHighCrossover", "paramMulti"};
    }

    /** The host's parameters in their order, with their ranges, defaults and texts. */
    // Five modes at mid-travel give 2.0, "Tight".
    static std::vector<HostParameterRow> hostParameters()
    {
        // The mode at host index 3, then the module's rows from index 4.
        return joined ({shellRows(),
                        {{3, "paramMaxMode", "Mode", 0, 4, 0, "OTT", "Tight", "Crush", 0, ""}},
                        placed (4, 0, maxModuleRows())});
    }

    /** Its catalogue's pictures as the catalogue describes them: its own around the runs every product
        carries alike. */
    static std::vector<CataloguePicture> cataloguePictures()
    {
        // "max-button" at 50 x 148 in 1 x 4 gives the 50 x 37 frames graphRow lists;
        // "pro-multi-slider" at 200 x 28800 in 2 x 128 gives 100 x 225.
        return joined ({{
                            {"max-background", 900, 400, 1, 1, false},
                            {"max-credit-screen", 900, 400, 1, 1, false},
                            {"max-glow", 173, 163, 1, 1, false},
                            {"plugin-logo-max", 169, 270, 1, 6, false},
                        },
                        presetBarPictures(),
                        {
                            {"ind-prev-mode", 9, 54, 1, 3, false},
                            {"ind-next-mode", 9, 54, 1, 3, false},
                            {"mode-selector", 4, 24, 1, 6, true},
                            {"ind-max-icon-01", 110, 220, 1, 2, false},
                            {"ind-max-icon-02", 110, 220, 1, 2, false},
                            {"ind-max-icon-03", 110, 220, 1, 2, false},
                            {"ind-max-icon-04", 110, 220, 1, 2, false},
                            {"ind-max-icon-05", 110, 220, 1, 2, false},
                            {"ind-max-mode-01", 134, 44, 1, 2, false},
                            {"ind-max-mode-02", 134, 44, 1, 2, false},
                            {"ind-max-mode-03", 134, 44, 1, 2, false},
                            {"ind-max-mode-04", 134, 44, 1, 2, false},
                            {"ind-max-mode-05", 134, 44, 1, 2, false},
                            {"max-button", 50, 148, 1, 4, true},
                            {"pro-multi-slider", 200, 28800, 2, 128, true},
                        },
                        dialogPictures(),
                        {
                            {"ind-max-bypass-overlay", 532, 296, 1, 1, false},
                            {"max-glare", 532, 313, 1, 1, false},
                            {"value-editor", 51, 32, 1, 1, true},
                        },
                        savingPictures(),
                        {
                            // Drawn whole.
                            {"value-editor-flip", 51, 32, 0, 0, true},
                            {"value-editor-large", 63, 32, 0, 0, true},
                            {"tooltip-max-char", 393, 82, 0, 0, true},
                            {"tooltip-max-mode-select", 354, 83, 0, 0, false},
                            {"tooltip-multi-band-amount", 314, 100, 0, 0, true},
                            {"tooltip-multi-crossover", 314, 100, 0, 0, true},
                            {"tooltip-multi-meter", 306, 103, 0, 0, true},
                            {"ind-tooltip-max-amount", 344, 82, 0, 0, false},
                            {"ind-tooltip-multi-amount", 344, 98, 0, 0, false},
                        },
                        headerTooltipPictures(),
                        trimTooltipPictures()});
    }

    /** What its catalogue holds besides what its descriptor gives. */
    static CatalogueRow catalogueRow()
    {
        // 65 pictures, 49 with a sprite row, 40 shared. Eight copied modes, the three clip
        // characters among them, plus the start-up document make nine pairs; the catalogue holds 9
        // documents.
        return {cataloguePictures,
                65,
                49,
                40,
                modeDocuments ("KorvoMax", "KorvoPro_Max_",
                               {"OTT", "Massive", "Tight", "Open", "Crush", "Clip_Off", "Clip_Soft", "Clip_Hard"}),
                {{"KorvoMax_Global", "Global"}, {"KorvoMax_", "Max"}},
                9,
                KorvoMaxAssets::getNamedResourceOriginalFilename,
                {"KorvoMax_Clip_Soft_xml", "KorvoMax_Clip_Soft.xml"},
                {"KorvoPro_Max_OTT_xml", "tonebackground_png", "probackground_png"}};
    }

    /** Its graph and start-up, as SingleModuleGraphTests checks them. */
    static GraphRow graphRow()
    {
        // Names the main module graph and the soft clipper's graph, which the routing lists in
        // that order between the input meter and the output gain. The count 18 below adds up as 1
        // module graph + 1 multiband graph + 1 crossover + 3 bands + 1 mixer + 6 meters + 2
        // limiters + 1 trim + 1 clipper graph + 1 clipper.
        return {[] (DulpAudioProcessor& p) -> Members
                {
                    auto& module = dynamic_cast<MaxProcessor&> (p).maxModule;
                    return {{module.graph, "MaxModule.graph"}, {module.softClipperGraph, "MaxModule.softClipperGraph"}};
                },
                {"MaxModule.graph", "MaxModule.softClipperGraph"},
                2,
                {"MaxModule.graph:0 -> MaxModule.softClipperGraph:0", "MaxModule.softClipperGraph:0 -> outputGain:0",
                 "in:0 -> inputGain:0", "inputGain:0 -> inputMeter:0", "inputMeter:0 -> MaxModule.graph:0",
                 "outputGain:0 -> outputMeter:0", "outputMeter:0 -> out:0"},
                "Max",
                // The module graph, multibandGraph, crossover, 3 bands, mixer, 6 meters, 2 limiters, trim, the
                // clipper graph and the clipper.
                18,
                "MaxMode",
                {},
                {}, // with the clip characters: Korvo Max's own tests
                0,
                {},
                {},
                0,
                {},
                nullptr,
                nullptr,
                {{"pro-multi-slider", {}, 2}, {"max-button", {50, 37}}},
                {"pro-background"}};
    }

    /** Noise with sines in the low, middle and high bands on top, different on the two channels, with
        a loud half that reaches above full scale and a quiet one, so the clipper and the upward and
        downward stages all act. */
    static juce::AudioBuffer<float> programme (int numSamples, double rate)
    {
        // The first half is scaled by 1.4 and the second by 0.05. The sines peak at most 0.6 and
        // the noise at 0.3, so the loud half reaches up to 1.26 and the quiet half 0.045. For an
        // odd length the extra sample falls in the quiet half: 5 samples give 2 loud and 3 quiet.
        juce::AudioBuffer<float> buffer (2, numSamples);
        // A fixed seed, so every call gives the same buffer. The generator runs through channel
        // 0's samples before channel 1's, so the two channels get different noise.
        juce::Random random (4242);
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < numSamples; ++s)
            {
                const auto t = static_cast<double> (s) / rate;
                const auto level = s < numSamples / 2 ? 1.4 : 0.05;
                // The low sine is at 60 Hz on channel 0 and 67 Hz on channel 1; the 1 kHz and 9
                // kHz sines are shared.
                const auto sines = 0.3 * std::sin (soundTwoPi * (60.0 + 7.0 * ch) * t) +
                                   0.2 * std::sin (soundTwoPi * 1000.0 * t) + 0.1 * std::sin (soundTwoPi * 9000.0 * t);
                buffer.setSample (ch, s,
                                  static_cast<float> (level * sines) +
                                      static_cast<float> (level) * 0.3f * (random.nextFloat() * 2.0f - 1.0f));
            }
        return buffer;
    }

    /** Every mode with every clip character, at the defaults and with the multiband section and the
        crossovers moved. */
    static std::vector<SoundCase> soundCases()
    {
        // Four control sets; the empty one stands for the defaults.
        const std::pair<const char*, PlainSettings> settings[] = {
            {"defaults", {}},
            {"Multi and Max at 0.5", {{"paramMulti", 0.5f}, {"paramMax", 0.5f}}},
            {"Multi at 1, band amounts 0, 0.5 and 1",
             {{"paramMulti", 1.0f}, {"paramLowAmount", 0.0f}, {"paramMidAmount", 0.5f}, {"paramHighAmount", 1.0f}}},
            {"crossovers moved",
             {{"paramMulti", 0.7f}, {"paramLowCrossover", 200.0f}, {"paramHighCrossover", 6000.0f}}},
        };
        // Indexed by the plain mode value passed to sameControls, 0 to 4, with OTT first, Tight at
        // 2 and Crush last, as the host row's texts show.
        const char* const modes[] = {"OTT", "Massive", "Tight", "Open", "Crush"};
        const char* const characters[] = {"Off", "Soft", "Hard"};

        std::vector<SoundCase> cases;
        // 5 modes x 3 characters x 4 control sets give 60 cases.
        for (int mode = 0; mode < 5; ++mode)
            for (int character = 0; character < 3; ++character)
                for (const auto& [what, controls] : settings)
                {
                    // A copy, so the shared settings are unchanged for the next character. Because
                    // the character is always appended, the list handed to sameControls is never
                    // empty and its own empty-list rule never zeroes audible; the explicit test
                    // below does that for the defaults with Off. Solo 5.0 picks Max.
                    auto withCharacter = controls;
                    // The character as its plain choice index: 0 Off, 1 Soft, 2 Hard.
                    withCharacter.emplace_back ("paramMaxCharacter", static_cast<float> (character));
                    // The defaults with the clipper off are transparent.
                    cases.push_back (sameControls (
                        juce::String (modes[mode]) + ", " + characters[character] + ", " + what, "paramMaxMode",
                        "MaxMode", 5.0f, mode, withCharacter, controls.empty() && character == 0 ? 0.0f : 1.0e-3f));
                }
        return cases;
    }

    /** Korvo Pro soloed on Max, sample for sample. */
    static SoundRow soundRow() { return {1.0, programme, soundCases, {}, true}; }

    // Max's editor is 900 wide.
    static const PopUpPanels& popUpPanels() { return panelsAt900; }

    // The trims' two meters, then every band meter the module holds, in the module's order.
    static std::vector<kwfx::Processor*> listenedNodes (Processor& max)
    {
        std::vector<kwfx::Processor*> nodes{max.inputMeter, max.outputMeter};
        for (auto* band : max.maxModule.bandMeters)
            nodes.push_back (band);
        return nodes;
    }

    // Every parameter of every band meter. Unlike the other rows, this list has neither the global
    // enable nor any host parameter.
    static std::vector<juce::AudioProcessorParameter*> listenedWhileOpen (Processor& max)
    {
        std::vector<juce::AudioProcessorParameter*> parameters;
        for (auto* band : max.maxModule.bandMeters)
            for (auto* parameter : band->getParameters())
                parameters.push_back (parameter);
        return parameters;
    }

    // Ends at 1.0, the top of each parameter's range.
    static std::vector<float> automationValues() { return {0.25f, 0.75f, 0.4f, 1.0f}; }

    // The three band amounts and the two crossovers, in one fixed order that watchAutomation and
    // expectBypassLooks share.
    static std::vector<DraggableParamValue*> readOutsOf (Editor& e)
    {
        return {&e.lowAmountValue, &e.midAmountValue, &e.highAmountValue, &e.lowCrossoverValue, &e.highCrossoverValue};
    }

    // Nine controls: the Multi and Max faders, the five read-outs and both trims.
    static std::vector<BoundControl> boundControls (Scene& scene)
    {
        auto& e = scene.editor();
        auto& max = *scene.processor;
        auto& module = max.maxModule;
        return {bound (e.multiSlider, module.paramMulti),
                bound (e.maxSlider, module.paramMax),
                bound (e.lowAmountValue, module.paramLowAmount),
                bound (e.midAmountValue, module.paramMidAmount),
                bound (e.highAmountValue, module.paramHighAmount),
                bound (e.lowCrossoverValue, module.paramLowCrossover),
                bound (e.highCrossoverValue, module.paramHighCrossover),
                bound (e.inputKnob, max.inOutGain.inputGainParameter),
                bound (e.outputKnob, max.inOutGain.outputGainParameter)};
    }

    // A read-out only has to start with the parameter's text, so a unit after it does not matter.
    // Exactly one character button, the one at the parameter's index, must be toggled on.
    static std::function<void()> watchAutomation (Scene& scene)
    {
        return [&scene]
        {
            auto& editor = scene.editor();
            for (auto* readOut : readOutsOf (editor))
                EXPECT_TRUE (
                    readOut->textEditor.getText().startsWith (readOut->textEditor.parameter->getCurrentValueAsText()))
                    << readOut->getName() << ": " << readOut->textEditor.getText();

            const int character = scene.processor->maxModule.paramMaxCharacter->getIndex();
            for (size_t i = 0; i < editor.maxCharacterButton.size(); ++i)
                EXPECT_EQ (editor.maxCharacterButton[i].getToggleState(), (int)i == character) << "button " << i;
        };
    }

    /** Plays blocks of a loud two-tone signal, so every band is pushed down and pulled up. */
    static void play (Processor& max, int blocks)
    {
        // A 60 Hz tone at 0.6 and a 5 kHz tone at 0.4 under an envelope of 0.9 then 0.01, so the
        // loud half peaks at 0.9.
        playSignal (max, blocks,
                    [] (int, int block, int i)
                    {
                        const double phase = block * Scene::blockSize + i;
                        const auto low =
                            std::sin (phase * juce::MathConstants<double>::twoPi * 60.0 / Scene::sampleRate);
                        const auto high =
                            std::sin (phase * juce::MathConstants<double>::twoPi * 5000.0 / Scene::sampleRate);
                        // Loud in the first half of each block and quiet in the second: both directions work.
                        const auto envelope = i < Scene::blockSize / 2 ? 0.9 : 0.01;
                        return (float)(envelope * (0.6 * low + 0.4 * high));
                    });
    }

    /** The sheet row a character button shows while hovered or not and pressed or not. */
    static int rowShown (SpriteParamRadioButton& button, bool hovered, bool pressed)
    {
        // As the button paints: the last state stands for every later one.
        const auto index = juce::jlimit (0, SpriteButton::numStates - 1, button.getStateIndex (hovered, pressed));
        // Reads the frame the button's sprites give for that state. The index is clamped first, so
        // a state past the last uses the last frame.
        const auto frame = button.sprites[(size_t)index];
        // The buttons keep one column, so only y tells their rows apart, and y is what is
        // returned.
        EXPECT_EQ (frame.x, 0) << "one column";
        return frame.y;
    }

    // Max's faders change their look and its five read-outs switch between the normal and disabled
    // states. The character buttons and trims follow bypass, while the band meters stay.
    static void expectBypassLooks (Editor& editor, bool bypassed, const std::string& why)
    {
        for (auto* fader : {&editor.multiSlider, &editor.maxSlider})
            expectOneColumnLooks (*fader, bypassed, why);

        for (auto* readOut : readOutsOf (editor))
        {
            EXPECT_EQ (readOut->isEnabled(), !bypassed) << readOut->getName() << ": " << why;
            EXPECT_EQ (readOut->getState(),
                       bypassed ? DraggableParamValue::disabledState : DraggableParamValue::normalState)
                << readOut->getName() << ": " << why;
        }

        const int character = editor.processor.maxModule.paramMaxCharacter->getIndex();
        for (size_t i = 0; i < editor.maxCharacterButton.size(); ++i)
        {
            auto& button = editor.maxCharacterButton[i];
            EXPECT_EQ (button.isEnabled(), !bypassed) << button.getName() << ": " << why;
            // Bypassed, every button shows row value 2; live, the selected one shows 0 and the
            // rest 2. With Soft (index 1) selected, live gives 2, 0, 2 and bypassed gives 2, 2, 2.
            const int idle = bypassed ? 2 : ((int)i == character ? 0 : 2);
            EXPECT_EQ (rowShown (button, false, false), idle) << button.getName() << ": " << why;
        }

        // The trims follow the same bypass rule as in every 900-wide row.
        expectTrimsEnabled (editor, bypassed, why);

        // The band meters keep showing what the module does.
        EXPECT_TRUE (editor.maxMeters.isEnabled()) << why;
        EXPECT_TRUE (editor.maxMeters.isVisible()) << why;
    }

    /** "Soft", so the on and off rows of the character buttons can be told apart. */
    static void beforeBypassHistory (Scene& scene)
    {
        // 0.5 on the three-choice character lands on index 1, Soft. Ticking the scene lets the
        // editor catch up before the bypass history begins.
        Scene::set (*scene.processor->maxModule.paramMaxCharacter, 0.5f);
        scene.tick();
    }

    /** Every band pushed down and pulled up, each bar polled once. */
    static void prepareSnapshot (Scene& scene)
    {
        // Multi at its top, and Max and the character at 0.5, so every band's reducing and lifting
        // stages act. Then forty blocks of the two-tone signal and one poll of the meters.
        auto& max = *scene.processor;
        Scene::set (*max.maxModule.paramMulti, 1.0f);
        Scene::set (*max.maxModule.paramMax, 0.5f);
        Scene::set (*max.maxModule.paramMaxCharacter, 0.5f);
        play (max, 40);
        scene.editor().maxMeters.timerCallback();
    }

    // The band meters are a single component that holds every bar.
    static std::vector<juce::Component*> ownBars (Editor& e) { return {&e.maxMeters}; }

    // Both bubbles at y 72, Multi's at x 56 and Max's 82 px to its right.
    static std::vector<ValueBubbleRow> valueBubbles (Scene& scene)
    {
        auto& e = scene.editor();
        auto& module = scene.processor->maxModule;
        return {{"multiSlider", e.multiSlider.valueEditor.get(), module.paramMulti, "value-editor", {56, 72, 51, 32}},
                {"maxSlider", e.maxSlider.valueEditor.get(), module.paramMax, "value-editor", {138, 72, 51, 32}}};
    }

    // Same order as valueBubbles.
    static std::vector<juce::Component*> bubbles (Editor& e)
    {
        return {e.multiSlider.valueEditor.get(), e.maxSlider.valueEditor.get()};
    }

    // The output tooltip sits at x 504 in Max's header, the only 900-wide editor not at 628.
    static std::vector<TooltipRow> tooltips (Editor& e)
    {
        return withRows (
            headerTooltipsAt900 (e, 504),
            {
                {"ind-tooltip-max-amount", 130, 297, 344, 82, {&e.maxSlider}},
                {"ind-tooltip-multi-amount", 48, 297, 344, 98, {&e.multiSlider}},
                {"tooltip-max-char",
                 409,
                 191,
                 393,
                 82,
                 {&e.maxCharacterButton[0], &e.maxCharacterButton[1], &e.maxCharacterButton[2]}},
                {"tooltip-max-mode-select", 76, 274, 354, 83, modeSelectorsOf (e)},
                {"tooltip-multi-band-amount",
                 222,
                 68,
                 314,
                 100,
                 {&e.lowAmountValue, &e.midAmountValue, &e.highAmountValue}},
                {"tooltip-multi-crossover", 250, 206, 314, 100, {&e.lowCrossoverValue, &e.highCrossoverValue}},
                {"tooltip-multi-meter", 384, 233, 306, 103, {&e.maxMeters}},
            });
    }

    // Both faders' bubbles overlap them by eight rows, over the top edge.
    static std::vector<BubbleReach> bubbleReaches (Editor& e) { return {{e.multiSlider, 8}, {e.maxSlider, 8}}; }

    // The component whose bars meterBars describes.
    static auto& meterGroup (Editor& e) { return e.maxMeters; }

    // Bands at x 574, 640, 706; each band's Down and Up bar of one channel share a strip; the right
    // channel 12 px right of the left; every strip 4 x 70 at y 159.
    static Bars meterBars()
    {
        // Twelve rectangles in bar order, four per band. Within a band the first and third share a
        // strip, and so do the second and fourth. Bands step 66 px, from 574 to 640 to 706.
        return {{574, 159, 4, 70}, {586, 159, 4, 70}, {574, 159, 4, 70}, {586, 159, 4, 70},
                {640, 159, 4, 70}, {652, 159, 4, 70}, {640, 159, 4, 70}, {652, 159, 4, 70},
                {706, 159, 4, 70}, {718, 159, 4, 70}, {706, 159, 4, 70}, {718, 159, 4, 70}};
    }
};
using KorvoMaxRow = ProductRow<MaxProcessor>;

// Korvo Mod --------------------------------------------------------------------------------------

template <> struct ProductRow<SfxProcessor> : RowOf<SfxProcessor, SfxEditor, getKorvoModSpriteSheets>
{
    // "mod", although the processor class is SfxProcessor and the graph tag is "Sfx"; the pictures
    // go by this name.
    static constexpr const char* name = "mod";
    static constexpr int width = 900, height = 400, modes = 5;

    // The first mode selector's picture once the editor spreads them.
    static constexpr juce::Point<int> firstSelector{368, 261};

    /** The parameters a user moves quickly. */
    static std::vector<const char*> burstIDs()
    {
        // Five IDs, each moved eight times by the forty-change burst.
        return {"paramMod", "paramDepth", "paramDrift", "paramAnalog", "paramSfxMode"};
    }

    /** The host's parameters in their order, with their ranges, defaults and texts. */
    // Five modes at mid-travel give 2.0, "Thick".
    static std::vector<HostParameterRow> hostParameters()
    {
        // The mode at host index 3, then the module's rows from index 4.
        return joined ({shellRows(),
                        {{3, "paramSfxMode", "Mode", 0, 4, 0, "J Chorus", "Thick", "Retro", 0, ""}},
                        placed (4, 0, modModuleRows())});
    }

    /** Its catalogue's pictures as the catalogue describes them: its own around the runs every product
        carries alike. */
    static std::vector<CataloguePicture> cataloguePictures()
    {
        // "pro-knob" at 210 x 13440 in 2 x 128 gives 105 x 105 frames and "mod-tweak-knob" at 100
        // x 6400 gives 50 x 50, as graphRow lists them. "ind-mod-mode-04" at 134 x 44 in 1 x 2
        // gives 134 x 22.
        return joined ({{
                            {"mod-background", 900, 400, 1, 1, false},
                            {"mod-credit-screen", 900, 400, 1, 1, false},
                            {"mod-glow", 171, 155, 1, 1, false},
                            {"plugin-logo-mod", 170, 270, 1, 6, false},
                        },
                        presetBarPictures(),
                        {
                            {"ind-prev-mode", 9, 54, 1, 3, false},
                            {"ind-next-mode", 9, 54, 1, 3, false},
                            {"mode-selector", 4, 24, 1, 6, true},
                            {"ind-mod-icon-01", 110, 220, 1, 2, false},
                            {"ind-mod-icon-02", 110, 220, 1, 2, false},
                            {"ind-mod-icon-03", 110, 220, 1, 2, false},
                            {"ind-mod-icon-04", 110, 220, 1, 2, false},
                            {"ind-mod-icon-05", 110, 220, 1, 2, false},
                            {"ind-mod-mode-01", 134, 44, 1, 2, false},
                            {"ind-mod-mode-02", 134, 44, 1, 2, false},
                            {"ind-mod-mode-03", 134, 44, 1, 2, false},
                            {"ind-mod-mode-04", 134, 44, 1, 2, false},
                            {"ind-mod-mode-05", 134, 44, 1, 2, false},
                            {"pro-knob", 210, 13440, 2, 128, true},
                            {"mod-tweak-knob", 100, 6400, 2, 128, true},
                        },
                        dialogPictures(),
                        {
                            {"ind-mod-bypass-overlay", 845, 296, 1, 1, false},
                            {"mod-glare", 844, 313, 1, 1, false},
                            {"value-editor", 51, 32, 1, 1, true},
                        },
                        savingPictures(),
                        {
                            // Drawn whole.
                            {"value-editor-flip", 51, 32, 0, 0, true},
                            {"value-editor-large", 63, 32, 0, 0, true},
                            {"tooltip-mod-mode-select", 354, 83, 0, 0, true},
                            {"ind-tooltip-mod-amount", 220, 78, 0, 0, false},
                            {"ind-tooltip-mod-depth", 232, 78, 0, 0, false},
                            {"ind-tooltip-vibe-amount", 283, 102, 0, 0, false},
                            {"ind-tooltip-vibe-analog", 284, 102, 0, 0, false},
                        },
                        headerTooltipPictures(),
                        trimTooltipPictures()});
    }

    /** What its catalogue holds besides what its descriptor gives. */
    static CatalogueRow catalogueRow()
    {
        // 63 pictures, 49 with a sprite row, 37 shared. Five copied modes plus the start-up
        // document make six pairs, and the catalogue holds 6 documents.
        return {cataloguePictures,
                63,
                49,
                37,
                modeDocuments ("KorvoMod", "KorvoPro_Mod_", {"JChorus", "Doubler", "Thick", "Phaser", "Retro"}),
                {{"KorvoMod_Global", "Global"}, {"KorvoMod_", "Sfx"}},
                6,
                KorvoModAssets::getNamedResourceOriginalFilename,
                {"KorvoMod_JChorus_xml", "KorvoMod_JChorus.xml"},
                {"KorvoPro_Mod_JChorus_xml", "modbackground_png_", "probackground_png"}};
    }

    /** Its graph and start-up, as SingleModuleGraphTests checks them. */
    static GraphRow graphRow()
    {
        // Four members: the module graph, the wave display's node, the trim and the drifter. The
        // count below adds up to 1 + 2 + 5 + 6 + 4 + 3 + 3 + 4 + 3 = 31.
        return {[] (DulpAudioProcessor& p) -> Members
                {
                    auto& module = dynamic_cast<SfxProcessor&> (p).sfxModule;
                    return {{module.graph, "SfxModule.graph"},
                            {module.modOscilloscopeParameters, "modOscilloscopeParameters"},
                            {module.sfxTrimGain, "sfxTrimGain"},
                            {module.pitchDrifter, "pitchDrifter"}};
                },
                {"SfxModule.graph"},
                2,
                {"SfxModule.graph:0 -> outputGain:0", "in:0 -> inputGain:0", "inputGain:0 -> inputMeter:0",
                 "inputMeter:0 -> SfxModule.graph:0", "outputGain:0 -> outputMeter:0", "outputMeter:0 -> out:0"},
                "Sfx", // not "Mod"
                // The module graph, the paths' graph and its dry gain, five path graphs with 6, 4, 3, 3 and 4
                // nodes, the drifter, the trim and the wave display's node.
                1 + 2 + 5 + 6 + 4 + 3 + 3 + 4 + 3,
                "ModMode",
                {{"paramMod", 0.3f}, {"paramDepth", -0.6f}, {"paramDrift", 0.8f}, {"paramAnalog", 0.2f}},
                {"SfxModule.graph"},
                150,
                {
                    {"KorvoMod_JChorus.xml", startUpDocument ("Sfx", {"SfxModule.graph", "inputMeter"})},
                    {"KorvoMod_Phaser.xml", startUpDocument ("Sfx", {"phaser"})},
                    {"KorvoMod_Thick.xml", startUpDocument ("Sfx", {"chorus"})},
                    {"KorvoMod_Global_onLoad.xml",
                     startUpDocument ("Global", {"inputMeter", "outputMeter", "SfxModule.graph"})},
                    {"KorvoPro_Global_onLoad.xml", startUpDocument ("Global", {"inputMeter"})},
                    {"KorvoPro_Mod_JChorus.xml", startUpDocument ("Sfx", {"chorus"})},
                },
                {"inputMeter", "outputMeter", "SfxModule.graph", "chorus", "phaser"},
                8,
                // "M Phaser" loads the document without the "M"; "Thick" its own.
                {{3.0f, {"preset phaser", "reaction 3 with a value"}},
                 {2.0f, {"preset chorus", "reaction 3 with a value"}}},
                "KorvoMod_Global_onLoad",
                "KorvoMod_Phaser",
                {{"pro-knob", {105, 105}}, {"mod-tweak-knob", {50, 50}}, {"ind-mod-mode-04", {134, 22}}},
                {"pro-background", "tone-background"}};
    }

    static std::vector<SoundCase> soundCases()
    {
        // Sets the four module controls in a fixed order with Mod first; modCase reads Mod as the
        // first entry.
        const auto allFourAt = [] (float mod, float depth, float drift, float analog) -> PlainSettings {
            return {{"paramMod", mod}, {"paramDepth", depth}, {"paramDrift", drift}, {"paramAnalog", analog}};
        };
        // Mod above 0 moves the sound.
        const auto modCase = [] (juce::String what, int mode, const PlainSettings& controls)
        {
            // Solo 4.0 picks Mod. audible is 0, so left unchecked, when there are no controls or
            // the first one, Mod, is 0, as in the Retro case with every control at its bottom.
            // Otherwise the output must move more than 0.01 from the input.
            return sameControls (std::move (what), "paramSfxMode", "ModMode", 4.0f, mode, controls,
                                 controls.empty() || controls.front().second == 0.0f ? 0.0f : 1.0e-2f);
        };

        // 1 defaults case + 5 modes + 4 extremes = 10 cases.
        std::vector<SoundCase> cases{modCase ("defaults", 0, {})};
        // Indexed by the plain mode value: J Chorus at 0 through Retro at 4, matching the host
        // row's texts.
        const char* const modes[] = {"J Chorus", "Doubler", "Thick", "M Phaser", "Retro"};
        for (int mode = 0; mode < 5; ++mode)
            cases.push_back (modCase (modes[mode], mode, allFourAt (0.5f, 0.5f, 0.5f, 0.5f)));
        cases.push_back (modCase ("every control at its top, J Chorus", 0, allFourAt (1.0f, 1.0f, 1.0f, 1.0f)));
        cases.push_back (modCase ("every control at its top, M Phaser", 3, allFourAt (1.0f, 1.0f, 1.0f, 1.0f)));
        cases.push_back (modCase ("every control at its bottom, Retro", 4, allFourAt (0.0f, -1.0f, 0.0f, -1.0f)));
        cases.push_back (modCase ("Mod and Drift full, Depth and Analog at their bottom, Doubler", 1,
                                  allFourAt (1.0f, -1.0f, 1.0f, -1.0f)));
        return cases;
    }

    /** Korvo Pro soloed on Mod, sample for sample once the two instances' analogue jitter is seeded
        alike. */
    static SoundRow soundRow()
    {
        // Two seconds of the shared programme. setUp runs afterPrepare after prepareOffline on
        // both the single product and the multi-module product, so the same seed puts both
        // drifters on the same jitter.
        return {2.0, soundProgramme, soundCases,
                [] (DulpAudioProcessor& processor) { seedPitchDrifter (processor, 20261214); }, true};
    }

    // Mod's editor is 900 wide.
    static const PopUpPanels& popUpPanels() { return panelsAt900; }

    static std::vector<kwfx::Processor*> listenedNodes (Processor& mod)
    {
        // The trims' meters and the wave display's node.
        return {mod.inputMeter, mod.outputMeter, mod.sfxModule.modOscilloscopeParameters};
    }

    static std::vector<juce::AudioProcessorParameter*> listenedWhileOpen (Processor& mod)
    {
        // The global enable only.
        return {mod.getGlobalEnable()};
    }

    // A fixed-size array in Mod, Depth, Drift, Analog order, which the looks, the bubbles and the
    // one-column list reuse.
    static std::array<SpriteKnob*, 4> modKnobs (Editor& e)
    {
        return {&e.modKnob, &e.depthKnob, &e.driftKnob, &e.analogKnob};
    }

    // Converts the array to the list type RowOf's default declares.
    static std::vector<SpriteSlider*> oneColumnKnobs (Editor& e)
    {
        const auto knobs = modKnobs (e);
        return {knobs.begin(), knobs.end()};
    }

    // Six controls: the four module knobs and both trims.
    static std::vector<BoundControl> boundControls (Scene& scene)
    {
        auto& e = scene.editor();
        auto& mod = *scene.processor;
        auto& sfx = mod.sfxModule;
        return {bound (e.modKnob, sfx.paramMod),
                bound (e.depthKnob, sfx.paramDepth),
                bound (e.driftKnob, sfx.paramDrift),
                bound (e.analogKnob, sfx.paramAnalog),
                bound (e.inputKnob, mod.inOutGain.inputGainParameter),
                bound (e.outputKnob, mod.inOutGain.outputGainParameter)};
    }

    /** The wave display on a clock the test moves, a sixteenth of a second a frame. The display
        shares the count, so its own timer still reads it, stopped, once the stepper is gone. */
    struct SteppedClock
    {
        // Binds to the display for the stepper's whole life, so the display must outlive the
        // stepper.
        explicit SteppedClock (ModOscilloscope& displayToDrive) : display (displayToDrive)
        {
            // The clock lambda holds its own copy of the shared_ptr, so the count stays alive as
            // long as the display keeps the clock, even after this stepper is gone. ticks is
            // initialised before this body runs, so the copy is never null.
            display.setClock ([ticks = ticks] { return *ticks; }, 16);
        }

        /** Paints the next frame and returns the first wave's phase after it. */
        float nextPhase()
        {
            // One tick per frame, counting up from 1000, then a paint at scale 1.0; the phase is
            // read after the paint.
            ++*ticks;
            snapshotAt (display, 1.0f);
            // Reads the first wave, so the display must have at least one.
            return display.getWaves().getFirst()->phase;
        }

        // A reference: the stepper must not outlive the display.
        ModOscilloscope& display;
        // The count shared with the display's clock; it starts at 1000 and grows by one per frame.
        std::shared_ptr<juce::int64> ticks = std::make_shared<juce::int64> (1000);
    };

    // Mod's four knobs and its trims follow bypass, while the wave display must keep moving.
    static void expectBypassLooks (Editor& editor, bool bypassed, const std::string& why)
    {
        for (auto* knob : modKnobs (editor))
            expectOneColumnLooks (*knob, bypassed, why);
        expectTrimsEnabled (editor, bypassed, why);

        // The wave display pictures the mode, bypassed or not: it stays and keeps moving.
        auto& display = editor.modOscilloscope;
        EXPECT_TRUE (display.isVisible()) << why;
        EXPECT_TRUE (display.isEnabled()) << why;
        SteppedClock clock (display);
        const auto first = clock.nextPhase();
        // Two consecutive frames must give different phases, so a display that bypass froze fails
        // here.
        EXPECT_NE (clock.nextPhase(), first) << "the waves move: " << why;
    }

    // Drift at 0.6, then twelve frames on the stepped clock, so the snapshot shows the waves
    // twelve ticks on from a fixed start and is the same on every run.
    static void prepareSnapshot (Scene& scene)
    {
        Scene::set (*scene.processor->sfxModule.paramDrift, 0.6f);
        SteppedClock clock (scene.editor().modOscilloscope);
        for (int frame = 0; frame < 12; ++frame)
            clock.nextPhase();
    }

    // Four bubbles, one per knob, at the places the layout gives them.
    static std::vector<ValueBubbleRow> valueBubbles (Scene& scene)
    {
        auto& e = scene.editor();
        auto& sfx = scene.processor->sfxModule;
        return {{"modKnob", e.modKnob.valueEditor.get(), sfx.paramMod, "value-editor", {130, 63, 51, 32}},
                {"depthKnob", e.depthKnob.valueEditor.get(), sfx.paramDepth, "value-editor", {45, 92, 51, 32}},
                {"driftKnob", e.driftKnob.valueEditor.get(), sfx.paramDrift, "value-editor", {67, 194, 51, 32}},
                {"analogKnob", e.analogKnob.valueEditor.get(), sfx.paramAnalog, "value-editor", {150, 222, 51, 32}}};
    }

    // Same order as modKnobs.
    static std::vector<juce::Component*> bubbles (Editor& e)
    {
        std::vector<juce::Component*> front;
        for (auto* knob : modKnobs (e))
            front.push_back (knob->valueEditor.get());
        return front;
    }

    // The header with the output at 628, then the four knob tooltips and the mode-select tooltip.
    static std::vector<TooltipRow> tooltips (Editor& e)
    {
        return withRows (headerTooltipsAt900 (e, 628),
                         {
                             {"ind-tooltip-mod-amount", 194, 98, 220, 78, {&e.modKnob}},
                             {"ind-tooltip-mod-depth", 83, 99, 232, 78, {&e.depthKnob}},
                             {"ind-tooltip-vibe-amount", 132, 218, 283, 102, {&e.driftKnob}},
                             {"ind-tooltip-vibe-analog", 187, 218, 284, 102, {&e.analogKnob}},
                             {"tooltip-mod-mode-select", 69, 274, 354, 83, modeSelectorsOf (e)},
                         });
    }

    /** Nothing explains the wave display or the mode arrows. */
    static std::vector<juce::Component*> withoutTooltip (Editor& e)
    {
        // The wave display and the two mode arrows.
        return {&e.modOscilloscope, &e.moduleDisplay->prevModeButton, &e.moduleDisplay->nextModeButton};
    }

    static std::vector<BubbleReach> bubbleReaches (Editor& e)
    {
        // Each knob's bubble overlaps it by 10 to 12 rows.
        return {{e.modKnob, 10}, {e.depthKnob, 12}, {e.driftKnob, 11}, {e.analogKnob, 12}};
    }
};
using KorvoModRow = ProductRow<SfxProcessor>;

// Korvo Sat --------------------------------------------------------------------------------------

template <> struct ProductRow<SaturateProcessor> : RowOf<SaturateProcessor, SaturateEditor, getKorvoSatSpriteSheets>
{
    // The short name Sat's pictures begin with.
    static constexpr const char* name = "sat";
    static constexpr int width = 900, height = 400, modes = 6;

    // The first mode selector's picture once the editor spreads them.
    static constexpr juce::Point<int> firstSelector{363, 261};

    /** The parameters a user moves quickly. */
    static std::vector<const char*> burstIDs()
    {
        // Three IDs, which the forty-change burst moves 14, 13 and 13 times.
        return {"paramSaturation", "paramSaturationCharacter", "paramSatMode"};
    }

    /** The host's parameters in their order, with their ranges, defaults and texts. */
    // Six modes at mid-travel lie on a tie (2.5), which JUCE rounds to the even index 2: the tape.
    static std::vector<HostParameterRow> hostParameters()
    {
        // The mode at host index 3, then the module's rows from index 4. The middle text holds an
        // escaped double quote.
        return joined ({shellRows(),
                        {{3, "paramSatMode", "Mode", 0, 5, 0, "N Strip", "2\" Tape", "Drive", 0, ""}},
                        placed (4, 0, saturateModuleRows())});
    }

    /** Its catalogue's pictures as the catalogue describes them: its own around the runs every product
        carries alike. */
    static std::vector<CataloguePicture> cataloguePictures()
    {
        // "sat-char-slider" at 45 x 14080 in one column of 128 gives 45 x 110 frames, and
        // "pro-sat-slider" at 300 x 32000 in 2 x 128 gives 150 x 250, as graphRow lists them. Sat
        // carries "value-editor-flip" as a 1 x 1 sheet, where Comp, Max, Mod and Tone list it as
        // drawn whole.
        return joined ({{
                            {"sat-background", 900, 400, 1, 1, false},
                            {"sat-credit-screen", 900, 400, 1, 1, false},
                            {"sat-glow", 155, 143, 1, 1, false},
                            {"plugin-logo-sat", 166, 270, 1, 6, false},
                        },
                        presetBarPictures(),
                        {
                            {"ind-prev-mode", 9, 54, 1, 3, false},
                            {"ind-next-mode", 9, 54, 1, 3, false},
                            {"mode-selector", 4, 24, 1, 6, true},
                            {"ind-sat-icon-01", 110, 220, 1, 2, false},
                            {"ind-sat-icon-02", 110, 220, 1, 2, false},
                            {"ind-sat-icon-03", 110, 220, 1, 2, false},
                            {"ind-sat-icon-04", 110, 220, 1, 2, false},
                            {"ind-sat-icon-05", 110, 220, 1, 2, false},
                            {"ind-sat-icon-06", 110, 220, 1, 2, false},
                            {"ind-sat-mode-01", 134, 44, 1, 2, false},
                            {"ind-sat-mode-02", 134, 44, 1, 2, false},
                            {"ind-sat-mode-03", 134, 44, 1, 2, false},
                            {"ind-sat-mode-04", 134, 44, 1, 2, false},
                            {"ind-sat-mode-05", 134, 44, 1, 2, false},
                            {"ind-sat-mode-06", 134, 44, 1, 2, false},
                            {"sat-char-slider", 45, 14080, 1, 128, false},
                            {"pro-sat-slider", 300, 32000, 2, 128, true},
                        },
                        dialogPictures(),
                        {
                            {"ind-sat-bypass-overlay", 655, 296, 1, 1, false},
                            {"sat-glare", 655, 313, 1, 1, false},
                            {"value-editor", 51, 32, 1, 1, true},
                            {"value-editor-flip", 51, 32, 1, 1, true},
                        },
                        savingPictures(),
                        {
                            // Drawn whole.
                            {"ind-tooltip-sat-amount", 353, 102, 0, 0, false},
                            {"tooltip-ind-sat-character", 326, 79, 0, 0, false},
                            {"tooltip-ind-sat-meters", 344, 79, 0, 0, false},
                            {"tooltip-sat-mode-select", 354, 83, 0, 0, true},
                        },
                        headerTooltipPictures(),
                        trimTooltipPictures()});
    }

    /** What its catalogue holds besides what its descriptor gives. */
    static CatalogueRow catalogueRow()
    {
        // 63 pictures, 52 with a sprite row, 35 shared. Six copied modes plus the start-up
        // document make seven pairs; the catalogue holds 7 documents, and one of the foreign names
        // is another product's document.
        return {
            cataloguePictures,
            63,
            52,
            35,
            modeDocuments ("KorvoSat", "KorvoPro_Sat_", {"NStrip", "AStrip", "2Tape", "Cassette", "BusSat", "Drive"}),
            {{"KorvoSat_Global", "Global"}, {"KorvoSat_", "Saturate"}},
            7,
            KorvoSatAssets::getNamedResourceOriginalFilename,
            {"KorvoSat_2Tape_xml", "KorvoSat_2Tape.xml"},
            {"KorvoPro_Sat_NStrip_xml", "KorvoTone_Clean_xml", "probackground_png"}};
    }

    /** Its graph and start-up, as SingleModuleGraphTests checks them. */
    static GraphRow graphRow()
    {
        // Eight members: the module graph and the nodes inside it that the checks name one by one.
        return {[] (DulpAudioProcessor& p) -> Members
                {
                    auto& module = dynamic_cast<SaturateProcessor&> (p).saturateModule;
                    return {{module.graph, "saturateModule.graph"},
                            {module.multiWaveshaper, "multiWaveshaper"},
                            {module.saturationGainReductionCalculator, "saturationGainReductionCalculator"},
                            {module.satInputMeter, "satInputMeter"},
                            {module.saturationMeter, "saturationMeter"},
                            {module.toneFilter[0], "toneFilter[0]"},
                            {module.toneFilter[1], "toneFilter[1]"},
                            {module.satTrimGain, "satTrimGain"}};
                },
                {"saturateModule.graph"},
                2,
                {"in:0 -> inputGain:0", "inputGain:0 -> inputMeter:0", "inputMeter:0 -> saturateModule.graph:0",
                 "outputGain:0 -> outputMeter:0", "outputMeter:0 -> out:0", "saturateModule.graph:0 -> outputGain:0"},
                "Saturate", // the three waveshapers too
                11,
                "SaturateMode",
                {},
                {"saturateModule.graph"},
                60,
                {
                    {"KorvoSat_NStrip.xml", startUpDocument ("Saturate", {"saturateModule.graph", "inputMeter"})},
                    {"KorvoSat_AStrip.xml", startUpDocument ("Saturate", {"saturationMeter"})},
                    {"KorvoSat_Global_onLoad.xml",
                     startUpDocument ("Global", {"inputMeter", "outputMeter", "saturateModule.graph"})},
                    {"KorvoPro_Global_onLoad.xml", startUpDocument ("Global", {"inputMeter"})},
                    {"KorvoPro_Sat_NStrip.xml", startUpDocument ("Saturate", {"saturationMeter"})},
                },
                {"inputMeter", "outputMeter", "saturateModule.graph", "saturationMeter"},
                6,
                {{1.0f, {"preset saturationMeter", "reaction 3 with a value"}}},
                nullptr,
                nullptr,
                {{"sat-char-slider", {45, 110}, 0, 128}, {"pro-sat-slider", {150, 250}}},
                {"pro-background", "tone-background"}};
    }

    /** Half a second of low, middle and high sines over noise, different on the two channels, then half a
        second of full-scale noise: the waveshapers meet both gentle and clipping levels. */
    static juce::AudioBuffer<float> programme (int numSamples, double rate)
    {
        // The buffer holds 2 x half samples, so an odd request loses its last sample: 48001 gives
        // 48000. The sound test takes its block lengths from the returned buffer's size.
        const auto half = numSamples / 2;
        juce::AudioBuffer<float> buffer (2, 2 * half);
        // A fixed seed of its own, so both the single product and the multi-module product get the
        // same buffer on every run.
        juce::Random random (4243);
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < 2 * half; ++s)
            {
                const auto t = static_cast<double> (s) / rate;
                // The first half peaks at no more than 0.4 + 0.3 + 0.1 + 0.15 = 0.95; the second
                // half is plain noise in [-1, 1).
                const auto sines = 0.4 * std::sin (soundTwoPi * (60.0 + 7.0 * ch) * t) +
                                   0.3 * std::sin (soundTwoPi * 1000.0 * t) + 0.1 * std::sin (soundTwoPi * 9000.0 * t);
                const auto noise = random.nextFloat() * 2.0f - 1.0f;
                buffer.setSample (ch, s, s < half ? static_cast<float> (sines) + 0.15f * noise : noise);
            }
        return buffer;
    }

    /** Each mode at its defaults and at Saturation 0.5 and 1 with Character -1, 0 and +1. */
    static std::vector<SoundCase> soundCases()
    {
        // 6 modes x (1 defaults case + 2 saturations x 3 characters) = 42 cases.
        std::vector<SoundCase> cases;
        for (int mode = 0; mode < 6; ++mode)
        {
            // Builds each case's name from the mode's name, then a comma, the ID and the value for
            // each control. Solo 1.0 picks Saturate, and sameControls turns the 0.01 bound into 0
            // for the defaults case, whose control list is empty.
            const auto satCase = [mode] (const PlainSettings& controls)
            {
                juce::String what = satModeNames[mode];
                for (const auto& [id, plain] : controls)
                    what << ", " << id << " " << plain;
                return sameControls (what, "paramSatMode", "SaturateMode", 1.0f, mode, controls, 1.0e-2f);
            };
            cases.push_back (satCase ({}));
            for (const auto saturation : {0.5f, 1.0f})
                for (const auto character : {-1.0f, 0.0f, 1.0f})
                    cases.push_back (
                        satCase ({{"paramSaturation", saturation}, {"paramSaturationCharacter", character}}));
        }
        return cases;
    }

    /** Korvo Pro soloed on Saturate, sample for sample; its fresh instance is checked on its own
        against single signals at their loudest. */
    static SoundRow soundRow() { return {1.0, programme, soundCases, {}, false}; }

    // Sat's editor is 900 wide.
    static const PopUpPanels& popUpPanels() { return panelsAt900; }

    static std::vector<kwfx::Processor*> listenedNodes (Processor& sat)
    {
        // Four meter nodes: the trims' two, then the module's input meter and saturation meter.
        return {sat.inputMeter, sat.outputMeter, sat.saturateModule.satInputMeter, sat.saturateModule.saturationMeter};
    }

    /** An open editor's bars listen to the reduction meter. */
    static std::vector<juce::AudioProcessorParameter*> listenedWhileOpen (Processor& sat)
    {
        // Takes the saturation meter's first parameter, so that node must have at least one.
        return {sat.saturateModule.saturationMeter->getParameters()[0]};
    }

    // Four controls: the saturation fader, the character fader and both trims.
    static std::vector<BoundControl> boundControls (Scene& scene)
    {
        auto& e = scene.editor();
        auto& sat = *scene.processor;
        return {bound (e.saturationSlider, sat.saturateModule.paramSaturation),
                bound (e.satCharacterSlider, sat.saturateModule.paramSaturationCharacter),
                bound (e.inputKnob, sat.inOutGain.inputGainParameter),
                bound (e.outputKnob, sat.inOutGain.outputGainParameter)};
    }

    /** Plays blocks of a 440 Hz sine whose peak is given per channel. */
    static void play (Processor& sat, float leftPeak, float rightPeak, int blocks)
    {
        // Captures the peaks by value; each channel plays a 440 Hz sine at its own peak.
        playSignal (sat, blocks,
                    [=] (int channel, int block, int s)
                    {
                        const auto phase = juce::MathConstants<double>::twoPi * 440.0 * (block * Scene::blockSize + s) /
                                           Scene::sampleRate;
                        return (channel == 0 ? leftPeak : rightPeak) * (float)std::sin (phase);
                    });
    }

    static void expectBypassLooks (Editor& editor, bool bypassed, const std::string& why)
    {
        // The saturation fader's sheet has two columns, one of them the bypassed look.
        expectOneColumnLooks (editor.saturationSlider, bypassed, why + " (the saturation sheet's bypassed column)");

        auto& character = editor.satCharacterSlider;
        // The character fader's sheet has a single column, so bypass can only disable it. Its
        // column stays 0, and the sum of its three state columns must be 0 too.
        EXPECT_EQ (character.isEnabled(), !bypassed) << why;
        EXPECT_EQ (character.spriteColumn, 0) << "the character sheet has one column: " << why;
        EXPECT_EQ (character.normalState + character.overState + character.downState, 0) << why;

        expectTrimsEnabled (editor, bypassed, why);
        EXPECT_TRUE (editor.meters.isVisible()) << "the bars go on showing: " << why;
    }

    /** Some level on every bar, so that the picture shows them. */
    static void prepareSnapshot (Scene& scene)
    {
        auto& sat = *scene.processor;
        // Every meter node reads a clock fixed at 1000 ms, so what they report does not depend on
        // when the test runs. The clocks are set before playing, so the played blocks see them.
        for (auto* node :
             {sat.saturateModule.satInputMeter, sat.saturateModule.saturationMeter, sat.inputMeter, sat.outputMeter})
            node->setMillisecondClock ([] { return 1000u; });
        Scene::set (*sat.saturateModule.paramSaturation, 0.6f);
        Scene::set (*sat.saturateModule.paramSaturationCharacter, 0.7f);
        // Twenty blocks with the left channel at 0.5 and the right at 0.3, so the two sides' bars
        // differ.
        play (sat, 0.5f, 0.3f, 20);
        scene.tick();
        // Polls the meter group by hand after the tick, so the levels show without waiting for its
        // timer.
        scene.editor().meters.timerCallback();
    }

    // The meter group is one component holding all four bars.
    static std::vector<juce::Component*> ownBars (Editor& e) { return {&e.meters}; }

    // Off its default, so the flipped bubble shows a signed value.
    static void beforeValueBubbles (Scene& scene)
    {
        // setValueNotifyingHost takes a normalised value, so 0.25 puts the character a quarter of
        // the way up its range, through the same path a host's change takes.
        scene.processor->saturateModule.paramSaturationCharacter->setValueNotifyingHost (0.25f);
    }

    // Saturation's bubble is the normal picture at (97, 70); the character's is the flipped
    // picture at (758, 261).
    static std::vector<ValueBubbleRow> valueBubbles (Scene& scene)
    {
        auto& e = scene.editor();
        auto& module = scene.processor->saturateModule;
        return {{"saturationSlider",
                 e.saturationSlider.valueEditor.get(),
                 module.paramSaturation,
                 "value-editor",
                 {97, 70, 51, 32}},
                {"satCharacterSlider",
                 e.satCharacterSlider.valueEditor.get(),
                 module.paramSaturationCharacter,
                 "value-editor-flip",
                 {758, 261, 51, 32}}};
    }

    // Same order as valueBubbles.
    static std::vector<juce::Component*> bubbles (Editor& e)
    {
        return {e.saturationSlider.valueEditor.get(), e.satCharacterSlider.valueEditor.get()};
    }

    static std::vector<TooltipRow> tooltips (Editor& e)
    {
        // The header with the output at 628, then the fader, character, mode-select and meter
        // tooltips.
        return withRows (headerTooltipsAt900 (e, 628),
                         {
                             {"ind-tooltip-sat-amount", 190, 154, 353, 102, {&e.saturationSlider}},
                             {"tooltip-ind-sat-character", 508, 262, 326, 79, {&e.satCharacterSlider}},
                             {"tooltip-sat-mode-select", 361, 272, 354, 83, modeSelectorsOf (e)},
                             {"tooltip-ind-sat-meters", 526, 262, 344, 79, {&e.meters}},
                         });
    }

    static std::vector<BubbleReach> bubbleReaches (Editor& e)
    {
        // The character bubble overlaps its fader by 0 rows: it hangs clear of the fader.
        return {{e.saturationSlider, 11}, {e.satCharacterSlider, 0}};
    }

    // The component whose bars meterBars describes.
    static auto& meterGroup (Editor& e) { return e.meters; }

    static Bars meterBars()
    {
        // The input bars are 4 px wide and the reduction bars 10 px wide, all 122 tall from y 133.
        // In bar order, both input bars come before both reduction bars.
        return {
            {574, 133, 4, 122},  // input level, left
            {645, 133, 4, 122},  // input level, right
            {585, 133, 10, 122}, // saturation reduction, left
            {627, 133, 10, 122}, // saturation reduction, right
        };
    }
};
using KorvoSatRow = ProductRow<SaturateProcessor>;

// Korvo Tone -------------------------------------------------------------------------------------

template <> struct ProductRow<ToneProcessor> : RowOf<ToneProcessor, ToneEditor, getKorvoToneSpriteSheets>
{
    // The short name Tone's pictures begin with.
    static constexpr const char* name = "tone";
    // 789 wide and 620 tall, so its pop-ups use panelsAt789.
    static constexpr int width = 789, height = 620, modes = 6;

    // The first mode selector's picture once the editor spreads them.
    static constexpr juce::Point<int> firstSelector{366, 153};

    /** The parameters a user moves quickly. */
    static std::vector<const char*> burstIDs()
    {
        // Five IDs: both filters' frequencies and slopes, and the mode, each moved eight times by
        // the burst.
        return {"paramToneLPF", "paramToneHPF", "paramToneLPFSlope", "paramToneHPFSlope", "paramToneMode"};
    }

    /** The host's parameters in their order, with their ranges, defaults and texts. */
    // Six modes at mid-travel give 2.5, which JUCE rounds to the even index 2.
    static std::vector<HostParameterRow> hostParameters()
    {
        // The mode at host index 3, then the module's rows from index 4.
        return joined ({shellRows(),
                        {{3, "paramToneMode", "Mode", 0, 5, 0, "Clean", "Warm", "Clarity", 0, ""}},
                        placed (4, 0, toneModuleRows())});
    }

    /** Its catalogue's pictures as the catalogue describes them: its own around the runs every product
        carries alike. */
    static std::vector<CataloguePicture> cataloguePictures()
    {
        // "eq-slider" at 156 x 19200 in 2 x 128 gives 78 x 150 frames; "filter-slope" at 65 x 52
        // in 5 x 4 gives 13 x 13. Tone lists its own input and output tooltip pictures and does
        // not join the shared trim-tooltip run.
        return joined ({{
                            {"tone-background", 789, 620, 1, 1, false},
                            {"tone-credit-screen", 789, 620, 1, 1, false},
                            {"ind-tone-glow", 233, 160, 1, 1, false},
                            {"ind-air-glow", 363, 219, 1, 1, false},
                            {"plugin-logo-tone", 175, 270, 1, 6, false},
                        },
                        presetBarPictures(),
                        {
                            {"prev-mode", 7, 39, 1, 3, true},          {"next-mode", 7, 39, 1, 3, true},
                            {"pro-tone-icon-01", 70, 140, 1, 2, true}, {"pro-tone-icon-02", 70, 140, 1, 2, true},
                            {"pro-tone-icon-03", 70, 140, 1, 2, true}, {"pro-tone-icon-04", 70, 140, 1, 2, true},
                            {"pro-tone-icon-05", 70, 140, 1, 2, true}, {"pro-tone-icon-06", 70, 140, 1, 2, true},
                            {"tone-mode-01", 90, 32, 1, 2, true},      {"tone-mode-02", 90, 32, 1, 2, true},
                            {"tone-mode-03", 90, 32, 1, 2, true},      {"tone-mode-04", 90, 32, 1, 2, true},
                            {"tone-mode-05", 90, 32, 1, 2, true},      {"tone-mode-06", 90, 32, 1, 2, true},
                            {"mode-selector", 4, 24, 1, 6, true},      {"ind-analyzer-button", 108, 315, 1, 6, false},
                            {"eq-slider", 156, 19200, 2, 128, false},  {"air-slider", 156, 19200, 2, 128, false},
                            {"lpf-slider", 902, 9216, 2, 128, false},  {"hpf-slider", 902, 9216, 2, 128, false},
                            {"filter-slope", 65, 52, 5, 4, true},
                        },
                        dialogPictures(),
                        {
                            {"ind-tone-bypass-overlay", 785, 486, 1, 1, false},
                            {"tone-glare", 785, 485, 1, 1, false},
                            {"value-editor", 51, 32, 1, 1, true},
                            {"value-editor-large", 63, 32, 1, 1, true},
                        },
                        savingPictures(),
                        {
                            // Drawn whole.
                            {"value-editor-flip", 51, 32, 0, 0, true},
                            {"tone-tooltip-input", 357, 83, 0, 0, false},
                            {"tone-tooltip-output", 268, 83, 0, 0, false},
                            {"tooltip-air", 275, 81, 0, 0, true},
                            {"tooltip-filters", 337, 103, 0, 0, true},
                            {"tooltip-hpf-slope", 198, 87, 0, 0, true},
                            {"tooltip-lpf-slope", 198, 87, 0, 0, true},
                            {"tooltip-sub-eq", 173, 81, 0, 0, true},
                            {"tooltip-low-eq", 173, 81, 0, 0, true},
                            {"tooltip-mid-eq", 173, 81, 0, 0, true},
                            {"tooltip-hi-mid-eq", 197, 81, 0, 0, true},
                            {"tooltip-high-eq", 171, 81, 0, 0, true},
                            {"tooltip-tone-display", 306, 103, 0, 0, true},
                            {"tooltip-tone-mode-select", 354, 83, 0, 0, true},
                        },
                        headerTooltipPictures()});
    }

    /** What its catalogue holds besides what its descriptor gives. */
    static CatalogueRow catalogueRow()
    {
        // 76 pictures, 57 with a sprite row and 58 of them the multi-module product's files. Six
        // copied modes plus the start-up document make seven pairs; the catalogue holds 7
        // documents.
        return {cataloguePictures,
                76,
                57,
                58,
                modeDocuments ("KorvoTone", "KorvoPro_Tone_", {"Clean", "Present", "Warm", "Blue", "Tube", "Clarity"}),
                {{"KorvoTone_Global", "Global"}, {"KorvoTone_", "Tone"}},
                7,
                KorvoToneAssets::getNamedResourceOriginalFilename,
                {"KorvoTone_Clean_xml", "KorvoTone_Clean.xml"},
                {"KorvoPro_Tone_Clean_xml", "satbackground_png", "probackground_png"}};
    }

    /** Its graph and start-up, as SingleModuleGraphTests checks them. */
    static GraphRow graphRow()
    {
        // One member, the module graph. The count 23 adds up as 1 module graph + 2 pre-filters + 1
        // tone graph + 10 bands + 1 analyser + 1 exciter graph + 1 gain + 2 filters + 3
        // compressors + 1 trim.
        return {[] (DulpAudioProcessor& p) -> Members {
                    return {{dynamic_cast<ToneProcessor&> (p).toneModule.graph, "ToneModule.graph"}};
                },
                {"ToneModule.graph"},
                2,
                {"ToneModule.graph:0 -> outputGain:0", "in:0 -> inputGain:0", "inputGain:0 -> inputMeter:0",
                 "inputMeter:0 -> ToneModule.graph:0", "outputGain:0 -> outputMeter:0", "outputMeter:0 -> out:0"},
                "Tone",
                // The module graph, 2 pre-filters, toneGraph, 10 bands, analyser, exciter graph, gain, 2 filters,
                // 3 compressors, trim.
                23,
                "ToneMode",
                {},
                {"ToneModule.graph"},
                150,
                {
                    {"KorvoTone_Clean.xml", startUpDocument ("Tone", {"ToneModule.graph", "inputMeter"})},
                    {"KorvoTone_Present.xml", startUpDocument ("Tone", {"eqBand[3]"})},
                    {"KorvoTone_Global_onLoad.xml",
                     startUpDocument ("Global", {"inputMeter", "outputMeter", "ToneModule.graph"})},
                    {"KorvoPro_Global_onLoad.xml", startUpDocument ("Global", {"inputMeter"})},
                },
                {"inputMeter", "outputMeter", "ToneModule.graph", "eqBand[3]"},
                19,
                {{1.0f, {"preset eqBand[3]", "reaction 3 with a value"}}},
                "KorvoTone_Global_onLoad",
                "KorvoTone_Blue",
                {{"trim", {21, 21}, 4}},
                {"pro-background"}};
    }

    // Solo 3.0 picks Tone. Every case except the defaults, whose control list is empty, must move
    // the output more than 0.001.
    static std::vector<SoundCase> soundCases()
    {
        const auto toneCase = [] (juce::String what, int mode, const PlainSettings& controls)
        { return sameControls (std::move (what), "paramToneMode", "ToneMode", 3.0f, mode, controls, 1.0e-3f); };
        // Sets all ten band controls, five gains and five frequencies, to one plain value.
        const auto allBandsAt = [] (float value)
        {
            PlainSettings controls;
            for (const auto* id :
                 {"paramToneBandGain_Sub", "paramToneBandFreq_Sub", "paramToneBandGain_Low", "paramToneBandFreq_Low",
                  "paramToneBandGain_Mid", "paramToneBandFreq_Mid", "paramToneBandGain_HiMid",
                  "paramToneBandFreq_HiMid", "paramToneBandGain_High", "paramToneBandFreq_High"})
                controls.emplace_back (id, value);
            return controls;
        };

        // 1 defaults case + 6 modes + 4 extremes = 11 cases.
        std::vector<SoundCase> cases{toneCase ("defaults", 0, {})};
        // Indexed by the plain mode value, Clean at 0 through Clarity at 5.
        const char* const modes[] = {"Clean", "Present", "Warm", "Blue", "Tube", "Clarity"};
        for (int mode = 0; mode < 6; ++mode)
            cases.push_back (
                toneCase (modes[mode], mode, {{"paramToneBandGain_Mid", 0.5f}, {"paramExciterGain", 0.5f}}));
        // The four extremes run in Present, Warm, Tube and Blue, so they are not all checked in
        // the defaults' mode.
        cases.push_back (toneCase ("every band control at -1", 1, allBandsAt (-1.0f)));
        cases.push_back (toneCase ("every band control at +1", 2, allBandsAt (1.0f)));
        cases.push_back (toneCase ("Air at 1", 4, {{"paramExciterGain", 1.0f}}));
        cases.push_back (toneCase ("HPF 80 Hz and LPF 12 kHz at 48 dB/oct", 3,
                                   {{"paramToneHPF", 80.0f},
                                    {"paramToneLPF", 12000.0f},
                                    {"paramToneHPFSlope", 3.0f},
                                    {"paramToneLPFSlope", 3.0f}}));
        return cases;
    }

    /** Korvo Pro soloed on Tone, sample for sample. */
    static SoundRow soundRow() { return {2.0, soundProgramme, soundCases, {}, true}; }

    // Tone's editor is 789 wide.
    static const PopUpPanels& popUpPanels() { return panelsAt789; }

    // Only the trims' meters; the curve view's and the analyser's nodes are not listed.
    static std::vector<kwfx::Processor*> listenedNodes (Processor& tone) { return {tone.inputMeter, tone.outputMeter}; }

    static std::vector<juce::AudioProcessorParameter*> listenedWhileOpen (Processor& tone)
    {
        return {tone.getGlobalEnable()};
    }

    // Twelve controls: the five band gains, Air on the sixth EQ fader, both filter faders, both
    // slope knobs and both trims.
    static std::vector<BoundControl> boundControls (Scene& scene)
    {
        auto& e = scene.editor();
        auto& tone = *scene.processor;
        auto& module = tone.toneModule;
        std::vector<BoundControl> controls;
        for (size_t band = 0; band < 5; ++band)
            controls.push_back (bound (e.eqSlider[band], module.paramToneBandGain[band]));
        for (auto control :
             {bound (e.eqSlider[5], module.paramExciterGain), bound (e.lpfSlider, module.paramToneLPF),
              bound (e.hpfSlider, module.paramToneHPF), bound (e.lpfSlopeKnob, module.paramToneLPFSlope),
              bound (e.hpfSlopeKnob, module.paramToneHPFSlope), bound (e.inputKnob, tone.inOutGain.inputGainParameter),
              bound (e.outputKnob, tone.inOutGain.outputGainParameter)})
            controls.push_back (control);
        return controls;
    }

    static std::function<void()> watchAutomation (Scene& scene)
    {
        return [&scene]
        {
            // The Air glow's alpha must equal round(0.8 x Air x 255): Air 0.5 gives 102 and Air 1
            // gives 204, so the glow never becomes fully opaque.
            const auto air = scene.processor->toneModule.paramExciterGain->get();
            EXPECT_EQ (alphaByte (scene.editor().airGlow), juce::roundToInt (0.8f * air * 255.0f));
        };
    }

    // Tone's six EQ faders and two filter faders use the one-column looks, its slope knobs the
    // four-column looks and its trims a check of their own. The Air glow hides while bypassed.
    static void expectBypassLooks (Editor& editor, bool bypassed, const std::string& why)
    {
        for (auto& fader : editor.eqSlider)
            expectOneColumnLooks (fader, bypassed, why);
        // Naming SpriteSlider* gives the braced list one element type for both filter faders.
        for (SpriteSlider* fader : {&editor.lpfSlider, &editor.hpfSlider})
            expectOneColumnLooks (*fader, bypassed, why);

        for (auto* knob : {&editor.lpfSlopeKnob, &editor.hpfSlopeKnob})
            expectFourColumnKnobLooks (*knob, bypassed, why);
        expectTrimLooks (editor, bypassed, why);

        EXPECT_EQ (editor.airGlow.isVisible(), !bypassed) << why;

        // The curve, the analyser and its button keep working.
        EXPECT_TRUE (editor.eqCurveView.isEnabled()) << why;
        EXPECT_TRUE (editor.eqCurveView.isVisible()) << why;
        EXPECT_TRUE (editor.eqFFTDisplayComponent.isVisible()) << why;
        EXPECT_TRUE (editor.eqFFTDisplayButton.isEnabled()) << why;
        EXPECT_TRUE (editor.eqFFTDisplayButton.getToggleState()) << why;
    }

    // Nothing to prepare: the snapshot shows Tone as it opens.
    static void prepareSnapshot (Scene&) {}

    // Six EQ bubbles at y 324, from x 98 in steps of 108 (98 to 638); the first five show band
    // gains and the sixth Air. Then the filter faders' large bubbles at y 559, and five frequency
    // bubbles on the curve at y 153, from x 139 in steps of 119 (139 to 615): 13 rows in all.
    static std::vector<ValueBubbleRow> valueBubbles (Scene& scene)
    {
        auto& e = scene.editor();
        auto& tone = scene.processor->toneModule;
        std::vector<ValueBubbleRow> rows;
        for (int band = 0; band < 6; ++band)
            rows.push_back ({"eqSlider[" + juce::String (band) + "]",
                             e.eqSlider[band].valueEditor.get(),
                             band < 5 ? tone.paramToneBandGain[band] : tone.paramExciterGain,
                             "value-editor",
                             {98 + 108 * band, 324, 51, 32}});
        rows.push_back (
            {"lpfSlider", e.lpfSlider.valueEditor.get(), tone.paramToneLPF, "value-editor-large", {593, 559, 63, 32}});
        rows.push_back (
            {"hpfSlider", e.hpfSlider.valueEditor.get(), tone.paramToneHPF, "value-editor-large", {137, 559, 63, 32}});
        for (int band = 0; band < 5; ++band)
            rows.push_back ({"frequency bubble " + juce::String (band),
                             e.eqCurveView.valueEditorSlots[(size_t)band]->editor.get(),
                             tone.paramToneBandFreq[band],
                             "value-editor",
                             {139 + 119 * band, 153, 51, 32}});
        return rows;
    }

    // The same thirteen bubbles, in the same order as valueBubbles.
    static std::vector<juce::Component*> bubbles (Editor& e)
    {
        std::vector<juce::Component*> front;
        for (auto& slider : e.eqSlider)
            front.push_back (slider.valueEditor.get());
        front.push_back (e.lpfSlider.valueEditor.get());
        front.push_back (e.hpfSlider.valueEditor.get());
        for (auto& slot : e.eqCurveView.valueEditorSlots)
            front.push_back (slot->editor.get());
        return front;
    }

    // Tone's header is laid out for 789 px, so every row is written out here, and its input and
    // output tooltips use Tone's own pictures.
    static std::vector<TooltipRow> tooltips (Editor& e)
    {
        return {
            {"tooltip-bypass", 565, 53, 222, 81, {&e.bypassButton}},
            {"tooltip-preset", 299, 53, 284, 117, {&e.presetPrevButton, &e.presetNextButton, &e.presetName}},
            {"tooltip-toggle", 482, 53, 280, 100, {&e.tooltipToggleButton}},
            {"tooltip-save-new", 505, 53, 257, 81, {&e.presetSaveButton}},
            {"tooltip-history", 131, 53, 224, 81, {&e.undoButton, &e.redoButton}},
            {"tone-tooltip-input", 3, 149, 357, 83, {&e.inputKnob, &e.inputGainEditor}},
            {"tone-tooltip-output", 522, 149, 268, 83, {&e.outputKnob, &e.outputGainEditor}},
            {"tooltip-air", 419, 494, 275, 81, {&e.eqSlider[5]}},
            {"tooltip-filters", 226, 408, 337, 103, {&e.lpfSlider, &e.hpfSlider}},
            {"tooltip-hpf-slope", 90, 446, 198, 87, {&e.hpfSlopeKnob}},
            {"tooltip-lpf-slope", 503, 446, 198, 87, {&e.lpfSlopeKnob}},
            {"tooltip-sub-eq", 90, 494, 173, 81, {&e.eqSlider[0]}},
            {"tooltip-low-eq", 198, 494, 173, 81, {&e.eqSlider[1]}},
            {"tooltip-mid-eq", 306, 494, 173, 81, {&e.eqSlider[2]}},
            {"tooltip-hi-mid-eq", 278, 494, 197, 81, {&e.eqSlider[3]}},
            {"tooltip-high-eq", 411, 494, 171, 81, {&e.eqSlider[4]}},
            {"tooltip-tone-display", 88, 322, 306, 103, {&e.eqCurveView}},
            {"tooltip-tone-mode-select", 363, 162, 354, 83, modeSelectorsOf (e)},
        };
    }

    // Each EQ fader's bubble reaches 11 rows over its top edge; the filter faders' bubbles reach
    // 19 rows inside their strips.
    static std::vector<BubbleReach> bubbleReaches (Editor& e)
    {
        std::vector<BubbleReach> rows;
        for (auto& band : e.eqSlider)
            rows.push_back ({band, 11});
        rows.push_back ({e.lpfSlider, 19, false});
        rows.push_back ({e.hpfSlider, 19, false});
        return rows;
    }
};
using KorvoToneRow = ProductRow<ToneProcessor>;

// Korvo Transient --------------------------------------------------------------------------------

template <>
struct ProductRow<TransientProcessor> : RowOf<TransientProcessor, TransientEditor, getKorvoTransientSpriteSheets>
{
    // The short name Transient's pictures begin with.
    static constexpr const char* name = "transient";
    // No modes, so RowWithModes leaves this row out; it declares no firstSelector.
    static constexpr int width = 789, height = 400, modes = 0;

    /** The parameters a user moves quickly. */
    static std::vector<const char*> burstIDs() { return {"paramTransient", "paramTransientShape", "input_gain"}; }

    /** The host's parameters in their order, with their ranges, defaults and texts. */
    // No mode: the module's controls follow the shell's.
    static std::vector<HostParameterRow> hostParameters()
    {
        // With no mode row, the module's rows start at host index 3, straight after the shell's.
        return joined ({shellRows(), placed (3, 0, transientRows())});
    }

    /** Its catalogue's pictures as the catalogue describes them: its own around the runs every product
        carries alike. */
    static std::vector<CataloguePicture> cataloguePictures()
    {
        // "knob-bipolar" at 320 x 20480 in 2 x 128 gives the 160 x 160 frames graphRow lists. The
        // mode pictures and "knob" are carried, although nothing draws them.
        return joined ({{
                            {"transient-background", 789, 400, 1, 1, false},
                            {"transient-credit-screen", 789, 400, 1, 1, false},
                            {"plugin-logo-transient", 208, 270, 1, 6, false},
                        },
                        presetBarPictures(),
                        {
                            {"knob-bipolar", 320, 20480, 2, 128, false},
                            {"tweak-knob", 100, 6400, 2, 128, false},
                        },
                        dialogPictures(),
                        {
                            {"ind-transient-bypass-overlay", 688, 296, 1, 1, false},
                            {"transient-glare", 686, 297, 1, 1, false},
                            {"value-editor", 51, 32, 1, 1, true},
                        },
                        savingPictures(),
                        {
                            // Tooltips.
                            {"tooltip-transient-amount", 280, 102, 0, 0, false},
                            {"tooltip-transient-shape", 282, 97, 0, 0, false},
                            {"tooltip-transient-meter", 299, 97, 0, 0, false},
                            // Carried, never drawn.
                            {"value-editor-flip", 51, 32, 0, 0, true},
                            {"value-editor-large", 63, 32, 0, 0, true},
                            {"knob", 320, 20480, 2, 128, false, true},
                            {"mode-selector", 4, 24, 0, 0, true},
                            {"ind-prev-mode", 9, 54, 0, 0, false},
                            {"ind-next-mode", 9, 54, 0, 0, false},
                        },
                        headerTooltipPictures(),
                        trimTooltipPictures()});
    }

    /** What its catalogue holds besides what its descriptor gives. */
    static CatalogueRow catalogueRow()
    {
        // 51 pictures, 35 with a sprite row, 34 shared. Only the start-up document is copied, and
        // the catalogue holds 2 documents; the stage's document is tagged by its full file name.
        return {cataloguePictures,
                51,
                35,
                34,
                // Its shaper document is its own: the product's own tests check it against Korvo Pro's.
                modeDocuments ("KorvoTransient", "", {}),
                {{"KorvoTransient_Global", "Global"}, {"KorvoTransient.xml", "Dynamics"}},
                2,
                KorvoTransientAssets::getNamedResourceOriginalFilename,
                {"KorvoTransient_xml", "KorvoTransient.xml"},
                {"KorvoPro_Dyn_OptoX_xml", "tonebackground_png", "probackground_png"}};
    }

    /** Its graph and start-up, as SingleModuleGraphTests checks them. */
    static GraphRow graphRow()
    {
        // Four members, and the stage count of 4 below matches them.
        return {[] (DulpAudioProcessor& p) -> Members
                {
                    auto& module = dynamic_cast<TransientProcessor&> (p).transientModule;
                    return {{module.graph, "TransientModule.graph"},
                            {module.transientShaper, "transientShaper"},
                            {module.transientDisplayParams, "transientDisplayParams"},
                            {module.transientTrimGain, "transientTrimGain"}};
                },
                {"TransientModule.graph"},
                2,
                {"TransientModule.graph:0 -> outputGain:0", "in:0 -> inputGain:0", "inputGain:0 -> inputMeter:0",
                 "inputMeter:0 -> TransientModule.graph:0", "outputGain:0 -> outputMeter:0", "outputMeter:0 -> out:0"},
                "Dynamics", // as the two documents address the stage
                4,          // the stage's graph, shaper, display parameters, trim
                nullptr,
                {},
                {}, // without modes: Korvo Transient's own tests
                0,
                {},
                {},
                0,
                {},
                nullptr,
                nullptr,
                {{"knob-bipolar", {160, 160}}, {"tweak-knob", {50, 50}}, {"trim", {21, 21}}},
                {"tone-background"}};
    }

    // Transient's editor is 789 wide.
    static const PopUpPanels& popUpPanels() { return panelsAt789; }

    /** The meters' nodes, and the shaper's and the display node's, which the display reads. */
    static std::vector<kwfx::Processor*> listenedNodes (Processor& transient)
    {
        // The trims' meters, the shaper and the display's parameter node.
        return {transient.inputMeter, transient.outputMeter, transient.transientModule.transientShaper,
                transient.transientModule.transientDisplayParams};
    }

    // The global enable only.
    static std::vector<juce::AudioProcessorParameter*> listenedWhileOpen (Processor& transient)
    {
        return {transient.getGlobalEnable()};
    }

    // Polls the display once while the editor is open.
    static void whileOpen (Scene& scene) { scene.editor().transientDisplay.timerCallback(); }

    // Both module knobs use the one-column looks.
    static std::vector<SpriteSlider*> oneColumnKnobs (Editor& e) { return {&e.transientKnob, &e.shapeKnob}; }

    // Four controls: the two module knobs and both trims.
    static std::vector<BoundControl> boundControls (Scene& scene)
    {
        auto& e = scene.editor();
        auto& transient = *scene.processor;
        return {bound (e.transientKnob, transient.transientModule.paramTransient),
                bound (e.shapeKnob, transient.transientModule.paramTransientShape),
                bound (e.inputKnob, transient.inOutGain.inputGainParameter),
                bound (e.outputKnob, transient.inOutGain.outputGainParameter)};
    }

    /** The display draws the curve the automated controls gave the shaper, as a new one would. */
    static std::function<void()> watchAutomation (Scene& scene)
    {
        // Polls the display once now and keeps its curve at that moment, by value, as the start to
        // compare against.
        auto& display = scene.editor().transientDisplay;
        display.timerCallback();
        return [&scene, &display, curveAtStart = display.getCurvePoints()]
        {
            // Each call polls the live display again and builds a fresh TransientDisplay over the
            // same shaper and display node, at the same size. The live display must draw what the
            // fresh one draws, and that curve must differ from the start.
            display.timerCallback();
            auto& module = scene.processor->transientModule;
            TransientDisplay fresh (*module.transientShaper, *module.transientDisplayParams);
            fresh.setSize (display.getWidth(), display.getHeight());
            EXPECT_NE (fresh.getCurvePoints(), curveAtStart) << "the automation moved the curve";
            EXPECT_EQ (display.getCurvePoints(), fresh.getCurvePoints());
        };
    }

    // Transient's two knobs use the one-column looks and its trims a check of their own. The
    // display stays live beneath the bypass overlay.
    static void expectBypassLooks (Editor& editor, bool bypassed, const std::string& why)
    {
        for (auto* knob : {&editor.transientKnob, &editor.shapeKnob})
            expectOneColumnLooks (*knob, bypassed, why);
        expectTrimLooks (editor, bypassed, why);

        // The display keeps running; while bypassed the overlay lies over it and over the knobs.
        auto& display = editor.transientDisplay;
        EXPECT_TRUE (display.isEnabled()) << why;
        EXPECT_TRUE (display.isVisible()) << why;
        auto& overlay = editor.bypassImage;
        // A fade-in counts as showing: while the animator is running on the overlay, its alpha may
        // still be 0.
        const bool fadingIn = juce::Desktop::getInstance().getAnimator().isAnimating (&overlay);
        EXPECT_EQ (overlay.isVisible() && (fadingIn || overlay.getAlpha() > 0.0f), bypassed) << why;
        // A higher child index paints later, so the overlay lies over the display here and over
        // both knobs below, and its bounds must contain the display's.
        EXPECT_GT (editor.getIndexOfChildComponent (&overlay), editor.getIndexOfChildComponent (&display));
        EXPECT_TRUE (overlay.getBounds().contains (display.getBounds()));
        for (auto* knob : {&editor.transientKnob, &editor.shapeKnob})
            EXPECT_GT (editor.getIndexOfChildComponent (&overlay), editor.getIndexOfChildComponent (knob));
    }

    /** Feeds the processor a drum-like burst after silence, so its shaper has just seen a transient. */
    static void playBurst (Processor& transient)
    {
        // Eight silent blocks of 512 first, so the shaper starts from rest.
        playSignal (transient, 8, [] (int, int, int) { return 0.0f; });

        // A decaying 100 Hz hit.
        playSignal (transient, 1,
                    [] (int, int, int s)
                    {
                        // A 100 Hz sine at 0.8 under e^(-60 t), which halves about every 11.6 ms.
                        const auto t = (double)s / Scene::sampleRate;
                        return (float)(0.8 * std::exp (-t * 60.0) *
                                       std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * t));
                    });
    }

    /** Half-way up both controls, just after a hit: the curve and its marker, for a person to look at. */
    static void prepareSnapshot (Scene& scene)
    {
        // Both controls at 0.75 and one hit, then a tick and a display poll, so the curve and its
        // marker reflect the hit.
        auto& transient = *scene.processor;
        Scene::set (*transient.transientModule.paramTransient, 0.75f);
        Scene::set (*transient.transientModule.paramTransientShape, 0.75f);
        playBurst (transient);
        scene.tick();
        scene.editor().transientDisplay.timerCallback();
    }

    /** The display places its marker as it paints. */
    static void afterSnapshot (Editor& editor)
    {
        EXPECT_GE (editor.transientDisplay.getMarkerIndex(), 0) << "the marker of the hit the shaper just saw";
    }

    // The same places as Comp's two bubbles: (96, 63) and (96, 253).
    static std::vector<ValueBubbleRow> valueBubbles (Scene& scene)
    {
        auto& e = scene.editor();
        auto& module = scene.processor->transientModule;
        return {{"transientKnob",
                 e.transientKnob.valueEditor.get(),
                 module.paramTransient,
                 "value-editor",
                 {96, 63, 51, 32}},
                {"shapeKnob",
                 e.shapeKnob.valueEditor.get(),
                 module.paramTransientShape,
                 "value-editor",
                 {96, 253, 51, 32}}};
    }

    // Same order as valueBubbles.
    static std::vector<juce::Component*> bubbles (Editor& e)
    {
        return {e.transientKnob.valueEditor.get(), e.shapeKnob.valueEditor.get()};
    }

    /** The output tooltip runs two pixels past the editor's edge, clipped. */
    static std::vector<TooltipRow> tooltips (Editor& e)
    {
        // Written out for the 789-px header. The output tooltip at x 523 is 268 wide and reaches
        // 791, two pixels past 789.
        return {
            {"tooltip-bypass", 561, 53, 222, 81, {&e.bypassButton}},
            {"tooltip-preset", 318, 53, 284, 117, {&e.presetPrevButton, &e.presetNextButton, &e.presetName}},
            {"tooltip-toggle", 490, 53, 280, 100, {&e.tooltipToggleButton}},
            {"tooltip-save-new", 522, 53, 257, 81, {&e.presetSaveButton}},
            {"tooltip-history", 165, 53, 224, 81, {&e.undoButton, &e.redoButton}},
            {"tooltip-input", 243, 237, 357, 82, {&e.inputKnob, &e.inputGainEditor}},
            {"tooltip-output", 523, 237, 268, 82, {&e.outputKnob, &e.outputGainEditor}},
            {"tooltip-transient-amount", 176, 97, 280, 102, {&e.transientKnob}},
            {"tooltip-transient-shape", 142, 256, 282, 97, {&e.shapeKnob}},
            {"tooltip-transient-meter", 478, 276, 299, 97, {&e.transientDisplay}},
        };
    }

    // The same reaches as Comp's knobs: 29 and 5 rows.
    static std::vector<BubbleReach> bubbleReaches (Editor& e) { return {{e.transientKnob, 29}, {e.shapeKnob, 5}}; }
};
using KorvoTransientRow = ProductRow<TransientProcessor>;

/** Every parameter an editor of the row's product may listen to: the host parameters and those of
    the nodes it reads. */
template <typename Row> std::vector<juce::AudioProcessorParameter*> listenedParameters (typename Row::Processor& p)
{
    // The host parameters first, in the processor's order, then each listened node's parameters,
    // in listenedNodes order.
    std::vector<juce::AudioProcessorParameter*> parameters;
    for (auto* parameter : p.getParameters())
        parameters.push_back (parameter);
    for (auto* node : Row::listenedNodes (p))
        for (auto* parameter : node->getParameters())
            parameters.push_back (parameter);
    return parameters;
}

// Holds a pack of row types and is never instantiated.
template <typename... Rows> struct RowList
{
};

// Declared only, so joining anything other than two RowLists fails to compile.
template <typename A, typename B> struct JoinedRows;
// Concatenates two packs, with A's rows first.
template <typename... A, typename... B> struct JoinedRows<RowList<A...>, RowList<B...>>
{
    using type = RowList<A..., B...>;
};

/** The rows of `Rows` that `Keep<Row>::value` keeps, in their order. */
template <template <typename> class Keep, typename... Rows> struct KeptRows
{
    using type = RowList<>;
};
// Takes off the first row, turns it into a one-row or an empty list according to Keep, and joins
// that before the result for the rest, so kept rows keep their order. Over the six rows,
// RowWithModes drops only Transient.
template <template <typename> class Keep, typename Row, typename... Rows> struct KeptRows<Keep, Row, Rows...>
{
    using type = typename JoinedRows<std::conditional_t<Keep<Row>::value, RowList<Row>, RowList<>>,
                                     typename KeptRows<Keep, Rows...>::type>::type;
};

// Declared only: the specialisation below handles RowList.
template <typename List> struct RowTypes;
// Unpacks a RowList into ::testing::Types, the list that typed test suites take.
template <typename... Rows> struct RowTypes<RowList<Rows...>>
{
    using type = ::testing::Types<Rows...>;
};

// Declared only; the specialisation below accepts a ProductList.
template <template <typename> class Keep, typename List> struct ProductRows;
// Maps each processor in the ProductList to its ProductRow, filters the rows, then converts them
// to a gtest type list.
template <template <typename> class Keep, typename... Processors> struct ProductRows<Keep, ProductList<Processors...>>
{
    using type = typename RowTypes<typename KeptRows<Keep, ProductRow<Processors>...>::type>::type;
};

// Keeps every row.
template <typename Row> struct EveryRow : std::true_type
{
};

// Keeps the rows whose modes is above 0: all of them except Transient.
template <typename Row> struct RowWithModes : std::bool_constant<(Row::modes > 0)>
{
};

// The default when a row declares no meterBars.
template <typename Row, typename = void> struct RowWithMeterGroup : std::false_type
{
};

// Chosen through void_t when Row::meterBars() is a valid expression; only Max and Sat declare it.
template <typename Row> struct RowWithMeterGroup<Row, std::void_t<decltype (Row::meterBars())>> : std::true_type
{
};

// The default when a row declares no soundRow.
template <typename Row, typename = void> struct RowWithSound : std::false_type
{
};

// True for Max, Mod, Sat and Tone, which declare soundRow; false for Comp and Transient.
template <typename Row> struct RowWithSound<Row, std::void_t<decltype (Row::soundRow())>> : std::true_type
{
};

/** The table: every single-module product, by its name in test names. */
using SingleModuleProducts = ProductRows<EveryRow, SingleModuleProcessors>::type;

/** The products with modes, whose editors spread a selector for each. */
using SingleModuleProductsWithModes = ProductRows<RowWithModes, SingleModuleProcessors>::type;

/** Every product's picture word ("pro", "tone"...), as its backdrop's and its other pictures' names
    begin. */
inline std::vector<juce::String> everyProductsPictureWord()
{
    // "pro" first, then each row's name, in SingleModuleProcessors order.
    std::vector<juce::String> words{"pro"};
    forEachProduct (SingleModuleProcessors{}, [&words] (auto* product)
                    { words.push_back (ProductRow<std::remove_pointer_t<decltype (product)>>::name); });
    return words;
}

// A name generator for typed tests: gtest calls GetName<Row> once for each type in the list.
struct SingleModuleProductNames
{
    // Ignores the index; the name is the literal prefix joined to Row::name, so Comp's ends in
    // "_comp".
    template <typename Row> static std::string GetName (int) { return std::string ("Korvo_") + Row::name; }
};

/** A test that runs `body` for one product's row. */
template <typename Row, typename Body> class ProductCase : public ::testing::Test
{
public:
    // Keeps its own copy of the body, so every test instance has one.
    explicit ProductCase (Body b) : body (std::move (b)) {}
    // Row{} is an empty object that only carries the row's type into a generic body.
    void TestBody() override { body (Row{}); }

private:
    Body body;
};

/** Registers the test `suite`.<product's code name><nameEnd (ItsRow{})> for every single-module
    product, which runs `body (ItsRow{})`; the tests keep the names they had when each was written out. */
template <typename Body, typename NameEnd>
bool registerForEveryProduct (const char* suite, const char* file, int line, Body body, NameEnd nameEnd)
{
    // Walks the products in SingleModuleProcessors order and registers one test for each. gtest
    // calls the factory lambda each time it needs a test object and takes ownership of what it
    // returns. The lambda copies body, so body must be copyable.
    forEachProduct (SingleModuleProcessors{},
                    [&] (auto* product)
                    {
                        using Row = ProductRow<std::remove_pointer_t<decltype (product)>>;
                        // The test's name is the processor's code name followed by nameEnd's text
                        // for the row; with the suite name, this is how the test is listed.
                        const auto name = std::string (codeNameOf<typename Row::Processor>()) + nameEnd (Row{});
                        ::testing::RegisterTest (suite, name.c_str(), nullptr, nullptr, file, line,
                                                 [body]() -> ::testing::Test*
                                                 { return new ProductCase<Row, Body> (body); });
                    });
    // Returns true so that a call can initialise a namespace-scope variable, which runs the
    // registration during static initialisation, before gtest lists its tests.
    return true;
}

/** Registers the test `suite`.<product's code name> for every single-module product. */
template <typename Body> bool registerForEveryProduct (const char* suite, const char* file, int line, Body body)
{
    // No suffix: each test is named by its product's code name alone.
    return registerForEveryProduct (suite, file, line, std::move (body), [] (auto) { return std::string(); });
}
} // namespace testing_support
