// The fixed cost of a block: every product's processor as a host runs it, at its defaults and busy
// (and Korvo Pro told a rolling transport's position), in 64 and 512-sample blocks of 48 kHz stereo
// quiet noise. A block of n samples costs about
// fixed + n * perSample; the two sizes give both terms. Reports per case the thread CPU time of a
// block at each size (medians of interleaved rounds), the real-time factors, and the fit.
//
// Under callgrind the same cases count instructions instead of time, a fixed number of blocks each,
// every case's count written as a dump of its own: bench/block_cost_instructions.sh runs it so and
// prints instructions per block and their fit, figures that do not move with the machine's load.
//
// With --hash it times nothing: it renders ten seconds of every case (and of every Tone mode busy, and
// of each product's modes changed on the audio thread from the middle on) at three block sizes, moves
// a few controls halfway, and prints a hash of every output bit, so that two builds can be shown to
// sound bit for bit the same. Korvo Mod's drift, seeded at random in every instance, is seeded the
// same in every run here, so that the cases with it hash the same too.
//
// Usage: korvo_block_cost [rounds] [filter]    (a filter keeps the cases whose label contains it)
//        korvo_block_cost --hash [filter]

#include "ProcessorBench.h"

#include "dsp/PitchDrifter.h"

#include "products/SingleProducts.h"
#include "products/pro/TelvarPluginProcessor.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KORVO_BLOCK_COST_CALLGRIND 1
#else
#define KORVO_BLOCK_COST_CALLGRIND 0
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
using processor_bench::Setting;

constexpr double sampleRate = 48000.0;
constexpr int blockSizes[] = {64, 512};

/** One product in one setting. */
struct Case
{
    std::string label;
    std::function<std::unique_ptr<DulpAudioProcessor>()> make;
    std::vector<Setting> settings;
    bool withKey = false;
    /** What the hash run sets halfway through. */
    std::vector<Setting> moves = {};
    /** What the hash run sets on the audio thread itself, as a host's automation does inside its
        block, each so many blocks after the middle one (the whole render then plays on a thread of
        its own, with no message delivered until it ends). */
    std::vector<std::pair<int, Setting>> audioThreadMoves = {};
    /** A host transport rolling: the product is told the position every block. */
    bool playing = false;
};

/** A transport that rolls on by each block played. */
class RollingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (time);
        info.setBpm (120.0);
        return info;
    }

    juce::int64 time = 0;
};

template <typename Product> std::function<std::unique_ptr<DulpAudioProcessor>()> maker()
{
    return [] { return std::make_unique<Product>(); };
}

std::vector<Setting> withMode (const char* modeID, float mode, std::vector<Setting> settings)
{
    settings.insert (settings.begin(), {modeID, mode});
    return settings;
}

std::vector<Setting> withAir (float air, std::vector<Setting> settings)
{
    settings.push_back ({"paramExciterGain", air});
    return settings;
}

/** A band and a pre-filter moved, and Air unless it is to stay off: designs cross-fade and the
    exciter's level changes. */
std::vector<Setting> toneMoves (bool withAirMove = true)
{
    std::vector<Setting> moves{{"paramToneBandGain_Mid", -0.3f}, {"paramToneHPF", 140.0f}};
    if (withAirMove)
        moves.push_back ({"paramExciterGain", 0.8f});
    return moves;
}

/** A single-module product's cases beside its defaults: "busy" is the main controls turned up, in
    the product's slowest mode, as the side-by-side benchmark with the peers sets them. None unless
    given below, so a product on the list is measured at its defaults from the list alone. */
template <typename Product> std::vector<Case> ownCases() { return {}; }

template <> std::vector<Case> ownCases<ToneProcessor>()
{
    return {
        {"Tone busy (Present)", maker<ToneProcessor>(),
         withMode ("paramToneMode", 1.0f, processor_bench::toneMidSettings()), false, toneMoves()},
        {"Tone busy, Air 0", maker<ToneProcessor>(),
         withMode ("paramToneMode", 1.0f, withAir (0.0f, processor_bench::toneMidSettings())), false,
         toneMoves (false)},
    };
}

