#include "dsp/Chorus.h"
#include "dsp/Compressor.h"
#include "dsp/Crossover.h"
#include "dsp/DelayLine.h"
#include "dsp/DoubleDynamics.h"
#include "dsp/FFTDisplay.h"
#include "dsp/GainNodes.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/MultiProcessor.h"
#include "dsp/Phaser.h"
#include "dsp/PitchDrifter.h"
#include "dsp/PitchShifter.h"
#include "dsp/TransientShaper.h"
#include "dsp/VolumeMeter.h"
#include "dsp/Waveshaper.h"
#include "support/AllocationCounter.h"
#include "support/TestNodes.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace automation_realtime_tests
{

// Hosts automate any parameter on their audio thread, every block: the node's reaction to the change
// and the fade that follows must allocate and free nothing there.
namespace
{
using namespace node_testing;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

/** Long enough for the slowest fade a change starts: a filter's crossfade time at 0.75 of its
    travel (about 0.25 s), the bypass hold and fade, the ramps of 10 ms. */
constexpr int blocksToTheEndOfTheFade = static_cast<int> (0.6 * rate) / blockSize;

struct NodeCase
{
    const char* name;
    std::function<std::unique_ptr<kwfx::Processor>()> make;
};

int channelsOf (kwfx::Processor& node)
{
    return std::max (2, std::max (node.getTotalNumInputChannels(), node.getTotalNumOutputChannels()));
}

/** Heap operations on the calling thread while `parameter` moves to a quarter of its travel between
    two blocks, to three quarters during the fade that starts, then back to its default, and the
    blocks run on to the end of the last fade. */
std::size_t heapOperationsOfAChange (kwfx::Processor& node, juce::AudioProcessorParameter& parameter,
                                     juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& input)
{
    const auto block = [&]
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, input, ch % input.getNumChannels(), 0, blockSize);

        process (node, buffer);
    };

    const testing_support::ScopedAllocationCounter counter;
    parameter.setValueNotifyingHost (0.25f);
    block();
    parameter.setValueNotifyingHost (0.75f);
    block();
    parameter.setValueNotifyingHost (parameter.getDefaultValue());

    for (int b = 0; b < blocksToTheEndOfTheFade; ++b)
        block();

    return counter.count();
}

std::vector<NodeCase> nodeCases()
{
    using Filter = kwfx::IIRFilter;
    const auto meter = [] (kwfx::VolumeMeter::MeterMode mode)
    { return std::make_unique<kwfx::VolumeMeter> (mode, juce::Array<kwfx::VolumeMeter::CustomMappingPoint>()); };

    return {
        {"IIRFilter, all nine types", [] { return std::make_unique<Filter> (Filter::displayFlag); }},
        {"IIRFilter, peak or Butterworth high pass with a hold before bypass",
         []
         {
             auto filter = std::make_unique<Filter> (
                 juce::Array<Filter::FilterType>{Filter::peak, Filter::highPassButterworth}, Filter::displayFlag);
             filter->holdBeforeBypassFade = true;
             return filter;
         }},
        {"IIRFilter, Butterworth low pass of extended cutoff",
         [] { return std::make_unique<Filter> (Filter::lowPassButterworth, Filter::extendedCutoffFlag); }},
        {"Crossover", [] { return std::make_unique<kwfx::Crossover>(); }},
        {"DelayLine in milliseconds",
         [] { return std::make_unique<kwfx::DelayLine> (kwfx::DelayLine::milliseconds, 100.0f); }},
        {"DelayLine in samples", [] { return std::make_unique<kwfx::DelayLine> (kwfx::DelayLine::samples, 4800.0f); }},
        {"VolumeMeter of a signal", [meter] { return meter (kwfx::VolumeMeter::signalLevel); }},
        {"VolumeMeter of a reduction", [meter] { return meter (kwfx::VolumeMeter::reductionFactor); }},
        {"DoubleDynamics", [] { return std::make_unique<kwfx::DoubleDynamics>(); }},
        {"Compressor with every option",
         []
         {
             return std::make_unique<kwfx::Compressor> (kwfx::Compressor::externalSidechain |
                                                        kwfx::Compressor::reductionOutput |
                                                        kwfx::Compressor::withBypass | kwfx::Compressor::withMix);
         }},
        {"Compressor as expander", [] { return std::make_unique<kwfx::Compressor> (kwfx::Compressor::expander); }},
        {"TransientShaper", [] { return std::make_unique<kwfx::TransientShaper>(); }},
        {"Waveshaper", [] { return std::make_unique<kwfx::Waveshaper>(); }},
        {"two Waveshapers in series or parallel",
         [] { return std::make_unique<kwfx::MultiProcessor<kwfx::Waveshaper, 2>>(); }},
        {"Chorus", [] { return std::make_unique<kwfx::Chorus>(); }},
        {"Phaser", [] { return std::make_unique<kwfx::Phaser>(); }},
        {"PitchDrifter", [] { return std::make_unique<kwfx::PitchDrifter>(); }},
        {"PitchShifter", [] { return std::make_unique<kwfx::PitchShifter>(); }},
        {"FFTDisplay", [] { return std::make_unique<kwfx::FFTDisplay>(); }},
        {"Gain", [] { return std::make_unique<kwfx::Gain> (0.0f, 15.848932f, 1.0f); }},
        {"GainDB", [] { return std::make_unique<kwfx::GainDB>(); }},
        {"StereoGain", [] { return std::make_unique<kwfx::StereoGain>(); }},
        {"DryWetMixer", [] { return std::make_unique<kwfx::DryWetMixer>(); }},
        {"Graph with mute, bypass and fade time",
         []
         {
             auto graph = std::make_unique<kwfx::Graph> (1);
             const auto filter = graph->addNodeToGraph (new Filter (Filter::peak, 0));
             graph->addConnectionToGraph (graph->getInputNodeID(), filter, 0, 0);
             graph->addConnectionToGraph (filter, graph->getOutputNodeID(), 0, 0);
             return graph;
         }},
    };
}

