// Each module declares its parameters and builds its graphs under their fixed names (modules/):
//   Saturate  SaturateModule    "saturateModule.graph"
//   Dynamics  CompressorModule  "CompressorModule.graph", "CompressorModule.sidechainGraph"
//             TransientModule   "TransientModule.graph"
//   Tone      ToneModule        "ToneModule.graph"
//   Mod       SfxModule         "SfxModule.graph"
//   Max       MaxModule         "MaxModule.graph", "MaxModule.softClipperGraph"
// This processor adds the per-module Enable, Mode and Trim, the solo choice and the tone routing,
// and wires the chain; a module's mode documents go into resources/pro/ and join the catalogue by
// themselves.

#include "products/pro/TelvarPluginProcessor.h"

#include "dsp/Decibels.h"
#include "dsp/ParameterForwarding.h"
#include "dsp/ParameterText.h"
#include "editor/ResizableEditor.h"
#include "modules/ModuleGraphs.h"
#include "modules/ModuleParameters.h"
#include "products/pro/KorvoProSpriteSheets.h"
#include "products/pro/TelvarPluginEditor.h"
#include "products/single/ProcessorShell.h"

#include <cmath>
#include <vector>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

/** One mode of one module: the mode tables of the five modules, in module and choice order. */
struct ModeRow
{
    int module;
    const char* name;
    const char* backgroundPreset;
    int iconIndex;
};

const ModeRow modeRows[] = {
    {0, "N Strip", "KorvoPro_Sat_NStrip", 0},   {0, "A Strip", "KorvoPro_Sat_AStrip", 1},
    {0, "2\" Tape", "KorvoPro_Sat_2Tape", 3},   {0, "Cassette", "KorvoPro_Sat_Cassette", 4},
    {0, "Bus Sat", "KorvoPro_Sat_BusSat", 2},   {0, "Drive", "KorvoPro_Sat_Drive", 5},
    {1, "Opto X", "KorvoPro_Dyn_OptoX", 1},     {1, "Vintage", "KorvoPro_Dyn_Vintage", 0},
    {1, "FET", "KorvoPro_Dyn_FET", 4},          {1, "Solid", "KorvoPro_Dyn_Solid", 2},
    {1, "Glue", "KorvoPro_Dyn_Glue", 3},        {1, "Satin", "KorvoPro_Dyn_Satin", 5},
    {2, "Clean", "KorvoPro_Tone_Clean", 0},     {2, "Present", "KorvoPro_Tone_Present", 1},
    {2, "Warm", "KorvoPro_Tone_Warm", 2},       {2, "Blue", "KorvoPro_Tone_Blue", 3},
    {2, "Tube", "KorvoPro_Tone_Tube", 4},       {2, "Clarity", "KorvoPro_Tone_Clarity", 5},
    {3, "J Chorus", "KorvoPro_Mod_JChorus", 0}, {3, "Doubler", "KorvoPro_Mod_Doubler", 1},
    {3, "Thick", "KorvoPro_Mod_Thick", 2},      {3, "M Phaser", "KorvoPro_Mod_Phaser", 3},
    {3, "Retro", "KorvoPro_Mod_Retro", 4},      {4, "OTT", "KorvoPro_Max_OTT", 0},
    {4, "Massive", "KorvoPro_Max_Massive", 1},  {4, "Tight", "KorvoPro_Max_Tight", 2},
    {4, "Open", "KorvoPro_Max_Open", 3},        {4, "Crush", "KorvoPro_Max_Crush", 4},
};

const char* const globalOnLoadPreset = "KorvoPro_Global_onLoad";

constexpr float trimRangeDecibels = 12.0f;

/** The node trim each module's Trim parameter drives, in module order. */
const char* const trimGainNames[] = {"satTrimGain", "transientTrimGain", "toneTrimGain", "sfxTrimGain", "maxTrimGain"};

using ModuleParameters::addToLayout;

kwfx::Graph::NodeID idOf (const kwfx::Processor* node) { return kwfx::Graph::NodeID{node->getNodeID()}; }
} // namespace

//==============================================================================
TelvarPluginProcessor::TelvarPluginProcessor (AssetCatalogue catalogue)
    : DulpAudioProcessor (makeBuses (true), {"Korvo Pro", true, catalogue}),
      maxCharacterLoad (maxModule.addClipCharacterLoad (*this, clipperPresetNames)),
      toneRoutingChange (addStateChange ([this] { updateToneRouting(); }))
{
    setupModes();
}

