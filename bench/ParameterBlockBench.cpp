#include "dsp/IIRFilter.h"
#include "products/EveryProduct.h"
#include "products/HostWrapperMoves.h"

#include "EditorLockProbe.h"

#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KORVO_PARAMETER_BLOCK_CALLGRIND 1
#else
#define KORVO_PARAMETER_BLOCK_CALLGRIND 0
#endif

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Every product's audio thread under one moving parameter, and while other threads change its state.
//
// - parameterBlockCost/<product>/<block size>: the audio thread's CPU time (its own thread clock, so
//   preemption does not count) of the median block at rest, and of the worst block while one
//   parameter moves every block, as a host's automation moves it inside its process call (the change
//   counts as part of the block), for each parameter in turn; 48 kHz. Each sweep (and the run at
//   rest) is played several times from the same state (KORVO_BENCH_REPEATS, 3 unless asked), and a
//   block's cost is the least of its repeats at that position: work a change causes recurs where it
//   happens, an interrupt or a page fault charged to the thread does not. Counters: the median and
//   longest steady block, the worst moving block and its ratio to the steady median, all by that
//   rule, and beside them the first pass's own figures (`single_pass_*`); the label names the
//   parameter of the worst block. KORVO_BENCH_BLOCK_TABLE=1 prints every parameter's worst block, and
//   its multiple of the sweep's own median block: a spike, or what the moved setting costs all along.
//   Goal: every parameter's worst block within 4 times the steady median. A setting that is off at
//   the defaults (a compressor's amount) costs more on every block once it is up, which is no spike:
//   each sweep is followed by runs held at the values on either side of its worst block's change,
//   every fade ended, and `worst_held_ratio` gives the largest multiple of the dearer held median (or
//   of the steady one, if that is larger: a bypass) over the parameters, labelled too: what a change
//   itself costs beside the settings it joins. A discrete parameter (a mode, a switch) is held at
//   every setting its sweep visits instead, and each of its blocks counts beside the dearer of the
//   settings either side of the last change at or before it (the older one fades out after it): the
//   worst change is found by its cost, not by the timing of one run.
//   Under callgrind (bench/parameter_block_instructions.sh) each timed block is dumped on its own,
//   labelled "product|size|parameter|repeat|position" ("steady" at rest; a discrete parameter's
//   position is followed by ":setting:setting before", its held runs are "parameter@setting<k>"), so
//   the figures can be read in instructions by the same rule.
// - productLockWait/<product>/<activity>: the audio thread's longest wait on any lock (wall clock,
//   every pthread mutex it takes, inside its blocks and parameter changes) while, at 64 samples
//   played in real time, the message thread restores host states (0), loads presets (1) or switches
//   modes (2), or a host thread sets parameters (3); `contended_takes` counts its waits, of which
//   `contended_audio_lock` were for the audio lock and `contended_held_by_message_thread` for a lock
//   the message thread held (the one that restores, loads or switches), and `changes` the
//   restores, loads or switches made. EditorLockProbe adds the waits for the audio lock
//   and the filters' design hand-over taken just before each block, and `audio_lock_hold_cpu_us` the
//   longest time another thread kept the audio lock, on that thread's CPU clock (what it did under
//   the lock, whatever the machine's load; KORVO_BENCH_HOLD_TRACE=1 prints the stack of each hold
//   over 100 us, with the page faults it took). Goal: under 100 us. On a virtual machine that
//   does not account stolen time, a holder whose virtual processor the host preempted is charged
//   that time too: bench/lock_hold_instructions.sh counts each hold's instructions under callgrind,
//   and machineStall gives the floor: the longest this machine charges a thread for a thousand
//   instructions, whatever it holds.

