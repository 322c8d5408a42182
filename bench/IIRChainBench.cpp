#include "dsp/IIRFilter.h"
#include "dsp/NodeOwner.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace iir_chain_bench
{

// Korvo Pro's tone filters in series as its heavy "Present" settings run them: the high and low
// pre-filters at 48 dB/oct, then ten peaking bands. Alone (range 0 = 0) each filter runs its own
// block; chained (1) the first works the whole series out in one pass. With flat bands (range 2 =
// 1) every other band rests without sections, which the pass steps over, so the chained series
// should cost about what the running filters alone cost in one pass. Side by side: the outer edges
// of a crossover, two filters on two signals, each alone (0) or in one pass (1). Real-time factor:
// seconds of 48 kHz stereo audio processed per CPU second. The tests show that every pass sounds as
// the filters alone; these runs show what the passes save.

namespace
{
constexpr double sampleRate = 48000.0;

class BenchOwner : public kwfx::NodeOwner
{
public:
    juce::CriticalSection& getAudioLock() noexcept override { return lock; }
    juce::AudioProcessorParameter* getMappableParameter (const juce::String&) const override { return nullptr; }

    juce::CriticalSection lock;
};

void setPlain (kwfx::Processor& node, const juce::String& id, float value)
{
    for (auto* p : node.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged->getParameterID() == id)
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
}

void prepare (kwfx::IIRFilter& filter, BenchOwner& owner, int blockSize)
{
    filter.setPluginProcessor (&owner, false);
    filter.setRateAndBufferSizeDetails (sampleRate, blockSize);
    filter.prepareToPlay (sampleRate, blockSize);
}

/** Uniform in +-0.25, different per channel. */
juce::AudioBuffer<float> quietNoise (int blockSize, int seed)
{
    juce::AudioBuffer<float> source (2, blockSize);
    juce::Random random (seed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
    return source;
}

void reportRealTimeFactor (benchmark::State& state, int blockSize)
{
    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void toneFilterSeries (benchmark::State& state)
{
    using Filter = kwfx::IIRFilter;
    const auto chained = state.range (0) != 0;
    const auto blockSize = static_cast<int> (state.range (1));
    const auto flatBands = state.range (2) != 0;

    BenchOwner owner;
    std::vector<std::unique_ptr<Filter>> filters;

    const auto add = [&] (Filter* filter)
    {
        prepare (*filter, owner, blockSize);

        if (chained && !filters.empty())
            filter->followInChain (*filters.back());

        filters.emplace_back (filter);
    };

    auto* highPass = new Filter (Filter::highPassButterworth, 0);
    setPlain (*highPass, "cutoff", 80.0f);
    setPlain (*highPass, "slope", 48.0f);
    add (highPass);

    auto* lowPass = new Filter (Filter::lowPassButterworth, 0);
    setPlain (*lowPass, "cutoff", 12000.0f);
    setPlain (*lowPass, "slope", 48.0f);
    add (lowPass);

    for (int b = 0; b < 10; ++b)
    {
        auto* band = new Filter (Filter::peak, 0);
        setPlain (*band, "cutoff", 40.0f * static_cast<float> ((b + 1) * (b + 1)));
        setPlain (*band, "gain", b % 2 == 0 ? 3.0f : (flatBands ? 0.0f : -3.0f));
        add (band);
    }

    const auto source = quietNoise (blockSize, 1);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);

        for (auto& filter : filters)
            filter->processBlock (buffer, midi);

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealTimeFactor (state, blockSize);
}

void crossoverEdges (benchmark::State& state)
{
    using Filter = kwfx::IIRFilter;
    const auto together = state.range (0) != 0;
    const auto blockSize = static_cast<int> (state.range (1));

    BenchOwner owner;
    Filter low (Filter::lowPassButterworth, 0), high (Filter::highPassButterworth, 0);

    for (auto* filter : {&low, &high})
    {
        setPlain (*filter, "cutoff", 300.0f);
        setPlain (*filter, "slope", 24.0f);
        prepare (*filter, owner, blockSize);
    }

    const auto source = quietNoise (blockSize, 2);
    juce::AudioBuffer<float> lowBuffer (2, blockSize), highBuffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        lowBuffer.makeCopyOf (source, true);
        highBuffer.makeCopyOf (source, true);

        if (together)
        {
            Filter::processSideBySide (low, lowBuffer, high, highBuffer, midi);
        }
        else
        {
            low.processBlock (lowBuffer, midi);
            high.processBlock (highBuffer, midi);
        }

        benchmark::DoNotOptimize (lowBuffer.getReadPointer (0));
        benchmark::DoNotOptimize (highBuffer.getReadPointer (0));
    }

    reportRealTimeFactor (state, blockSize);
}
} // namespace

BENCHMARK (toneFilterSeries)->ArgNames ({"chained", "block", "flatBands"})->ArgsProduct ({{0, 1}, {64, 512}, {0, 1}});
BENCHMARK (crossoverEdges)->ArgNames ({"together", "block"})->ArgsProduct ({{0, 1}, {64, 512}});

} // namespace iir_chain_bench