template <> std::vector<Case> ownCases<SfxProcessor>()
{
    const std::vector<Setting> mod{
        {"paramMod", 0.5f}, {"paramDepth", 0.5f}, {"paramDrift", 0.5f}, {"paramAnalog", 0.5f}};
    return {{"Mod busy (M Phaser)", maker<SfxProcessor>(), withMode ("paramSfxMode", 3.0f, mod)}};
}

template <> std::vector<Case> ownCases<CompProcessor>()
{
    const std::vector<Setting> comp{{"paramComp", 0.5f}, {"paramCompColor", 1.0f}, {"paramSidechainAmount", 0.5f}};
    return {
        {"Comp busy (Solid)", maker<CompProcessor>(), withMode ("paramDynMode", 3.0f, comp), true},
        {"Comp busy (Glue)", maker<CompProcessor>(), withMode ("paramDynMode", 4.0f, comp), true},
    };
}

template <> std::vector<Case> ownCases<SaturateProcessor>()
{
    return {
        {"Sat Saturation 0.01", maker<SaturateProcessor>(), {{"paramSaturation", 0.01f}}},
        {"Sat busy (tape)", maker<SaturateProcessor>(),
         withMode ("paramSatMode", 2.0f, {{"paramSaturation", 0.5f}, {"paramSaturationCharacter", 0.5f}})},
    };
}

template <> std::vector<Case> ownCases<TransientProcessor>()
{
    return {{"Transient busy", maker<TransientProcessor>(), {{"paramTransient", 0.5f}, {"paramTransientShape", 0.5f}}}};
}

template <> std::vector<Case> ownCases<MaxProcessor>()
{
    auto max = processor_bench::maxMidSettings();
    max.push_back ({"paramMaxCharacter", 1.0f});
    return {{"Max busy (Open)", maker<MaxProcessor>(), withMode ("paramMaxMode", 3.0f, max)}};
}

/** Korvo Pro's cases, then each single-module product's, in the product list's order: its defaults
    (labelled by its name after "Korvo ", keyed where it has a sidechain) and its own cases. */
std::vector<Case> cases()
{
    std::vector<Case> all{
        {"Pro defaults", maker<TelvarPluginProcessor>(), {}},
        {"Pro busy", maker<TelvarPluginProcessor>(), testing_support::proBusySettings()},
        {"Pro defaults, playing", maker<TelvarPluginProcessor>(), {}, false, {}, {}, true},
    };
    testing_support::forEachProduct (
        testing_support::SingleModuleProcessors{},
        [&all] (auto* tag)
        {
            using Product = std::remove_pointer_t<decltype (tag)>;
            const auto name =
                juce::String (Product::product.name).fromFirstOccurrenceOf ("Korvo ", false, false).toStdString();
            all.push_back ({name + " defaults", maker<Product>(), {}, Product::product.hasSidechain});
            for (auto& own : ownCases<Product>())
                all.push_back (std::move (own));
        });
    return all;
}

double threadSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

/** A product prepared at one block size, set as its case says and settled for a second of audio. */
class Run
{
public:
    Run (const Case& c, int size) : blockSize (size), product (c.make())
    {
        product->init();
        if (c.playing)
            product->setPlayHead (&playHead);
        if (c.withKey)
        {
            auto layout = product->getBusesLayout();
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            product->setBusesLayout (layout);
        }
        product->prepareToPlay (sampleRate, blockSize);

        apply (c.label, c.settings);
        seedDrifts (product->getRootGraph());

        // A third of a second of quiet noise (peaks at -12 dBFS); on a key, a 60 Hz tone in bursts.
        const auto channels = c.withKey ? 4 : 2;
        source.setSize (channels, sourceLength);
        buffer.setSize (channels, blockSize);
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < sourceLength; ++i)
                source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        for (int ch = 2; ch < channels; ++ch)
            for (int i = 0; i < sourceLength; ++i)
            {
                const auto burst = (i % (sourceLength / 2)) < static_cast<int> (sampleRate / 10) ? 0.5f : 0.0f;
                source.setSample (ch, i, burst * std::sin (0.00785f * static_cast<float> (i)));
            }

