/*
 * Declares the Mod controls and builds the Sfx graph as nested subgraphs. Helpers name each node
 * before adding it to its parent and return the typed pointer, which setupGraph keeps in the
 * public members; id turns a node into the ID the connection calls take. The top graph chains
 * sfxGraph, the pitch drifter and the trim. Inside sfxGraph the dry path and four effect subgraphs
 * each take the input and all feed telephoneGraph, whose output leaves sfxGraph. Every node is
 * added before any connection is made.
 */
#include "modules/SfxModule.h"

#include "modules/ModuleParameters.h"

#include <cmath>

namespace
{
// +24 dB: the ceiling of every level node in the module.
const float levelMaximum = std::pow (10.0f, 1.2f);

// Naming first and returning the same typed pointer lets a caller create, name, add and keep a
// node in one expression.
template <typename Node> Node* addNode (kwfx::Graph& parent, Node* node, const char* name)
{
    node->setName (name);
    parent.addNodeToGraph (node);
    return node;
}

kwfx::Graph* addGraph (kwfx::Graph& parent, const char* name) { return addNode (parent, new kwfx::Graph (1), name); }

// Every level node gets the same bounds, 0 up to the +24 dB ceiling, and the starting value 1.
kwfx::Gain* addLevel (kwfx::Graph& parent, const char* name)
{
    return addNode (parent, new kwfx::Gain (0.0f, levelMaximum, 1.0f), name);
}

kwfx::IIRFilter* addFilter (kwfx::Graph& parent, kwfx::IIRFilter::FilterType type, const char* name)
{
    // The second argument takes flags, where the Tone module passes displayFlag; these filters
    // pass none.
    return addNode (parent, new kwfx::IIRFilter (type, 0), name);
}

/** Connects a chain of nodes in stereo pairs, from the graph's input to its output. */
void chain (kwfx::Graph& graph, std::initializer_list<kwfx::Graph::NodeID> nodes)
{
    // Starting at the input means an empty list still joins the input straight to the output.
    auto previous = graph.getInputNodeID();

    for (auto node : nodes)
    {
        graph.addConnectionToGraph (previous, node, 0, 0);
        previous = node;
    }

    graph.addConnectionToGraph (previous, graph.getOutputNodeID(), 0, 0);
}

// Wraps the node's own ID in the graph's NodeID type for the connection calls.
kwfx::Graph::NodeID id (const kwfx::Processor* node) { return kwfx::Graph::NodeID{node->getNodeID()}; }
} // namespace

void SfxModule::setupParameters (Layout& layout, juce::Array<juce::RangedAudioParameter*>& mappable,
                                 const DulpAudioProcessor&)
{
    // Depth and Analog are bipolar but show no sign.
    const auto declare = [&] (const char* parameterID, const char* name, bool bipolar)
    {
        // Each amount is appended to mappable as it is declared, so host and mappable order both
        // run Mod, Depth, Drift, Analog. All default to 0, which for Depth and Analog is the
        // middle of -1 to 1.
        auto* parameter = ModuleParameters::addAmount (layout, parameterID, name, bipolar, false);
        mappable.add (parameter);
        return parameter;
    };

    paramMod = declare ("paramMod", "Mod", false);
    paramDepth = declare ("paramDepth", "Depth", true);
    paramDrift = declare ("paramDrift", "Drift", false);
    paramAnalog = declare ("paramAnalog", "Analog", true);
}

