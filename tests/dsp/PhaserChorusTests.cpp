#include "dsp/Chorus.h"
#include "dsp/LagrangeDelayLine.h"
#include "dsp/Phaser.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace phaser_chorus_tests
{

namespace
{
using namespace node_testing;
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** The phaser as its equations read, in double precision: every sine, exponential and tangent
    from the library, one stage after the other, channel by channel. */
struct ReferencePhaser
{
    double rate;
    float lfoFreq, minCutoff, maxCutoff, stereoPhase, feedback;
    int stages;
    std::vector<double> states[2] = {std::vector<double> (32, 0.0), std::vector<double> (32, 0.0)};
    double memory[2] = {0.0, 0.0};
    double phase = 0.0;

    static double allPass (double& s, double G, double x)
    {
        const auto v = G * (x - s);
        const auto lp = v + s;
        s = lp + v;
        if (s >= -1.0e-8 && s <= 1.0e-8)
            s = 0.0;
        return 2.0 * lp - x;
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        const auto increment = twoPi * lfoFreq / rate;
        const auto lnMin = std::log ((double)minCutoff), lnMax = std::log ((double)maxCutoff);
        const auto offset = stereoPhase * pi / 180.0;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto sine = std::sin (phase + (ch == 0 ? 0.0 : offset));
                const auto cutoff = std::exp (lnMin + (sine + 1.0) * (lnMax - lnMin) * 0.5);
                const auto g = std::tan (pi * cutoff / rate);
                const auto G = g / (1.0 + g);
                auto x = buffer.getSample (ch, i) + feedback * memory[ch];

                for (int k = 0; k < stages; ++k)
                    x = allPass (states[ch][static_cast<size_t> (k)], G, x);

                buffer.setSample (ch, i, static_cast<float> (x));
                memory[ch] = x;
            }

            phase = std::fmod (phase + increment, twoPi);
        }
    }
};

void setPhaser (kwfx::Phaser& phaser, const ReferencePhaser& r)
{
    setPlain (phaser, "lfoFreq", r.lfoFreq);
    setPlain (phaser, "minCutoff", r.minCutoff);
    setPlain (phaser, "maxCutoff", r.maxCutoff);
    setPlain (phaser, "stereoPhase", r.stereoPhase);
    setPlain (phaser, "numStages", static_cast<float> (r.stages));
    setPlain (phaser, "feedback", r.feedback);
}

/** The reference with the values the node's parameters actually hold. */
ReferencePhaser referenceFor (kwfx::Phaser& phaser, double rate)
{
    return {rate,
            plain (phaser, "lfoFreq"),
            plain (phaser, "minCutoff"),
            plain (phaser, "maxCutoff"),
            plain (phaser, "stereoPhase"),
            plain (phaser, "feedback"),
            static_cast<int> (std::lround (plain (phaser, "numStages")))};
}

