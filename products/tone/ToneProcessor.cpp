/*
 * Defines the Tone product's record: its display name, its catalogue, sprite-sheet and document
 * getters, and the wrapper that opens ToneEditor in a host.
 */
#include "products/tone/ToneProcessor.h"

#include "products/tone/ToneEditor.h"

const SingleModuleProduct<ToneProcessor> ToneProcessor::product{"Korvo Tone", getKorvoToneCatalogue,
                                                                getKorvoToneSpriteSheets, getKorvoToneDocuments,
                                                                openInHostWrapper<ToneEditor>};
