#include "NodeBench.h"
#include "modules/ModuleGraphs.h"
#include "products/pro/TelvarPluginProcessor.h"

// The Max module's graph (three bands, two limiters, trim) as it runs inside Korvo Pro, per mode,
// fully engaged: Multi and Max at their maximum.

namespace
{
void maxModule (benchmark::State& state)
{
    TelvarPluginProcessor pro;
    pro.init();

    auto set = [&pro] (const char* id, float normalised)
    { pro.getParameterState()->getParameter (id)->setValueNotifyingHost (normalised); };
    set ("MaxMode", static_cast<float> (state.range (1)) / 4.0f);
    set ("paramMulti", 1.0f);
    set ("paramMax", 1.0f);
    // Mapper shapes settle on the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    auto* graph = ModuleGraphs::findNodeOfKind<kwfx::Graph> (pro.getRootGraph(), "MaxModule.graph");
    node_bench::runNode (state, *graph, 2);
}
} // namespace

// Second argument: the mode (OTT, Massive, Tight, Open, Crush).
BENCHMARK (maxModule)->ArgsProduct ({{64, 512}, {0, 1, 2, 3, 4}});
