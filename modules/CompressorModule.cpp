#include "modules/CompressorModule.h"

#include "dsp/Compressor.h"
#include "dsp/DelayLine.h"
#include "dsp/GainNodes.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParameterText.h"
#include "dsp/VolumeMeter.h"
#include "modules/ModuleParameters.h"

namespace
{
// Every Dynamics compressor has a key input, a reduction output and a mix.
constexpr int compressorFlags =
    kwfx::Compressor::externalSidechain | kwfx::Compressor::reductionOutput | kwfx::Compressor::withMix;

constexpr float maximumLookaheadMs = 100.0f;
const float plus24dB = std::pow (10.0f, 1.2f);

template <typename NodeType> NodeType* addNode (kwfx::Graph& graph, NodeType* node, const juce::String& name)
{
    node->setName (name);
    graph.addNodeToGraph (node);
    return node;
}

kwfx::Graph::NodeID idOf (const kwfx::Processor* node) { return kwfx::Graph::NodeID (node->getNodeID()); }
} // namespace

void CompressorModule::setupGraph()
{
    graph = new kwfx::Graph (1);
    graph->setName ("CompressorModule.graph");
    const auto in = graph->getInputNodeID();
    const auto out = graph->getOutputNodeID();

    // Each compressor's main path runs through its lookahead delay, while its key comes undelayed
    // through its side filters: the compressor hears what is coming before it arrives.
    // The delays report no latency, on purpose. A delay that reported one would make the graph
    // delay the key paths to match, which removes the lookahead itself; and a latency that follows
    // the mode would re-time the track in the host at every change to or from "Satin", and every
    // saved session that uses it. So "Satin" is about 2.1 ms late, as it always was, and the stage's
    // bypass fade (1 ms) crosses from that to the undelayed dry signal.
    auto mainSource = in;

    for (int stage = 0; stage < numCompressors; ++stage)
    {
        const juce::String letter = stage == 0 ? "A" : "B";

        lookaheads[static_cast<size_t> (stage)] =
            addNode (*graph, new kwfx::DelayLine (kwfx::DelayLine::milliseconds, maximumLookaheadMs),
                     "comp" + letter + "Lookahead");

        auto keySource = mainSource;
        for (int index = 0; index < numSideFilters; ++index)
        {
            // Bypassed before the graph prepares it, so it starts dry without a fade; the modes
            // switch the side filters on.
            auto* filter = new kwfx::IIRFilter (0);
            filter->getBypassSwitch().setValueNotifyingHost (1.0f);
            addNode (*graph, filter, "comp" + letter + "SideEQ[" + juce::String (index) + "]");
            graph->addConnectionToGraph (keySource, idOf (filter), 0, 0);
            keySource = idOf (filter);

            // In series: one pass runs the key's filters, so their recursions overlap.
            if (index > 0)
                filter->followInChain (*sideFilters[static_cast<size_t> (stage)][static_cast<size_t> (index - 1)]);
            sideFilters[static_cast<size_t> (stage)][static_cast<size_t> (index)] = filter;
        }

        auto* compressor = addNode (*graph, new kwfx::Compressor (compressorFlags), "compressor" + letter);
        compressors[static_cast<size_t> (stage)] = compressor;

        const auto lookahead = idOf (lookaheads[static_cast<size_t> (stage)]);
        graph->addConnectionToGraph (mainSource, lookahead, 0, 0);
        graph->addConnectionToGraph (lookahead, idOf (compressor), 0, 0);
        graph->addConnectionToGraph (keySource, idOf (compressor), 0, 2);
        mainSource = idOf (compressor);
    }

    meterMultiplier = addNode (*graph, new kwfx::Multiplier(), "compMeterMultiplier");
    reductionMeter = addNode (*graph, new kwfx::VolumeMeter (kwfx::VolumeMeter::reductionFactor, {}), "compMeter");
    trimGain = addNode (*graph, new kwfx::Gain (0.0f, plus24dB, 1.0f), "compTrimGain");

    graph->addConnectionToGraph (mainSource, idOf (trimGain), 0, 0);
    graph->addConnectionToGraph (idOf (trimGain), out, 0, 0);
    graph->addConnectionToGraph (idOf (compressors[0]), idOf (meterMultiplier), 2, 0);
    graph->addConnectionToGraph (idOf (compressors[1]), idOf (meterMultiplier), 2, 2);
    graph->addConnectionToGraph (idOf (meterMultiplier), idOf (reductionMeter), 0, 0);

    // The ducking stage: input bus 0 is the signal, input bus 1 the key.
    sidechainGraph = new kwfx::Graph (2);
    sidechainGraph->setName ("CompressorModule.sidechainGraph");
    const auto duckIn = sidechainGraph->getInputNodeID();
    const auto duckOut = sidechainGraph->getOutputNodeID();

    sidechainCompressor = addNode (*sidechainGraph, new kwfx::Compressor (compressorFlags), "sidechainCompressor");
    sidechainInputGain = addNode (*sidechainGraph, new kwfx::Gain (0.0f, plus24dB, 1.0f), "sidechainInputGain");
    sidechainInputMeter =
        addNode (*sidechainGraph, new kwfx::VolumeMeter (kwfx::VolumeMeter::signalLevel, {}), "sidechainInputMeter");
    sidechainGRMeter =
        addNode (*sidechainGraph, new kwfx::VolumeMeter (kwfx::VolumeMeter::reductionFactor, {}), "sidechainGRMeter");

    sidechainGraph->addConnectionToGraph (duckIn, idOf (sidechainInputGain), 2, 0);
    sidechainGraph->addConnectionToGraph (idOf (sidechainInputGain), idOf (sidechainInputMeter), 0, 0);
    sidechainGraph->addConnectionToGraph (idOf (sidechainInputMeter), idOf (sidechainCompressor), 0, 2);
    sidechainGraph->addConnectionToGraph (duckIn, idOf (sidechainCompressor), 0, 0);
    sidechainGraph->addConnectionToGraph (idOf (sidechainCompressor), duckOut, 0, 0);
    sidechainGraph->addConnectionToGraph (idOf (sidechainCompressor), idOf (sidechainGRMeter), 2, 0);
}

