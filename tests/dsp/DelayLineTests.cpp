#include "dsp/CrossFadeStack.h"
#include "dsp/DelayLine.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace delay_line_tests
{

namespace
{
using namespace node_testing;

/** An instance that ignores its input and outputs one value, so the output of a stack shows
    exactly how its instances are mixed. */
struct ConstantSource
{
    explicit ConstantSource (float v) : value (v) {}

    void prepare (const juce::dsp::ProcessSpec&) { ++prepares; }
    void reset() { ++resets; }

    void process (const float* const*, float* const* output, int numSamples)
    {
        for (int ch = 0; ch < 2; ++ch)
            std::fill (output[ch], output[ch] + numSamples, value);
    }

    float value;
    int prepares = 0, resets = 0;
};

using Stack = kwfx::CrossFadeStack<ConstantSource>;

void prepareStack (Stack& stack, double rate, int blockSize)
{
    stack.prepare ({rate, static_cast<juce::uint32> (blockSize), 2});
}

void pushValue (Stack& stack, float value) { stack.push (std::make_unique<ConstantSource> (value)); }

juce::AudioBuffer<float> runStack (Stack& stack, int numSamples, int blockSize = 64)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();

    for (int start = 0; start < numSamples; start += blockSize)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start,
                                        std::min (blockSize, numSamples - start));
        stack.process (block);
    }

    return buffer;
}

/** The stack at rest on instance `value`, with a block processed so that the next push fades. */
void settle (Stack& stack, double rate, float value)
{
    pushValue (stack, value);
    prepareStack (stack, rate, 512);
    runStack (stack, 64);
}

TEST (CrossFadeStack, FadeLengthsFollowTheSampleRate)
{
    struct Case
    {
        double rate;
        int expectedLength;
        const char* why;
    };

    const Case cases[] = {
        {44100.0, 441, "10 ms at 44.1 kHz"},
        {48000.0, 480, "10 ms at 48 kHz"},
        {96000.0, 961, "1/960 summed in single precision falls just short of 1 after 960 steps"},
    };

    for (const auto& c : cases)
    {
        Stack stack;
        settle (stack, c.rate, 0.0f);
        pushValue (stack, 1.0f);
        ASSERT_EQ (stack.getNumInstances(), 2);

        const auto out = runStack (stack, 2048);
        const auto fadeSamples = 0.01 * c.rate;

        // Sample j of the fade (from 1) mixes j / (fade time x rate) of the new instance, until the
        // new one has the output to itself.
        for (int j = 1; j < c.expectedLength; ++j)
            ASSERT_NEAR (out.getSample (0, j - 1), j / fadeSamples, j * std::numeric_limits<float>::epsilon())
                << c.why << " sample " << j;

        for (int i = c.expectedLength - 1; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (1, i), 1.0f) << c.why << " sample " << i + 1;

        EXPECT_LT (out.getSample (0, c.expectedLength - 2), 1.0f) << c.why;
        EXPECT_EQ (stack.getNumInstances(), 1) << "the old instance is dropped once faded out";
        EXPECT_EQ (stack.getInstance (0)->value, 1.0f);
    }
}

TEST (CrossFadeStack, PushesBetweenTwoBlocksCostOneFade)
{
    Stack stack;
    settle (stack, 48000.0, 0.0f);

    for (const auto value : {1.0f, 2.0f, 3.0f})
        pushValue (stack, value);

    EXPECT_EQ (stack.getNumInstances(), 2) << "the one heard and the last one pushed";
    EXPECT_EQ (stack.getInstance (0)->value, 3.0f);
    EXPECT_EQ (stack.getInstance (1)->value, 0.0f);
    EXPECT_NEAR (runStack (stack, 1).getSample (0, 0), 3.0f / 480.0f, 1.0e-6f) << "one fade, from its start";
}

TEST (CrossFadeStack, APushBeforeAnyBlockReplacesWithoutAFade)
{
    struct Case
    {
        const char* when;
        std::function<void (Stack&)> before;
    };

    const Case cases[] = {
        {"after prepare", [] (Stack& s) { prepareStack (s, 48000.0, 512); }},
        {"after reset",
         [] (Stack& s)
         {
             runStack (s, 64);
             s.reset();
         }},
        {"after an empty block",
         [] (Stack& s)
         {
             juce::AudioBuffer<float> empty (2, 0);
             s.process (empty);
         }},
    };

    for (const auto& c : cases)
    {
        Stack stack;
        pushValue (stack, 0.0f);
        prepareStack (stack, 48000.0, 512);
        c.before (stack);
        pushValue (stack, 1.0f);

        EXPECT_EQ (stack.getNumInstances(), 1) << c.when;
        EXPECT_EQ (runStack (stack, 64).getSample (0, 0), 1.0f) << c.when;
    }
}

