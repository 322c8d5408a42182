/*
 * Defines Korvo Mod's product record: its name, catalogue, sprite sheets, documents and editor
 * opener.
 */
#include "products/mod/SfxProcessor.h"

#include "products/mod/SfxEditor.h"

const SingleModuleProduct<SfxProcessor> SfxProcessor::product{
    "Korvo Mod", getKorvoModCatalogue, getKorvoModSpriteSheets, getKorvoModDocuments, openInHostWrapper<SfxEditor>};
