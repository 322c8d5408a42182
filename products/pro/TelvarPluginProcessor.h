#pragma once

#include "dsp/GainNodes.h"
#include "dsp/Graph.h"
#include "dsp/VolumeMeter.h"
#include "framework/DulpAudioProcessor.h"
#include "framework/InOutGain.h"
#include "framework/ModeManager.h"
#include "modules/CompressorModule.h"
#include "modules/MaxModule.h"
#include "modules/SaturateModule.h"
#include "modules/SfxModule.h"
#include "modules/ToneModule.h"
#include "modules/TransientModule.h"

#include <array>
#include <memory>

/** Korvo Pro's embedded resources. */
AssetCatalogue getKorvoProCatalogue();

/** The audio processor of Korvo Pro: five effect modules (Saturate, Dynamics, Tone, Mod, Max) in
    one chain, with their modes and per-module enable, mode and trim controls. */
class TelvarPluginProcessor : public DulpAudioProcessor
{
public:
    static constexpr int numModules = 5;
    static constexpr int editorBaseWidth = 1094;
    static constexpr int editorBaseHeight = 700;

    /** The catalogue is Korvo Pro's own; tests may give another. */
    explicit TelvarPluginProcessor (AssetCatalogue catalogue = getKorvoProCatalogue());
    ~TelvarPluginProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void setupGraph() override;
    void loadInitialBackgroundPreset() override;
    void deliverProductSignals() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;

    /** Recomputes every module graph's bypass from the solo choice, the enables and the Dynamics
        amounts. */
    void updateBypasses();

    /** Moves the Tone module to the place the tone routing asks for (under the audio lock); a
        routing already in place changes nothing. Public for the switching tests. */
    void updateToneRouting();

    /** The soft-clipper documents, by Max character choice. */
    static constexpr const char* clipperPresetNames[] = {"KorvoPro_Max_Clip_Off", "KorvoPro_Max_Clip_Soft",
                                                         "KorvoPro_Max_Clip_Hard"};

    /** The modes of module 0 to 4, in the order of its mode parameter's choices. Read by the sound
        and document tests and the processor benchmark. */
    static juce::Array<ModeManager::ModeInfo> getModeTable (int module);

    ModeManager& getModeManager (int module) const { return *modeManagers[static_cast<size_t> (module)]; }

    //==============================================================================
    // Members in the order their construction and destruction rely on. The graphs that contain
    // the nodes own them; the editor and the module reactions read them through these pointers.

    InOutGain inOutGain;

    kwfx::Gain* inputGain = nullptr;
    kwfx::VolumeMeter* inputMeter = nullptr;
    kwfx::Gain* outputGain = nullptr;
    kwfx::VolumeMeter* outputMeter = nullptr;

    SaturateModule saturateModule;
    CompressorModule compModule;
    TransientModule transientModule;
    ToneModule toneModule;
    SfxModule sfxModule;
    MaxModule maxModule;

    /** A module and the module number (0 to 4) whose Enable, Mode, Trim and solo choice switch it:
        the Dynamics module is the compressor and the transient stage. */
    struct PlacedModule
    {
        Module* module;
        int number;
    };

    /** Every module, in the order its parameters are declared and its graphs built. */
    const std::array<PlacedModule, 6> modules{{{&saturateModule, 0},
                                               {&compModule, 1},
                                               {&transientModule, 1},
                                               {&toneModule, 2},
                                               {&sfxModule, 3},
                                               {&maxModule, 4}}};

    /** Module number 0 to 4 to its name: the prefix of its Enable, Mode and Trim IDs. Read by the
        sound and snapshot tests. */
    const juce::StringArray moduleNames{"Saturate", "Dynamics", "Tone", "Mod", "Max"};
    std::array<std::unique_ptr<ModeManager>, numModules> modeManagers;

    /** Per module, the sub-graphs whose "bypass" switches that module off. Read by the graph and
        Dynamics tests and the Dynamics benchmark. */
    std::array<juce::Array<kwfx::Graph*>, numModules> moduleProcessors;

    juce::AudioParameterChoice* paramSolo = nullptr;
    std::array<juce::AudioParameterBool*, numModules> moduleEnables{};
    std::array<juce::AudioParameterFloat*, numModules> moduleTrims{};
    juce::AudioParameterChoice* paramToneRouting = nullptr;

    /** The tone routing the root graph's connections realise: -1 until the graph is built. Read by
        the graph, sound and switching tests. */
    int currentToneRouting = -1;

    /** Per module, the gain node its trim drives; null while the module has none yet. Read by the
        graph, switching and Mod tests. */
    std::array<kwfx::Gain*, numModules> moduleTrimGains{};

private:
    void setupModes();

    /** The Max character's document load (DulpAudioProcessor::requestDocumentLoad). */
    const int maxCharacterLoad;

    /** The tone routing's re-wiring (DulpAudioProcessor::enqueueStateChangeWithFade). */
    const int toneRoutingChange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TelvarPluginProcessor)
};
