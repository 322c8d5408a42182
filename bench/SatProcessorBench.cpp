#include "products/sat/SaturateProcessor.h"

#include "ProcessorBench.h"

#include <benchmark/benchmark.h>

namespace sat_processor_bench
{

// Korvo Sat's whole processor as a host runs it (processor_bench::runProduct), with Saturation and
// Character at Korvo Pro's benchmark's mid settings (both at +50 %).
//
// - korvoSatMode: each mode (argument 0) at 64 and 512-sample blocks (argument 1).
// - korvoSatHeavy: the heaviest of them.

namespace
{
/** The tape, as in Korvo Pro's mode scan. */
constexpr int heaviestMode = 2;

const std::vector<processor_bench::Setting> midSettings{{"paramSaturation", 0.5f}, {"paramSaturationCharacter", 0.5f}};

void runSat (benchmark::State& state, int mode, int blockSize)
{
    processor_bench::runProduct<SaturateProcessor> (state, "paramSatMode", mode, midSettings, blockSize);
}

void korvoSatMode (benchmark::State& state)
{
    runSat (state, static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
}

void korvoSatHeavy (benchmark::State& state) { runSat (state, heaviestMode, static_cast<int> (state.range (0))); }
} // namespace

BENCHMARK (korvoSatMode)->ArgsProduct ({{0, 1, 2, 3, 4, 5}, {64, 512}});
BENCHMARK (korvoSatHeavy)->Arg (64)->Arg (512);

} // namespace sat_processor_bench
