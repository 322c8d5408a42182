#pragma once

#include "dsp/Graph.h"

namespace testing_support
{
/** A graph's connections as stereo links, one "source:channel -> destination:channel" line each,
    sorted, with the graph's own input and output named "in" and "out" and every other node by its
    name. A lone channel connection (no partner on the next channel) shows as "... (mono)". */
juce::StringArray describeConnections (kwfx::Graph& graph);

/** The names of the graph's direct children, in the graph's order. */
juce::StringArray childNames (kwfx::Graph& graph);
} // namespace testing_support
