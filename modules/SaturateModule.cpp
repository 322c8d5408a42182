#include "modules/SaturateModule.h"

namespace SaturateModule
{
void buildGraph (kwfx::Graph& moduleGraph)
{
    // Until the module's nodes exist the module passes its input through.
    moduleGraph.addConnectionToGraph (moduleGraph.getInputNodeID(), moduleGraph.getOutputNodeID(), 0, 0);
}
} // namespace SaturateModule
