#include "dsp/Crossover.h"
#include "dsp/Decibels.h"
#include "dsp/DelayLine.h"
#include "dsp/IIRFilter.h"
#include "support/TestNodes.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace crossfade_law_tests
{

// What a change of setting sounds like, sample for sample: the output of a node that changes its
// filter design or its delay while audio runs is rendered here from the laws the nodes follow, and
// must come out the same bit for bit.
namespace
{
using namespace node_testing;
using Filter = kwfx::IIRFilter;

constexpr double rate = 48000.0;

/** The crossfade stack's step at its first fade time (10 ms), as it works it out. */
const float fadeStep = static_cast<float> (1.0 / (0.01 * rate));

/** A mono signal per channel: noise that differs between channels. */
std::vector<std::array<float, 2>> noiseSignal (int numSamples, unsigned seed)
{
    juce::Random random (static_cast<juce::int64> (seed));
    std::vector<std::array<float, 2>> signal (static_cast<size_t> (numSamples));

    for (auto& frame : signal)
        for (auto& sample : frame)
            sample = random.nextFloat() - 0.5f;

    return signal;
}

/** A processing law that renders one block of two channels in place. */
using BlockLaw = std::function<void (float* const* channels, int numSamples)>;

/** A cascade by the filter's law: per section y = x b0 + s1, s1 = (x b1 + s2) - y a1,
    s2 = x b2 - y a2 in double, each channel on its own, the output rounded to float, and after
    each block every state at or below 1e-8 in magnitude set to zero. */
BlockLaw cascadeLaw (std::shared_ptr<const Filter::Design> design)
{
    auto states =
        std::make_shared<std::vector<std::array<double, 4>>> (design->sections.size(), std::array<double, 4>{});

    return [design, states] (float* const* channels, int numSamples)
    {
        const auto& sections = design->sections;

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                auto x = static_cast<double> (channels[ch][i]);

                for (size_t k = 0; k < sections.size(); ++k)
                {
                    const auto& s = sections[k];
                    auto& s1 = (*states)[k][static_cast<size_t> (ch)];
                    auto& s2 = (*states)[k][static_cast<size_t> (2 + ch)];
                    const auto y = x * s.b0 + s1;
                    s1 = (x * s.b1 + s2) - y * s.a1;
                    s2 = x * s.b2 - y * s.a2;
                    x = y;
                }

                channels[ch][i] = static_cast<float> (x);
            }
        }

        for (auto& state : *states)
            for (auto& v : state)
                if (!(std::abs (v) > 1.0e-8))
                    v = 0.0;
    };
}

/** The crossfade stack's law for one change: the old and the new setting each render the block from
    the same input; sample j of the fade (from 1) is (1 - p) old + p new in float, with
    p = p + step summed in float, until p reaches 1, from where the new setting has the output to
    itself and the old one is gone. */
BlockLaw crossfadeLaw (BlockLaw before, BlockLaw after)
{
    auto position = std::make_shared<float> (0.0f);
    auto done = std::make_shared<bool> (false);
    auto oldOutput = std::make_shared<juce::AudioBuffer<float>>();

    return [=] (float* const* channels, int numSamples)
    {
        if (*done)
        {
            after (channels, numSamples);
            return;
        }

        oldOutput->setSize (2, numSamples, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            oldOutput->copyFrom (ch, 0, channels[ch], numSamples);

        before (oldOutput->getArrayOfWritePointers(), numSamples);
        after (channels, numSamples);

        for (int j = 0; j < numSamples; ++j)
        {
            const auto p = *position + fadeStep;
            *position = p;

            if (p >= 1.0f)
            {
                *done = true;
                return;
            }

            for (int ch = 0; ch < 2; ++ch)
                channels[ch][j] = (1.0f - p) * oldOutput->getSample (ch, j) + p * channels[ch][j];
        }
    };
}

/** A delay of whole samples whose memory starts cleared. */
BlockLaw delayLaw (int delaySamples)
{
    auto memory = std::make_shared<std::vector<std::array<float, 2>>>();

    return [delaySamples, memory] (float* const* channels, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            memory->push_back ({channels[0][i], channels[1][i]});
            const auto back = static_cast<int> (memory->size()) - 1 - delaySamples;

            for (int ch = 0; ch < 2; ++ch)
                channels[ch][i] = back >= 0 ? (*memory)[static_cast<size_t> (back)][static_cast<size_t> (ch)] : 0.0f;
        }
    };
}

