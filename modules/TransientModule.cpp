/*
 * Builds the Dynamics transient stage as one chain, input to shaper to trim to output, with the
 * display-settings node added but left unconnected. It also declares the two signed amounts as
 * mappable host parameters.
 */
#include "modules/TransientModule.h"

#include "modules/ModuleParameters.h"

void TransientModule::setupGraph()
{
    graph = new kwfx::Graph (1);
    graph->setName ("TransientModule.graph");
    auto& moduleGraph = *graph;

    // Names each node before adding it, and returns the graph's ID for it so the connections below
    // can use it.
    const auto add = [&moduleGraph] (kwfx::Processor* node, const char* name)
    {
        node->setName (name);
        return moduleGraph.addNodeToGraph (node);
    };

    const auto shaper = add (transientShaper = new kwfx::TransientShaper(), "transientShaper");
    // The display reads its settings from here; it takes no part in the audio.
    add (transientDisplayParams = new TransientDisplayParameters(), "transientDisplayParams");
    // std::pow (10, 1.2) is about 15.85, which as an amplitude ratio is +24 dB.
    const auto trim =
        add (transientTrimGain = new kwfx::Gain (0.0f, std::pow (10.0f, 1.2f), 1.0f), "transientTrimGain");

    moduleGraph.addConnectionToGraph (moduleGraph.getInputNodeID(), shaper, 0, 0);
    moduleGraph.addConnectionToGraph (shaper, trim, 0, 0);
    moduleGraph.addConnectionToGraph (trim, moduleGraph.getOutputNodeID(), 0, 0);
}

void TransientModule::setupParameters (Layout& layout, juce::Array<juce::RangedAudioParameter*>& mappable,
                                       const DulpAudioProcessor&)
{
    mappable.add (paramTransient = ModuleParameters::addAmount (layout, "paramTransient", "Transient", true, true));
    mappable.add (paramTransientShape =
                      ModuleParameters::addAmount (layout, "paramTransientShape", "Transient Shape", true, true));
}
