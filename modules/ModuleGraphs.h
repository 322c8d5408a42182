#pragma once

#include "dsp/Graph.h"

/** Finding a module's nodes by name in a built graph. */
namespace ModuleGraphs
{
/** The node of that name anywhere below (or at) the given node, or null. */
kwfx::Processor* findNode (kwfx::Processor& root, const juce::String& name);

/** As findNode, when the node has that kind; null otherwise. */
template <typename NodeType> NodeType* findNodeOfKind (kwfx::Processor& root, const juce::String& name)
{
    return dynamic_cast<NodeType*> (findNode (root, name));
}
} // namespace ModuleGraphs
