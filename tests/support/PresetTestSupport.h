/*
 * Fixtures for tests of background presets and parameter mapping: a node with one parameter per
 * text kind a preset can write, listeners that count what a node or a parameter reports, and a
 * test product whose host parameters act as mapping sources. makeMappingProduct builds the product
 * and calls init() before handing it over. source() and setSource() read the map that
 * setupParameters fills, so they work only once that has run. The counters are atomic so that a
 * test thread can read counts that another thread bumps.
 */
#pragma once

#include "dsp/ConfigurableParamMapper.h"
#include "dsp/ParameterText.h"
#include "framework/DulpAudioProcessor.h"
#include "framework/ModeManager.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing_support
{
/** A node with one parameter of each text kind the factory background presets write: a switch,
    a choice, a frequency, a plain decimal, a decibel gain, a percentage and a ratio whose parser
    only records the text it was handed. */
class PresetTargetNode : public kwfx::Processor
{
public:
    // Each parameter is created and handed to addParameter, and its field keeps a raw pointer so
    // that tests can read and set values directly.
    PresetTargetNode() : Processor (1, 1)
    {
        addParameter (bypass = new juce::AudioParameterBool (juce::ParameterID{"bypass", 1}, "Bypass", false));
        addParameter (type = new juce::AudioParameterChoice (juce::ParameterID{"type", 1}, "Type",
                                                             juce::StringArray{"LowPass", "Peak", "HighPass"}, 0));
        // The factory returns an owning pointer; release() passes the bare pointer to
        // addParameter.
        addParameter (cutoff = kwfx::newFrequencyParameter (juce::ParameterID{"cutoff", 1}, "Cutoff", 20.0f, 20000.0f,
                                                            1000.0f, kwfx::getFrequencyParameterAttributes())
                                   .release());
        addParameter (q = new juce::AudioParameterFloat (juce::ParameterID{"q", 1}, "Q",
                                                         juce::NormalisableRange<float> (0.1f, 10.0f), 0.707f));
        // Gain is linear from 0 to maxGain with 1.0 as the default, which is unity (0 dB).
        addParameter (gain = kwfx::newGainParameter (juce::ParameterID{"gain", 1}, "Gain", 0.0f, maxGain, 1.0f,
                                                     kwfx::getGainParameterAttributes())
                                 .release());
        // Runs 0 to 1 but is shown and parsed as a percentage through the percent text functions,
        // as the "%" label suggests.
        addParameter (wetMix =
                          new juce::AudioParameterFloat (juce::ParameterID{"paramWetMix", 1}, "Wet mix",
                                                         juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f,
                                                         juce::AudioParameterFloatAttributes()
                                                             .withLabel ("%")
                                                             .withStringFromValueFunction (kwfx::percentToString<1>)
                                                             .withValueFromStringFunction (kwfx::stringToPercent)));
        // The parser records every text it gets in ratioTexts and always returns 1.0, so a
        // preset's ratio text never moves the value and a test checks only what text arrived.
        addParameter (
            ratio = new juce::AudioParameterFloat (juce::ParameterID{"paramAboveRatio", 1}, "Above Ratio",
                                                   juce::NormalisableRange<float> (0.1f, 100.2f), 1.0f,
                                                   juce::AudioParameterFloatAttributes().withValueFromStringFunction (
                                                       [this] (const juce::String& text)
                                                       {
                                                           ratioTexts.add (text);
                                                           return 1.0f;
                                                       })));
    }

    // Processing does nothing; the node exists only to carry parameters.
    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void reset() override {}

    /** Index of a parameter by ID, for the mapper slots. */
    int indexOf (const juce::String& id) const
    {
        // Only ranged parameters have an ID to compare. All seven here are ranged, so each ID can
        // be found.
        for (auto* p : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                ranged != nullptr && ranged->getParameterID() == id)
                return p->getParameterIndex();
        // -1 means no parameter has that ID.
        return -1;
    }

    /** +24 dB, the range every gain node of the system is built with. */
    static constexpr float maxGain = 15.848932f;

    // Raw pointers, set once in the constructor, for tests to reach each parameter without a
    // lookup.
    juce::AudioParameterBool* bypass = nullptr;
    juce::AudioParameterChoice* type = nullptr;
    juce::AudioParameterFloat* cutoff = nullptr;
    juce::AudioParameterFloat* q = nullptr;
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterFloat* wetMix = nullptr;
    juce::AudioParameterFloat* ratio = nullptr;
    // The texts the ratio parser received, in the order it received them.
    juce::StringArray ratioTexts;
};

/** Counts what a node tells its listeners. */
struct NodeEventCounter : public kwfx::Processor::Listener
{
    // Each callback only bumps its counter, so a test checks how many times each notification
    // arrived.
    void onParamMappersChanged() override { ++mappersChanged; }
    void onBackgroundPresetLoaded() override { ++presetsLoaded; }

    // Atomic because a notification may come on a thread other than the test's.
    std::atomic<int> mappersChanged{0}, presetsLoaded{0};
};

/** Counts value-changed notifications of one parameter. */
struct ParameterChangeCounter : public juce::AudioProcessorParameter::Listener
{
    // Registers in the constructor and unregisters in the destructor, so the parameter must
    // outlive the counter.
    explicit ParameterChangeCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterChangeCounter() override { parameter.removeListener (this); }

    // Counts every value change whatever its index or value. Gesture changes are ignored.
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    std::atomic<int> changes{0};
};

/** A product whose host parameters are the sources the factory presets name, all registered as
    mappable except "paramHidden", plus a "SaturateMode" choice driving a ModeManager. */
class MappingProduct : public DulpAudioProcessor
{
public:
    using GraphBuilder = std::function<void (MappingProduct&)>;

    // Seven source IDs. Each becomes a 0 to 1 float parameter that is registered as mappable.
    static inline const juce::StringArray sourceIDs{
        "paramSaturation", "paramTransient",          "paramMax", "paramMulti", "paramAnalog",
        "paramDrift",      "paramSaturationCharacter"};

    // graphBuilder is stored before modeManager is built, following declaration order. The mode
    // list goes straight to the ModeManager.
    explicit MappingProduct (AssetCatalogue catalogue = {}, GraphBuilder builder = {},
                             juce::Array<ModeManager::ModeInfo> modes = {})
        : DulpAudioProcessor (makeBuses (false), {"Korvo Mapping Test", false, catalogue}),
          graphBuilder (std::move (builder)), modeManager (*this, modes)
    {
    }

    // Every pointer is taken with get() before the unique_ptr moves into the layout, because after
    // the move p is null.
    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override
    {
        for (const auto& id : sourceIDs)
        {
            auto p = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{id, 1}, id,
                                                                  juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f);
            sources[id.toStdString()] = p.get();
            mappableParameters.set (id, p.get());
            layout.add (std::move (p));
        }

        // paramHidden goes into sources, so source() can reach it, but not into
        // mappableParameters.
        auto hidden = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"paramHidden", 1}, "Hidden",
                                                                   juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f);
        sources["paramHidden"] = hidden.get();
        layout.add (std::move (hidden));

        // The choice's pointer is given to modeManager, which then listens to it, so a change of
        // SaturateMode reaches the mode manager.
        auto mode = std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"SaturateMode", 1}, "Saturate Mode",
                                                                  juce::StringArray{"A", "B", "C"}, 0);
        modeManager.modeParameter = mode.get();
        mode->addListener (&modeManager);
        layout.add (std::move (mode));
    }

    // The root graph first passes input channel 0 straight to output channel 0. The optional
    // builder then adds whatever nodes a test needs.
    void setupGraph() override
    {
        auto& g = getRootGraph();
        g.addConnectionToGraph (g.getInputNodeID(), g.getOutputNodeID(), 0, 0);

        if (graphBuilder)
            graphBuilder (*this);
    }

    // A generic editor, so an editor exists without a custom UI.
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }

    // std::map::at throws std::out_of_range for an ID that setupParameters never added.
    juce::AudioParameterFloat& source (const juce::String& id) { return *sources.at (id.toStdString()); }

    /** Sets a host parameter as automation would, notifying its listeners on this thread. */
    void setSource (const juce::String& id, float normalised) { source (id).setValueNotifyingHost (normalised); }

    GraphBuilder graphBuilder;
    ModeManager modeManager;
    // Holds all seven sources plus paramHidden, keyed by ID, and is filled in setupParameters.
    std::map<std::string, juce::AudioParameterFloat*> sources;
};

// Tests get the product already initialised, so they never call init() themselves.
inline std::unique_ptr<MappingProduct> makeMappingProduct (AssetCatalogue catalogue = {},
                                                           MappingProduct::GraphBuilder builder = {},
                                                           juce::Array<ModeManager::ModeInfo> modes = {})
{
    auto p = std::make_unique<MappingProduct> (catalogue, std::move (builder), std::move (modes));
    p->init();
    return p;
}

/** A parameter's normalised value (private in the JUCE parameter classes, public in the base). */
inline float normalisedValue (const juce::AudioProcessorParameter& parameter) { return parameter.getValue(); }

/** Parses a document written in a test; fails loudly rather than testing against nothing. */
inline std::unique_ptr<juce::XmlElement> parseDocument (const char* text)
{
    // parseXML returns null for bad text. jassert stops only debug builds; elsewhere the null is
    // returned.
    auto xml = juce::parseXML (juce::String::fromUTF8 (text));
    jassert (xml != nullptr);
    return xml;
}
} // namespace testing_support
