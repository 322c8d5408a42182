// A host that is late with a block while its transport rolls on (a hiccup on a loaded machine, no
// dropout counted) changes nothing a product plays: the render equals an uninterrupted one. (Where
// the timeline breaks after such a gap the processing starts afresh, as it always did: the audio
// path's own tests hold that.)

#include "products/EveryProduct.h"
#include "products/HostRender.h"
#include "products/ProductSoundSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host_pause_tests
{

using namespace testing_support;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 94; // a second
constexpr int pauseAfterBlock = 30;

/** What happens to the transport while the host is late with the block after pauseAfterBlock. */
enum class Pause
{
    none,
    timelineGoesOn
};

/** The programme played in blocks with the transport rolling; the pause lasts until the watchdog
    has counted a stall's worth of ticks without a block. */
juce::AudioBuffer<float> renderWith (const ProductMaker& row, Pause pause)
{
    auto processor = row.make();
    processor->init();
    drainMessages();
    // Prepared right before the first block: no watchdog tick comes between, in every case.
    processor->prepareToPlay (sampleRate, blockSize);

    RollingTransport playHead (sampleRate);
    processor->setPlayHead (&playHead);

    const auto programme = soundProgramme (numBlocks * blockSize, sampleRate);
    juce::AudioBuffer<float> output (2, numBlocks * blockSize);
    juce::AudioBuffer<float> block (std::max (2, processor->getTotalNumInputChannels()), blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < numBlocks; ++b)
    {
        if (b == pauseAfterBlock + 1 && pause != Pause::none)
        {
            const auto stalled =
                pumpUntil ([&] { return processor->getStallCounter() >= processor->getStallThreshold(); });
            EXPECT_TRUE (stalled) << "the watchdog's timer did not run";
        }

        block.clear();
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, programme, ch, b * blockSize, blockSize);
        processor->processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);

        playHead.samplePosition += blockSize;
    }

    processor->setPlayHead (nullptr);
    return output;
}

class HostPause : public ::testing::TestWithParam<ProductMaker>
{
};

TEST_P (HostPause, ALateBlockOnARollingTimelineChangesNothing)
{
    const auto& row = GetParam();
    const auto uninterrupted = renderWith (row, Pause::none);
    ASSERT_TRUE (allFinite (uninterrupted));

    const auto paused = compareSamples (renderWith (row, Pause::timelineGoesOn), uninterrupted);
    EXPECT_EQ (paused.count, 0) << "first different sample " << paused.first;
}

INSTANTIATE_TEST_SUITE_P (EveryProduct, HostPause, ::testing::ValuesIn (everyProduct()),
                          [] (const ::testing::TestParamInfo<ProductMaker>& info)
                          { return std::string (info.param.name); });
} // namespace

} // namespace host_pause_tests
