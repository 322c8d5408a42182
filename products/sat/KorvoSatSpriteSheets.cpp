/*
 * Gives GraphicsResource the sprite grid of every picture the Sat product draws, as a static table
 * of columns by rows that getKorvoSatSpriteSheets hands out. The rows keep the catalogue's order,
 * and pictures shown whole, such as the backgrounds and tooltips, take a one by one grid. A row
 * with a null name and an empty grid closes the table; a new picture's row belongs before it.
 */
#include "products/sat/SaturateProcessor.h"

namespace
{
using Row = GraphicsResource::SpriteSheetRow;

// Every picture with a grid (columns x rows), in the catalogue's order; the tooltips are drawn whole.
const Row satSpriteSheets[] = {
    {"sat-background", {1, 1}},
    {"sat-credit-screen", {1, 1}},
    {"sat-glow", {1, 1}},
    {"plugin-logo-sat", {1, 6}},
    {"undo-button", {1, 4}},
    {"redo-button", {1, 4}},
    {"prev-preset-button", {1, 3}},
    {"next-preset-button", {1, 3}},
    {"save-button", {1, 4}},
    {"tooltip-button", {1, 6}},
    {"bypass-button", {1, 6}},
    {"trim", {4, 128}},
    {"ind-prev-mode", {1, 3}},
    {"ind-next-mode", {1, 3}},
    {"mode-selector", {1, 6}},
    {"ind-sat-icon-01", {1, 2}},
    {"ind-sat-icon-02", {1, 2}},
    {"ind-sat-icon-03", {1, 2}},
    {"ind-sat-icon-04", {1, 2}},
    {"ind-sat-icon-05", {1, 2}},
    {"ind-sat-icon-06", {1, 2}},
    {"ind-sat-mode-01", {1, 2}},
    {"ind-sat-mode-02", {1, 2}},
    {"ind-sat-mode-03", {1, 2}},
    {"ind-sat-mode-04", {1, 2}},
    {"ind-sat-mode-05", {1, 2}},
    {"ind-sat-mode-06", {1, 2}},
    {"sat-char-slider", {1, 128}},
    {"pro-sat-slider", {2, 128}},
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
    {"ind-sat-bypass-overlay", {1, 1}},
    {"sat-glare", {1, 1}},
    {"value-editor", {1, 1}},
    {"value-editor-flip", {1, 1}},
    {"illegal-character-error", {1, 1}},
    {"save-new-button", {1, 4}},
    {"overwrite-button", {1, 4}},
    {"overwrite-tooltip", {1, 1}},
    {nullptr, {}},
};
} // namespace

// The table has static storage, so the returned pointer stays valid for the whole program; it
// carries no length, and readers stop at the null-named row.
const GraphicsResource::SpriteSheetRow* getKorvoSatSpriteSheets() { return satSpriteSheets; }
