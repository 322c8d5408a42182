/*
 * Supplies Korvo Mod's catalogue of embedded resources from its generated asset list.
 */
#include "products/mod/SfxProcessor.h"

#include "KorvoModAssets.h"

AssetCatalogue getKorvoModCatalogue() { return KORVO_ASSET_CATALOGUE (KorvoModAssets); }
