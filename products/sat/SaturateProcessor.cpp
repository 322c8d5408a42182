#include "products/sat/SaturateProcessor.h"

#include "editor/ResizableEditor.h"
#include "products/sat/SaturateEditor.h"
#include "products/single/ProcessorShell.h"

#include <iterator>

SaturateProcessor::SaturateProcessor (AssetCatalogue catalogue)
    : DulpAudioProcessor (makeBuses (false), {"Korvo Sat", false, catalogue}),
      modeManager (std::make_unique<ModeManager> (*this, getModeTable()))
{
}

SaturateProcessor::~SaturateProcessor()
{
    // The mode manager dies with this part of the processor, and the parameters outlive it: no load
    // or notification may reach it once gone.
    ProcessorShell::detach (*this, {&inOutGain, modeManager.get()}, {&saturateModule});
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

// The gains follow through inOutGain, the mode through the mode manager and the module's nodes
// through the mappers of the loaded documents.
void SaturateProcessor::parameterValueChanged (int parameterIndex, float)
{
    ProcessorShell::reactToParameter (saturateModule, parameterIndex);
}

void SaturateProcessor::setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    ProcessorShell::addGainParameters (layout, inOutGain);
    ProcessorShell::addModeParameter (layout, *modeManager, "paramSatMode");

    juce::Array<juce::RangedAudioParameter*> mappable;
    saturateModule.setupParameters (layout, mappable, *this);

    for (auto* parameter : mappable)
        mappableParameters.set (parameter->getParameterID(), parameter);
}

void SaturateProcessor::setupGraph()
{
    // Waits for no lock (ProcessorShell::buildGraph says why).
    const auto shell = ProcessorShell::buildGraph (rootGraph, inOutGain);
    inputMeter = shell.inputMeter;
    outputMeter = shell.outputMeter;

    // Korvo Pro's own module: the documents of both products address the same nodes.
    ProcessorShell::addModuleGraphs (rootGraph, shell, saturateModule);
}

void SaturateProcessor::loadInitialBackgroundPreset()
{
    ProcessorShell::loadStartUpDocuments (*this, "KorvoSat_Global_onLoad", {modeManager.get()});
}
