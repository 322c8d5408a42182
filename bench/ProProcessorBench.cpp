#include "products/pro/TelvarPluginProcessor.h"

#include "ProcessorBench.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

namespace pro_processor_bench
{

// Korvo Pro's whole processor as a host runs it: real-time factor in seconds of 48 kHz stereo audio
// processed per CPU second.
//
// - korvoProDefaults: a fresh instance at its default parameters.
// - korvoProHeavy: every module engaged at mid settings, each in its heaviest mode.
// - korvoProModuleHeavy: one module as in korvoProHeavy, every other one switched off, so the
//   figures say where the time goes module by module.
// - korvoProModeScan and korvoProMaxCharacterScan: one module alone at mid settings in each of its
//   modes (and the clipper in each character), which is how the heaviest modes below were chosen.

namespace
{
constexpr double sampleRate = 48000.0;

using processor_bench::runPostedMessages;

using processor_bench::Setting;

constexpr int numModules = TelvarPluginProcessor::numModules;
const char* const enableIds[numModules] = {"SaturateEnable", "DynamicsEnable", "ToneEnable", "ModEnable", "MaxEnable"};
const char* const modeIds[numModules] = {"SaturateMode", "DynamicsMode", "ToneMode", "ModMode", "MaxMode"};

/** Each module's controls "at mid settings", the pre-filters engaged at their steepest slope, and
    the ducking stage running (its key is the silent sidechain bus, so it never ducks, but it does all
    its work). */
const std::vector<Setting> midSettings[numModules] = {
    testing_support::moduleMidSettings()[0], testing_support::moduleMidSettings()[1],
    processor_bench::toneMidSettings(),      testing_support::moduleMidSettings()[3],
    processor_bench::maxMidSettings(),
};

/** The heaviest mode of each module at mid settings, from korvoProModeScan at 512-sample blocks
    (three interleaved runs, medians; the note of the speed work lists the figures): Saturate
    "2\" Tape", Dynamics "Satin" (its lookahead and both compressors; "Opto X" is within a percent),
    Tone "Present", Mod "Retro" ("M Phaser" is as heavy), Max "Open"; and the clipper's "Soft"
    character (the three characters are within the noise of each other). */
constexpr int heaviestMode[numModules] = {2, 5, 1, 4, 3};
constexpr int heaviestMaxCharacter = 1;

/** A Korvo Pro instance prepared for the benchmark's block size, fed quiet noise (uniform in
    +-0.25: peaks at -12 dBFS, about -17 dBFS RMS). */
struct ProRun
{
    explicit ProRun (int size) : blockSize (size)
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        pro->init();
        pro->prepareToPlay (sampleRate, blockSize);
        runPostedMessages();

        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < sourceLength; ++i)
                source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
    }

    void set (const char* id, float plain)
    {
        auto* parameter = pro->getParameterState()->getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    /** Module k alone or with others: its enable, its mode and its mid settings. */
    void engage (int module, int mode)
    {
        set (enableIds[module], 1.0f);
        set (modeIds[module], static_cast<float> (mode));
        for (const auto& setting : midSettings[module])
            set (setting.id, setting.plain);
    }

    void switchOffAllModules()
    {
        for (const auto* id : enableIds)
            set (id, 0.0f);
    }

    /** Lets the background presets load and the bypass fades finish before timing starts. */
    void settle()
    {
        runPostedMessages();
        for (int i = 0; i < static_cast<int> (sampleRate) / blockSize; ++i)
            processOnce();
    }

    /** The next slice of the noise, so every block size sees noise, not one block repeated. */
    void processOnce()
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, blockSize);
        position = (position + blockSize) % sourceLength;

        pro->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    void run (benchmark::State& state)
    {
        for (auto _ : state)
            processOnce();

        const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
        state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    }

    /** A third of a second of noise (a multiple of every block size), read block by block. */
    static constexpr int sourceLength = 1 << 14;

    const int blockSize;
    int position = 0;
    std::unique_ptr<TelvarPluginProcessor> pro = std::make_unique<TelvarPluginProcessor>();
    juce::AudioBuffer<float> source{2, sourceLength}, buffer{2, blockSize};
    juce::MidiBuffer midi;
};

