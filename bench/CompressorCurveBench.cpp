#include "dsp/Compressor.h"
#include "dsp/WideVectors.h"

#include <benchmark/benchmark.h>

// The compressor's gain curve alone, over the levels of one piece of both channels (128), through
// its knee and above it. Counts curve points per second, and the cost of one call.

namespace
{
void runCurve (benchmark::State& state, bool expander, bool wide)
{
    if (wide && !kwfx::wideVectors::available())
    {
        state.SkipWithError ("no AVX2 on this CPU");
        return;
    }

    kwfx::wideVectors::setAllowed (wide);
    kwfx::Compressor::MonoCompressor channel;
    channel.sampleRate = 48000.0;
    channel.flags = expander ? kwfx::Compressor::expander : 0;
    channel.setParameters (1.0f, 50.0f, 10.0f, -27.0f, 2.3f, 31.0f);

    constexpr int count = 128;
    float levels[count], gains[count];
    juce::Random random (1);

    // -60 to 0 dBFS: below, inside and above the knee.
    for (auto& level : levels)
        level = std::pow (10.0f, -3.0f * random.nextFloat());

    for (auto _ : state)
    {
        channel.getGains (levels, gains, count);
        benchmark::DoNotOptimize (gains);
        benchmark::ClobberMemory();
    }

    kwfx::wideVectors::setAllowed (true);
    state.counters["points"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * count, benchmark::Counter::kIsRate);
}

void compressorCurve (benchmark::State& state) { runCurve (state, false, false); }
void compressorCurveWide (benchmark::State& state) { runCurve (state, false, true); }
void expanderCurve (benchmark::State& state) { runCurve (state, true, false); }
} // namespace

BENCHMARK (compressorCurve);
BENCHMARK (compressorCurveWide);
BENCHMARK (expanderCurve);