TEST (CrossFadeStack, ASecondPushDuringAFadeStacksAThirdInstance)
{
    Stack stack;
    settle (stack, 48000.0, 0.0f);
    pushValue (stack, 1.0f);
    EXPECT_NEAR (runStack (stack, 240).getSample (0, 239), 0.5f, 1.0e-4f) << "half-way";

    pushValue (stack, 2.0f);
    ASSERT_EQ (stack.getNumInstances(), 3);

    // Both fades advance together, the newest from its start and the older from half-way:
    // out = (1 - q) ((1 - p) 0 + p 1) + q 2.
    const auto out = runStack (stack, 480);
    const auto step = 1.0 / 480.0;

    for (const int j : {1, 100, 239})
    {
        const auto p = 0.5 + j * step, q = j * step;
        EXPECT_NEAR (out.getSample (0, j - 1), (1.0 - q) * p + q * 2.0, 1.0e-4) << "sample " << j;
    }

    // The first fade ended after 240 more samples and dropped the oldest instance; the second
    // continues over the first's instance alone.
    EXPECT_NEAR (out.getSample (0, 300 - 1), (1.0 - 300 * step) * 1.0 + 300 * step * 2.0, 1.0e-4);
    EXPECT_EQ (out.getSample (0, 479), 2.0f);
    EXPECT_EQ (stack.getNumInstances(), 1);
}

TEST (CrossFadeStack, AResetDuringAFadeKeepsOnlyTheNewestAndForgetsTheFade)
{
    Stack stack;
    settle (stack, 48000.0, 0.0f);
    pushValue (stack, 1.0f);
    runStack (stack, 100);
    const auto resetsBefore = stack.getInstance (0)->resets;

    stack.reset();
    EXPECT_EQ (stack.getNumInstances(), 1);
    EXPECT_EQ (stack.getInstance (0)->value, 1.0f);
    EXPECT_EQ (stack.getInstance (0)->resets, resetsBefore + 1);
    EXPECT_EQ (runStack (stack, 64).getSample (1, 0), 1.0f);
}

TEST (CrossFadeStack, AnEmptyStackOutputsSilenceOnEveryChannel)
{
    Stack stack;
    prepareStack (stack, 48000.0, 512);
    auto buffer = stressBuffer (4, 256, 21u);
    stack.process (buffer);

    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.0f);
}

TEST (CrossFadeStack, PrepareUpdatesTheStepAndPreparesOnlyTheNewest)
{
    Stack stack;
    pushValue (stack, 0.0f);
    prepareStack (stack, 96000.0, 256);
    EXPECT_EQ (stack.getInstance (0)->prepares, 1);

    // A new fade time applies to fades already running.
    runStack (stack, 64);
    pushValue (stack, 1.0f);
    runStack (stack, 480);
    stack.setFadeTime (0.005);
    const auto out = runStack (stack, 480);
    EXPECT_NEAR (out.getSample (0, 0), 0.5 + 1.0 / 480.0, 1.0e-4);
    EXPECT_EQ (out.getSample (0, 239), 1.0f) << "the second half ran at the new step";
}

/** A constant source that reports its destruction, to see when and where instances are freed. */
struct TrackedSource : public ConstantSource
{
    TrackedSource (float v, std::vector<float>& log) : ConstantSource (v), destroyed (log) {}
    ~TrackedSource() { destroyed.push_back (value); }

    std::vector<float>& destroyed;
};