void CompressorModule::setupParameters (Layout& layout, juce::Array<juce::RangedAudioParameter*>& mappable,
                                        const DulpAudioProcessor&)
{
    using ModuleParameters::addAmount;

    // The colour is logarithmic with 1 at mid-travel.
    mappable.add (paramComp = addAmount (layout, "paramComp", "Comp", false, false));
    mappable.add (paramCompColor = ModuleParameters::addToLayout (
                      layout, std::make_unique<juce::AudioParameterFloat> (
                                  juce::ParameterID{"paramCompColor", 1}, "Comp Color",
                                  kwfx::logarithmicRange (0.5f, 2.0f), 1.0f, ModuleParameters::percentText())));
    mappable.add (paramSidechainAmount = addAmount (layout, "paramSidechainAmount", "Sidechain Amount", false, false));
}

bool CompressorModule::isAmountOff (const juce::RangedAudioParameter& amount)
{
    const auto stored = static_cast<const juce::AudioProcessorParameter&> (amount).getValue();
    return amount.convertFrom0to1 (stored) < amountOffBelow;
}

bool CompressorModule::isSwitchedOff (const kwfx::Graph& stage) const
{
    if (&stage == graph)
        return paramComp != nullptr && isAmountOff (*paramComp);

    if (&stage == sidechainGraph)
        return paramSidechainAmount != nullptr && isAmountOff (*paramSidechainAmount);

    return false;
}

bool CompressorModule::parameterChanged (int parameterIndex)
{
    const auto is = [parameterIndex] (const juce::AudioProcessorParameter* parameter)
    { return parameter != nullptr && parameter->getParameterIndex() == parameterIndex; };

    return is (paramComp) || is (paramSidechainAmount);
}
