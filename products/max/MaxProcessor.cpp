/*
 * Builds Korvo Max's processor and registers the clip-character document load with its module.
 * Whenever the Maximize Character parameter changes, it requests that load once the base class has
 * handled the change.
 */
#include "products/max/MaxProcessor.h"

#include "products/max/MaxEditor.h"

// maxModule is declared before clipCharacterLoad, so the reference is already bound when this
// initialiser calls through it.
MaxProcessor::MaxProcessor (AssetCatalogue catalogue)
    : SingleModuleProcessor (std::move (catalogue)),
      clipCharacterLoad (maxModule.addClipCharacterLoad (*this, presetNames))
{
}

const SingleModuleProduct<MaxProcessor> MaxProcessor::product{
    "Korvo Max", getKorvoMaxCatalogue, getKorvoMaxSpriteSheets, getKorvoMaxDocuments, openInHostWrapper<MaxEditor>};

void MaxProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    SingleModuleProcessor::parameterValueChanged (parameterIndex, newValue);

    // The stored choice is read when the load runs; a real-time thread only flags it.
    if (maxModule.paramMaxCharacter != nullptr && parameterIndex == maxModule.paramMaxCharacter->getParameterIndex())
        requestDocumentLoad (clipCharacterLoad);
}
