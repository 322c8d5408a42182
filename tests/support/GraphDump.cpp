#include "support/GraphDump.h"

#include <map>
#include <set>
#include <tuple>

namespace testing_support
{
juce::StringArray describeConnections (kwfx::Graph& graph)
{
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

    lines.sort (false);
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
