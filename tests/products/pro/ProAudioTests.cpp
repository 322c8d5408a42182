// Korvo Pro's whole chain on the audio thread: whatever the host feeds it, in whatever block sizes,
// the output stays finite and steady-state processing allocates nothing.

#include "products/pro/ProTestSupport.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace pro_audio_tests
{

using namespace testing_support;

// Each pass runs 28 blocks through one instance. The first four passes are only checked for finite
// output; the ten passes after them must also make no heap allocation.
TEST (ProAudio, AnyInputInAnyBlockSizeGivesFiniteOutputWithoutAllocating)
{
    auto pro = std::make_unique<TelvarPluginProcessor>();
    pro->init();

    // Every block below has four channels, which fill the stereo main and sidechain pairs of this
    // layout. If the layout were refused, the buffers would not match the buses, so the test stops
    // here.
    ASSERT_TRUE (pro->setBusesLayout (testing_support::stereoWithSidechain()));

    constexpr int maximumBlock = 512;
    // No block size below exceeds the 512 given here; the largest, 512, hits the limit exactly.
    pro->prepareToPlay (48000.0, maximumBlock);

    // Full-scale noise on main and sidechain; some blocks carry a burst of NaN, infinity and huge
    // values, which the chain must never pass on.
    const int blockSizes[] = {1, 64, 512, 17, 300, 2, 511};
    std::vector<juce::AudioBuffer<float>> blocks;
    juce::Random random (7);
    // 28 blocks cycle through the seven sizes four times, so each size appears four times in every
    // pass.
    for (int i = 0; i < 28; ++i)
    {
        const auto size = blockSizes[static_cast<size_t> (i) % std::size (blockSizes)];
        juce::AudioBuffer<float> block (4, size);
        for (int ch = 0; ch < 4; ++ch)
            for (int s = 0; s < size; ++s)
                block.setSample (ch, s, random.nextFloat() * 2.0f - 1.0f);

        // Blocks 3, 8, 13, 18 and 23 take the burst. By i % 7 their sizes are 17, 64, 511, 300 and
        // 512, so bad values arrive in short, mid-sized and full blocks.
        if (i % 5 == 3)
        {
            block.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
            // For a 17-sample block this is sample 8. Each of the four channels gets one bad
            // value, at the start, middle or end of the block.
            block.setSample (1, size / 2, std::numeric_limits<float>::infinity());
            block.setSample (2, size - 1, -std::numeric_limits<float>::infinity());
            block.setSample (3, 0, 1.0e30f);
        }

        blocks.push_back (std::move (block));
    }

    // The work buffers are sized once, before any counting starts. Each makeCopyOf then copies
    // into a buffer that already fits, so the copy can run inside the counted passes.
    std::vector<juce::AudioBuffer<float>> work;
    for (const auto& block : blocks)
        work.emplace_back (4, block.getNumSamples());

    juce::MidiBuffer midi;
    const auto runAll = [&]
    {
        bool finite = true;
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            // processBlock overwrites its buffer, so each pass copies again from the untouched
            // source blocks. Every pass therefore feeds in the same input.
            work[i].makeCopyOf (blocks[i], true);
            pro->processBlock (work[i], midi);
            // One non-finite block makes the pass fail, but the remaining blocks still run.
            finite = finite && allFinite (work[i]);
        }
        return finite;
    };

    // The first passes let every fade and ramp settle.
    for (int pass = 0; pass < 4; ++pass)
        EXPECT_TRUE (runAll()) << "pass " << pass;

    std::size_t allocations = 0;
    bool finite = true;
    {
        const ScopedAllocationCounter counter;
        for (int pass = 0; pass < 10; ++pass)
            finite = runAll() && finite;
        allocations = counter.count();
    }

    EXPECT_TRUE (finite);
    EXPECT_EQ (allocations, 0u);
}

TEST (ProAudio, SavedStateRestoresIntoASecondInstanceByteForByte)
{
    auto first = std::make_unique<TelvarPluginProcessor>();
    first->init();

    // Away from the defaults: modes, switches, choices, a trim, amounts and a crossover.
    struct Setting
    {
        const char* id;
        float normalised;
    };
    const Setting settings[] = {
        {"SaturateMode", 1.0f},   {"DynamicsEnable", 0.0f},   {"ToneMode", 0.4f},          {"ModMode", 0.75f},
        {"MaxMode", 0.5f},        {"paramSolo", 0.2f},        {"SaturateTrim", 0.8f},      {"paramSaturation", 0.6f},
        {"paramCompColor", 0.3f}, {"paramToneRouting", 0.0f}, {"paramLowCrossover", 0.7f}, {"paramMaxCharacter", 1.0f},
        {"input_gain", 0.25f},
    };
    for (const auto& s : settings)
        first->getParameterState()->getParameter (s.id)->setValueNotifyingHost (s.normalised);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    auto second = std::make_unique<TelvarPluginProcessor>();
    second->init();
    // The saved bytes go to a second, freshly initialised instance, not back into the instance
    // that saved them.
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    // Saving again from the restored instance must give the same bytes. On a mismatch, both states
    // are printed for comparison.
    EXPECT_EQ (restored, saved) << restored.toString() << "\n---\n" << saved.toString();

    // Matching by index relies on both instances listing their parameters in the same order, as
    // two instances of one class initialised alike.
    for (int i = 0; i < first->getParameters().size(); ++i)
        EXPECT_EQ (second->getParameters()[i]->getValue(), first->getParameters()[i]->getValue())
            << first->getParameters()[i]->getName (100);
}

} // namespace pro_audio_tests
