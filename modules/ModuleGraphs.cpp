#include "modules/ModuleGraphs.h"

namespace ModuleGraphs
{
kwfx::Graph* makePassThroughGraph (const juce::String& name, int numInputBuses)
{
    auto* graph = new kwfx::Graph (numInputBuses);
    graph->setName (name);
    graph->addConnectionToGraph (graph->getInputNodeID(), graph->getOutputNodeID(), 0, 0);
    return graph;
}

kwfx::Processor* findNode (kwfx::Processor& root, const juce::String& name)
{
    kwfx::Processor* found = nullptr;

    root.forEachContainedProcessor (
        [&] (kwfx::Processor& node)
        {
            if (found == nullptr && node.getName() == name)
                found = &node;
        });

    return found;
}
} // namespace ModuleGraphs
