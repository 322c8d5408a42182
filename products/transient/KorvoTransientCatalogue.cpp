/*
 * Returns the Transient product's asset catalogue, built by KORVO_ASSET_CATALOGUE from the
 * KorvoTransientAssets list.
 */
#include "products/transient/TransientProcessor.h"

#include "KorvoTransientAssets.h"

AssetCatalogue getKorvoTransientCatalogue() { return KORVO_ASSET_CATALOGUE (KorvoTransientAssets); }
