#include "products/transient/TransientProcessor.h"

#include "editor/ResizableEditor.h"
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

TransientProcessor::~TransientProcessor() { ProcessorShell::detach (*this, {&inOutGain}, {&transientModule}); }

juce::AudioProcessorEditor* TransientProcessor::createEditor()
{
    ProcessorShell::useProductGraphics (*this, getKorvoTransientSpriteSheets());
    return new ResizableEditor<TransientEditor> (*this);
}

// Transient and Transient Shape act only through the mappers the shaper document attaches.
void TransientProcessor::parameterValueChanged (int parameterIndex, float)
{
    ProcessorShell::reactToParameter (transientModule, parameterIndex);
}

void TransientProcessor::setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    ProcessorShell::addGainParameters (layout, inOutGain);

    juce::Array<juce::RangedAudioParameter*> mappable;
    transientModule.setupParameters (layout, mappable, *this);

    for (auto* parameter : mappable)
        mappableParameters.set (parameter->getParameterID(), parameter);
}

void TransientProcessor::setupGraph()
{
    // Waits for no lock (ProcessorShell::buildGraph says why).
    const auto shell = ProcessorShell::buildGraph (rootGraph, inOutGain);
    inputMeter = shell.inputMeter;
    outputMeter = shell.outputMeter;

    ProcessorShell::addModuleGraphs (rootGraph, shell, transientModule);
}

void TransientProcessor::loadInitialBackgroundPreset()
{
    ProcessorShell::loadStartUpDocuments (*this, globalOnLoadPreset, {}, juce::StringArray (shaperPreset));
}