/** A change of setting made between two blocks, and the law the output follows from there, given
    the law it followed before. */
struct Change
{
    int beforeBlock;
    std::function<void()> make;
    std::function<BlockLaw (BlockLaw)> law;
};

/** Renders `signal` through `node` in blocks of `blockSize`, making each change before its block;
    the node's output channels 0-1 of bus `bus` are compared with `law` (and the laws the changes
    lead to) on a copy of the same input. */
void expectSameRender (kwfx::Processor& node, int numChannels, int bus, int blockSize,
                       const std::vector<std::array<float, 2>>& signal, const std::vector<Change>& changes,
                       BlockLaw law, const char* what)
{
    const auto numBlocks = static_cast<int> (signal.size()) / blockSize;
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::AudioBuffer<float> expected (2, blockSize);

    for (int b = 0; b < numBlocks; ++b)
    {
        for (const auto& change : changes)
            if (change.beforeBlock == b)
            {
                change.make();
                law = change.law (law);
            }

        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = signal[static_cast<size_t> (b * blockSize + i)][static_cast<size_t> (ch)];
                buffer.setSample (ch, i, x);
                expected.setSample (ch, i, x);
            }

        process (node, buffer);
        law (expected.getArrayOfWritePointers(), blockSize);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (2 * bus + ch, i), expected.getSample (ch, i))
                    << what << ": block " << b << " channel " << ch << " sample " << i;
    }
}

/** expectSameRender over `numBlocks` blocks of noise. */
void expectSameRender (kwfx::Processor& node, int numChannels, int bus, int blockSize, int numBlocks,
                       const std::vector<Change>& changes, BlockLaw law, const char* what)
{
    expectSameRender (node, numChannels, bus, blockSize, noiseSignal (numBlocks * blockSize, 7u), changes,
                      std::move (law), what);
}

TEST (CrossfadeLaw, AFilterFrequencyChangeCrossfadesTheTwoCascades)
{
    // Blocks of 64 samples, and of 200, which the stack mixes in pieces of up to 64.
    for (const auto [owned, blockSize] : {std::pair{false, 64}, std::pair{true, 64}, std::pair{true, 200}})
    {
        testing_support::FakeNodeOwner owner;
        Filter filter (Filter::displayFlag);

        if (owned)
            filter.setPluginProcessor (&owner, true);

        setPlain (filter, "type", static_cast<float> (Filter::lowPass));
        setPlain (filter, "slope", 24.0f);
        setPlain (filter, "q", 0.7f);
        setPlain (filter, "cutoff", 1000.0f);
        prepare (filter, rate, blockSize);

        const auto designFor = [&filter]
        {
            return Filter::makeDesign (Filter::lowPass, rate, filter.getCutoffParameter().get(), 4,
                                       filter.getQParameter()->get(), 1.0f);
        };

        // 480 samples of fade: over 64-sample blocks each fade ends inside the eighth block after
        // its change, so later changes run on cascades that earlier fades gave back; the change
        // of block 7 comes while the first fade runs, so three cascades sound at once.
        const auto fadeTo = [&] (float cutoff, int block)
        {
            return Change{block, [&filter, cutoff] { setPlain (filter, "cutoff", cutoff); },
                          [designFor] (BlockLaw old) { return crossfadeLaw (old, cascadeLaw (designFor())); }};
        };

        expectSameRender (
            filter, 2, 0, blockSize, 60,
            {fadeTo (3000.0f, 6), fadeTo (1500.0f, 7), fadeTo (500.0f, 20), fadeTo (8000.0f, 34), fadeTo (1000.0f, 48)},
            cascadeLaw (designFor()), owned ? "owned filter" : "filter");
    }
}

