#include "framework/DulpAudioProcessor.h"

void DulpAudioProcessor::loadBackgroundPreset (const juce::String& presetName,
                                               std::function<bool (juce::AudioProcessorParameter*)> filter)
{
    auto* document = getBackgroundPresetXml (presetName);

    if (document == nullptr)
        return;

    const auto tag = document->getStringAttribute ("tag");

    rootGraph.forEachProcessorWithTag (tag,
                                       [&] (kwfx::Processor& node)
                                       {
                                           if (auto* element = document->getChildByAttribute ("name", node.getName()))
                                               node.loadPresetXml (element, filter);
                                       });
}

juce::AudioProcessorParameter* DulpAudioProcessor::getMappableParameter (const juce::String& parameterID) const
{
    return mappableParameters[parameterID];
}
