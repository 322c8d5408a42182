#include "products/mod/SfxProcessor.h"

namespace
{
using Row = GraphicsResource::SpriteSheetRow;

// Every picture with a grid (columns x rows), and the single pictures the editor cuts as one frame,
// in the order the other single-module products list the same kinds; the tooltips and the other
// value bubbles are drawn whole.
const Row modSpriteSheets[] = {
    {"mod-background", {1, 1}},
    {"mod-credit-screen", {1, 1}},
    {"mod-glow", {1, 1}},
    {"plugin-logo-mod", {1, 6}},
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
    {"ind-mod-icon-01", {1, 2}},
    {"ind-mod-icon-02", {1, 2}},
    {"ind-mod-icon-03", {1, 2}},
    {"ind-mod-icon-04", {1, 2}},
    {"ind-mod-icon-05", {1, 2}},
    {"ind-mod-mode-01", {1, 2}},
    {"ind-mod-mode-02", {1, 2}},
    {"ind-mod-mode-03", {1, 2}},
    {"ind-mod-mode-04", {1, 2}},
    {"ind-mod-mode-05", {1, 2}},
    {"pro-knob", {2, 128}},
    {"mod-tweak-knob", {2, 128}},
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
    {"ind-mod-bypass-overlay", {1, 1}},
    {"mod-glare", {1, 1}},
    {"value-editor", {1, 1}},
    {"illegal-character-error", {1, 1}},
    {"save-new-button", {1, 4}},
    {"overwrite-button", {1, 4}},
    {"overwrite-tooltip", {1, 1}},
    {nullptr, {}},
};
} // namespace

const GraphicsResource::SpriteSheetRow* getKorvoModSpriteSheets() { return modSpriteSheets; }
