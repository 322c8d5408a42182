#include "framework/DulpAudioProcessor.h"

void DulpAudioProcessor::loadBackgroundPreset (const juce::String& presetName,
                                               std::function<bool (juce::AudioProcessorParameter*)> filter)
{
    auto* document = getBackgroundPresetXml (presetName);

    if (document == nullptr)
        return;

    const auto tag = document->getStringAttribute ("tag");

    // One document at a time: the loads of a change (runDocumentLoad) take the same lock, and the
    // nodes' mappers and listener lists are not shared safely. The products call this in init alone.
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
