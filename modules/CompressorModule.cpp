#include "modules/CompressorModule.h"

#include "modules/ModuleGraphs.h"

void CompressorModule::setupGraph()
{
    // Until the stages' nodes exist each passes its main input through; the ducking stage keeps
    // its second input bus for the key.
    graph = ModuleGraphs::makePassThroughGraph ("CompressorModule.graph");
    sidechainGraph = ModuleGraphs::makePassThroughGraph ("CompressorModule.sidechainGraph", 2);
}
