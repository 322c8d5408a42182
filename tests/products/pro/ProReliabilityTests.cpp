// Korvo Pro under a host's conditions: every common sample rate and block size, all 54 parameters
// automated at random and modes switched while audio runs. The output stays finite, steady-state
// processing allocates nothing, and a block of NaN or infinity is forgotten by the next block.
//
// The runs are seeded and reproducible. ProReliabilityLong repeats the grid with more seeds and
// longer runs: CI runs it with one seed; set KORVO_LONG_RUNS=<number of seeds> for a long run.

#include "dsp/IIRFilter.h"
#include "products/pro/ProTestSupport.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace pro_reliability_tests
{

using namespace testing_support;

namespace
{
constexpr int varyingBlockSize = 0; // a new size from 1 to the prepared maximum for every block
constexpr int varyingMaximum = 512;

/** How often a host moves parameters (in samples) and how often a mode switch comes. */
constexpr int automationInterval = 256;
constexpr int modeSwitchInterval = 2048;
/** Every how many blocks the input carries NaN and infinities. */
constexpr int poisonEvery = 16;

int longRunSeeds()
{
    if (const auto* text = std::getenv ("KORVO_LONG_RUNS"))
        return std::max (1, std::atoi (text));
    return 1;
}

std::unique_ptr<TelvarPluginProcessor> makeProWithSidechain (double rate, int maximumBlock, bool offline = false)
{
    auto pro = std::make_unique<TelvarPluginProcessor>();
    pro->init();
    pro->setNonRealtime (offline);

    EXPECT_TRUE (pro->setBusesLayout (testing_support::stereoWithSidechain()));

    pro->prepareToPlay (rate, maximumBlock);
    drainMessages();
    return pro;
}

/** The messages a host's message thread would deliver meanwhile: finished fades, queued
    re-wirings, asynchronous updates. */
void runMessageThread (TelvarPluginProcessor& pro)
{
    pro.deliverAudioThreadSignals();
    drainMessages();
}

struct SessionResult
{
    bool finite = true;
    int firstNonFiniteBlock = -1;
    std::size_t allocations = 0;
    int firstAllocatingBlock = -1;
    std::string lastAutomation;
};

/** One host session: random automation of every parameter and random mode switches between blocks
    (where a host's automation thread or the message thread would set them), noise with bursts of
    NaN and infinity on main and sidechain input. Allocations are counted inside processBlock only,
    after the first quarter of the blocks. */
SessionResult runHostSession (double rate, int blockSize, juce::int64 seed, int lengthScale)
{
    const auto maximumBlock = blockSize == varyingBlockSize ? varyingMaximum : blockSize;
    auto pro = makeProWithSidechain (rate, maximumBlock);
    const auto& parameters = pro->getParameters();
    EXPECT_EQ (parameters.size(), 54);

    juce::Random random (seed);
    const auto numBlocks = std::max (48, 32768 / maximumBlock) * lengthScale;
    const auto warmUpBlocks = numBlocks / 4;

    juce::AudioBuffer<float> block (4, maximumBlock);
    juce::MidiBuffer midi;
    SessionResult result;
    int samplesToAutomation = 0, samplesToModeSwitch = modeSwitchInterval;

    for (int index = 0; index < numBlocks; ++index)
    {
        const auto size = blockSize == varyingBlockSize ? 1 + random.nextInt (varyingMaximum) : blockSize;

        if (samplesToAutomation <= 0)
        {
            // A few parameters move per automation step; every one of the 54 gets its turn.
            for (int moves = 1 + random.nextInt (4); --moves >= 0;)
            {
                auto* parameter = parameters[random.nextInt (parameters.size())];
                const auto value = random.nextFloat();
                parameter->setValueNotifyingHost (value);
                result.lastAutomation = parameter->getName (64).toStdString() + " = " + std::to_string (value);
            }
            samplesToAutomation = automationInterval;
        }

        if (samplesToModeSwitch <= 0)
        {
            auto* mode = pro->getModeManager (random.nextInt (TelvarPluginProcessor::numModules)).modeParameter;
            mode->setValueNotifyingHost (mode->convertTo0to1 (float (random.nextInt (mode->choices.size()))));
            samplesToModeSwitch = modeSwitchInterval;
        }

        samplesToAutomation -= size;
        samplesToModeSwitch -= size;

        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 4, 0, size);
        const auto level = random.nextFloat();
        for (int ch = 0; ch < 4; ++ch)
            for (int s = 0; s < size; ++s)
                view.setSample (ch, s, level * (random.nextFloat() * 2.0f - 1.0f));

        if (index % poisonEvery == poisonEvery - 1)
        {
            view.setSample (0, random.nextInt (size), std::numeric_limits<float>::quiet_NaN());
            view.setSample (1, random.nextInt (size), std::numeric_limits<float>::infinity());
            view.setSample (2, random.nextInt (size), -std::numeric_limits<float>::infinity());
            view.setSample (3, random.nextInt (size), std::numeric_limits<float>::quiet_NaN());
        }

        std::size_t allocations = 0;
        {
            const ScopedAllocationCounter counter;
            pro->processBlock (view, midi);
            allocations = counter.count();
        }

        if (index >= warmUpBlocks && allocations > 0)
        {
            if (result.firstAllocatingBlock < 0)
                result.firstAllocatingBlock = index;
            result.allocations += allocations;
        }

        if (!allFinite (view) && result.finite)
        {
            result.finite = false;
            result.firstNonFiniteBlock = index;
        }

        if (index % 32 == 31)
            runMessageThread (*pro);
    }

    return result;
}

struct GridCase
{
    double rate;
    int blockSize;
};

std::string describe (const GridCase& c)
{
    return std::to_string (static_cast<int> (c.rate)) + " Hz, block " +
           (c.blockSize == varyingBlockSize ? std::string ("varying") : std::to_string (c.blockSize));
}

void runGrid (double rate, juce::int64 seed, int lengthScale)
{
    const int blockSizes[] = {1, 16, 64, 512, 4096, varyingBlockSize};

    for (const auto blockSize : blockSizes)
    {
        const GridCase grid{rate, blockSize};
        const auto result = runHostSession (rate, blockSize, seed, lengthScale);
        EXPECT_TRUE (result.finite) << describe (grid) << ", seed " << seed << ": first at block "
                                    << result.firstNonFiniteBlock;
        EXPECT_EQ (result.allocations, 0u) << describe (grid) << ", seed " << seed << ": first at block "
                                           << result.firstAllocatingBlock << " after " << result.lastAutomation;
    }
}

class ProHostGrid : public ::testing::TestWithParam<double>
{
};
} // namespace

