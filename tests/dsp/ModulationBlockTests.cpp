#include "dsp/Chorus.h"
#include "dsp/LagrangeDelayLine.h"
#include "dsp/PitchDrifter.h"
#include "dsp/Rounding.h"
#include "dsp/SineRotator.h"
#include "dsp/WideVectors.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace modulation_block_tests
{

// The chorus and the pitch drifter work in block passes (delays first, then the pushes, then the
// reads as SIMD runs). Each is measured against what it is meant to do (the chorus its stated law,
// the drifter the pitch a listener hears) and against itself fed one sample at a time: the block
// passes must give the same bits on every path, block size, rate and signal.

namespace
{
using namespace node_testing;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** Runs a test body once on the baseline SIMD path and once on the wide one (where the CPU has it). */
template <typename Body> void onEveryVectorPath (Body&& body)
{
    for (const auto wide : vectorBuilds())
    {
        kwfx::wideVectors::setAllowed (wide);
        body (wide ? "wide" : "baseline");
        kwfx::wideVectors::setAllowed (true);
    }
}

template <typename T> bool sameBits (T a, T b)
{
    // NaN payloads depend on operand order and are no part of the result.
    return std::memcmp (&a, &b, sizeof (T)) == 0 || (std::isnan (a) && std::isnan (b));
}

/** The largest difference between two buffers' samples, as a share of the largest magnitude in
    `scale` (at least 1); infinite where only one is finite. */
double largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                          const juce::AudioBuffer<float>& scale)
{
    double peak = 1.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < scale.getNumSamples(); ++i)
            if (std::isfinite (scale.getSample (ch, i)))
                peak = std::max (peak, std::abs (static_cast<double> (scale.getSample (ch, i))));

    double largest = 0.0;
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto x = a.getSample (ch, i), y = b.getSample (ch, i);
            if (std::isfinite (x) != std::isfinite (y))
                return std::numeric_limits<double>::infinity();
            if (std::isfinite (x))
                largest = std::max (largest, std::abs (static_cast<double> (x) - static_cast<double> (y)) / peak);
        }
    return largest;
}

/** The first sample where two buffers differ in their bits, or -1. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (!sameBits (a.getSample (ch, i), b.getSample (ch, i)))
                return i;

    return -1;
}

juce::AudioParameterFloat& floatParameter (kwfx::Processor& node, const juce::String& id)
{
    return dynamic_cast<juce::AudioParameterFloat&> (parameter (node, id));
}

//==============================================================================
enum class Signal
{
    noise,
    sines,
    silenceThenSound,
    nonFiniteBursts
};

/** Input that reaches every path: stress noise (huge, tiny and denormal stretches), plain sines,
    silences long enough to empty the lines (with negative zeros) between passages, and bursts of
    NaN and infinities in noise. */
juce::AudioBuffer<float> signalFor (Signal kind, int numSamples, int silence, unsigned seed)
{
    auto noise = stressBuffer (2, numSamples, seed);

    switch (kind)
    {
    case Signal::noise:
        return noise;
    case Signal::sines:
        return makeBuffer (2, numSamples,
                           [] (int ch, int i) {
                               return static_cast<float> (0.6 * std::sin (0.031 * i + ch) + 0.3 * std::sin (0.27 * i));
                           });
    case Signal::silenceThenSound:
        return makeBuffer (2, numSamples,
                           [&] (int ch, int i)
                           {
                               const auto inPassage = (i / silence) % 2 == 1;
                               return inPassage ? noise.getSample (ch, i) : (i % 3 == 0 ? -0.0f : 0.0f);
                           });
    case Signal::nonFiniteBursts:
        return makeBuffer (2, numSamples,
                           [&] (int ch, int i)
                           {
                               const auto phase = i % 2000;
                               if (phase == 700 + ch)
                                   return std::numeric_limits<float>::quiet_NaN();
                               if (phase == 701)
                                   return std::numeric_limits<float>::infinity();
                               if (phase == 1300 - ch)
                                   return -std::numeric_limits<float>::infinity();
                               return noise.getSample (ch, i);
                           });
    }

    return noise;
}

const char* nameOf (Signal kind)
{
    switch (kind)
    {
    case Signal::noise:
        return "noise";
    case Signal::sines:
        return "sines";
    case Signal::silenceThenSound:
        return "silence then sound";
    case Signal::nonFiniteBursts:
        return "NaN and infinity bursts";
    }
    return "";
}

/** Processes `input` through `node` and `reference` block by block (cycling through the block
    sizes) and checks each block's bits and `sameState`. Before the first block that starts past
    each multiple of 1000 samples it calls `between` with the count of such changes so far, so
    that settings move as often whatever the block size. */
/** Renders the input through the node in blocks of the sizes given in turn and through the
    reference in the same blocks, calling between() every 1000 samples; every block must give the
    same bits, or, with a tolerance, the same samples within that share of the input's peak so far. */
