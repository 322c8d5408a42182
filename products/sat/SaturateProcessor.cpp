/*
 * Defines Korvo Sat's product descriptor, pairing its name and its resource, sprite-sheet and
 * document getters with a factory that opens SaturateEditor in the host wrapper.
 */
#include "products/sat/SaturateProcessor.h"

#include "products/sat/SaturateEditor.h"

const SingleModuleProduct<SaturateProcessor> SaturateProcessor::product{"Korvo Sat", getKorvoSatCatalogue,
                                                                        getKorvoSatSpriteSheets, getKorvoSatDocuments,
                                                                        openInHostWrapper<SaturateEditor>};
