#include "products/mod/SfxProcessor.h"

#include "ProcessorBench.h"

#include <benchmark/benchmark.h>

namespace mod_processor_bench
{

// Korvo Mod's whole processor as a host runs it (processor_bench::runProduct), with Korvo Pro's Mod
// benchmark's mid settings: the four controls at mid-travel (Mod and Drift at 50 %, Depth and Analog
// at 0).
//
// - korvoModMode: each mode (argument 0) at 64 and 512-sample blocks (argument 1).

namespace
{
const std::vector<processor_bench::Setting> midSettings{
    {"paramMod", 0.5f}, {"paramDepth", 0.0f}, {"paramDrift", 0.5f}, {"paramAnalog", 0.0f}};

void korvoModMode (benchmark::State& state)
{
    processor_bench::runProduct<SfxProcessor> (state, "paramSfxMode", static_cast<int> (state.range (0)), midSettings,
                                               static_cast<int> (state.range (1)));
}
} // namespace

BENCHMARK (korvoModMode)->ArgsProduct ({{0, 1, 2, 3, 4}, {64, 512}});

} // namespace mod_processor_bench