juce::AudioBuffer<float> lowSines (int numSamples, double rate)
{
    return makeBuffer (2, numSamples,
                       [rate] (int ch, int i)
                       {
                           const auto t = i / rate;
                           return static_cast<float> (0.5 * std::sin (twoPi * 110.0 * t + ch) +
                                                      0.3 * std::sin (twoPi * 1730.0 * t));
                       });
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int from = 0)
{
    float worst = 0.0f;
    for (int i = from; i < a.getNumSamples(); ++i)
        worst = std::max (worst, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return worst;
}

//==============================================================================
TEST (Phaser, FollowsItsEquationsWithinOneHundredThousandth)
{
    struct Case
    {
        const char* why;
        double rate;
        ReferencePhaser settings;
    };

    const Case cases[] = {
        {"a sweep from the minimum to the maximum", 48000.0, {48000.0, 0.7f, 150.0f, 5000.0f, 45.0f, 0.0f, 16}},
        {"the sweep runs downwards when the minimum lies above the maximum",
         44100.0,
         {44100.0, 1.81f, 4300.0f, 144.0f, 73.474f, 0.629f, 16}},
        {"stereo phase 0 sweeps both channels alike", 48000.0, {48000.0, 3.0f, 200.0f, 8000.0f, 0.0f, -0.5f, 8}},
        {"stereo phase 180 puts the channels at opposite ends",
         96000.0,
         {96000.0, 2.0f, 100.0f, 10000.0f, 180.0f, 0.3f, 32}},
        {"-180 degrees likewise", 48000.0, {48000.0, 2.0f, 100.0f, 10000.0f, -180.0f, 0.9f, 4}},
        {"one stage and fast sweep", 48000.0, {48000.0, 10.0f, 20.0f, 20000.0f, 90.0f, 0.0f, 1}},
    };

    for (const auto& c : cases)
    {
        kwfx::Phaser phaser;
        prepare (phaser, c.rate, 512);
        setPhaser (phaser, c.settings);
        auto reference = referenceFor (phaser, c.rate);

        auto expected = lowSines (12000, c.rate);
        auto actual = expected;
        reference.process (expected);
        processInBlocks (phaser, actual, 333);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LE (maxDifference (actual, expected, ch), 1.0e-5f) << c.why << ", channel " << ch;
    }
}

TEST (Phaser, StereoPhaseZeroGivesIdenticalChannelsAndHalfTurnsOppositeEnds)
{
    const auto run = [] (float minCutoff, float maxCutoff, float stereoPhase)
    {
        kwfx::Phaser phaser;
        prepare (phaser, 48000.0, 256);
        setPhaser (phaser, {48000.0, 2.0f, minCutoff, maxCutoff, stereoPhase, 0.4f, 16});
        auto buffer = makeBuffer (2, 6000, [] (int, int i) { return static_cast<float> (std::sin (0.01 * i)); });
        processInBlocks (phaser, buffer, 256);
        return buffer;
    };

    const auto same = run (100.0f, 10000.0f, 0.0f);
    EXPECT_TRUE (std::equal (same.getReadPointer (0), same.getReadPointer (0) + 6000, same.getReadPointer (1)));

    // sin (phase + pi) = -sin (phase), and exp (lnMin + (1 - s) (lnMax - lnMin) / 2) equals
    // exp (lnMax + (s + 1) (lnMin - lnMax) / 2): half a turn sweeps the right channel as a phaser
    // with the two cutoffs swapped sweeps its left one.
    const auto swapped = run (10000.0f, 100.0f, 0.0f);

    for (const auto halfTurn : {180.0f, -180.0f})
    {
        const auto opposite = run (100.0f, 10000.0f, halfTurn);
        float worst = 0.0f;
        for (int i = 0; i < 6000; ++i)
            worst = std::max (worst, std::abs (opposite.getSample (1, i) - swapped.getSample (0, i)));
        EXPECT_LE (worst, 1.0e-5f) << halfTurn;
        EXPECT_GT (maxDifference (opposite, same, 1), 1.0e-2f) << "the right channel moved to the other end";
    }
}

TEST (Phaser, EqualCutoffsGiveAFixedAllPassChain)
{
    constexpr double rate = 48000.0;
    constexpr float cutoff = 400.0f;
    kwfx::Phaser phaser; // both cutoffs default to 400 Hz
    prepare (phaser, rate, 128);
    setPlain (phaser, "lfoFreq", 5.0f);
    setPlain (phaser, "feedback", 0.25f);

    // G from g = tan (pi f / rate), G = g / (1 + g), then 16 stages as written out (in double).
    const auto stored = std::exp (std::log (static_cast<double> (plain (phaser, "minCutoff"))));
    ASSERT_NEAR (stored, cutoff, 0.01);
    const auto g = std::tan (pi * stored / rate);
    const auto G = g / (1.0 + g);
    std::vector<double> s (16, 0.0);
    double memory = 0.0;
    const double feedback = plain (phaser, "feedback");

    auto buffer = makeBuffer (2, 4000, [] (int, int i) { return static_cast<float> (std::sin (0.05 * i)); });
    auto input = buffer;
    processInBlocks (phaser, buffer, 128);

    for (int i = 0; i < 4000; ++i)
    {
        auto x = input.getSample (0, i) + feedback * memory;
        for (auto& state : s)
            x = ReferencePhaser::allPass (state, G, x);
        memory = x;
        ASSERT_NEAR (buffer.getSample (0, i), x, 1.0e-5) << i;
    }
}

TEST (Phaser, ZeroStagesLeaveOnlyTheFeedbackLoop)
{
    constexpr double rate = 44100.0;

    for (const auto fb : {0.0f, 0.5f, -0.95f})
    {
        kwfx::Phaser phaser;
        prepare (phaser, rate, 64);
        setPlain (phaser, "numStages", 0.0f);
        setPlain (phaser, "feedback", fb);
        setPlain (phaser, "lfoFreq", 3.0f);

        auto buffer = stressBuffer (2, 1000, 7u);
        const auto input = buffer;
        processInBlocks (phaser, buffer, 64);

        // out = in + feedback x previous out
        for (int ch = 0; ch < 2; ++ch)
        {
            float previous = 0.0f;
            for (int i = 0; i < 1000; ++i)
            {
                previous = input.getSample (ch, i) + plain (phaser, "feedback") * previous;
                ASSERT_EQ (buffer.getSample (ch, i), previous) << fb << " " << i;
            }
        }
    }
}

TEST (Phaser, ZeroStagesStillAdvanceTheLfo)
{
    // One phaser plays 1000 samples with no stages, its twin hears silence through four stages
    // (which leaves their states at rest); given stages again, the first sweeps where the twin
    // does, and a phaser whose sweep has not moved sounds different.
    constexpr double rate = 44100.0;
    constexpr int played = 1000, after = 2000;
    kwfx::Phaser withoutStages, twin, notAdvanced;

    for (auto* phaser : {&withoutStages, &twin, &notAdvanced})
    {
        prepare (*phaser, rate, 64);
        setPlain (*phaser, "lfoFreq", 3.0f);
        setPlain (*phaser, "numStages", 4.0f);
        setPlain (*phaser, "feedback", 0.0f); // the played samples leave nothing in the loop
        setPlain (*phaser, "minCutoff", 300.0f);
        setPlain (*phaser, "maxCutoff", 5000.0f);
    }

    setPlain (withoutStages, "numStages", 0.0f);
    auto first = stressBuffer (2, played, 7u);
    processInBlocks (withoutStages, first, 64);
    auto silence = makeBuffer (2, played, [] (int, int) { return 0.0f; });
    processInBlocks (twin, silence, 64);
    setPlain (withoutStages, "numStages", 4.0f);

    const auto input = stressBuffer (2, after, 9u);
    auto a = input, b = input, c = input;
    processInBlocks (withoutStages, a, 64);
    processInBlocks (twin, b, 64);
    processInBlocks (notAdvanced, c, 64);

    EXPECT_TRUE (bitIdentical (a, b, 2));
    EXPECT_FALSE (bitIdentical (a, c, 2)) << "the sweep's position shows in the output";
}

TEST (Phaser, DcGainIsOneOverOneMinusFeedback)
{
    struct Case
    {
        float feedback;
        int stages;
    };

    for (const auto c : {Case{0.0f, 16}, Case{0.5f, 16}, Case{-0.6f, 32}, Case{0.9f, 1}, Case{0.9f, 8}})
    {
        kwfx::Phaser phaser;
        prepare (phaser, 48000.0, 512);
        setPlain (phaser, "minCutoff", 2000.0f);
        setPlain (phaser, "maxCutoff", 9000.0f);
        setPlain (phaser, "numStages", static_cast<float> (c.stages));
        setPlain (phaser, "feedback", c.feedback);

        // Every all-pass passes DC unchanged, so y = x + feedback y at rest.
        auto buffer = makeBuffer (2, 96000, [] (int, int) { return 0.25f; });
        processInBlocks (phaser, buffer, 512);
        const auto expected = 0.25f / (1.0f - plain (phaser, "feedback"));

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (buffer.getSample (ch, 95999), expected, 1.0e-4f * expected)
                << "feedback " << c.feedback << ", stages " << c.stages;
    }
}

TEST (Phaser, CutoffsAtOrAboveHalfTheSampleRateStayFiniteAndPassEnergy)
{
    struct Case
    {
        double rate;
        float cutoff;
    };

    // 20 kHz is Nyquist at 40 kHz and above it at 32 kHz and 22.05 kHz.
    for (const auto c : {Case{40000.0, 20000.0f}, Case{32000.0, 20000.0f}, Case{22050.0, 15000.0f}})
    {
        kwfx::Phaser phaser;
        prepare (phaser, c.rate, 256);
        setPlain (phaser, "minCutoff", c.cutoff);
        setPlain (phaser, "maxCutoff", 20000.0f);
        setPlain (phaser, "numStages", 32.0f);

        juce::Random random (3);
        auto buffer = makeBuffer (2, 20000, [&] (int, int) { return random.nextFloat() - 0.5f; });
        const auto inputRms = buffer.getRMSLevel (0, 0, 20000);
        processInBlocks (phaser, buffer, 256);

        ASSERT_TRUE (testing_support::allFinite (buffer)) << c.rate;
        // An all-pass chain keeps the signal's energy.
        EXPECT_NEAR (buffer.getRMSLevel (0, 0, 20000), inputRms, 0.05f * inputRms) << c.rate;
    }
}

TEST (Phaser, ResetClearsStagesMemoryAndPhase)
{
    kwfx::Phaser phaser;
    prepare (phaser, 48000.0, 256);
    setPhaser (phaser, {48000.0, 2.0f, 100.0f, 10000.0f, 30.0f, 0.7f, 16});

    auto first = lowSines (3000, 48000.0);
    auto again = first;
    processInBlocks (phaser, first, 256);
    phaser.reset();
    processInBlocks (phaser, again, 256);
    EXPECT_TRUE (bitIdentical (first, again, 2));
}

//==============================================================================
/** The chorus as its steps read, over JUCE's own Lagrange delay line. */
juce::AudioBuffer<float> referenceChorus (const juce::AudioBuffer<float>& input, double rate, double base, double width,
                                          double stereoDegrees, const double (&rates)[3], int maximumDelay)
{
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line (maximumDelay);
    line.prepare ({rate, 512, 2});
    auto output = input;
    double phases[3] = {};
    const auto offset = stereoDegrees * pi / 180.0;

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            line.pushSample (ch, input.getSample (ch, i));
            float sum = 0.0f;
            for (int v = 0; v < 3; ++v)
            {
                const auto ms = (0.5 * std::sin (phases[v] + (ch == 0 ? 0.0 : offset)) + 0.5) * width + base;
                sum += line.popSample (ch, static_cast<float> (ms / 1000.0 * rate), v == 2);
            }
            output.setSample (ch, i, sum);
        }

        for (int v = 0; v < 3; ++v)
            phases[v] = std::fmod (phases[v] + twoPi * rates[v] / rate, twoPi);
    }

    return output;
}

