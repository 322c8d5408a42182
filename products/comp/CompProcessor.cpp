#include "products/comp/CompProcessor.h"

#include "products/comp/CompEditor.h"

// The icons are numbered in another order than the choices.
const SingleModuleProduct<CompProcessor> CompProcessor::product{
    "Korvo Comp",
    "KorvoComp_Global_onLoad",
    "paramDynMode",
    {{"Opto X", "KorvoComp_OptoX", 1},
     {"Vintage", "KorvoComp_Vintage", 0},
     {"FET", "KorvoComp_FET", 4},
     {"Solid", "KorvoComp_Solid", 2},
     {"Glue", "KorvoComp_Glue", 3},
     {"Satin", "KorvoComp_Satin", 5}},
    getKorvoCompCatalogue,
    getKorvoCompSpriteSheets,
    openInHostWrapper<CompEditor>,
    900,
    400,
    true,
};