template <typename Reference, typename Between, typename SameState>
void expectSameRenders (kwfx::Processor& node, Reference& reference, const juce::AudioBuffer<float>& input,
                        const std::vector<int>& blockSizes, Between&& between, SameState&& sameState,
                        const std::string& context, double tolerance = -1.0)
{
    auto actual = input;
    auto expected = input;
    size_t next = 0;

    constexpr int changeInterval = 1000;
    int changes = 0;

    for (int start = 0, block = 0; start < input.getNumSamples(); ++block)
    {
        const auto length = std::min (blockSizes[next++ % blockSizes.size()], input.getNumSamples() - start);

        if (start / changeInterval > changes)
            between (changes++);

        juce::AudioBuffer<float> a (actual.getArrayOfWritePointers(), 2, start, length);
        juce::AudioBuffer<float> e (expected.getArrayOfWritePointers(), 2, start, length);
        // What the line may hold: the input so far.
        const juce::AudioBuffer<float> heard (const_cast<float* const*> (input.getArrayOfReadPointers()), 2, 0,
                                              start + length);
        process (node, a);
        reference.process (e);

        if (tolerance >= 0.0)
        {
            ASSERT_LE (largestDifference (a, e, heard), tolerance) << context << ": block " << block;
        }
        else
        {
            const auto differs = firstDifference (a, e);
            ASSERT_EQ (differs, -1) << context << ": block " << block << " at sample " << start + differs;
        }
        ASSERT_TRUE (sameState()) << context << ": state after block " << block;
        start += length;
    }
}

struct Render
{
    Signal signal;
    std::vector<int> blockSizes;
};

/** Every signal in mixed block sizes, and noise with NaN bursts in each block size alone. */
const std::vector<Render> renders = {
    {Signal::noise, {1, 300, 7, 4096, 64, 513}},
    {Signal::sines, {1, 300, 7, 4096, 64, 513}},
    {Signal::silenceThenSound, {1, 300, 7, 4096, 64, 513}},
    {Signal::nonFiniteBursts, {1, 300, 7, 4096, 64, 513}},
    {Signal::nonFiniteBursts, {1}},
    {Signal::nonFiniteBursts, {37}},
    {Signal::nonFiniteBursts, {64}},
    {Signal::nonFiniteBursts, {512}},
    {Signal::nonFiniteBursts, {4096}},
    {Signal::silenceThenSound, {512}},
};

std::string describe (const std::vector<int>& sizes)
{
    std::string text;
    for (const auto size : sizes)
        text += (text.empty() ? "" : ",") + std::to_string (size);
    return "blocks " + text;
}

//==============================================================================
/** Pushes and reads runs as long as getBlockLength allows, on one line in blocks, on another in
    blocks read as channel pairs, and on a third one sample at a time (both channels pushed, then a
    read of the first channel that stays, then one advancing read per channel, as the chorus's
    voices read), and compares every read. */
template <typename T> void expectBlockRunsReadAsInterleaved (int maximumDelay, const char* path)
{
    kwfx::LagrangeDelayLine<T> blockLine, pairLine, sampleLine;
    blockLine.prepare (2, maximumDelay);
    pairLine.prepare (2, maximumDelay);
    sampleLine.prepare (2, maximumDelay);

    std::mt19937 random (static_cast<unsigned> (maximumDelay) + 3u);
    std::uniform_real_distribution<T> unit (T (0), T (1));
    const auto maxDelay = static_cast<T> (maximumDelay);

    for (int pass = 0; pass < 300; ++pass)
    {
        // The run's first read, the one its later pushes come closest to, sits at its longest
        // delay; delays also fall outside 0 .. max, where reads clamp.
        const auto longest = T (-1) + unit (random) * (maxDelay + T (3));
        const auto wanted = 1 + static_cast<int> (unit (random) * T (200));
        const auto run = blockLine.getBlockLength (longest, wanted);
        ASSERT_GE (run, 1);
        ASSERT_LE (run, wanted);

        const auto count = static_cast<size_t> (run);
        std::vector<T> samples[2] = {std::vector<T> (count), std::vector<T> (count)}, delays (count);
        for (size_t k = 0; k < count; ++k)
        {
            samples[0][k] = unit (random) - T (0.5);
            samples[1][k] = unit (random) - T (0.5);
            delays[k] = k == 0 ? longest : T (-1) + unit (random) * (longest + T (1));
        }

        std::vector<T> blockReads[3] = {std::vector<T> (count), std::vector<T> (count), std::vector<T> (count)};
        for (int ch = 0; ch < 2; ++ch)
            blockLine.pushBlock (ch, samples[ch].data(), run);
        blockLine.readBlock (0, delays.data(), blockReads[0].data(), run, false);
        blockLine.readBlock (0, delays.data(), blockReads[1].data(), run, true);
        blockLine.readBlock (1, delays.data(), blockReads[2].data(), run, true);

        // Both channels at the same delays, in one pass.
        std::vector<T> pairReads[2] = {std::vector<T> (count), std::vector<T> (count)};
        for (int ch = 0; ch < 2; ++ch)
            pairLine.pushBlock (ch, samples[ch].data(), run);
        pairLine.readBlockPair (delays.data(), pairReads[0].data(), pairReads[1].data(), run);

        for (size_t k = 0; k < count; ++k)
        {
            sampleLine.push (0, samples[0][k]);
            sampleLine.push (1, samples[1][k]);
            const T sampleReads[3] = {sampleLine.read (0, delays[k], false), sampleLine.read (0, delays[k], true),
                                      sampleLine.read (1, delays[k], true)};

            for (int r = 0; r < 3; ++r)
                ASSERT_TRUE (sameBits (blockReads[r][k], sampleReads[r]))
                    << path << ", " << sizeof (T) * 8 << "-bit line, max " << maximumDelay << ", pass " << pass
                    << ", read " << r << ", sample " << k << " of " << run << ", delay " << delays[k];

            for (int ch = 0; ch < 2; ++ch)
                ASSERT_TRUE (sameBits (pairReads[ch][k], sampleReads[ch + 1]))
                    << path << ", " << sizeof (T) * 8 << "-bit line read in pairs, max " << maximumDelay << ", pass "
                    << pass << ", channel " << ch << ", sample " << k << " of " << run;
        }
    }
}