/** Runs `work` on a thread of its own, as a host's audio thread: off the message thread. */
void onAudioThread (const std::function<void()>& work)
{
    std::thread audio (work);
    audio.join();
}

TEST (AutomationRealtime, EveryNodeParameterChangesOnTheAudioThreadWithoutHeapOperations)
{
    for (const auto& c : nodeCases())
    {
        // With an owner the node works under its audio lock, as in a plug-in; without one, under its
        // own locks.
        for (const auto owned : {false, true})
        {
            testing_support::FakeNodeOwner owner;
            auto node = c.make();

            if (owned)
                node->setPluginProcessor (&owner, true);

            prepare (*node, rate, blockSize);
            const auto channels = channelsOf (*node);
            const auto input = stressBuffer (2, blockSize, 11u);
            juce::AudioBuffer<float> buffer (channels, blockSize);

            for (auto* parameter : node->getParameters())
            {
                std::size_t heapOperations = 0;

                onAudioThread (
                    [&]
                    {
                        // Warm: the first blocks settle whatever the construction left moving.
                        for (int b = 0; b < 4; ++b)
                        {
                            buffer.clear();
                            process (*node, buffer);
                        }

                        heapOperations = heapOperationsOfAChange (*node, *parameter, buffer, input);
                    });

                EXPECT_EQ (heapOperations, 0u)
                    << c.name << (owned ? " (owned)" : "") << ": " << parameter->getName (100);
            }
        }
    }
}

TEST (AutomationRealtime, TellingEveryNodeThePlayHeadPositionEachBlockAllocatesNothing)
{
    // A graph in a graph, a series-or-parallel container and nodes of their own: the walk reaches
    // every one of them each block.
    testing_support::FakeNodeOwner owner;
    kwfx::Graph root (1);
    auto* inner = new kwfx::Graph (1);
    const auto innerID = root.addNodeToGraph (inner);
    const auto multiID = inner->addNodeToGraph (new kwfx::MultiProcessor<kwfx::Waveshaper, 3>());
    const auto filterID = root.addNodeToGraph (new kwfx::IIRFilter (kwfx::IIRFilter::peak, 0));
    inner->addConnectionToGraph (inner->getInputNodeID(), multiID, 0, 0);
    inner->addConnectionToGraph (multiID, inner->getOutputNodeID(), 0, 0);
    root.addConnectionToGraph (root.getInputNodeID(), innerID, 0, 0);
    root.addConnectionToGraph (innerID, filterID, 0, 0);
    root.addConnectionToGraph (filterID, root.getOutputNodeID(), 0, 0);
    root.setPluginProcessor (&owner, true);
    prepare (root, rate, blockSize);

    auto buffer = stressBuffer (2, blockSize, 5u);
    std::size_t heapOperations = 0;

    onAudioThread (
        [&]
        {
            juce::AudioPlayHead::PositionInfo position;
            position.setIsPlaying (true);
            position.setBpm (120.0);

            // Ten seconds of a moving transport.
            const auto numBlocks = static_cast<int> (10.0 * rate) / blockSize;
            const testing_support::ScopedAllocationCounter counter;

            for (int b = 0; b < numBlocks; ++b)
            {
                position.setTimeInSamples (static_cast<juce::int64> (b) * blockSize);
                position.setTimeInSeconds (static_cast<double> (b * blockSize) / rate);
                position.setPpqPosition (static_cast<double> (b * blockSize) / rate * 2.0);
                root.setPositionInfo (position);

                const juce::ScopedLock lock (owner.audioLock);
                process (root, buffer);
            }

            heapOperations = counter.count();
        });

    EXPECT_EQ (heapOperations, 0u);
}
} // namespace

} // namespace automation_realtime_tests
