#include "modules/MaxModule.h"

#include "bridge/Approx.h"
#include "dsp/AsyncCalls.h"
#include "dsp/Crossover.h"
#include "dsp/DoubleDynamics.h"
#include "dsp/GainNodes.h"
#include "dsp/ParameterForwarding.h"
#include "dsp/ParameterText.h"
#include "dsp/Rounding.h"
#include "dsp/VolumeMeter.h"
#include "dsp/Waveshaper.h"
#include "framework/DulpAudioProcessor.h"
#include "modules/ModuleParameters.h"

namespace
{
constexpr float trimGainMaximum = 15.848932f; // 10^1.2, +24 dB
// Multi below this switches the multiband section off.
constexpr float multiOffBelow = 0.01f;

float hostPosition (const juce::AudioParameterFloat& host, float plainValue)
{
    const auto& range = host.getNormalisableRange();
    return host.convertTo0to1 (juce::jlimit (range.start, range.end, plainValue));
}

/** Copies a node's frequency to a host control, clamped to the control's range, notifying the host,
    only when the normalised value moves. */
void copyToHost (juce::AudioParameterFloat& host, float plainValue)
{
    const auto normalised = hostPosition (host, plainValue);

    if (!kwfx::approximatelyEqual (normalised, static_cast<juce::AudioProcessorParameter&> (host).getValue()))
        host.setValueNotifyingHost (normalised);
}

/** The same without telling anyone: the stored value alone, which a host's question, a state saved
    and the editor read at once; the teller tells it later. Returns whether it moved. */
bool holdOnHost (juce::AudioParameterFloat& host, float plainValue) noexcept
{
    const auto normalised = hostPosition (host, plainValue);
    auto& parameter = static_cast<juce::AudioProcessorParameter&> (host);

    if (kwfx::approximatelyEqual (normalised, parameter.getValue()))
        return false;

    parameter.setValue (normalised);
    return true;
}
} // namespace

MaxModule::~MaxModule()
{
    cancelPendingUpdate();
    if (crossover != nullptr)
    {
        crossover->removeNodeListener (this);
        crossover->getLowCrossoverFreqParameter().removeListener (&lowNodeListener);
        crossover->getHighCrossoverFreqParameter().removeListener (&highNodeListener);
    }
}

void MaxModule::detach()
{
    cancelPendingUpdate();
    copyDue = false;
}

