/*
 * Shows the processor's parameters in a generic JUCE parameter editor that fills the editor at its
 * base size.
 */
#include "products/pro/StandInEditor.h"

StandInEditor::StandInEditor (juce::AudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), parameterList (std::make_unique<juce::GenericAudioProcessorEditor> (owner))
{
    addAndMakeVisible (*parameterList);
    // Setting the size triggers resized, which makes the parameter list fill the editor.
    setSize (baseWidth, baseHeight);
}

StandInEditor::~StandInEditor() = default;

void StandInEditor::resized() { parameterList->setBounds (getLocalBounds()); }
