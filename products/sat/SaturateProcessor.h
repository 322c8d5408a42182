#pragma once

#include "modules/SaturateModule.h"
#include "products/single/SingleModuleProcessor.h"

/** Korvo Sat's embedded resources. */
AssetCatalogue getKorvoSatCatalogue();

/** Korvo Sat's sprite-sheet table, ended by a row with a null key. */
const GraphicsResource::SpriteSheetRow* getKorvoSatSpriteSheets();

/** Korvo Sat's documents and modes, which the build writes from its resources/sat/modes.tsv. */
const ProcessorShell::Documents& getKorvoSatDocuments();

/** The audio processor of Korvo Sat: Korvo Pro's Saturate module (three waveshapers in series or
    parallel, two tone filters, the saturation meter) between the input and output stages every
    product shares, with the module's six modes. Its graphs are Korvo Pro's own module's: the
    documents of both products address the same nodes. */
class SaturateProcessor : public SingleModuleProcessor<SaturateProcessor, SaturateModule>
{
public:
    static const SingleModuleProduct<SaturateProcessor> product;

    using SingleModuleProcessor::SingleModuleProcessor;

    SaturateModule& saturateModule = module;
};
