/*
 * Declares the Tone module's band, pre-filter and Air parameters, builds its graph, and keeps the
 * two pre-filter nodes following four host parameters. The module listens to the LPF and HPF
 * frequency and slope parameters. parameterValueChanged hands each change to updateHPFLPF, which
 * copies the values onto the filters and, when a frequency moved outside a state restore, asks for
 * the other filter to be pushed half an octave away. That push runs on the message thread, through
 * an async update when the change came from there, or else through a flag that
 * deliverAudioThreadSignals picks up. Filter change messages are relayed through changeRelay, and
 * detach drops every pending piece before teardown.
 */
#include "modules/ToneModule.h"

#include "bridge/Approx.h"
#include "dsp/AsyncCalls.h"
#include "dsp/Compressor.h"
#include "dsp/FFTDisplay.h"
#include "dsp/GainNodes.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParameterText.h"
#include "framework/DulpAudioProcessor.h"
#include "modules/ModuleParameters.h"

#include <cmath>

namespace
{
// Ceiling of the exciter gain and the trim.
constexpr float plus24dB = 15.848932f; // 10^1.2

// The pre-filters leave the sound (and the curve) at the ends of their controls' travel.
constexpr float lpfOpenAbove = 0.99f;
// Both are compared with the parameter's normalised position, 0 to 1, not with its value in hertz.
constexpr float hpfOpenBelow = 0.01f;

// The closest the two pre-filters may come, in octaves, and where a push puts the other one.
constexpr double closestOctaves = 0.49;
// With 0.49 just under 0.5, a pair left half an octave apart by a push passes the check even after
// float rounding, so the push does not fire again.
constexpr double pushOctaves = 0.5;

/** Sets a switch only when it is not already in that state. */
void setSwitch (juce::AudioParameterBool* parameter, bool on)
{
    // Skips the write when the switch already matches, so the repeated updates send the host
    // nothing.
    if (parameter != nullptr && parameter->get() != on)
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

/** Sets a plain value, clamped to the parameter's range, only when its normalised position moves. */
void setPlainValue (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    // Clamping happens in plain units first: HPF at 19000 Hz pushes the LPF toward 19000·2^0.5 ≈
    // 26870 Hz, which becomes 20000.
    const auto normalised = parameter->convertTo0to1 (juce::jlimit (range.start, range.end, value));

    // The approximate comparison keeps a value that returns with float error from being sent
    // again.
    if (!kwfx::approximatelyEqual (parameter->getValue(), normalised))
        parameter->setValueNotifyingHost (normalised);
}

float normalised (const juce::AudioParameterFloat& parameter) { return parameter.convertTo0to1 (parameter.get()); }

bool isParameter (const juce::AudioProcessorParameter* parameter, int index)
{
    // A negative index, such as the -1 that setupGraph passes, matches no parameter.
    return parameter != nullptr && index >= 0 && parameter->getParameterIndex() == index;
}
} // namespace

ToneModule::~ToneModule() { detach(); }

void ToneModule::detach()
{
    // Drops both a posted push and the flag the timer would turn into one, so neither runs once
    // teardown has begun.
    cancelPendingUpdate();
    pushDue = false;
    changeRelay.removeAllChangeListeners();

    // The null checks cover a detach before setupGraph has run.
    for (auto* filter : {tonePreHPF, tonePreLPF})
        if (filter != nullptr)
            filter->removeChangeListener (this);

    for (auto* band : eqBands)
        if (band != nullptr)
            band->removeChangeListener (this);
}

void ToneModule::setupParameters (Layout& layout, juce::Array<juce::RangedAudioParameter*>& mappable,
                                  const DulpAudioProcessor& owner)
{
    using ModuleParameters::addAmount;
    using ModuleParameters::addToLayout;

    // The five bands, gain before frequency.
    const char* const bandNames[] = {"Sub", "Low", "Mid", "HiMid", "High"};

    // bandNames has five entries, so numBandControls must not exceed five. Each band adds its gain
    // and then its frequency to mappable, both bipolar and signed.
    for (int band = 0; band < numBandControls; ++band)
    {
        const juce::String bandName (bandNames[band]);
        mappable.add (paramToneBandGain[band] =
                          addAmount (layout, "paramToneBandGain_" + bandName, "Tone " + bandName, true, true));
        mappable.add (paramToneBandFreq[band] = addAmount (layout, "paramToneBandFreq_" + bandName,
                                                           "Tone " + bandName + " Freq", true, true));
    }

    // Pre-filters: frequencies and slopes, which this module follows.
    const auto filterFrequency = [&] (const char* id, const char* name, float defaultValue)
    {
        // Frequencies span 20 Hz to 20 kHz. They are marked meta because moving one can move the
        // other through pushApart.
        return addToLayout (layout,
                            kwfx::newFrequencyParameter ({id, 1}, name, 20.0f, 20000.0f, defaultValue,
                                                         kwfx::getFrequencyParameterAttributes().withMeta (true)));
    };
    const auto filterSlope = [&] (const char* id, const char* name)
    {
        // Choice index 1, "12", is the default slope; slopeFromChoice reads the label back as a
        // number.
        return addToLayout (layout, std::make_unique<juce::AudioParameterChoice> (
                                        juce::ParameterID{id, 1}, name, juce::StringArray{"6", "12", "24", "48"}, 1,
                                        juce::AudioParameterChoiceAttributes().withLabel ("dB/oct")));
    };
    // Kept for updateHPFLPF and handleAsyncUpdate, which ask it about state restores.
    stateOwner = &owner;
    // The four pre-filter parameters stay out of mappable; only the bands and Air go in.
    paramToneLPF = filterFrequency ("paramToneLPF", "LPF Freq", 20000.0f);
    paramToneHPF = filterFrequency ("paramToneHPF", "HPF Freq", 20.0f);
    paramToneLPFSlope = filterSlope ("paramToneLPFSlope", "LPF Slope");
    paramToneHPFSlope = filterSlope ("paramToneHPFSlope", "HPF Slope");

    // parameterValueChanged filters on the same four parameters.
    for (juce::AudioProcessorParameter* followed : {static_cast<juce::AudioProcessorParameter*> (paramToneLPF),
                                                    static_cast<juce::AudioProcessorParameter*> (paramToneHPF),
                                                    static_cast<juce::AudioProcessorParameter*> (paramToneLPFSlope),
                                                    static_cast<juce::AudioProcessorParameter*> (paramToneHPFSlope)})
        followed->addListener (this);

    // Air.
    mappable.add (paramExciterGain = addAmount (layout, "paramExciterGain", "Air Amount", false, false));
}

void ToneModule::setupGraph()
{
    using Filter = kwfx::IIRFilter;

    graph = new kwfx::Graph (1);
    graph->setName ("ToneModule.graph");
    auto& moduleGraph = *graph;

    auto add = [] (kwfx::Graph& parent, auto* node, const juce::String& nodeName)
    {
        node->setName (nodeName);
        parent.addNodeToGraph (node);
        return node;
    };

    auto preFilter = [&] (Filter::FilterType type, const char* nodeName)
    {
        // Each pre-filter and each band registers the module as a change listener, and
        // changeListenerCallback relays their messages.
        auto* filter = add (moduleGraph, new Filter (type, Filter::displayFlag), nodeName);
        filter->holdBeforeBypassFade = true;
        filter->addChangeListener (this);
        return filter;
    };

    tonePreHPF = preFilter (Filter::highPassButterworth, "tonePreHPF");
    tonePreLPF = preFilter (Filter::lowPassButterworth, "tonePreLPF");
    // The LPF follows the HPF, matching the HPF-then-LPF wiring below.
    tonePreLPF->followInChain (*tonePreHPF);
    toneGraph = add (moduleGraph, new kwfx::Graph (1), "toneGraph");

    for (int band = 0; band < numBands; ++band)
    {
        // Only the lowest band may turn into a high pass.
        const auto types = band == 0 ? juce::Array<Filter::FilterType>{Filter::peak, Filter::highPassButterworth}
                                     : juce::Array<Filter::FilterType>{Filter::peak};
        eqBands[band] =
            add (*toneGraph, new Filter (types, Filter::displayFlag), "eqBand[" + juce::String (band) + "]");
        eqBands[band]->addChangeListener (this);

        // The bands hear the pre-filters, then each other, in series (see the connections below).
        eqBands[band]->followInChain (band == 0 ? *tonePreLPF : *eqBands[band - 1]);
    }

    eqFFTDisplay = add (*toneGraph, new kwfx::FFTDisplay(), "eqFFTDisplay");
    exciterGraph = add (*toneGraph, new kwfx::Graph (1), "exciterGraph");
    exciterGain = add (*exciterGraph, new kwfx::Gain (0.0f, plus24dB, 1.0f), "exciterGain");
    exciterFilterA = add (*exciterGraph, new Filter (Filter::highPassButterworth, 0), "exciterFilterA");
    exciterFilterB = add (*exciterGraph, new Filter (Filter::highPassButterworth, 0), "exciterFilterB");
    exciterCompressorC = add (*exciterGraph, new kwfx::Compressor (0), "exciterCompressorC");
    exciterCompressorD = add (*exciterGraph, new kwfx::Compressor (0), "exciterCompressorD");
    exciterCompressorE = add (*exciterGraph, new kwfx::Compressor (0), "exciterCompressorE");
    toneTrimGain = add (moduleGraph, new kwfx::Gain (0.0f, plus24dB, 1.0f), "toneTrimGain");

    auto connect = [] (kwfx::Graph& parent, auto source, auto destination)
    { parent.addConnectionToGraph (source, destination, 0, 0); };
    auto id = [] (kwfx::Processor* node) { return juce::AudioProcessorGraph::NodeID (node->getNodeID()); };

    // Pre-filters, the equaliser with its exciter, then the trim.
    connect (moduleGraph, moduleGraph.getInputNodeID(), id (tonePreHPF));
    connect (moduleGraph, id (tonePreHPF), id (tonePreLPF));
    connect (moduleGraph, id (tonePreLPF), id (toneGraph));
    connect (moduleGraph, id (toneGraph), id (toneTrimGain));
    connect (moduleGraph, id (toneTrimGain), moduleGraph.getOutputNodeID());

    // The bands in series; the analyser hears the equalised signal; the exciter adds to it.
    connect (*toneGraph, toneGraph->getInputNodeID(), id (eqBands[0]));
    for (int band = 0; band + 1 < numBands; ++band)
        connect (*toneGraph, id (eqBands[band]), id (eqBands[band + 1]));
    connect (*toneGraph, id (eqBands[numBands - 1]), toneGraph->getOutputNodeID());
    // The analyser takes the last band's output; nothing reads its output.
    connect (*toneGraph, id (eqBands[numBands - 1]), id (eqFFTDisplay));
    // The exciter hears toneGraph's input, not the bands, and its result sums with the last band
    // at toneGraph's output.
    connect (*toneGraph, toneGraph->getInputNodeID(), id (exciterGraph));
    connect (*toneGraph, id (exciterGraph), toneGraph->getOutputNodeID());

    // The exciter: its gained input plus two high-passed, compressed paths.
    connect (*exciterGraph, exciterGraph->getInputNodeID(), id (exciterGain));
    connect (*exciterGraph, id (exciterGain), exciterGraph->getOutputNodeID());
    connect (*exciterGraph, id (exciterGain), id (exciterFilterA));
    connect (*exciterGraph, id (exciterFilterA), id (exciterCompressorC));
    connect (*exciterGraph, id (exciterCompressorC), exciterGraph->getOutputNodeID());
    connect (*exciterGraph, id (exciterGain), id (exciterFilterB));
    // Path B passes two compressors in series, D then E; path A passes only C.
    connect (*exciterGraph, id (exciterFilterB), id (exciterCompressorD));
    connect (*exciterGraph, id (exciterCompressorD), id (exciterCompressorE));
    connect (*exciterGraph, id (exciterCompressorE), exciterGraph->getOutputNodeID());

    // The tag the module's documents address its graphs by.
    graph->setTag (getTag());
    // -1 matches no parameter, so this only copies the current parameters onto the new filters and
    // never requests a push. If setupParameters has not run yet, the call returns at once and the
    // filters keep their own settings.
    updateHPFLPF (-1);
}

int ToneModule::slopeFromChoice (const juce::AudioParameterChoice& choice)
{
    // The choice names "6" to "48" parse to their number; index 2, for example, gives 24.
    return choice.getCurrentChoiceName().getIntValue();
}

void ToneModule::applyPreFilter (kwfx::IIRFilter& filter, const juce::AudioParameterFloat& frequency,
                                 const juce::AudioParameterChoice& slopeChoice, bool open)
{
    // Open means bypassed and hidden from the display. The cutoff and slope still follow, so the
    // filter resumes at the current settings when it switches back on.
    setSwitch (&filter.getBypassSwitch(), open);
    setSwitch (filter.getDisplayParameter(), !open);
    setPlainValue (&filter.getCutoffParameter(), frequency.get());
    setPlainValue (filter.getSlopeParameter(), static_cast<float> (slopeFromChoice (slopeChoice)));
}

void ToneModule::updateHPFLPF (int changedParameterIndex)
{
    // Until both setupParameters and setupGraph have run, this does nothing.
    if (tonePreHPF == nullptr || tonePreLPF == nullptr || paramToneLPF == nullptr || paramToneHPF == nullptr ||
        paramToneLPFSlope == nullptr || paramToneHPFSlope == nullptr)
        return;

    // For example, an LPF at normalised 0.995 is bypassed and an HPF at 0.005 is too; both still
    // take their values.
    applyPreFilter (*tonePreLPF, *paramToneLPF, *paramToneLPFSlope, normalised (*paramToneLPF) > lpfOpenAbove);
    applyPreFilter (*tonePreHPF, *paramToneHPF, *paramToneHPFSlope, normalised (*paramToneHPF) < hpfOpenBelow);

    // Slope changes and the -1 call count as noneMoved, so only a frequency move can ask for a
    // push.
    const auto moved = isParameter (paramToneHPF, changedParameterIndex)   ? hpfMoved
                       : isParameter (paramToneLPF, changedParameterIndex) ? lpfMoved
                                                                           : noneMoved;

    // The restore count is noted with the request and later handed to reactOutsideRestores;
    // without an owner it is 0.
    const auto restores = stateOwner != nullptr ? stateOwner->getStateRestoreCount() : 0u;

    // A frequency set while state is being applied asks for no push, so restored values stay as
    // they were saved.
    if (moved != noneMoved && !DulpAudioProcessor::isApplyingState (restores))
    {
        pushRequestedAtRestore = restores;
        lastMoved = moved;

        // Off the message thread, the audio thread included, only atomic flags are set, since a
        // reaction there may not allocate, wait or post.
        if (kwfx::isMessageThread())
            kwfx::triggerAsyncUpdate (*this);
        else
            pushDue = true;
    }
}

void ToneModule::deliverAudioThreadSignals()
{
    // Passes the timer's call to each filter node, the exciter's included, then handles a push the
    // audio thread flagged.
    for (auto* filter : {tonePreHPF, tonePreLPF, exciterFilterA, exciterFilterB})
        if (filter != nullptr)
            filter->deliverAudioThreadSignals();

    for (auto* band : eqBands)
        if (band != nullptr)
            band->deliverAudioThreadSignals();

    // exchange clears the flag as it reads it, so a request is handled once even if the timer
    // fires again.
    if (pushDue.exchange (false))
        handleAsyncUpdate();
}

void ToneModule::handleAsyncUpdate()
{
    // Taking and clearing lastMoved lets a later call with nothing new return at once; several
    // moves before delivery collapse into the latest.
    const auto moved = lastMoved.exchange (noneMoved);
    if (moved == noneMoved || paramToneLPF == nullptr || paramToneHPF == nullptr)
        return;

    // Without an owner the push runs now; otherwise it goes to reactOutsideRestores with the
    // restore count noted at the request.
    if (stateOwner == nullptr)
        pushApart (moved == hpfMoved);
    else
        stateOwner->reactOutsideRestores (pushRequestedAtRestore, [this, moved] { pushApart (moved == hpfMoved); });
}

void ToneModule::pushApart (bool hpfWasMoved)
{
    const auto lpfOctave = std::log2 (static_cast<double> (paramToneLPF->get()));
    const auto hpfOctave = std::log2 (static_cast<double> (paramToneHPF->get()));

    // Example: LPF 1000 Hz, HPF 800 Hz gives a gap of log2(1.25) ≈ 0.32, under 0.49. If the HPF
    // moved, the LPF goes to 800·2^0.5 ≈ 1131 Hz; if the LPF moved, the HPF goes to 1000/2^0.5 ≈
    // 707 Hz. Crossed filters give a negative gap and are pushed too.
    if (lpfOctave - hpfOctave >= closestOctaves)
        return;

    // The moved filter stays; the other gives way. The host hears the move, and it comes back
    // through parameterValueChanged once, finding the two half an octave apart (or at a range end,
    // where the value no longer changes and nothing is sent).
    if (hpfWasMoved)
        setPlainValue (paramToneLPF, static_cast<float> (std::exp2 (hpfOctave + pushOctaves)));
    else
        setPlainValue (paramToneHPF, static_cast<float> (std::exp2 (lpfOctave - pushOctaves)));
}

void ToneModule::parameterValueChanged (int parameterIndex, float)
{
    // Only the four followed parameters pass, and the loop stops at the first match.
    for (const auto* parameter : {static_cast<juce::AudioProcessorParameter*> (paramToneLPF),
                                  static_cast<juce::AudioProcessorParameter*> (paramToneHPF),
                                  static_cast<juce::AudioProcessorParameter*> (paramToneLPFSlope),
                                  static_cast<juce::AudioProcessorParameter*> (paramToneHPFSlope)})
    {
        if (isParameter (parameter, parameterIndex))
        {
            updateHPFLPF (parameterIndex);
            return;
        }
    }
}

void ToneModule::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only the module's own filters report here; anything else is not the curve's business. The
    // broadcaster posts only while it has listeners, and coalesces a burst into one message.
    if (dynamic_cast<kwfx::IIRFilter*> (source) != nullptr)
        kwfx::sendChangeMessage (changeRelay);
}
