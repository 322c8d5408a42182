#include "products/tone/ToneProcessor.h"

#include "editor/ResizableEditor.h"
#include "products/single/ProcessorShell.h"
#include "products/tone/ToneEditor.h"

ToneProcessor::ToneProcessor (AssetCatalogue catalogue)
    : DulpAudioProcessor (makeBuses (false), {"Korvo Tone", false, catalogue}),
      modeManager (std::make_unique<ModeManager> (*this, getModeTable()))
{
}

ToneProcessor::~ToneProcessor()
{
    // The mode manager and the module's relay and push die with this part of the processor, and the
    // parameters and filters outlive it: no load, notification or message may reach them once gone.
    ProcessorShell::detach (*this, {&inOutGain, modeManager.get()}, {&toneModule});
}

juce::Array<ModeManager::ModeInfo> ToneProcessor::getModeTable()
{
    return ProcessorShell::makeModeTable ({
        {"Clean", "KorvoTone_Clean", 0},
        {"Present", "KorvoTone_Present", 1},
        {"Warm", "KorvoTone_Warm", 2},
        {"Blue", "KorvoTone_Blue", 3},
        {"Tube", "KorvoTone_Tube", 4},
        {"Clarity", "KorvoTone_Clarity", 5},
    });
}

juce::AudioProcessorEditor* ToneProcessor::createEditor()
{
    ProcessorShell::useProductGraphics (*this, getKorvoToneSpriteSheets());
    return new ResizableEditor<ToneEditor> (*this);
}

void ToneProcessor::parameterValueChanged (int parameterIndex, float)
{
    ProcessorShell::reactToParameter (toneModule, parameterIndex);
}

void ToneProcessor::setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    ProcessorShell::addGainParameters (layout, inOutGain);
    ProcessorShell::addModeParameter (layout, *modeManager, "paramToneMode");

    juce::Array<juce::RangedAudioParameter*> mappable;
    toneModule.setupParameters (layout, mappable, *this);

    for (auto* parameter : mappable)
        mappableParameters.set (parameter->getParameterID(), parameter);
}

void ToneProcessor::setupGraph()
{
    // Waits for no lock (ProcessorShell::buildGraph says why).
    const auto shell = ProcessorShell::buildGraph (rootGraph, inOutGain);
    inputMeter = shell.inputMeter;
    outputMeter = shell.outputMeter;

    ProcessorShell::addModuleGraphs (rootGraph, shell, toneModule);
}

void ToneProcessor::loadInitialBackgroundPreset()
{
    ProcessorShell::loadStartUpDocuments (*this, "KorvoTone_Global_onLoad", {modeManager.get()});
}
