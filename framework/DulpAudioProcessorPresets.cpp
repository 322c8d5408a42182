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

    rootGraph.forEachProcessorWithTag (
        tag,
        [&] (kwfx::Processor& node)
        {
            auto* element = document->getChildByAttribute ("name", node.getName());

            if (element == nullptr)
                return;

            if (settingsInForce.empty())
            {
                node.loadPresetXml (element, filter);
                return;
            }

            // A value a mapper does not drive, already set by the document in force, stays.
            node.loadPresetXml (element,
                                [&] (juce::AudioProcessorParameter* parameter)
                                {
                                    if (filter && !filter (parameter))
                                        return false;

                                    return settingsInForce.count (parameter) == 0 ||
                                           node.getParamMapper (parameter->getParameterIndex()) != nullptr;
                                });
        });
}

juce::AudioProcessorParameter* DulpAudioProcessor::getMappableParameter (const juce::String& parameterID) const
{
    return mappableParameters[parameterID];
}
