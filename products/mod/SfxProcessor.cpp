#include "products/mod/SfxProcessor.h"

#include "products/mod/SfxEditor.h"

// "M Phaser" loads the document without the "M".
const SingleModuleProduct<SfxProcessor> SfxProcessor::product{
    "Korvo Mod",
    "KorvoMod_Global_onLoad",
    "paramSfxMode",
    {{"J Chorus", "KorvoMod_JChorus", 0},
     {"Doubler", "KorvoMod_Doubler", 1},
     {"Thick", "KorvoMod_Thick", 2},
     {"M Phaser", "KorvoMod_Phaser", 3},
     {"Retro", "KorvoMod_Retro", 4}},
    getKorvoModCatalogue,
    getKorvoModSpriteSheets,
    openInHostWrapper<SfxEditor>,
};
