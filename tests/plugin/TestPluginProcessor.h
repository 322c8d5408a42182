#pragma once

#include "framework/DulpAudioProcessor.h"
#include "framework/SwitchParameter.h"

/** The processor of the test plug-in: passes its main input through and declares one parameter
    of each kind a host must show right, among them choice labels that need escaping in a
    description file (`2" Tape` as a real mode name has it). A change of Character that arrives
    while it renders offline tells the host its state changed, so a host check can see whether a
    wrapper told it about an offline render before it applied the block's changes. */
class TestPluginProcessor : public DulpAudioProcessor
{
public:
    explicit TestPluginProcessor (bool withSidechain)
        : DulpAudioProcessor (makeBuses (withSidechain), {"Korvo Test", withSidechain, {}})
    {
    }

    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"paramLevel", 1}, "Level",
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        auto characterChoice = std::make_unique<juce::AudioParameterChoice> (
            juce::ParameterID{"paramCharacter", 1}, "Character",
            juce::StringArray{"Clean", "2\" Tape", "Back\\slash", "Bus Sat"}, 1);
        character = characterChoice.get();
        layout.add (std::move (characterChoice));
        layout.add (std::make_unique<SwitchParameter> (juce::ParameterID{"paramBoost", 1}, "Boost \"Hot\"", false));
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID{"paramVoices", 1}, "Voices", 1, 8, 3));
    }

    void setupGraph() override
    {
        auto& g = getRootGraph();
        g.addConnectionToGraph (g.getInputNodeID(), g.getOutputNodeID(), 0, 0);
    }

    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }

    void parameterValueChanged (int parameterIndex, float newValue) override
    {
        DulpAudioProcessor::parameterValueChanged (parameterIndex, newValue);
        if (isNonRealtime() && getParameters()[parameterIndex] == character)
            updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    }

private:
    const juce::AudioProcessorParameter* character = nullptr;
};
