#include "products/pro/TelvarPluginProcessor.h"
#include "ui/VolumeMeters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace meter_poll_bench
{

// How long one 16 ms poll round of every Korvo Pro meter holds the audio lock, against the length
// of an audio block. Per round: every meter read of the editor's meters (footer, saturation,
// compressor, sidechain and Max band bars: 26 reads of 13 nodes), with a block processed before
// each round so the meters run as they do while the host plays.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
using Clock = std::chrono::steady_clock;

void runPostedMessages()
{
    auto ran = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    while (!ran->load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

kwfx::VolumeMeter& findMeter (TelvarPluginProcessor& pro, const char* name)
{
    kwfx::VolumeMeter* found = nullptr;
    pro.getRootGraph().forEachContainedProcessor (
        [&] (kwfx::Processor& node)
        {
            if (node.getName() == name)
                found = dynamic_cast<kwfx::VolumeMeter*> (&node);
        });
    jassert (found != nullptr);
    return *found;
}

/** The node and channel of every meter read of one editor tick, as the editor binds them. */
struct Read
{
    kwfx::VolumeMeter* node;
    int channel;
};

std::vector<Read> editorReads (TelvarPluginProcessor& pro)
{
    std::vector<Read> reads;
    const auto both = [&] (const char* name)
    {
        auto& node = findMeter (pro, name);
        reads.push_back ({&node, 0});
        reads.push_back ({&node, 1});
    };

    for (auto* name : {"inputMeter", "outputMeter", "satInputMeter", "saturationMeter", "compMeter",
                       "sidechainInputMeter", "sidechainGRMeter", "dynMeterLowDown", "dynMeterLowUp", "dynMeterMidDown",
                       "dynMeterMidUp", "dynMeterHighDown", "dynMeterHighUp"})
        both (name);

    return reads;
}

struct ProRig
{
    ProRig()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        pro = std::make_unique<TelvarPluginProcessor>();
        pro->init();
        pro->prepareToPlay (sampleRate, blockSize);
        runPostedMessages();
        reads = editorReads (*pro);

        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
    }

    void processBlock()
    {
        buffer.makeCopyOf (source, true);
        pro->processBlock (buffer, midi);
    }

    std::unique_ptr<TelvarPluginProcessor> pro;
    std::vector<Read> reads;
    juce::AudioBuffer<float> source{2, blockSize}, buffer{2, blockSize};
    juce::MidiBuffer midi;
};

/** Mean, median and largest lock time of one poll round (the sum of its reads' locked sections,
    each with its lock taken and released), and the block length to compare them with. The largest
    includes any time the machine took the thread away while it held the lock. */
void reportRounds (benchmark::State& state, std::vector<double> roundNs)
{
    if (roundNs.empty())
        return;

    double sum = 0.0;
    for (auto ns : roundNs)
        sum += ns;

    std::sort (roundNs.begin(), roundNs.end());
    state.counters["lockNsPerRoundMean"] = sum / static_cast<double> (roundNs.size());
    state.counters["lockNsPerRoundMedian"] = roundNs[roundNs.size() / 2];
    state.counters["lockNsPerRoundMax"] = roundNs.back();
    state.counters["blockNs"] = blockSize / sampleRate * 1.0e9;
}

/** Every meter node of the graph: the editor reads all of them. */
int countMeterNodes (TelvarPluginProcessor& pro)
{
    int count = 0;
    pro.getRootGraph().forEachContainedProcessor (
        [&] (kwfx::Processor& node) { count += dynamic_cast<kwfx::VolumeMeter*> (&node) != nullptr ? 1 : 0; });
    return count;
}

/** The locked part of every read of a round: copying the envelope and the scale. */
void meterPollLockPerRound (benchmark::State& state)
{
    ProRig rig;
    std::vector<double> roundNs;
    std::vector<kwfx::VolumeMeter::Reading> readings (rig.reads.size());

    for (auto _ : state)
    {
        state.PauseTiming();
        rig.processBlock();
        state.ResumeTiming();

        // One clock pair per round: the clock costs about as much as a read.
        const auto start = Clock::now();
        for (size_t i = 0; i < rig.reads.size(); ++i)
            readings[i] = rig.reads[i].node->takeReading (rig.reads[i].channel);
        const auto lockedNs = std::chrono::duration<double, std::nano> (Clock::now() - start).count();

        for (size_t i = 0; i < rig.reads.size(); ++i)
            benchmark::DoNotOptimize (rig.reads[i].node->positionOf (readings[i]));

        roundNs.push_back (lockedNs);
    }

    reportRounds (state, roundNs);
    state.counters["readsPerRound"] = static_cast<double> (rig.reads.size());
    state.counters["meterNodes"] = countMeterNodes (*rig.pro);
}

/** For comparison: the lock held over the whole read, mapping included (how reads used to run). */
void meterPollLockPerRoundWholeRead (benchmark::State& state)
{
    ProRig rig;
    std::vector<double> roundNs;

    for (auto _ : state)
    {
        state.PauseTiming();
        rig.processBlock();
        state.ResumeTiming();

        const auto start = Clock::now();
        for (const auto& read : rig.reads)
        {
            const kwfx::Processor::ScopedAudioLock lock (*read.node);
            benchmark::DoNotOptimize (read.node->getMeterValue (read.channel));
        }
        const auto lockedNs = std::chrono::duration<double, std::nano> (Clock::now() - start).count();

        roundNs.push_back (lockedNs);
    }

    reportRounds (state, roundNs);
    state.counters["readsPerRound"] = static_cast<double> (rig.reads.size());
}

/** Korvo Pro's meter components as its editor binds them, one tick of all of them (reads and
    repaint requests; nothing is on screen, so nothing is painted). */
void meterComponentsTick (benchmark::State& state)
{
    ProRig rig;
    auto& pro = *rig.pro;

    SimpleMultiVolumeMeter<4> saturateMeters;
    saturateMeters.setMeter (0, &findMeter (pro, "satInputMeter"), 0);
    saturateMeters.setMeter (2, &findMeter (pro, "saturationMeter"), 0);
    saturateMeters.setMeter (1, &findMeter (pro, "satInputMeter"), 1);
    saturateMeters.setMeter (3, &findMeter (pro, "saturationMeter"), 1);

    std::array<SimpleVolumeMeter, 6> singleBars;
    const char* singleNodes[] = {"compMeter",           "compMeter",        "sidechainInputMeter",
                                 "sidechainInputMeter", "sidechainGRMeter", "sidechainGRMeter"};
    for (size_t i = 0; i < singleBars.size(); ++i)
        singleBars[i].setMeter (0, &findMeter (pro, singleNodes[i]), static_cast<int> (i % 2));

    SimpleMultiVolumeMeter<12> maxMeters;
    const char* bandNodes[] = {"dynMeterLowDown", "dynMeterLowUp",    "dynMeterMidDown",
                               "dynMeterMidUp",   "dynMeterHighDown", "dynMeterHighUp"};
    for (int i = 0; i < 12; ++i)
        maxMeters.setMeter (i, &findMeter (pro, bandNodes[i / 2]), i % 2);

    std::array<SpriteVolumeMeter, 4> footer;
    footer[0].setMeter (&findMeter (pro, "inputMeter"), 0);
    footer[1].setMeter (&findMeter (pro, "outputMeter"), 0);
    footer[2].setMeter (&findMeter (pro, "inputMeter"), 1);
    footer[3].setMeter (&findMeter (pro, "outputMeter"), 1);

    for (auto _ : state)
    {
        state.PauseTiming();
        rig.processBlock();
        state.ResumeTiming();

        saturateMeters.timerCallback();
        for (auto& bar : singleBars)
            bar.timerCallback();
        maxMeters.timerCallback();
        for (auto& meter : footer)
            meter.timerCallback();
    }
}
} // namespace

BENCHMARK (meterPollLockPerRound);
BENCHMARK (meterPollLockPerRoundWholeRead);
BENCHMARK (meterComponentsTick);

} // namespace meter_poll_bench
