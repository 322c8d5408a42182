#include "products/sat/SaturateProcessor.h"

#include "editor/ResizableEditor.h"
#include "modules/ModuleGraphs.h"
#include "modules/SaturateModule.h"
#include "products/sat/SaturateEditor.h"
#include "products/single/ProcessorShell.h"

#include <iterator>

namespace
{
template <typename NodeType> NodeType* nodeNamed (kwfx::Graph& graph, const char* name)
{
    auto* node = ModuleGraphs::findNodeOfKind<NodeType> (graph, name);
    jassert (node != nullptr);
    return node;
}
} // namespace

SaturateProcessor::SaturateProcessor (AssetCatalogue catalogue)
    : DulpAudioProcessor (makeBuses (false), {"Korvo Sat", false, catalogue}),
      modeManager (std::make_unique<ModeManager> (*this, getModeTable()))
{
}

SaturateProcessor::~SaturateProcessor()
{
    // The mode manager dies with this part of the processor, and the parameters outlive it: no load
    // or notification may reach it once gone.
    ProcessorShell::detach (*this, {&inOutGain, modeManager.get()});
}

juce::Array<ModeManager::ModeInfo> SaturateProcessor::getModeTable()
{
    // The icon order differs from the mode order: "Bus Sat" shows the third picture, the tape the fourth.
    const ModeManager::ModeInfo modes[] = {
        {"N Strip", "KorvoSat_NStrip", 0},    {"A Strip", "KorvoSat_AStrip", 1}, {"2\" Tape", "KorvoSat_2Tape", 3},
        {"Cassette", "KorvoSat_Cassette", 4}, {"Bus Sat", "KorvoSat_BusSat", 2}, {"Drive", "KorvoSat_Drive", 5},
    };
    return {modes, static_cast<int> (std::size (modes))};
}

juce::AudioProcessorEditor* SaturateProcessor::createEditor()
{
    ProcessorShell::useProductGraphics (*this, getKorvoSatSpriteSheets());
    return new ResizableEditor<SaturateEditor> (*this);
}

// Nothing of its own: the gains follow through inOutGain, the mode through the mode manager and the
// module's nodes through the mappers of the loaded documents.
void SaturateProcessor::parameterValueChanged (int, float) {}

void SaturateProcessor::setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    ProcessorShell::addGainParameters (layout, inOutGain);
    ProcessorShell::addModeParameter (layout, *modeManager, "paramSatMode");

    juce::Array<juce::RangedAudioParameter*> mappable;
    const auto saturate = SaturateModule::setupParameters (layout, mappable);
    paramSaturation = saturate.saturation;
    paramSaturationCharacter = saturate.character;

    for (auto* parameter : mappable)
        mappableParameters.set (parameter->getParameterID(), parameter);
}

void SaturateProcessor::setupGraph()
{
    // Waits for no lock (ProcessorShell::buildGraph says why).
    const auto shell = ProcessorShell::buildGraph (rootGraph, inOutGain);
    inputMeter = shell.inputMeter;
    outputMeter = shell.outputMeter;

    // Korvo Pro's own builder: the documents of both products address the same nodes.
    saturateGraph = new kwfx::Graph (1, 1);
    saturateGraph->setName ("saturateModule.graph");
    SaturateModule::buildGraph (*saturateGraph);
    rootGraph.addNodeToGraph (saturateGraph);
    ProcessorShell::connectInSeries (rootGraph, {inputMeter, saturateGraph, shell.outputGain});

    multiWaveshaper = nodeNamed<kwfx::MultiProcessor<kwfx::Waveshaper, 3>> (*saturateGraph, "multiWaveshaper");
    saturationGainReductionCalculator =
        nodeNamed<kwfx::GainReductionCalculator> (*saturateGraph, "saturationGainReductionCalculator");
    satInputMeter = nodeNamed<kwfx::VolumeMeter> (*saturateGraph, "satInputMeter");
    saturationMeter = nodeNamed<kwfx::VolumeMeter> (*saturateGraph, "saturationMeter");
    toneFilter[0] = nodeNamed<kwfx::IIRFilter> (*saturateGraph, "toneFilter[0]");
    toneFilter[1] = nodeNamed<kwfx::IIRFilter> (*saturateGraph, "toneFilter[1]");
    satTrimGain = nodeNamed<kwfx::Gain> (*saturateGraph, "satTrimGain");

    ProcessorShell::tagGraph (rootGraph, {{{saturateGraph}, "Saturate"}});
}

void SaturateProcessor::loadInitialBackgroundPreset()
{
    ProcessorShell::loadStartUpDocuments (*this, "KorvoSat_Global_onLoad", {modeManager.get()});
}
