#pragma once

#include "dsp/VolumeMeter.h"
#include "framework/DulpAudioProcessor.h"
#include "framework/InOutGain.h"
#include "framework/ModeManager.h"
#include "modules/SaturateModule.h"
#include "ui/GraphicsResource.h"

#include <memory>

/** Korvo Sat's embedded resources. */
AssetCatalogue getKorvoSatCatalogue();

/** Korvo Sat's sprite-sheet table, ended by a row with a null key. */
const GraphicsResource::SpriteSheetRow* getKorvoSatSpriteSheets();

/** The audio processor of Korvo Sat: Korvo Pro's Saturate module (three waveshapers in series or
    parallel, two tone filters, the saturation meter) between the input and output stages every
    product shares, with the module's six modes. */
class SaturateProcessor : public DulpAudioProcessor
{
public:
    static constexpr int editorBaseWidth = 900;
    static constexpr int editorBaseHeight = 400;

    /** The catalogue is Korvo Sat's own; tests may give another. */
    explicit SaturateProcessor (AssetCatalogue catalogue = getKorvoSatCatalogue());
    ~SaturateProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void setupGraph() override;
    void loadInitialBackgroundPreset() override;

    /** The modes, in the order of the mode parameter's choices. */
    static juce::Array<ModeManager::ModeInfo> getModeTable();

    //==============================================================================
    // The members the editor reads, in the order their construction and destruction rely on. The
    // graphs own the nodes and the parameter state the parameters.

    InOutGain inOutGain;
    kwfx::VolumeMeter* inputMeter = nullptr;
    kwfx::VolumeMeter* outputMeter = nullptr;
    SaturateModule saturateModule;
    std::unique_ptr<ModeManager> modeManager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturateProcessor)
};