TEST (Chorus, VoicesFollowTheirSineDelaysFromAResetInPhase)
{
    constexpr double rate = 48000.0;
    kwfx::Chorus chorus;
    prepare (chorus, rate, 512);
    setPlain (chorus, "delay", 17.2f);
    setPlain (chorus, "depth", 4.05f);
    setPlain (chorus, "stereoPhase", -92.24f);
    setPlain (chorus, "lfoFreq0", 1.171f);
    setPlain (chorus, "lfoFreq1", 2.924f);
    setPlain (chorus, "lfoFreq2", 0.718f);

    const double rates[3] = {plain (chorus, "lfoFreq0"), plain (chorus, "lfoFreq1"), plain (chorus, "lfoFreq2")};
    auto buffer = lowSines (30000, rate);
    const auto expected = referenceChorus (buffer, rate, plain (chorus, "delay"), plain (chorus, "depth"),
                                           plain (chorus, "stereoPhase"), rates, chorus.getMaximumDelayInSamples());
    processInBlocks (chorus, buffer, 500);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LE (maxDifference (buffer, expected, ch), 1.0e-5f) << ch;

    // After a reset the run repeats exactly: empty line, voices in phase.
    chorus.reset();
    auto again = lowSines (30000, rate);
    processInBlocks (chorus, again, 500);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LE (maxDifference (again, expected, ch), 1.0e-5f) << ch;
}

