/*
 * Korvo Max's sprite-sheet table. Each row names a catalogue picture and its grid as columns by
 * rows: {1, 4} is one column of four frames, and "trim" at {4, 128} is four columns of 128. The
 * table ends with a row whose key is null.
 */
#include "products/max/MaxProcessor.h"

namespace
{
using Row = GraphicsResource::SpriteSheetRow;

// Every picture with a grid (columns x rows), in the catalogue's order; the tooltips and the other
// value bubbles are drawn whole.
const Row maxSpriteSheets[] = {
    {"max-background", {1, 1}},
    {"max-credit-screen", {1, 1}},
    {"max-glow", {1, 1}},
    {"plugin-logo-max", {1, 6}},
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
    {"ind-max-icon-01", {1, 2}},
    {"ind-max-icon-02", {1, 2}},
    {"ind-max-icon-03", {1, 2}},
    {"ind-max-icon-04", {1, 2}},
    {"ind-max-icon-05", {1, 2}},
    {"ind-max-mode-01", {1, 2}},
    {"ind-max-mode-02", {1, 2}},
    {"ind-max-mode-03", {1, 2}},
    {"ind-max-mode-04", {1, 2}},
    {"ind-max-mode-05", {1, 2}},
    {"max-button", {1, 4}},
    {"pro-multi-slider", {2, 128}},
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
    {"ind-max-bypass-overlay", {1, 1}},
    {"max-glare", {1, 1}},
    {"value-editor", {1, 1}},
    {"illegal-character-error", {1, 1}},
    {"save-new-button", {1, 4}},
    {"overwrite-button", {1, 4}},
    {"overwrite-tooltip", {1, 1}},
    {nullptr, {}},
};
} // namespace

// Returns the static array itself, so the pointer stays valid for the program's life. No length is
// passed, so readers must stop at the row with the null key.
const GraphicsResource::SpriteSheetRow* getKorvoMaxSpriteSheets() { return maxSpriteSheets; }
