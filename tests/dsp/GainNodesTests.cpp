/*
 * Checks the gain-node family (Gain, GainDB, StereoGain, DryWetMixer and Multiplier) through the
 * node_testing helpers, which prepare a node, set a parameter by plain value or text, run a buffer
 * through it and compare buffers bit for bit. The nodeCases table drives the tests that every node
 * must pass: finite output under parameter jumps, a reset that finishes a ramp, and an empty block
 * that changes nothing. The tests after it pin exact values for each node. Order matters
 * throughout: a parameter set after prepare ramps over the ramp length, while one set before
 * prepare takes effect at once.
 */
#include "dsp/GainNodes.h"
#include "dsp/ParameterText.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace gain_nodes_tests
{

namespace
{
using namespace node_testing;

// At 48 kHz the ramp is 480 samples, so index rampLength - 1 (479) is the last ramp sample, the
// first at the target.
constexpr double rate = 48000.0;
constexpr int rampLength = 480; // floor(10 ms x 48 kHz)
// 10^(24/20), the top of the Gain range as a linear factor.
constexpr float plus24dB = 15.848932f;

// Builds the Gain the tests share; its starting gain is unity, which
// GainAtUnityIsBitExactAndAtZeroSilentOnceTheRampEnds checks bit for bit.
std::unique_ptr<kwfx::Processor> makeGain() { return std::make_unique<kwfx::Gain> (0.0f, plus24dB, 1.0f); }

/** Every node of this family, with a parameter move that changes what it outputs. */
struct NodeCase
{
    const char* name;
    std::function<std::unique_ptr<kwfx::Processor>()> make;
    // 4 for the nodes with two stereo inputs on channels 0-1 and 2-3; their output is read from
    // channels 0-1 only.
    int numChannels;
    const char* parameterID;
    // A plain value, in the parameter's own units, that differs from the default so the node's
    // output changes.
    float movedTo;
};

// i must lie in [0, numNodeCases); the table is built once, on the first call.
const NodeCase& nodeCases (int i)
{
    // StereoGain appears twice so each channel's parameter gets its own run.
    static const NodeCase cases[] = {
        {"Gain", makeGain, 2, "gain", 0.25f},
        {"GainDB", [] { return std::make_unique<kwfx::GainDB>(); }, 2, "gain", -12.0f},
        {"StereoGain left", [] { return std::make_unique<kwfx::StereoGain>(); }, 2, "gain0", 4.0f},
        {"StereoGain right", [] { return std::make_unique<kwfx::StereoGain>(); }, 2, "gain1", 0.0f},
        {"DryWetMixer", [] { return std::make_unique<kwfx::DryWetMixer>(); }, 4, "paramWetMix", 0.3f},
        {"Multiplier", [] { return std::make_unique<kwfx::Multiplier>(); }, 4, "outputType", 1.0f},
    };
    return cases[i];
}

// Must equal the number of entries in cases above.
constexpr int numNodeCases = 6;

TEST (GainNodes, EveryNodeOutputsFiniteSamplesForAnyFiniteInput)
{
    for (int c = 0; c < numNodeCases; ++c)
    {
        const auto& nodeCase = nodeCases (c);
        auto node = nodeCase.make();
        prepare (*node, rate, 256);
        // A different seed for each case, so no two nodes see the same input.
        auto buffer = stressBuffer (nodeCase.numChannels, 4096, 7u + static_cast<unsigned> (c));

        // Parameter jumps across the whole range while blocks run, so ramps run over the extremes.
        for (int block = 0; block < 16; ++block)
        {
            // Normalised values (block * 7 + 3) % 11 / 10 give 0.3, 1.0, 0.6, 0.2, 0.9, ..., so
            // over 16 blocks every step from 0 to 1 is hit and each new block starts a ramp toward
            // a distant value.
            for (auto* p : node->getParameters())
                p->setValueNotifyingHost (static_cast<float> ((block * 7 + 3) % 11) / 10.0f);

            // A 256-sample view into buffer at offset block * 256, processed in place; 16 blocks
            // cover all 4096 samples.
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), nodeCase.numChannels, block * 256, 256);
            process (*node, part);
        }

        // Only the first two channels hold output, even for the four-channel nodes.
        juce::AudioBuffer<float> output (buffer.getArrayOfWritePointers(), 2, buffer.getNumSamples());
        EXPECT_TRUE (testing_support::allFinite (output)) << nodeCase.name;
    }
}

