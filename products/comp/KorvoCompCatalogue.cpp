#include "products/comp/CompProcessor.h"

#include "KorvoCompAssets.h"

// Korvo Comp's embedded resources, built from its generated asset list.
AssetCatalogue getKorvoCompCatalogue() { return KORVO_ASSET_CATALOGUE (KorvoCompAssets); }
