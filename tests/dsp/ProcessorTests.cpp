/*
 * Tests the behaviour that every kwfx::Processor node shares: its default identity, the bus
 * layouts it accepts, tags that spread through nested graphs, per-parameter enablement flags with
 * listener calls, and depth-first walks over contained nodes. The small nodes declared here give
 * the base class only constructor arguments and empty audio callbacks, so its own behaviour is
 * what gets checked. Graph tests build trees by handing nodes created with new to addNodeToGraph
 * before calling the walk or tag methods on the root.
 */
#include "dsp/Graph.h"
#include "support/TestNodes.h"

#include <gtest/gtest.h>

using testing_support::CountingGain;

namespace
{
/** Six parameters, so enablement flags can be set beyond the first few. */
class SixParameterNode : public kwfx::Processor
{
public:
    // As the two-input test shows, the first argument sets the number of input buses and the
    // second the number of output buses; each bus is stereo.
    SixParameterNode() : Processor (1, 1)
    {
        // Only the count of parameters matters here; IDs run "p0" to "p5", each with range 0 to 1
        // and default 0.5.
        for (int i = 0; i < 6; ++i)
            addParameter (new juce::AudioParameterFloat (juce::ParameterID{"p" + juce::String (i), 1},
                                                         "P" + juce::String (i), 0.0f, 1.0f, 0.5f));
    }

    void prepareToPlay (double, int) override {}
    void reset() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

class TwoInputNode : public kwfx::Processor
{
public:
    TwoInputNode() : Processor (2, 1) {}
    void prepareToPlay (double, int) override {}
    void reset() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

// Keeps every enablement callback in order, so a test can count notifications and check which
// parameter and flag arrived.
struct RecordingListener : kwfx::Processor::Listener
{
    void onParamEnablementChanged (juce::AudioProcessorParameter* p, bool enabled) override
    {
        calls.push_back ({p, enabled});
    }

    std::vector<std::pair<juce::AudioProcessorParameter*, bool>> calls;
};
} // namespace

TEST (ProcessorNode, NewNodeHasDefaultIdentity)
{
    CountingGain node;
    EXPECT_EQ (node.getName(), "KWFX processor");
    EXPECT_TRUE (node.getTag().isEmpty());
    EXPECT_EQ (node.getNodeID(), 0u);
    EXPECT_TRUE (node.getChildren().isEmpty());
    EXPECT_EQ (node.getNumPrograms(), 0);
}

TEST (ProcessorNode, TwoInputNodeDeclaresNamedStereoBusesAndRefusesOtherLayouts)
{
    TwoInputNode node;
    ASSERT_EQ (node.getBusCount (true), 2);
    ASSERT_EQ (node.getBusCount (false), 1);
    EXPECT_EQ (node.getBus (true, 0)->getName(), "Input 0");
    EXPECT_EQ (node.getBus (true, 1)->getName(), "Input 1");
    EXPECT_EQ (node.getBus (false, 0)->getName(), "Output 0");
    // Two stereo input buses give 2 x 2 = 4 input channels.
    EXPECT_EQ (node.getTotalNumInputChannels(), 4);

    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();

    struct Case
    {
        juce::Array<juce::AudioChannelSet> inputs, outputs;
        bool accepted;
        const char* why;
    };

    // Only the exact declared layout is accepted; each other row changes one bus count or one
    // channel set.
    const Case cases[] = {
        {{stereo, stereo}, {stereo}, true, "the declared layout"},
        {{stereo}, {stereo}, false, "one input bus missing"},
        {{stereo, mono}, {stereo}, false, "a mono input bus"},
        {{stereo, stereo}, {mono}, false, "a mono output bus"},
        {{stereo, stereo}, {stereo, stereo}, false, "an extra output bus"},
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (node.checkBusesLayoutSupported (layout), c.accepted) << c.why;
    }
}

TEST (ProcessorNode, TagReachesEveryNodeOfNestedGraphs)
{
    kwfx::Graph outer (1);
    auto* inner = new kwfx::Graph (1);
    auto* deep = new CountingGain();
    inner->addNodeToGraph (deep);
    outer.addNodeToGraph (inner);
    auto* shallow = new CountingGain();
    outer.addNodeToGraph (shallow);

    // deep sits two levels below outer, so the tag has to pass through inner to reach it.
    outer.setTag ("Sat");

    for (kwfx::Processor* node : {static_cast<kwfx::Processor*> (&outer), static_cast<kwfx::Processor*> (inner),
                                  static_cast<kwfx::Processor*> (deep), static_cast<kwfx::Processor*> (shallow)})
        EXPECT_EQ (node->getTag(), "Sat") << node->getName();
}

TEST (ProcessorNode, EnablementFlagsGrowAndNotifyOnlyOnChange)
{
    SixParameterNode node;
    RecordingListener listener;
    node.addNodeListener (&listener);

    // No flag has been set before, so setting index 5 first checks that flags 0 to 4 come out
    // enabled when the storage grows.
    node.setParameterEnabled (5, false);

    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (node.isParameterEnabled (i)) << i;
    EXPECT_FALSE (node.isParameterEnabled (5));
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.calls[0].first, node.getParameters()[5]);
    EXPECT_FALSE (listener.calls[0].second);

    // Writing the value that is already stored must not notify.
    node.setParameterEnabled (5, false);
    EXPECT_EQ (listener.calls.size(), 1u) << "an unchanged flag notifies nothing";

    node.setParameterEnabled (5, true);
    EXPECT_EQ (listener.calls.size(), 2u);
    // The listener was declared after the node, so it is destroyed first; it is detached here
    // before that happens.
    node.removeNodeListener (&listener);
}

TEST (ProcessorNode, WalksDepthFirstParentsBeforeChildrenAndMatchesTagsExactly)
{
    kwfx::Graph root (1);
    root.setName ("root");
    auto* a = new kwfx::Graph (1);
    a->setName ("a");
    auto* a1 = new CountingGain();
    a1->setName ("a1");
    a->addNodeToGraph (a1);
    root.addNodeToGraph (a);
    auto* b = new CountingGain();
    b->setName ("b");
    root.addNodeToGraph (b);

    juce::StringArray visited;
    // The expected "root,a,a1,b" shows that the walk visits the root itself and finishes a's
    // subtree before its sibling b.
    root.forEachContainedProcessor ([&] (kwfx::Processor& n) { visited.add (n.getName()); });
    EXPECT_EQ (visited.joinIntoString (","), "root,a,a1,b");

    a1->setTag ("Max");
    b->setTag ("max");
    juce::StringArray tagged;
    // b's tag "max" differs from "Max" only in case and must not match.
    root.forEachProcessorWithTag ("Max", [&] (kwfx::Processor& n) { tagged.add (n.getName()); });
    EXPECT_EQ (tagged.joinIntoString (","), "a1") << "tags compare case-sensitively";
}
