#pragma once

#include "modules/ToneModule.h"
#include "products/single/SingleModuleProcessor.h"

/** Korvo Tone's embedded resources. */
AssetCatalogue getKorvoToneCatalogue();

/** Korvo Tone's sprite-sheet table, ended by a row with a null key. */
const GraphicsResource::SpriteSheetRow* getKorvoToneSpriteSheets();

/** Korvo Tone's documents and modes, which the build writes from its resources/tone/modes.tsv. */
const ProcessorShell::Documents& getKorvoToneDocuments();

/** The audio processor of Korvo Tone: Korvo Pro's Tone module (five-band equaliser, high- and
    low-pass pre-filters, Air exciter, analyser) between the input and output stages every product
    shares, with the module's six modes. */
class ToneProcessor : public SingleModuleProcessor<ToneProcessor, ToneModule>
{
public:
    static const SingleModuleProduct<ToneProcessor> product;

    using SingleModuleProcessor::SingleModuleProcessor;
    void deliverProductSignals() override { toneModule.deliverAudioThreadSignals(); }

    ToneModule& toneModule = module;
};
