#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** A product's editor until its own exists: lists and edits every host parameter, at the product
    editor's base size. */
class StandInEditor : public juce::AudioProcessorEditor
{
public:
    StandInEditor (juce::AudioProcessor& owner, int baseWidth, int baseHeight);
    ~StandInEditor() override;

    void resized() override;

private:
    std::unique_ptr<juce::GenericAudioProcessorEditor> parameterList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInEditor)
};
