#pragma once

#include "dsp/Graph.h"

namespace testing_support
{
/** A graph's connections as stereo links, one "source:channel -> destination:channel" line each,
    sorted, with the graph's own input and output named "in" and "out" and every other node by its
    name. A lone channel connection (no partner on the next channel) shows as "... (mono)". */
juce::StringArray describeConnections (kwfx::Graph& graph);

/** Everything a node tree is made of, one line each, depth first: every node's name, class, tag,
    bus counts and every node parameter's ID, value text and mapper expression, then each graph's
    connections (describeConnections). Two trees built alike give equal dumps. */
juce::StringArray describeNodeTree (kwfx::Processor& root);

/** The names of the graph's direct children, in the graph's order. */
juce::StringArray childNames (kwfx::Graph& graph);
} // namespace testing_support
