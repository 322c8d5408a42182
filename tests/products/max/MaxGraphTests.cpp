// Korvo Max's graph: the shell's chain around Korvo Pro's Max module and clipper, node for node as
// Korvo Pro builds them; the start-up documents, the modes and the clip characters, and when the
// character's document and the copy of a mode's crossovers to the host controls happen.

#include "dsp/Crossover.h"
#include "dsp/Waveshaper.h"
#include "products/ProductSoundSupport.h"
#include "products/max/MaxTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/FakeCatalogue.h"
#include "support/GraphDump.h"
#include "support/StartUpLogging.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace max_graph_tests
{

using namespace testing_support;

namespace
{
const char* const modeNames[] = {"OTT", "Massive", "Tight", "Open", "Crush"};

juce::String dumpOf (kwfx::Processor* node) { return describeNodeTree (*node).joinIntoString ("\n"); }

int clipperType (MaxProcessor& max) { return max.maxModule.softClipper->getTypeParameter().getIndex(); }

float clipperShape (MaxProcessor& max)
{
    for (auto* parameter : max.maxModule.softClipper->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged->getParameterID() == "shape")
            return plainValueOf (*ranged);
    return -1.0f;
}

int characterIndex (MaxProcessor& max) { return max.maxModule.paramMaxCharacter->getParameterIndex(); }

/** A silent 64-sample block played on a thread of its own, as a host's audio thread plays it. */
void playBlockOnAnotherThread (MaxProcessor& max)
{
    std::thread (
        [&max]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            buffer.clear();
            juce::MidiBuffer midi;
            max.processBlock (buffer, midi);
        })
        .join();
}
} // namespace

TEST (MaxGraph, TheModuleAndTheClipperAreKorvoProsNodeForNodeInEveryModeAndCharacter)
{
    // The same builder, the same documents, mapper sources of the same IDs: names, classes,
    // construction values, parameters, mappers and wiring all agree.
    auto max = makeMax();
    auto pro = makePro();

    for (int mode = 0; mode < 5; ++mode)
        for (int character = 0; character < 3; ++character)
        {
            SCOPED_TRACE (juce::String (modeNames[mode]) + " " + juce::String (character));
            setPlain (*max, "paramMaxMode", static_cast<float> (mode));
            setPlain (*pro, "MaxMode", static_cast<float> (mode));
            setPlain (*max, "paramMaxCharacter", static_cast<float> (character));
            setPlain (*pro, "paramMaxCharacter", static_cast<float> (character));
            drainMessages();

            const auto maxDump = dumpOf (max->maxModule.graph);
            EXPECT_GT (describeNodeTree (*max->maxModule.graph).size(), 150);
            EXPECT_EQ (maxDump, dumpOf (pro->maxModule.graph));
            EXPECT_EQ (dumpOf (max->maxModule.softClipperGraph), dumpOf (pro->maxModule.softClipperGraph));
            EXPECT_EQ (plainValueOf (*max, "paramLowCrossover"), plainValueOf (*pro, "paramLowCrossover"));
            EXPECT_EQ (plainValueOf (*max, "paramHighCrossover"), plainValueOf (*pro, "paramHighCrossover"));
        }
}

TEST (MaxGraph, StartUpLoadsTheGlobalDocumentThenTheFirstModeThenTheStoredCharactersClip)
{
    // Each document names one node of its own and nodes of the other tag, which it must not reach.
    const FakeCatalogue catalogue ({
        {"KorvoMax_OTT.xml", startUpDocument ("Max", {"MaxModule.graph", "inputMeter"})},
        {"KorvoMax_Massive.xml", startUpDocument ("Max", {"limiter1"})},
        {"KorvoMax_Clip_Off.xml", startUpDocument ("Max", {"MaxModule.softClipperGraph", "outputMeter"})},
        {"KorvoMax_Clip_Hard.xml", startUpDocument ("Max", {"limiter1"})},
        {"KorvoMax_Global_onLoad.xml", startUpDocument ("Global", {"inputMeter", "outputMeter", "MaxModule.graph"})},
        {"KorvoPro_Global_onLoad.xml", startUpDocument ("Global", {"inputMeter"})},
    });
    auto max = std::make_unique<StartUpLogging<MaxProcessor>> (
        catalogue.get(), std::vector<juce::String>{"inputMeter", "outputMeter", "MaxModule.graph", "limiter1",
                                                   "MaxModule.softClipperGraph"});
    max->init();

    // Global, then "OTT", then the character sweep: only the character's reaction loads something.
    juce::StringArray expected{"preset inputMeter", "preset outputMeter", "preset MaxModule.graph"};
    for (int index = 0; index < 12; ++index)
    {
        expected.add ("reaction " + juce::String (index));
        if (index == 11)
            expected.add ("preset MaxModule.softClipperGraph");
    }
    EXPECT_EQ (max->log, expected);

    // A mode change loads that mode's document; a character change the character's clip.
    max->log.clear();
    setPlain (*max, "paramMaxMode", 1.0f);
    max->log.sort (false);
    EXPECT_EQ (max->log, juce::StringArray ({"preset limiter1", "reaction 3 with a value"}));
    max->log.clear();
    setPlain (*max, "paramMaxCharacter", 2.0f);
    EXPECT_EQ (max->log, juce::StringArray ({"reaction 11 with a value", "preset limiter1"}));

    max.reset();
    drainMessages();
}

