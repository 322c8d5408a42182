#include "products/tone/ToneProcessor.h"

#include "products/tone/ToneEditor.h"

const SingleModuleProduct<ToneProcessor> ToneProcessor::product{
    "Korvo Tone",
    "KorvoTone_Global_onLoad",
    "paramToneMode",
    {{"Clean", "KorvoTone_Clean", 0},
     {"Present", "KorvoTone_Present", 1},
     {"Warm", "KorvoTone_Warm", 2},
     {"Blue", "KorvoTone_Blue", 3},
     {"Tube", "KorvoTone_Tube", 4},
     {"Clarity", "KorvoTone_Clarity", 5}},
    getKorvoToneCatalogue,
    getKorvoToneSpriteSheets,
    openInHostWrapper<ToneEditor>,
    789,
    620,
};
