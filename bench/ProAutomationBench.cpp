#include "products/pro/TelvarPluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace pro_automation_bench
{

// Korvo Pro under host automation, played in real time on an audio thread of its own while the
// benchmark's thread runs the message loop, as in a host.
//
// - korvoProBlockTimes/0 and /1: 10 s of noise at 64-sample blocks, without automation and with all
//   host parameters moved before every block as JUCE's VST3 wrapper moves them. Counters: the
//   median, 99.9th percentile and longest block in microseconds (the parameter changes count as
//   part of the block, as they are part of the host's process call). Goal: the longest block under
//   automation at most 3 times the median block without.
// - korvoProAudioLockHold/0, /1, /2: the longest time the message thread keeps the audio lock while
//   it restores host states, loads presets or re-wires the tone routing. The audio thread measures
//   it: between blocks and before each block it takes the lock with tryEnter only, so every moment
//   it finds the lock taken is a moment another thread holds it (a hold that starts during a block
//   counts from the block's end). Goal: under 50 us.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
using Clock = std::chrono::steady_clock;

/** The time one block lasts when played in real time. */
Clock::duration blockPeriod()
{
    return std::chrono::duration_cast<Clock::duration> (
        std::chrono::duration<double> (static_cast<double> (blockSize) / sampleRate));
}

double microseconds (Clock::duration d) { return std::chrono::duration<double, std::micro> (d).count(); }

/** Runs every message posted so far. */
void runPostedMessages()
{
    auto ran = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    while (!ran->load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** A prepared instance with fades enabled; the calling thread is its message thread. */
std::unique_ptr<TelvarPluginProcessor> makeInstance()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    auto pro = std::make_unique<TelvarPluginProcessor>();
    pro->init();
    pro->prepareToPlay (sampleRate, blockSize);
    // A benchmark may wait by the clock: the fades come on 100 ms after preparing, and a run that
    // never sees them goes on without them rather than hanging.
    const auto giveUp = Clock::now() + std::chrono::seconds (2);
    while (!pro->areStateChangeFadesEnabled() && Clock::now() < giveUp)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    runPostedMessages();
    return pro;
}

/** Plays `blocks` blocks paced in real time on a thread of its own, calling `beforeBlock` first
    each time, while this thread runs the message loop; `between` runs on the audio thread until the
    next block is due. */
void playInRealTime (int blocks, const std::function<void (int)>& beforeBlock,
                     const std::function<void (Clock::time_point due)>& between)
{
    std::atomic<bool> done{false};
    std::thread audio (
        [&]
        {
            const auto period = blockPeriod();
            auto due = Clock::now();

            for (int block = 0; block < blocks; ++block)
            {
                beforeBlock (block);
                due += period;
                between (due);
            }

            done = true;
        });

    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    audio.join();
}

void waitUntil (Clock::time_point due)
{
    while (Clock::now() < due)
        std::this_thread::sleep_for (std::chrono::microseconds (100));
}

/** Quiet noise, read block by block. */
struct Noise
{
    Noise()
    {
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
    }

    void next (juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, blockSize);
        position = (position + blockSize) % length;
    }

    static constexpr int length = 1 << 14;
    juce::AudioBuffer<float> source{2, length};
    int position = 0;
};

/** How long the real-time runs play: 10 s, or what KORVO_BENCH_REALTIME_SECONDS asks (the smoke test
    only checks that they run). */
double realTimeSeconds()
{
    const auto* asked = std::getenv ("KORVO_BENCH_REALTIME_SECONDS");
    return asked != nullptr ? std::max (0.1, std::atof (asked)) : 10.0;
}

double percentile (std::vector<double> values, double fraction)
{
    std::sort (values.begin(), values.end());
    const auto index = static_cast<size_t> (std::ceil (fraction * static_cast<double> (values.size()))) - 1;
    return values[std::min (index, values.size() - 1)];
}

/** Argument: 1 to automate every host parameter before every block. */
void korvoProBlockTimes (benchmark::State& state)
{
    const auto automated = state.range (0) != 0;
    const auto numBlocks = static_cast<int> (realTimeSeconds() * sampleRate) / blockSize;

    for (auto _ : state)
    {
        auto pro = makeInstance();
        Noise noise;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<double> times;
        times.reserve (static_cast<size_t> (numBlocks));

        const auto parameters = pro->getParameters();
        const auto numParameters = parameters.size();

        playInRealTime (
            numBlocks,
            [&] (int block)
            {
                noise.next (buffer);
                const auto start = Clock::now();

                if (automated)
                {
                    // Each parameter on a slow sweep of its own (periods 2 s to about 7 s), so the
                    // continuous ones move every block and the choices step now and then.
                    const auto seconds = static_cast<double> (block) * blockSize / sampleRate;
                    for (int i = 0; i < numParameters; ++i)
                    {
                        const auto period = 2.0 + 0.1 * i;
                        const auto value =
                            static_cast<float> (0.5 + 0.5 * std::sin (6.283185307179586 * seconds / period + i));
                        auto* parameter = parameters[i];
                        if (parameter->getValue() != value)
                        {
                            parameter->setValue (value);
                            parameter->sendValueChangedMessageToListeners (value);
                        }
                    }
                }

                pro->processBlock (buffer, midi);
                times.push_back (microseconds (Clock::now() - start));
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            },
            waitUntil);

        state.counters["median_us"] = percentile (times, 0.5);
        state.counters["p999_us"] = percentile (times, 0.999);
        state.counters["max_us"] = *std::max_element (times.begin(), times.end());
    }
}

//==============================================================================
/** Host states and preset documents at a few settings, saved by instances of their own. */
struct Documents
{
    Documents()
    {
        const std::vector<std::vector<std::pair<const char*, float>>> settings{
            {},
            {{"SaturateMode", 3.0f}, {"DynamicsMode", 5.0f}, {"ToneMode", 1.0f}, {"ModMode", 4.0f}, {"MaxMode", 3.0f}},
            {{"paramToneRouting", 2.0f}, {"paramToneLPF", 2000.0f}, {"paramToneHPFSlope", 3.0f}, {"paramMod", 1.0f}},
            {{"paramSolo", 3.0f}, {"paramMaxCharacter", 2.0f}, {"paramLowCrossover", 300.0f}},
        };

        for (const auto& setting : settings)
        {
            TelvarPluginProcessor source;
            source.init();
            for (const auto& [id, plain] : setting)
            {
                auto* parameter = source.getParameterState()->getParameter (id);
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
            }

            juce::MemoryBlock chunk;
            source.getStateInformation (chunk);
            hostStates.push_back (chunk);
            presets.push_back (source.getStateXml (DulpAudioProcessor::presetFile));
        }
    }

    std::vector<juce::MemoryBlock> hostStates;
    std::vector<std::unique_ptr<juce::XmlElement>> presets;
};

/** Argument: 0 restores host states, 1 loads presets, 2 switches the tone routing. */
void korvoProAudioLockHold (benchmark::State& state)
{
    const auto kind = state.range (0);
    constexpr int operations = 40;

    for (auto _ : state)
    {
        auto pro = makeInstance();
        const Documents documents;
        auto& lock = pro->getAudioLock();
        Noise noise;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        std::atomic<int> done{0};
        double longestHold = 0.0;
        auto heldSince = Clock::time_point::max();

        // Takes the lock without waiting; a failure starts (or continues) a hold by someone else.
        const auto probe = [&]
        {
            const auto now = Clock::now();
            if (lock.tryEnter())
            {
                if (heldSince != Clock::time_point::max())
                    longestHold = std::max (longestHold, microseconds (now - heldSince));
                heldSince = Clock::time_point::max();
                return true;
            }

            heldSince = std::min (heldSince, now);
            return false;
        };

        // The message thread's work, one operation every 20 blocks; the routing changes need the
        // audio thread to fade out before the queue run re-wires.
        std::atomic<int> due{0};
        std::atomic<bool> stop{false};

        std::thread audio (
            [&]
            {
                const auto period = blockPeriod();
                auto next = Clock::now();

                for (int block = 0; !stop.load(); ++block)
                {
                    if (block % 20 == 0)
                        ++due;

                    // Let go before the block, as no host holds it there: the block first tells
                    // a background preset put in force for it, whose listeners take the lock
                    // under a parameter's listener lock, the order the message thread keeps.
                    while (!probe())
                        std::this_thread::yield();
                    lock.exit();
                    noise.next (buffer);
                    pro->processBlock (buffer, midi);

                    next += period;
                    while (Clock::now() < next)
                    {
                        if (probe())
                            lock.exit();
                        std::this_thread::yield();
                    }
                }
            });

        int started = 0;
        while (done.load() < operations)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

            if (due.load() <= started)
                continue;

            const auto index = static_cast<size_t> (started) % documents.hostStates.size();
            ++started;

            if (kind == 0)
            {
                const auto& chunk = documents.hostStates[index];
                pro->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
            }
            else if (kind == 1)
            {
                pro->setStateXml (*documents.presets[index], DulpAudioProcessor::presetFile);
            }
            else
            {
                auto* routing = pro->getParameterState()->getParameter ("paramToneRouting");
                routing->setValueNotifyingHost (routing->convertTo0to1 (static_cast<float> (started % 3)));
            }

            ++done;
        }

        // The last routing change re-wires once its fade-out has ended.
        const auto giveUp = Clock::now() + std::chrono::seconds (5);
        while ((pro->hasAudioThreadSignalsDue() || pro->getFadeState() != DulpAudioProcessor::idle) &&
               Clock::now() < giveUp)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        stop = true;
        audio.join();
        state.counters["longest_hold_us"] = longestHold;
    }
}
} // namespace

BENCHMARK (korvoProBlockTimes)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (korvoProAudioLockHold)->DenseRange (0, 2)->Iterations (1)->Unit (benchmark::kSecond);

} // namespace pro_automation_bench