TEST (LagrangeDelayLine, BlockPushesThenReadsMatchInterleavedPushesAndReadsUpToTheBlockLength)
{
    // Small lines wrap within a run and leave runs of one; the larger ones allow long runs.
    for (const auto maximumDelay : {0, 1, 2, 5, 40, 1000})
        onEveryVectorPath (
            [&] (const char* path)
            {
                expectBlockRunsReadAsInterleaved<float> (maximumDelay, path);
                expectBlockRunsReadAsInterleaved<double> (maximumDelay, path);
            });
}

//==============================================================================
/** Steps a line on as a node plays it from a clear state: each step pushes a sample per channel,
    reads every delay half-way between samples (so all four neighbours weigh) without advancing,
    then advances. Within two steps the reads have seen every slot of both copies that a push has
    not yet overwritten. */
template <typename T> std::vector<T> playFromClear (kwfx::LagrangeDelayLine<T>& line, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<T> unit (T (-1), T (1));
    std::vector<T> reads;

    for (int step = 0; step < line.getLength() + 2; ++step)
        for (int ch = 0; ch < 2; ++ch)
        {
            line.push (ch, unit (random));
            for (int d = 0; d <= line.getMaximumDelayInSamples(); ++d)
                reads.push_back (line.read (ch, static_cast<T> (d) + T (0.5), false));
            reads.push_back (line.read (ch, T (0), true));
        }

    return reads;
}

TEST (LagrangeDelayLine, AResetClearsOnlyWhatWasWrittenSinceTheLastAndLeavesTheLineAsFreshWholeOrInParts)
{
    struct Case
    {
        int maximumDelay;
        int skipped;   // positions moved on as zeros, before the pushes
        int pushed[2]; // samples pushed per channel since the last clear
        const char* why;
    };

    // Lines of 2, 3, 7 and 66 slots; a clear's slots are those its pushes reached, up to the line.
    const Case cases[] = {
        {0, 0, {0, 0}, "nothing played: nothing to clear"},
        {0, 0, {1, 5}, "the smallest line, overrun on one channel"},
        {1, 0, {2, 3}, "exactly the line on one channel, one past it on the other"},
        {5, 0, {1, 1}, "one sample"},
        {5, 0, {6, 8}, "one short of the line, then past it"},
        {5, 4, {2, 0}, "positions moved on by skips count as written"},
        {5, 3, {9, 9}, "skips and pushes past the line"},
        {64, 0, {40, 25}, "part of a longer line, wrapping below the first slot"},
        {64, 10, {200, 65}, "a longer line overrun"},
    };

    // Parts of 0 slots: one reset. Otherwise parts of that size until the line is clear, or until
    // a switch cuts the last one short and resets.
    struct Clearing
    {
        int partSlots;
        bool cutShort;
    };

    for (const auto& c : cases)
        for (const auto clearing :
             {Clearing{0, false}, Clearing{1, false}, Clearing{3, true}, Clearing{16, false}, Clearing{16, true}})
        {
            kwfx::LagrangeDelayLine<double> line, fresh;
            line.prepare (2, c.maximumDelay);
            fresh.prepare (2, c.maximumDelay);
            const auto length = line.getLength();

            // Played before the last clear, which moved the positions back to the first slot.
            std::mt19937 random (static_cast<unsigned> (length * 7 + c.pushed[0]));
            std::uniform_real_distribution<double> unit (0.5, 1.0);
            for (int i = 0; i < length + 3; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    line.push (ch, unit (random));
            line.reset();

            line.skip (c.skipped);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.pushed[ch]; ++i)
                    line.push (ch, unit (random));

            const auto written =
                std::min (c.skipped + c.pushed[0], length) + std::min (c.skipped + c.pushed[1], length);
            const auto before = line.getSlotsCleared();
            const auto label = std::string (c.why) + ", parts of " + std::to_string (clearing.partSlots) +
                               (clearing.cutShort ? ", cut short" : "");

            if (clearing.partSlots > 0)
            {
                // Each part clears what it is given while anything is left, and says the line is clear
                // only after the last.
                const auto parts = std::max (1, (written + clearing.partSlots - 1) / clearing.partSlots);
                for (int part = 0; part < parts - 1; ++part)
                    ASSERT_FALSE (line.clearPart (clearing.partSlots)) << label << ", part " << part;
                EXPECT_EQ (line.getSlotsCleared() - before, (parts - 1) * clearing.partSlots) << label;

                if (clearing.cutShort)
                    line.clearPart (clearing.partSlots / 2);
                else
                    EXPECT_TRUE (line.clearPart (clearing.partSlots)) << label << ": the last part";
            }

            line.reset();
            EXPECT_EQ (line.getSlotsCleared() - before, written) << label << ": slots cleared in all";

            const auto reads = playFromClear (line, 5u), freshReads = playFromClear (fresh, 5u);
            ASSERT_EQ (reads.size(), freshReads.size());
            for (size_t r = 0; r < reads.size(); ++r)
                ASSERT_TRUE (sameBits (reads[r], freshReads[r])) << label << ": read " << r;
        }
}

//==============================================================================
/** One step of a line played in block runs after a restart: a run pushes `samples` per channel and
    reads them back at delays that move from `fromDelay` to `toDelay`; a skip moves on `samples`
    zeros. */
struct LineStep
{
    bool skip;
    int samples;
    double fromDelay, toDelay;
};

/** Plays steps as the chorus does (pushBlock, makeReadable, readBlock with the last read
    advancing) and returns every read. */
