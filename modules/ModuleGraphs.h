#pragma once

#include "dsp/Graph.h"

/** What every module graph builder shares: a named module graph that passes its main input
    through until the module's nodes fill it. */
namespace ModuleGraphs
{
/** A new graph with that name and number of stereo input buses, its main input wired to its
    output; the caller adds it to its parent graph, which then owns it. */
kwfx::Graph* makePassThroughGraph (const juce::String& name, int numInputBuses = 1);

/** The node of that name anywhere below (or at) the given node, or null. */
kwfx::Processor* findNode (kwfx::Processor& root, const juce::String& name);

/** As findNode, when the node has that kind; null otherwise. */
template <typename NodeType> NodeType* findNodeOfKind (kwfx::Processor& root, const juce::String& name)
{
    return dynamic_cast<NodeType*> (findNode (root, name));
}
} // namespace ModuleGraphs
