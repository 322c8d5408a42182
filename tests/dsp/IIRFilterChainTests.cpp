#include "dsp/IIRFilter.h"
#include "support/AllocationCounter.h"
#include "tests/dsp/FilterTestSupport.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <random>

namespace iir_filter_chain_tests
{

// Filters declared to follow each other in series are worked out together in one pass of the
// first. Every block must come out bit for bit as when each filter runs alone, whatever reaches
// the filters between two calls: the chained series is compared with an unchained twin fed the
// same blocks and the same changes.

namespace
{
using namespace node_testing;
using namespace filter_testing;
using Filter = kwfx::IIRFilter;

constexpr double rate = 48000.0;

struct Setting
{
    int type;
    float cutoff, slope, q, gainDb;
};

/** How the blocks travel from one filter to the next. */
enum class Route
{
    inPlace,   ///< one buffer for the whole series, as a graph with shortcuts renders it
    copied,    ///< each filter in a buffer of its own, copied from the one before
    disturbed, ///< in place, but every third block is halved between the first and second filter
    nudged,    ///< in place, but every third block has one late sample changed after the first filter
};

/** Filters in series under one owner, chained or each alone. */
struct Series
{
    Series (const std::vector<Setting>& settings, bool chained, int preparedBlockSize)
    {
        for (const auto& s : settings)
        {
            auto filter = std::make_unique<Filter> (0);
            filter->setPluginProcessor (&owner, false);
            setPlain (*filter, "type", static_cast<float> (s.type));
            setPlain (*filter, "cutoff", s.cutoff);
            setPlain (*filter, "slope", s.slope);
            setPlain (*filter, "q", s.q);
            setPlain (*filter, "gain", s.gainDb);
            setPlain (*filter, "crossFadeTime", 0.002f);
            prepare (*filter, rate, preparedBlockSize);

            if (chained && !filters.empty())
                filter->followInChain (*filters.back());

            filters.push_back (std::move (filter));
        }

        filters.front()->holdBeforeBypassFade = true;
    }

    void process (juce::AudioBuffer<float>& block, Route route, int blockIndex)
    {
        juce::MidiBuffer midi;
        const auto numSamples = block.getNumSamples();

        for (size_t k = 0; k < filters.size(); ++k)
        {
            if (route == Route::copied)
            {
                // A buffer of its own: the copy lives elsewhere than the block before.
                juce::AudioBuffer<float> own (2, numSamples);
                own.makeCopyOf (block, true);
                filters[k]->processBlock (own, midi);
                block.makeCopyOf (own, true);
            }
            else
            {
                filters[k]->processBlock (block, midi);
            }

            if (route == Route::disturbed && k == 0 && blockIndex % 3 == 0)
                block.applyGain (0.5f);

            // Past the first four samples, so that a block taken from the pass is found out only
            // after part of it was written.
            if (route == Route::nudged && k == 0 && blockIndex % 3 == 0)
            {
                const auto late = std::max (0, numSamples - 5);
                block.setSample (1, late, block.getSample (1, late) + 1.0f);
            }
        }
    }

