/*
 * Hands the Sat product its embedded assets, built by KORVO_ASSET_CATALOGUE from KorvoSatAssets.
 */
#include "products/sat/SaturateProcessor.h"

#include "KorvoSatAssets.h"

AssetCatalogue getKorvoSatCatalogue() { return KORVO_ASSET_CATALOGUE (KorvoSatAssets); }
