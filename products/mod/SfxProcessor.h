#pragma once

#include "modules/SfxModule.h"
#include "products/single/SingleModuleProcessor.h"

/** Korvo Mod's embedded resources. */
AssetCatalogue getKorvoModCatalogue();

/** Korvo Mod's sprite-sheet table, ended by a row with a null key. */
const GraphicsResource::SpriteSheetRow* getKorvoModSpriteSheets();

/** Korvo Mod's documents and modes, which the build writes from its resources/mod/modes.tsv. */
const ProcessorShell::Documents& getKorvoModDocuments();

/** The audio processor of Korvo Mod: Korvo Pro's Mod module (chorus, doubler and phaser paths with
    pitch drift) between the input and output stages every product shares, with the module's five
    modes. Its module's nodes answer to the tag "Sfx". Mod, Depth, Drift and Analog act only through
    the background presets' mappers. */
class SfxProcessor : public SingleModuleProcessor<SfxProcessor, SfxModule>
{
public:
    static const SingleModuleProduct<SfxProcessor> product;

    using SingleModuleProcessor::SingleModuleProcessor;

    SfxModule& sfxModule = module;
};