        process (static_cast<int> (sampleRate) / blockSize);
    }

    /** The same drift in every run, so that two builds' hashes compare. */
    static void seedDrifts (kwfx::Processor& root)
    {
        root.forEachContainedProcessor (
            [] (kwfx::Processor& node)
            {
                if (auto* drifter = dynamic_cast<kwfx::PitchDrifter*> (&node))
                    drifter->setRandomSeed (1);
            });
    }

    /** Sets the host parameters and runs what their changes posted. */
    void apply (const std::string& label, const std::vector<Setting>& settings)
    {
        for (const auto& setting : settings)
        {
            auto* parameter = product->getParameterState()->getParameter (setting.id);
            if (parameter == nullptr)
            {
                std::fprintf (stderr, "%s: no parameter %s\n", label.c_str(), setting.id);
                std::exit (2);
            }
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.plain));
        }
        processor_bench::runPostedMessages();
    }

    /** Sets a host parameter on the calling thread and runs nothing it posted. */
    void setHere (const std::string& label, const Setting& setting)
    {
        auto* parameter = product->getParameterState()->getParameter (setting.id);
        if (parameter == nullptr)
        {
            std::fprintf (stderr, "%s: no parameter %s\n", label.c_str(), setting.id);
            std::exit (2);
        }
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.plain));
    }

    const juce::AudioBuffer<float>& output() const noexcept { return buffer; }

    void process (int numBlocks)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            // A block size that does not divide the source wraps around inside a block.
            const auto first = std::min (blockSize, sourceLength - position);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                buffer.copyFrom (ch, 0, source, ch, position, first);
                if (first < blockSize)
                    buffer.copyFrom (ch, first, source, ch, 0, blockSize - first);
            }
            position = (position + blockSize) % sourceLength;
            // As JUCE's LV2 and VST3 wrappers do before every block.
            product->setNonRealtime (false);
            product->processBlock (buffer, midi);
            playHead.time += blockSize;
        }
    }

    const int blockSize;

private:
    static constexpr int sourceLength = 1 << 14; // a multiple of every block size

    RollingPlayHead playHead; // before the product, which keeps a pointer to it
    std::unique_ptr<DulpAudioProcessor> product;
    juce::AudioBuffer<float> source, buffer;
    juce::MidiBuffer midi;
    int position = 0;
};

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

/** fixed + n * perSample through the cost of a block at the two sizes. */
struct Fit
{
    double fixed, perSample;
};

Fit fit (const double (&perBlock)[2])
{
    const auto n0 = static_cast<double> (blockSizes[0]), n1 = static_cast<double> (blockSizes[1]);
    const auto perSample = (perBlock[1] - perBlock[0]) / (n1 - n0);
    return {perBlock[0] - n0 * perSample, perSample};
}

#if KORVO_BLOCK_COST_CALLGRIND
/** Each case and size counted apart: the dump's label says which. With KORVO_BLOCK_COST_PROFILE set
    to a block size (and callgrind's --collect-atstart=no), only the blocks of that size are
    collected, into one profile for callgrind_annotate. */
void countInstructions (const std::vector<Case>& chosen)
{
    constexpr int audioSecondsCounted = 1;
    const auto* profileSize = std::getenv ("KORVO_BLOCK_COST_PROFILE");
    for (const auto& c : chosen)
        for (const auto size : blockSizes)
        {
            if (profileSize != nullptr && std::atoi (profileSize) != size)
                continue;

            Run run (c, size);
            const auto numBlocks = audioSecondsCounted * static_cast<int> (sampleRate) / size;
            const auto label = c.label + " | " + std::to_string (size) + " | " + std::to_string (numBlocks);
            if (profileSize != nullptr)
            {
                CALLGRIND_TOGGLE_COLLECT;
                run.process (numBlocks);
                CALLGRIND_TOGGLE_COLLECT;
                continue;
            }
            CALLGRIND_ZERO_STATS;
            run.process (numBlocks);
            CALLGRIND_DUMP_STATS_AT (label.c_str());
        }
}
#endif

