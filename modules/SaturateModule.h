#pragma once

#include "dsp/Graph.h"

/** The Saturate module has no object of its own: its graph is built into the graph the processor
    gives it ("saturateModule.graph", one stereo input bus), which the caller names, adds and tags. */
namespace SaturateModule
{
void buildGraph (kwfx::Graph& moduleGraph);
}