TEST (MaxGraph, ModesAndCharactersAreChosenIndependently)
{
    // Each mode's module and each character's clipper, from an instance that set only that one.
    auto max = makeMax();
    juce::StringArray modeDumps, clipperDumps;
    for (int mode = 0; mode < 5; ++mode)
    {
        auto fresh = makeMax();
        setPlain (*fresh, "paramMaxMode", static_cast<float> (mode));
        drainMessages();
        modeDumps.add (dumpOf (fresh->maxModule.graph));
    }
    for (int character = 0; character < 3; ++character)
    {
        auto fresh = makeMax();
        setPlain (*fresh, "paramMaxCharacter", static_cast<float> (character));
        clipperDumps.add (dumpOf (fresh->maxModule.softClipperGraph));
    }
    ASSERT_NE (clipperDumps[1], clipperDumps[2]);
    ASSERT_NE (modeDumps[0], modeDumps[1]);

    struct Step
    {
        int mode, character; // one of them changes at each step
    };
    const Step steps[] = {{0, 2}, {1, 2}, {1, 1}, {3, 1}, {3, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 1}, {0, 1}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (modeNames[step.mode]) + " " + juce::String (step.character));
        setPlain (*max, "paramMaxMode", static_cast<float> (step.mode));
        setPlain (*max, "paramMaxCharacter", static_cast<float> (step.character));
        drainMessages();
        EXPECT_EQ (dumpOf (max->maxModule.graph), modeDumps[step.mode]);
        EXPECT_EQ (dumpOf (max->maxModule.softClipperGraph), clipperDumps[step.character]);
    }
}

TEST (MaxGraph, TheCharacterReactionReadsTheStoredChoiceAndReloadsOnEveryNotification)
{
    auto max = makeMax();
    auto& character = hostParameter (*max, "paramMaxCharacter");

    struct Case
    {
        float plain;
        int type;
        float shape;
    };
    const Case cases[] = {{1.0f, kwfx::Waveshaper::arctan, 0.33f},
                          {2.0f, kwfx::Waveshaper::hardClip, 1.0f},
                          {0.0f, kwfx::Waveshaper::off, 1.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.plain);
        // A change on the message thread loads at once.
        setPlain (*max, "paramMaxCharacter", c.plain);
        EXPECT_EQ (clipperType (*max), c.type);
        EXPECT_NEAR (clipperShape (*max), c.shape, 1.0e-6f);

        // The same value notified again loads again, over a hand-moved clipper.
        max->maxModule.softClipper->getTypeParameter().setValueNotifyingHost (c.type == 0 ? 1.0f : 0.0f);
        character.setValueNotifyingHost (character.getValue());
        EXPECT_EQ (clipperType (*max), c.type);

        // The start-up sweep's call, or any value passed, loads the stored choice's document.
        for (const auto passed : {-1.0f, 0.0f, 1.0f})
        {
            max->maxModule.softClipper->getTypeParameter().setValueNotifyingHost (c.type == 0 ? 1.0f : 0.0f);
            max->parameterValueChanged (characterIndex (*max), passed);
            EXPECT_EQ (clipperType (*max), c.type) << "passed " << passed;
        }
    }

    // Any other parameter's reaction leaves the clipper alone.
    max->maxModule.softClipper->getTypeParameter().setValueNotifyingHost (1.0f);
    const auto moved = dumpOf (max->maxModule.softClipperGraph);
    for (const char* id : {"paramMax", "paramMaxMode", "paramMulti", "paramLowCrossover"})
        max->parameterValueChanged (hostParameter (*max, id).getParameterIndex(), -1.0f);
    EXPECT_EQ (dumpOf (max->maxModule.softClipperGraph), moved);
}