void measureTime (const std::vector<Case>& chosen, int rounds)
{
    // Each round runs about this much audio per case and size, so the two sizes see the same load.
    constexpr double audioSecondsPerRound = 2.0;
    std::printf ("%-24s %12s %12s %10s %10s %12s %14s\n", "case", "us/block 64", "us/block 512", "rtf 64", "rtf 512",
                 "fixed us", "ns per sample");
    for (const auto& c : chosen)
    {
        Run small (c, blockSizes[0]), large (c, blockSizes[1]);
        Run* runs[2] = {&small, &large};
        std::vector<double> seconds[2];
        for (int round = 0; round < rounds; ++round)
            for (int k = 0; k < 2; ++k)
            {
                const auto numBlocks = static_cast<int> (audioSecondsPerRound * sampleRate) / runs[k]->blockSize;
                const auto start = threadSeconds();
                runs[k]->process (numBlocks);
                seconds[k].push_back ((threadSeconds() - start) / numBlocks);
            }

        const double perBlock[2] = {median (seconds[0]), median (seconds[1])};
        const auto line = fit (perBlock);
        std::printf ("%-24s %12.2f %12.2f %9.0fx %9.0fx %12.2f %14.2f\n", c.label.c_str(), 1.0e6 * perBlock[0],
                     1.0e6 * perBlock[1], blockSizes[0] / sampleRate / perBlock[0],
                     blockSizes[1] / sampleRate / perBlock[1], 1.0e6 * line.fixed, 1.0e9 * line.perSample);
        std::fflush (stdout);
    }
}
/** Every case, and every Tone mode busy, rendered at three block sizes: a 64-bit FNV-1a hash of the
    output's bits (every channel the block hands back), the controls moved halfway. */
void printHashes (const std::vector<Case>& chosen)
{
    constexpr int hashBlockSizes[] = {64, 512, 100};
    constexpr int audioSeconds = 10;
    for (const auto& c : chosen)
        for (const auto size : hashBlockSizes)
        {
            Run run (c, size);
            std::uint64_t hash = 14695981039346656037ull;
            const auto numBlocks = audioSeconds * static_cast<int> (sampleRate) / size;
            const auto render = [&]
            {
                for (int b = 0; b < numBlocks; ++b)
                {
                    if (b == numBlocks / 2)
                        run.apply (c.label, c.moves);
                    for (const auto& [after, setting] : c.audioThreadMoves)
                        if (b == numBlocks / 2 + after)
                            run.setHere (c.label, setting);
                    run.process (1);
                    const auto& out = run.output();
                    for (int ch = 0; ch < out.getNumChannels(); ++ch)
                        for (int i = 0; i < out.getNumSamples(); ++i)
                        {
                            std::uint32_t bits;
                            const auto sample = out.getSample (ch, i);
                            std::memcpy (&bits, &sample, sizeof (bits));
                            hash = (hash ^ bits) * 1099511628211ull;
                        }
                }
            };
            if (c.audioThreadMoves.empty())
                render();
            else
                std::thread (render).join();
            std::printf ("%-32s %4d  %016llx\n", c.label.c_str(), size, static_cast<unsigned long long> (hash));
            std::fflush (stdout);
        }
}

