#include "NodeBench.h"
#include "dsp/VolumeMeter.h"

#include <cmath>
#include <vector>

// The level meters on program-like material: two seconds of stereo input played through block by
// block, so the meters go through holds, releases and new peaks as they do in a session (a single
// block repeated would give the same peak every block). One material per kind of meter input.

namespace
{
using node_bench::sampleRate;

constexpr int sourceSeconds = 2;
constexpr double pi = 3.14159265358979323846;

enum class Material
{
    music,     ///< noise swelling and fading, the channels independent
    reduction, ///< a compressor's reduction factor: a smooth envelope of such noise, 1 or more
    gain,      ///< the matching gain, 1 or less
    silence    ///< a silent key input
};

std::vector<float> makeSource (Material material, int channel)
{
    const auto length = static_cast<int> (sampleRate) * sourceSeconds;
    std::vector<float> source (static_cast<size_t> (length));
    juce::Random random (7 + channel);
    // A follower of 5 ms attack and 80 ms release, as a compressor's detector.
    const auto attack = static_cast<float> (std::exp (-1.0 / (0.005 * sampleRate)));
    const auto release = static_cast<float> (std::exp (-1.0 / (0.080 * sampleRate)));
    float follower = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const auto swell = 0.3 * (1.0 + 0.6 * std::sin (2.0 * pi * (0.7 + 0.2 * channel) * i / sampleRate));
        const auto x = static_cast<float> (swell) * (random.nextFloat() * 2.0f - 1.0f);
        const auto level = std::abs (x);
        follower = level + (follower - level) * (level > follower ? attack : release);
        const auto reduction = 1.0f + 4.0f * follower;

        switch (material)
        {
        case Material::music:
            source[static_cast<size_t> (i)] = x;
            break;
        case Material::reduction:
            source[static_cast<size_t> (i)] = reduction;
            break;
        case Material::gain:
            source[static_cast<size_t> (i)] = 1.0f / reduction;
            break;
        case Material::silence:
            source[static_cast<size_t> (i)] = 0.0f;
            break;
        }
    }

    return source;
}

void runMeter (benchmark::State& state, kwfx::VolumeMeter::MeterMode mode, Material material)
{
    const auto blockSize = static_cast<int> (state.range (0));
    kwfx::VolumeMeter meter (mode, {});
    meter.setRateAndBufferSizeDetails (sampleRate, blockSize);
    meter.prepareToPlay (sampleRate, blockSize);

    std::vector<float> channels[2] = {makeSource (material, 0), makeSource (material, 1)};
    const auto blocksInSource = static_cast<int> (channels[0].size()) / blockSize;
    juce::MidiBuffer midi;
    juce::ScopedNoDenormals noDenormals;
    int block = 0;

    for (auto _ : state)
    {
        const auto start = static_cast<size_t> (block * blockSize);
        float* pointers[2] = {channels[0].data() + start, channels[1].data() + start};
        juce::AudioBuffer<float> buffer (pointers, 2, blockSize);
        meter.processBlock (buffer, midi);
        block = (block + 1) % blocksInSource;
    }

    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void meterOnMusic (benchmark::State& state) { runMeter (state, kwfx::VolumeMeter::signalLevel, Material::music); }

void meterOnReduction (benchmark::State& state)
{
    runMeter (state, kwfx::VolumeMeter::reductionFactor, Material::reduction);
}

void meterOnGain (benchmark::State& state) { runMeter (state, kwfx::VolumeMeter::gainAsReduction, Material::gain); }

void meterOnSilence (benchmark::State& state) { runMeter (state, kwfx::VolumeMeter::signalLevel, Material::silence); }
} // namespace

BENCHMARK (meterOnMusic)->Arg (64)->Arg (512);
BENCHMARK (meterOnReduction)->Arg (64)->Arg (512);
BENCHMARK (meterOnGain)->Arg (64)->Arg (512);
BENCHMARK (meterOnSilence)->Arg (64)->Arg (512);
