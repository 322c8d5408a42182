#include "products/max/MaxProcessor.h"

#include "products/max/MaxEditor.h"

MaxProcessor::MaxProcessor (AssetCatalogue catalogue)
    : SingleModuleProcessor (std::move (catalogue)),
      clipCharacterLoad (maxModule.addClipCharacterLoad (*this, presetNames))
{
}

const SingleModuleProduct<MaxProcessor> MaxProcessor::product{
    "Korvo Max",
    "KorvoMax_Global_onLoad",
    "paramMaxMode",
    {{"OTT", "KorvoMax_OTT", 0},
     {"Massive", "KorvoMax_Massive", 1},
     {"Tight", "KorvoMax_Tight", 2},
     {"Open", "KorvoMax_Open", 3},
     {"Crush", "KorvoMax_Crush", 4}},
    getKorvoMaxCatalogue,
    getKorvoMaxSpriteSheets,
    openInHostWrapper<MaxEditor>,
};

void MaxProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    SingleModuleProcessor::parameterValueChanged (parameterIndex, newValue);

    // The stored choice is read when the load runs; a real-time thread only flags it.
    if (maxModule.paramMaxCharacter != nullptr && parameterIndex == maxModule.paramMaxCharacter->getParameterIndex())
        requestDocumentLoad (clipCharacterLoad);
}
