#pragma once

#include "dsp/Graph.h"

/** The Dynamics module's transient stage has no object of its own: its nodes are built into the
    graph the processor gives it ("TransientModule.graph", one stereo input bus), which the caller
    names, adds and tags. */
namespace TransientModule
{
void buildGraph (kwfx::Graph& moduleGraph);
}