    FakeOwner owner;
    std::vector<std::unique_ptr<Filter>> filters;
};

/** Noise with a NaN and infinities, loud and denormal stretches, and silence long enough for
    every tail to come to rest before the sound returns. */
juce::AudioBuffer<float> chainInput (int numSamples, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    const auto at = [&] (double fraction) { return static_cast<int> (fraction * numSamples); };

    auto buffer = makeBuffer (2, numSamples,
                              [&] (int, int i)
                              {
                                  if (i >= at (0.78) && i < at (0.95))
                                      return 0.0f;
                                  if (i >= at (0.3) && i < at (0.35))
                                      return unit (random) * 1.0e4f;
                                  if (i >= at (0.35) && i < at (0.4))
                                      return unit (random) * 1.0e-39f;
                                  return unit (random);
                              });

    buffer.setSample (0, at (0.12), std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (0, at (0.13), std::numeric_limits<float>::infinity());
    buffer.setSample (1, at (0.13) + 1, -std::numeric_limits<float>::infinity());
    return buffer;
}

/** The changes a user or host makes while the series plays, at fractions of the signal: a
    design crossfade, a middle band going flat (no sections) and back, a bypass hold and fade on
    the first filter and back, a reset. */
void applyChanges (Series& series, double from, double to)
{
    const auto crosses = [&] (double fraction) { return from <= fraction && fraction < to; };
    auto& filters = series.filters;

    if (crosses (0.2))
        setPlain (*filters[2], "cutoff", 7000.0f);
    if (crosses (0.25))
        setPlain (*filters[1], "gain", 0.0f);
    if (crosses (0.45))
        setPlain (*filters[0], "bypass", 1.0f);
    if (crosses (0.55))
        setPlain (*filters[0], "bypass", 0.0f);
    if (crosses (0.6))
        setPlain (*filters[1], "gain", -4.0f);
    if (crosses (0.7))
        filters[1]->reset();
}

/** Plain noise: no non-finite samples, which leave a filter's state cleared after the block. */
juce::AudioBuffer<float> noise (int numSamples, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    return makeBuffer (2, numSamples, [&] (int, int) { return unit (random); });
}

struct ChainCase
{
    std::vector<Setting> settings;
    std::string what;
};

/** Every type, each pass type with 1 to 8 sections (odd orders where a type has a first-order
    section), a peak between the two outer filters. */
std::vector<ChainCase> chainCases()
{
    std::vector<ChainCase> cases;
    const auto middle = Setting{Filter::peak, 1000.0f, 12.0f, 1.0f, 6.0f};

    for (const auto type : {Filter::peak, Filter::lowShelf, Filter::highShelf})
        cases.push_back ({{{type, 200.0f, 12.0f, 0.7f, 9.0f}, middle, {type, 4000.0f, 12.0f, 2.0f, -7.0f}},
                          Filter::getTypeName (type).toStdString()});

    for (const auto type : {Filter::lowPass, Filter::highPass, Filter::lowPassButterworth, Filter::highPassButterworth,
                            Filter::lowPassRBJCookbook, Filter::highPassRBJCookbook})
        for (int sections = 1; sections <= 8; ++sections)
            for (const auto order : {2 * sections - 1, 2 * sections})
            {
                const auto slope = static_cast<float> (6 * order);
                cases.push_back ({{{type, 300.0f, slope, 0.8f, 0.0f}, middle, {type, 5000.0f, slope, 1.3f, 0.0f}},
                                  Filter::getTypeName (type).toStdString() + " slope " + std::to_string (order * 6)});
            }

    return cases;
}

/** Runs the chained series and its unchained twin over the signal; true when every output bit
    matched. */
bool runTwins (const std::vector<Setting>& settings, int blockSize, int preparedBlockSize, int numSamples, Route route)
{
    Series chained (settings, true, preparedBlockSize), alone (settings, false, preparedBlockSize);
    const auto input = chainInput (numSamples, 5);
    auto outChained = input, outAlone = input;
    int blockIndex = 0;

    for (int start = 0; start < numSamples; start += blockSize, ++blockIndex)
    {
        const auto length = std::min (blockSize, numSamples - start);
        const auto from = static_cast<double> (start) / numSamples;
        const auto to = static_cast<double> (start + length) / numSamples;
        applyChanges (chained, from, to);
        applyChanges (alone, from, to);

        juce::AudioBuffer<float> a (outChained.getArrayOfWritePointers(), 2, start, length);
        juce::AudioBuffer<float> b (outAlone.getArrayOfWritePointers(), 2, start, length);
        chained.process (a, route, blockIndex);
        alone.process (b, route, blockIndex);
    }

    return bitIdentical (outChained, outAlone, 2);
}
} // namespace

TEST (IIRFilterChain, EveryTypeAndLengthMatchesTheFiltersRunAloneBitForBit)
{
    struct Run
    {
        int blockSize, numSamples;
        Route route;
    };

    // Long signals reach rest in the silence; one- and seven-sample blocks take a shorter one.
    const Run runs[] = {{1, 1500, Route::inPlace},      {7, 3000, Route::inPlace},     {64, 20000, Route::inPlace},
                        {512, 20000, Route::inPlace},   {4096, 40000, Route::inPlace}, {64, 20000, Route::copied},
                        {512, 20000, Route::disturbed}, {7, 3000, Route::disturbed},   {64, 20000, Route::nudged},
                        {7, 3000, Route::nudged}};

    for (const auto& c : chainCases())
        for (const auto& run : runs)
        {
            SCOPED_TRACE (c.what + ", blocks of " + std::to_string (run.blockSize) + ", route " +
                          std::to_string (static_cast<int> (run.route)));
            ASSERT_TRUE (runTwins (c.settings, run.blockSize, run.blockSize, run.numSamples, run.route));
        }
}

TEST (IIRFilterChain, AFilterBetweenThatLeavesItsBlockAsItIsSoundsAsTheFiltersRunAlone)
{
    // A flat band or a bypassed one between two running filters, which the first one's pass steps
    // over while it rests (bench/IIRChainBench.cpp measures what that saves), and the same band
    // coming back to work: every block as when each filter runs alone.
    struct Middle
    {
        std::function<void (Filter&)> before, later;
        std::string what;
    };

    const auto flat = [] (Filter& f) { setPlain (f, "gain", 0.0f); };
    const auto boosted = [] (Filter& f) { setPlain (f, "gain", 6.0f); };
    const auto bypassed = [] (Filter& f) { setPlain (f, "bypass", 1.0f); };
    const auto playing = [] (Filter& f) { setPlain (f, "bypass", 0.0f); };
    const Middle middles[] = {{flat, nullptr, "flat"},
                              {bypassed, nullptr, "bypassed"},
                              {flat, boosted, "flat, then boosted"},
                              {bypassed, playing, "bypassed, then playing"}};

    const std::vector<Setting> settings{{Filter::highPass, 300.0f, 12.0f, 0.8f, 0.0f},
                                        {Filter::peak, 1000.0f, 12.0f, 1.0f, 6.0f},
                                        {Filter::lowPass, 5000.0f, 12.0f, 1.3f, 0.0f}};
    constexpr int blockSize = 64, numBlocks = 200;

    for (const auto& middle : middles)
    {
        SCOPED_TRACE (middle.what);
        Series chained (settings, true, blockSize), alone (settings, false, blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            for (auto* series : {&chained, &alone})
            {
                if (b == 0)
                    middle.before (*series->filters[1]);
                if (b == numBlocks / 2 && middle.later)
                    middle.later (*series->filters[1]);
            }

            auto a = noise (blockSize, static_cast<unsigned> (b));
            auto twin = a;
            chained.process (a, Route::inPlace, b);
            alone.process (twin, Route::inPlace, b);
            ASSERT_TRUE (bitIdentical (a, twin, 2)) << "block " << b;
        }
    }
}

TEST (IIRFilterChain, BlocksLongerThanPreparedAreFilteredAlone)
{
    const auto settings = chainCases().front().settings;
    EXPECT_TRUE (runTwins (settings, 512, 64, 8000, Route::inPlace));
}

TEST (IIRFilterChain, FiltersOfAnotherOwnerOrOfNoneSoundAsWhenRunAlone)
{
    // The pass may touch the next filter's state only under a shared audio lock: a follower of
    // another owner, or of none, filters alone, also once it has been moved there mid-stream.
    FakeOwner owner, otherOwner;
    struct Case
    {
        kwfx::NodeOwner* before;
        kwfx::NodeOwner* after;
        const char* what;
    };
    const Case cases[] = {{&owner, &owner, "same owner"},
                          {&otherOwner, &otherOwner, "another owner"},
                          {nullptr, nullptr, "no owner"},
                          {&owner, &otherOwner, "moved to another owner"},
                          {&owner, nullptr, "moved to no owner"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<Filter> filters[3];

        for (auto& filter : filters)
        {
            filter = std::make_unique<Filter> (Filter::peak, 0);
            setPlain (*filter, "gain", 5.0f);
            prepare (*filter, rate, 64);
        }

        auto& [first, second, twinOfSecond] = filters;
        first->setPluginProcessor (&owner, false);
        second->setPluginProcessor (c.before, false);
        second->followInChain (*first);

        for (int i = 0; i < 20; ++i)
        {
            if (i == 10)
                second->setPluginProcessor (c.after, false);

            auto block = noise (64, static_cast<unsigned> (i));
            process (*first, block);
            auto twinBlock = block;
            process (*second, block);
            process (*twinOfSecond, twinBlock);
            ASSERT_TRUE (bitIdentical (block, twinBlock, 2)) << "block " << i;
        }
    }
}

TEST (IIRFilterChain, AFilterDestroyedBeforeItsBlockLeavesNoStaleBlockBehind)
{
    // The first filter's pass worked out the second's and the third's blocks; the second goes away
    // before taking its own, and the third, which rested on the second's output, must filter alone.
    FakeOwner owner;
    std::vector<std::unique_ptr<Filter>> filters;

    for (int i = 0; i < 4; ++i)
    {
        filters.push_back (std::make_unique<Filter> (Filter::peak, 0));
        filters.back()->setPluginProcessor (&owner, false);
        setPlain (*filters.back(), "gain", 3.0f + static_cast<float> (i));
        prepare (*filters.back(), rate, 64);
    }

    auto& twinOfThird = filters[3];
    setPlain (*twinOfThird, "gain", 5.0f);
    filters[1]->followInChain (*filters[0]);
    filters[2]->followInChain (*filters[1]);

    const auto feedThird = [&] (juce::AudioBuffer<float>& block)
    {
        auto twinBlock = block;
        process (*filters[2], block);
        process (*twinOfThird, twinBlock);
        EXPECT_TRUE (bitIdentical (block, twinBlock, 2));
    };

    // A first block brings every filter away from rest, so that the next pass reaches the third.
    auto block = noise (64, 7);
    process (*filters[0], block);
    process (*filters[1], block);
    feedThird (block);

    block = noise (64, 8);
    process (*filters[0], block);
    filters[1].reset();
    feedThird (block);

    // Linked to the first instead, it takes the first's passes.
    filters[2]->followInChain (*filters[0]);

    for (unsigned seed = 10; seed < 14; ++seed)
    {
        block = noise (64, seed);
        process (*filters[0], block);
        feedThird (block);
    }
}

TEST (IIRFilterSideBySide, TwoFiltersInOnePassMatchTheFiltersRunAloneBitForBit)
{
    // Two filters of one owner, each on its own signal, with 1 to 8 sections each (so that one runs
    // out of sections before the other), through bypass holds and fades, a design crossfade, a
    // reset and rests in silence: every block as when each runs alone.
    const auto cases = chainCases();

    for (size_t i = 4; i < cases.size(); i += 5)
        for (const auto blockSize : {1, 7, 64, 512})
        {
            const auto& a = cases[i].settings.front();
            const auto& b = cases[cases.size() - 1 - i].settings.back();
            SCOPED_TRACE (cases[i].what + " beside " + cases[cases.size() - 1 - i].what + ", blocks of " +
                          std::to_string (blockSize));

            Series together ({a, b}, false, blockSize), alone ({a, b}, false, blockSize);
            const auto numSamples = blockSize == 1 ? 3000 : 20000;
            const juce::AudioBuffer<float> inputs[] = {chainInput (numSamples, 5), chainInput (numSamples, 6)};
            juce::AudioBuffer<float> outTogether[] = {inputs[0], inputs[1]}, outAlone[] = {inputs[0], inputs[1]};
            juce::MidiBuffer midi;

            for (int start = 0; start < numSamples; start += blockSize)
            {
                const auto length = std::min (blockSize, numSamples - start);
                const auto from = static_cast<double> (start) / numSamples;
                const auto to = static_cast<double> (start + length) / numSamples;

                for (auto* series : {&together, &alone})
                {
                    const auto crosses = [&] (double fraction) { return from <= fraction && fraction < to; };
                    if (crosses (0.2))
                        setPlain (*series->filters[1], "cutoff", 7000.0f);
                    if (crosses (0.45))
                        setPlain (*series->filters[0], "bypass", 1.0f);
                    if (crosses (0.55))
                        setPlain (*series->filters[0], "bypass", 0.0f);
                    if (crosses (0.7))
                        series->filters[1]->reset();
                }

                const auto part = [&] (juce::AudioBuffer<float>& whole)
                { return juce::AudioBuffer<float> (whole.getArrayOfWritePointers(), 2, start, length); };
                auto togetherA = part (outTogether[0]), togetherB = part (outTogether[1]);
                auto aloneA = part (outAlone[0]), aloneB = part (outAlone[1]);
                Filter::processSideBySide (*together.filters[0], togetherA, *together.filters[1], togetherB, midi);
                alone.filters[0]->processBlock (aloneA, midi);
                alone.filters[1]->processBlock (aloneB, midi);
            }

            EXPECT_TRUE (bitIdentical (outTogether[0], outAlone[0], 2));
            EXPECT_TRUE (bitIdentical (outTogether[1], outAlone[1], 2));
        }
}

TEST (IIRFilterChainRealtime, ChainedBlocksAllocateNothing)
{
    Series series (chainCases()[20].settings, true, 512);
    const auto source = noise (512, 4);
    auto block = source;

    series.process (block, Route::inPlace, 1);
    const testing_support::ScopedAllocationCounter counter;

    for (int i = 0; i < 20; ++i)
    {
        block.makeCopyOf (source, true);
        series.process (block, Route::inPlace, 1);
    }

    EXPECT_EQ (counter.count(), 0u);
}

} // namespace iir_filter_chain_tests