TelvarPluginProcessor::~TelvarPluginProcessor()
{
    // The mode managers, the Max character load and the Tone module's relay and push die with this
    // part of the processor, and the parameters outlive it: no load, notification or message may
    // reach them once they are gone.
    std::vector<Module*> all;
    for (const auto& placed : modules)
        all.push_back (placed.module);

    ProcessorShell::detach (*this,
                            {&inOutGain, modeManagers[0].get(), modeManagers[1].get(), modeManagers[2].get(),
                             modeManagers[3].get(), modeManagers[4].get()},
                            all);
}

juce::Array<ModeManager::ModeInfo> TelvarPluginProcessor::getModeTable (int module)
{
    juce::Array<ModeManager::ModeInfo> modes;

    for (const auto& row : modeRows)
        if (row.module == module)
            modes.add ({juce::String::fromUTF8 (row.name), row.backgroundPreset, row.iconIndex});

    return modes;
}

void TelvarPluginProcessor::setupModes()
{
    for (int module = 0; module < numModules; ++module)
        modeManagers[static_cast<size_t> (module)] = std::make_unique<ModeManager> (*this, getModeTable (module));
}

juce::AudioProcessorEditor* TelvarPluginProcessor::createEditor()
{
    GraphicsResource::setSource ({getProductOptions().catalogue, getKorvoProSpriteSheets()});
    return new ResizableEditor<TelvarPluginEditor> (*this);
}

//==============================================================================
void TelvarPluginProcessor::setupParameters (Layout& layout)
{
    juce::Array<juce::RangedAudioParameter*> mappable;

    // 1. Host input and output gain, unity at mid-travel.
    ProcessorShell::addGainParameters (layout, inOutGain);

    // 2. Solo: none, or one module.
    juce::StringArray soloChoices{"None"};
    soloChoices.addArray (moduleNames);
    paramSolo = addToLayout (layout, std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"paramSolo", 1},
                                                                                   "Solo", soloChoices, 0));

    // 3. Each module's Enable, Mode and Trim.
    for (int module = 0; module < numModules; ++module)
    {
        const auto slot = static_cast<size_t> (module);
        const auto& moduleName = moduleNames[module];

        // A switch holds exactly off or on, whatever in-between value a host sets.
        moduleEnables[slot] =
            addToLayout (layout, std::make_unique<SwitchParameter> (juce::ParameterID{moduleName + "Enable", 1},
                                                                    moduleName + " Enable", true));

        ProcessorShell::addModeParameter (layout, *modeManagers[slot], moduleName + "Mode", moduleName + " Mode");

        // No parser of its own: the plain number is read.
        moduleTrims[slot] = addToLayout (
            layout, std::make_unique<juce::AudioParameterFloat> (
                        juce::ParameterID{moduleName + "Trim", 1}, moduleName + " Trim",
                        juce::NormalisableRange<float> (-trimRangeDecibels, trimRangeDecibels), 0.0f,
                        juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (
                            kwfx::decimalToStringWithSign<1>)));
    }

    // 4. The modules' own: Saturate, the Dynamics compressor and ducking, the Dynamics transient
    // shaper, Tone (bands, pre-filters and Air, then its place in the chain), Mod, Max.
    for (const auto& placed : modules)
    {
        placed.module->setupParameters (layout, mappable, *this);

        if (placed.module == &toneModule)
            paramToneRouting = addToLayout (layout, std::make_unique<juce::AudioParameterChoice> (
                                                        juce::ParameterID{"paramToneRouting", 1}, "Tone Routing",
                                                        juce::StringArray{"Pre", "Post Dyn", "Post"}, 1));
    }

    for (auto* parameter : mappable)
        mappableParameters.set (parameter->getParameterID(), parameter);
}