namespace parameter_block_bench
{
namespace
{
constexpr double sampleRate = 48000.0;
using Clock = std::chrono::steady_clock;

/** The waits of the one thread that records them; plain storage reserved ahead, so recording
    allocates nothing inside a lock call. */
struct WaitRecord
{
    static constexpr size_t capacity = 1 << 16;
    std::vector<double> waitsUs = std::vector<double> (capacity);
    // Which lock each wait was for and who held it as the wait began (its thread's kernel ID).
    std::vector<const pthread_mutex_t*> mutexes = std::vector<const pthread_mutex_t*> (capacity);
    std::vector<int> holders = std::vector<int> (capacity);
    size_t count = 0;
    double longestUs = 0.0;
};

thread_local WaitRecord* recordingWaits = nullptr;

/** glibc's own mutex functions, past this program's: looked up before main, while one thread runs. */
using MutexCall = int (*) (pthread_mutex_t*);

MutexCall glibcMutexCall (const char* name) noexcept { return reinterpret_cast<MutexCall> (dlsym (RTLD_NEXT, name)); }

const MutexCall glibcLock = glibcMutexCall ("pthread_mutex_lock");
const MutexCall glibcTryLock = glibcMutexCall ("pthread_mutex_trylock");
const MutexCall glibcUnlock = glibcMutexCall ("pthread_mutex_unlock");

// The audio lock, whose holds by other threads are timed on their own CPU clock: what they do under
// it, whatever the load.
std::atomic<pthread_mutex_t*> watchedMutex{nullptr};
std::atomic<double> longestHoldCpuUs{0.0};
thread_local bool isAudioThread = false;
thread_local double holdStartCpuUs = -1.0;

double threadCpuMicroseconds() noexcept
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) * 1.0e6 + static_cast<double> (now.tv_nsec) * 1.0e-3;
}

/** The calling thread's page faults so far: a hold that faults pages in is charged their cost. */
long threadFaults() noexcept
{
    rusage usage{};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

thread_local long holdStartFaults = 0;

// "hold|<product>|<activity>" while a productLockWait row runs.
std::atomic<const char*> holdDumpLabel{"hold"};

/** Under callgrind (--collect-atstart=no, bench/lock_hold_instructions.sh) only what other threads
    do while they hold the audio lock is collected, and each hold is dumped on its own: the
    holds in instructions, which the machine's load does not change. */
void beginHoldCollection() noexcept
{
#if KORVO_PARAMETER_BLOCK_CALLGRIND
    if (RUNNING_ON_VALGRIND)
        CALLGRIND_TOGGLE_COLLECT;
#endif
}

void endHoldCollection() noexcept
{
#if KORVO_PARAMETER_BLOCK_CALLGRIND
    if (RUNNING_ON_VALGRIND)
    {
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT (holdDumpLabel.load());
    }
#endif
}

/** A lock taken before the look-up ran (static initialisation) looks the function up itself. */
int callMutex (MutexCall call, const char* name, pthread_mutex_t* mutex) noexcept
{
    return (call != nullptr ? call : glibcMutexCall (name)) (mutex);
}

/** The outermost hold of a recursive mutex: its count is 1. */
bool isOutermost (const pthread_mutex_t* mutex) noexcept
{
    return __atomic_load_n (&mutex->__data.__count, __ATOMIC_RELAXED) == 1;
}
} // namespace
} // namespace parameter_block_bench

// Every mutex any code of this program takes passes here first (JUCE's CriticalSection is a pthread
// mutex); on the thread that records, a lock another thread holds is timed until it is ours.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    using namespace parameter_block_bench;
    auto* record = recordingWaits;

    if (record == nullptr || callMutex (glibcTryLock, "pthread_mutex_trylock", mutex) != 0)
    {
        if (record == nullptr)
        {
            const auto result = callMutex (glibcLock, "pthread_mutex_lock", mutex);
            if (mutex == watchedMutex.load (std::memory_order_relaxed) && !isAudioThread && isOutermost (mutex))
            {
                holdStartFaults = threadFaults();
                holdStartCpuUs = threadCpuMicroseconds();
                beginHoldCollection();
            }
            return result;
        }

        const auto holder = __atomic_load_n (&mutex->__data.__owner, __ATOMIC_RELAXED);
        const auto start = Clock::now();
        const auto result = callMutex (glibcLock, "pthread_mutex_lock", mutex);
        const auto waited = std::chrono::duration<double, std::micro> (Clock::now() - start).count();
        if (const auto index = record->count; index < WaitRecord::capacity)
        {
            record->waitsUs[index] = waited;
            record->mutexes[index] = mutex;
            record->holders[index] = holder;
            ++record->count;
        }
        record->longestUs = std::max (record->longestUs, waited);
        return result;
    }

    return 0;
}

