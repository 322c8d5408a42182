// Mode and Max character changes that arrive on a real-time audio thread: the thread applies the
// document compiled ahead and flags the message thread, which attaches the document's mappers, so
// the audio thread allocates nothing; the nodes end up exactly where a change on the message thread
// puts them. Offline renders load at once.

#include "dsp/ConfigurableParamMapper.h"
#include "dsp/Crossover.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "products/pro/ProTestSupport.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace pro_document_load_tests
{

using namespace testing_support;

namespace
{

/** Every node parameter of the graph in traversal order: where it is, its normalised value and the
    expression of its mapper (empty without one). */
struct NodeSetting
{
    juce::String where;
    float value = 0.0f;
    bool mapped = false;
    juce::String expression;
    bool onlyShows = false; // a meter's or an analyser's
};

std::vector<NodeSetting> nodeSettings (TelvarPluginProcessor& processor)
{
    std::vector<NodeSetting> settings;
    processor.getRootGraph().forEachContainedProcessor (
        [&] (kwfx::Processor& node)
        {
            const auto parameters = node.getParameters();
            for (int i = 0; i < parameters.size(); ++i)
            {
                auto* parameter = parameters.getUnchecked (i);
                NodeSetting setting;
                setting.where = node.getTag() + "/" + node.getName() + "/" + juce::String (i);
                setting.value = parameter->getValue();
                setting.onlyShows = node.onlyShows();
                if (auto* mapper = node.getParamMapper (i))
                {
                    setting.mapped = true;
                    setting.expression = mapper->getExpressionText();
                }
                settings.push_back (setting);
            }
        });
    return settings;
}

void expectSameSettings (const std::vector<NodeSetting>& actual, const std::vector<NodeSetting>& expected,
                         const juce::String& context)
{
    ASSERT_EQ (actual.size(), expected.size()) << context;
    int mismatches = 0;
    for (size_t i = 0; i < actual.size() && mismatches < 5; ++i)
    {
        // Same document, same host values, same arithmetic: the values are bit for bit equal.
        const bool same = actual[i].where == expected[i].where && actual[i].value == expected[i].value &&
                          actual[i].mapped == expected[i].mapped && actual[i].expression == expected[i].expression;
        if (!same)
        {
            ++mismatches;
            ADD_FAILURE() << context << ": " << actual[i].where << " holds " << actual[i].value << " ("
                          << actual[i].expression << "), the document load gives " << expected[i].value << " ("
                          << expected[i].expression << ")";
        }
    }
}

juce::RangedAudioParameter& hostParameter (TelvarPluginProcessor& processor, const juce::String& id)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameterState()->getParameter (id));
    jassert (parameter != nullptr);
    return *parameter;
}

void setPlain (juce::RangedAudioParameter& parameter, float plainValue)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

/** A prepared instance and one host audio thread that plays it. */
struct Playing
{
    explicit Playing (bool offline)
    {
        processor->init();
        processor->setBusesLayout (testing_support::stereoWithSidechain());
        processor->setNonRealtime (offline);
        processor->prepareToPlay (48000.0, blockSize);
        drainMessages();
    }

    /** On a fresh host audio thread: a few blocks to settle, then the change and one more block,
        counting the heap operations of the change and that block. */
    std::size_t changeOnAudioThread (juce::RangedAudioParameter& parameter, float plainValue)
    {
        std::size_t operations = 0;
        std::thread audio (
            [&]
            {
                for (int i = 0; i < 4; ++i)
                    playBlock();

                const ScopedAllocationCounter counter;
                setPlain (parameter, plainValue);
                playBlock();
                operations = counter.count();
            });
        audio.join();
        return operations;
    }

    void playBlock()
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int s = 0; s < blockSize; ++s)
                buffer.setSample (ch, s, 0.25f * std::sin (0.05f * static_cast<float> (s + ch)));
        processor->processBlock (buffer, midi);
    }

    static constexpr int blockSize = 256;
    std::unique_ptr<TelvarPluginProcessor> processor = std::make_unique<TelvarPluginProcessor>();
    juce::AudioBuffer<float> buffer{4, blockSize};
    juce::MidiBuffer midi;
};

/** A fresh instance given the change on the message thread: the ordinary document load. */
std::vector<NodeSetting> documentLoadOf (const juce::String& parameterID, float plainValue)
{
    TelvarPluginProcessor fresh;
    fresh.init();
    setPlain (hostParameter (fresh, parameterID), plainValue);
    return nodeSettings (fresh);
}