TEST (Chorus, AResetInPartsOrCutShortBySwitchingBackSoundsAsIfTheLineHadNeverPlayed)
{
    // Two choruses with the same settings: one plays a signal, the other silence, so only their
    // lines and LFO phases differ. The played one rests and is reset a part at a time (its graph
    // does so while its wet path is silent); a switch before the last part resets what is left.
    constexpr double rate = 48000.0;
    constexpr int block = 64;

    // The parts done before the switch brings it back (-1: until it says it is done).
    for (const auto partsBeforeTheSwitch : {0, 1, -1})
    {
        kwfx::Chorus played, silent;
        for (auto* chorus : {&played, &silent})
        {
            prepare (*chorus, rate, block);
            setPlain (*chorus, "delay", 100.0f);
            setPlain (*chorus, "depth", 20.0f); // the longest reads of the line
            setPlain (*chorus, "lfoFreq1", 3.1f);
        }

        // More than the line holds, so every slot of it was written.
        auto before = stressBuffer (2, static_cast<int> (rate * 0.3), 51u);
        auto silence = makeBuffer (2, before.getNumSamples(), [] (int, int) { return 0.0f; });
        processInBlocks (played, before, block);
        processInBlocks (silent, silence, block);

        expectAResetInPartsSoundsAsAFreshLine (played, silent, partsBeforeTheSwitch, block, 52u);
    }
}