extern "C" int pthread_mutex_unlock (pthread_mutex_t* mutex) noexcept
{
    using namespace parameter_block_bench;

    if (mutex == watchedMutex.load (std::memory_order_relaxed) && holdStartCpuUs >= 0.0 && isOutermost (mutex))
    {
        endHoldCollection();
        const auto held = threadCpuMicroseconds() - holdStartCpuUs;
        holdStartCpuUs = -1.0;
        auto longest = longestHoldCpuUs.load();
        while (held > longest && !longestHoldCpuUs.compare_exchange_weak (longest, held))
        {
        }
        if (held > 100.0 && std::getenv ("KORVO_BENCH_HOLD_TRACE") != nullptr)
        {
            void* frames[48];
            std::fprintf (stderr, "audio lock held %.0f us (thread CPU, %ld page faults) by:\n", held,
                          threadFaults() - holdStartFaults);
            backtrace_symbols_fd (frames, backtrace (frames, 48), 2);
        }
    }

    return callMutex (glibcUnlock, "pthread_mutex_unlock", mutex);
}

namespace parameter_block_bench
{
namespace
{
using testing_support::everyProduct;
using testing_support::ProductMaker;
using testing_support::setAsVst3Does;

/** How long the real-time runs play: 10 s, or what KORVO_BENCH_REALTIME_SECONDS asks. */
double realTimeSeconds()
{
    const auto* asked = std::getenv ("KORVO_BENCH_REALTIME_SECONDS");
    return asked != nullptr ? std::max (0.1, std::atof (asked)) : 10.0;
}

/** How many times each sweep and the run at rest are played: 3, or what KORVO_BENCH_REPEATS asks. */
int sweepRepeats()
{
    const auto* asked = std::getenv ("KORVO_BENCH_REPEATS");
    return asked != nullptr ? std::max (1, std::atoi (asked)) : 3;
}

/** Whether a parameter's sweep is played: every one, or those whose ID holds one of the
    comma-separated words of KORVO_BENCH_PARAMETERS (a profile of a few rows costs minutes, not an
    hour, under callgrind). */
bool sweepsParameter (const std::string& id)
{
    const auto* asked = std::getenv ("KORVO_BENCH_PARAMETERS");
    if (asked == nullptr || *asked == '\0')
        return true;

    for (const auto& word : juce::StringArray::fromTokens (asked, ",", ""))
        if (word.isNotEmpty() && juce::String (id).contains (word))
            return true;

    return false;
}

void runPostedMessages()
{
    auto ran = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    while (!ran->load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** Runs `audio` on a thread of its own, the host's audio thread, while this thread runs the message
    loop and calls `messageThread` between messages until the audio thread is done. */
void onAudioThread (const std::function<void()>& audio, const std::function<void()>& messageThread = {})
{
    std::atomic<bool> done{false};
    std::thread thread (
        [&]
        {
            audio();
            done = true;
        });

    while (!done)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        if (messageThread)
            messageThread();
    }
    thread.join();
}

std::string idOf (juce::AudioProcessorParameter& parameter)
{
    if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (&parameter))
        return withID->getParameterID().toStdString();
    return parameter.getName (64).toStdString();
}

/** A product prepared as a host prepares it, fades enabled, fed quiet noise. */
struct Session
{
    Session (const ProductMaker& product, int size) : processor (product.make()), blockSize (size)
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        processor->init();
        processor->prepareToPlay (sampleRate, blockSize);
        const auto giveUp = Clock::now() + std::chrono::seconds (2);
        while (!processor->areStateChangeFadesEnabled() && Clock::now() < giveUp)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        runPostedMessages();