struct Change
{
    juce::String parameterID;
    float plainValue;
};

/** Every mode of every module, then every Max character. */
std::vector<Change> everyModeAndCharacter()
{
    const char* const modeIDs[] = {"SaturateMode", "DynamicsMode", "ToneMode", "ModMode", "MaxMode"};
    std::vector<Change> changes;
    for (int module = 0; module < TelvarPluginProcessor::numModules; ++module)
    {
        const auto numModes = TelvarPluginProcessor::getModeTable (module).size();
        for (int mode = numModes - 1; mode >= 0; --mode)
            changes.push_back ({modeIDs[module], static_cast<float> (mode)});
    }
    for (const auto character : {1, 2, 0})
        changes.push_back ({"paramMaxCharacter", static_cast<float> (character)});
    return changes;
}
} // namespace

TEST (ProDocumentLoad, ChangesOnTheAudioThreadAllocateNothingAndEndWhereTheDocumentLoadDoes)
{
    Playing playing (false);
    auto& processor = *playing.processor;

    for (const auto& change : everyModeAndCharacter())
    {
        const auto context = change.parameterID + " " + juce::String (change.plainValue);
        auto& parameter = hostParameter (processor, change.parameterID);

        const auto operations = playing.changeOnAudioThread (parameter, change.plainValue);
        EXPECT_EQ (operations, 0u) << context;

        // The message thread's timer runs the flagged load; run it the way the timer does.
        processor.deliverAudioThreadSignals();
        drainMessages();

        expectSameSettings (nodeSettings (processor), documentLoadOf (change.parameterID, change.plainValue), context);
    }
}

TEST (ProDocumentLoad, AnOfflineRenderHearsAChangeFromTheBlockItArrivesIn)
{
    Playing playing (true);
    auto& processor = *playing.processor;

    for (const auto& change : everyModeAndCharacter())
    {
        const auto context = change.parameterID + " " + juce::String (change.plainValue);
        playing.changeOnAudioThread (hostParameter (processor, change.parameterID), change.plainValue);

        // No message thread in between: the render thread loaded the document itself.
        expectSameSettings (nodeSettings (processor), documentLoadOf (change.parameterID, change.plainValue), context);
        drainMessages();
    }
}

TEST (ProDocumentLoad, ARealtimeChangeIsHeardAtOnceAndTheMessageThreadLoadsTheLatestChoice)
{
    Playing playing (false);
    auto& processor = *playing.processor;
    const auto before = nodeSettings (processor);

    // Two changes before the message thread runs: the nodes already hold the latest document's
    // values and its mappers follow its mappings; the message thread's load changes nothing.
    auto& mode = hostParameter (processor, "SaturateMode");
    playing.changeOnAudioThread (mode, 1.0f);
    playing.changeOnAudioThread (mode, 2.0f);

    const auto inForce = nodeSettings (processor);
    const auto loaded = documentLoadOf ("SaturateMode", 2.0f);
    expectSameSettings (inForce, loaded, "before the message thread ran");
    ASSERT_EQ (inForce.size(), before.size());
    int changedValues = 0;
    for (size_t i = 0; i < inForce.size(); ++i)
        changedValues += inForce[i].value != before[i].value ? 1 : 0;
    EXPECT_GT (changedValues, 0) << "the mode's document changes values";

    processor.deliverAudioThreadSignals();
    expectSameSettings (nodeSettings (processor), loaded, "after");
}

// A mode's meters and analysers change no sound: the audio thread tells their settings a block after
// the ones that are heard, and a load of the message thread that comes first sets them itself.
TEST (ProDocumentLoad, WhatOnlyShowsIsToldABlockAfterWhatIsHeard)
{
    int shownLater = 0;

    for (const auto& change : everyModeAndCharacter())
    {
        if (change.parameterID != "DynamicsMode" && change.parameterID != "MaxMode")
            continue;

        const auto context = change.parameterID + " " + juce::String (change.plainValue);
        const auto loaded = documentLoadOf (change.parameterID, change.plainValue);

        for (const auto messageThreadFirst : {false, true})
        {
            Playing playing (false);
            auto& processor = *playing.processor;
            const auto before = nodeSettings (processor);
            playing.changeOnAudioThread (hostParameter (processor, change.parameterID), change.plainValue);

            const auto heard = nodeSettings (processor);
            ASSERT_EQ (heard.size(), loaded.size());
            for (size_t i = 0; i < heard.size(); ++i)
            {
                EXPECT_EQ (heard[i].value, heard[i].onlyShows ? before[i].value : loaded[i].value)
                    << context << ": " << heard[i].where << " in the change's block";
                shownLater += heard[i].onlyShows && before[i].value != loaded[i].value ? 1 : 0;
            }

            if (messageThreadFirst)
            {
                processor.deliverAudioThreadSignals();
                drainMessages();
                expectSameSettings (nodeSettings (processor), loaded, context + ", the message thread's load first");
            }
            else
            {
                std::thread ([&] { playing.playBlock(); }).join();
                const auto next = nodeSettings (processor);
                for (size_t i = 0; i < next.size(); ++i)
                    EXPECT_EQ (next[i].value, loaded[i].value) << context << ": " << next[i].where << " a block later";
            }
        }
    }

    EXPECT_GT (shownLater, 0) << "the modes set their meters";
}

