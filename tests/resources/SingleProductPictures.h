#pragma once

#include "resources/CatalogueTestSupport.h"

#include <initializer_list>
#include <vector>

// The single-module products' pictures as their catalogues describe them: a product's own pictures
// around the runs every product carries alike (the preset bar, the dialogs, the save pop-up and the
// header's tooltips), each run in the order of the sprite-sheet table where its pictures have a grid.
namespace testing_support
{
inline std::vector<CataloguePicture> joined (std::initializer_list<std::vector<CataloguePicture>> runs)
{
    std::vector<CataloguePicture> pictures;
    for (const auto& run : runs)
        pictures.insert (pictures.end(), run.begin(), run.end());
    return pictures;
}

inline std::vector<CataloguePicture> presetBarPictures()
{
    return {
        {"undo-button", 41, 160, 1, 4, true},        {"redo-button", 41, 160, 1, 4, true},
        {"prev-preset-button", 43, 126, 1, 3, true}, {"next-preset-button", 42, 126, 1, 3, true},
        {"save-button", 40, 160, 1, 4, true},        {"tooltip-button", 40, 240, 1, 6, true},
        {"bypass-button", 82, 240, 1, 6, true},      {"trim", 84, 2688, 4, 128, false},
    };
}

inline std::vector<CataloguePicture> dialogPictures()
{
    return {
        {"ind-pdf-button", 80, 135, 1, 3, false},
        {"ind-update-button", 79, 183, 1, 3, false},
        {"ind-support-button", 60, 138, 1, 3, false},
        {"gui-size-xs", 13, 48, 1, 3, true},
        {"gui-size-s", 7, 48, 1, 3, true},
        {"gui-size-default", 44, 48, 1, 3, true},
        {"gui-size-l", 6, 48, 1, 3, true},
        {"gui-size-xl", 12, 48, 1, 3, true},
        {"close-button", 17, 51, 1, 3, true},
        {"delete-button", 118, 126, 1, 3, true},
        {"cancel-button", 123, 126, 1, 3, true},
        {"preset-collapse", 12, 72, 1, 6, true},
        {"trash-button", 25, 84, 1, 3, true},
    };
}

inline std::vector<CataloguePicture> savingPictures()
{
    return {
        {"illegal-character-error", 264, 15, 1, 1, true},
        {"save-new-button", 118, 168, 1, 4, true},
        {"overwrite-button", 118, 168, 1, 4, true},
        {"overwrite-tooltip", 275, 83, 1, 1, true},
    };
}

inline std::vector<CataloguePicture> headerTooltipPictures()
{
    return {
        {"tooltip-bypass", 222, 81, 0, 0, true},  {"tooltip-preset", 284, 117, 0, 0, true},
        {"tooltip-toggle", 280, 100, 0, 0, true}, {"tooltip-save-new", 257, 81, 0, 0, true},
        {"tooltip-history", 224, 81, 0, 0, true},
    };
}

inline std::vector<CataloguePicture> trimTooltipPictures()
{
    return {
        {"tooltip-input", 357, 82, 0, 0, true},
        {"tooltip-output", 268, 82, 0, 0, true},
    };
}

inline std::vector<CataloguePicture> compPictures()
{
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

inline std::vector<CataloguePicture> maxPictures()
{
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

inline std::vector<CataloguePicture> modPictures()
{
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

inline std::vector<CataloguePicture> satPictures()
{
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

inline std::vector<CataloguePicture> tonePictures()
{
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

inline std::vector<CataloguePicture> transientPictures()
{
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
} // namespace testing_support