TEST_P (ProHostGrid, RandomAutomationAndModeSwitchesGiveFiniteOutputWithoutAllocating)
{
    runGrid (GetParam(), 1917, 1);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, ProHostGrid, ::testing::Values (44100.0, 48000.0, 88200.0, 96000.0, 192000.0),
                          [] (const auto& info) { return std::to_string (static_cast<int> (info.param)); });

TEST (ProReliabilityLong, HostGridWithManySeeds)
{
    // One seed in CI (a new one, not the grid's); KORVO_LONG_RUNS seeds, each four times as long,
    // for a long run.
    const auto seeds = longRunSeeds();
    const auto lengthScale = seeds > 1 ? 4 : 1;
    const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0, 192000.0};

    for (int seed = 0; seed < seeds; ++seed)
        runGrid (rates[seed % 5], 4242 + seed, lengthScale);
}

TEST (ProReliability, NaNAndInfinityInputAreForgottenByTheNextBlock)
{
    // Two instances with every module engaged at mid settings in its heaviest mode (Mod's drift
    // off, so both run the same). One receives a block whose main and sidechain input carry NaN,
    // +infinity and -infinity; the other the same block with those samples silent, which is what
    // a poisoned sample must become. From the next block on, the two outputs agree.
    struct Setting
    {
        const char* id;
        float plain;
    };
    const Setting settings[] = {
        {"SaturateMode", 5.0f},
        {"paramSaturation", 0.5f},
        {"DynamicsMode", 2.0f},
        {"paramComp", 0.5f},
        {"paramSidechainAmount", 0.5f},
        {"paramTransient", 0.5f},
        {"ToneMode", 4.0f},
        {"paramToneBandGain_Low", 0.5f},
        {"paramExciterGain", 0.5f},
        {"ModMode", 2.0f},
        {"paramMod", 0.5f},
        {"paramDepth", 0.5f},
        {"paramDrift", 0.0f},
        {"MaxMode", 1.0f},
        {"paramMulti", 0.5f},
        {"paramMax", 0.5f},
        {"paramMaxCharacter", 2.0f},
    };

    // Rendered offline: the stall recovery, which a slow message loop can set off in one instance
    // and not the other before the first block, never resets either of them.
    constexpr double rate = 48000.0;
    constexpr int size = 256;
    auto poisoned = makeProWithSidechain (rate, size, true);
    auto clean = makeProWithSidechain (rate, size, true);
    for (auto* pro : {poisoned.get(), clean.get()})
    {
        for (const auto& s : settings)
        {
            auto* parameter = pro->getParameterState()->getParameter (s.id);
            ASSERT_NE (parameter, nullptr) << s.id;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (s.plain));
        }
        drainMessages();
    }

    juce::Random random (31);
    juce::MidiBuffer midi;
    constexpr int poisonBlock = 20, numBlocks = 40;
    const float poison[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};

    for (int index = 0; index < numBlocks; ++index)
    {
        juce::AudioBuffer<float> a (4, size), b (4, size);
        for (int ch = 0; ch < 4; ++ch)
            for (int s = 0; s < size; ++s)
                a.setSample (ch, s, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

        if (index == poisonBlock)
            for (int ch = 0; ch < 4; ++ch)
                for (int s = ch; s < size; s += 7)
                    a.setSample (ch, s, poison[static_cast<size_t> (s % 3)]);

        b.makeCopyOf (a);
        for (int ch = 0; ch < 4; ++ch)
            for (int s = 0; s < size; ++s)
                if (!std::isfinite (b.getSample (ch, s)))
                    b.setSample (ch, s, 0.0f);

        poisoned->processBlock (a, midi);
        clean->processBlock (b, midi);

        ASSERT_TRUE (allFinite (a)) << "block " << index;
        if (index > poisonBlock)
        {
            // Both ran identical arithmetic on identical input since the poisoned samples.
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < size; ++s)
                    ASSERT_EQ (a.getSample (ch, s), b.getSample (ch, s)) << "block " << index << " sample " << s;
        }
    }
}

