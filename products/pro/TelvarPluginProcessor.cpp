// Where each module plugs in: setupGraph() creates every module graph under its fixed name and
// hands it to the module's builder in modules/, which fills it (each is a stub that passes audio
// until its module lands):
//   Saturate  SaturateModule::buildGraph   (modules/SaturateModule.cpp)   "saturateModule.graph"
//   Dynamics  CompressorModule::setupGraph (modules/CompressorModule.cpp) "CompressorModule.graph",
//                                                                         "CompressorModule.sidechainGraph"
//             TransientModule::buildGraph  (modules/TransientModule.cpp)  "TransientModule.graph"
//   Tone      ToneModule::buildGraph       (modules/ToneModule.cpp)       "ToneModule.graph"
//   Mod       SfxModule::setupGraph        (modules/SfxModule.cpp)        "SfxModule.graph"
//   Max       MaxModule::setupGraph        (modules/MaxModule.cpp)        "MaxModule.graph",
//                                                                         "MaxModule.softClipperGraph"
// The chain, the tags and the trim look-up below stay as they are; a module's mode presets go
// into resources/pro/ and join the catalogue by themselves.

#include "products/pro/TelvarPluginProcessor.h"

#include "dsp/Decibels.h"
#include "dsp/ParameterForwarding.h"
#include "dsp/ParameterText.h"
#include "modules/ModuleGraphs.h"
#include "modules/SaturateModule.h"
#include "modules/TransientModule.h"
#include "products/pro/KorvoProSpriteSheets.h"
#include "products/pro/StandInEditor.h"

#include <cmath>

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

// +12 dB: the host's input and output gain reach 10^0.6; the chain's gain nodes reach +24 dB.
const float hostGainMaximum = std::pow (10.0f, 0.6f);
const float nodeGainMaximum = std::pow (10.0f, 1.2f);
constexpr float trimRangeDecibels = 12.0f;

/** The node trim each module's Trim parameter drives, in module order. */
const char* const trimGainNames[] = {"satTrimGain", "transientTrimGain", "toneTrimGain", "sfxTrimGain", "maxTrimGain"};

const char* const toneBands[] = {"Sub", "Low", "Mid", "HiMid", "High"};

juce::AudioParameterFloatAttributes percentText()
{
    return juce::AudioParameterFloatAttributes()
        .withLabel ("%")
        .withStringFromValueFunction (kwfx::percentToString<0>)
        .withValueFromStringFunction (kwfx::stringToPercent);
}

juce::AudioParameterFloatAttributes signedPercentText()
{
    return percentText().withStringFromValueFunction (kwfx::percentToStringWithSign<0>);
}

template <typename ParameterType> ParameterType* addToLayout (Layout& layout, std::unique_ptr<ParameterType> parameter)
{
    auto* raw = parameter.get();
    layout.add (std::move (parameter));
    return raw;
}

/** A float parameter from 0 (or -1 when bipolar) to 1, in percent (signed percent when asked). */
juce::AudioParameterFloat* addAmount (Layout& layout, const juce::String& id, const juce::String& name, bool bipolar,
                                      bool showSign, float defaultValue = 0.0f)
{
    return addToLayout (layout, std::make_unique<juce::AudioParameterFloat> (
                                    juce::ParameterID{id, 1}, name,
                                    juce::NormalisableRange<float> (bipolar ? -1.0f : 0.0f, 1.0f), defaultValue,
                                    showSign ? signedPercentText() : percentText()));
}

kwfx::Graph::NodeID idOf (const kwfx::Processor* node) { return kwfx::Graph::NodeID{node->getNodeID()}; }

float plainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (static_cast<const juce::AudioProcessorParameter&> (parameter).getValue());
}
} // namespace

//==============================================================================
TelvarPluginProcessor::TelvarPluginProcessor (AssetCatalogue catalogue)
    : DulpAudioProcessor (makeBuses (true), {"Korvo Pro", true, catalogue}),
      maxCharacterLoad (addDocumentLoad ([this] { loadMaxCharacter(); }))
{
    setupModes();
}

