// Prints, for each node with vector loops, a digest of the bits it makes of a fixed signal while its
// parameters move. The test build (vector loops) and the portable build (plain C++ only) must print
// the same lines: scripts/test.sh compares them, so a CPU without x86 vectors sounds the same.

#include "dsp/Chorus.h"
#include "dsp/Compressor.h"
#include "dsp/Crossover.h"
#include "dsp/DelayLine.h"
#include "dsp/DoubleDynamics.h"
#include "dsp/IIRFilter.h"
#include "dsp/Phaser.h"
#include "dsp/PitchDrifter.h"
#include "dsp/TransientShaper.h"
#include "dsp/VolumeMeter.h"
#include "dsp/Waveshaper.h"
#include "dsp/WideVectors.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int rounds = 24;
constexpr int blocksPerRound = 6;

/** FNV-1a over the bits of every sample. */
struct Digest
{
    std::uint64_t value = 1469598103934665603ull;

    void add (const void* data, std::size_t bytes) noexcept
    {
        for (std::size_t i = 0; i < bytes; ++i)
            value = (value ^ static_cast<const unsigned char*> (data)[i]) * 1099511628211ull;
    }

    void add (float x) noexcept { add (&x, sizeof (x)); }
};

/** The same numbers on every machine: a 64-bit LCG, not the standard library's distributions. */
struct Numbers
{
    std::uint64_t state = 0x2545f4914f6cdd1dull;

    float next() noexcept
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float> (state >> 40) / static_cast<float> (1 << 24);
    }
};

/** Renders the node through rounds of moved parameters (each round a new setting of every one, as a
    preset or a host sets them), its input noise over a falling and rising sine, so that dynamics and
    filters reach their loud and quiet paths. */
std::uint64_t render (kwfx::Processor& node, const std::function<void (Digest&)>& readOut)
{
    node.setRateAndBufferSizeDetails (sampleRate, blockSize);
    node.prepareToPlay (sampleRate, blockSize);
    const auto channels = std::max (node.getTotalNumInputChannels(), node.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    Numbers numbers;
    Digest digest;
    std::int64_t position = 0;

    for (int round = 0; round < rounds; ++round)
    {
        for (auto* parameter : node.getParameters())
            parameter->setValueNotifyingHost (numbers.next());

        for (int block = 0; block < blocksPerRound; ++block)
        {
            for (int i = 0; i < blockSize; ++i, ++position)
            {
                const auto swell = static_cast<float> (std::sin (static_cast<double> (position) * 0.0007));
                for (int ch = 0; ch < channels; ++ch)
                    buffer.setSample (ch, i, swell * (1.5f * numbers.next() - 0.75f));
            }

            node.processBlock (buffer, midi);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                digest.add (buffer.getReadPointer (ch), sizeof (float) * static_cast<std::size_t> (blockSize));

            if (readOut)
                readOut (digest);
        }
    }

    return digest.value;
}

template <typename Node, typename... Args>
std::pair<std::unique_ptr<kwfx::Processor>, std::function<void (Digest&)>> make (Args&&... args)
{
    return {std::make_unique<Node> (std::forward<Args> (args)...), nullptr};
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    using Factory = std::function<std::pair<std::unique_ptr<kwfx::Processor>, std::function<void (Digest&)>>()>;
    const std::vector<std::pair<const char*, Factory>> nodes{
        {"Chorus", [] { return make<kwfx::Chorus>(); }},
        {"Compressor", [] { return make<kwfx::Compressor> (kwfx::Compressor::withMix); }},
        {"Compressor expander", [] { return make<kwfx::Compressor> (kwfx::Compressor::expander); }},
        {"Compressor reduction", [] { return make<kwfx::Compressor> (kwfx::Compressor::reductionOutput); }},
        {"Compressor sidechain", [] { return make<kwfx::Compressor> (kwfx::Compressor::externalSidechain); }},
        {"Crossover", [] { return make<kwfx::Crossover>(); }},
        {"DelayLine", [] { return make<kwfx::DelayLine> (kwfx::DelayLine::milliseconds, 40.0f); }},
        {"DoubleDynamics", [] { return make<kwfx::DoubleDynamics>(); }},
        {"IIRFilter", [] { return make<kwfx::IIRFilter> (0); }},
        {"Phaser", [] { return make<kwfx::Phaser>(); }},
        {"PitchDrifter",
         []
         {
             auto drifter = std::make_unique<kwfx::PitchDrifter>();
             drifter->setRandomSeed (7);
             return std::pair<std::unique_ptr<kwfx::Processor>, std::function<void (Digest&)>>{std::move (drifter),
                                                                                               nullptr};
         }},
        {"TransientShaper", [] { return make<kwfx::TransientShaper>(); }},
        {"Waveshaper", [] { return make<kwfx::Waveshaper>(); }},
        {"VolumeMeter",
         []
         {
             auto meter = std::make_unique<kwfx::VolumeMeter> (kwfx::VolumeMeter::signalLevel,
                                                               juce::Array<kwfx::VolumeMeter::CustomMappingPoint>());
             auto* read = meter.get();
             return std::pair<std::unique_ptr<kwfx::Processor>, std::function<void (Digest&)>>{
                 std::move (meter), [read] (Digest& digest)
                 {
                     digest.add (read->getEnvelope (0));
                     digest.add (read->getEnvelope (1));
                 }};
         }},
    };

    // Where the CPU has the wide (AVX2) loops, both x86 builds must give the same bits, and print them once.
    kwfx::wideVectors::setAllowed (true);
    const auto wideToo = kwfx::wideVectors::available();
    auto same = true;

    for (const auto& [name, factory] : nodes)
    {
        const auto digestOf = [&factory = factory] (bool wide)
        {
            kwfx::wideVectors::setAllowed (wide);
            auto [node, readOut] = factory();
            return render (*node, readOut);
        };
        const auto baseline = digestOf (false);
        std::printf ("%-22s %016" PRIx64 "\n", name, baseline);

        if (const auto wide = wideToo ? digestOf (true) : baseline; wide != baseline)
        {
            std::printf ("%-22s %016" PRIx64 " with the wide loops\n", name, wide);
            same = false;
        }
    }

    kwfx::wideVectors::setAllowed (true);
    return same ? 0 : 1;
}
