// A render sounds the same however long after its instance was prepared it starts, and a reset
// (the stall watchdog's after a pause of the host's threads without a play position, or a host's)
// starts the processing afresh: from there on every product plays what a fresh instance plays on
// the same input, sample for sample. The watchdog's ticks are driven here, never waited for.

#include "plugin/StartRenders.h"
#include "products/HostRender.h"
#include "products/ProductSoundSupport.h"
#include "products/comp/CompProcessor.h"
#include "products/max/MaxProcessor.h"
#include "products/mod/ModTestSupport.h"
#include "products/mod/SfxProcessor.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "products/sat/SaturateProcessor.h"
#include "products/tone/ToneProcessor.h"
#include "products/transient/TransientProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace render_start_tests
{

using namespace testing_support;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 40;
constexpr juce::int64 jitterSeed = 20261216;

/** A product with settings that keep every stage of it busy (StartRenders.h). */
struct ProductRow
{
    const char* name;
    std::function<std::unique_ptr<DulpAudioProcessor>()> make;
    const start_renders::BusyRow& busy;
};

void PrintTo (const ProductRow& row, std::ostream* os) { *os << row.name; }

template <typename Product> ProductRow row (const char* name, const char* product)
{
    return {name, [] { return std::unique_ptr<DulpAudioProcessor> (std::make_unique<Product>()); },
            *start_renders::busyRowOf (product)};
}

std::vector<ProductRow> products()
{
    return {
        row<TelvarPluginProcessor> ("KorvoPro", "Korvo Pro"),
        row<ToneProcessor> ("KorvoTone", "Korvo Tone"),
        row<SaturateProcessor> ("KorvoSat", "Korvo Sat"),
        row<SfxProcessor> ("KorvoMod", "Korvo Mod"),
        row<CompProcessor> ("KorvoComp", "Korvo Comp"),
        row<MaxProcessor> ("KorvoMax", "Korvo Max"),
        row<TransientProcessor> ("KorvoTransient", "Korvo Transient"),
    };
}

/** Calls the watchdog's tick as its timer does on the message thread. */
struct Watchdog : DulpAudioProcessor
{
    static void tick (DulpAudioProcessor& processor, int ticks)
    {
        const auto timerTick = &Watchdog::timerCallback;
        for (int i = 0; i < ticks; ++i)
            (processor.*timerTick)();
    }
};

/** An instance set up with the row's busy settings and prepared; no message runs after that, so
    no timer of its own ticks before the test says. */
std::unique_ptr<DulpAudioProcessor> prepared (const ProductRow& row)
{
    auto processor = row.make();
    processor->init();
    setPlain (*processor, row.busy.settings);
    drainMessages();
    processor->prepareToPlay (sampleRate, blockSize);
    if (row.busy.drifts)
        seedPitchDrifter (*processor, jitterSeed);
    return processor;
}

juce::AudioBuffer<float> programmeFor (const DulpAudioProcessor& processor, int numSamples)
{
    // A sidechain, where the product has one, stays silent.
    const auto programme = soundProgramme (numSamples, sampleRate);
    juce::AudioBuffer<float> input (std::max (2, processor.getTotalNumInputChannels()), numSamples);
    input.clear();
    for (int ch = 0; ch < 2; ++ch)
        input.copyFrom (ch, 0, programme, ch, 0, numSamples);
    return input;
}

juce::AudioBuffer<float> mainChannels (const juce::AudioBuffer<float>& output)
{
    juce::AudioBuffer<float> main (2, output.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        main.copyFrom (ch, 0, output, ch, 0, output.getNumSamples());
    return main;
}

class RenderStart : public ::testing::TestWithParam<ProductRow>
{
};

TEST_P (RenderStart, TheFirstBlockSoundsTheSameHoweverLongAfterPreparationItComes)
{
    const auto& row = GetParam();
    auto atOnce = prepared (row);
    const auto threshold = atOnce->getStallThreshold();
    const auto input = programmeFor (*atOnce, numBlocks * blockSize);
    const auto lengths = blockLengths (input.getNumSamples(), false);
    const auto reference = mainChannels (render (*atOnce, input, lengths));
    ASSERT_TRUE (allFinite (reference));

    for (const auto ticks : {threshold - 1, threshold, 5 * threshold})
    {
        SCOPED_TRACE (std::to_string (ticks) + " watchdog ticks before the first block");
        auto late = prepared (row);
        Watchdog::tick (*late, ticks);
        const auto differences = compareSamples (mainChannels (render (*late, input, lengths)), reference);
        EXPECT_EQ (differences.count, 0) << "first different sample " << differences.first;
    }
}

TEST_P (RenderStart, AfterARestartItPlaysWhatAFreshInstanceDoes)
{
    struct Restart
    {
        const char* how;
        std::function<void (DulpAudioProcessor&)> restart;
    };

    const Restart restarts[] = {
        {"a stall: the host's threads paused, no play position",
         [] (DulpAudioProcessor& p) { Watchdog::tick (p, p.getStallThreshold()); }},
        {"the host's reset", [] (DulpAudioProcessor& p) { p.reset(); }},
        {"activated again, as JUCE's VST3 wrapper does it",
         [] (DulpAudioProcessor& p)
         {
             p.releaseResources();
             p.prepareToPlay (sampleRate, blockSize);
         }},
        {"activated again, as the LV2 entry does it: prepared again, never released",
         [] (DulpAudioProcessor& p) { p.prepareToPlay (sampleRate, blockSize); }},
    };

    const auto& row = GetParam();
    for (const auto& r : restarts)
    {
        SCOPED_TRACE (r.how);
        auto restarted = prepared (row);
        const auto input = programmeFor (*restarted, numBlocks * blockSize);
        const auto restartAt = 12 * blockSize;

        render (*restarted, input, blockLengths (restartAt, false));
        r.restart (*restarted);
        if (row.busy.drifts)
            seedPitchDrifter (*restarted, jitterSeed);
        const auto rest = from (input, restartAt);
        const auto lengths = blockLengths (rest.getNumSamples(), false);
        const auto afterRestart = mainChannels (render (*restarted, rest, lengths));

        const auto fromFresh = mainChannels (render (*prepared (row), rest, lengths));
        ASSERT_TRUE (allFinite (fromFresh));

        const auto differences = compareSamples (afterRestart, fromFresh);
        EXPECT_EQ (differences.count, 0) << "first different sample " << differences.first;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryProduct, RenderStart, ::testing::ValuesIn (products()),
                          [] (const ::testing::TestParamInfo<ProductRow>& info)
                          { return std::string (info.param.name); });
} // namespace

} // namespace render_start_tests