TelvarPluginProcessor::~TelvarPluginProcessor()
{
    // The mode managers, the Max character load and the Tone module's relay and push die with this
    // part of the processor, and the parameters outlive it: no load, notification or message may
    // reach them once they are gone.
    detachFromMessageThread (
        [this]
        {
            toneModule.detach();

            for (auto* parameter : getParameters())
            {
                parameter->removeListener (&inOutGain);
                parameter->removeListener (&toneModule);
                parameter->removeListener (&maxModule);

                for (auto& modeManager : modeManagers)
                    parameter->removeListener (modeManager.get());
            }
        });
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

void TelvarPluginProcessor::loadMaxCharacter()
{
    if (maxModule.paramMaxCharacter == nullptr)
        return;

    const auto character = maxModule.paramMaxCharacter->getIndex();

    if (juce::isPositiveAndBelow (character, static_cast<int> (std::size (clipperPresetNames))))
        loadBackgroundPreset (clipperPresetNames[character], {});
}

juce::AudioProcessorEditor* TelvarPluginProcessor::createEditor()
{
    GraphicsResource::setSource ({getProductOptions().catalogue, getKorvoProSpriteSheets()});
    return new StandInEditor (*this);
}

//==============================================================================
void TelvarPluginProcessor::setupParameters (Layout& layout)
{
    juce::Array<juce::RangedAudioParameter*> mappable;

    // 1. Host input and output gain, unity at mid-travel.
    inOutGain.inputGainParameter =
        addToLayout (layout, kwfx::newGainParameter ({"input_gain", 1}, "Input Gain", 0.0f, hostGainMaximum, 1.0f,
                                                     kwfx::linearGainToDecibelString<-2>));
    inOutGain.inputGainParameter->addListener (&inOutGain);
    inOutGain.outputGainParameter =
        addToLayout (layout, kwfx::newGainParameter ({"output_gain", 1}, "Output Gain", 0.0f, hostGainMaximum, 1.0f,
                                                     kwfx::linearGainToDecibelString<-2>));
    inOutGain.outputGainParameter->addListener (&inOutGain);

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

        auto& modeManager = *modeManagers[slot];
        juce::StringArray modeNames;
        for (const auto& mode : modeManager.modes)
            modeNames.add (mode.name);

        modeManager.modeParameter =
            addToLayout (layout, std::make_unique<juce::AudioParameterChoice> (
                                     juce::ParameterID{moduleName + "Mode", 1}, moduleName + " Mode", modeNames, 0));
        modeManager.modeParameter->addListener (&modeManager);

        // No parser of its own: the plain number is read.
        moduleTrims[slot] = addToLayout (
            layout, std::make_unique<juce::AudioParameterFloat> (
                        juce::ParameterID{moduleName + "Trim", 1}, moduleName + " Trim",
                        juce::NormalisableRange<float> (-trimRangeDecibels, trimRangeDecibels), 0.0f,
                        juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (
                            kwfx::decimalToStringWithSign<1>)));
    }

    // 4. Saturate.
    mappable.add (paramSaturation = addAmount (layout, "paramSaturation", "Saturation", false, false));
    mappable.add (paramSaturationCharacter =
                      addAmount (layout, "paramSaturationCharacter", "Saturation Character", true, true));

    // 5. Dynamics compressor and ducking; the colour is logarithmic with 1 at mid-travel.
    mappable.add (compModule.paramComp = addAmount (layout, "paramComp", "Comp", false, false));
    mappable.add (compModule.paramCompColor =
                      addToLayout (layout, std::make_unique<juce::AudioParameterFloat> (
                                               juce::ParameterID{"paramCompColor", 1}, "Comp Color",
                                               juce::NormalisableRange<float> (0.5f, 2.0f, kwfx::mapFrom01ToLogarithmic,
                                                                               kwfx::mapFromLogarithmicTo01),
                                               1.0f, percentText())));
    mappable.add (compModule.paramSidechainAmount =
                      addAmount (layout, "paramSidechainAmount", "Sidechain Amount", false, false));

    // 6. Dynamics transient shaper.
    mappable.add (paramTransient = addAmount (layout, "paramTransient", "Transient", true, true));
    mappable.add (paramTransientShape = addAmount (layout, "paramTransientShape", "Transient Shape", true, true));

    // 7. The five tone bands, gain before frequency.
    for (int band = 0; band < 5; ++band)
    {
        const juce::String bandName (toneBands[band]);
        mappable.add (toneModule.paramToneBandGain[band] =
                          addAmount (layout, "paramToneBandGain_" + bandName, "Tone " + bandName, true, true));
        mappable.add (toneModule.paramToneBandFreq[band] = addAmount (layout, "paramToneBandFreq_" + bandName,
                                                                      "Tone " + bandName + " Freq", true, true));
    }

    // 8. Pre-filters: frequencies and slopes, which the Tone module follows.
    const auto filterFrequency = [&] (const char* id, const char* name, float defaultValue)
    {
        return addToLayout (layout,
                            kwfx::newFrequencyParameter ({id, 1}, name, 20.0f, 20000.0f, defaultValue,
                                                         kwfx::getFrequencyParameterAttributes().withMeta (true)));
    };
    const auto filterSlope = [&] (const char* id, const char* name)
    {
        return addToLayout (layout, std::make_unique<juce::AudioParameterChoice> (
                                        juce::ParameterID{id, 1}, name, juce::StringArray{"6", "12", "24", "48"}, 1,
                                        juce::AudioParameterChoiceAttributes().withLabel ("dB/oct")));
    };
    toneModule.stateOwner = this;
    toneModule.paramToneLPF = filterFrequency ("paramToneLPF", "LPF Freq", 20000.0f);
    toneModule.paramToneHPF = filterFrequency ("paramToneHPF", "HPF Freq", 20.0f);
    toneModule.paramToneLPFSlope = filterSlope ("paramToneLPFSlope", "LPF Slope");
    toneModule.paramToneHPFSlope = filterSlope ("paramToneHPFSlope", "HPF Slope");
    toneModule.paramToneLPF->addListener (&toneModule);
    toneModule.paramToneHPF->addListener (&toneModule);
    toneModule.paramToneLPFSlope->addListener (&toneModule);
    toneModule.paramToneHPFSlope->addListener (&toneModule);

    // 9. Air and the Tone module's place in the chain.
    mappable.add (toneModule.paramExciterGain = addAmount (layout, "paramExciterGain", "Air Amount", false, false));
    paramToneRouting = addToLayout (
        layout, std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"paramToneRouting", 1}, "Tone Routing",
                                                              juce::StringArray{"Pre", "Post Dyn", "Post"}, 1));

    // 10. Mod.
    sfxModule.setupParameters (layout, mappable);

    // 11. Max; the band amounts start fully on.
    mappable.add (maxModule.paramMulti = addAmount (layout, "paramMulti", "Multi", false, false));
    maxModule.paramMulti->addListener (&maxModule);
    mappable.add (maxModule.paramMax = addAmount (layout, "paramMax", "Max", false, false));
    mappable.add (maxModule.paramLowAmount = addAmount (layout, "paramLowAmount", "Low Amount", false, false, 1.0f));
    mappable.add (maxModule.paramMidAmount = addAmount (layout, "paramMidAmount", "Mid Amount", false, false, 1.0f));
    mappable.add (maxModule.paramHighAmount = addAmount (layout, "paramHighAmount", "High Amount", false, false, 1.0f));
    maxModule.paramLowCrossover = addToLayout (
        layout, kwfx::newFrequencyParameter (
                    {"paramLowCrossover", 1}, "Low Crossover", 30.0f, 3000.0f, 88.3f,
                    kwfx::getFrequencyParameterAttributes().withStringFromValueFunction (lowCrossoverFreqToString)));
    maxModule.paramLowCrossover->addListener (&maxModule);
    maxModule.paramHighCrossover = addToLayout (
        layout, kwfx::newFrequencyParameter (
                    {"paramHighCrossover", 1}, "High Crossover", 300.0f, 15000.0f, 2500.0f,
                    kwfx::getFrequencyParameterAttributes().withStringFromValueFunction (highCrossoverFreqToString)));
    maxModule.paramHighCrossover->addListener (&maxModule);
    maxModule.paramMaxCharacter = addToLayout (
        layout,
        std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"paramMaxCharacter", 1}, "Maximize Character",
                                                      juce::StringArray{"Off", "Soft", "Hard"}, 0));

    for (auto* parameter : mappable)
        mappableParameters.set (parameter->getParameterID(), parameter);
}

