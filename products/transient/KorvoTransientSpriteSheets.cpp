#include "products/transient/TransientProcessor.h"

namespace
{
using Row = GraphicsResource::SpriteSheetRow;

// Every picture with a grid (columns x rows), in the catalogue's order. The tooltips are drawn whole;
// the pictures only the module panel would show (mode selector and steppers, the unipolar knob, the
// other value bubbles) have no row, as this product builds no module panel.
const Row transientSpriteSheets[] = {
    {"transient-background", {1, 1}},
    {"transient-credit-screen", {1, 1}},
    {"plugin-logo-transient", {1, 6}},
    {"undo-button", {1, 4}},
    {"redo-button", {1, 4}},
    {"prev-preset-button", {1, 3}},
    {"next-preset-button", {1, 3}},
    {"save-button", {1, 4}},
    {"tooltip-button", {1, 6}},
    {"bypass-button", {1, 6}},
    {"trim", {4, 128}},
    {"knob-bipolar", {2, 128}},
    {"tweak-knob", {2, 128}},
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
    {"ind-transient-bypass-overlay", {1, 1}},
    {"transient-glare", {1, 1}},
    {"value-editor", {1, 1}},
    {"illegal-character-error", {1, 1}},
    {"save-new-button", {1, 4}},
    {"overwrite-button", {1, 4}},
    {"overwrite-tooltip", {1, 1}},
    {nullptr, {}},
};
} // namespace

const GraphicsResource::SpriteSheetRow* getKorvoTransientSpriteSheets() { return transientSpriteSheets; }