void korvoProDefaults (benchmark::State& state)
{
    ProRun run (static_cast<int> (state.range (0)));
    run.settle();
    run.run (state);
}

void korvoProHeavy (benchmark::State& state)
{
    ProRun run (static_cast<int> (state.range (0)));
    for (int module = 0; module < numModules; ++module)
        run.engage (module, heaviestMode[module]);
    run.set ("paramMaxCharacter", static_cast<float> (heaviestMaxCharacter));
    run.settle();
    run.run (state);
}

/** Every module switched off: what the product's own routing, gains and meters cost. */
void korvoProModulesOff (benchmark::State& state)
{
    ProRun run (static_cast<int> (state.range (0)));
    run.switchOffAllModules();
    run.settle();
    run.run (state);
}

/** Argument 0: the module left out; argument 1: the block size. korvoProHeavy minus this is what
    the module costs inside the full chain, to set against korvoProModuleHeavy (alone, minus
    korvoProModulesOff). */
void korvoProHeavyWithout (benchmark::State& state)
{
    const auto module = static_cast<int> (state.range (0));
    ProRun run (static_cast<int> (state.range (1)));
    for (int other = 0; other < numModules; ++other)
        if (other != module)
            run.engage (other, heaviestMode[other]);
    run.set ("paramMaxCharacter", static_cast<float> (heaviestMaxCharacter));
    run.set (enableIds[module], 0.0f);
    run.settle();
    run.run (state);
}

/** Argument 0: the module; argument 1: the block size. */
void korvoProModuleHeavy (benchmark::State& state)
{
    const auto module = static_cast<int> (state.range (0));
    ProRun run (static_cast<int> (state.range (1)));
    run.switchOffAllModules();
    run.engage (module, heaviestMode[module]);
    if (module == 4)
        run.set ("paramMaxCharacter", static_cast<float> (heaviestMaxCharacter));
    run.settle();
    state.SetLabel (TelvarPluginProcessor::getModeTable (module)[heaviestMode[module]].name.toStdString());
    run.run (state);
}

/** Argument 0: the module; argument 1: its mode; 512-sample blocks. */
void korvoProModeScan (benchmark::State& state)
{
    const auto module = static_cast<int> (state.range (0));
    const auto mode = static_cast<int> (state.range (1));
    ProRun run (512);
    run.switchOffAllModules();
    run.engage (module, mode);
    run.settle();
    state.SetLabel (TelvarPluginProcessor::getModeTable (module)[mode].name.toStdString());
    run.run (state);
}

/** Argument 0: the Max character; Max alone in its heaviest mode, 512-sample blocks. */
void korvoProMaxCharacterScan (benchmark::State& state)
{
    ProRun run (512);
    run.switchOffAllModules();
    run.engage (4, heaviestMode[4]);
    run.set ("paramMaxCharacter", static_cast<float> (state.range (0)));
    run.settle();
    run.run (state);
}

void moduleBlockArguments (benchmark::internal::Benchmark* benchmark)
{
    for (int module = 0; module < numModules; ++module)
        for (const int blockSize : {64, 512})
            benchmark->Args ({module, blockSize});
}

void modeScanArguments (benchmark::internal::Benchmark* benchmark)
{
    for (int module = 0; module < numModules; ++module)
        for (int mode = 0; mode < TelvarPluginProcessor::getModeTable (module).size(); ++mode)
            benchmark->Args ({module, mode});
}
} // namespace

BENCHMARK (korvoProDefaults)->Arg (64)->Arg (512);
BENCHMARK (korvoProHeavy)->Arg (64)->Arg (512);
BENCHMARK (korvoProModulesOff)->Arg (64)->Arg (512);
BENCHMARK (korvoProModuleHeavy)->Apply (moduleBlockArguments);
BENCHMARK (korvoProHeavyWithout)->Apply (moduleBlockArguments);
BENCHMARK (korvoProModeScan)->Apply (modeScanArguments);
BENCHMARK (korvoProMaxCharacterScan)->DenseRange (0, 2);

} // namespace pro_processor_bench