//==============================================================================
void TelvarPluginProcessor::setupGraph()
{
    // No message-manager lock: our graphs build on any thread, and waiting for the message thread
    // here deadlocks a host that creates plug-ins on another thread while its message loop waits
    // for that thread (and spins forever where no message loop exists). No audio lock either: no
    // audio runs before init returns, the graphs take it for each node they add, and holding it
    // while nodes are constructed would put their parameters' listener locks after it, the reverse
    // of the order every later parameter change takes them in.
    rootGraph.setName ("graph");

    const auto addNode = [this] (auto* node, const char* name)
    {
        node->setName (name);
        rootGraph.addNodeToGraph (node);
        return node;
    };

    inputGain = addNode (new kwfx::Gain (0.0f, nodeGainMaximum, 1.0f), "inputGain");
    inputMeter = addNode (new kwfx::VolumeMeter (kwfx::VolumeMeter::signalLevel, {}), "inputMeter");
    outputGain = addNode (new kwfx::Gain (0.0f, nodeGainMaximum, 1.0f), "outputGain");
    outputMeter = addNode (new kwfx::VolumeMeter (kwfx::VolumeMeter::signalLevel, {}), "outputMeter");
    inOutGain.inputGainNode = inputGain;
    inOutGain.outputGainNode = outputGain;

    const auto in = rootGraph.getInputNodeID();
    const auto out = rootGraph.getOutputNodeID();
    rootGraph.addConnectionToGraph (in, idOf (inputGain), 0, 0);
    rootGraph.addConnectionToGraph (idOf (inputGain), idOf (inputMeter), 0, 0);
    rootGraph.addConnectionToGraph (idOf (outputGain), idOf (outputMeter), 0, 0);
    rootGraph.addConnectionToGraph (idOf (outputMeter), out, 0, 0);

    const auto addModuleGraph = [this] (int module, kwfx::Graph* graph)
    {
        rootGraph.addNodeToGraph (graph);
        moduleProcessors[static_cast<size_t> (module)].add (graph);
    };

    // Saturate.
    saturateGraph = new kwfx::Graph (1, 1);
    saturateGraph->setName ("saturateModule.graph");
    SaturateModule::buildGraph (*saturateGraph);
    addModuleGraph (0, saturateGraph);

    // Dynamics: compressor stage, ducking stage, transient stage.
    compModule.setupGraph();
    addModuleGraph (1, compModule.graph);
    addModuleGraph (1, compModule.sidechainGraph);

    transientGraph = new kwfx::Graph (1, 1);
    transientGraph->setName ("TransientModule.graph");
    TransientModule::buildGraph (*transientGraph);
    addModuleGraph (1, transientGraph);

    // Tone.
    auto* toneGraph = new kwfx::Graph (1, 1);
    toneGraph->setName ("ToneModule.graph");
    toneModule.buildGraph (*toneGraph);
    toneGraph->setTag ("Tone");
    toneModule.updateHPFLPF (-1);
    addModuleGraph (2, toneGraph);

    // Mod.
    sfxModule.setupGraph();
    addModuleGraph (3, sfxModule.graph);

    // Max and its clipper.
    maxModule.setupGraph();
    addModuleGraph (4, maxModule.graph);
    addModuleGraph (4, maxModule.softClipperGraph);

    // The chain for the routing "Post Dyn"; the ducking stage and the clipper come after Max.
    const kwfx::Processor* chain[] = {inputMeter,
                                      saturateGraph,
                                      compModule.graph,
                                      transientGraph,
                                      toneGraph,
                                      sfxModule.graph,
                                      maxModule.graph,
                                      compModule.sidechainGraph,
                                      maxModule.softClipperGraph,
                                      outputGain};
    for (size_t i = 0; i + 1 < std::size (chain); ++i)
        rootGraph.addConnectionToGraph (idOf (chain[i]), idOf (chain[i + 1]), 0, 0);
    currentToneRouting = 1;

    // The host's sidechain keys the ducking stage.
    rootGraph.addConnectionToGraph (in, idOf (compModule.sidechainGraph), 2, 2);

    // Everything is "Global" first; then each module's graphs take the module's tag.
    rootGraph.setTag ("Global");
    for (auto* child : rootGraph.getChildren())
        child->setTag ("Global");

    for (int module = 0; module < numModules; ++module)
    {
        const auto tag = module == 3 ? juce::String ("Sfx") : moduleNames[module];

        for (auto* graph : moduleProcessors[static_cast<size_t> (module)])
            graph->setTag (tag);
    }

    for (int module = 0; module < numModules; ++module)
        moduleTrimGains[static_cast<size_t> (module)] =
            ModuleGraphs::findNodeOfKind<kwfx::Gain> (rootGraph, trimGainNames[module]);
}

