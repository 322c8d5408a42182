#include "products/mod/SfxProcessor.h"

#include "editor/ResizableEditor.h"
#include "products/mod/SfxEditor.h"
#include "products/single/ProcessorShell.h"

SfxProcessor::SfxProcessor (AssetCatalogue catalogue)
    : DulpAudioProcessor (makeBuses (false), {"Korvo Mod", false, catalogue}),
      modeManager (std::make_unique<ModeManager> (*this, getModeTable()))
{
}

SfxProcessor::~SfxProcessor()
{
    // The mode manager dies with this part of the processor and the parameters outlive it: no load
    // or notification may reach it once gone.
    ProcessorShell::detach (*this, {&inOutGain, modeManager.get()}, {&sfxModule});
}

juce::Array<ModeManager::ModeInfo> SfxProcessor::getModeTable()
{
    // "M Phaser" loads the document without the "M".
    using Mode = ModeManager::ModeInfo;
    return {Mode{"J Chorus", "KorvoMod_JChorus", 0}, Mode{"Doubler", "KorvoMod_Doubler", 1},
            Mode{"Thick", "KorvoMod_Thick", 2}, Mode{"M Phaser", "KorvoMod_Phaser", 3},
            Mode{"Retro", "KorvoMod_Retro", 4}};
}

juce::AudioProcessorEditor* SfxProcessor::createEditor()
{
    ProcessorShell::useProductGraphics (*this, getKorvoModSpriteSheets());
    return new ResizableEditor<SfxEditor> (*this);
}

// Mod, Depth, Drift and Analog act only through the mode documents' mappers.
void SfxProcessor::parameterValueChanged (int parameterIndex, float)
{
    ProcessorShell::reactToParameter (sfxModule, parameterIndex);
}

void SfxProcessor::setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    ProcessorShell::addGainParameters (layout, inOutGain);
    ProcessorShell::addModeParameter (layout, *modeManager, "paramSfxMode");

    juce::Array<juce::RangedAudioParameter*> mappable;
    sfxModule.setupParameters (layout, mappable, *this);

    for (auto* parameter : mappable)
        mappableParameters.set (parameter->getParameterID(), parameter);
}

void SfxProcessor::setupGraph()
{
    // Waits for no lock (ProcessorShell::buildGraph says why).
    const auto shell = ProcessorShell::buildGraph (rootGraph, inOutGain);
    inputMeter = shell.inputMeter;
    outputMeter = shell.outputMeter;

    ProcessorShell::addModuleGraphs (rootGraph, shell, sfxModule);
}

void SfxProcessor::loadInitialBackgroundPreset()
{
    ProcessorShell::loadStartUpDocuments (*this, "KorvoMod_Global_onLoad", {modeManager.get()});
}
