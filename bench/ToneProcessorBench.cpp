#include "products/tone/ToneProcessor.h"

#include "ProcessorBench.h"

#include <benchmark/benchmark.h>

namespace tone_processor_bench
{

// Korvo Tone's whole processor as a host runs it (processor_bench::runProduct), at Korvo Pro's
// benchmark's mid settings for the Tone module.
//
// - korvoToneMode: each mode (argument 0) at 64 and 512-sample blocks (argument 1).
// - korvoToneHeavy: the heaviest of them.

namespace
{
/** "Present", as in Korvo Pro's mode scan. */
constexpr int heaviestMode = 1;

void runTone (benchmark::State& state, int mode, int blockSize)
{
    processor_bench::runProduct<ToneProcessor> (state, "paramToneMode", mode, processor_bench::toneMidSettings(),
                                                blockSize);
}

void korvoToneMode (benchmark::State& state)
{
    runTone (state, static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
}

void korvoToneHeavy (benchmark::State& state) { runTone (state, heaviestMode, static_cast<int> (state.range (0))); }
} // namespace

BENCHMARK (korvoToneMode)->ArgsProduct ({{0, 1, 2, 3, 4, 5}, {64, 512}});
BENCHMARK (korvoToneHeavy)->Arg (64)->Arg (512);

} // namespace tone_processor_bench
