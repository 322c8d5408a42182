#include "modules/SaturateModule.h"

#include "dsp/GainNodes.h"
#include "dsp/GainReductionCalculator.h"
#include "dsp/IIRFilter.h"
#include "dsp/MultiProcessor.h"
#include "dsp/VolumeMeter.h"
#include "dsp/Waveshaper.h"
#include "modules/ModuleParameters.h"

namespace SaturateModule
{
void buildGraph (kwfx::Graph& moduleGraph)
{
    constexpr float trimGainMaximum = 15.848932f; // +24 dB

    const auto add = [&moduleGraph] (auto* node, const char* name)
    {
        // Named before it is added: the waveshaper container names its children after itself.
        node->setName (name);
        return moduleGraph.addNodeToGraph (node);
    };

    const auto inputMeter = add (new kwfx::VolumeMeter (kwfx::VolumeMeter::signalLevel, {}), "satInputMeter");
    const auto waveshapers = add (new kwfx::MultiProcessor<kwfx::Waveshaper, 3>(), "multiWaveshaper");
    auto* toneFilter0Node = new kwfx::IIRFilter (0);
    auto* toneFilter1Node = new kwfx::IIRFilter (0);
    const auto toneFilter0 = add (toneFilter0Node, "toneFilter[0]");
    const auto toneFilter1 = add (toneFilter1Node, "toneFilter[1]");
    // In series: one pass runs both, so their recursions overlap.
    toneFilter1Node->followInChain (*toneFilter0Node);
    const auto trim = add (new kwfx::Gain (0.0f, trimGainMaximum, 1.0f), "satTrimGain");
    const auto calculator = add (new kwfx::GainReductionCalculator(), "saturationGainReductionCalculator");
    const auto meter = add (new kwfx::VolumeMeter (kwfx::VolumeMeter::reductionFactor, {}), "saturationMeter");

    const auto in = moduleGraph.getInputNodeID();
    const auto out = moduleGraph.getOutputNodeID();

    // The audio path.
    moduleGraph.addConnectionToGraph (in, inputMeter, 0, 0);
    moduleGraph.addConnectionToGraph (inputMeter, waveshapers, 0, 0);
    moduleGraph.addConnectionToGraph (waveshapers, toneFilter0, 0, 0);
    moduleGraph.addConnectionToGraph (toneFilter0, toneFilter1, 0, 0);
    moduleGraph.addConnectionToGraph (toneFilter1, trim, 0, 0);
    moduleGraph.addConnectionToGraph (trim, out, 0, 0);

    // The side path: module input over waveshaper output, metered as a reduction. The meter's
    // output goes nowhere.
    moduleGraph.addConnectionToGraph (in, calculator, 0, 0);
    moduleGraph.addConnectionToGraph (waveshapers, calculator, 0, 2);
    moduleGraph.addConnectionToGraph (calculator, meter, 0, 0);
}
} // namespace SaturateModule

SaturateModule::Parameters SaturateModule::setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                                            juce::Array<juce::RangedAudioParameter*>& mappable)
{
    Parameters parameters;
    mappable.add (parameters.saturation =
                      ModuleParameters::addAmount (layout, "paramSaturation", "Saturation", false, false));
    mappable.add (parameters.character = ModuleParameters::addAmount (layout, "paramSaturationCharacter",
                                                                      "Saturation Character", true, true));
    return parameters;
}