// process() and reset() run on the audio thread: an instance they drop must stay alive (no free
// there) until the next push or prepare, which run elsewhere.
TEST (CrossFadeStack, DroppedInstancesAreFreedOnlyOffTheAudioPath)
{
    using TrackedStack = kwfx::CrossFadeStack<TrackedSource>;

    struct Case
    {
        const char* drop;
        std::function<void (TrackedStack&)> dropOld;
        std::function<void (TrackedStack&)> free;
    };

    const auto runFade = [] (TrackedStack& s)
    {
        juce::AudioBuffer<float> buffer (2, 600);
        s.process (buffer);
    };

    const Case cases[] = {
        {"a finished fade, then prepare", runFade,
         [] (TrackedStack& s) {
             s.prepare ({48000.0, 512, 2});
         }},
        {"a reset during the fade, then prepare", [] (TrackedStack& s) { s.reset(); },
         [] (TrackedStack& s) {
             s.prepare ({48000.0, 512, 2});
         }},
    };

    for (const auto& c : cases)
    {
        std::vector<float> destroyed;
        TrackedStack stack;
        stack.push (std::make_unique<TrackedSource> (0.0f, destroyed));
        stack.prepare ({48000.0, 512, 2});
        juce::AudioBuffer<float> block (2, 64);
        stack.process (block);
        stack.push (std::make_unique<TrackedSource> (1.0f, destroyed));
        stack.process (block);

        c.dropOld (stack);
        EXPECT_EQ (stack.getNumInstances(), 1) << c.drop;
        EXPECT_TRUE (destroyed.empty()) << c.drop << ": freed on the audio path";

        c.free (stack);
        EXPECT_EQ (destroyed, std::vector<float>{0.0f}) << c.drop;
    }

    // The next push frees what the audio path dropped, and an instance replaced before it was heard.
    std::vector<float> destroyed;
    TrackedStack stack;
    stack.push (std::make_unique<TrackedSource> (0.0f, destroyed));
    stack.prepare ({48000.0, 512, 2});
    juce::AudioBuffer<float> block (2, 600);
    stack.process (block);
    stack.push (std::make_unique<TrackedSource> (1.0f, destroyed));
    stack.process (block);
    EXPECT_TRUE (destroyed.empty());
    stack.push (std::make_unique<TrackedSource> (2.0f, destroyed));
    EXPECT_EQ (destroyed, std::vector<float>{0.0f});
    stack.push (std::make_unique<TrackedSource> (3.0f, destroyed));
    EXPECT_EQ (destroyed, (std::vector<float>{0.0f, 2.0f}));
}

// A block longer than prepared is mixed in prepared-size pieces: the same samples as prepared-size
// blocks, and the stack's buffers never grow (or allocate) on the audio thread.
TEST (CrossFadeStack, ABlockLongerThanPreparedFadesLikePreparedBlocksWithoutAllocating)
{
    constexpr int prepared = 64, longBlock = 700;

    const auto fading = []
    {
        auto stack = std::make_unique<Stack>();
        pushValue (*stack, 0.0f);
        prepareStack (*stack, 48000.0, prepared);
        runStack (*stack, prepared, prepared);
        pushValue (*stack, 1.0f);
        return stack;
    };

    auto inBlocks = fading();
    const auto expected = runStack (*inBlocks, longBlock, prepared);

    auto whole = fading();
    juce::AudioBuffer<float> output (2, longBlock);
    output.clear();
    std::size_t heapOperations = 0;
    {
        const testing_support::ScopedAllocationCounter counter;
        whole->process (output);
        heapOperations = counter.count();
    }

    EXPECT_EQ (heapOperations, 0u);
    for (int i = 0; i < longBlock; ++i)
        ASSERT_EQ (output.getSample (0, i), expected.getSample (0, i)) << "sample " << i;
    EXPECT_EQ (whole->getNumInstances(), 1) << "the 480-sample fade finished inside the block";
}

