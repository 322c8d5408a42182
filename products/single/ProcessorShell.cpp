/*
 * Assembles the parts every product processor shares. The add functions declare host parameters
 * and register their receivers as listeners. buildGraph creates the gain and meter nodes and wires
 * the outer stages, leaving a gap between the input meter and the output gain that addModuleGraphs
 * fills with a module's graphs before tagging them. At run time updateBypasses and
 * reactToParameter switch those graphs on and off. detach comes first in a product's destructor,
 * before anything it unhooks is destroyed.
 */
#include "products/single/ProcessorShell.h"

#include "dsp/ParameterForwarding.h"
#include "dsp/ParameterText.h"
#include "modules/ModuleParameters.h"

#include <cmath>

namespace ProcessorShell
{
namespace
{
// +12 dB: the host's input and output gain reach 10^0.6; the gain nodes reach +24 dB.
const float hostGainMaximum = std::pow (10.0f, 0.6f);
const float nodeGainMaximum = std::pow (10.0f, 1.2f);

using ModuleParameters::addToLayout;

// Wraps a node's raw ID in the graph's NodeID type, which every connection call here takes.
kwfx::Graph::NodeID idOf (const kwfx::Processor* node) { return kwfx::Graph::NodeID{node->getNodeID()}; }
} // namespace

void addGainParameters (Layout& layout, InOutGain& inOutGain)
{
    // Each gain parameter runs linearly from 0 (silence) to about 3.98, defaults to unity 1.0,
    // uses parameter version 1 and notifies inOutGain of every change.
    const auto addGain = [&] (const char* id, const char* name)
    {
        auto* parameter = addToLayout (layout, kwfx::newGainParameter ({id, 1}, name, 0.0f, hostGainMaximum, 1.0f,
                                                                       kwfx::linearGainToDecibelString<-2>));
        parameter->addListener (&inOutGain);
        return parameter;
    };

    inOutGain.inputGainParameter = addGain ("input_gain", "Input Gain");
    inOutGain.outputGainParameter = addGain ("output_gain", "Output Gain");
}

// Copies the rows in order, so a row's position becomes its choice index; an empty list gives an
// empty table.
juce::Array<ModeManager::ModeInfo> makeModeTable (std::initializer_list<ModeRow> rows)
{
    juce::Array<ModeManager::ModeInfo> modes;

    for (const auto& row : rows)
        modes.add ({row.name, row.backgroundPreset, row.iconIndex});

    return modes;
}

// The choice names come from modeManager.modes, so the manager's modes must be filled before this
// runs.
juce::AudioParameterChoice* addModeParameter (Layout& layout, ModeManager& modeManager, const juce::String& id,
                                              const juce::String& name)
{
    juce::StringArray modeNames;
    for (const auto& mode : modeManager.modes)
        modeNames.add (mode.name);

    modeManager.modeParameter = addToLayout (
        layout, std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{id, 1}, name, modeNames, 0));
    modeManager.modeParameter->addListener (&modeManager);
    return modeManager.modeParameter;
}

Nodes buildGraph (kwfx::Graph& rootGraph, InOutGain& inOutGain)
{
    rootGraph.setName ("graph");

    const auto addNode = [&rootGraph] (auto* node, const char* name)
    {
        node->setName (name);
        rootGraph.addNodeToGraph (node);
        return node;
    };

    Nodes nodes;
    // The node range tops out at 10^1.2, about 15.85 linear.
    nodes.inputGain = addNode (new kwfx::Gain (0.0f, nodeGainMaximum, 1.0f), "inputGain");
    nodes.inputMeter = addNode (new kwfx::VolumeMeter (kwfx::VolumeMeter::signalLevel, {}), "inputMeter");
    nodes.outputGain = addNode (new kwfx::Gain (0.0f, nodeGainMaximum, 1.0f), "outputGain");
    nodes.outputMeter = addNode (new kwfx::VolumeMeter (kwfx::VolumeMeter::signalLevel, {}), "outputMeter");
    inOutGain.inputGainNode = nodes.inputGain;
    inOutGain.outputGainNode = nodes.outputGain;

    const auto in = rootGraph.getInputNodeID();
    const auto out = rootGraph.getOutputNodeID();
    rootGraph.addConnectionToGraph (in, idOf (nodes.inputGain), 0, 0);
    // These are two separate chains: inputMeter is not joined to outputGain here, so the input
    // reaches the output only once addModuleGraphs has run.
    connectInSeries (rootGraph, {nodes.inputGain, nodes.inputMeter});
    connectInSeries (rootGraph, {nodes.outputGain, nodes.outputMeter});
    rootGraph.addConnectionToGraph (idOf (nodes.outputMeter), out, 0, 0);
    return nodes;
}