//==============================================================================
void TelvarPluginProcessor::setupGraph()
{
    // Waits for no lock (ProcessorShell::buildGraph says why).
    const auto shell = ProcessorShell::buildGraph (rootGraph, inOutGain);
    inputGain = shell.inputGain;
    inputMeter = shell.inputMeter;
    outputGain = shell.outputGain;
    outputMeter = shell.outputMeter;
    const auto in = rootGraph.getInputNodeID();

    // Each module's graphs in order, under the number that switches them.
    for (const auto& placed : modules)
    {
        placed.module->setupGraph();

        for (auto* graph : placed.module->getGraphs())
        {
            rootGraph.addNodeToGraph (graph);
            moduleProcessors[static_cast<size_t> (placed.number)].add (graph);
        }
    }

    // The chain for the routing "Post Dyn"; the ducking stage and the clipper come after Max.
    ProcessorShell::connectInSeries (rootGraph,
                                     {inputMeter, saturateModule.graph, compModule.graph, transientModule.graph,
                                      toneModule.graph, sfxModule.graph, maxModule.graph, compModule.sidechainGraph,
                                      maxModule.softClipperGraph, outputGain});
    currentToneRouting = 1;

    // The host's sidechain keys the ducking stage.
    for (const auto& placed : modules)
        if (const auto* keyed = placed.module->getSidechainGraph())
            rootGraph.addConnectionToGraph (in, idOf (keyed), 2, 2);

    // Everything is "Global" first; then each module's graphs take the module's tag.
    std::vector<ProcessorShell::ModuleTag> moduleTags;
    for (const auto& placed : modules)
        moduleTags.push_back ({placed.module->getGraphs().toArray(), placed.module->getTag()});
    ProcessorShell::tagGraph (rootGraph, moduleTags);

    for (int module = 0; module < numModules; ++module)
        moduleTrimGains[static_cast<size_t> (module)] =
            ModuleGraphs::findNodeOfKind<kwfx::Gain> (rootGraph, trimGainNames[module]);
}

void TelvarPluginProcessor::loadInitialBackgroundPreset()
{
    std::vector<ModeManager*> managers;
    for (auto& modeManager : modeManagers)
        managers.push_back (modeManager.get());

    ProcessorShell::loadStartUpDocuments (*this, globalOnLoadPreset, managers);
}

void TelvarPluginProcessor::deliverProductSignals()
{
    for (const auto& placed : modules)
        placed.module->deliverAudioThreadSignals();
}

//==============================================================================
void TelvarPluginProcessor::parameterValueChanged (int parameterIndex, float)
{
    const auto is = [parameterIndex] (const juce::AudioProcessorParameter* parameter)
    { return parameter != nullptr && parameter->getParameterIndex() == parameterIndex; };

    auto bypassesMove = is (paramSolo);
    for (const auto& placed : modules)
        bypassesMove = placed.module->parameterChanged (parameterIndex) || bypassesMove;

    if (bypassesMove)
        updateBypasses();

    if (is (paramToneRouting))
        enqueueStateChangeWithFade (toneRoutingChange);

    if (is (maxModule.paramMaxCharacter))
        requestDocumentLoad (maxCharacterLoad);

    for (size_t module = 0; module < numModules; ++module)
    {
        if (is (moduleEnables[module]))
        {
            updateBypasses();
        }
        else if (is (moduleTrims[module]) && moduleTrimGains[module] != nullptr)
        {
            kwfx::forwardPlainValue (moduleTrimGains[module]->getGainParameter(),
                                     kwfx::decibelsToGain (moduleTrims[module]->get()));
        }
    }
}

void TelvarPluginProcessor::updateBypasses()
{
    if (paramSolo == nullptr)
        return;

    const auto solo = paramSolo->getIndex();

    for (const auto& placed : modules)
    {
        const auto* enable = moduleEnables[static_cast<size_t> (placed.number)];
        const auto active = (solo == 0 || solo == placed.number + 1) && enable != nullptr && enable->get();
        ProcessorShell::updateBypasses (*placed.module, active);
    }
}

void TelvarPluginProcessor::updateToneRouting()
{
    if (paramToneRouting == nullptr || toneModule.graph == nullptr)
        return;

    const auto routing = paramToneRouting->getIndex();

    if (routing == currentToneRouting)
        return;

    const auto tone = idOf (toneModule.graph);

    // Each of the three places the Tone module can take: the link it splits.
    struct Place
    {
        const kwfx::Processor* before;
        const kwfx::Processor* after;
    };

    const Place places[] = {{inputMeter, saturateModule.graph},
                            {transientModule.graph, sfxModule.graph},
                            {maxModule.graph, compModule.sidechainGraph}};

    // One change, worked out before the audio lock is taken and swapped in under it.
    std::vector<kwfx::Graph::Link> removals, additions;

    for (int place = 0; place < static_cast<int> (std::size (places)); ++place)
    {
        const auto before = idOf (places[static_cast<size_t> (place)].before);
        const auto after = idOf (places[static_cast<size_t> (place)].after);
        removals.push_back ({before, tone});
        removals.push_back ({tone, after});

        if (place == routing)
        {
            removals.push_back ({before, after});
            additions.push_back ({before, tone});
            additions.push_back ({tone, after});
        }
        else
        {
            additions.push_back ({before, after});
        }
    }

    rootGraph.rewire (removals, additions);
    currentToneRouting = routing;
}