TEST (CrossfadeLaw, APeakMovingToAndFromZeroDecibelsCrossfadesWithTheCascadesThatPassTheInput)
{
    // A peak at 0 dB has no sections: the stack mixes its input in their place. The changes stack
    // such cascades as the oldest, in the middle and as the newest of three, and let them fade in
    // and out inside blocks of 64, of 200 (mixed in pieces of up to 64) and of 37 (an odd length).
    for (const auto blockSize : {64, 200, 37})
    {
        testing_support::FakeNodeOwner owner;
        Filter filter (Filter::peak, 0);
        filter.setPluginProcessor (&owner, true);
        setPlain (filter, "cutoff", 2000.0f);
        setPlain (filter, "q", 0.9f);
        setPlain (filter, "gain", 0.0f);
        prepare (filter, rate, blockSize);

        const auto designFor = [&filter]
        {
            return Filter::makeDesign (Filter::peak, rate, filter.getCutoffParameter().get(), 2,
                                       filter.getQParameter()->get(),
                                       kwfx::decibelsToGain (filter.getGainParameter()->get()));
        };

        int mostCascades = 0, mostPassing = 0;
        const auto fadeTo = [&] (float decibels, int block)
        {
            return Change{block,
                          [&filter, &mostCascades, &mostPassing, decibels]
                          {
                              setPlain (filter, "gain", decibels);
                              const auto& stack = filter.getFilters();
                              int passing = 0;
                              for (int i = 0; i < stack.getNumInstances(); ++i)
                                  passing += stack.getInstance (i)->getNumStages() == 0 ? 1 : 0;
                              mostCascades = std::max (mostCascades, stack.getNumInstances());
                              mostPassing = std::max (mostPassing, passing);
                          },
                          [designFor] (BlockLaw old) { return crossfadeLaw (old, cascadeLaw (designFor())); }};
        };

        expectSameRender (filter, 2, 0, blockSize, 40,
                          {fadeTo (6.0f, 3), fadeTo (0.0f, 5), fadeTo (-4.0f, 7), fadeTo (0.0f, 16), fadeTo (3.0f, 18),
                           fadeTo (0.0f, 27)},
                          cascadeLaw (designFor()), "peak");

        EXPECT_GE (mostCascades, 3) << "three cascades or more at once";
        EXPECT_GE (mostPassing, 2) << "two of them without sections";
    }
}

