#include "dsp/Compressor.h"

#include <benchmark/benchmark.h>

namespace compressor_bench
{

// The compressor node standalone. Real-time factor: seconds of 48 kHz stereo audio processed per CPU
// second.

namespace
{
constexpr double sampleRate = 48000.0;

juce::RangedAudioParameter* find (kwfx::Processor& node, const char* id)
{
    for (auto* p : node.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged->getParameterID() == id)
            return ranged;

    return nullptr;
}

void setPlain (juce::RangedAudioParameter* parameter, float value)
{
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Noise at about -12 dBFS: with the thresholds below, the gain computer works inside the knee and
    above it, where its logarithm and power functions run. */
void runCompressor (benchmark::State& state, int flags, float thresholdDb, float kneeDb, bool moveMakeUp)
{
    kwfx::Compressor compressor (flags);
    setPlain (find (compressor, "threshold"), thresholdDb);
    setPlain (find (compressor, "knee"), kneeDb);
    setPlain (find (compressor, "ratio"), 4.0f);
    setPlain (find (compressor, "attack"), 1.0f);
    setPlain (find (compressor, "release"), 50.0f);

    const auto blockSize = static_cast<int> (state.range (0));
    compressor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    compressor.prepareToPlay (sampleRate, blockSize);

    const auto numChannels = 2 * std::max (compressor.getBusCount (true), compressor.getBusCount (false));
    juce::AudioBuffer<float> source (numChannels, blockSize), buffer (numChannels, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    juce::MidiBuffer midi;
    auto* makeUp = find (compressor, "gain");
    int block = 0;

    for (auto _ : state)
    {
        if (moveMakeUp)
            setPlain (makeUp, (block++ % 2) == 0 ? 3.0f : 6.0f);

        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, 0, blockSize);

        compressor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

/** The exciter's form (flags 0), its threshold above the signal: only comparisons per sample. */
void compressorBelowThreshold (benchmark::State& state) { runCompressor (state, 0, 0.0f, 0.0f, false); }

/** Hard knee with the signal mostly over the threshold: a power per sample and channel. */
void compressorHardKnee (benchmark::State& state) { runCompressor (state, 0, -30.0f, 0.0f, false); }

/** The Dynamics module's form (key, reduction output, mix) with a 31 dB knee around the signal. */
void compressorKeyedSoftKnee (benchmark::State& state) { runCompressor (state, 11, -20.0f, 31.43f, false); }

/** As above with the make-up gain ramping in every block. */
void compressorKeyedMakeUpRamping (benchmark::State& state) { runCompressor (state, 11, -20.0f, 31.43f, true); }
} // namespace

BENCHMARK (compressorBelowThreshold)->Arg (64)->Arg (512);
BENCHMARK (compressorHardKnee)->Arg (64)->Arg (512);
BENCHMARK (compressorKeyedSoftKnee)->Arg (64)->Arg (512);
BENCHMARK (compressorKeyedMakeUpRamping)->Arg (64)->Arg (512);

} // namespace compressor_bench
