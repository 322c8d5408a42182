/*
 * Benchmarks standalone DSP nodes, each one built and set up by a small function and then handed
 * to runNode. runNode prepares the node, fills a one-second source with enveloped sine partials,
 * and then, on every iteration, runs the optional per-block callback, copies the next block from a
 * looping read position, and processes it in place. Parameters are set by index as normalised
 * values, before runNode prepares the node. Each benchmark reports an rtf counter.
 */
#include "dsp/GainReductionCalculator.h"
#include "dsp/MultiProcessor.h"
#include "dsp/TransientShaper.h"
#include "dsp/Waveshaper.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace saturation_nodes_bench
{

// The waveshaper, its series/parallel container, the transient shaper and the gain-reduction
// calculator, standalone. Real-time factor: seconds of 48 kHz stereo audio processed per CPU second.

namespace
{
// Only the timing and preparation use this rate; the source length is the literal 48000, which is
// one second at this rate.
constexpr double sampleRate = 48000.0;

using BeforeBlock = std::function<void (kwfx::Processor&, int blockIndex)>;

// The value goes in normalised 0 to 1, with no conversion from plain units, and the index is the
// parameter's position in getParameters().
void setNormalised (kwfx::Processor& node, int parameterIndex, float value)
{
    node.getParameters()[parameterIndex]->setValueNotifyingHost (value);
}

// An empty beforeBlock is skipped, so plain benchmarks change nothing between blocks.
void runNode (benchmark::State& state, kwfx::Processor& node, int numChannels, const BeforeBlock& beforeBlock = {})
{
    const auto blockSize = static_cast<int> (state.range (0));
    node.setRateAndBufferSizeDetails (sampleRate, blockSize);
    node.prepareToPlay (sampleRate, blockSize);

    // Music-like material: a few sine partials with an envelope, so the transient shaper triggers.
    juce::AudioBuffer<float> source (numChannels, 48000), buffer (numChannels, blockSize);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
        {
            // The envelope restarts every 12000 samples and falls by a factor of e every 2000; at
            // i = 2000 it is about 0.37, and at i = 12000 it is back to 1, which gives four onsets
            // per pass.
            const auto envelope = std::exp (-static_cast<float> (i % 12000) / 2000.0f);
            source.setSample (ch, i, envelope * (0.5f * std::sin (0.0131f * i + ch) + 0.25f * std::sin (0.0537f * i)));
        }

    juce::MidiBuffer midi;
    // blockIndex counts iterations from 0 and is what the callback sees.
    int blockIndex = 0, position = 0;

    for (auto _ : state)
    {
        if (beforeBlock)
            beforeBlock (node, blockIndex);
        ++blockIndex;

        // At 512 samples, 93 blocks reach 47616, and the next block would overrun, so the last 384
        // samples are skipped. At 64 samples, 750 blocks fit exactly.
        if (position + blockSize > source.getNumSamples())
            position = 0;

        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, blockSize);
        position += blockSize;

        node.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // kIsRate divides by the elapsed time, which gives seconds of audio per second of CPU.
    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

/** Parameter indices of the waveshaper, in creation order. */
enum ShaperParameter
{
    // These values must match the order in which the waveshaper creates its parameters.
    type = 0,
    pregain,
    shape,
    postgain,
    wetMix
};

// Spreads curve indices in steps of 0.25, so curve 3 gives 0.75 and curve 4 gives 1.0.
float typeValue (int curve) { return static_cast<float> (curve) / 4.0f; }

void waveshaper (benchmark::State& state)
{
    kwfx::Waveshaper shaper;
    setNormalised (shaper, type, typeValue (static_cast<int> (state.range (1))));
    setNormalised (shaper, pregain, 0.8f);
    setNormalised (shaper, shape, 0.7f);
    setNormalised (shaper, wetMix, 0.5f);
    runNode (state, shaper, 2);
}

/** A new wet mix every block keeps the ramps moving through every sample (blocks up to 480). */
void waveshaperRamping (benchmark::State& state)
{
    kwfx::Waveshaper shaper;
    setNormalised (shaper, type, typeValue (kwfx::Waveshaper::arctan));
    runNode (state, shaper, 2,
             [] (kwfx::Processor& node, int block) { setNormalised (node, wetMix, block % 2 == 0 ? 0.3f : 0.6f); });
}

using MultiWaveshaper = kwfx::MultiProcessor<kwfx::Waveshaper, 3>;

void configureArctanChildren (MultiWaveshaper& multi, float configuration)
{
    // Parameter 0 of the container chooses the topology; the series benchmark passes 0 and the
    // parallel one passes 1.
    setNormalised (multi, 0, configuration);
    for (int i = 0; i < 3; ++i)
    {
        auto& child = multi.getProcessor (i);
        setNormalised (child, type, typeValue (kwfx::Waveshaper::arctan));
        // The children get slightly different drives: 0.8, 0.85 and 0.9.
        setNormalised (child, pregain, 0.8f + 0.05f * i);
        setNormalised (child, wetMix, 0.4f);
    }
}

void multiWaveshaperSeries (benchmark::State& state)
{
    MultiWaveshaper multi;
    configureArctanChildren (multi, 0.0f);
    runNode (state, multi, 2);
}

void multiWaveshaperParallel (benchmark::State& state)
{
    MultiWaveshaper multi;
    configureArctanChildren (multi, 1.0f);
    runNode (state, multi, 2);
}

/** A topology switch whenever the last crossfade has ended: always crossfading. */
void multiWaveshaperCrossfading (benchmark::State& state)
{
    MultiWaveshaper multi;
    configureArctanChildren (multi, 0.0f);
    const auto blockSize = static_cast<int> (state.range (0));
    runNode (state, multi, 2,
             [blockSize] (kwfx::Processor& node, int block)
             {
                 constexpr int fadeSamples = 480;
                 // This is a ceiling division: 64-sample blocks give (480 + 63) / 64 = 8 blocks
                 // per fade, and 512-sample blocks give 1, so the topology flips right as each
                 // fade ends.
                 const auto blocksPerFade = (fadeSamples + blockSize - 1) / blockSize;
                 if (block % blocksPerFade == 0)
                     setNormalised (node, 0, (block / blocksPerFade) % 2 == 0 ? 1.0f : 0.0f);
             });
}

void transientShaper (benchmark::State& state)
{
    kwfx::TransientShaper shaper;
    setNormalised (shaper, 5, 0.7f); // attack gain above unity
    setNormalised (shaper, 7, 0.4f); // sustain gain below
    setNormalised (shaper, 9, 0.3f); // some smoothing
    runNode (state, shaper, 2);
}

void gainReductionCalculator (benchmark::State& state)
{
    kwfx::GainReductionCalculator calculator;
    // Four channels, where the other benchmarks here use two.
    runNode (state, calculator, 4);
}
} // namespace

// ArgsProduct crosses the lists: 2 block sizes by 5 curves gives 10 runs.
BENCHMARK (waveshaper)
    ->ArgNames ({"block", "curve"})
    ->ArgsProduct ({{64, 512},
                    {kwfx::Waveshaper::off, kwfx::Waveshaper::hardClip, kwfx::Waveshaper::cubic,
                     kwfx::Waveshaper::arctan, kwfx::Waveshaper::tanh}});
BENCHMARK (waveshaperRamping)->Arg (64)->Arg (512);
BENCHMARK (multiWaveshaperSeries)->Arg (64)->Arg (512);
BENCHMARK (multiWaveshaperParallel)->Arg (64)->Arg (512);
BENCHMARK (multiWaveshaperCrossfading)->Arg (64)->Arg (512);
BENCHMARK (transientShaper)->Arg (64)->Arg (512);
BENCHMARK (gainReductionCalculator)->Arg (64)->Arg (512);

} // namespace saturation_nodes_bench
