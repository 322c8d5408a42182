/*
 * Builds the Saturate module's single graph and declares its two host parameters. setupGraph
 * creates each node, stores it in a public member, names it and adds it to the graph. It then
 * wires a serial audio path from input to output and a side path that feeds a gain-reduction
 * calculator and its meter. setupParameters appends both parameters to the mappable list as it
 * declares them, so host and mappable order match.
 */
#include "modules/SaturateModule.h"

#include "dsp/GainNodes.h"
#include "dsp/GainReductionCalculator.h"
#include "dsp/IIRFilter.h"
#include "dsp/MultiProcessor.h"
#include "dsp/VolumeMeter.h"
#include "dsp/Waveshaper.h"
#include "modules/ModuleParameters.h"

void SaturateModule::setupGraph()
{
    // The linear gain for the trim's ceiling, 10^(24/20).
    constexpr float trimGainMaximum = 15.848932f; // +24 dB

    graph = new kwfx::Graph (1);
    graph->setName ("saturateModule.graph");
    auto& moduleGraph = *graph;

    // Returns what addNodeToGraph gives back, which the connection calls below take as an
    // endpoint, while the typed pointer stays in the member.
    const auto add = [&moduleGraph] (auto* node, const char* name)
    {
        // Named before it is added: the waveshaper container names its children after itself.
        node->setName (name);
        return moduleGraph.addNodeToGraph (node);
    };

    const auto inputMeter =
        add (satInputMeter = new kwfx::VolumeMeter (kwfx::VolumeMeter::signalLevel, {}), "satInputMeter");
    const auto waveshapers = add (multiWaveshaper = new kwfx::MultiProcessor<kwfx::Waveshaper, 3>(), "multiWaveshaper");
    toneFilter[0] = new kwfx::IIRFilter (0);
    toneFilter[1] = new kwfx::IIRFilter (0);
    const auto toneFilter0 = add (toneFilter[0], "toneFilter[0]");
    const auto toneFilter1 = add (toneFilter[1], "toneFilter[1]");
    // In series: one pass runs both, so their recursions overlap.
    toneFilter[1]->followInChain (*toneFilter[0]);
    const auto trim = add (satTrimGain = new kwfx::Gain (0.0f, trimGainMaximum, 1.0f), "satTrimGain");
    const auto calculator = add (saturationGainReductionCalculator = new kwfx::GainReductionCalculator(),
                                 "saturationGainReductionCalculator");
    const auto meter =
        add (saturationMeter = new kwfx::VolumeMeter (kwfx::VolumeMeter::reductionFactor, {}), "saturationMeter");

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
    // The calculator takes the module input at 0 and the shaped signal at 2, so it compares the
    // signal before and after the waveshapers.
    moduleGraph.addConnectionToGraph (waveshapers, calculator, 0, 2);
    moduleGraph.addConnectionToGraph (calculator, meter, 0, 0);
}

void SaturateModule::setupParameters (Layout& layout, juce::Array<juce::RangedAudioParameter*>& mappable,
                                      const DulpAudioProcessor&)
{
    // Saturation runs 0 to 1 and shows no sign; Character is bipolar, -1 to 1, with a sign on
    // positive values. Both default to 0, which for Character is the centre.
    mappable.add (paramSaturation =
                      ModuleParameters::addAmount (layout, "paramSaturation", "Saturation", false, false));
    mappable.add (paramSaturationCharacter = ModuleParameters::addAmount (layout, "paramSaturationCharacter",
                                                                          "Saturation Character", true, true));
}
