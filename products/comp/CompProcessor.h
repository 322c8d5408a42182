#pragma once

#include "dsp/VolumeMeter.h"
#include "framework/DulpAudioProcessor.h"
#include "framework/InOutGain.h"
#include "framework/ModeManager.h"
#include "modules/CompressorModule.h"
#include "ui/GraphicsResource.h"

#include <memory>

/** Korvo Comp's embedded resources. */
AssetCatalogue getKorvoCompCatalogue();

/** Korvo Comp's sprite-sheet table, ended by a row with a null key. */
const GraphicsResource::SpriteSheetRow* getKorvoCompSpriteSheets();

/** The audio processor of Korvo Comp: Korvo Pro's Dynamics compressor stage (two compressors in
    series with lookahead and side filters) and its ducking stage, keyed by the "Sidechain" bus,
    between the input and output stages every product shares, with the module's six modes. Each
    stage's graph is bypassed while its amount is below 0.01. */
class CompProcessor : public DulpAudioProcessor
{
public:
    static constexpr int editorBaseWidth = 900;
    static constexpr int editorBaseHeight = 400;

    /** The catalogue is Korvo Comp's own; tests may give another. */
    explicit CompProcessor (AssetCatalogue catalogue = getKorvoCompCatalogue());
    ~CompProcessor() override;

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
    CompressorModule compressorModule;
    std::unique_ptr<ModeManager> modeManager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompProcessor)
};
