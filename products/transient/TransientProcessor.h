#pragma once

#include "modules/TransientModule.h"
#include "products/single/SingleModuleProcessor.h"

/** Korvo Transient's embedded resources. */
AssetCatalogue getKorvoTransientCatalogue();

/** Korvo Transient's sprite-sheet table, ended by a row with a null key. */
const GraphicsResource::SpriteSheetRow* getKorvoTransientSpriteSheets();

/** Korvo Transient's documents and modes, which the build writes from its resources/transient/modes.tsv. */
const ProcessorShell::Documents& getKorvoTransientDocuments();

/** The audio processor of Korvo Transient: Korvo Pro's transient shaper stage between the input and
    output stages every product shares. It has no modes: one fixed document of its own sets the
    shaper's detector and display up and attaches the mappers through which Transient and Transient
    Shape drive it. */
class TransientProcessor : public SingleModuleProcessor<TransientProcessor, TransientModule>
{
public:
    static const SingleModuleProduct<TransientProcessor> product;

    using SingleModuleProcessor::SingleModuleProcessor;

    TransientModule& transientModule = module;
};
