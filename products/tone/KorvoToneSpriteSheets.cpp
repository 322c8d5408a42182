/*
 * Gives the grid, as columns by rows, of each Korvo Tone picture that has one, in catalogue order,
 * ending with a row whose name is null. The grids match how the editor indexes them: the analyser
 * button's 1 by 6 holds its on rows 0 to 2 and its off rows 3 to 5, and filter-slope's 5 by 4 puts
 * five states across, column 3 being the bypassed one, over four slopes.
 */
#include "products/tone/ToneProcessor.h"

namespace
{
using Row = GraphicsResource::SpriteSheetRow;

// Every picture with a grid (columns x rows), in the catalogue's order; the tooltips and the flipped
// value bubble are drawn whole.
const Row toneSpriteSheets[] = {
    {"tone-background", {1, 1}},
    {"tone-credit-screen", {1, 1}},
    {"ind-tone-glow", {1, 1}},
    {"ind-air-glow", {1, 1}},
    {"plugin-logo-tone", {1, 6}},
    {"undo-button", {1, 4}},
    {"redo-button", {1, 4}},
    {"prev-preset-button", {1, 3}},
    {"next-preset-button", {1, 3}},
    {"save-button", {1, 4}},
    {"tooltip-button", {1, 6}},
    {"bypass-button", {1, 6}},
    {"trim", {4, 128}},
    {"prev-mode", {1, 3}},
    {"next-mode", {1, 3}},
    {"pro-tone-icon-01", {1, 2}},
    {"pro-tone-icon-02", {1, 2}},
    {"pro-tone-icon-03", {1, 2}},
    {"pro-tone-icon-04", {1, 2}},
    {"pro-tone-icon-05", {1, 2}},
    {"pro-tone-icon-06", {1, 2}},
    {"tone-mode-01", {1, 2}},
    {"tone-mode-02", {1, 2}},
    {"tone-mode-03", {1, 2}},
    {"tone-mode-04", {1, 2}},
    {"tone-mode-05", {1, 2}},
    {"tone-mode-06", {1, 2}},
    {"mode-selector", {1, 6}},
    {"ind-analyzer-button", {1, 6}},
    {"eq-slider", {2, 128}},
    {"air-slider", {2, 128}},
    {"lpf-slider", {2, 128}},
    {"hpf-slider", {2, 128}},
    {"filter-slope", {5, 4}},
    {"ind-pdf-button", {1, 3}},
    {"ind-update-button", {1, 3}},
    {"ind-support-button", {1, 3}},
    {"gui-size-xs", {1, 3}},
    {"gui-size-s", {1, 3}},
    {"gui-size-default", {1, 3}},
    {"gui-size-l", {1, 3}},
    {"gui-size-xl", {1, 3}},
    {"close-button", {1, 3}},
    {"delete-button", {1, 3}},
    {"cancel-button", {1, 3}},
    {"preset-collapse", {1, 6}},
    {"trash-button", {1, 3}},
    {"ind-tone-bypass-overlay", {1, 1}},
    {"tone-glare", {1, 1}},
    {"value-editor", {1, 1}},
    {"value-editor-large", {1, 1}},
    {"illegal-character-error", {1, 1}},
    {"save-new-button", {1, 4}},
    {"overwrite-button", {1, 4}},
    {"overwrite-tooltip", {1, 1}},
    {nullptr, {}},
};
} // namespace

// Only the first row's address leaves this file, so the null-named last row is the table's only
// length marker.
const GraphicsResource::SpriteSheetRow* getKorvoToneSpriteSheets() { return toneSpriteSheets; }