void TelvarPluginProcessor::loadInitialBackgroundPreset()
{
    loadBackgroundPreset (globalOnLoadPreset, {});

    for (auto& modeManager : modeManagers)
        modeManager->loadCurrentMode();

    // Every reaction runs once with the values the parameters now have; the value is not read.
    const auto numParameters = getParameters().size();
    for (int index = 0; index < numParameters; ++index)
        parameterValueChanged (index, -1.0f);
}

//==============================================================================
void TelvarPluginProcessor::parameterValueChanged (int parameterIndex, float)
{
    const auto is = [parameterIndex] (const juce::AudioProcessorParameter* parameter)
    { return parameter != nullptr && parameter->getParameterIndex() == parameterIndex; };

    if (is (paramSolo))
        updateBypasses();

    if (is (compModule.paramComp))
        updateBypasses();

    if (is (compModule.paramSidechainAmount))
        updateBypasses();

    if (is (paramToneRouting))
        enqueueStateChangeWithFade ([this] { updateToneRouting(); });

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

    constexpr float amountOffBelow = 0.01f;
    const auto solo = paramSolo->getIndex();

    for (int module = 0; module < numModules; ++module)
    {
        const auto* enable = moduleEnables[static_cast<size_t> (module)];
        const auto active = (solo == 0 || solo == module + 1) && enable != nullptr && enable->get();

        for (auto* graph : moduleProcessors[static_cast<size_t> (module)])
        {
            auto on = active;

            if (graph == compModule.graph && plainValue (*compModule.paramComp) < amountOffBelow)
                on = false;

            if (graph == compModule.sidechainGraph && plainValue (*compModule.paramSidechainAmount) < amountOffBelow)
                on = false;

            kwfx::forwardSwitch (graph->getGraphBypass(), !on);
        }
    }
}