std::vector<float> playSteps (kwfx::LagrangeDelayLine<float>& line, const std::vector<LineStep>& steps, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::vector<float> reads;

    for (const auto& step : steps)
    {
        if (step.skip)
        {
            line.skip (step.samples);
            continue;
        }

        // Reads half-way between samples, so all four neighbours weigh.
        std::vector<float> delays (static_cast<size_t> (step.samples));
        for (size_t k = 0; k < delays.size(); ++k)
            delays[k] = static_cast<float> (
                std::floor (step.fromDelay + (step.toDelay - step.fromDelay) * static_cast<double> (k) /
                                                 static_cast<double> (std::max (1, step.samples - 1))) +
                0.5);
        const auto longest = *std::max_element (delays.begin(), delays.end());

        for (int done = 0; done < step.samples;)
        {
            const auto run = line.getBlockLength (longest, step.samples - done);

            for (int ch = 0; ch < 2; ++ch)
            {
                std::vector<float> input (static_cast<size_t> (run));
                for (auto& sample : input)
                    sample = unit (random);
                line.pushBlock (ch, input.data(), run);
                line.makeReadable (ch, longest);
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int voice = 0; voice < 2; ++voice)
                {
                    std::vector<float> out (static_cast<size_t> (run));
                    line.readBlock (ch, delays.data() + done, out.data(), run, voice == 1);
                    reads.insert (reads.end(), out.begin(), out.end());
                }

            done += run;
        }
    }

    return reads;
}

