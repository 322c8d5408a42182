#pragma once

#include "modules/CompressorModule.h"
#include "products/single/SingleModuleProcessor.h"

/** Korvo Comp's embedded resources. */
AssetCatalogue getKorvoCompCatalogue();

/** Korvo Comp's sprite-sheet table, ended by a row with a null key. */
const GraphicsResource::SpriteSheetRow* getKorvoCompSpriteSheets();

/** Korvo Comp's documents and modes, which the build writes from its resources/comp/modes.tsv. */
const ProcessorShell::Documents& getKorvoCompDocuments();

/** The audio processor of Korvo Comp: Korvo Pro's Dynamics compressor stage (two compressors in
    series with lookahead and side filters) and its ducking stage, keyed by the "Sidechain" bus
    (root input channels 2-3, which key the ducking stage and nothing else), between the input and
    output stages every product shares, with the module's six modes. Each stage's graph is bypassed
    while its amount is below 0.01. */
class CompProcessor : public SingleModuleProcessor<CompProcessor, CompressorModule>
{
public:
    static const SingleModuleProduct<CompProcessor> product;

    using SingleModuleProcessor::SingleModuleProcessor;

    CompressorModule& compressorModule = module;
};