TEST (CrossfadeLaw, ASettingMovingEveryBlockCrossfadesEveryCascadeByItsOwnDesign)
{
    // A setting that moves every block keeps up to eight cascades sounding at once, which the stack
    // runs side by side in groups: each must still follow its own design on its own channels and be
    // mixed under its own fade, whatever its number of sections, its place in a group, the length
    // of the block (pieces of 64, tails of every length) and whether it passes its input or rests
    // on silence. Both builds of the vector loops run.
    struct Setting
    {
        Filter::FilterType type;
        float cutoff, slope, decibels;
    };

    // Each row differs from the one before, so that every change is a new design.
    const Setting settings[] = {
        {Filter::lowPass, 900.0f, 12.0f, 0.0f},   // one section
        {Filter::lowPass, 2500.0f, 36.0f, 0.0f},  // three
        {Filter::peak, 1500.0f, 12.0f, 0.0f},     // none: passes its input
        {Filter::highPass, 300.0f, 84.0f, 0.0f},  // seven
        {Filter::peak, 4000.0f, 12.0f, 9.0f},     // one
        {Filter::lowPass, 6000.0f, 6.0f, 0.0f},   // one of first order
        {Filter::highPass, 700.0f, 24.0f, 0.0f},  // two
        {Filter::lowPass, 1200.0f, 60.0f, 0.0f},  // five
        {Filter::peak, 800.0f, 12.0f, -6.0f},     // one
        {Filter::highPass, 2000.0f, 12.0f, 0.0f}, // one
        {Filter::peak, 3000.0f, 12.0f, 0.0f},     // none
    };
    constexpr auto numSettings = static_cast<int> (std::size (settings));

    // 480 samples of fade: seven changes in a row, one per block of 64 or one every other block of
    // 37, keep seven fades running over the oldest cascade, all eight cascades a filter keeps. The
    // second burst starts on silence, after which the cascades come to rest and new ones start at
    // rest, and sound comes back while they fade.
    struct Run
    {
        int blockSize, spacing, mostExpected;
    };

    // A failed assertion leaves the wide builds allowed for the tests after this one.
    const juce::ScopeGuard allowWide{[] { kwfx::wideVectors::setAllowed (true); }};
    const Run runs[] = {{64, 1, Filter::reservedCascades}, {37, 2, Filter::reservedCascades}, {200, 1, 4}};

    for (const auto wide : vectorBuilds())
        for (const auto& run : runs)
        {
            SCOPED_TRACE (testing::Message() << (wide ? "wide" : "narrow") << " build, blocks of " << run.blockSize);
            kwfx::wideVectors::setAllowed (wide);
            testing_support::FakeNodeOwner owner;
            Filter filter (0);
            filter.setPluginProcessor (&owner, true);
            setPlain (filter, "q", 0.8f);

            const auto apply = [&filter] (const Setting& setting)
            {
                setPlain (filter, "type", static_cast<float> (setting.type));
                setPlain (filter, "cutoff", setting.cutoff);
                setPlain (filter, "slope", setting.slope);
                setPlain (filter, "gain", setting.decibels);
            };

            const auto designFor = [&filter]
            {
                const auto type = static_cast<Filter::FilterType> (filter.getSelectedType());
                return Filter::makeDesign (type, rate, filter.getCutoffParameter().get(),
                                           juce::roundToInt (filter.getSlopeParameter()->get() / 6.0f),
                                           filter.getQParameter()->get(),
                                           kwfx::decibelsToGain (filter.getGainParameter()->get()));
            };

            apply (settings[numSettings - 1]);
            prepare (filter, rate, run.blockSize);

            int mostCascades = 0;
            std::vector<Change> changes;
            const auto fadeBlocks = (480 + run.blockSize - 1) / run.blockSize + 1;
            const auto firstBurst = 3;
            const auto secondBurst = firstBurst + 6 * run.spacing + fadeBlocks + 1;

            for (const auto burst : {firstBurst, secondBurst})
                for (int j = 0; j < 7; ++j)
                {
                    const auto& setting =
                        settings[static_cast<size_t> ((burst == firstBurst ? j : 7 + j) % numSettings)];
                    changes.push_back (
                        {burst + j * run.spacing,
                         [&, setting]
                         {
                             apply (setting);
                             mostCascades = std::max (mostCascades, filter.getFilters().getNumInstances());
                         },
                         [designFor] (BlockLaw old) { return crossfadeLaw (old, cascadeLaw (designFor())); }});
                }

            const auto numBlocks = secondBurst + 6 * run.spacing + fadeBlocks + 2;
            auto signal = noiseSignal (numBlocks * run.blockSize, 11u);
            const auto silenceStart = static_cast<size_t> ((secondBurst - fadeBlocks / 2) * run.blockSize);
            const auto silenceEnd = static_cast<size_t> ((secondBurst + 4 * run.spacing) * run.blockSize);

            for (auto i = silenceStart; i < silenceEnd; ++i)
                signal[i] = {0.0f, 0.0f};

            expectSameRender (filter, 2, 0, run.blockSize, signal, changes, cascadeLaw (designFor()), "filter");

            EXPECT_EQ (mostCascades, run.mostExpected) << "cascades at once";
        }
}

