#include "framework/DulpAudioProcessor.h"

void DulpAudioProcessor::loadBackgroundPreset (const juce::String& presetName,
                                               std::function<bool (juce::AudioProcessorParameter*)> filter)
{
    auto* document = getBackgroundPresetXml (presetName);

    if (document == nullptr)
        return;

    const auto tag = document->getStringAttribute ("tag");

    // One document at a time: a host's automation thread, a restoring thread and the message thread
    // may each load one into the same nodes, whose mappers and listener lists are not shared safely.
    const juce::ScopedLock sl (documentLoadLock);

    rootGraph.forEachProcessorWithTag (tag,
                                       [&] (kwfx::Processor& node)
                                       {
                                           auto* element = document->getChildByAttribute ("name", node.getName());

                                           if (element == nullptr)
                                               return;

                                           node.loadPresetXml (element, filter);
                                       });
}

juce::AudioProcessorParameter* DulpAudioProcessor::getMappableParameter (const juce::String& parameterID) const
{
    return mappableParameters[parameterID];
}
