#include "modules/TransientModule.h"

#include "dsp/GainNodes.h"
#include "dsp/TransientShaper.h"
#include "modules/ModuleParameters.h"
#include "modules/TransientDisplayParameters.h"

namespace TransientModule
{
void buildGraph (kwfx::Graph& moduleGraph)
{
    const auto add = [&moduleGraph] (kwfx::Processor* node, const char* name)
    {
        node->setName (name);
        return moduleGraph.addNodeToGraph (node);
    };

    const auto shaper = add (new kwfx::TransientShaper(), "transientShaper");
    // The display reads its settings from here; it takes no part in the audio.
    add (new TransientDisplayParameters(), "transientDisplayParams");
    const auto trim = add (new kwfx::Gain (0.0f, std::pow (10.0f, 1.2f), 1.0f), "transientTrimGain");

    moduleGraph.addConnectionToGraph (moduleGraph.getInputNodeID(), shaper, 0, 0);
    moduleGraph.addConnectionToGraph (shaper, trim, 0, 0);
    moduleGraph.addConnectionToGraph (trim, moduleGraph.getOutputNodeID(), 0, 0);
}
} // namespace TransientModule

TransientModule::Parameters
TransientModule::setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                  juce::Array<juce::RangedAudioParameter*>& mappable)
{
    Parameters parameters;
    mappable.add (parameters.transient =
                      ModuleParameters::addAmount (layout, "paramTransient", "Transient", true, true));
    mappable.add (parameters.shape =
                      ModuleParameters::addAmount (layout, "paramTransientShape", "Transient Shape", true, true));
    return parameters;
}
