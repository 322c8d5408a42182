#include "products/comp/CompProcessor.h"

#include "ProcessorBench.h"

#include <benchmark/benchmark.h>

namespace comp_processor_bench
{

// Korvo Comp's whole processor as a host runs it (processor_bench::runProduct) with its sidechain on
// and a key that ducks now and then: Comp and Sidechain Amount at half, the colour at its centre.
//
// - korvoCompMode: each mode (argument 0) at 64 and 512-sample blocks (argument 1).

namespace
{
const std::vector<processor_bench::Setting> midSettings{
    {"paramComp", 0.5f}, {"paramCompColor", 1.0f}, {"paramSidechainAmount", 0.5f}};

void korvoCompMode (benchmark::State& state)
{
    processor_bench::runProduct<CompProcessor> (state, "paramDynMode", static_cast<int> (state.range (0)), midSettings,
                                                static_cast<int> (state.range (1)), true);
}
} // namespace

BENCHMARK (korvoCompMode)->ArgsProduct ({{0, 1, 2, 3, 4, 5}, {64, 512}});

} // namespace comp_processor_bench