TEST (Chorus, SilenceBetweenPassagesKeepsTheVoicesInStepAndStaysSilent)
{
    // Sound, a silence long enough to empty the line, sound again. One chorus hears true silence
    // (once its line is empty it skips its per-sample work); its twin hears a 1e-30 hiss there,
    // which keeps it on the full path. A voice or line position that the skip failed to move on
    // shows up in the second passage; otherwise the two differ by the hiss alone.
    constexpr double rate = 48000.0;
    constexpr int passage = 7000, silence = 20000;
    constexpr float hiss = 1.0e-30f;

    for (const auto blockSize : {64, 500, 4096})
    {
        kwfx::Chorus quiet, hissing;

        for (auto* chorus : {&quiet, &hissing})
        {
            prepare (*chorus, rate, blockSize);
            setPlain (*chorus, "delay", 23.5f);
            setPlain (*chorus, "depth", 6.2f);
            setPlain (*chorus, "stereoPhase", 71.0f);
            setPlain (*chorus, "lfoFreq0", 0.913f);
            setPlain (*chorus, "lfoFreq1", 3.37f);
            setPlain (*chorus, "lfoFreq2", 7.71f);
        }

        const auto sines = lowSines (passage, rate);
        const auto inSilence = [] (int i) { return i >= passage && i < passage + silence; };
        const auto sound = [&] (int ch, int i) { return sines.getSample (ch, i % (passage + silence)); };
        auto a =
            makeBuffer (2, 2 * passage + silence, [&] (int ch, int i) { return inSilence (i) ? 0.0f : sound (ch, i); });
        auto b =
            makeBuffer (2, 2 * passage + silence,
                        [&] (int ch, int i) { return inSilence (i) ? (i % 2 == 0 ? hiss : -hiss) : sound (ch, i); });
        processInBlocks (quiet, a, blockSize);
        processInBlocks (hissing, b, blockSize);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_LE (maxDifference (a, b, ch), 1.0e-6f) << blockSize << ", channel " << ch;

            // Once the line has emptied, the silence is exact.
            const auto emptied = passage + quiet.getMaximumDelayInSamples() + 4;
            EXPECT_EQ (a.getMagnitude (ch, emptied, passage + silence - emptied), 0.0f) << blockSize;
        }
    }
}

