// A mode or a clip character that a host sets on its audio thread in the first block of a render
// running faster than real time, so that the message thread never runs during it: the render
// sounds as one whose change the message thread had loaded before it started, and the audio thread
// makes no heap operation for it; what the message thread does after it, when it comes, changes
// nothing that is heard and tells no node any value. The same for a render in a host's offline
// mode, where the change loads at once. A session saved right after such a change
// holds the values in force and restores to the sound they give; one saved before it and restored
// right after it holds what it held.

#include "dsp/PitchDrifter.h"
#include "modules/ModuleGraphs.h"
#include "products/HostRender.h"
#include "products/ProductSoundSupport.h"
#include "products/comp/CompProcessor.h"
#include "products/max/MaxProcessor.h"
#include "products/mod/SfxProcessor.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "products/sat/SaturateProcessor.h"
#include "products/tone/ToneProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mode_in_force_tests
{

using namespace testing_support;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int renderBlocks = 48;    // half a second
constexpr int afterLoadBlocks = 24; // after the message thread has run the load
// -40 dB below the programme's peak: a missing mode is tens of times louder.
constexpr float sameSoundTolerance = 0.01f;

/** A product and one of its choices that load a document; `amounts` (normalised) bring in the
    module whose sound the choice sets, which a fresh instance leaves out. */
struct ChoiceRow
{
    const char* product;
    std::function<std::unique_ptr<DulpAudioProcessor>()> make;
    const char* parameterID;
    std::vector<std::pair<const char*, float>> amounts;
};

/** The Dynamics and Mod documents also move delay times and switch graphs on; a graph told "on"
    again restarts its nodes and a delay told its time again refills, so these rows also fail where
    the message thread's later load of a document already in force tells them again mid-play. */
std::vector<ChoiceRow> choiceRows()
{
    const auto pro = [] { return std::unique_ptr<DulpAudioProcessor> (new TelvarPluginProcessor()); };
    return {
        {"KorvoPro", pro, "SaturateMode", {}},
        {"KorvoPro", pro, "ToneMode", {}},
        {"KorvoPro", pro, "MaxMode", {{"paramMax", 0.7f}, {"paramMulti", 1.0f}}},
        {"KorvoPro", pro, "paramMaxCharacter", {}},
        {"KorvoTone", [] { return std::unique_ptr<DulpAudioProcessor> (new ToneProcessor()); }, "paramToneMode", {}},
        {"KorvoSat", [] { return std::unique_ptr<DulpAudioProcessor> (new SaturateProcessor()); }, "paramSatMode", {}},
        {"KorvoMax",
         [] { return std::unique_ptr<DulpAudioProcessor> (new MaxProcessor()); },
         "paramMaxMode",
         {{"paramMax", 0.7f}, {"paramMulti", 1.0f}}},
        {"KorvoMax", [] { return std::unique_ptr<DulpAudioProcessor> (new MaxProcessor()); }, "paramMaxCharacter", {}},
        {"KorvoPro", pro, "DynamicsMode", {{"paramComp", 0.7f}}},
        {"KorvoPro", pro, "ModMode", {{"paramMod", 0.7f}}},
        {"KorvoComp",
         [] { return std::unique_ptr<DulpAudioProcessor> (new CompProcessor()); },
         "paramDynMode",
         {{"paramComp", 0.7f}}},
        {"KorvoMod",
         [] { return std::unique_ptr<DulpAudioProcessor> (new SfxProcessor()); },
         "paramSfxMode",
         {{"paramMod", 0.7f}}},
    };
}

/** How JUCE's VST3 wrapper applies a host change inside process (its LV2 wrapper's patch:Set
    differs only in also telling the host). */
void setOnAudioThread (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

/** An instance as a host has it before a render: built, prepared, in real time or offline. */
std::unique_ptr<DulpAudioProcessor> prepared (const ChoiceRow& row, bool offline)
{
    auto processor = row.make();
    processor->init();
    for (const auto& [id, normalised] : row.amounts)
        hostParameter (*processor, id).setValueNotifyingHost (normalised);
    drainMessages();
    processor->setNonRealtime (offline);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

/** The row's choice parameter as the host reaches it; null when the row's parameter is no choice. */
juce::AudioParameterChoice* choiceOf (DulpAudioProcessor& processor, const ChoiceRow& row)
{
    return dynamic_cast<juce::AudioParameterChoice*> (processor.getParameterState()->getParameter (row.parameterID));
}

/** Plays blocks of the programme from `firstBlock` on a thread of its own, which stands for the
    host's audio thread; `before` runs there first. The message thread waits meanwhile, as it falls
    behind in a render faster than real time. Counts the audio thread's heap operations. */
std::size_t playOnAudioThread (DulpAudioProcessor& processor, const juce::AudioBuffer<float>& programme,
                               juce::AudioBuffer<float>& output, int firstBlock, int numBlocks,
                               const std::function<void()>& before = {})
{
    std::size_t heapOperations = 0;
    // A render that goes on after the message thread caught up goes on where it stopped, so however
    // long that took, the stall watchdog sees a late block, not a break (which would reset one
    // instance and not the other).
    RollingTransport transport (sampleRate);
    processor.setPlayHead (&transport);
    // Joined without turning the message loop: nothing the message thread would run gets in.
    std::thread audio (
        [&]
        {
            juce::MidiBuffer midi;
            juce::AudioBuffer<float> block (std::max (2, processor.getTotalNumInputChannels()), blockSize);
            const ScopedAllocationCounter counter;

            if (before)
                before();

            for (int b = firstBlock; b < firstBlock + numBlocks; ++b)
            {
                transport.samplePosition = static_cast<juce::int64> (b) * blockSize;
                block.clear();
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, programme, ch, b * blockSize, blockSize);
                processor.processBlock (block, midi);
                for (int ch = 0; ch < 2; ++ch)
                    output.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
            }

            heapOperations = counter.count();
        });
    audio.join();
    processor.setPlayHead (nullptr);
    return heapOperations;
}

/** Listens to every parameter of every node of a product and notes each value told. The message
    thread's work after a document the audio thread already put in force tells none: an audio block
    may play any value a node is told, and a value told again restarts what acts on a repeat (a
    graph's nodes, a filter's fade). */
class ValuesTold
{
public:
    explicit ValuesTold (DulpAudioProcessor& processor)
    {
        processor.getRootGraph().forEachContainedProcessor (
            [this] (kwfx::Processor& node)
            {
                for (auto* parameter : node.getParameters())
                    listeners.push_back (std::make_unique<One> (node, *parameter, told));
            });
    }

    /** One line per value told: node, parameter, the value held and the one told. */
    const std::string& report() const { return told; }

private:
    struct One : juce::AudioProcessorParameter::Listener
    {
        One (kwfx::Processor& n, juce::AudioProcessorParameter& p, std::string& r)
            : node (n), parameter (p), held (p.getValue()), report (r)
        {
            parameter.addListener (this);
        }

        ~One() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float value) override
        {
            report += node.getName().toStdString() + "/" + parameter.getName (64).toStdString() + ": held " +
                      std::to_string (held) + ", told " + std::to_string (value) + "\n";
        }

        void parameterGestureChanged (int, bool) override {}

        kwfx::Processor& node;
        juce::AudioProcessorParameter& parameter;
        const float held;
        std::string& report;
    };

    std::string told;
    std::vector<std::unique_ptr<One>> listeners;
};

struct Case
{
    const ChoiceRow* row;
    bool offline;
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.row->product << "/" << c.row->parameterID << (c.offline ? "/offline" : "/realtime");
}

class ChoiceInFirstBlock : public ::testing::TestWithParam<Case>
{
};

TEST_P (ChoiceInFirstBlock, SoundsAsIfSetBeforeTheRenderFromItsFirstBlock)
{
    const auto& c = GetParam();
    const auto totalBlocks = renderBlocks + afterLoadBlocks;
    const auto programme = soundProgramme (totalBlocks * blockSize, sampleRate);

    const auto probe = prepared (*c.row, c.offline);
    auto* choice = choiceOf (*probe, *c.row);
    ASSERT_NE (choice, nullptr);
    const auto numChoices = choice->choices.size();

    // What the instance plays without the change: each choice is measured against it, so a row
    // whose choice would not be heard could not fail.
    const auto unchanged = prepared (*c.row, c.offline);
    juce::AudioBuffer<float> unchangedOutput (2, totalBlocks * blockSize);
    playOnAudioThread (*unchanged, programme, unchangedOutput, 0, totalBlocks);
    float mostAudible = 0.0f;

    // Every choice but the one a fresh instance starts with, each in a render of its own.
    for (int index = 0; index < numChoices; ++index)
    {
        if (index == choice->getIndex())
            continue;

        SCOPED_TRACE (choice->choices[index].toStdString());
        const auto normalised = choice->convertTo0to1 (static_cast<float> (index));

        // Set a while before the render: the message thread loads the document as it sets it. Its
        // loop does not turn between that and the render, or the stall watchdog could count a
        // break before the first block, which the other instance never sees.
        const auto earlier = prepared (*c.row, c.offline);
        hostParameter (*earlier, c.row->parameterID).setValueNotifyingHost (normalised);
        juce::AudioBuffer<float> expected (2, totalBlocks * blockSize);
        playOnAudioThread (*earlier, programme, expected, 0, renderBlocks);

        // Set by the host inside the first block.
        const auto inFirstBlock = prepared (*c.row, c.offline);
        auto& parameter = hostParameter (*inFirstBlock, c.row->parameterID);
        juce::AudioBuffer<float> actual (2, totalBlocks * blockSize);
        const auto heapOperations = playOnAudioThread (*inFirstBlock, programme, actual, 0, renderBlocks,
                                                       [&] { setOnAudioThread (parameter, normalised); });

        if (!c.offline)
            EXPECT_EQ (heapOperations, 0u) << "the change and the render allocate nothing on the audio thread";

        // The message thread catches up and runs whatever was left to it; both renders go on.
        {
            const ValuesTold told (*inFirstBlock);
            drainMessages();
            inFirstBlock->deliverAudioThreadSignals();
            earlier->deliverAudioThreadSignals();
            drainMessages();
            EXPECT_EQ (told.report(), "") << "the message thread told a node a value the audio thread had told";
        }
        playOnAudioThread (*earlier, programme, expected, renderBlocks, afterLoadBlocks);
        playOnAudioThread (*inFirstBlock, programme, actual, renderBlocks, afterLoadBlocks);

        // The first block already takes the document's values; what is left is where the two
        // renders' fades started in another block, far below what a choice changes.
        EXPECT_LE (largestDeviation (actual, expected), sameSoundTolerance)
            << "the render differs from one whose choice was loaded before it";
        EXPECT_TRUE (allFinite (actual));
        mostAudible = std::max (mostAudible, largestDeviation (expected, unchangedOutput));
    }

    EXPECT_GT (mostAudible, 10.0f * sameSoundTolerance) << "no choice of this row is heard in the programme";
}

std::vector<Case> cases()
{
    static const auto rows = choiceRows();
    std::vector<Case> all;
    for (const auto& row : rows)
        for (const auto offline : {false, true})
            all.push_back ({&row, offline});
    return all;
}

INSTANTIATE_TEST_SUITE_P (EveryModeAndCharacter, ChoiceInFirstBlock, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<Case>& info)
                          {
                              return std::string (info.param.row->product) + "_" + info.param.row->parameterID +
                                     (info.param.offline ? "_Offline" : "_Realtime");
                          });