// Joins neighbours only: for A, B, C it adds A to B and B to C, and a chain of one node or none
// adds nothing.
void connectInSeries (kwfx::Graph& graph, std::initializer_list<const kwfx::Processor*> chain)
{
    const kwfx::Processor* previous = nullptr;

    for (const auto* node : chain)
    {
        if (previous != nullptr)
            graph.addConnectionToGraph (idOf (previous), idOf (node), 0, 0);

        previous = node;
    }
}

// Order matters: anything getChildren returns is set to Global first, so a module graph among
// those children ends with its module's tag.
void tagGraph (kwfx::Graph& rootGraph, const std::vector<ModuleTag>& modules)
{
    rootGraph.setTag ("Global");
    for (auto* child : rootGraph.getChildren())
        child->setTag ("Global");

    for (const auto& module : modules)
        for (auto* graph : module.graphs)
            graph->setTag (module.tag);
}

// setupGraph must run before getGraphs is read. With graphs G1 and G2 the chain is inputMeter, G1,
// G2, outputGain, giving three links; with none, inputMeter connects straight to outputGain.
void addModuleGraphs (kwfx::Graph& rootGraph, const Nodes& shell, Module& module)
{
    module.setupGraph();
    const auto graphs = module.getGraphs().toArray();

    std::vector<const kwfx::Processor*> chain{shell.inputMeter};
    for (auto* graph : graphs)
    {
        rootGraph.addNodeToGraph (graph);
        chain.push_back (graph);
    }
    chain.push_back (shell.outputGain);

    for (size_t link = 1; link < chain.size(); ++link)
        connectInSeries (rootGraph, {chain[link - 1], chain[link]});

    // Only a module that reports a sidechain graph gets this link, which is fed from the root
    // input with channel arguments 2, 2 instead of the main path's 0, 0.
    if (const auto* keyed = module.getSidechainGraph())
        rootGraph.addConnectionToGraph (rootGraph.getInputNodeID(), idOf (keyed), 2, 2);

    tagGraph (rootGraph, {{graphs, module.getTag()}});
}

// The bypass is on when the product is inactive or the module switches the graph off; with active
// true and the graph not switched off, it is off and the graph runs. Null graphs are skipped.
void updateBypasses (Module& module, bool active)
{
    for (auto* graph : module.getGraphs())
        if (graph != nullptr)
            kwfx::forwardSwitch (graph->getGraphBypass(), !active || module.isSwitchedOff (*graph));
}

void reactToParameter (Module& module, int parameterIndex)
{
    // The bypasses are rechecked only when the module reports a change, always with active true.
    if (module.parameterChanged (parameterIndex))
        updateBypasses (module, true);
}

void loadStartUpDocuments (DulpAudioProcessor& processor, const juce::String& globalPreset,
                           const std::vector<ModeManager*>& modeManagers, const juce::StringArray& fixedDocuments)
{
    processor.loadBackgroundPreset (globalPreset, {});

    for (auto* modeManager : modeManagers)
        modeManager->loadCurrentMode();

    for (const auto& document : fixedDocuments)
        processor.loadBackgroundPreset (document, {});

    // Every reaction runs once with the values the parameters now have; the value is not read.
    const auto numParameters = processor.getParameters().size();
    for (int index = 0; index < numParameters; ++index)
        processor.parameterValueChanged (index, -1.0f);
}

// Each module detaches before its listener is collected, and null entries, such as an absent mode
// manager, are skipped.
void detach (DulpAudioProcessor& processor, std::initializer_list<juce::AudioProcessorParameter::Listener*> listeners,
             const std::vector<Module*>& modules)
{
    processor.detachFromMessageThread (
        [&]
        {
            std::vector<juce::AudioProcessorParameter::Listener*> removed (listeners);

            for (auto* module : modules)
            {
                module->detach();
                removed.push_back (module->getParameterListener());
            }

            for (auto* parameter : processor.getParameters())
                for (auto* listener : removed)
                    if (listener != nullptr)
                        parameter->removeListener (listener);
        });
}

void useProductGraphics (DulpAudioProcessor& processor, const GraphicsResource::SpriteSheetRow* spriteSheets)
{
    GraphicsResource::setSource ({processor.getProductOptions().catalogue, spriteSheets});
}
} // namespace ProcessorShell
