#include "modules/ToneModule.h"

void ToneModule::buildGraph (kwfx::Graph& moduleGraph)
{
    graph = &moduleGraph;

    // Until the module's nodes exist it passes its input through.
    moduleGraph.addConnectionToGraph (moduleGraph.getInputNodeID(), moduleGraph.getOutputNodeID(), 0, 0);
}

void ToneModule::updateHPFLPF (int)
{
    // The pre-filters arrive with the module's nodes.
}

void ToneModule::parameterValueChanged (int parameterIndex, float)
{
    for (auto* parameter : {static_cast<juce::RangedAudioParameter*> (paramToneLPF),
                            static_cast<juce::RangedAudioParameter*> (paramToneHPF),
                            static_cast<juce::RangedAudioParameter*> (paramToneLPFSlope),
                            static_cast<juce::RangedAudioParameter*> (paramToneHPFSlope)})
        if (parameter != nullptr && parameter->getParameterIndex() == parameterIndex)
        {
            updateHPFLPF (parameterIndex);
            return;
        }
}