        buffer.setSize (std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()),
                        blockSize);
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noiseLength; ++i)
                noise.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
    }

    void fill()
    {
        buffer.clear();
        for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
            buffer.copyFrom (ch, 0, noise, ch, position, blockSize);
        position = (position + blockSize) % noiseLength;
    }

    /** The audio thread's CPU time of one block, `beforeBlock` included; under callgrind it is
        dumped as the dump label followed by `position` (none below 0). */
    double timedBlock (const std::function<void()>& beforeBlock = {}, int position = -1)
    {
        fill();
#if KORVO_PARAMETER_BLOCK_CALLGRIND
        if (!dumpLabel.empty())
        {
            // Written before the block is counted, so making the text costs the block nothing.
            if (dumpSetting >= 0)
                std::snprintf (dumpText, sizeof (dumpText), "%s|%d:%d:%d", dumpLabel.c_str(), position, dumpSetting,
                               dumpSettingBefore);
            else
                std::snprintf (dumpText, sizeof (dumpText), "%s|%d", dumpLabel.c_str(), position);
            CALLGRIND_ZERO_STATS;
        }
#else
        juce::ignoreUnused (position);
#endif
        const auto start = threadCpuMicroseconds();
        if (beforeBlock)
            beforeBlock();
        processor->processBlock (buffer, midi);
        const auto cost = threadCpuMicroseconds() - start;
#if KORVO_PARAMETER_BLOCK_CALLGRIND
        if (!dumpLabel.empty())
            CALLGRIND_DUMP_STATS_AT (dumpText);
#endif
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        return cost;
    }

    /** Plays until what a change handed to the message thread has come back, every fade has ended,
        and then `seconds` more. Audio thread. */
    void settle (double seconds)
    {
        // A signal the timer leaves due (a latency that did not change) ends the wait soon. Under
        // valgrind the message thread runs tens of times slower, and a mode's document would still
        // be landing in the runs that follow.
#if KORVO_PARAMETER_BLOCK_CALLGRIND
        const auto waitMs = RUNNING_ON_VALGRIND ? 10000 : 200;
#else
        const auto waitMs = 200;
#endif
        const auto giveUp = Clock::now() + std::chrono::milliseconds (waitMs);
        while ((processor->hasAudioThreadSignalsDue() || processor->getFadeState() != DulpAudioProcessor::idle) &&
               Clock::now() < giveUp)
        {
            timedBlock();
            std::this_thread::yield();
        }
        for (int i = 0; i < blocksIn (seconds); ++i)
            timedBlock();
    }

    int blocksIn (double seconds) const { return std::max (1, static_cast<int> (seconds * sampleRate) / blockSize); }

    static constexpr int noiseLength = 1 << 14;
    // Under callgrind, what the next timed blocks are dumped as, before their position; empty: not
    // dumped.
    std::string dumpLabel;
    // A discrete parameter's setting in the next block and the one before the last change at or
    // before it, after the position ("position:setting:before"); -1: none.
    int dumpSetting = -1, dumpSettingBefore = -1;
    char dumpText[256] = {};
    std::unique_ptr<DulpAudioProcessor> processor;
    const int blockSize;
    juce::AudioBuffer<float> noise{2, noiseLength};
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int position = 0;
};

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

/** The blocks of one run played several times: cost[repeat][position]. */
struct RepeatedRun
{
    std::vector<std::vector<double>> costs;

    /** Per position, the least cost over the repeats. */
    std::vector<double> leastPerPosition() const
    {
        std::vector<double> least = costs.empty() ? std::vector<double>{} : costs.front();
        for (const auto& pass : costs)
            for (size_t i = 0; i < std::min (least.size(), pass.size()); ++i)
                least[i] = std::min (least[i], pass[i]);
        return least;
    }

    const std::vector<double>& firstPass() const
    {
        static const std::vector<double> none;
        return costs.empty() ? none : costs.front();
    }
};

double largest (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
}

