/*
 * Supplies Korvo Tone's asset catalogue, built by a macro from KorvoToneAssets.
 */
#include "products/tone/ToneProcessor.h"

#include "KorvoToneAssets.h"

AssetCatalogue getKorvoToneCatalogue() { return KORVO_ASSET_CATALOGUE (KorvoToneAssets); }