// A caller holding the lock of every push may process without the stack's lock: the same samples,
// instances and fades as process() through pushes, a fade, a fade in a fade, a reset, empty blocks
// and an empty stack.
TEST (CrossFadeStack, ProcessingUnderTheWritersLockMixesAsProcessDoes)
{
    struct Step
    {
        const char* what;
        std::function<void (Stack&)> change;
        int numSamples;
    };

    const Step steps[] = {
        {"an empty stack", [] (Stack&) {}, 64},
        {"the first instance", [] (Stack& s) { pushValue (s, 0.25f); }, 64},
        {"an empty block", [] (Stack&) {}, 0},
        {"a fade", [] (Stack& s) { pushValue (s, 1.0f); }, 200},
        {"a fade in a fade", [] (Stack& s) { pushValue (s, -2.0f); }, 333},
        {"a reset during a fade",
         [] (Stack& s)
         {
             pushValue (s, 3.0f);
             s.reset();
         },
         64},
        {"a fade to its end and beyond", [] (Stack& s) { pushValue (s, 0.5f); }, 1100},
        {"a block longer than prepared", [] (Stack& s) { pushValue (s, 4.0f); }, 700},
    };

    Stack locked, writersLocked;
    const juce::CriticalSection writersLock;

    for (auto* stack : {&locked, &writersLocked})
        prepareStack (*stack, 48000.0, 512);

    for (const auto& step : steps)
    {
        step.change (locked);
        auto expected = stressBuffer (2, step.numSamples, 5u);
        locked.process (expected);

        auto output = stressBuffer (2, step.numSamples, 5u);
        {
            const juce::ScopedLock lock (writersLock);
            step.change (writersLocked);
            writersLocked.processUnderWritersLock (output);
        }

        ASSERT_EQ (writersLocked.getNumInstances(), locked.getNumInstances()) << step.what;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < step.numSamples; ++i)
                ASSERT_EQ (output.getSample (ch, i), expected.getSample (ch, i))
                    << step.what << " channel " << ch << " sample " << i;
    }
}

//==============================================================================
constexpr double rate = 48000.0;

/** A ramp that tells every sample apart. */
float signalAt (int i) { return 0.001f * static_cast<float> (i + 1); }

juce::AudioBuffer<float> rampSignal (int numSamples)
{
    return makeBuffer (2, numSamples, [] (int ch, int i) { return ch == 0 ? signalAt (i) : -signalAt (i); });
}

TEST (DelayLine, DelaysByWholeSamples)
{
    struct Case
    {
        int unit;
        float time;
        int expectedSamples;
        const char* why;
    };

    const Case cases[] = {
        {kwfx::DelayLine::milliseconds, 1.04f, 50, "49.92 samples round to 50"},
        {kwfx::DelayLine::milliseconds, 0.0f, 0, "0 ms passes audio unchanged"},
        {kwfx::DelayLine::milliseconds, 100.0f, 4800, "the longest lookahead"},
        {kwfx::DelayLine::samples, 10.0f, 10, "samples as given"},
        {kwfx::DelayLine::samples, 2.5f, 2, "an exact half rounds to the even neighbour"},
        {kwfx::DelayLine::samples, 3.5f, 4, "an exact half rounds to the even neighbour"},
        {kwfx::DelayLine::samples, 0.4f, 0, "under half a sample passes through"},
        {2, 10.0f, 0, "an unknown unit passes through"},
    };

    for (const auto& c : cases)
    {
        kwfx::DelayLine delay (c.unit, 100.0f);
        setPlain (delay, "delayTime", c.time);
        prepare (delay, rate, 512);

        // Odd block lengths so that blocks straddle the memory's wrap.
        auto buffer = rampSignal (6000);
        processInBlocks (delay, buffer, 37);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto expected = i < c.expectedSamples ? 0.0f : signalAt (i - c.expectedSamples);
            ASSERT_EQ (buffer.getSample (0, i), expected) << c.why << " sample " << i;
            ASSERT_EQ (buffer.getSample (1, i), -expected) << c.why << " sample " << i;
        }
    }
}

TEST (DelayLine, ATapProcessesInPlaceAndIntoSeparateChannelsAlike)
{
    kwfx::DelayLine::Tap inPlace (7.0f, kwfx::DelayLine::samples), separate (7.0f, kwfx::DelayLine::samples);
    const juce::dsp::ProcessSpec spec{rate, 64, 2};
    inPlace.prepare (spec);
    separate.prepare (spec);

    const auto input = stressBuffer (2, 64, 5u);
    auto a = input;
    juce::AudioBuffer<float> b (2, 64);

    for (int start = 0; start < 64; start += 5)
    {
        const auto n = std::min (5, 64 - start);
        float* aChannels[] = {a.getWritePointer (0, start), a.getWritePointer (1, start)};
        const float* inChannels[] = {input.getReadPointer (0, start), input.getReadPointer (1, start)};
        float* bChannels[] = {b.getWritePointer (0, start), b.getWritePointer (1, start)};
        inPlace.process (aChannels, aChannels, n);
        separate.process (inChannels, bChannels, n);
    }

    EXPECT_TRUE (bitIdentical (a, b, 2));
}

