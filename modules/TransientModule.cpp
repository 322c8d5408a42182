#include "modules/TransientModule.h"

namespace TransientModule
{
void buildGraph (kwfx::Graph& moduleGraph)
{
    // Until the stage's nodes exist it passes its input through.
    moduleGraph.addConnectionToGraph (moduleGraph.getInputNodeID(), moduleGraph.getOutputNodeID(), 0, 0);
}
} // namespace TransientModule