/** Arguments: the product's row, the block size. */
void parameterBlockCost (benchmark::State& state)
{
    const auto& product = everyProduct()[static_cast<size_t> (state.range (0))];
    const auto blockSize = static_cast<int> (state.range (1));
    const auto printTable = std::getenv ("KORVO_BENCH_BLOCK_TABLE") != nullptr;
    const auto repeats = sweepRepeats();
    // One second of each parameter's sweep (0 to 1 and back), a tenth of the real-time runs' length.
    const auto moveSeconds = realTimeSeconds() / 10.0;
    // Longer than any fade a change starts (a graph's bypass fades for up to 1 s); shorter runs (the
    // smoke test's) only check that it runs.
    const auto fadeSeconds = std::min (1.2, realTimeSeconds() / 5.0);

    for (auto _ : state)
    {
        Session session (product, blockSize);
        auto& processor = *session.processor;
        const auto parameters = processor.getParameters();

        struct Row
        {
            std::string id;
            double worstUs = 0.0;           // the worst position's least cost over the repeats
            double medianUs = 0.0;          // the sweep's own median block, by the same rule
            double singlePassWorstUs = 0.0; // the first pass's worst block
            double heldMedianUs = 0.0;      // the median block held at the worst block's value
            // A discrete parameter's: per position, the least cost, the setting of the block and the
            // one before the last change at or before it; per setting, the median block held there.
            std::vector<double> least;
            std::vector<int> setting, settingBefore;
            std::map<int, double> heldBySetting;
        };
        std::vector<Row> rows;
        RepeatedRun steady;

        onAudioThread (
            [&]
            {
                const auto labelPrefix = std::string (product.name) + "|" + std::to_string (blockSize) + "|";
                session.settle (0.5);
                const auto steadyBlocks = session.blocksIn (std::max (1.0, moveSeconds));

                // Blocks at rest, each pass hearing the same input from the same place.
                const auto playAtRest = [&] (const std::string& label)
                {
                    RepeatedRun run;
                    for (int repeat = 0; repeat < repeats; ++repeat)
                    {
                        session.position = 0;
                        session.dumpLabel = labelPrefix + label + "|" + std::to_string (repeat);
                        auto& pass = run.costs.emplace_back();
                        for (int i = 0; i < steadyBlocks; ++i)
                            pass.push_back (session.timedBlock ({}, i));
                    }
                    session.dumpLabel.clear();
                    return run;
                };
                steady = playAtRest ("steady");

                for (auto* parameter : parameters)
                {
                    if (!sweepsParameter (idOf (*parameter)))
                        continue;

                    const auto blocks = std::max (2, session.blocksIn (moveSeconds));
                    // 0 to 1 and back over the sweep's blocks.
                    const auto sweepValue = [blocks] (int block)
                    {
                        const auto phase = 2.0 * block / (blocks - 1);
                        return static_cast<float> (phase <= 1.0 ? phase : 2.0 - phase);
                    };
                    Row row;
                    row.id = idOf (*parameter);
                    RepeatedRun sweep;
                    // A discrete parameter (a mode, a switch) is held at every setting the sweep
                    // visits, so each block is set beside the settings either side of it, whichever
                    // the timing found worst.
                    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
                    const auto discrete = ranged != nullptr && parameter->isDiscrete();
                    const auto settingOf = [&] (float normalised)
                    { return discrete ? juce::roundToInt (ranged->convertFrom0to1 (normalised)) : -1; };

                    // Beside each block, the setting before the last change at or before it: the
                    // older setting fades out over the blocks after its change.
                    for (int i = 0, before = settingOf (parameter->getDefaultValue()), current = before;
                         i < blocks && discrete; ++i)
                    {
                        const auto setting = settingOf (sweepValue (i));
                        if (setting != current)
                            before = std::exchange (current, setting);
                        row.setting.push_back (setting);
                        row.settingBefore.push_back (before);
                    }

                    for (int repeat = 0; repeat < repeats; ++repeat)
                    {
                        // Every pass starts from the state the last one settled back to: the
                        // default value, every fade ended.
                        session.position = 0;
                        session.dumpLabel = labelPrefix + row.id + "|" + std::to_string (repeat);
                        auto& pass = sweep.costs.emplace_back();
                        for (int i = 0; i < blocks; ++i)
                        {
                            const auto value = sweepValue (i);
                            if (discrete)
                            {
                                session.dumpSetting = row.setting[static_cast<size_t> (i)];
                                session.dumpSettingBefore = row.settingBefore[static_cast<size_t> (i)];
                            }
                            pass.push_back (session.timedBlock ([&] { setAsVst3Does (*parameter, value); }, i));
                        }
                        session.dumpLabel.clear();
                        session.dumpSetting = session.dumpSettingBefore = -1;
                        setAsVst3Does (*parameter, parameter->getDefaultValue());
                        session.settle (fadeSeconds);
                    }

                    const auto least = sweep.leastPerPosition();
                    const auto worstAt = std::max_element (least.begin(), least.end()) - least.begin();
                    row.worstUs = largest (least);
                    row.medianUs = median (least);
                    row.singlePassWorstUs = largest (sweep.firstPass());

                    // The settings at rest on either side of the worst block's change (a fade runs
                    // both): what the dearer costs without a change.
                    for (int i = 0; i < blocks && discrete; ++i)
                    {
                        const auto held = row.setting[static_cast<size_t> (i)];
                        if (row.heldBySetting.count (held) != 0)
                            continue;
                        setAsVst3Does (*parameter, sweepValue (i));
                        session.settle (fadeSeconds);
                        row.heldBySetting[held] =
                            median (playAtRest (row.id + "@setting" + std::to_string (held)).leastPerPosition());
                    }
                    if (discrete)
                        row.least = least;

                    for (const auto at : {worstAt - 1, worstAt})
                    {
                        if (discrete)
                            break;
                        if (at < 0)
                            continue;
                        setAsVst3Does (*parameter, sweepValue (static_cast<int> (at)));
                        session.settle (fadeSeconds);
                        const auto label = row.id + "@held" + (at < worstAt ? "0" : "1");
                        row.heldMedianUs = std::max (row.heldMedianUs, median (playAtRest (label).leastPerPosition()));
                    }
                    setAsVst3Does (*parameter, parameter->getDefaultValue());
                    session.settle (fadeSeconds);
                    rows.push_back (row);
                }
            });

        const auto steadyLeast = steady.leastPerPosition();
        const auto steadyMedian = median (steadyLeast);
        const auto singlePassSteadyMedian = median (steady.firstPass());
        const auto worst = std::max_element (rows.begin(), rows.end(),
                                             [] (const Row& a, const Row& b) { return a.worstUs < b.worstUs; });
        const auto singlePassWorst =
            std::max_element (rows.begin(), rows.end(),
                              [] (const Row& a, const Row& b) { return a.singlePassWorstUs < b.singlePassWorstUs; });

        // A setting cheaper than the defaults (a bypass) measures its change against the defaults.
        const auto heldRatio = [&] (const Row& row)
        {
            if (row.least.empty())
            {
                const auto rest = std::max (row.heldMedianUs, steadyMedian);
                return rest > 0.0 ? row.worstUs / rest : 0.0;
            }

            // A discrete parameter: every block beside the dearer setting either side of the last
            // change at or before it (one not held, the defaults', is the steady run).
            const auto heldAt = [&] (int setting)
            {
                const auto found = row.heldBySetting.find (setting);
                return found != row.heldBySetting.end() ? found->second : steadyMedian;
            };
            double ratio = 0.0;
            for (size_t i = 0; i < row.least.size(); ++i)
            {
                const auto rest = std::max ({heldAt (row.setting[i]), heldAt (row.settingBefore[i]), steadyMedian});
                if (rest > 0.0)
                    ratio = std::max (ratio, row.least[i] / rest);
            }
            return ratio;
        };
        const auto worstHeld = std::max_element (
            rows.begin(), rows.end(), [&] (const Row& a, const Row& b) { return heldRatio (a) < heldRatio (b); });

        if (printTable)
            for (const auto& row : rows)
                std::printf ("%s/%d %-28s worst %9.1f us  %6.1fx steady median  %6.1fx sweep median  %6.1fx held "
                             "(single pass %9.1f us  %6.1fx)\n",
                             product.name, blockSize, row.id.c_str(), row.worstUs, row.worstUs / steadyMedian,
                             row.worstUs / row.medianUs, heldRatio (row), row.singlePassWorstUs,
                             row.singlePassWorstUs / singlePassSteadyMedian);

        state.counters["steady_median_us"] = steadyMedian;
        state.counters["steady_max_us"] = largest (steadyLeast);
        state.counters["worst_us"] = worst != rows.end() ? worst->worstUs : 0.0;
        state.counters["worst_ratio"] = worst != rows.end() ? worst->worstUs / steadyMedian : 0.0;
        state.counters["worst_held_ratio"] = worstHeld != rows.end() ? heldRatio (*worstHeld) : 0.0;
        state.counters["single_pass_steady_median_us"] = singlePassSteadyMedian;
        state.counters["single_pass_steady_max_us"] = largest (steady.firstPass());
        state.counters["single_pass_worst_us"] =
            singlePassWorst != rows.end() ? singlePassWorst->singlePassWorstUs : 0.0;
        state.SetLabel (std::string (product.name) + (worst != rows.end() ? " worst " + worst->id : "") +
                        (worstHeld != rows.end() ? ", worst held " + worstHeld->id : "") +
                        (singlePassWorst != rows.end() ? ", single pass worst " + singlePassWorst->id : ""));
    }
}

