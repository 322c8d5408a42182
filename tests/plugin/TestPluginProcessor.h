#pragma once

#include "framework/DulpAudioProcessor.h"
#include "framework/SwitchParameter.h"

/** The processor of the test plug-in: passes its main input through and declares one parameter
    of each kind a host must show right, among them choice labels that need escaping in a
    description file (`2" Tape` as a real mode name has it). */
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
        layout.add (std::make_unique<juce::AudioParameterChoice> (
            juce::ParameterID{"paramCharacter", 1}, "Character",
            juce::StringArray{"Clean", "2\" Tape", "Back\\slash", "Bus Sat"}, 1));
        layout.add (std::make_unique<SwitchParameter> (juce::ParameterID{"paramBoost", 1}, "Boost \"Hot\"", false));
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID{"paramVoices", 1}, "Voices", 1, 8, 3));
    }

    void setupGraph() override
    {
        auto& g = getRootGraph();
        g.addConnectionToGraph (g.getInputNodeID(), g.getOutputNodeID(), 0, 0);
    }

    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
};