// A host may destroy the processor on a thread of its own while the plug-in's message thread runs
// (JUCE's LV2 wrapper does): the 25 ms timer and the filters' change messages to the Tone module
// must not be under way in a part already destroyed. Each round moves every Tone filter, so change
// messages are posted as the processor goes, and destroys it on a worker while the message loop
// turns; a callback into a destroyed part ends the program ("pure virtual method called").
TEST (ProReliability, DestroyedOffTheMessageThreadWhileItsCallbacksRun)
{
    constexpr int rounds = 40;

    for (int round = 0; round < rounds; ++round)
    {
        auto pro = makeProWithSidechain (48000.0, 512);
        juce::AudioBuffer<float> buffer (4, 512);
        juce::MidiBuffer midi;
        buffer.clear();
        pro->processBlock (buffer, midi);

        std::vector<juce::AudioProcessorParameter*> filterParameters;
        auto& tone = pro->toneModule;
        std::vector<kwfx::IIRFilter*> filters{tone.tonePreHPF, tone.tonePreLPF};
        filters.insert (filters.end(), std::begin (tone.eqBands), std::end (tone.eqBands));
        for (auto* filter : filters)
            for (auto* parameter : filter->getParameters())
                filterParameters.push_back (parameter);

        EXPECT_TRUE (runWithWatchdog (
            [&]
            {
                for (auto* parameter : filterParameters)
                    parameter->setValueNotifyingHost (round % 2 == 0 ? 0.3f : 0.7f);
                pro.reset();
            }));
        EXPECT_EQ (pro, nullptr);
        drainMessages();
    }
}

} // namespace pro_reliability_tests