TEST (MaxGraph, CharacterAutomatedOnTheAudioThreadAllocatesNothingAndLandsOnTheNextMessageTurn)
{
    // A host resending "Hard" every block for two seconds: the document load waits for the message
    // thread, which loads it once, while the compiled background preset is in force from the block of the
    // change; an offline render loads it at once, in that block.
    constexpr int blockSize = 256;
    constexpr int blocks = 2 * 48000 / blockSize;
    // The clipper's mix ramps in over 10 ms when it starts from "Off".
    constexpr int rampBlocks = 480 / blockSize + 1;

    for (const bool offline : {false, true})
    {
        SCOPED_TRACE (offline ? "offline render" : "real-time playback");
        auto max = makeMax();
        max->setNonRealtime (offline);
        max->prepareToPlay (48000.0, blockSize);
        drainMessages();
        ASSERT_EQ (clipperType (*max), kwfx::Waveshaper::off);

        auto& character = hostParameter (*max, "paramMaxCharacter");
        juce::AudioBuffer<float> buffer (2, blockSize);
        // Six times fillWithSine's quarter scale: 1.5, loud enough that only the clipper keeps it below 1.
        const auto playBlock = [&] { return playSineBlock (*max, buffer, 6.0f); };

        size_t blocksWithHeapOperations = 0;
        int typeAfterFirstBlock = -1;
        float largestOnceRampedIn = 0.0f;

        std::thread audio (
            [&]
            {
                for (int block = 0; block < blocks; ++block)
                {
                    const ScopedAllocationCounter counter;
                    character.setValueNotifyingHost (1.0f);
                    const auto peak = playBlock();
                    if (!offline)
                        blocksWithHeapOperations += counter.count() > 0 ? 1 : 0;

                    typeAfterFirstBlock = block == 0 ? clipperType (*max) : typeAfterFirstBlock;
                    largestOnceRampedIn = block >= rampBlocks ? std::max (largestOnceRampedIn, peak) : 0.0f;
                }
            });
        audio.join();

        // Both hear the character from the block of the change: offline it loads at once, in real
        // time the compiled background preset is in force until the message thread has loaded it.
        EXPECT_EQ (typeAfterFirstBlock, kwfx::Waveshaper::hardClip);
        EXPECT_LE (largestOnceRampedIn, 1.0f) << "clipped hard";

        if (!offline)
        {
            EXPECT_EQ (blocksWithHeapOperations, 0u);
            max->deliverAudioThreadSignals();
            EXPECT_EQ (clipperType (*max), kwfx::Waveshaper::hardClip);

            float largest = 0.0f;
            for (int block = 0; block < 2 * rampBlocks; ++block)
                largest = block >= rampBlocks ? std::max (largest, playBlock()) : playBlock();
            EXPECT_LE (largest, 1.0f) << "clipped hard once loaded";
        }
    }
}

TEST (MaxGraph, AModesCrossoversReachTheHostControlsAfterTheChangeNotInsideIt)
{
    // A plug-in wrapper drops a parameter change made while the host is setting another one, so the
    // copy waits for the message thread's next turn; it reads the node then, keeping a host move
    // made in between.
    struct Case
    {
        int mode;
        float low, high;
    };
    const Case cases[] = {
        {1, 125.0f, 4000.0f}, {2, 222.0f, 2200.0f}, {4, 59.6f, 2000.0f}, {3, 88.3f, 2500.0f}, {0, 88.3f, 2500.0f}};
    auto max = makeMax();
    drainMessages();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (modeNames[c.mode]);
        const auto lowBefore = plainValueOf (*max, "paramLowCrossover");
        setPlain (*max, "paramMaxMode", static_cast<float> (c.mode));
        EXPECT_EQ (plainValueOf (*max, "paramLowCrossover"), lowBefore) << "copied inside the host's change";
        EXPECT_NEAR (max->maxModule.crossover->getLowCrossoverFreqParameter().get(), c.low, c.low * 1e-4f);
        drainMessages();
        EXPECT_NEAR (plainValueOf (*max, "paramLowCrossover"), c.low, c.low * 1e-4f);
        EXPECT_NEAR (plainValueOf (*max, "paramHighCrossover"), c.high, c.high * 1e-4f);
    }

    // Blocks on the audio thread: the message thread's change loads once the host's call has
    // returned, and a crossover the host sets before the change is told stands over the mode's
    // (the other takes the mode's), whether the load or a block tells it.
    max->prepareToPlay (48000.0, 64);
    playBlockOnAnotherThread (*max);
    drainMessages();

    setPlain (*max, "paramMaxMode", 2.0f);
    setPlain (*max, "paramLowCrossover", 150.0f);
    drainMessages();
    max->deliverAudioThreadSignals();
    EXPECT_NEAR (max->maxModule.crossover->getLowCrossoverFreqParameter().get(), 150.0f, 0.05f);
    EXPECT_NEAR (plainValueOf (*max, "paramLowCrossover"), 150.0f, 0.05f);
    EXPECT_NEAR (plainValueOf (*max, "paramHighCrossover"), 2200.0f, 0.5f);

    setPlain (*max, "paramMaxMode", 4.0f);
    setPlain (*max, "paramHighCrossover", 6000.0f);
    playBlockOnAnotherThread (*max);
    EXPECT_NEAR (max->maxModule.crossover->getLowCrossoverFreqParameter().get(), 59.6f, 0.05f) << "told by the block";
    drainMessages();
    max->deliverAudioThreadSignals();
    EXPECT_NEAR (max->maxModule.crossover->getHighCrossoverFreqParameter().get(), 6000.0f, 1.0f);
    EXPECT_NEAR (plainValueOf (*max, "paramHighCrossover"), 6000.0f, 1.0f);
    EXPECT_NEAR (plainValueOf (*max, "paramLowCrossover"), 59.6f, 0.05f);

    // An offline render's thread loads the mode there and posts nothing: the message thread's timer
    // makes the copy (whenever it next runs, maybe already while messages drain), keeping a host
    // move made in between.
    max->setNonRealtime (true);
    std::thread ([&] { setPlain (*max, "paramMaxMode", 1.0f); }).join();
    EXPECT_NEAR (max->maxModule.crossover->getLowCrossoverFreqParameter().get(), 125.0f, 0.05f);
    setPlain (*max, "paramHighCrossover", 7000.0f);
    drainMessages();
    max->deliverAudioThreadSignals();
    EXPECT_NEAR (plainValueOf (*max, "paramLowCrossover"), 125.0f, 0.05f);
    EXPECT_NEAR (plainValueOf (*max, "paramHighCrossover"), 7000.0f, 1.0f);
    EXPECT_NEAR (max->maxModule.crossover->getHighCrossoverFreqParameter().get(), 7000.0f, 1.0f);
}