/** The hash run's cases: every timed case, and Tone's other modes busy at both its steep slopes. */
std::vector<Case> hashCases()
{
    auto all = cases();
    const char* const modes[] = {"Clean", "Present", "Warm", "Blue", "Tube", "Clarity"};
    for (int mode = 0; mode < 6; ++mode)
        for (const auto slope : {2.0f, 3.0f})
        {
            auto settings = withMode ("paramToneMode", static_cast<float> (mode), processor_bench::toneMidSettings());
            settings.push_back ({"paramToneHPFSlope", slope});
            settings.push_back ({"paramToneLPFSlope", slope});
            all.push_back ({std::string ("Tone busy ") + modes[mode] + (slope == 2.0f ? " 24" : " 48"),
                            maker<ToneProcessor>(), settings, false, toneMoves()});
        }

    // Modes changed on the audio thread: each new mode's compiled background preset is told there in the block
    // of its change, some while the fades of the one before still run. No drift: it is seeded at
    // random.
    const auto modeSteps = [] (const char* modeID, std::initializer_list<float> modes)
    {
        std::vector<std::pair<int, Setting>> steps;
        const int after[] = {0, 1, 5, 40, 41, 200};
        auto k = 0;
        for (const auto mode : modes)
            steps.push_back ({after[k++ % 6], {modeID, mode}});
        return steps;
    };
    const std::vector<Setting> mod{{"paramMod", 0.5f}, {"paramDepth", 0.5f}, {"paramAnalog", 0.5f}};
    const std::vector<Setting> comp{{"paramComp", 0.5f}, {"paramCompColor", 1.0f}};
    auto max = processor_bench::maxMidSettings();
    max.push_back ({"paramMaxCharacter", 1.0f});
    auto pro = processor_bench::toneMidSettings();
    for (const auto& setting : std::vector<Setting>{{"SaturateEnable", 1.0f},
                                                    {"paramSaturation", 0.5f},
                                                    {"DynamicsEnable", 1.0f},
                                                    {"paramComp", 0.5f},
                                                    {"ToneEnable", 1.0f},
                                                    {"ModEnable", 1.0f},
                                                    {"paramMod", 0.5f},
                                                    {"MaxEnable", 1.0f}})
        pro.push_back (setting);

    const std::vector<Case> modeCases{
        {"Tone modes, audio thread",
         maker<ToneProcessor>(),
         processor_bench::toneMidSettings(),
         false,
         {},
         modeSteps ("paramToneMode", {3.0f, 0.0f, 5.0f, 2.0f, 4.0f, 1.0f})},
        {"Mod modes, audio thread",
         maker<SfxProcessor>(),
         mod,
         false,
         {},
         modeSteps ("paramSfxMode", {3.0f, 1.0f, 4.0f, 0.0f, 2.0f, 5.0f})},
        {"Max modes, audio thread",
         maker<MaxProcessor>(),
         max,
         false,
         {},
         modeSteps ("paramMaxMode", {3.0f, 1.0f, 2.0f, 0.0f, 3.0f, 1.0f})},
        {"Comp modes, audio thread",
         maker<CompProcessor>(),
         comp,
         true,
         {},
         modeSteps ("paramDynMode", {3.0f, 1.0f, 4.0f, 0.0f, 2.0f, 5.0f})},
        {"Sat modes, audio thread",
         maker<SaturateProcessor>(),
         {{"paramSaturation", 0.5f}},
         false,
         {},
         modeSteps ("paramSatMode", {2.0f, 0.0f, 1.0f, 2.0f, 0.0f, 1.0f})},
        {"Pro modes, audio thread",
         maker<TelvarPluginProcessor>(),
         pro,
         false,
         {},
         {{0, {"ToneMode", 3.0f}},
          {1, {"MaxMode", 2.0f}},
          {5, {"ToneMode", 0.0f}},
          {6, {"ModMode", 3.0f}},
          {40, {"SaturateMode", 1.0f}},
          {41, {"DynamicsMode", 2.0f}},
          {200, {"ToneMode", 5.0f}}}},
    };
    all.insert (all.end(), modeCases.begin(), modeCases.end());
    return all;
}
} // namespace

int main (int argc, char** argv)
{
    const auto hashing = argc > 1 && std::strcmp (argv[1], "--hash") == 0;
    const auto rounds = argc > 1 && !hashing ? std::max (1, std::atoi (argv[1])) : 9;
    const std::string filter = argc > 2 ? argv[2] : "";

    const juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    std::vector<Case> chosen;
    for (auto& c : hashing ? hashCases() : cases())
        if (c.label.find (filter) != std::string::npos)
            chosen.push_back (std::move (c));

    if (hashing)
    {
        printHashes (chosen);
        return 0;
    }

#if KORVO_BLOCK_COST_CALLGRIND
    if (RUNNING_ON_VALGRIND)
    {
        countInstructions (chosen);
        return 0;
    }
#endif
    measureTime (chosen, rounds);
    return 0;
}