void MaxModule::setupGraph()
{
    graph = new kwfx::Graph (1);
    graph->setName ("MaxModule.graph");

    multibandGraph = new kwfx::Graph (1);
    multibandGraph->setName ("multibandGraph");
    const auto multibandID = graph->addNodeToGraph (multibandGraph);

    auto add = [] (kwfx::Graph& parent, auto* node, const char* name)
    {
        node->setName (name);
        parent.addNodeToGraph (node);
        return node;
    };
    auto idOf = [] (const kwfx::Processor* node) { return kwfx::Graph::NodeID{node->getNodeID()}; };

    crossover = add (*multibandGraph, new kwfx::Crossover(), "crossover");
    dynLow = add (*multibandGraph, new kwfx::DoubleDynamics(), "dynLow");
    dynMid = add (*multibandGraph, new kwfx::DoubleDynamics(), "dynMid");
    dynHigh = add (*multibandGraph, new kwfx::DoubleDynamics(), "dynHigh");
    maxDryWetMixer = add (*multibandGraph, new kwfx::DryWetMixer(), "maxDryWetMixer");

    const char* meterNames[] = {"dynMeterLowDown", "dynMeterLowUp",    "dynMeterMidDown",
                                "dynMeterMidUp",   "dynMeterHighDown", "dynMeterHighUp"};
    for (size_t i = 0; i < bandMeters.size(); ++i)
    {
        // Down meters show the reduction; up meters the reciprocal of it, which is the upward gain.
        const auto mode = i % 2 == 0 ? kwfx::VolumeMeter::reductionFactor : kwfx::VolumeMeter::gainAsReduction;
        bandMeters[i] = add (*multibandGraph, new kwfx::VolumeMeter (mode, {}), meterNames[i]);
    }

    const auto in = multibandGraph->getInputNodeID();
    const kwfx::DoubleDynamics* bands[] = {dynLow, dynMid, dynHigh};
    multibandGraph->addConnectionToGraph (in, idOf (crossover), 0, 0);

    for (size_t band = 0; band < 3; ++band)
    {
        const auto bandChannel = static_cast<int> (band) * 2;
        multibandGraph->addConnectionToGraph (idOf (crossover), idOf (bands[band]), bandChannel, 0);
        multibandGraph->addConnectionToGraph (idOf (bands[band]), idOf (maxDryWetMixer), 0, 2);
        multibandGraph->addConnectionToGraph (idOf (bands[band]), idOf (bandMeters[band * 2]), 2, 0);
        multibandGraph->addConnectionToGraph (idOf (bands[band]), idOf (bandMeters[band * 2 + 1]), 2, 0);
    }

    multibandGraph->addConnectionToGraph (in, idOf (maxDryWetMixer), 0, 0);
    multibandGraph->addConnectionToGraph (idOf (maxDryWetMixer), multibandGraph->getOutputNodeID(), 0, 0);

    limiter1 = add (*graph, new kwfx::DoubleDynamics(), "limiter1");
    limiter2 = add (*graph, new kwfx::DoubleDynamics(), "limiter2");
    maxTrimGain = add (*graph, new kwfx::Gain (0.0f, trimGainMaximum, 1.0f), "maxTrimGain");

    graph->addConnectionToGraph (graph->getInputNodeID(), multibandID, 0, 0);
    graph->addConnectionToGraph (multibandID, idOf (limiter1), 0, 0);
    graph->addConnectionToGraph (idOf (limiter1), idOf (limiter2), 0, 0);
    graph->addConnectionToGraph (idOf (limiter2), idOf (maxTrimGain), 0, 0);
    graph->addConnectionToGraph (idOf (maxTrimGain), graph->getOutputNodeID(), 0, 0);

    softClipperGraph = new kwfx::Graph (1);
    softClipperGraph->setName ("MaxModule.softClipperGraph");
    softClipper = add (*softClipperGraph, new kwfx::Waveshaper(), "softClipper");
    softClipperGraph->addConnectionToGraph (softClipperGraph->getInputNodeID(), idOf (softClipper), 0, 0);
    softClipperGraph->addConnectionToGraph (idOf (softClipper), softClipperGraph->getOutputNodeID(), 0, 0);

    for (auto* parameter : {paramMulti, paramLowCrossover, paramHighCrossover})
        if (parameter != nullptr)
            parameterValueChanged (parameter->getParameterIndex(), -1.0f);

    crossover->addNodeListener (this);
    crossover->getLowCrossoverFreqParameter().addListener (&lowNodeListener);
    crossover->getHighCrossoverFreqParameter().addListener (&highNodeListener);
}

int MaxModule::addClipCharacterLoad (DulpAudioProcessor& processor, const char* const (&clipPresetNames)[3])
{
    return processor.addDocumentLoad (
        [this] { return getClipCharacter(); },
        juce::StringArray (clipPresetNames, static_cast<int> (std::size (clipPresetNames))));
}

void MaxModule::parameterValueChanged (int parameterIndex, float)
{
    auto is = [parameterIndex] (const juce::AudioProcessorParameter* parameter)
    { return parameter != nullptr && parameter->getParameterIndex() == parameterIndex; };

    if (crossover == nullptr)
        return;

    if (is (paramMulti))
    {
        kwfx::forwardSwitch (multibandGraph->getGraphBypass(), paramMulti->get() < multiOffBelow);
    }
    else if (is (paramLowCrossover))
    {
        // Told, by the host or by the copy: nothing is left to tell.
        lowUntold = false;
        if (crossoverCopyThread.load() != juce::Thread::getCurrentThreadId())
            forwardHostCrossover (crossover->getLowCrossoverFreqParameter(), *paramLowCrossover, lowHostOver);
    }
    else if (is (paramHighCrossover))
    {
        highUntold = false;
        if (crossoverCopyThread.load() != juce::Thread::getCurrentThreadId())
            forwardHostCrossover (crossover->getHighCrossoverFreqParameter(), *paramHighCrossover, highHostOver);
    }
}

