/*
 * Renders graph wiring and whole node trees as text lines, so a test can compare two builds line
 * by line. describeConnections folds channel pairs into stereo lines and sorts them.
 * describeNodeTree visits each contained processor, adding its parameters and mapper settings and,
 * for graphs, their connection lines prefixed with the node's name.
 */
#include "support/GraphDump.h"

#include "dsp/ConfigurableParamMapper.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include <map>
#include <set>
#include <tuple>

namespace testing_support
{
juce::StringArray describeConnections (kwfx::Graph& graph)
{
    // Ids with no entry print as "node#<uid>".
    std::map<juce::uint32, juce::String> names{{graph.getInputNodeID().uid, "in"},
                                               {graph.getOutputNodeID().uid, "out"}};
    for (auto* child : graph.getChildren())
        names[child->getNodeID()] = child->getName();

    const auto nameOf = [&] (juce::AudioProcessorGraph::NodeID id)
    {
        const auto it = names.find (id.uid);
        return it != names.end() ? it->second : "node#" + juce::String (id.uid);
    };

    using Key = std::tuple<juce::uint32, int, juce::uint32, int>;
    // The set drops duplicate connections and orders keys by source, source channel, destination
    // and destination channel. An even-channel link is therefore visited before its partner on the
    // next channels.
    std::set<Key> connections;
    for (const auto& c : graph.getConnections())
        connections.insert (
            {c.source.nodeID.uid, c.source.channelIndex, c.destination.nodeID.uid, c.destination.channelIndex});

    juce::StringArray lines;
    std::set<Key> used;

    for (const auto& key : connections)
    {
        if (used.count (key) != 0)
            continue;

        const auto [source, sourceChannel, destination, destinationChannel] = key;
        const Key partner{source, sourceChannel + 1, destination, destinationChannel + 1};
        const auto line = nameOf (juce::AudioProcessorGraph::NodeID{source}) + ":" + juce::String (sourceChannel) +
                          " -> " + nameOf (juce::AudioProcessorGraph::NodeID{destination}) + ":" +
                          juce::String (destinationChannel);

        // Example: links 0->0 and 1->1 between the same nodes give one line "a:0 -> b:0", and the
        // partner is marked used so it is skipped. A link from an odd channel, or an even one
        // without its partner, prints with "(mono)".
        if (sourceChannel % 2 == 0 && destinationChannel % 2 == 0 && connections.count (partner) != 0)
        {
            used.insert (partner);
            lines.add (line);
        }
        else
        {
            lines.add (line + " (mono)");
        }
    }

    // A case-sensitive text sort, so "a:10" comes before "a:2".
    lines.sort (false);
    return lines;
}

juce::StringArray describeNodeTree (kwfx::Processor& root)
{
    juce::StringArray lines;

    const auto className = [] (const kwfx::Processor& node)
    {
        int status = 0;
        // The demangled name is allocated with malloc, hence std::free; if demangling fails, the
        // mangled name is used.
        char* demangled = abi::__cxa_demangle (typeid (node).name(), nullptr, nullptr, &status);
        const juce::String name (status == 0 && demangled != nullptr ? demangled : typeid (node).name());
        std::free (demangled);
        return name;
    };

    root.forEachContainedProcessor (
        [&] (kwfx::Processor& node)
        {
            const auto prefix = node.getName() + " ";
            lines.add (prefix + className (node) + " tag=" + node.getTag() +
                       " buses=" + juce::String (node.getNumInputBusesDeclared()) + "/" +
                       juce::String (node.getNumOutputBusesDeclared()));

            for (auto* parameter : node.getParameters())
            {
                // Parameters without an ID show their name, cut to 64 characters.
                auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
                auto line = prefix + (withID != nullptr ? withID->getParameterID() : parameter->getName (64)) + " = " +
                            parameter->getCurrentValueAsText();

                // A mapped parameter also shows its expression and the mapper's min, max, skew and
                // symmetric skew.
                if (auto* mapper = node.getParamMapper (parameter->getParameterIndex()))
                    line << " <- " << mapper->getExpressionText() << " [" << mapper->min.toString() << ", "
                         << mapper->max.toString() << ", " << mapper->skew.toString() << ", "
                         << mapper->symmetricSkew.toString() << "]";

                lines.add (line);
            }

            if (auto* graph = dynamic_cast<kwfx::Graph*> (&node))
                for (const auto& connection : describeConnections (*graph))
                    lines.add (prefix + connection);
        });

    return lines;
}

juce::StringArray childNames (kwfx::Graph& graph)
{
    juce::StringArray names;
    for (auto* child : graph.getChildren())
        names.add (child->getName());
    return names;
}
} // namespace testing_support