TEST (GainNodes, AResetMidRampLandsOnTheTarget)
{
    for (int c = 0; c < numNodeCases; ++c)
    {
        const auto& nodeCase = nodeCases (c);
        auto moving = nodeCase.make();
        prepare (*moving, rate, 512);
        setPlain (*moving, nodeCase.parameterID, nodeCase.movedTo);
        auto first = stressBuffer (nodeCase.numChannels, 100, 1u);
        // 100 samples leave the node about a fifth of the way through its 480-sample ramp when
        // reset is called.
        process (*moving, first);
        moving->reset();

        // A node that was set before it was prepared sits at the target without a ramp.
        auto settled = nodeCase.make();
        setPlain (*settled, nodeCase.parameterID, nodeCase.movedTo);
        prepare (*settled, rate, 512);

        auto a = stressBuffer (nodeCase.numChannels, 512, 2u);
        auto b = a;
        process (*moving, a);
        process (*settled, b);
        // Equal output means reset jumped straight to the target instead of resuming the ramp.
        EXPECT_TRUE (bitIdentical (a, b, 2)) << nodeCase.name;
    }
}

TEST (GainNodes, AnEmptyBlockChangesNothing)
{
    for (int c = 0; c < numNodeCases; ++c)
    {
        const auto& nodeCase = nodeCases (c);
        auto withEmpty = nodeCase.make();
        auto without = nodeCase.make();

        // Both nodes get the same history: a parameter move and 100 samples of its ramp.
        for (auto* node : {withEmpty.get(), without.get()})
        {
            prepare (*node, rate, 512);
            setPlain (*node, nodeCase.parameterID, nodeCase.movedTo);
            auto start = stressBuffer (nodeCase.numChannels, 100, 3u);
            process (*node, start);
        }

        juce::AudioBuffer<float> empty (nodeCase.numChannels, 0);
        // A zero-length block must not advance the ramp or any other state.
        process (*withEmpty, empty);

        auto a = stressBuffer (nodeCase.numChannels, 512, 4u);
        auto b = a;
        process (*withEmpty, a);
        process (*without, b);
        EXPECT_TRUE (bitIdentical (a, b, 2)) << nodeCase.name;
    }
}

TEST (GainNodes, GainAtUnityIsBitExactAndAtZeroSilentOnceTheRampEnds)
{
    auto gain = makeGain();
    prepare (*gain, rate, 1024);

    const auto input = stressBuffer (2, 1024, 5u);
    auto buffer = input;
    process (*gain, buffer);
    // At unity the node must leave every bit as it is, not merely come close.
    EXPECT_TRUE (bitIdentical (buffer, input, 2)) << "the default unity gain";

    setPlain (*gain, "gain", 0.0f);
    buffer = input;
    process (*gain, buffer);

    // The last ramp sample is scaled by 1 - 480/480 = 0, so silence starts at index 479.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = rampLength - 1; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.0f) << "sample " << i;
}

TEST (GainNodes, GainRampsLinearlyOverTenMilliseconds)
{
    auto gain = makeGain();
    prepare (*gain, rate, 1024);
    setPlain (*gain, "gain", 0.0f);

    // A constant 1 input makes each output sample equal to the applied gain.
    auto buffer = makeBuffer (2, 1024, [] (int, int) { return 1.0f; });
    process (*gain, buffer);

    // Sample j of the ramp, counting from 1, is scaled by 1 - j/480. The value is a running sum of
    // single-precision steps, so it may drift by up to one epsilon per step.
    const auto drift = rampLength * std::numeric_limits<float>::epsilon();

    for (int ch = 0; ch < 2; ++ch)
    {
        // For example, j = 240 sits at index 239 and must read 0.5; drift is 480 x 2^-23, about
        // 5.7e-5.
        for (int j = 1; j <= rampLength; ++j)
            ASSERT_NEAR (buffer.getSample (ch, j - 1), 1.0f - static_cast<float> (j) / rampLength, drift)
                << "sample " << j;

        for (int i = rampLength; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.0f);
    }
}

TEST (GainNodes, RampLengthFollowsTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int expected;
    };

    for (const auto& c : {Case{44100.0, 441}, Case{48000.0, 480}, Case{96000.0, 960}, Case{22050.0, 220}})
    {
        // floor(10 ms x rate): 44100 gives 441, and 22050 gives 220.5, floored to 220.
        EXPECT_EQ (kwfx::RampedNode::rampLengthFor (c.sampleRate), c.expected) << c.sampleRate;

        kwfx::Gain gain (0.0f, plus24dB, 1.0f);
        prepare (gain, c.sampleRate, 2048);
        setPlain (gain, "gain", 0.0f);
        auto buffer = makeBuffer (2, 2048, [] (int, int) { return 1.0f; });
        process (gain, buffer);
        // The sample before the last ramp sample is still above zero, so the ramp is not shorter
        // than expected.
        EXPECT_GT (buffer.getSample (0, c.expected - 2), 0.0f) << c.sampleRate;
        EXPECT_EQ (buffer.getSample (0, c.expected - 1), 0.0f) << c.sampleRate;
    }
}

