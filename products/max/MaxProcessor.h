#pragma once

#include "modules/MaxModule.h"
#include "products/single/SingleModuleProcessor.h"

/** Korvo Max's embedded resources. */
AssetCatalogue getKorvoMaxCatalogue();

/** Korvo Max's sprite-sheet table, ended by a row with a null key. */
const GraphicsResource::SpriteSheetRow* getKorvoMaxSpriteSheets();

/** Korvo Max's documents and modes, which the build writes from its resources/max/modes.tsv. */
const ProcessorShell::Documents& getKorvoMaxDocuments();

/** The audio processor of Korvo Max: Korvo Pro's Max module (three bands of upward and downward
    dynamics behind a crossover, two limiters, a soft clipper) between the input and output stages
    every product shares, with the module's five modes and three clip characters. */
class MaxProcessor : public SingleModuleProcessor<MaxProcessor, MaxModule>
{
public:
    static const SingleModuleProduct<MaxProcessor> product;

    /** The clipper's document for each "Maximize Character" choice. */
    static constexpr const char* presetNames[] = {"KorvoMax_Clip_Off", "KorvoMax_Clip_Soft", "KorvoMax_Clip_Hard"};

    /** The catalogue is Korvo Max's own; tests may give another. */
    explicit MaxProcessor (AssetCatalogue catalogue = getKorvoMaxCatalogue());

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void deliverProductSignals() override { maxModule.deliverAudioThreadSignals(); }

    MaxModule& maxModule = module;

private:
    /** The character's document load (DulpAudioProcessor::requestDocumentLoad): at once on the
        message thread and offline, on the message thread's next turn from a real-time thread. It
        and the module's copy of the crossovers die with the template's part, after this one. */
    const int clipCharacterLoad;
};