TEST (MaxGraph, AHostCrossoverAtTheWaitingModesOwnValueLeavesTheNextModeItsCrossovers)
{
    // The host sets the low crossover to exactly what the mode changed on the message thread is
    // about to set: telling the mode moves nothing. The next mode's crossovers still take, and the
    // host controls and a saved state follow them.
    auto tight = makeMax();
    setPlain (*tight, "paramMaxMode", 2.0f);
    drainMessages();
    const auto tightLow = tight->maxModule.crossover->getLowCrossoverFreqParameter().get();

    for (const bool toldByABlock : {true, false})
    {
        SCOPED_TRACE (toldByABlock ? "told by a block" : "told by the load");
        auto max = makeMax();
        max->prepareToPlay (48000.0, 64);
        playBlockOnAnotherThread (*max);
        drainMessages();

        setPlain (*max, "paramMaxMode", 2.0f);
        setPlain (*max, "paramLowCrossover", tightLow);
        ASSERT_EQ (max->maxModule.crossover->getLowCrossoverFreqParameter().get(), tightLow)
            << "the host's value is not the one the mode sets";
        if (toldByABlock)
            playBlockOnAnotherThread (*max);
        drainMessages();
        max->deliverAudioThreadSignals();

        setPlain (*max, "paramMaxMode", 4.0f);
        playBlockOnAnotherThread (*max);
        drainMessages();
        max->deliverAudioThreadSignals();
        EXPECT_NEAR (max->maxModule.crossover->getLowCrossoverFreqParameter().get(), 59.6f, 0.05f);
        EXPECT_NEAR (max->maxModule.crossover->getHighCrossoverFreqParameter().get(), 2000.0f, 0.5f);
        EXPECT_NEAR (plainValueOf (*max, "paramLowCrossover"), 59.6f, 0.05f);
        const auto saved = max->getStateXml (DulpAudioProcessor::hostState);
        EXPECT_NEAR (
            static_cast<float> (saved->getChildByAttribute ("id", "paramLowCrossover")->getDoubleAttribute ("value")),
            59.6f, 0.05f);
    }
}

TEST (MaxGraph, ARestoredStateKeepsItsCrossoversOverTheModes)
{
    // "Massive" with the crossovers moved by hand: the restore's background preset must not win.
    auto first = makeMax();
    setPlain (*first, "paramMaxMode", 1.0f);
    drainMessages();
    setPlain (*first, "paramLowCrossover", 150.0f);
    setPlain (*first, "paramHighCrossover", 5000.0f);
    const auto saved = first->getStateXml (DulpAudioProcessor::hostState);
    first.reset();
    drainMessages();

    auto second = makeMax();
    second->setStateXml (*saved, DulpAudioProcessor::hostState);
    for (int turn = 0; turn < 3; ++turn)
        drainMessages();
    second->deliverAudioThreadSignals();

    EXPECT_NEAR (plainValueOf (*second, "paramLowCrossover"), 150.0f, 0.05f);
    EXPECT_NEAR (plainValueOf (*second, "paramHighCrossover"), 5000.0f, 0.5f);
    EXPECT_NEAR (second->maxModule.crossover->getLowCrossoverFreqParameter().get(), 150.0f, 0.05f);
    EXPECT_TRUE (second->getStateXml (DulpAudioProcessor::hostState)->isEquivalentTo (saved.get(), false));
}

} // namespace max_graph_tests
