#include "products/tone/ToneProcessor.h"

#include "editor/ResizableEditor.h"
#include "products/tone/ToneEditor.h"

const SingleModuleProduct<ToneProcessor> ToneProcessor::product{
    "Korvo Tone",
    false,
    "KorvoTone_Global_onLoad",
    "paramToneMode",
    {{"Clean", "KorvoTone_Clean", 0},
     {"Present", "KorvoTone_Present", 1},
     {"Warm", "KorvoTone_Warm", 2},
     {"Blue", "KorvoTone_Blue", 3},
     {"Tube", "KorvoTone_Tube", 4},
     {"Clarity", "KorvoTone_Clarity", 5}},
    nullptr,
    getKorvoToneCatalogue,
    getKorvoToneSpriteSheets,
    789,
    620,
    [] (ToneProcessor& processor) -> juce::AudioProcessorEditor*
    { return new ResizableEditor<ToneEditor> (processor); }};
