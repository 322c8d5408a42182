#include "products/mod/SfxProcessor.h"

#include "editor/ResizableEditor.h"
#include "products/mod/SfxEditor.h"

// "M Phaser" loads the document without the "M".
const SingleModuleProduct<SfxProcessor> SfxProcessor::product{
    "Korvo Mod",
    false,
    "KorvoMod_Global_onLoad",
    "paramSfxMode",
    {{"J Chorus", "KorvoMod_JChorus", 0},
     {"Doubler", "KorvoMod_Doubler", 1},
     {"Thick", "KorvoMod_Thick", 2},
     {"M Phaser", "KorvoMod_Phaser", 3},
     {"Retro", "KorvoMod_Retro", 4}},
    nullptr,
    getKorvoModCatalogue,
    getKorvoModSpriteSheets,
    900,
    400,
    [] (SfxProcessor& processor) -> juce::AudioProcessorEditor* { return new ResizableEditor<SfxEditor> (processor); }};
