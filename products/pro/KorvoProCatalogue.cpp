/*
 * Supplies Korvo Pro's catalogue of embedded resources from its generated asset list.
 */
#include "products/pro/TelvarPluginProcessor.h"

#include "KorvoProAssets.h"

AssetCatalogue getKorvoProCatalogue() { return KORVO_ASSET_CATALOGUE (KorvoProAssets); }