TEST (Chorus, DepthZeroGivesThreeTimesTheInputDelayedByTheBaseDelay)
{
    struct Case
    {
        double rate;
        float delayMs;
        int delaySamples; // delayMs / 1000 x rate
    };

    // The ends of the skewed range are the delays it holds exactly.
    for (const auto c : {Case{48000.0, 100.0f, 4800}, Case{44100.0, 100.0f, 4410}, Case{96000.0, 100.0f, 9600},
                         Case{48000.0, 0.0f, 0}})
    {
        kwfx::Chorus chorus;
        prepare (chorus, c.rate, 256);
        setPlain (chorus, "delay", c.delayMs);
        setPlain (chorus, "depth", 0.0f);
        ASSERT_EQ (plain (chorus, "delay") / 1000.0 * c.rate, static_cast<double> (c.delaySamples));

        auto buffer = stressBuffer (2, 12000, 5u);
        const auto input = buffer;
        processInBlocks (chorus, buffer, 256);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 12000; ++i)
            {
                const auto expected = i >= c.delaySamples ? 3.0f * input.getSample (ch, i - c.delaySamples) : 0.0f;
                ASSERT_NEAR (buffer.getSample (ch, i), expected, 1.0e-6f * std::max (1.0f, std::abs (expected)))
                    << c.rate << " ch " << ch << " sample " << i;
            }
    }
}

TEST (Chorus, LineHoldsTheLongestDelayAndDepthAtEveryRate)
{
    for (const auto rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
    {
        kwfx::Chorus chorus;
        prepare (chorus, rate, 512);
        // ceil ((100 ms + 20 ms) / 1000, in float, x rate) + 8
        const auto expected =
            static_cast<int> (std::ceil (static_cast<double> ((100.0f + 20.0f) / 1000.0f) * rate)) + 8;
        EXPECT_EQ (chorus.getMaximumDelayInSamples(), expected) << rate;
        EXPECT_GE (chorus.getMaximumDelayInSamples(), static_cast<int> (0.12 * rate)) << rate;
    }
}

//==============================================================================
TEST (ModulationNodes, EmptyBlocksChangeNothingAndSteadyBlocksAllocateNothing)
{
    kwfx::Phaser phaser;
    kwfx::Chorus chorus;

    for (kwfx::Processor* node : {static_cast<kwfx::Processor*> (&phaser), static_cast<kwfx::Processor*> (&chorus)})
    {
        prepare (*node, 48000.0, 256);
        auto reference = lowSines (1024, 48000.0);
        auto withEmpty = reference;
        processInBlocks (*node, reference, 256);
        node->reset();

        juce::AudioBuffer<float> empty (2, 0);
        juce::AudioBuffer<float> first (withEmpty.getArrayOfWritePointers(), 2, 0, 512);
        juce::AudioBuffer<float> second (withEmpty.getArrayOfWritePointers(), 2, 512, 512);
        process (*node, empty);
        process (*node, first);
        process (*node, empty);
        process (*node, second);
        EXPECT_TRUE (bitIdentical (reference, withEmpty, 2)) << node->getName();

        auto buffer = stressBuffer (2, 256, 9u);
        const testing_support::ScopedAllocationCounter counter;
        for (int b = 0; b < 20; ++b)
            process (*node, buffer);
        EXPECT_EQ (counter.count(), 0u);
        EXPECT_TRUE (testing_support::allFinite (buffer));
    }
}
} // namespace

} // namespace phaser_chorus_tests
