#include "dsp/IIRFilter.h"
#include "dsp/NodeOwner.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace iir_chain_bench
{

// Korvo Pro's tone filters in series as its heavy "Present" settings run them: the high and low
// pre-filters at 48 dB/oct, then ten peaking bands. Alone (range 0 = 0) each filter runs its own
// block; chained (1) the first works the whole series out in one pass. Real-time factor: seconds
// of 48 kHz stereo audio processed per CPU second.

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

void toneFilterSeries (benchmark::State& state)
{
    using Filter = kwfx::IIRFilter;
    const auto chained = state.range (0) != 0;
    const auto blockSize = static_cast<int> (state.range (1));

    BenchOwner owner;
    std::vector<std::unique_ptr<Filter>> filters;

    const auto add = [&] (Filter* filter)
    {
        filter->setPluginProcessor (&owner, false);
        filter->setRateAndBufferSizeDetails (sampleRate, blockSize);
        filter->prepareToPlay (sampleRate, blockSize);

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
        setPlain (*band, "gain", b % 2 == 0 ? 3.0f : -3.0f);
        add (band);
    }

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);

        for (auto& filter : filters)
            filter->processBlock (buffer, midi);

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (toneFilterSeries)->Args ({0, 64})->Args ({1, 64})->Args ({0, 512})->Args ({1, 512});

} // namespace iir_chain_bench
