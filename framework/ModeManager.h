#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class DulpAudioProcessor;

/** The modes of one module: puts the background preset of the mode its mode parameter selects in
    force through the processor's document load (DulpAudioProcessor::requestDocumentLoad). */
class ModeManager : public juce::AudioProcessorParameter::Listener
{
public:
    /** One mode of a module. */
    struct ModeInfo
    {
        juce::String name;
        juce::String backgroundPresetName; // empty: the mode loads nothing
        int iconIndex = 0;
    };

    ModeManager (DulpAudioProcessor& processor, const juce::Array<ModeInfo>& modes);

    /** Loads the background preset of the selected mode; ignores a missing parameter, an index
        outside the table and an empty preset name. */
    void loadCurrentMode();

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    DulpAudioProcessor& processor;
    const juce::Array<ModeInfo> modes;

    /** Set by the owning product's setupParameters, which also makes this its listener. */
    juce::AudioParameterChoice* modeParameter = nullptr;

private:
    /** The selected mode's index, rounded, or -1 without a mode parameter. */
    int getCurrentModeIndex() const;

    const int loadHandle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeManager)
};