TEST (LagrangeDelayLine, ARestartedLineReadsAsAResetOneAndClearsOnlyWhatItsReadsReach)
{
    struct Case
    {
        int maximumDelay;
        int playedBefore; // samples pushed per channel before the restart
        std::vector<LineStep> steps;
        int mostCleared; // slots per channel a restart may clear over the steps, at most
        const char* why;
    };

    const Case cases[] = {
        {200, 500, {{false, 64, 20, 20}, {false, 64, 20, 20}}, 20 + 3 + 64, "short reads clear only around them"},
        {200,
         500,
         {{false, 64, 10, 30}, {false, 64, 30, 120}, {false, 64, 120, 199}},
         201 + 1,
         "reads that reach deeper block by block, up to the longest delay"},
        {200, 500, {{true, 64, 0, 0}, {false, 64, 50, 50}}, 64 + 50 + 3 + 64, "zeros skipped first read as zeros"},
        {200,
         500,
         {{false, 32, 5, 5}, {true, 100, 0, 0}, {false, 64, 150, 150}},
         201 + 1,
         "a skip between runs, then reads past what it passed"},
        {200, 500, {{true, 400, 0, 0}, {false, 64, 199, 199}}, 201 + 1, "a skip longer than the line"},
        {200, 90, {{false, 64, 150, 199}}, 90, "a line played less than its length: only its written slots"},
        {200, 0, {{false, 64, 150, 199}}, 0, "a line never played clears nothing"},
        {5, 20, {{false, 64, 0, 5}, {false, 3, 5, 5}}, 7 + 1, "the shortest runs on a short line"},
    };

    for (const auto& c : cases)
        for (const auto restartsTwice : {false, true})
        {
            kwfx::LagrangeDelayLine<float> line, reset;
            for (auto* each : {&line, &reset})
            {
                each->prepare (2, c.maximumDelay);

                std::mt19937 random (3u);
                std::uniform_real_distribution<float> unit (0.5f, 1.0f);
                for (int i = 0; i < c.playedBefore; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        each->push (ch, unit (random));
            }

            const auto label = std::string (c.why) + (restartsTwice ? ", restarted twice" : "");
            const auto before = line.getSlotsCleared();
            line.restart();
            if (restartsTwice)
                line.restart();
            reset.reset();

            const auto reads = playSteps (line, c.steps, 9u), resetReads = playSteps (reset, c.steps, 9u);
            ASSERT_EQ (reads.size(), resetReads.size()) << label;
            for (size_t r = 0; r < reads.size(); ++r)
                ASSERT_TRUE (sameBits (reads[r], resetReads[r])) << label << ": read " << r;

            EXPECT_LE (line.getSlotsCleared() - before, 2 * c.mostCleared) << label;

            // A full reset after a restart clears what the restart left.
            line.reset();
            reset.reset();
            const auto again = playSteps (line, c.steps, 4u), resetAgain = playSteps (reset, c.steps, 4u);
            for (size_t r = 0; r < again.size(); ++r)
                ASSERT_TRUE (sameBits (again[r], resetAgain[r])) << label << ", reset after: read " << r;
        }
}

//==============================================================================
struct ChorusSettings
{
    const char* why;
    float delayMs, depthMs, stereoDegrees, rates[3];
};

void apply (kwfx::Chorus& chorus, const ChorusSettings& s)
{
    setPlain (chorus, "delay", s.delayMs);
    setPlain (chorus, "depth", s.depthMs);
    setPlain (chorus, "stereoPhase", s.stereoDegrees);
    for (int v = 0; v < 3; ++v)
        setPlain (chorus, "lfoFreq" + juce::String (v), s.rates[v]);
}

// The three voices read a rising ramp x(n) = c n, which a cubic interpolator reads back exactly, at
// delays D_v(n): the output is c (3 n - sum_v D_v(n)), so the summed delay of the voices is
// measured from each output sample and compared with the law the chorus states:
//   D_v(n) = (base + depth (0.5 sin (2 pi f_v n / rate + phi) + 0.5)) rate / 1000 samples,
// phi 0 on the left and the stereo phase on the right. With the three rates equal, the swing of
// the measured delay is the depth and the time between its peaks is one period of the rate.
TEST (Chorus, DelaysMeasuredFromARampFollowTheSineLawAtTheSetDepthAndRate)
{
    constexpr double slope = 1.0e-4; // the ramp stays near 1, where float keeps 1e-7 of it
    constexpr int length = 24000;
    // A measured delay in samples carries the ramp's rounding (a few parts in 1e7 of x) over c:
    // about 1e-2 samples at the ramp's end.
    constexpr double tolerance = 0.02;

    const ChorusSettings settings[] = {
        {"one rate: Thick's delay and depth", 17.2f, 4.05f, -92.24f, {5.0f, 5.0f, 5.0f}},
        {"Retro's three rates", 1.36f, 2.33f, 45.0f, {0.6f, 1.1f, 0.351f}},
        {"the longest delay and depth, the fastest rate", 100.0f, 20.0f, 180.0f, {10.0f, 10.0f, 10.0f}},
        {"no depth: one fixed delay", 23.5f, 0.0f, 71.0f, {2.0f, 5.0f, 7.0f}},
    };

    for (const auto rate : {44100.0, 48000.0, 96000.0})
        for (const auto& s : settings)
        {
            kwfx::Chorus chorus;
            prepare (chorus, rate, 512);
            apply (chorus, s);

            const double base = plain (chorus, "delay"), depth = plain (chorus, "depth");
            const auto phi = plain (chorus, "stereoPhase") * juce::MathConstants<double>::pi / 180.0;
            double rates[3];
            for (int v = 0; v < 3; ++v)
                rates[v] = plain (chorus, "lfoFreq" + juce::String (v));

            auto buffer = makeBuffer (2, length, [] (int, int i) { return static_cast<float> (slope * i); });
            const auto input = buffer;
            processInBlocks (chorus, buffer, 512);

            // Reads reach back before the ramp's start (the line's zeros) for the longest delay.
            const auto settled = static_cast<int> ((base + depth) / 1000.0 * rate) + 4;
            double lowest = 1.0e9, highest = -1.0e9;

            for (int ch = 0; ch < 2; ++ch)
                for (int n = settled; n < length; ++n)
                {
                    double expected = 0.0;
                    for (const auto f : rates)
                        expected +=
                            (base + depth * (0.5 * std::sin (twoPi * f * n / rate + (ch == 0 ? 0.0 : phi)) + 0.5)) *
                            rate / 1000.0;

                    const auto measured = 3.0 * input.getSample (ch, n) / slope - buffer.getSample (ch, n) / slope;
                    ASSERT_NEAR (measured, expected, tolerance)
                        << s.why << ", " << rate << " Hz, channel " << ch << ", sample " << n;

                    if (ch == 0)
                    {
                        lowest = std::min (lowest, measured / 3.0);
                        highest = std::max (highest, measured / 3.0);
                    }
                }

            if (rates[0] == rates[1] && rates[1] == rates[2])
            {
                // Over more than a period the swing spans the whole depth, from the base delay up.
                ASSERT_GT (length - settled, rate / rates[0]) << s.why;
                EXPECT_NEAR (lowest, base * rate / 1000.0, tolerance) << s.why << ", " << rate << " Hz";
                EXPECT_NEAR (highest - lowest, depth * rate / 1000.0, tolerance) << s.why << ", " << rate << " Hz";
            }
        }
}

/** The chorus with one fixed blocking: blocks of `blockSizes` in turn, cut at every multiple of
    1000 samples, where `between` moves its settings, so the same changes land on the same samples
    whatever the blocking. */
template <typename Between>
juce::AudioBuffer<float> renderInBlocks (kwfx::Chorus& chorus, const juce::AudioBuffer<float>& input,
                                         const std::vector<int>& blockSizes, Between&& between)
{
    constexpr int changeInterval = 1000;
    auto output = input;
    size_t next = 0;

    for (int start = 0; start < input.getNumSamples();)
    {
        if (start > 0 && start % changeInterval == 0)
            between (start / changeInterval);

        const auto toChange = changeInterval - start % changeInterval;
        const auto length =
            std::min ({blockSizes[next++ % blockSizes.size()], toChange, input.getNumSamples() - start});
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);
        process (chorus, block);
        start += length;
    }

    return output;
}

/** The first sample where two buffers hold different values, or -1: a zero's sign is no
    difference (a block the chorus skips as silent keeps its input's zeros), and NaN matches NaN. */
int firstDifferentValue (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto x = a.getSample (ch, i), y = b.getSample (ch, i);
            if (!(x == y || (std::isnan (x) && std::isnan (y))))
                return i;
        }

    return -1;
}