TEST (GainNodes, AChangeBeforeTheFirstPrepareTakesEffectWithoutARamp)
{
    kwfx::Gain gain (0.0f, plus24dB, 1.0f);
    setPlain (gain, "gain", 0.5f);
    // Read back instead of using 0.5, since the stored value is what the node applies.
    const auto expected = plain (gain, "gain");

    // Unprepared, a block already carries the new gain in full.
    auto unprepared = makeBuffer (2, 64, [] (int, int) { return 1.0f; });
    // Processing before prepare must already apply the full gain.
    process (gain, unprepared);
    EXPECT_EQ (unprepared.getSample (0, 0), expected);

    prepare (gain, rate, 256);
    auto buffer = makeBuffer (2, 256, [] (int, int) { return 1.0f; });
    process (gain, buffer);

    // Channel 1 is checked over the whole block: after prepare, no ramp starts from an older
    // value.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (1, i), expected);
}

TEST (GainNodes, DecibelGainFactors)
{
    struct Case
    {
        float decibels;
        double expectedFactor;
        const char* why;
    };

    const Case cases[] = {
        {-100.0f, 0.0, "the bottom of the range is exact silence"},
        {0.0f, 1.0, "0 dB leaves the signal unchanged"},
        {-6.0f, std::pow (10.0, -6.0 / 20.0), "-6 dB scales by 0.501187"},
        {-99.0f, std::pow (10.0, -99.0 / 20.0), "just above the bottom is a tiny gain, not silence"},
    };

    for (const auto& c : cases)
    {
        kwfx::GainDB node;
        setPlain (node, "gain", c.decibels);
        prepare (node, rate, 256);

        const auto input =
            makeBuffer (2, 256, [] (int ch, int i) { return std::sin (0.05f * static_cast<float> (i + ch)); });
        auto buffer = input;
        process (node, buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), input.getSample (ch, i) * c.expectedFactor, 1.0e-6) << c.why;

        if (c.decibels == 0.0f)
            EXPECT_TRUE (bitIdentical (buffer, input, 2)) << c.why;
    }

    kwfx::GainDB node;
    // The text has two decimals and the unit sits in the label, not in the text.
    EXPECT_EQ (node.getGainParameter().getCurrentValueAsText(), "0.00");
    setPlain (node, "gain", -6.0f);
    EXPECT_EQ (node.getGainParameter().getCurrentValueAsText(), "-6.00");
    EXPECT_EQ (node.getGainParameter().getLabel(), "dB");
}

TEST (GainNodes, StereoGainSilencesOnlyTheChannelSetToMinusInfinity)
{
    kwfx::StereoGain node;
    prepare (node, rate, 1024);
    // The text form of minus infinity must parse to a plain value of exactly 0.
    setText (node, "gain0", "-" + kwfx::c_infinitySymbol);
    EXPECT_EQ (plain (node, "gain0"), 0.0f);

    const auto input = stressBuffer (2, 1024, 9u);
    auto buffer = input;
    process (node, buffer);

    for (int i = rampLength - 1; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), 0.0f);

    // memcmp demands the right channel come through bit for bit.
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (1), input.getReadPointer (1), sizeof (float) * 1024), 0)
        << "the right channel is untouched";
}

