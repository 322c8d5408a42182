/*
 * Benchmarks the IIR filter node alone, ten of them in series, and the crossover, each at rest or
 * with a parameter moved between blocks. Every case builds its nodes, sets plain parameter values
 * through setPlain and hands them to runChain, which prepares them, feeds one fixed noise block
 * per iteration and reports the real-time factor. The registrations at the end run each case at 64
 * and 512-sample blocks, which runChain reads as state.range (0).
 */
#include "dsp/Crossover.h"
#include "dsp/IIRFilter.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace filter_bench
{

// The IIR filter node and the crossover. Real-time factor: seconds of 48 kHz stereo audio
// processed per CPU second.

namespace
{
constexpr double sampleRate = 48000.0;

// Finds a node's parameter by its ID and throws std::runtime_error naming the ID when none
// matches.
juce::RangedAudioParameter& parameter (kwfx::Processor& node, const juce::String& id)
{
    for (auto* p : node.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged->getParameterID() == id)
            return *ranged;

    throw std::runtime_error (("no parameter " + id).toStdString());
}

// Takes a value in the parameter's own units, such as Hz or dB, and converts it to the 0 to 1
// range the host side expects.
void setPlain (juce::RangedAudioParameter& p, float value) { p.setValueNotifyingHost (p.convertTo0to1 (value)); }

void setPlain (kwfx::Processor& node, const juce::String& id, float value) { setPlain (parameter (node, id), value); }

/** Runs the nodes in series on one buffer per block; beforeBlock may move a parameter. */
void runChain (benchmark::State& state, const std::vector<kwfx::Processor*>& chain, int numChannels,
               const std::function<void (int blockIndex)>& beforeBlock = {})
{
    const auto blockSize = static_cast<int> (state.range (0));

    for (auto* node : chain)
    {
        node->setRateAndBufferSizeDetails (sampleRate, blockSize);
        node->prepareToPlay (sampleRate, blockSize);
    }

    // Source keeps the same noise for the whole run, and buffer is overwritten from it before each
    // block.
    juce::AudioBuffer<float> source (numChannels, blockSize), buffer (numChannels, blockSize);
    juce::Random random (1);
    // Clearing first leaves channels above the first two silent; the six-channel crossover gets
    // noise on channels 0 and 1 only.
    source.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    juce::MidiBuffer midi;
    int blockIndex = 0;

    for (auto _ : state)
    {
        if (beforeBlock)
            beforeBlock (blockIndex++);

        // Restores the input every block so each iteration filters the same noise, while the
        // nodes' filter state carries on from block to block.
        buffer.makeCopyOf (source, true);

        for (auto* node : chain)
            node->processBlock (buffer, midi);

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // For example, 1000 iterations of 512 samples give 512000 / 48000, about 10.7 s of audio;
    // kIsRate divides that by the measured time.
    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void peakAtRest (benchmark::State& state)
{
    kwfx::IIRFilter filter (kwfx::IIRFilter::peak, 0);
    setPlain (filter, "gain", 6.0f);
    runChain (state, {&filter}, 2);
}

void butterworthSlope48AtRest (benchmark::State& state)
{
    kwfx::IIRFilter filter (kwfx::IIRFilter::lowPassButterworth, 0);
    setPlain (filter, "slope", 48.0f);
    runChain (state, {&filter}, 2);
}

/** Automation: a new cutoff every block, so the filter always crossfades between two designs and
    designs a new cascade per block, as a parameter change on the audio thread would. */
void peakAutomated (benchmark::State& state)
{
    kwfx::IIRFilter filter (kwfx::IIRFilter::peak, 0);
    setPlain (filter, "gain", 6.0f);
    auto& cutoff = parameter (filter, "cutoff");
    // Alternating between 1000 and 1100 Hz means the cutoff changes on every block and never
    // settles.
    runChain (state, {&filter}, 2, [&cutoff] (int block) { setPlain (cutoff, block % 2 == 0 ? 1000.0f : 1100.0f); });
}

void peakBypassFading (benchmark::State& state)
{
    kwfx::IIRFilter filter (kwfx::IIRFilter::peak, 0);
    setPlain (filter, "gain", 6.0f);
    const auto blockSize = static_cast<int> (state.range (0));
    auto& bypass = parameter (filter, "bypass");
    runChain (state, {&filter}, 2,
              [&bypass, blockSize] (int block)
              {
                  constexpr int fadeSamples = 2400; // 50 ms at 48 kHz
                  // Rounds up so a fade always fits between two flips: 64-sample blocks give (2400
                  // + 63) / 64 = 38 blocks (2432 samples), and 512-sample blocks give 5 blocks.
                  const auto blocksPerFade = (fadeSamples + blockSize - 1) / blockSize;

                  if (block % blocksPerFade == 0)
                      setPlain (bypass, (block / blocksPerFade) % 2 == 0 ? 1.0f : 0.0f);
              });
}

/** The Tone module's ten equaliser bands in series, each a peak. */
void toneTenBands (benchmark::State& state)
{
    std::vector<std::unique_ptr<kwfx::IIRFilter>> bands;
    std::vector<kwfx::Processor*> chain;

    for (int b = 0; b < 10; ++b)
    {
        bands.push_back (std::make_unique<kwfx::IIRFilter> (
            juce::Array<kwfx::IIRFilter::FilterType> (kwfx::IIRFilter::peak), kwfx::IIRFilter::displayFlag));
        // Gives cutoffs of 40 Hz times the square of the band number: 40, 160, 360 and so on up to
        // 4000 Hz.
        setPlain (*bands.back(), "cutoff", 40.0f * static_cast<float> (b + 1) * static_cast<float> (b + 1));
        // Boosts the even bands and cuts the odd ones, so no band is flat.
        setPlain (*bands.back(), "gain", b % 2 == 0 ? 3.0f : -3.0f);
        chain.push_back (bands.back().get());
    }

    runChain (state, chain, 2);
}

void crossoverAtRest (benchmark::State& state)
{
    kwfx::Crossover crossover;
    runChain (state, {&crossover}, 6);
}

void crossoverSoloFading (benchmark::State& state)
{
    kwfx::Crossover crossover;
    auto& solo = parameter (crossover, "paramSoloBand");
    runChain (state, {&crossover}, 6,
              [&solo] (int block)
              {
                  if (block % 16 == 0)
                      setPlain (solo, static_cast<float> ((block / 16) % 4));
              });
}
} // namespace

BENCHMARK (peakAtRest)->Arg (64)->Arg (512);
BENCHMARK (butterworthSlope48AtRest)->Arg (64)->Arg (512);
BENCHMARK (peakAutomated)->Arg (64)->Arg (512);
BENCHMARK (peakBypassFading)->Arg (64)->Arg (512);
BENCHMARK (toneTenBands)->Arg (64)->Arg (512);
BENCHMARK (crossoverAtRest)->Arg (64)->Arg (512);
BENCHMARK (crossoverSoloFading)->Arg (64)->Arg (512);

} // namespace filter_bench