//==============================================================================
/** Host states and presets saved by instances of their own: at the defaults, and with every
    parameter at a quarter and at three quarters (Global Enable left on), which changes every mode. */
struct Documents
{
    explicit Documents (const ProductMaker& product)
    {
        for (const auto normalised : {-1.0f, 0.25f, 0.75f})
        {
            auto source = product.make();
            source->init();
            if (normalised >= 0.0f)
                for (auto* parameter : source->getParameters())
                    if (parameter != source->getGlobalEnable())
                        parameter->setValueNotifyingHost (normalised);
            runPostedMessages();

            juce::MemoryBlock chunk;
            source->getStateInformation (chunk);
            hostStates.push_back (chunk);
            presets.push_back (source->getStateXml (DulpAudioProcessor::presetFile));
        }
    }

    std::vector<juce::MemoryBlock> hostStates;
    std::vector<std::unique_ptr<juce::XmlElement>> presets;
};

/** The audio lock and every filter's design hand-over in the product's graph. */
std::vector<EditorLockProbe::Group> probedLocks (DulpAudioProcessor& processor)
{
    std::vector<const juce::CriticalSection*> filterLocks;
    processor.getRootGraph().forEachContainedProcessor (
        [&] (kwfx::Processor& node)
        {
            if (auto* filter = dynamic_cast<kwfx::IIRFilter*> (&node))
                filterLocks.push_back (&filter->getFilters().getLock());
        });
    return {{"audioLock", {&processor.getAudioLock()}}, {"filterHandOver", filterLocks}};
}

