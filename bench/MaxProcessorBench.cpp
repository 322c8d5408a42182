#include "products/max/MaxProcessor.h"

#include "ProcessorBench.h"

#include <benchmark/benchmark.h>

// Korvo Max's whole processor as a host runs it: real-time factor in seconds of 48 kHz stereo audio
// processed per CPU second, at Korvo Pro's benchmark's mid settings for the Max module (Multi and
// Max at 50 %).
//
// - korvoMaxMode: each mode (argument 0) with each clip character (argument 1) at 64 and
//   512-sample blocks (argument 2).

namespace
{
void korvoMaxMode (benchmark::State& state)
{
    const auto mode = static_cast<int> (state.range (0));
    const auto character = static_cast<int> (state.range (1));
    auto settings = processor_bench::maxMidSettings();
    settings.push_back ({"paramMaxCharacter", static_cast<float> (character)});
    processor_bench::runProduct<MaxProcessor> (state, "paramMaxMode", mode, settings,
                                               static_cast<int> (state.range (2)));
}
} // namespace

BENCHMARK (korvoMaxMode)->ArgsProduct ({{0, 1, 2, 3, 4}, {0, 1, 2}, {64, 512}});
