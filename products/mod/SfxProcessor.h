#pragma once

#include "dsp/VolumeMeter.h"
#include "framework/DulpAudioProcessor.h"
#include "framework/InOutGain.h"
#include "framework/ModeManager.h"
#include "modules/SfxModule.h"
#include "ui/GraphicsResource.h"

#include <memory>

/** Korvo Mod's embedded resources. */
AssetCatalogue getKorvoModCatalogue();

/** Korvo Mod's sprite-sheet table, ended by a row with a null key. */
const GraphicsResource::SpriteSheetRow* getKorvoModSpriteSheets();

/** The audio processor of Korvo Mod: Korvo Pro's Mod module (chorus, doubler and phaser paths with
    pitch drift) between the input and output stages every product shares, with the module's five
    modes. Its module's nodes answer to the tag "Sfx". */
class SfxProcessor : public DulpAudioProcessor
{
public:
    static constexpr int editorBaseWidth = 900;
    static constexpr int editorBaseHeight = 400;

    /** The catalogue is Korvo Mod's own; tests may give another. */
    explicit SfxProcessor (AssetCatalogue catalogue = getKorvoModCatalogue());
    ~SfxProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void setupGraph() override;
    void loadInitialBackgroundPreset() override;

    /** The modes, in the order of the mode parameter's choices. */
    static juce::Array<ModeManager::ModeInfo> getModeTable();

    //==============================================================================
    // The members the editor reads, in the order their construction and destruction rely on. The
    // graphs own the nodes.

    InOutGain inOutGain;
    kwfx::VolumeMeter* inputMeter = nullptr;
    kwfx::VolumeMeter* outputMeter = nullptr;
    SfxModule sfxModule;
    std::unique_ptr<ModeManager> modeManager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SfxProcessor)
};