/** Arguments: the product's row; 0 restores host states, 1 loads presets, 2 switches modes, 3 a host
    thread sets parameters. */
void productLockWait (benchmark::State& state)
{
    const auto& product = everyProduct()[static_cast<size_t> (state.range (0))];
    const auto activity = state.range (1);
    constexpr int blockSize = 64;
    constexpr int blocksPerChange = 20;

    for (auto _ : state)
    {
        Session session (product, blockSize);
        auto& processor = *session.processor;
        const Documents documents (product);
        EditorLockProbe probe (probedLocks (processor));
        const auto parameters = processor.getParameters();

        std::vector<juce::RangedAudioParameter*> modes;
        for (auto* parameter : parameters)
            if (juce::String (idOf (*parameter)).endsWith ("Mode"))
                modes.push_back (dynamic_cast<juce::RangedAudioParameter*> (parameter));

        static const char* const activities[] = {"host states", "presets", "modes", "host thread"};
        const auto rowName = std::string (product.name) + " " + activities[activity];
        const auto dumpLabel = "hold|" + rowName;
        holdDumpLabel = dumpLabel.c_str();

        WaitRecord waits;
        const auto messageThreadID = static_cast<int> (gettid());
        longestHoldCpuUs = 0.0;
        watchedMutex = reinterpret_cast<pthread_mutex_t*> (&processor.getAudioLock());
        std::atomic<int> due{0};
        std::atomic<bool> playing{true};
        int started = 0;

        // The host's main thread moving one parameter after another, as its setParamNormalized does.
        std::thread host;
        if (activity == 3)
            host = std::thread (
                [&]
                {
                    juce::Random random (7);
                    for (int i = 0; playing.load(); ++i)
                    {
                        auto* parameter = parameters[i % parameters.size()];
                        if (parameter != processor.getGlobalEnable())
                            setAsVst3Does (*parameter, random.nextFloat());
                        std::this_thread::sleep_for (std::chrono::microseconds (500));
                    }
                });

        const auto period = std::chrono::duration_cast<Clock::duration> (
            std::chrono::duration<double> (static_cast<double> (blockSize) / sampleRate));
        const auto numBlocks = session.blocksIn (realTimeSeconds() * 0.3);

        onAudioThread (
            [&]
            {
                isAudioThread = true;
                auto next = Clock::now();
                for (int block = 0; block < numBlocks; ++block)
                {
                    if (block % blocksPerChange == 0)
                        ++due;
                    probe.takeEach();
                    session.fill();
                    recordingWaits = &waits;
                    processor.processBlock (session.buffer, session.midi);
                    recordingWaits = nullptr;
                    next += period;
                    while (Clock::now() < next)
                        std::this_thread::sleep_for (std::chrono::microseconds (100));
                }
                playing = false;
            },
            [&]
            {
                if (activity == 3 || due.load() <= started)
                    return;

                const auto index = static_cast<size_t> (started) % documents.hostStates.size();
                ++started;

                if (activity == 0)
                {
                    const auto& chunk = documents.hostStates[index];
                    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
                }
                else if (activity == 1)
                {
                    processor.setStateXml (*documents.presets[index], DulpAudioProcessor::presetFile);
                }
                else if (!modes.empty())
                {
                    auto* mode = modes[static_cast<size_t> (started) % modes.size()];
                    const auto steps = std::max (1, mode->getNumSteps());
                    const auto current = juce::roundToInt (mode->convertFrom0to1 (mode->getValue()));
                    const auto& range = mode->getNormalisableRange();
                    const auto next =
                        range.start + static_cast<float> ((current - juce::roundToInt (range.start) + 1) % steps);
                    mode->setValueNotifyingHost (mode->convertTo0to1 (next));
                }
            });

        if (host.joinable())
            host.join();
        watchedMutex = nullptr;
        holdDumpLabel = "hold";

        state.counters["longest_wait_us"] = waits.longestUs;
        state.counters["contended_takes"] = static_cast<double> (waits.count);
        state.counters["changes"] = started;
        const auto* audioLock = reinterpret_cast<const pthread_mutex_t*> (&processor.getAudioLock());
        const auto recorded = std::min (waits.count, WaitRecord::capacity);
        const auto firstRecorded = waits.mutexes.begin(), lastRecorded = firstRecorded + static_cast<long> (recorded);
        state.counters["contended_audio_lock"] =
            static_cast<double> (std::count (firstRecorded, lastRecorded, audioLock));
        state.counters["contended_held_by_message_thread"] = static_cast<double> (
            std::count (waits.holders.begin(), waits.holders.begin() + static_cast<long> (recorded), messageThreadID));
        state.counters["audio_lock_hold_cpu_us"] = longestHoldCpuUs.load();
        for (const auto& figures : probe.figures())
            state.counters[figures.name + "_longest_us"] = figures.longestUs;
        state.SetLabel (rowName);
    }
}
/** The floor under every hold on this machine: the longest time, on the thread's own CPU clock, that
    a piece of about a thousand instructions took while a thread idled between pieces as a message
    thread does, over as long as a productLockWait row plays. A virtual machine that does not
    account stolen time charges a thread whose virtual processor it stopped for that time, so a
    holder of a short hold can be charged, and keep the lock for, as long as this. */
