#include "products/max/MaxProcessor.h"

#include "editor/ResizableEditor.h"
#include "products/max/MaxEditor.h"
#include "products/single/ProcessorShell.h"

MaxProcessor::MaxProcessor (AssetCatalogue catalogue)
    : DulpAudioProcessor (makeBuses (false), {"Korvo Max", false, catalogue}),
      modeManager (std::make_unique<ModeManager> (*this, getModeTable())),
      clipCharacterLoad (maxModule.addClipCharacterLoad (*this, presetNames))
{
}

MaxProcessor::~MaxProcessor()
{
    // The mode manager, the clip load and the module's copy of the crossovers die with this part of
    // the processor, and the parameters and nodes outlive it: no load, notification or message may
    // reach them once gone.
    ProcessorShell::detach (*this, {&inOutGain, modeManager.get()}, {&maxModule});
}

juce::Array<ModeManager::ModeInfo> MaxProcessor::getModeTable()
{
    return ProcessorShell::makeModeTable ({
        {"OTT", "KorvoMax_OTT", 0},
        {"Massive", "KorvoMax_Massive", 1},
        {"Tight", "KorvoMax_Tight", 2},
        {"Open", "KorvoMax_Open", 3},
        {"Crush", "KorvoMax_Crush", 4},
    });
}

juce::AudioProcessorEditor* MaxProcessor::createEditor()
{
    ProcessorShell::useProductGraphics (*this, getKorvoMaxSpriteSheets());
    return new ResizableEditor<MaxEditor> (*this);
}

void MaxProcessor::parameterValueChanged (int parameterIndex, float)
{
    ProcessorShell::reactToParameter (maxModule, parameterIndex);

    // The stored choice is read when the load runs; a real-time thread only flags it.
    if (maxModule.paramMaxCharacter != nullptr && parameterIndex == maxModule.paramMaxCharacter->getParameterIndex())
        requestDocumentLoad (clipCharacterLoad);
}

void MaxProcessor::setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    ProcessorShell::addGainParameters (layout, inOutGain);
    ProcessorShell::addModeParameter (layout, *modeManager, "paramMaxMode");

    juce::Array<juce::RangedAudioParameter*> mappable;
    maxModule.setupParameters (layout, mappable, *this);

    for (auto* parameter : mappable)
        mappableParameters.set (parameter->getParameterID(), parameter);
}

void MaxProcessor::setupGraph()
{
    // Waits for no lock (ProcessorShell::buildGraph says why).
    const auto shell = ProcessorShell::buildGraph (rootGraph, inOutGain);
    inputMeter = shell.inputMeter;
    outputMeter = shell.outputMeter;

    ProcessorShell::addModuleGraphs (rootGraph, shell, maxModule);
}

void MaxProcessor::loadInitialBackgroundPreset()
{
    ProcessorShell::loadStartUpDocuments (*this, "KorvoMax_Global_onLoad", {modeManager.get()});
}
