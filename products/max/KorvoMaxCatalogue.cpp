#include "products/max/MaxProcessor.h"

#include "KorvoMaxAssets.h"

// Korvo Max's embedded resources, built from its generated asset list.
AssetCatalogue getKorvoMaxCatalogue() { return KORVO_ASSET_CATALOGUE (KorvoMaxAssets); }