// A host's ramp over a mode moves its value every block while the mode stays: the document is told
// once, as the message thread loads it once for every change before its load runs; a change after
// that load is told again, as a load of its own would be.
TEST (ProDocumentLoad, AModeAlreadyInForceIsToldOnceUntilTheMessageThreadLoadsIt)
{
    // Counts the document's tellings, not the moves away that the test makes itself.
    struct Tells : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float value) override { count += value != away ? 1 : 0; }
        void parameterGestureChanged (int, bool) override {}
        float away = 0.0f;
        std::atomic<int> count{0};
    };

    Playing playing (false);
    auto& processor = *playing.processor;
    auto& mode = hostParameter (processor, "SaturateMode");

    // A value of the mode's document, which its load leaves alone once it is in force. It is moved
    // away before each change, as an editor might, so that a telling of the document shows.
    juce::RangedAudioParameter* told = nullptr;
    processor.getRootGraph().forEachProcessorWithTag (
        "Saturate",
        [&] (kwfx::Processor& node)
        {
            if (node.getName() == "toneFilter[0]")
                for (auto* p : node.getParameters())
                    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                        ranged != nullptr && ranged->getParameterID() == "cutoff")
                        told = ranged;
        });
    ASSERT_NE (told, nullptr);
    Tells tells;
    tells.away = told->convertTo0to1 (1000.0f);
    const auto moveAway = [&] { told->setValueNotifyingHost (tells.away); };
    moveAway();
    told->addListener (&tells);

    const auto two = mode.convertTo0to1 (2.0f);
    auto onAudioThread = [&] (std::initializer_list<float> values)
    {
        std::thread audio (
            [&]
            {
                for (const auto value : values)
                {
                    mode.setValueNotifyingHost (value);
                    playing.playBlock();
                }
            });
        audio.join();
    };

    onAudioThread ({two});
    EXPECT_EQ (tells.count.load(), 1) << "one change of mode, told at its first block";

    moveAway();
    onAudioThread ({two + 0.01f, two, two + 0.02f});
    EXPECT_EQ (tells.count.load(), 1) << "the same mode again before its load";

    processor.deliverAudioThreadSignals();
    EXPECT_EQ (tells.count.load(), 1) << "the load leaves the value in force (moved since) alone";

    onAudioThread ({two + 0.01f, two});
    EXPECT_EQ (tells.count.load(), 2) << "after the load, a change is told as a load of its own";
    told->removeListener (&tells);
}