void TelvarPluginProcessor::updateToneRouting()
{
    if (paramToneRouting == nullptr || toneModule.graph == nullptr)
        return;

    const auto routing = paramToneRouting->getIndex();

    if (routing == currentToneRouting)
        return;

    const juce::ScopedLock audio (getAudioLock());
    const auto tone = idOf (toneModule.graph);
    rootGraph.disconnectNodeInGraph (tone);

    // Each of the three places the Tone module can take: the link it splits.
    struct Place
    {
        const kwfx::Processor* before;
        const kwfx::Processor* after;
    };

    const Place places[] = {
        {inputMeter, saturateGraph}, {transientGraph, sfxModule.graph}, {maxModule.graph, compModule.sidechainGraph}};

    for (int place = 0; place < static_cast<int> (std::size (places)); ++place)
    {
        const auto& p = places[static_cast<size_t> (place)];

        if (place == routing)
        {
            rootGraph.removeConnectionFromGraph (idOf (p.before), idOf (p.after), 0, 0);
            rootGraph.addConnectionToGraph (idOf (p.before), tone, 0, 0);
            rootGraph.addConnectionToGraph (tone, idOf (p.after), 0, 0);
        }
        else
        {
            rootGraph.addConnectionToGraph (idOf (p.before), idOf (p.after), 0, 0);
        }
    }

    currentToneRouting = routing;
}
