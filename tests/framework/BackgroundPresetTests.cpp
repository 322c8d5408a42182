#include "dsp/ConfigurableParamMapper.h"
#include "framework/ModeManager.h"
#include "support/PresetTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <utility>

namespace background_preset_tests
{

using namespace testing_support;

namespace
{
//==============================================================================
// A small asset catalogue laid out as the binary-data generator does: good documents, one whose
// name repeats once ".xml" is dropped, and entries the index must skip.

const char saturateA[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<BackgroundPreset tag="Saturate">
  <Processor name="toneFilter[0]">
    <Parameter id="q" value="2.0"/>
    <Parameter id="cutoff"><ConfigurableParamMapper sourceId="paramSaturation" min="100" max="10.0k" skew="1.0" symmetricSkew="0"/></Parameter>
  </Processor>
  <Processor name="satGain"><Parameter id="gain" value="-&#8734;"/></Processor>
</BackgroundPreset>)";

// Names a node that does not exist, and addresses satGain with another element name.
const char saturateB[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<BackgroundPreset tag="Saturate">
  <Processor name="noSuchNode"><Parameter id="q" value="8.0"/></Processor>
  <Processor name="toneFilter[0]">
    <Parameter id="q" value="5.0"/>
    <Parameter id="cutoff" value="500"/>
    <Parameter id="noSuchParameter" value="1"/>
  </Processor>
  <Node name="satGain"><Parameter id="gain" value="+6.00"/></Node>
  <Processor name="satGain"><Parameter id="gain" value="-12.00"/></Processor>
</BackgroundPreset>)";

const char saturateADuplicate[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<BackgroundPreset tag="Saturate"><Processor name="toneFilter[0]"><Parameter id="q" value="9.0"/></Processor></BackgroundPreset>)";

const char toneA[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<BackgroundPreset tag="Tone"><Processor name="toneFilter[0]"><Parameter id="q" value="3.0"/></Processor></BackgroundPreset>)";

const char untagged[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<BackgroundPreset><Processor name="toneFilter[0]"><Parameter id="q" value="7.0"/></Processor></BackgroundPreset>)";

const char broken[] = R"(<?xml version="1.0" encoding="UTF-8"?><BackgroundPreset tag="Saturate"><Processor name=")";
const char otherRoot[] = R"(<?xml version="1.0" encoding="UTF-8"?><Layout tag="Saturate"/>)";

struct Resource
{
    const char* resourceName;
    const char* fileName;
    const char* data; // null: the catalogue has no bytes for it
};

const Resource resources[] = {
    {"KorvoPro_Sat_A_xml", "KorvoPro_Sat_A.xml", saturateA},
    {"KorvoPro_Sat_B_xml", "KorvoPro_Sat_B.xml", saturateB},
    {"KorvoPro_Sat_A_xml2", "KorvoPro_Sat_A.xml", saturateADuplicate},
    {"KorvoPro_Tone_A_xml", "KorvoPro_Tone_A.xml", toneA},
    {"Untagged_xml", "Untagged.xml", untagged},
    {"Broken_xml", "Broken.xml", broken},
    {"Layout_xml", "Layout.xml", otherRoot},
    {"Missing_xml", "Missing.xml", nullptr},
    {"Preset_png", "Preset.png", saturateA},
};

constexpr int numResources = static_cast<int> (std::size (resources));
const char* resourceNames[numResources];
const char* fileNames[numResources];

const char* getNamedResource (const char* name, int& size)
{
    for (const auto& r : resources)
        if (std::strcmp (r.resourceName, name) == 0 && r.data != nullptr)
        {
            size = static_cast<int> (std::strlen (r.data));
            return r.data;
        }

    size = 0;
    return nullptr;
}

AssetCatalogue testCatalogue()
{
    for (int i = 0; i < numResources; ++i)
    {
        resourceNames[i] = resources[i].resourceName;
        fileNames[i] = resources[i].fileName;
    }

    return {numResources, resourceNames, fileNames, &getNamedResource};
}

//==============================================================================
/** Two modules' worth of nodes: a Saturate graph holding "toneFilter[0]" and "satGain", a Tone
    node and an untagged node that carry the same name. */
struct ModuleNodes
{
    PresetTargetNode* satFilter = nullptr;
    PresetTargetNode* satGain = nullptr;
    PresetTargetNode* toneFilter = nullptr;
    PresetTargetNode* untaggedFilter = nullptr;
};

std::function<void (DulpAudioProcessor&)> buildModules (ModuleNodes& nodes)
{
    return [&nodes] (DulpAudioProcessor& p)
    {
        auto& root = p.getRootGraph();

        auto* saturateGraph = new kwfx::Graph (1);
        root.addNodeToGraph (saturateGraph);
        saturateGraph->setName ("saturateModule.graph");

        auto add = [] (kwfx::Graph& graph, const char* name)
        {
            auto* node = new PresetTargetNode();
            graph.addNodeToGraph (node);
            node->setName (name);
            return node;
        };

        nodes.satFilter = add (*saturateGraph, "toneFilter[0]");
        nodes.satGain = add (*saturateGraph, "satGain");
        saturateGraph->setTag ("Saturate");

        nodes.toneFilter = add (root, "toneFilter[0]");
        nodes.toneFilter->setTag ("Tone");

        nodes.untaggedFilter = add (root, "toneFilter[0]");
    };
}

const juce::Array<ModeManager::ModeInfo> saturateModes{
    ModeManager::ModeInfo{"Mode A", "KorvoPro_Sat_A", 0},
    ModeManager::ModeInfo{"Mode B", "KorvoPro_Sat_B", 2},
    ModeManager::ModeInfo{"Mode C", "", 1},
};

struct BackgroundPresetFixture : public ::testing::Test
{
    ModuleNodes nodes;
    std::unique_ptr<MappingProduct> product = makeMappingProduct (testCatalogue(), buildModules (nodes), saturateModes);

