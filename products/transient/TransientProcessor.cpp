/*
 * Defines the Transient product's record: its display name, its catalogue, sprite-sheet and
 * document getters, and the wrapper that opens TransientEditor in a host.
 */
#include "products/transient/TransientProcessor.h"

#include "products/transient/TransientEditor.h"

const SingleModuleProduct<TransientProcessor> TransientProcessor::product{
    "Korvo Transient", getKorvoTransientCatalogue, getKorvoTransientSpriteSheets, getKorvoTransientDocuments,
    openInHostWrapper<TransientEditor>};