// The chorus works in block passes, skips its per-sample work over silence once its line is empty
// and has a wide build of its delay loop; none of it may be heard. One blocking of the baseline
// build is the reference for every other blocking and build, sample for sample exactly, on every
// signal, while automation moves the settings on the same samples.
TEST (Chorus, BlockSizesSilentStretchesAndVectorBuildsDoNotChangeTheSound)
{
    const ChorusSettings settings[] = {
        {"Retro's voices", 1.36f, 2.33f, -92.24f, {0.6f, 1.1f, 0.351f}},
        {"the longest delay and depth, whose runs the line's length cuts short",
         100.0f,
         20.0f,
         180.0f,
         {10.0f, 9.0f, 7.5f}},
        {"no delay and no depth: every read at the newest sample", 0.0f, 0.0f, 0.0f, {0.0f, 10.0f, 0.01f}},
    };

    for (const auto rate : {44100.0, 192000.0})
        for (const auto& s : settings)
            for (const auto& [kind, sizes] : renders)
            {
                const auto render = [&, kind = kind] (const std::vector<int>& blockSizes, bool wide)
                {
                    kwfx::wideVectors::setAllowed (wide);
                    kwfx::Chorus chorus;
                    prepare (chorus, rate, 4096);
                    apply (chorus, s);
                    const auto input = signalFor (kind, 14000, chorus.getMaximumDelayInSamples() + 900, 7u);
                    std::mt19937 random (11u);
                    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
                    auto output = renderInBlocks (chorus, input, blockSizes,
                                                  [&] (int)
                                                  {
                                                      setPlain (chorus, "depth", s.depthMs * (0.5f + unit (random)));
                                                      setPlain (chorus, "lfoFreq1", 10.0f * unit (random));
                                                      setPlain (chorus, "stereoPhase", 360.0f * unit (random) - 180.0f);
                                                  });
                    kwfx::wideVectors::setAllowed (true);
                    return output;
                };

                const auto reference = render ({4096}, false);

                for (const auto wide : vectorBuilds())
                {
                    const auto differs = firstDifferentValue (render (sizes, wide), reference);
                    ASSERT_EQ (differs, -1) << (wide ? "wide" : "baseline") << ", " << s.why << ", " << rate << " Hz, "
                                            << nameOf (kind) << ", " << describe (sizes) << ": sample " << differs;
                }
            }
}

TEST (Chorus, AChorusResetWhilePlayingSoundsAsAFreshOne)
{
    const ChorusSettings settings[] = {
        {"Thick's voices", 17.2f, 4.05f, -92.24f, {0.5f, 1.0f, 1.5f}},
        {"the longest delay and depth", 100.0f, 20.0f, 180.0f, {10.0f, 9.0f, 7.5f}},
    };

    struct FreshChorus
    {
        kwfx::Chorus node;
        void process (juce::AudioBuffer<float>& buffer) { node_testing::process (node, buffer); }
    };

    for (const auto& s : settings)
        for (const auto& [kind, sizes] : renders)
        {
            kwfx::Chorus played;
            FreshChorus fresh;

            for (auto* node : {&played, &fresh.node})
            {
                prepare (*node, 48000.0, 4096);
                apply (*node, s);
            }

            // Long enough to fill the whole line, then the restart a mode's document gives.
            auto before = signalFor (Signal::noise, 3 * played.getMaximumDelayInSamples(), 0, 5u);
            for (int start = 0; start < before.getNumSamples(); start += 512)
            {
                juce::AudioBuffer<float> block (before.getArrayOfWritePointers(), 2, start,
                                                std::min (512, before.getNumSamples() - start));
                process (played, block);
            }
            played.reset();

            const auto input = signalFor (kind, 14000, 900, 7u);
            expectSameRenders (
                played, fresh, input, sizes, [] (int) {}, [] { return true; },
                std::string (s.why) + ", " + nameOf (kind) + ", " + describe (sizes));
        }
}

//==============================================================================
struct DrifterCase
{
    const char* why;
    double rate;
    float depth, lfoRate, jitter, smoothing, adjustSpeed, thresholdMs, crossfadeMs;
    const char* shape;
    bool crossfades;
};

void configure (kwfx::PitchDrifter& drifter, const DrifterCase& c, float jitterRate = 200.0f)
{
    setPlain (drifter, "paramLfoDepth", c.depth);
    setPlain (drifter, "paramLfoRate", c.lfoRate);
    setPlain (drifter, "paramLfoJitter", c.jitter);
    setPlain (drifter, "paramLfoJitterRate", jitterRate);
    setPlain (drifter, "paramLfoSmooth", c.smoothing);
    setPlain (drifter, "paramMaxAdjustSpeed", c.adjustSpeed);
    setPlain (drifter, "paramCrossfadeAdjustThreshold", c.thresholdMs);
    setPlain (drifter, "paramCrossfade", c.crossfadeMs);
    setText (drifter, "paramLfoShape", c.shape);
    setText (drifter, "paramCrossfadeEnable", c.crossfades ? "On" : "Off");
}

/** A drifter fed one sample at a time: what any split of blocks must sound like. */
struct SampleBySampleDrifter
{
    kwfx::PitchDrifter node;

    void process (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            juce::AudioBuffer<float> one (buffer.getArrayOfWritePointers(), 2, i, 1);
            node_testing::process (node, one);
        }
    }
};

