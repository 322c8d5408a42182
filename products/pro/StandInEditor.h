#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Korvo Pro's editor until its own exists: lists and edits every host parameter, at the editor's
    base size of 1094 x 700. */
class StandInEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int baseWidth = 1094;
    static constexpr int baseHeight = 700;

    explicit StandInEditor (juce::AudioProcessor& owner);
    ~StandInEditor() override;

    void resized() override;

private:
    std::unique_ptr<juce::GenericAudioProcessorEditor> parameterList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInEditor)
};
