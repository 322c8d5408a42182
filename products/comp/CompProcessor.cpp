/*
 * Defines Korvo Comp's product entry from its name, resource getters and editor opener.
 */
#include "products/comp/CompProcessor.h"

#include "products/comp/CompEditor.h"

const SingleModuleProduct<CompProcessor> CompProcessor::product{
    "Korvo Comp",          getKorvoCompCatalogue,         getKorvoCompSpriteSheets,
    getKorvoCompDocuments, openInHostWrapper<CompEditor>, true};
