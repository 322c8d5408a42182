#include "products/transient/TransientProcessor.h"

#include "editor/ResizableEditor.h"
#include "modules/ModuleGraphs.h"
#include "modules/TransientModule.h"
#include "products/single/ProcessorShell.h"
#include "products/transient/TransientEditor.h"

namespace
{
const char* const globalOnLoadPreset = "KorvoTransient_Global_onLoad";
// Sets the shaper's detector and display and attaches the two controls' mappers; it takes the place
// of a current mode, which this product does not have.
const char* const shaperPreset = "KorvoTransient";
} // namespace

TransientProcessor::TransientProcessor (AssetCatalogue catalogue)
    : DulpAudioProcessor (makeBuses (false), {"Korvo Transient", false, catalogue})
{
}

TransientProcessor::~TransientProcessor() { ProcessorShell::detach (*this, {&inOutGain}); }

juce::AudioProcessorEditor* TransientProcessor::createEditor()
{
    ProcessorShell::useProductGraphics (*this, getKorvoTransientSpriteSheets());
    return new ResizableEditor<TransientEditor> (*this);
}

// Transient and Transient Shape act only through the mappers the shaper document attaches.
void TransientProcessor::parameterValueChanged (int, float) {}

void TransientProcessor::setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    ProcessorShell::addGainParameters (layout, inOutGain);

    juce::Array<juce::RangedAudioParameter*> mappable;
    const auto parameters = TransientModule::setupParameters (layout, mappable);
    paramTransient = parameters.transient;
    paramTransientShape = parameters.shape;

    for (auto* parameter : mappable)
        mappableParameters.set (parameter->getParameterID(), parameter);
}

void TransientProcessor::setupGraph()
{
    // Waits for no lock (ProcessorShell::buildGraph says why).
    const auto shell = ProcessorShell::buildGraph (rootGraph, inOutGain);
    inputMeter = shell.inputMeter;
    outputMeter = shell.outputMeter;

    transientGraph = new kwfx::Graph (1, 1);
    transientGraph->setName ("TransientModule.graph");
    TransientModule::buildGraph (*transientGraph);
    transientShaper = ModuleGraphs::findNodeOfKind<kwfx::TransientShaper> (*transientGraph, "transientShaper");
    transientDisplayParams =
        ModuleGraphs::findNodeOfKind<TransientDisplayParameters> (*transientGraph, "transientDisplayParams");
    transientTrimGain = ModuleGraphs::findNodeOfKind<kwfx::Gain> (*transientGraph, "transientTrimGain");

    rootGraph.addNodeToGraph (transientGraph);
    ProcessorShell::connectInSeries (rootGraph, {inputMeter, transientGraph, shell.outputGain});

    ProcessorShell::tagGraph (rootGraph, {{{transientGraph}, "Dynamics"}});
}

void TransientProcessor::loadInitialBackgroundPreset()
{
    ProcessorShell::loadStartUpDocuments (*this, globalOnLoadPreset, {}, juce::StringArray (shaperPreset));
}