/** Output of a tap of d samples made at sample `madeAt`: silent for its first d samples. */
float tapOutput (int i, int delaySamples, int madeAt)
{
    return i - madeAt < delaySamples ? 0.0f : signalAt (i - delaySamples);
}

TEST (DelayLine, AChangeDuringPlaybackCrossfadesOverTenMilliseconds)
{
    kwfx::DelayLine delay (kwfx::DelayLine::milliseconds, 100.0f);
    setPlain (delay, "delayTime", 1.0f); // 48 samples
    prepare (delay, rate, 256);

    auto buffer = rampSignal (2048);
    juce::AudioBuffer<float> before (buffer.getArrayOfWritePointers(), 2, 0, 512);
    processInBlocks (delay, before, 256);

    setPlain (delay, "delayTime", 2.0f); // 96 samples
    juce::AudioBuffer<float> after (buffer.getArrayOfWritePointers(), 2, 512, 1536);
    processInBlocks (delay, after, 256);

    // Sample j of the fade (from 1) is (1 - j/480) of the old delay plus j/480 of the new tap,
    // which is silent until it has filled.
    for (int j = 1; j <= 480; ++j)
    {
        const auto i = 512 + j - 1;
        const auto p = j / 480.0;
        const auto expected = (1.0 - p) * tapOutput (i, 48, 0) + p * tapOutput (i, 96, 512);
        ASSERT_NEAR (buffer.getSample (0, i), expected, 1.0e-5) << "sample " << j;
    }

    for (int i = 512 + 480; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), signalAt (i - 96)) << "only the new tap remains";
}

TEST (DelayLine, ChangesBetweenBlocksAndAfterResetsFadeAtMostOnce)
{
    /** The ramp delayed by d samples with nothing before it: what a tap plays from cleared memory. */
    const auto expectDelayedBy = [] (const juce::AudioBuffer<float>& out, int d, const char* why)
    {
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (0, i), i < d ? 0.0f : signalAt (i - d)) << why << ", sample " << i;
    };

    kwfx::DelayLine delay (kwfx::DelayLine::milliseconds, 100.0f), toldOnce (kwfx::DelayLine::milliseconds, 100.0f);
    prepare (delay, rate, 256);
    prepare (toldOnce, rate, 256);

    // Right after prepare the first change replaces the tap: no fade from the one it had.
    setPlain (delay, "delayTime", 1.0f);
    setPlain (toldOnce, "delayTime", 1.0f);
    auto buffer = rampSignal (512);
    auto twinBuffer = buffer;
    process (delay, buffer);
    process (toldOnce, twinBuffer);
    expectDelayedBy (buffer, 48, "the first change after prepare");

    // Three changes between two blocks fade once, to the last: as if only the last was made.
    for (const auto ms : {2.0f, 3.0f, 4.0f})
        setPlain (delay, "delayTime", ms);
    setPlain (toldOnce, "delayTime", 4.0f);

    buffer = rampSignal (256);
    twinBuffer = buffer;
    process (delay, buffer);
    process (toldOnce, twinBuffer);
    EXPECT_TRUE (bitIdentical (buffer, twinBuffer, 2)) << "the changes in between leave no trace";

    // A reset during the fade keeps the newest tap with its memory cleared.
    delay.reset();
    buffer = rampSignal (512);
    process (delay, buffer);
    expectDelayedBy (buffer, 192, "a reset during the fade");

    // And the first change after the reset replaces without a fade.
    delay.reset();
    setPlain (delay, "delayTime", 1.0f);
    buffer = rampSignal (512);
    process (delay, buffer);
    expectDelayedBy (buffer, 48, "the first change after a reset");
}