TEST (CrossfadeLaw, ACrossoverSlopeChangeCrossfadesEveryBandEdge)
{
    for (const auto owned : {false, true})
    {
        testing_support::FakeNodeOwner owner;
        kwfx::Crossover crossover;

        if (owned)
            crossover.setPluginProcessor (&owner, true);

        prepare (crossover, rate, 128);

        const auto edgeLaw = [&crossover] (int edge, int order)
        {
            auto& filter = crossover.getFilter (edge);
            const auto type = edge == kwfx::Crossover::lowBandLowPass || edge == kwfx::Crossover::midBandLowPass
                                  ? Filter::lowPass
                                  : Filter::highPass;
            return cascadeLaw (Filter::makeDesign (type, rate, filter.getCutoffParameter().get(), order,
                                                   filter.getQParameter()->get(),
                                                   kwfx::decibelsToGain (filter.getGainParameter()->get())));
        };

        // The band of each bus and the edges it runs through, in order; slope 24 is order 4, 36
        // order 6.
        struct Band
        {
            int bus;
            std::vector<int> edges;
            const char* name;
        };

        const Band bands[] = {
            {0, {kwfx::Crossover::lowBandLowPass}, "low band"},
            {1, {kwfx::Crossover::midBandHighPass, kwfx::Crossover::midBandLowPass}, "mid band"},
            {2, {kwfx::Crossover::highBandHighPass}, "high band"},
        };

        for (const auto& band : bands)
        {
            SCOPED_TRACE (owned ? "owned" : "alone");
            crossover.reset();
            setPlain (crossover, "paramSlope", 24.0f);

            const auto series = [] (std::vector<BlockLaw> laws) -> BlockLaw
            {
                return [laws] (float* const* channels, int numSamples)
                {
                    for (const auto& law : laws)
                        law (channels, numSamples);
                };
            };

            std::vector<BlockLaw> before;
            for (const auto edge : band.edges)
                before.push_back (edgeLaw (edge, 4));

            // Every run starts from a reset: the change before the first block replaces, then the
            // slope moves between two blocks.
            const auto slopeChange =
                Change{3, [&] { setPlain (crossover, "paramSlope", 36.0f); },
                       [&] (BlockLaw)
                       {
                           std::vector<BlockLaw> fades;
                           for (size_t k = 0; k < band.edges.size(); ++k)
                               fades.push_back (crossfadeLaw (before[k], edgeLaw (band.edges[k], 6)));
                           return series (fades);
                       }};

            expectSameRender (crossover, 6, band.bus, 128, 12, {slopeChange}, series (before), band.name);
        }
    }
}

TEST (CrossfadeLaw, ADelayTimeChangeCrossfadesToATapThatStartsSilent)
{
    for (const auto unit : {kwfx::DelayLine::milliseconds, kwfx::DelayLine::samples})
    {
        kwfx::DelayLine delay (unit, unit == kwfx::DelayLine::milliseconds ? 100.0f : 4800.0f);
        setPlain (delay, "delayTime", unit == kwfx::DelayLine::milliseconds ? 1.0f : 48.0f);
        prepare (delay, rate, 37);

        // Odd blocks straddle the memories' wraps; each new tap fills during its fade (480 samples,
        // 13 blocks), and later changes run on taps that earlier fades gave back, whose memory held
        // sound.
        const auto fadeTo = [&] (int samples, int block)
        {
            const auto time = unit == kwfx::DelayLine::milliseconds ? static_cast<float> (samples) / 48.0f
                                                                    : static_cast<float> (samples);
            return Change{block, [&delay, time] { setPlain (delay, "delayTime", time); },
                          [samples] (BlockLaw old) { return crossfadeLaw (old, delayLaw (samples)); }};
        };

        expectSameRender (delay, 2, 0, 37, 120,
                          {fadeTo (96, 5), fadeTo (24, 25), fadeTo (240, 45), fadeTo (48, 65), fadeTo (192, 85)},
                          delayLaw (48), unit == kwfx::DelayLine::milliseconds ? "milliseconds" : "samples");
    }
}
} // namespace

} // namespace crossfade_law_tests