TEST (GainNodes, DryWetMixerWeighsItsInputs)
{
    struct Case
    {
        float wet;
        const char* why;
    };

    for (const auto& c :
         {Case{1.0f, "fully wet outputs the wet input only"}, Case{0.0f, "fully dry outputs the dry input only"},
          Case{0.4f, "0.4 mixes 0.6 dry and 0.4 wet"}})
    {
        kwfx::DryWetMixer mixer;
        setPlain (mixer, "paramWetMix", c.wet);
        prepare (mixer, rate, 512);
        // Read after prepare, so the expected mix uses the value the node stores.
        const auto wet = plain (mixer, "paramWetMix");

        // Channels 0-1 carry the dry sine and 2-3 a distinct wet ramp, so any swap of dry and wet
        // shows.
        const auto input = makeBuffer (4, 512,
                                       [] (int ch, int i) {
                                           return ch < 2 ? std::sin (0.01f * static_cast<float> (i))
                                                         : 0.5f - 0.001f * static_cast<float> (i + ch);
                                       });
        auto buffer = input;
        process (mixer, buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_NEAR (buffer.getSample (ch, i),
                             (1.0f - wet) * input.getSample (ch, i) + wet * input.getSample (ch + 2, i), 1.0e-6f)
                    << c.why;
    }

    // A move ramps: halfway through 480 samples the mix is halfway between the two settings.
    kwfx::DryWetMixer mixer;
    // Starting from the default, fully wet here, so the constant-1 dry input and 0 wet input make
    // the output equal to 1 - wet.
    prepare (mixer, rate, 512);
    setPlain (mixer, "paramWetMix", 0.0f);
    auto buffer = makeBuffer (4, 512, [] (int ch, int) { return ch < 2 ? 1.0f : 0.0f; });
    process (mixer, buffer);
    // Index 239 is ramp sample 240 of 480, where the wet mix has fallen from 1 to 0.5.
    EXPECT_NEAR (buffer.getSample (0, rampLength / 2 - 1), 0.5f, 1.0e-5f);
    EXPECT_EQ (buffer.getSample (0, rampLength - 1), 1.0f);

    // The wet mix text shows one decimal.
    EXPECT_EQ (parameter (mixer, "paramWetMix").getCurrentValueAsText(), "0.0");
}

TEST (GainNodes, AStandingMixIsTheBuffersGainThenAddBitForBit)
{
    // At rest the mixer works in one pass; it must give exactly what scaling the dry channels by
    // 1 - wet and adding the wet ones times wet with the buffer's own calls gives, signed zeros, NaNs
    // and infinities included, for every kind of factor (a dry factor of 0, of 1 through a wet mix
    // too small to move it, and of anything else).
    const float wets[] = {1.0f, 1.0e-9f, 0.37f, 0.999f};

    for (const auto wet : wets)
    {
        kwfx::DryWetMixer mixer;
        setPlain (mixer, "paramWetMix", wet);
        // 333 samples, an odd block size, so the one-pass path is compared at a length that is not
        // a power of two.
        prepare (mixer, rate, 333);
        const auto stored = plain (mixer, "paramWetMix");
        const auto input = makeBuffer (4, 333,
                                       [] (int ch, int i)
                                       {
                                           // Every 41st sample is -0, NaN or infinity, shifted by
                                           // 3 per channel so dry and wet specials fall at
                                           // different indices.
                                           switch ((i + 3 * ch) % 41)
                                           {
                                           case 0:
                                               return -0.0f;
                                           case 1:
                                               return std::numeric_limits<float>::quiet_NaN();
                                           case 2:
                                               return std::numeric_limits<float>::infinity();
                                           default:
                                               return std::sin (0.03f * static_cast<float> (i * (ch + 1)));
                                           }
                                       });
        auto buffer = input;
        process (mixer, buffer);

        auto expected = input;
        for (int ch = 0; ch < 2; ++ch)
        {
            // The reference scales the dry channels first, then adds wet times the stored mix, in
            // the same order as the node.
            expected.applyGain (ch, 0, 333, 1.0f - stored);
            expected.addFrom (ch, 0, expected, ch + 2, 0, 333, stored);
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 333; ++i)
            {
                const auto a = buffer.getSample (ch, i), b = expected.getSample (ch, i);
                // Any two NaNs count as equal; every other value must match bit for bit, which
                // tells -0 from +0.
                ASSERT_TRUE ((std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof a) == 0)
                    << "wet " << wet << " channel " << ch << " sample " << i << ": " << a << " vs " << b;
            }
    }
}

TEST (GainNodes, MultiplierPassesEitherInputOrTheirProduct)
{
    struct Case
    {
        const char* choice;
        bool silentB;
        std::function<float (float a, float b)> expected;
        const char* why;
    };

    // Choices are set by their text; A is input bus 0 (channels 0-1) and B is bus 1 (channels
    // 2-3).
    const Case cases[] = {
        {"A", false, [] (float a, float) { return a; }, "A passes input bus 0"},
        {"B", false, [] (float, float b) { return b; }, "B outputs input bus 1 and ignores bus 0"},
        {"A * B", false, [] (float a, float b) { return a * b; }, "the product sample by sample"},
        {"A * B", true, [] (float, float) { return 0.0f; }, "a silent bus 1 silences the product"},
    };

    for (const auto& c : cases)
    {
        kwfx::Multiplier node;
        prepare (node, rate, 256);
        setText (node, "outputType", c.choice);

        const auto input = makeBuffer (4, 256,
                                       [&] (int ch, int i)
                                       {
                                           // Case silentB zeroes bus 1 so the product must come
                                           // out exactly 0.
                                           if (ch >= 2 && c.silentB)
                                               return 0.0f;
                                           return std::sin (0.03f * static_cast<float> (i * (ch + 1)));
                                       });
        auto buffer = input;
        process (node, buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (ch, i), c.expected (input.getSample (ch, i), input.getSample (ch + 2, i)))
                    << c.why;
    }

    kwfx::Multiplier fresh;
    // A node that was never set outputs the product.
    EXPECT_EQ (parameter (fresh, "outputType").getCurrentValueAsText(), "A * B") << "the product is the default";
}
} // namespace

} // namespace gain_nodes_tests