void SfxModule::setupGraph()
{
    graph = new kwfx::Graph (1);
    graph->setName ("SfxModule.graph");

    // The five parallel paths, summed into the telephone graph.
    sfxGraph = addGraph (*graph, "sfxGraph");

    // The dry path is a bare gain node, not a subgraph, so it is connected directly as one of the
    // five branches.
    sfxDryPath = addNode (*sfxGraph, new kwfx::GainDB(), "sfxDryPath");

    widenerGraph = addGraph (*sfxGraph, "widenerGraph");
    widenerLevel = addLevel (*widenerGraph, "widenerLevel");
    widenerPitch1 = addNode (*widenerGraph, new kwfx::PitchShifter(), "widenerPitch1");
    widenerPitch2 = addNode (*widenerGraph, new kwfx::PitchShifter(), "widenerPitch2");
    widenerGain1 = addNode (*widenerGraph, new kwfx::StereoGain(), "widenerGain1");
    widenerGain2 = addNode (*widenerGraph, new kwfx::StereoGain(), "widenerGain2");
    widenerLPF = addFilter (*widenerGraph, kwfx::IIRFilter::lowPassButterworth, "widenerLPF");

    saturationGraph = addGraph (*sfxGraph, "saturationGraph");
    saturationWaveshaper = addNode (*saturationGraph, new kwfx::Waveshaper(), "saturationWaveshaper");
    saturationHPF = addFilter (*saturationGraph, kwfx::IIRFilter::highPassButterworth, "saturationHPF");
    saturationLPF = addFilter (*saturationGraph, kwfx::IIRFilter::lowPassButterworth, "saturationLPF");
    saturationLevel = addLevel (*saturationGraph, "saturationLevel");

    chorusGraph = addGraph (*sfxGraph, "chorusGraph");
    chorusLevel = addLevel (*chorusGraph, "chorusLevel");
    chorusHPF = addFilter (*chorusGraph, kwfx::IIRFilter::highPassButterworth, "chorusHPF");
    chorus = addNode (*chorusGraph, new kwfx::Chorus(), "chorus");

    phaserGraph = addGraph (*sfxGraph, "phaserGraph");
    phaserLevel = addLevel (*phaserGraph, "phaserLevel");
    phaser = addNode (*phaserGraph, new kwfx::Phaser(), "phaser");
    phaserOutputGain = addLevel (*phaserGraph, "phaserOutputGain");

    telephoneGraph = addGraph (*sfxGraph, "telephoneGraph");
    telephoneDry = addLevel (*telephoneGraph, "telephoneDry");
    telephoneWet = addLevel (*telephoneGraph, "telephoneWet");
    telephoneHPF = addFilter (*telephoneGraph, kwfx::IIRFilter::highPassButterworth, "telephoneHPF");
    telephoneLPF = addFilter (*telephoneGraph, kwfx::IIRFilter::lowPassButterworth, "telephoneLPF");

    // Filters in series: one pass runs both, so their recursions overlap.
    saturationLPF->followInChain (*saturationHPF);
    telephoneLPF->followInChain (*telephoneHPF);

    // The drift of the whole module's output, the trim, and the wave display's settings.
    pitchDrifter = addNode (*graph, new kwfx::PitchDrifter(), "pitchDrifter");
    sfxTrimGain = addLevel (*graph, "sfxTrimGain");
    // Added but never connected: it carries settings the editor reads, not audio.
    modOscilloscopeParameters = addNode (*graph, new ModOscilloscopeParameters(), "modOscilloscopeParameters");

    // Top level runs input, sfxGraph, pitchDrifter, sfxTrimGain, output.
    chain (*graph, {id (sfxGraph), id (pitchDrifter), id (sfxTrimGain)});

    // Every path except telephoneGraph, which is only the destination; a new path must be listed
    // here as well as built above, or it hears nothing and feeds nothing.
    for (auto* path :
         std::initializer_list<kwfx::Processor*>{sfxDryPath, widenerGraph, chorusGraph, phaserGraph, saturationGraph})
    {
        sfxGraph->addConnectionToGraph (sfxGraph->getInputNodeID(), id (path), 0, 0);
        sfxGraph->addConnectionToGraph (id (path), id (telephoneGraph), 0, 0);
    }
    sfxGraph->addConnectionToGraph (id (telephoneGraph), sfxGraph->getOutputNodeID(), 0, 0);

    // Two voices detuned apart, each on its own channel, through one low-pass.
    widenerGraph->addConnectionToGraph (widenerGraph->getInputNodeID(), id (widenerLevel), 0, 0);
    // widenerLevel feeds both pitch shifters, so one level sets both voices, and both gains meet
    // at widenerLPF.
    for (auto [pitch, gain] : {std::pair{widenerPitch1, widenerGain1}, std::pair{widenerPitch2, widenerGain2}})
    {
        widenerGraph->addConnectionToGraph (id (widenerLevel), id (pitch), 0, 0);
        widenerGraph->addConnectionToGraph (id (pitch), id (gain), 0, 0);
        widenerGraph->addConnectionToGraph (id (gain), id (widenerLPF), 0, 0);
    }
    widenerGraph->addConnectionToGraph (id (widenerLPF), widenerGraph->getOutputNodeID(), 0, 0);

    chain (*chorusGraph, {id (chorusLevel), id (chorusHPF), id (chorus)});
    // The phaser has a level on each side, phaserLevel before it and phaserOutputGain after.
    chain (*phaserGraph, {id (phaserLevel), id (phaser), id (phaserOutputGain)});
    // Unlike the chorus and phaser, the saturation chain puts its level last, after both filters.
    chain (*saturationGraph, {id (saturationWaveshaper), id (saturationHPF), id (saturationLPF), id (saturationLevel)});

    // A plain and a band-limited branch of the paths' sum.
    chain (*telephoneGraph, {id (telephoneDry)});
    chain (*telephoneGraph, {id (telephoneWet), id (telephoneHPF), id (telephoneLPF)});
}
