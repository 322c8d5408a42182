#pragma once

#include "dsp/VolumeMeter.h"
#include "framework/DulpAudioProcessor.h"
#include "framework/InOutGain.h"
#include "framework/ModeManager.h"
#include "modules/TransientModule.h"
#include "ui/GraphicsResource.h"

#include <memory>

/** Korvo Transient's embedded resources. */
AssetCatalogue getKorvoTransientCatalogue();

/** Korvo Transient's sprite-sheet table, ended by a row with a null key. */
const GraphicsResource::SpriteSheetRow* getKorvoTransientSpriteSheets();

/** The audio processor of Korvo Transient: Korvo Pro's transient shaper stage between the input and
    output stages every product shares. It has no modes: one fixed document of its own sets the
    shaper up and attaches the mappers through which Transient and Transient Shape drive it. */
class TransientProcessor : public DulpAudioProcessor
{
public:
    static constexpr int editorBaseWidth = 789;
    static constexpr int editorBaseHeight = 400;

    /** The catalogue is Korvo Transient's own; tests may give another. */
    explicit TransientProcessor (AssetCatalogue catalogue = getKorvoTransientCatalogue());
    ~TransientProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void setupGraph() override;
    void loadInitialBackgroundPreset() override;

    //==============================================================================
    // What the editor reads. The graphs own the nodes, the parameter state the parameters.

    InOutGain inOutGain;
    kwfx::VolumeMeter* inputMeter = nullptr;
    kwfx::VolumeMeter* outputMeter = nullptr;
    TransientModule transientModule;

    /** Always empty: the product has no modes, which tells the editor template to build no module
        panel. */
    std::unique_ptr<ModeManager> modeManager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransientProcessor)
};