/** A host state's parameter values by ID, as saved. */
std::map<juce::String, juce::String> savedValues (const juce::MemoryBlock& state)
{
    std::map<juce::String, juce::String> values;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize())))
        for (auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
            values[parameter->getStringAttribute ("id")] = parameter->getStringAttribute ("value");
    return values;
}

/** The state the instance saves once its message thread has caught up; each value in it must be
    what `saved` holds. */
juce::MemoryBlock expectSavedAsSettled (DulpAudioProcessor& instance, const juce::MemoryBlock& saved)
{
    drainMessages();
    instance.deliverAudioThreadSignals();
    drainMessages();
    juce::MemoryBlock settled;
    instance.getStateInformation (settled);

    const auto savedByID = savedValues (saved);
    const auto settledValues = savedValues (settled);
    EXPECT_FALSE (settledValues.empty());
    for (const auto& [id, value] : settledValues)
    {
        const auto found = savedByID.find (id);
        EXPECT_TRUE (found != savedByID.end() && found->second == value)
            << id << " saved as " << (found != savedByID.end() ? found->second : juce::String ("nothing"))
            << ", in force " << value;
    }
    return settled;
}

/** A fresh instance given the state on its message thread, as a host restores a session, then
    played through the programme. Pitch drift starts from one seed in every instance. */