void machineStall (benchmark::State& state)
{
    for (auto _ : state)
    {
        volatile double x = 1.0;
        double longestUs = 0.0;
        int over100Us = 0;
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration> (
                                            std::chrono::duration<double> (realTimeSeconds() * 0.3 + 2.0));

        for (int piece = 1; Clock::now() < end; ++piece)
        {
            const auto start = threadCpuMicroseconds();
            for (int i = 0; i < 300; ++i)
                x = x * 1.0000001 + 1.0e-9;
            const auto took = threadCpuMicroseconds() - start;
            longestUs = std::max (longestUs, took);
            over100Us += took > 100.0 ? 1 : 0;
            if (piece % 100 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        state.counters["longest_piece_cpu_us"] = longestUs;
        state.counters["pieces_over_100us"] = over100Us;
    }
}
} // namespace

BENCHMARK (parameterBlockCost)
    ->ArgsProduct ({benchmark::CreateDenseRange (0, 6, 1), {64, 512}})
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (productLockWait)
    ->ArgsProduct ({benchmark::CreateDenseRange (0, 6, 1), benchmark::CreateDenseRange (0, 3, 1)})
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (machineStall)->Iterations (1)->Unit (benchmark::kMillisecond);

} // namespace parameter_block_bench

#undef KORVO_PARAMETER_BLOCK_CALLGRIND