void MaxModule::forwardHostCrossover (juce::AudioParameterFloat& node, juce::AudioParameterFloat& host,
                                      std::atomic<bool>& hostOver) noexcept
{
    kwfx::forwardPlainValue (node, host.get());

    // Set after a mode's change whose background preset a block or a load is still to tell: the
    // host's value stands over it, as it would had the load run inside the change.
    hostOver = stateOwner != nullptr && stateOwner->hasUntoldBackgroundPreset (*crossover);
}

void MaxModule::onBackgroundPresetLoaded()
{
    // Loaded, so told: a host crossover at exactly the mode's value moved nothing and left its flag
    // standing, which would take the host's value back over the next mode's.
    if (stateOwner == nullptr || crossover == nullptr || !stateOwner->hasUntoldBackgroundPreset (*crossover))
    {
        lowHostOver = false;
        highHostOver = false;
    }

    const auto restores = stateOwner != nullptr ? stateOwner->getStateRestoreCount() : 0u;

    // A restore sets every host control, in the order of their IDs rather than of the controls, so
    // the mode may come after the crossovers: the node keeps the host's crossovers, which the restore
    // sets (or has set) to what was saved.
    if (DulpAudioProcessor::isApplyingState (restores))
    {
        if (crossover != nullptr && paramLowCrossover != nullptr && paramHighCrossover != nullptr)
        {
            kwfx::forwardPlainValue (crossover->getLowCrossoverFreqParameter(), paramLowCrossover->get());
            kwfx::forwardPlainValue (crossover->getHighCrossoverFreqParameter(), paramHighCrossover->get());
        }
        return;
    }

    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        copyCrossoversToHost();
        return;
    }

    copyRequestedAtRestore = restores;

    if (kwfx::isMessageThread())
    {
        kwfx::triggerAsyncUpdate (*this);
        return;
    }

    holdCrossoversUntold (restores);
}

void MaxModule::holdCrossoversUntold (juce::uint32 restores) noexcept
{
    if (crossover == nullptr || paramLowCrossover == nullptr || paramHighCrossover == nullptr)
        return;

    // The host controls take the node's frequencies at once, untold: a state saved or a value
    // asked for before the timer runs holds what plays. Telling the host here is what a wrapper
    // may allocate for or drop.
    copyRequestedAtRestore = restores;
    if (holdOnHost (*paramLowCrossover, crossover->getLowCrossoverFreqParameter().get()))
        lowUntold = true;
    if (holdOnHost (*paramHighCrossover, crossover->getHighCrossoverFreqParameter().get()))
        highUntold = true;

    copyDue = true;
}

void MaxModule::CrossoverNodeListener::parameterValueChanged (int, float)
{
    if ((high ? module.highHostOver : module.lowHostOver).exchange (false))
    {
        // The background preset told over a value the host set after its change: the host's
        // stands (its change notifies this again, with nothing left to take back).
        if (high)
            kwfx::forwardPlainValue (module.crossover->getHighCrossoverFreqParameter(),
                                     module.paramHighCrossover->get());
        else
            kwfx::forwardPlainValue (module.crossover->getLowCrossoverFreqParameter(), module.paramLowCrossover->get());
        return;
    }

    // A mode's compiled background preset put in force on the audio thread: no load, so no
    // onBackgroundPresetLoaded until the message thread's.
    if (kwfx::isMessageThread())
        return;

    const auto restores = module.stateOwner != nullptr ? module.stateOwner->getStateRestoreCount() : 0u;
    if (!DulpAudioProcessor::isApplyingState (restores))
        module.holdCrossoversUntold (restores);
}

