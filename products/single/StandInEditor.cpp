/*
 * Fills the editor with a generic parameter list, which resized keeps stretched over the whole
 * area, starting at the given base size.
 */
#include "products/single/StandInEditor.h"

StandInEditor::StandInEditor (juce::AudioProcessor& owner, int baseWidth, int baseHeight)
    : juce::AudioProcessorEditor (owner), parameterList (std::make_unique<juce::GenericAudioProcessorEditor> (owner))
{
    addAndMakeVisible (*parameterList);
    setSize (baseWidth, baseHeight);
}

StandInEditor::~StandInEditor() = default;

void StandInEditor::resized() { parameterList->setBounds (getLocalBounds()); }