TEST (PitchDrifter, AnySplitOfBlocksSoundsAsOneSampleAtATime)
{
    // The same but for rounding (the sine LFO's rotation starts again from its phase at each block),
    // which the signals' passages near 1e6 make about 1e-6 of their peak.
    const DrifterCase cases[] = {
        {"Retro's drift: sine with jitter, no crossfades", 48000.0, 20.0f, 0.9f, 0.5f, 0.0f, 10.0f, 1000.0f, 10.0f,
         "Sine", false},
        {"44.1 kHz with smoothed jitter", 44100.0, 40.0f, 1.825f, 0.909f, 0.5f, 10.0f, 1000.0f, 10.0f, "Sine", false},
        {"192 kHz, deep and fast", 192000.0, 300.0f, 50.0f, 2.0f, 0.3f, 1.0f, 1000.0f, 10.0f, "Sine", true},
        {"square jumps past a low threshold: runs stop at each crossfade", 48000.0, 100.0f, 10.0f, 0.0f, 0.0f, 1.0f,
         1.0f, 10.0f, "Square", true},
        {"short crossfades", 96000.0, 100.0f, 20.0f, 0.3f, 0.0f, 1.0f, 1.0f, 0.1f, "Square", true},
        {"a slow, deep drift whose delays reach the line's end", 48000.0, 300.0f, 0.01f, 2.0f, 0.0f, 10.0f, 1000.0f,
         10.0f, "Triangle", false},
        {"saw and flat shapes", 48000.0, 60.0f, 3.0f, 1.0f, 0.9f, 5.0f, 5000.0f, 10.0f, "Saw Neg", true},
    };

    onEveryVectorPath (
        [&] (const char* path)
        {
            for (const auto& c : cases)
                for (const auto& [kind, sizes] : renders)
                {
                    // A read point a rounding apart may take a non-finite sample into its taps or not.
                    if (kind == Signal::nonFiniteBursts)
                        continue;

                    kwfx::PitchDrifter drifter;
                    SampleBySampleDrifter reference;
                    for (auto* node : {&drifter, &reference.node})
                    {
                        configure (*node, c);
                        prepare (*node, c.rate, 4096);
                        node->setRandomSeed (5);
                    }

                    const auto input = signalFor (kind, 16000, 3000, 9u);
                    const char* shapes[] = {"Sine", "Triangle", "Saw Pos", "Square", "Flat"};

                    // Settings move between blocks: depth and rate, the shape and the crossfades.
                    // Not to depth 0: the drifter goes idle at the first block after its fade out,
                    // so how long it kept drifting silently depends on the blocks.
                    const auto between = [&] (int change)
                    {
                        for (auto* node : {&drifter, &reference.node})
                        {
                            setPlain (*node, "paramLfoDepth", change % 2 == 0 ? c.depth : 0.5f * c.depth);
                            setPlain (*node, "paramLfoRate", change % 3 == 0 ? c.lfoRate : 1.5f * c.lfoRate);
                            if (change % 4 == 3)
                            {
                                setText (*node, "paramLfoShape", shapes[(change / 4) % 5]);
                                setText (*node, "paramCrossfadeEnable", (change / 4) % 2 == 0 ? "On" : "Off");
                            }
                        }
                    };

                    expectSameRenders (
                        drifter, reference, input, sizes, between, [] { return true; },
                        std::string (path) + ", " + c.why + ", " + nameOf (kind) + ", " + describe (sizes), 1.0e-5);
                }
        });
}

TEST (PitchDrifter, TheSameSeedDriftsTheSameWayAndAnotherSeedOtherwise)
{
    const DrifterCase jittery{"", 48000.0, 40.0f, 1.825f, 0.909f, 0.5f, 10.0f, 1000.0f, 10.0f, "Sine", true};
    const auto render = [&] (juce::int64 seed)
    {
        kwfx::PitchDrifter drifter;
        configure (drifter, jittery);
        prepare (drifter, jittery.rate, 512);
        drifter.setRandomSeed (seed);
        auto buffer = signalFor (Signal::sines, 48000, 0, 3u);
        processInBlocks (drifter, buffer, 512);
        return buffer;
    };

    const auto first = render (5);
    EXPECT_EQ (firstDifference (render (5), first), -1);
    EXPECT_NE (firstDifference (render (6), first), -1) << "the jitter follows the seed";
}

/** The pitch a listener hears, period by period: where the output's upward zero crossings fall
    (interpolated between samples) and each period's frequency in cents from the input's. */
struct HeardPitch
{
    std::vector<double> at, cents;

    HeardPitch (const juce::AudioBuffer<float>& output, int from, double rate, double frequency)
    {
        const auto* x = output.getReadPointer (0);
        double previous = -1.0;
        for (int i = from + 1; i < output.getNumSamples(); ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                const auto crossing = (i - 1) + static_cast<double> (x[i - 1] / (x[i - 1] - x[i]));
                if (previous >= 0.0)
                {
                    at.push_back (crossing);
                    cents.push_back (1200.0 * std::log2 (rate / (crossing - previous) / frequency));
                }
                previous = crossing;
            }
    }

    double highest() const { return *std::max_element (cents.begin(), cents.end()); }
    double lowest() const { return *std::min_element (cents.begin(), cents.end()); }
    double rms() const
    {
        double sum = 0.0;
        for (const auto c : cents)
            sum += c * c;
        return std::sqrt (sum / static_cast<double> (cents.size()));
    }
    double shareWithin (double limit) const
    {
        const auto n = std::count_if (cents.begin(), cents.end(), [=] (double c) { return std::abs (c) <= limit; });
        return static_cast<double> (n) / static_cast<double> (cents.size());
    }
};

/** A 1 kHz sine at half scale through a drifter of these settings, heard from 50 ms on. */
HeardPitch drift (const DrifterCase& c, double seconds, float jitterRate = 200.0f)
{
    constexpr double frequency = 1000.0;
    kwfx::PitchDrifter drifter;
    configure (drifter, c, jitterRate);
    prepare (drifter, c.rate, 512);
    drifter.setRandomSeed (5);
    auto buffer =
        makeBuffer (2, static_cast<int> (seconds * c.rate),
                    [&] (int, int i) { return 0.5f * static_cast<float> (std::sin (twoPi * frequency * i / c.rate)); });
    processInBlocks (drifter, buffer, 512);
    return HeardPitch (buffer, static_cast<int> (0.05 * c.rate), c.rate, frequency);
}