// A host that sets a mode and a value of that mode's document in one block (a session's
// automation, an LV2 host's patch:Set messages) gets the later of the two, during play and after
// the message thread has loaded the document: the mode's load must not put its own value back.
TEST (ProDocumentLoad, AValueSetAfterAModeInTheSameBlockStandsAndOneSetBeforeItGivesWay)
{
    // Korvo Pro's Max mode "Massive" sets the crossovers; the host asks for 150 Hz.
    constexpr float hostCrossover = 150.0f;
    const auto modesOwn = [&]
    {
        TelvarPluginProcessor fresh;
        fresh.init();
        setPlain (hostParameter (fresh, "MaxMode"), 1.0f);
        drainMessages();
        return hostParameter (fresh, "paramLowCrossover")
            .convertFrom0to1 (hostParameter (fresh, "paramLowCrossover").getValue());
    }();
    ASSERT_GT (std::abs (modesOwn - hostCrossover), 1.0f) << "the mode must move the crossover";

    struct Case
    {
        const char* what;
        bool modeFirst;
        float expected;
    };
    const Case cases[] = {
        {"mode, then crossover", true, hostCrossover},
        {"crossover, then mode", false, modesOwn},
    };

    for (const auto& c : cases)
    {
        Playing playing (false);
        auto& processor = *playing.processor;
        auto& mode = hostParameter (processor, "MaxMode");
        auto& crossover = hostParameter (processor, "paramLowCrossover");
        const auto heldByNode = [&]
        {
            float value = 0.0f;
            processor.getRootGraph().forEachContainedProcessor (
                [&] (kwfx::Processor& node)
                {
                    if (auto* x = dynamic_cast<kwfx::Crossover*> (&node))
                        value = x->getLowCrossoverFreqParameter().get();
                });
            return value;
        };

        std::thread audio (
            [&]
            {
                for (int i = 0; i < 4; ++i)
                    playing.playBlock();
                if (c.modeFirst)
                    setPlain (mode, 1.0f);
                setPlain (crossover, hostCrossover);
                if (!c.modeFirst)
                    setPlain (mode, 1.0f);
                playing.playBlock();
            });
        audio.join();
        EXPECT_NEAR (heldByNode(), c.expected, 0.01f) << c.what << ": while the message thread has not run";

        processor.deliverAudioThreadSignals();
        drainMessages();
        EXPECT_NEAR (heldByNode(), c.expected, 0.01f) << c.what << ": after the message thread's load";
        EXPECT_NEAR (crossover.convertFrom0to1 (crossover.getValue()), c.expected, 0.01f)
            << c.what << ": what the host is shown";
    }
}

// The block that tells a mode's document has read its mappings' sources there; a source the host
// moves after the mode, in the same block or before the message thread has run, must still reach
// the mapped setting as the new mode maps it.
TEST (ProDocumentLoad, AMappedSettingFollowsASourceMovedAfterTheModeInTheSameBlock)
{
    // Korvo Pro's Saturate mode "Cassette" maps the first shaper's mix from Saturation, with a
    // shape of its own: the mapper must follow Cassette's mapping from the change on, not the
    // mapping of the mode before it.
    constexpr float cassette = 3.0f;
    constexpr float movedSaturation = 0.7f;
    const auto mixOf = [] (TelvarPluginProcessor& processor)
    {
        float value = -1.0f;
        processor.getRootGraph().forEachContainedProcessor (
            [&] (kwfx::Processor& node)
            {
                if (node.getName() == "multiWaveshaper.processors[0]")
                    for (auto* p : node.getParameters())
                        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                            ranged != nullptr && ranged->getParameterID() == "wetMix")
                            value = ranged->getValue();
            });
        return value;
    };
    const auto loaded = [&] (float mode, float saturation)
    {
        TelvarPluginProcessor fresh;
        fresh.init();
        setPlain (hostParameter (fresh, "SaturateMode"), mode);
        hostParameter (fresh, "paramSaturation").setValueNotifyingHost (saturation);
        drainMessages();
        return mixOf (fresh);
    };
    const auto expected = loaded (cassette, movedSaturation);
    ASSERT_NE (expected, loaded (cassette, 0.0f)) << "Saturation must move the mapped mix";
    ASSERT_NE (expected, loaded (0.0f, movedSaturation)) << "the two modes must map it differently";

    enum class Order
    {
        modeFirst,
        saturationFirst,
        saturationAfterTheBlock
    };
    struct Case
    {
        const char* what;
        Order order;
    };
    const Case cases[] = {{"mode, then Saturation", Order::modeFirst},
                          {"Saturation, then mode", Order::saturationFirst},
                          {"mode, a block, then Saturation on the message thread before it has run the load",
                           Order::saturationAfterTheBlock}};

    for (const auto& c : cases)
    {
        Playing playing (false);
        auto& processor = *playing.processor;
        auto& mode = hostParameter (processor, "SaturateMode");
        auto& saturation = hostParameter (processor, "paramSaturation");
        saturation.setValueNotifyingHost (0.0f);

        std::thread audio (
            [&]
            {
                for (int i = 0; i < 4; ++i)
                    playing.playBlock();
                if (c.order != Order::saturationFirst)
                    setPlain (mode, cassette);
                if (c.order != Order::saturationAfterTheBlock)
                    saturation.setValueNotifyingHost (movedSaturation);
                if (c.order == Order::saturationFirst)
                    setPlain (mode, cassette);
                playing.playBlock();
            });
        audio.join();
        if (c.order == Order::saturationAfterTheBlock)
            saturation.setValueNotifyingHost (movedSaturation);
        EXPECT_EQ (mixOf (processor), expected) << c.what;
    }
}

