#include "products/comp/CompProcessor.h"

#include "editor/ResizableEditor.h"
#include "products/comp/CompEditor.h"
#include "products/single/ProcessorShell.h"

#include <iterator>

CompProcessor::CompProcessor (AssetCatalogue catalogue)
    : DulpAudioProcessor (makeBuses (true), {"Korvo Comp", true, catalogue}),
      modeManager (std::make_unique<ModeManager> (*this, getModeTable()))
{
}

CompProcessor::~CompProcessor()
{
    // The mode manager dies with this part of the processor, and the parameters outlive it: no load
    // or notification may reach it once gone. The graphs this processor's reaction writes live on in
    // the base.
    ProcessorShell::detach (*this, {&inOutGain, modeManager.get()}, {&compressorModule});
}

juce::Array<ModeManager::ModeInfo> CompProcessor::getModeTable()
{
    // The icons are numbered in another order than the choices.
    const ModeManager::ModeInfo modes[] = {
        {"Opto X", "KorvoComp_OptoX", 1}, {"Vintage", "KorvoComp_Vintage", 0}, {"FET", "KorvoComp_FET", 4},
        {"Solid", "KorvoComp_Solid", 2},  {"Glue", "KorvoComp_Glue", 3},       {"Satin", "KorvoComp_Satin", 5},
    };
    return {modes, static_cast<int> (std::size (modes))};
}

juce::AudioProcessorEditor* CompProcessor::createEditor()
{
    ProcessorShell::useProductGraphics (*this, getKorvoCompSpriteSheets());
    return new ResizableEditor<CompEditor> (*this);
}

void CompProcessor::parameterValueChanged (int parameterIndex, float)
{
    // Runs on whichever thread delivers the change, the audio thread too: a graph's bypass is written
    // only when its amount crosses the threshold, and the write allocates nothing.
    ProcessorShell::reactToParameter (compressorModule, parameterIndex);
}

void CompProcessor::setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    ProcessorShell::addGainParameters (layout, inOutGain);
    ProcessorShell::addModeParameter (layout, *modeManager, "paramDynMode");

    juce::Array<juce::RangedAudioParameter*> mappable;
    compressorModule.setupParameters (layout, mappable, *this);

    for (auto* parameter : mappable)
        mappableParameters.set (parameter->getParameterID(), parameter);
}

void CompProcessor::setupGraph()
{
    // Waits for no lock (ProcessorShell::buildGraph says why).
    const auto shell = ProcessorShell::buildGraph (rootGraph, inOutGain);
    inputMeter = shell.inputMeter;
    outputMeter = shell.outputMeter;

    // The host's sidechain (root input channels 2-3) keys the ducking stage and nothing else.
    ProcessorShell::addModuleGraphs (rootGraph, shell, compressorModule);
}

void CompProcessor::loadInitialBackgroundPreset()
{
    ProcessorShell::loadStartUpDocuments (*this, "KorvoComp_Global_onLoad", {modeManager.get()});
}
