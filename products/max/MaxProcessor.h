#pragma once

#include "dsp/VolumeMeter.h"
#include "framework/DulpAudioProcessor.h"
#include "framework/InOutGain.h"
#include "framework/ModeManager.h"
#include "modules/MaxModule.h"
#include "ui/GraphicsResource.h"

#include <memory>

/** Korvo Max's embedded resources. */
AssetCatalogue getKorvoMaxCatalogue();

/** Korvo Max's sprite-sheet table, ended by a row with a null key. */
const GraphicsResource::SpriteSheetRow* getKorvoMaxSpriteSheets();

/** The audio processor of Korvo Max: Korvo Pro's Max module (three bands of upward and downward
    dynamics behind a crossover, two limiters, a soft clipper) between the input and output stages
    every product shares, with the module's five modes and three clip characters. */
class MaxProcessor : public DulpAudioProcessor
{
public:
    static constexpr int editorBaseWidth = 900;
    static constexpr int editorBaseHeight = 400;

    /** The clipper's document for each "Maximize Character" choice. */
    static constexpr const char* presetNames[] = {"KorvoMax_Clip_Off", "KorvoMax_Clip_Soft", "KorvoMax_Clip_Hard"};

    /** The catalogue is Korvo Max's own; tests may give another. */
    explicit MaxProcessor (AssetCatalogue catalogue = getKorvoMaxCatalogue());
    ~MaxProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void setupGraph() override;
    void loadInitialBackgroundPreset() override;
    void deliverProductSignals() override { maxModule.deliverAudioThreadSignals(); }

    /** The modes, in the order of the mode parameter's choices. */
    static juce::Array<ModeManager::ModeInfo> getModeTable();

    //==============================================================================
    // The members the editor reads, in the order their construction and destruction rely on. The
    // graphs own the nodes.

    InOutGain inOutGain;
    kwfx::VolumeMeter* inputMeter = nullptr;
    kwfx::VolumeMeter* outputMeter = nullptr;
    MaxModule maxModule;
    std::unique_ptr<ModeManager> modeManager;

private:
    /** The character's document load (DulpAudioProcessor::requestDocumentLoad): at once on the
        message thread and offline, on the message thread's next turn from a real-time thread. */
    const int clipCharacterLoad;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MaxProcessor)
};