void MaxModule::deliverAudioThreadSignals()
{
    if (copyDue.exchange (false))
        handleAsyncUpdate();
}

void MaxModule::handleAsyncUpdate()
{
    if (stateOwner == nullptr)
        copyCrossoversToHost();
    else
        stateOwner->reactOutsideRestores (copyRequestedAtRestore, [this] { copyCrossoversToHost(); });
}

void MaxModule::copyCrossoversToHost()
{
    if (crossover == nullptr || paramLowCrossover == nullptr || paramHighCrossover == nullptr)
        return;

    // The node's frequencies as they are now: a host move since the document is kept.
    crossoverCopyThread = juce::Thread::getCurrentThreadId();

    for (auto [host, untold] : {std::pair{paramLowCrossover, &lowUntold}, std::pair{paramHighCrossover, &highUntold}})
        if (untold->exchange (false))
            host->setValueNotifyingHost (static_cast<juce::AudioProcessorParameter*> (host)->getValue());

    copyToHost (*paramLowCrossover, crossover->getLowCrossoverFreqParameter().get());
    copyToHost (*paramHighCrossover, crossover->getHighCrossoverFreqParameter().get());
    crossoverCopyThread = nullptr;
}

juce::String crossoverFreqToString (float value, bool allowDecimalBelow100, bool allowTwoDecimalsBelow10k)
{
    const auto n = kwfx::roundHalfEven (value);

    if (n <= 99 && allowDecimalBelow100)
        return juce::String (value, 1);

    if (n > 999)
    {
        const auto kilohertz = n / 1000.0;
        return juce::String (kilohertz, n <= 9999 && allowTwoDecimalsBelow10k ? 2 : 1) + "k";
    }

    return juce::String (n);
}

juce::String lowCrossoverFreqToString (float value, int) { return crossoverFreqToString (value, true, false); }

juce::String highCrossoverFreqToString (float value, int) { return crossoverFreqToString (value, false, true); }

void MaxModule::setupParameters (Layout& layout, juce::Array<juce::RangedAudioParameter*>& mappable,
                                 const DulpAudioProcessor& owner)
{
    using ModuleParameters::addAmount;
    using ModuleParameters::addToLayout;

    stateOwner = &owner;

    // The band amounts start fully on.
    mappable.add (paramMulti = addAmount (layout, "paramMulti", "Multi", false, false));
    paramMulti->addListener (this);
    mappable.add (paramMax = addAmount (layout, "paramMax", "Max", false, false));
    mappable.add (paramLowAmount = addAmount (layout, "paramLowAmount", "Low Amount", false, false, 1.0f));
    mappable.add (paramMidAmount = addAmount (layout, "paramMidAmount", "Mid Amount", false, false, 1.0f));
    mappable.add (paramHighAmount = addAmount (layout, "paramHighAmount", "High Amount", false, false, 1.0f));
    paramLowCrossover = addToLayout (
        layout, kwfx::newFrequencyParameter (
                    {"paramLowCrossover", 1}, "Low Crossover", 30.0f, 3000.0f, 88.3f,
                    kwfx::getFrequencyParameterAttributes().withStringFromValueFunction (lowCrossoverFreqToString)));
    paramLowCrossover->addListener (this);
    paramHighCrossover = addToLayout (
        layout, kwfx::newFrequencyParameter (
                    {"paramHighCrossover", 1}, "High Crossover", 300.0f, 15000.0f, 2500.0f,
                    kwfx::getFrequencyParameterAttributes().withStringFromValueFunction (highCrossoverFreqToString)));
    paramHighCrossover->addListener (this);
    paramMaxCharacter = addToLayout (layout, std::make_unique<juce::AudioParameterChoice> (
                                                 juce::ParameterID{"paramMaxCharacter", 1}, "Maximize Character",
                                                 juce::StringArray{"Off", "Soft", "Hard"}, 0));
}
