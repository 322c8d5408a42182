/*
 * Lists the pictures that every single-module product catalogues alike, one run per part of the
 * editor, and joins runs into one list. Each entry gives a name, a width and height, a column and
 * row count, and a flag. The header tooltips are the only run whose entries all have zero columns
 * and rows. Each function builds a new vector on every call, so callers can join or change them
 * freely.
 */
#pragma once

#include "resources/CatalogueTestSupport.h"

#include <initializer_list>
#include <vector>

// The runs of pictures every single-module product carries alike (the preset bar, the dialogs, the
// save pop-up and the header's tooltips), each in the order of the sprite-sheet table where its
// pictures have a grid; each product's row (products/SingleProductRows.h) gives its pictures around
// them.
namespace testing_support
{
// Concatenates the runs in the order given and keeps duplicates. For example, joined
// ({presetBarPictures(), savingPictures()}) gives 8 + 6 = 14 entries, with the preset bar's first;
// an empty list gives an empty vector.
inline std::vector<CataloguePicture> joined (std::initializer_list<std::vector<CataloguePicture>> runs)
{
    std::vector<CataloguePicture> pictures;
    // Appending at the end keeps each run's own order after the runs before it.
    for (const auto& run : runs)
        pictures.insert (pictures.end(), run.begin(), run.end());
    return pictures;
}

// Eight entries; the trim is the only one whose flag is false here.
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
        {"illegal-character-error", 264, 15, 1, 1, true}, {"name-too-long-error", 264, 15, 1, 1, true},
        {"blank-name-error", 264, 15, 1, 1, true},        {"save-new-button", 118, 168, 1, 4, true},
        {"overwrite-button", 118, 168, 1, 4, true},       {"overwrite-tooltip", 275, 83, 1, 1, true},
    };
}

// Zero columns and zero rows, unlike every entry of the runs above.
inline std::vector<CataloguePicture> headerTooltipPictures()
{
    return {
        {"tooltip-bypass", 222, 81, 0, 0, true},  {"tooltip-preset", 284, 117, 0, 0, true},
        {"tooltip-toggle", 280, 100, 0, 0, true}, {"tooltip-save-new", 257, 81, 0, 0, true},
        {"tooltip-history", 224, 81, 0, 0, true},
    };
}

// Zero columns and rows, like the header tooltips, but kept as a run of its own.
inline std::vector<CataloguePicture> trimTooltipPictures()
{
    return {
        {"tooltip-input", 357, 82, 0, 0, true},
        {"tooltip-output", 268, 82, 0, 0, true},
    };
}

} // namespace testing_support