TEST (PitchDrifter, ASineDriftRaisesThePitchByTheDepthInCentsAndLowersItAlikeAtTheLfoRate)
{
    // The delay's slope swings between -k and k, k = 2^(depth / 1200) - 1: the pitch between
    // 1 - k and 1 + k times the input's.
    const DrifterCase cases[] = {
        {"Retro's depth", 48000.0, 20.0f, 0.9f, 0.0f, 0.0f, 10.0f, 1000.0f, 10.0f, "Sine", false},
        {"44.1 kHz", 44100.0, 40.0f, 1.825f, 0.0f, 0.0f, 10.0f, 1000.0f, 10.0f, "Sine", false},
        {"deep and fast at 96 kHz, at the speed limit", 96000.0, 300.0f, 5.0f, 0.0f, 0.0f, 1.0f, 1000.0f, 10.0f, "Sine",
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto heard = drift (c, 0.1 + 3.5 / c.lfoRate);
        const auto k = std::pow (2.0, c.depth / 1200.0) - 1.0;
        EXPECT_NEAR (heard.highest(), c.depth, 0.02 * c.depth);
        EXPECT_NEAR (heard.lowest(), 1200.0 * std::log2 (1.0 - k), 0.02 * c.depth);

        // Cycles of the heard pitch: each rise through +depth/2 after a fall below -depth/2.
        std::vector<double> rises;
        bool below = false;
        for (size_t p = 0; p < heard.cents.size(); ++p)
        {
            if (heard.cents[p] < -0.5 * c.depth)
                below = true;
            else if (below && heard.cents[p] > 0.5 * c.depth)
            {
                rises.push_back (heard.at[p]);
                below = false;
            }
        }
        ASSERT_GE (rises.size(), 3u);
        const auto cycles = static_cast<double> (rises.size() - 1);
        EXPECT_NEAR (cycles * c.rate / (rises.back() - rises.front()), c.lfoRate, 0.01 * c.lfoRate);
    }
}

TEST (PitchDrifter, JitterMovesThePitchNoFasterThanTheSpeedLimitAndSmoothingCalmsIt)
{
    // The flat shape leaves the jitter alone to move the delay, whose step the adjust speed holds
    // to speed x k a sample: fast, wide jitter reaches that limit and goes no further.
    const auto k = std::pow (2.0, 40.0 / 1200.0) - 1.0;
    const auto fast = drift ({"", 48000.0, 40.0f, 1.0f, 2.0f, 0.0f, 2.0f, 1000.0f, 10.0f, "Flat", false}, 2.0, 200.0f);
    EXPECT_LE (fast.highest(), 1200.0 * std::log2 (1.0 + 2.0 * k) + 0.5);
    EXPECT_GE (fast.lowest(), 1200.0 * std::log2 (1.0 - 2.0 * k) - 0.5);
    EXPECT_GE (fast.highest(), 0.9 * 1200.0 * std::log2 (1.0 + 2.0 * k)) << "the limit is reached";

    // Slow, narrow jitter stays below the limit; smoothing takes most of its swing away.
    const auto slow = [] (float smoothing) {
        return drift ({"", 48000.0, 40.0f, 1.0f, 0.5f, smoothing, 2.0f, 1000.0f, 10.0f, "Flat", false}, 4.0, 5.0f);
    };
    const auto rough = slow (0.0f), calm = slow (0.9f);
    EXPECT_GT (rough.rms(), 2.0) << "the jitter is heard";
    EXPECT_LT (calm.rms(), 0.5 * rough.rms());
}

TEST (PitchDrifter, AJumpOfTheReadPointIsCrossfadedWithoutAClickWhereCrossfadesAreOn)
{
    // A 5 Hz square asks for jumps between no delay and twice the centre, far beyond a 1 ms
    // threshold. Crossfaded, the pitch stays put between the 10 ms crossfades; without
    // crossfades the delay glides at the speed limit and the pitch moves by the depth.
    for (const auto crossfades : {true, false})
    {
        SCOPED_TRACE (crossfades ? "crossfades" : "glides");
        const DrifterCase c{"", 48000.0, 100.0f, 5.0f, 0.0f, 0.0f, 1.0f, 1.0f, 10.0f, "Square", crossfades};
        kwfx::PitchDrifter drifter;
        configure (drifter, c);
        prepare (drifter, c.rate, 512);
        auto buffer = makeBuffer (
            2, 96000, [] (int, int i) { return 0.5f * static_cast<float> (std::sin (twoPi * 1000.0 * i / 48000.0)); });
        processInBlocks (drifter, buffer, 512);

        // No step between samples beyond the sine's own steepest at its highest pitch and what a
        // crossfade of 480 samples adds to it.
        const auto k = std::pow (2.0, c.depth / 1200.0) - 1.0;
        const auto steepest = 0.5 * twoPi * 1000.0 * (1.0 + k) / c.rate + 1.0 / 480.0;
        double largest = 0.0;
        for (int i = 4800; i < buffer.getNumSamples(); ++i)
            largest = std::max (largest,
                                std::abs (static_cast<double> (buffer.getSample (0, i) - buffer.getSample (0, i - 1))));
        EXPECT_LE (largest, steepest * 1.05);

        const HeardPitch heard (buffer, 4800, c.rate, 1000.0);
        if (crossfades)
        {
            EXPECT_GE (heard.shareWithin (0.5), 0.85);
        }
        else
        {
            EXPECT_NEAR (heard.highest(), 100.0, 3.0);
            EXPECT_LE (heard.shareWithin (0.5), 0.75);
        }
    }
}
} // namespace

} // namespace modulation_block_tests
