#pragma once

#include "framework/DulpAudioProcessor.h"
#include "modules/ModuleGraphs.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace testing_support
{
/** A background preset of the tag whose `Processor` elements name the nodes, each setting "release"
    and "fadeTime" (nodes without them take nothing, but still hear the document arrive). */
inline std::string startUpDocument (const char* tag, std::initializer_list<const char*> nodes)
{
    std::string xml =
        std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BackgroundPreset tag=\"") + tag + "\">\n";
    for (auto* node : nodes)
        xml += std::string ("  <Processor name=\"") + node +
               "\"><Parameter id=\"release\" value=\"300\"/><Parameter id=\"fadeTime\" value=\"2\"/></Processor>\n";
    return xml + "</BackgroundPreset>\n";
}

/** Logs "preset <node>" each time a background preset reaches the node. */
struct PresetArrivals : public kwfx::Processor::Listener
{
    PresetArrivals (juce::StringArray& eventLog, juce::String nodeName) : log (eventLog), name (std::move (nodeName)) {}
    void onBackgroundPresetLoaded() override { log.add ("preset " + name); }

    juce::StringArray& log;
    const juce::String name;
};

/** A product processor that logs each background preset as it reaches one of the watched nodes and
    each parameter reaction ("reaction <index>", followed by " with a value" unless it is the start-up
    pass's). */
template <typename Product> class StartUpLogging : public Product
{
public:
    StartUpLogging (AssetCatalogue catalogue, std::vector<juce::String> nodesToWatch)
        : Product (catalogue), watched (std::move (nodesToWatch))
    {
    }

    ~StartUpLogging() override
    {
        for (auto& arrivals : listeners)
            if (auto* node = ModuleGraphs::findNode (this->getRootGraph(), arrivals->name))
                node->removeNodeListener (arrivals.get());
    }

    void setupGraph() override
    {
        Product::setupGraph();

        for (const auto& name : watched)
        {
            listeners.push_back (std::make_unique<PresetArrivals> (log, name));
            ModuleGraphs::findNode (this->getRootGraph(), name)->addNodeListener (listeners.back().get());
        }
    }

    void parameterValueChanged (int index, float value) override
    {
        log.add ("reaction " + juce::String (index) + (value == -1.0f ? "" : " with a value"));
        Product::parameterValueChanged (index, value);
    }

    juce::StringArray log;

private:
    const std::vector<juce::String> watched;
    std::vector<std::unique_ptr<PresetArrivals>> listeners;
};
} // namespace testing_support