// A document tells a line the time it has whenever a mode keeps it: a new tap starts from a cleared
// memory, and fading to it would drop the delayed sound for the length of the delay.
TEST (DelayLine, ATimeItHasAlreadyKeepsTheTapAndWhatItHolds)
{
    struct Case
    {
        const char* what;
        std::vector<float> toldFirst, toldThen; // ms; a block of 256 between
        std::vector<float> twinFirst, twinThen;
        bool soundsAsTwin;
    };

    const Case cases[] = {
        {"the time it has", {1.0f}, {}, {}, {}, true},
        {"a new time, then back before a block heard it", {2.0f, 1.0f}, {}, {}, {}, true},
        {"the newest time again during its fade", {2.0f}, {2.0f}, {2.0f}, {}, true},
        {"the time faded from, during the fade", {2.0f}, {1.0f}, {2.0f}, {}, false},
        {"a new time", {2.0f}, {}, {}, {}, false},
    };

    for (const auto& c : cases)
    {
        kwfx::DelayLine told (kwfx::DelayLine::milliseconds, 100.0f), twin (kwfx::DelayLine::milliseconds, 100.0f);
        juce::AudioBuffer<float> outputs[2];
        kwfx::DelayLine* lines[] = {&told, &twin};

        for (int k = 0; k < 2; ++k)
        {
            auto& line = *lines[k];
            setPlain (line, "delayTime", 1.0f);
            prepare (line, rate, 256);
            outputs[k] = rampSignal (2048);
            juce::AudioBuffer<float> before (outputs[k].getArrayOfWritePointers(), 2, 0, 512);
            processInBlocks (line, before, 256);

            for (const auto ms : k == 0 ? c.toldFirst : c.twinFirst)
                setPlain (line, "delayTime", ms);

            juce::AudioBuffer<float> between (outputs[k].getArrayOfWritePointers(), 2, 512, 256);
            process (line, between);

            for (const auto ms : k == 0 ? c.toldThen : c.twinThen)
                setPlain (line, "delayTime", ms);
        }

        for (int k = 0; k < 2; ++k)
        {
            juce::AudioBuffer<float> after (outputs[k].getArrayOfWritePointers(), 2, 768, 1280);
            processInBlocks (*lines[k], after, 256);
        }

        EXPECT_EQ (bitIdentical (outputs[0], outputs[1], 2), c.soundsAsTwin) << c.what;
    }
}

TEST (DelayLine, FiniteOutputAndEmptyBlocks)
{
    kwfx::DelayLine delay (kwfx::DelayLine::milliseconds, 100.0f);
    prepare (delay, rate, 256);
    auto buffer = stressBuffer (2, 8192, 17u);

    for (int block = 0; block < 32; ++block)
    {
        setPlain (delay, "delayTime", static_cast<float> ((block * 37) % 101));
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, block * 256, 256);
        process (delay, part);
    }

    EXPECT_TRUE (testing_support::allFinite (buffer));

    // An empty block neither advances a fade nor makes the next change fade.
    kwfx::DelayLine a (kwfx::DelayLine::samples, 100.0f), b (kwfx::DelayLine::samples, 100.0f);
    for (auto* d : {&a, &b})
    {
        prepare (*d, rate, 256);
        auto start = rampSignal (64);
        process (*d, start);
        setPlain (*d, "delayTime", 20.0f);
    }

    juce::AudioBuffer<float> empty (2, 0);
    process (a, empty);

    auto outA = rampSignal (512), outB = outA;
    process (a, outA);
    process (b, outB);
    EXPECT_TRUE (bitIdentical (outA, outB, 2));
}

TEST (DelayLine, ParameterTextsAndLabels)
{
    struct Case
    {
        int unit;
        const char* label;
    };

    for (const auto& c :
         {Case{kwfx::DelayLine::milliseconds, "ms"}, Case{kwfx::DelayLine::samples, "samples"}, Case{2, ""}})
    {
        kwfx::DelayLine delay (c.unit, 100.0f);
        EXPECT_EQ (parameter (delay, "delayTime").getLabel(), c.label);
        EXPECT_EQ (parameter (delay, "delayTime").getCurrentValueAsText(), "0.00");
        setText (delay, "delayTime", "1.04");
        EXPECT_FLOAT_EQ (plain (delay, "delayTime"), 1.04f) << "the plain number is read";
        EXPECT_EQ (parameter (delay, "delayTime").getCurrentValueAsText(), "1.04");
        EXPECT_EQ (delay.getLatencySamples(), 0) << "the delay is not reported as latency";
    }

    kwfx::DelayLine delay (kwfx::DelayLine::milliseconds, 100.0f);
    EXPECT_EQ (parameter (delay, "delayTime").getNormalisableRange().end, 100.0f);
    EXPECT_EQ (parameter (delay, "delayTime").getNormalisableRange().skew, 1.0f);
}
} // namespace

} // namespace delay_line_tests
