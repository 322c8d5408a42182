#include "framework/DulpAudioProcessor.h"
#include "framework/PresetManager.h"

void DulpAudioProcessor::createPresetManager()
{
    presetManager = std::make_unique<PresetManager> (*this);
}

bool DulpAudioProcessor::isParameterIncludedInPreset (int)
{
    return true;
}

std::unique_ptr<juce::XmlElement> DulpAudioProcessor::getStateXml (StateXmlType)
{
    return parameterState->copyState().createXml();
}

void DulpAudioProcessor::setStateXml (const juce::XmlElement& xml, StateXmlType)
{
    if (xml.hasTagName (parameterState->state.getType()))
        parameterState->replaceState (juce::ValueTree::fromXml (xml));
}

void DulpAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = getStateXml (hostState))
        copyXmlToBinary (*xml, destData);
}

void DulpAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        setStateXml (*xml, hostState);
}