juce::AudioBuffer<float> renderRestored (const ChoiceRow& row, const juce::MemoryBlock& state,
                                         const juce::AudioBuffer<float>& programme)
{
    auto processor = row.make();
    processor->init();
    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    drainMessages();
    if (auto* drifter = ModuleGraphs::findNodeOfKind<kwfx::PitchDrifter> (processor->getRootGraph(), "pitchDrifter"))
        drifter->setRandomSeed (77);
    processor->prepareToPlay (sampleRate, blockSize);
    return render (*processor, programme, blockLengths (programme.getNumSamples(), false));
}

struct SaveCase
{
    const ChoiceRow* row;
    int blocksAfterChange; // the blocks played between the change and the save: its own, or one more
    bool offline;
};

void PrintTo (const SaveCase& c, std::ostream* os)
{
    *os << c.row->product << "/" << c.row->parameterID << "/" << c.blocksAfterChange
        << (c.offline ? "/offline" : "/realtime");
}

class ChoiceSavedAtOnce : public ::testing::TestWithParam<SaveCase>
{
};

// A host sets a mode among a block's changes and saves the session right after that block or the
// next, before the plug-in's message thread runs (a script, an automation lane followed by a save,
// a save on a timer): the state holds the values in force, which the message thread's later load
// leaves as they are, and a session restored from it sounds as one saved once that load has run.
TEST_P (ChoiceSavedAtOnce, HoldsTheValuesInForceAndRestoresToTheSameSound)
{
    const auto& c = GetParam();
    const auto programme = soundProgramme (renderBlocks * blockSize, sampleRate);

    const auto probe = prepared (*c.row, c.offline);
    auto* choice = choiceOf (*probe, *c.row);
    ASSERT_NE (choice, nullptr);

    for (int index = 0; index < choice->choices.size(); ++index)
    {
        if (index == choice->getIndex())
            continue;

        SCOPED_TRACE (choice->choices[index].toStdString());
        const auto original = prepared (*c.row, c.offline);
        auto& parameter = hostParameter (*original, c.row->parameterID);
        juce::AudioBuffer<float> output (2, programme.getNumSamples());
        playOnAudioThread (*original, programme, output, 0, 2);

        // The host's process call: the block's changes, then the block; the save follows on a
        // thread of the host's, while the plug-in's message thread waits.
        juce::MemoryBlock early;
        playOnAudioThread (*original, programme, output, 2, c.blocksAfterChange,
                           [&] { setOnAudioThread (parameter, choice->convertTo0to1 (static_cast<float> (index))); });
        std::thread ([&] { original->getStateInformation (early); }).join();

        const auto settled = expectSavedAsSettled (*original, early);

        const auto differences =
            compareSamples (renderRestored (*c.row, early, programme), renderRestored (*c.row, settled, programme));
        EXPECT_EQ (differences.count, 0) << "the session saved at once sounds otherwise from sample "
                                         << differences.first;

        // A state saved before the change and restored right after it (a host's undo) holds what it
        // held, though the values it restores are those told before the change.
        const auto undone = prepared (*c.row, c.offline);
        juce::MemoryBlock before, after;
        undone->getStateInformation (before);
        playOnAudioThread (*undone, programme, output, 0, c.blocksAfterChange,
                           [&]
                           {
                               setOnAudioThread (hostParameter (*undone, c.row->parameterID),
                                                 choice->convertTo0to1 (static_cast<float> (index)));
                           });
        std::thread (
            [&]
            {
                undone->setStateInformation (before.getData(), static_cast<int> (before.getSize()));
                undone->getStateInformation (after);
            })
            .join();
        EXPECT_EQ (savedValues (after), savedValues (before)) << "a state restored right after the change";
        drainMessages();
    }
}