TEST (ProDocumentLoad, AStateRestoredOnTheAudioThreadSavesWhatItWasGiven)
{
    // The user picked a Max mode, then moved its crossover: the saved state keeps both.
    TelvarPluginProcessor first;
    first.init();
    setPlain (hostParameter (first, "MaxMode"), 1.0f);
    setPlain (hostParameter (first, "paramLowCrossover"), 150.0f);
    drainMessages();
    const auto saved = first.getStateXml (DulpAudioProcessor::hostState);

    // A host that restores on the thread it plays on: the mode's document must not land after the
    // restored crossover (it would move the crossover back to the mode's own).
    Playing playing (false);
    auto& processor = *playing.processor;
    std::unique_ptr<juce::XmlElement> restored;
    std::thread audio (
        [&]
        {
            playing.playBlock();
            processor.setStateXml (*saved, DulpAudioProcessor::hostState);
            playing.playBlock();
            restored = processor.getStateXml (DulpAudioProcessor::hostState);
        });
    audio.join();
    EXPECT_TRUE (restored->isEquivalentTo (saved.get(), false));

    processor.deliverAudioThreadSignals();
    drainMessages();
    EXPECT_TRUE (processor.getStateXml (DulpAudioProcessor::hostState)->isEquivalentTo (saved.get(), false));
}

// A mode's document applied on the audio thread sets most of what it names to the values they hold
// already. Applied again while every value holds, it tells only the settings that act on a repeat
// then: a graph's mute and bypass (switched on again, it restarts its nodes) and the bypass of a
// filter whose hold or bypass fade runs (it restarts the hold); every other listener takes a repeat
// as nothing and is not told (a filter at rest only works out again that it passes blocks; a
// filter's design settings would design what it runs already, and its fade time set the step it
// has; a delay keeps the tap with the time it has; a graph's fade time keeps its fade running; the
// analyser's settings would only blank its display).
TEST (ProDocumentLoad, ADocumentAppliedAgainTellsOnlyTheNodesThatActOnARepeat)
{
    struct Tells : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
        int count = 0;
    };

    const auto actsOnRepeats = [] (const kwfx::Processor::PresetSetting& setting)
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*setting.target).getParameterID();

        if (auto* filter = dynamic_cast<kwfx::IIRFilter*> (setting.node))
            return id == "bypass" && (filter->getHoldSamplesRemaining() > 0 || filter->getWetGain().isSmoothing());

        if (dynamic_cast<kwfx::Graph*> (setting.node) != nullptr)
            return id != "fadeTime";

        return false;
    };

    Playing playing (false);
    auto& processor = *playing.processor;
    int told = 0, untold = 0;

    for (const auto* name :
         {"KorvoPro_Sat_2Tape", "KorvoPro_Dyn_FET", "KorvoPro_Tone_Warm", "KorvoPro_Mod_Retro", "KorvoPro_Max_Massive"})
    {
        SCOPED_TRACE (name);
        const auto* document = processor.getBackgroundPresetXml (name);
        ASSERT_NE (document, nullptr);

        std::vector<kwfx::Processor::PresetSetting> settings;
        processor.getRootGraph().forEachProcessorWithTag (
            document->getStringAttribute ("tag"),
            [&] (kwfx::Processor& node)
            {
                if (auto* element = document->getChildByAttribute ("name", node.getName()))
                    node.preparePresetXml (*element, settings);
            });

        auto memory = kwfx::Processor::makeMemory (settings);
        kwfx::Processor::applyPresetSettings (settings, 0, settings.size(), &memory);

        std::vector<Tells> tells (settings.size());
        for (size_t i = 0; i < settings.size(); ++i)
            settings[i].target->addListener (&tells[i]);

        kwfx::Processor::applyPresetSettings (settings, 0, settings.size(), &memory);

        for (size_t i = 0; i < settings.size(); ++i)
        {
            settings[i].target->removeListener (&tells[i]);
            const auto expected = actsOnRepeats (settings[i]) ? 1 : 0;
            EXPECT_EQ (tells[i].count, expected)
                << settings[i].node->getName() << " / " << settings[i].target->getName (64);
            (expected == 1 ? told : untold) += 1;
        }
    }

    EXPECT_GT (told, 0) << "the documents set nodes that act on a repeat";
    EXPECT_GT (untold, 0) << "the documents set nodes that do not";
}

} // namespace pro_document_load_tests
