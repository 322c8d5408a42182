#pragma once

#include "dsp/VolumeMeter.h"
#include "framework/DulpAudioProcessor.h"
#include "framework/InOutGain.h"
#include "framework/ModeManager.h"
#include "modules/ToneModule.h"
#include "ui/GraphicsResource.h"

#include <memory>

/** Korvo Tone's embedded resources. */
AssetCatalogue getKorvoToneCatalogue();

/** Korvo Tone's sprite-sheet table, ended by a row with a null key. */
const GraphicsResource::SpriteSheetRow* getKorvoToneSpriteSheets();

/** The audio processor of Korvo Tone: Korvo Pro's Tone module (five-band equaliser, high- and
    low-pass pre-filters, Air exciter, analyser) between the input and output stages every product
    shares, with the module's six modes. */
class ToneProcessor : public DulpAudioProcessor
{
public:
    static constexpr int editorBaseWidth = 789;
    static constexpr int editorBaseHeight = 620;

    /** The catalogue is Korvo Tone's own; tests may give another. */
    explicit ToneProcessor (AssetCatalogue catalogue = getKorvoToneCatalogue());
    ~ToneProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void setupGraph() override;
    void loadInitialBackgroundPreset() override;
    void deliverProductSignals() override { toneModule.deliverAudioThreadSignals(); }

    /** The modes, in the order of the mode parameter's choices. */
    static juce::Array<ModeManager::ModeInfo> getModeTable();

    //==============================================================================
    // The members the editor reads, in the order their construction and destruction rely on. The
    // graphs own the nodes.

    InOutGain inOutGain;
    kwfx::VolumeMeter* inputMeter = nullptr;
    kwfx::VolumeMeter* outputMeter = nullptr;
    ToneModule toneModule;
    std::unique_ptr<ModeManager> modeManager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToneProcessor)
};