    void setMode (int index)
    {
        auto& mode = *product->modeManager.modeParameter;
        mode.setValueNotifyingHost (mode.convertTo0to1 (static_cast<float> (index)));
        drainMessages();
    }
};
/** A product whose one choice loads mode A or B, and whose load lets another thread act right
    after it reads the choice, as the host's audio thread may. */
class HookedChoiceProduct : public DulpAudioProcessor
{
public:
    explicit HookedChoiceProduct (ModuleNodes& moduleNodes)
        : DulpAudioProcessor (makeBuses (false), {"Korvo Hooked Choice Test", false, testCatalogue()}),
          builder (buildModules (moduleNodes)), load (addDocumentLoad (
                                                    [this]
                                                    {
                                                        const auto index = choice != nullptr ? choice->getIndex() : -1;
                                                        if (auto act = std::exchange (afterRead, {}))
                                                            act();
                                                        return index;
                                                    },
                                                    {"KorvoPro_Sat_A", "KorvoPro_Sat_B"}))
    {
    }

    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override
    {
        auto parameter = std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"SaturateMode", 1},
                                                                       "Saturate Mode", juce::StringArray{"A", "B"}, 0);
        choice = parameter.get();
        layout.add (std::move (parameter));
    }

    void setupGraph() override
    {
        auto& g = getRootGraph();
        g.addConnectionToGraph (g.getInputNodeID(), g.getOutputNodeID(), 0, 0);
        builder (*this);
    }

    void parameterValueChanged (int index, float) override
    {
        if (choice != nullptr && index == choice->getParameterIndex())
            requestDocumentLoad (load);
    }

    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }

    /** As the host's audio thread: the choice moved as JUCE's VST3 wrapper moves it, then a block. */
    void chooseOnAnAudioThread (int index)
    {
        std::thread audio (
            [this, index]
            {
                const auto normalised = choice->convertTo0to1 (static_cast<float> (index));
                static_cast<juce::AudioProcessorParameter*> (choice)->setValue (normalised);
                choice->sendValueChangedMessageToListeners (normalised);
                juce::AudioBuffer<float> buffer (2, 64);
                buffer.clear();
                juce::MidiBuffer midi;
                processBlock (buffer, midi);
            });
        audio.join();
    }

    std::function<void (DulpAudioProcessor&)> builder;
    juce::AudioParameterChoice* choice = nullptr;
    std::function<void()> afterRead;
    const int load;
};
} // namespace