/** Runs `act` once, when a save's copy of the parameters' tree writes the parameter of that ID. */
struct WhenCopied : juce::ValueTree::Listener
{
    WhenCopied (juce::ValueTree treeToWatch, juce::String idToWatch, std::function<void()> actOnce)
        : tree (std::move (treeToWatch)), id (std::move (idToWatch)), act (std::move (actOnce))
    {
        tree.addListener (this);
    }

    ~WhenCopied() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier&) override
    {
        if (act && changed.getProperty ("id").toString() == id)
            std::exchange (act, {})();
    }

    juce::ValueTree tree;
    const juce::String id;
    std::function<void()> act;
};

// The message thread tells the values the audio thread put in force untold (a mode's crossovers)
// while a save copies the parameters' tree, after the copy passed them (a host saving on its own
// thread as the plug-in's timer fires): the state still holds the values in force.
TEST_P (ChoiceSavedAtOnce, HoldsTheValuesInForceToldWhileTheStateIsCopied)
{
    const auto& c = GetParam();
    const auto programme = soundProgramme (renderBlocks * blockSize, sampleRate);

    const auto probe = prepared (*c.row, c.offline);
    auto* choice = choiceOf (*probe, *c.row);
    ASSERT_NE (choice, nullptr);

    // The copy writes the parameters in the order of their IDs, and only those changed since the
    // last: the last one is changed before the save, and the telling comes as the copy writes it.
    juce::String lastID;
    for (auto* parameter : probe->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ranged != nullptr && ranged->getParameterID() != c.row->parameterID &&
            lastID.toUTF8().compare (ranged->getParameterID().toUTF8()) < 0)
            lastID = ranged->getParameterID();

    for (int index = 0; index < choice->choices.size(); ++index)
    {
        if (index == choice->getIndex())
            continue;

        SCOPED_TRACE (choice->choices[index].toStdString());
        const auto original = prepared (*c.row, c.offline);
        juce::AudioBuffer<float> output (2, programme.getNumSamples());
        playOnAudioThread (*original, programme, output, 0, 2,
                           [&]
                           {
                               setOnAudioThread (hostParameter (*original, c.row->parameterID),
                                                 choice->convertTo0to1 (static_cast<float> (index)));
                           });

        auto& last = hostParameter (*original, lastID);
        last.setValueNotifyingHost (last.getValue() > 0.5f ? 0.0f : 1.0f);
        juce::MemoryBlock crossed;
        {
            const WhenCopied tellThen (original->getParameterState()->state, lastID,
                                       [&] { original->deliverAudioThreadSignals(); });
            original->getStateInformation (crossed);
        }

        expectSavedAsSettled (*original, crossed);
    }
}

std::vector<SaveCase> saveCases()
{
    static const auto rows = choiceRows();
    std::vector<SaveCase> all;
    for (const auto& row : rows)
        for (const auto blocks : {1, 2})
            for (const auto offline : {false, true})
                all.push_back ({&row, blocks, offline});
    return all;
}

INSTANTIATE_TEST_SUITE_P (EveryModeAndCharacter, ChoiceSavedAtOnce, ::testing::ValuesIn (saveCases()),
                          [] (const ::testing::TestParamInfo<SaveCase>& info)
                          {
                              return std::string (info.param.row->product) + "_" + info.param.row->parameterID +
                                     (info.param.blocksAfterChange == 1 ? "_SavedAfterItsBlock" : "_SavedABlockLater") +
                                     (info.param.offline ? "_Offline" : "_Realtime");
                          });
} // namespace

} // namespace mode_in_force_tests
