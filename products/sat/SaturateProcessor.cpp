#include "products/sat/SaturateProcessor.h"

#include "products/sat/SaturateEditor.h"

// The icon order differs from the mode order: "Bus Sat" shows the third picture, the tape the fourth.
const SingleModuleProduct<SaturateProcessor> SaturateProcessor::product{
    "Korvo Sat",
    "KorvoSat_Global_onLoad",
    "paramSatMode",
    {{"N Strip", "KorvoSat_NStrip", 0},
     {"A Strip", "KorvoSat_AStrip", 1},
     {"2\" Tape", "KorvoSat_2Tape", 3},
     {"Cassette", "KorvoSat_Cassette", 4},
     {"Bus Sat", "KorvoSat_BusSat", 2},
     {"Drive", "KorvoSat_Drive", 5}},
    getKorvoSatCatalogue,
    getKorvoSatSpriteSheets,
    openInHostWrapper<SaturateEditor>,
};