TEST_F (BackgroundPresetFixture, IndexHoldsWellFormedDocumentsFirstNameWins)
{
    struct Case
    {
        const char* name;
        bool indexed;
        const char* why;
    };

    const Case cases[] = {
        {"KorvoPro_Sat_A", true, "good document"},
        {"KorvoPro_Sat_B", true, "good document"},
        {"KorvoPro_Tone_A", true, "good document"},
        {"Untagged", true, "a root without a tag is still a background preset"},
        {"Broken", false, "does not parse"},
        {"Layout", false, "another root element"},
        {"Missing", false, "no bytes in the catalogue"},
        {"Preset.png", false, "not an .xml file"},
        {"Preset", false, "not an .xml file"},
        {"KorvoPro_Sat_A.xml", false, "indexed without the extension"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (product->getBackgroundPresetXml (c.name) != nullptr, c.indexed) << c.name << ": " << c.why;

    // The duplicate came second in the catalogue, so the first document holds the name.
    product->loadBackgroundPreset ("KorvoPro_Sat_A", {});
    EXPECT_NEAR (nodes.satFilter->q->get(), 2.0f, 1e-6f);
}

TEST_F (BackgroundPresetFixture, PresetReachesOnlyNodesWithItsTag)
{
    const auto toneQ = nodes.toneFilter->q->get();
    const auto untaggedQ = nodes.untaggedFilter->q->get();

    product->loadBackgroundPreset ("KorvoPro_Sat_B", {});

    EXPECT_NEAR (nodes.satFilter->q->get(), 5.0f, 1e-6f);
    EXPECT_NEAR (nodes.satFilter->cutoff->get(), 500.0f, 500.0f * 1e-5f);
    EXPECT_NEAR (nodes.satGain->gain->get(), std::pow (10.0f, 6.0f / 20.0f), 1e-4f)
        << "the first element of that name counts, whatever its element name";
    EXPECT_EQ (nodes.toneFilter->q->get(), toneQ) << "same name, other module";
    EXPECT_EQ (nodes.untaggedFilter->q->get(), untaggedQ);

    product->loadBackgroundPreset ("KorvoPro_Tone_A", {});
    EXPECT_NEAR (nodes.toneFilter->q->get(), 3.0f, 1e-6f);
    EXPECT_NEAR (nodes.satFilter->q->get(), 5.0f, 1e-6f);

    product->loadBackgroundPreset ("Untagged", {});
    EXPECT_NEAR (nodes.untaggedFilter->q->get(), 7.0f, 1e-6f) << "an untagged document addresses untagged nodes";
    EXPECT_NEAR (nodes.toneFilter->q->get(), 3.0f, 1e-6f);

    product->loadBackgroundPreset ("Broken", {});
    product->loadBackgroundPreset ("NoSuchPreset", {});
    EXPECT_NEAR (nodes.satFilter->q->get(), 5.0f, 1e-6f) << "names outside the index do nothing";
}

TEST_F (BackgroundPresetFixture, EveryNamedNodeHearsTheLoadOnce)
{
    NodeEventCounter satFilter, satGain, tone;
    nodes.satFilter->addNodeListener (&satFilter);
    nodes.satGain->addNodeListener (&satGain);
    nodes.toneFilter->addNodeListener (&tone);

    product->loadBackgroundPreset ("KorvoPro_Sat_A", {});
    product->loadBackgroundPreset ("KorvoPro_Sat_B", {});

    EXPECT_EQ (satFilter.presetsLoaded, 2);
    EXPECT_EQ (satGain.presetsLoaded, 2);
    EXPECT_EQ (tone.presetsLoaded, 0);
    EXPECT_EQ (satFilter.mappersChanged, 2) << "mode A attaches the cutoff mapper, mode B removes it";

    nodes.satFilter->removeNodeListener (&satFilter);
    nodes.satGain->removeNodeListener (&satGain);
    nodes.toneFilter->removeNodeListener (&tone);
}

TEST_F (BackgroundPresetFixture, FilterLimitsWhatAPresetSets)
{
    const auto cutoffBefore = nodes.satFilter->cutoff->get();
    product->loadBackgroundPreset ("KorvoPro_Sat_B",
                                   [this] (juce::AudioProcessorParameter* p) { return p != nodes.satFilter->cutoff; });

    EXPECT_NEAR (nodes.satFilter->q->get(), 5.0f, 1e-6f);
    EXPECT_EQ (nodes.satFilter->cutoff->get(), cutoffBefore);
}

TEST_F (BackgroundPresetFixture, ModeParameterLoadsTheSelectedModeAtOnce)
{
    struct Case
    {
        int mode;
        float expectedQ;
        bool cutoffMapped;
        const char* why;
    };

    const Case cases[] = {
        {1, 5.0f, false, "mode B"},
        {0, 2.0f, true, "mode A attaches the mapper"},
        {2, 2.0f, true, "mode C has no preset: nothing changes"},
        {1, 5.0f, false, "back to B drops the mapper"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        setMode (c.mode);
        EXPECT_NEAR (nodes.satFilter->q->get(), c.expectedQ, 1e-6f);
        EXPECT_EQ (nodes.satFilter->getParamMapper (nodes.satFilter->cutoff->getParameterIndex()) != nullptr,
                   c.cutoffMapped);
    }

    // Mode A's mapper drives the cutoff from 100 Hz to 10 kHz.
    setMode (0);
    product->setSource ("paramSaturation", 1.0f);
    EXPECT_NEAR (nodes.satFilter->cutoff->get(), 10000.0f, 10000.0f * 1e-4f);
}

TEST_F (BackgroundPresetFixture, EveryNotificationReloadsEvenWithoutAChange)
{
    NodeEventCounter events;
    nodes.satFilter->addNodeListener (&events);
    setMode (1);
    ASSERT_EQ (events.presetsLoaded, 1);

    nodes.satFilter->q->setValueNotifyingHost (0.0f);
    auto& mode = *product->modeManager.modeParameter;
    mode.sendValueChangedMessageToListeners (static_cast<juce::AudioProcessorParameter&> (mode).getValue());

    EXPECT_EQ (events.presetsLoaded, 2);
    EXPECT_NEAR (nodes.satFilter->q->get(), 5.0f, 1e-6f);
    nodes.satFilter->removeNodeListener (&events);
}

TEST (ModeManager, IgnoresMissingParameterIndexOutsideTheTableAndEmptyNames)
{
    ModuleNodes nodes;
    const juce::Array<ModeManager::ModeInfo> twoModes{ModeManager::ModeInfo{"Mode A", "KorvoPro_Sat_A", 0},
                                                      ModeManager::ModeInfo{"Mode B", "", 1}};
    auto product = makeMappingProduct (testCatalogue(), buildModules (nodes), twoModes);
    NodeEventCounter events;
    nodes.satFilter->addNodeListener (&events);

    ModeManager unattached (*product, twoModes);
    unattached.loadCurrentMode();
    EXPECT_EQ (events.presetsLoaded, 0) << "a manager without a mode parameter loads nothing";

    auto& mode = *product->modeManager.modeParameter;
    mode.setValueNotifyingHost (1.0f); // index 2: the choice has three entries, the table two
    mode.setValueNotifyingHost (0.5f); // index 1: empty preset name
    EXPECT_EQ (events.presetsLoaded, 0);

    mode.setValueNotifyingHost (0.0f);
    EXPECT_EQ (events.presetsLoaded, 1);
    nodes.satFilter->removeNodeListener (&events);
}

TEST (MappableParameters, LookUpByExactRegisteredID)
{
    auto product = makeMappingProduct();

    EXPECT_EQ (product->getMappableParameter ("paramSaturation"), &product->source ("paramSaturation"));
    EXPECT_EQ (product->getMappableParameter ("paramsaturation"), nullptr) << "case-sensitive";
    EXPECT_EQ (product->getMappableParameter ("paramHidden"), nullptr)
        << "a host parameter the product did not register";
    EXPECT_EQ (product->getMappableParameter ("globalEnable"), nullptr);
    EXPECT_EQ (product->getMappableParameter (""), nullptr);
}

// A mode switch attaches and removes a mapper on a parameter while an automation thread moves that
// mapper's source. JUCE holds a source's listener lock while it calls the mapper, so a mapper that
// registered with its sources under its own lock would deadlock here.
TEST_F (BackgroundPresetFixture, SwitchingPresetsWhileASourceIsAutomatedNeverDeadlocks)
{
    std::atomic<bool> automating{true};
    std::atomic<int> automationSteps{0}, switches{0};

    // Counted, not timed: the source moves at least 2000 times and until 200 switches have been made
    // under it, however fast or loaded the machine is.
    std::thread automation (
        [&]
        {
            for (int i = 0; i < 2000 || switches < 200; ++i)
            {
                product->setSource ("paramSaturation", static_cast<float> (i % 100) / 100.0f);
                ++automationSteps;
            }
            automating = false;
        });

    // A deadlock ends the test program (the watchdog) instead of leaving the automation thread behind.
    runWithWatchdog (
        [&]
        {
            for (int i = 0; automating; ++i)
            {
                product->loadBackgroundPreset (i % 2 == 0 ? "KorvoPro_Sat_A" : "KorvoPro_Sat_B", {});
                ++switches;
            }
        });

    automation.join();
    EXPECT_GT (automationSteps, 0);
    EXPECT_GT (switches, 10);

    // Whatever the last switch was, the node ends in a consistent state once the messages ran.
    drainMessages();
    product->loadBackgroundPreset ("KorvoPro_Sat_A", {});
    drainMessages();
    product->setSource ("paramSaturation", 0.0f);
    EXPECT_NEAR (nodes.satFilter->cutoff->get(), 100.0f, 100.0f * 1e-4f);
}

// The message thread's timer runs a load the audio thread flagged; the audio thread moves the choice
// again just after the load has read it. What loads is what is in force, the audio thread's latest,
// never the choice read before: nothing plays the older mode until some later load.
TEST (DeferredDocumentLoad, LoadsTheChoiceTheAudioThreadPutInForceAfterTheLoadReadIt)
{
    ModuleNodes nodes;
    HookedChoiceProduct product (nodes);
    product.init();
    product.prepareToPlay (48000.0, 64);
    drainMessages();

    constexpr float qOfA = 2.0f, qOfB = 5.0f;
    product.chooseOnAnAudioThread (1);
    ASSERT_NEAR (nodes.satFilter->q->get(), qOfB, 1e-6f) << "the block put mode B in force";

    product.afterRead = [&product] { product.chooseOnAnAudioThread (0); };
    product.deliverAudioThreadSignals();
    EXPECT_FALSE (product.afterRead) << "the load read the choice";

    EXPECT_EQ (product.choice->getIndex(), 0);
    EXPECT_NEAR (nodes.satFilter->q->get(), qOfA, 1e-6f) << "mode A is in force and plays";

    product.deliverAudioThreadSignals();
    drainMessages();
    EXPECT_NEAR (nodes.satFilter->q->get(), qOfA, 1e-6f);
    product.releaseResources();
}

// A host restores a state at another mode while the audio thread plays. A block while the restore
// still tells its values (here, inside the choice's own listener call) leaves the restore's
// background preset to the restore's load, once replaceState has returned: telling it there would
// wait on the listener locks the restore holds while it tells the same settings.
TEST (DeferredDocumentLoad, ABlockWhileARestoreTellsItsValuesLeavesTheBackgroundPresetToTheRestoresLoad)
{
    ModuleNodes nodes;
    HookedChoiceProduct product (nodes);
    product.init();
    product.prepareToPlay (48000.0, 64);
    drainMessages();

    constexpr float qOfA = 2.0f, qOfB = 5.0f;
    const auto choose = [&product] (int index)
    {
        product.choice->setValueNotifyingHost (product.choice->convertTo0to1 (static_cast<float> (index)));
        drainMessages();
    };
    choose (1);
    juce::MemoryBlock atB;
    product.getStateInformation (atB);
    choose (0);
    ASSERT_NEAR (nodes.satFilter->q->get(), qOfA, 1e-6f);

    // Told after the product's own listener: a block on an audio thread, and what it left playing.
    struct BlockDuringTheRestore : juce::AudioProcessorListener
    {
        BlockDuringTheRestore (HookedChoiceProduct& p, const PresetTargetNode& f) : product (p), filter (f) {}

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            if (index != product.choice->getParameterIndex())
                return;

            std::thread audio (
                [this]
                {
                    juce::AudioBuffer<float> buffer (2, 64);
                    buffer.clear();
                    juce::MidiBuffer midi;
                    product.processBlock (buffer, midi);
                    heard = filter.q->get();
                });
            audio.join();
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        HookedChoiceProduct& product;
        const PresetTargetNode& filter;
        float heard = -1.0f;
    } block (product, *nodes.satFilter);

    product.addListener (&block);
    product.setStateInformation (atB.getData(), static_cast<int> (atB.getSize()));
    product.removeListener (&block);

    EXPECT_NEAR (block.heard, qOfA, 1e-6f) << "the block during the restore told mode B";
    EXPECT_NEAR (nodes.satFilter->q->get(), qOfB, 1e-6f) << "the restore's load put mode B in force";
    EXPECT_EQ (product.choice->getIndex(), 1);

    product.deliverAudioThreadSignals();
    drainMessages();
    product.chooseOnAnAudioThread (1);
    EXPECT_NEAR (nodes.satFilter->q->get(), qOfB, 1e-6f);
    product.releaseResources();
}

} // namespace background_preset_tests
