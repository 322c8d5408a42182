#pragma once

#include "framework/DulpAudioProcessor.h"
#include "framework/PlatformFolders.h"
#include "framework/PresetDirectoryWatcher.h"
#include "framework/PresetManager.h"
#include "support/TestHelpers.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace testing_support
{
/** A product with one parameter of each kind a state stores: switches (one whose ID sorts before
    "globalEnable"), a choice and continuous parameters with linear and skewed ranges. */
class StateTestProduct : public DulpAudioProcessor
{
public:
    static constexpr const char* productName = "Korvo State Test";

    StateTestProduct() : DulpAudioProcessor (makeBuses (false), {productName, false, {}}) {}

    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"DynamicsEnable", 1},
                                                                "Dynamics Enable", true));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"paramGain", 1}, "Gain",
                                                                 juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{"paramFreq", 1}, "Frequency",
            juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.3f), 1000.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"paramMix", 1}, "Mix",
                                                                 juce::NormalisableRange<float> (0.0f, 100.0f), 50.0f));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"paramMode", 1}, "Mode",
                                                                  juce::StringArray{"Clean", "Warm", "Hot"}, 1));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"paramLowCut", 1}, "Low Cut", false));
    }

    void setupGraph() override
    {
        auto& g = getRootGraph();
        g.addConnectionToGraph (g.getInputNodeID(), g.getOutputNodeID(), 0, 0);
    }

    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *getParameterState()->getParameter (id); }

    /** The parameter's plain value (its own range), as the state stores it. */
    float plain (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    /** Sets a parameter to a plain value and notifies, as a control or the host does. */
    void setPlain (const juce::String& id, float value)
    {
        parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value));
    }

    int indexOf (const juce::String& id) { return parameter (id).getParameterIndex(); }

    PresetManager& presets() { return *getPresetManager(); }
};

/** The host chunk as the library lays it out: magic "VC2!", the text length (little-endian), the text
    and a zero byte. Built by hand so the tests do not trust the code they check. */
inline juce::MemoryBlock hostChunkOf (const juce::String& text)
{
    // The text's bytes as they are: the library counts a text that is not UTF-8 by what it decodes.
    const auto bytes = std::strlen (text.toRawUTF8());
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (bytes));
    out.write (text.toRawUTF8(), bytes);
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline std::unique_ptr<StateTestProduct> makeStateProduct()
{
    auto p = std::make_unique<StateTestProduct>();
    p->init();
    return p;
}

/** Fresh preset folders for one test: every folder root points into a new temporary folder, and the
    folder watcher is recreated so it watches these folders. */
class ScopedPresetFolders
{
public:
    ScopedPresetFolders()
        : previousRoots (PlatformFolders::getRoots()), root (makeUniqueTemporaryFolder ("korvo-presets"))
    {
        PresetDirectoryWatcher::deleteInstance();
        PlatformFolders::overrideRoots (PlatformFolders::Roots{root.getChildFile ("config"), root.getChildFile ("data"),
                                                               root.getChildFile ("share")});
    }

    ~ScopedPresetFolders()
    {
        PresetDirectoryWatcher::deleteInstance();
        PlatformFolders::overrideRoots (previousRoots);
        root.setReadOnly (false, true);
        root.deleteRecursively();
    }

    juce::File factoryDir() const { return PresetManager::getLibraryPresetDir (StateTestProduct::productName); }
    juce::File userDir() const { return PresetManager::getUserPresetDir (StateTestProduct::productName); }

    /** Writes a file, creating its folders. */
    static juce::File write (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    const PlatformFolders::Roots previousRoots;
    const juce::File root;
};

/** Collects what standard output (or another stream given) receives for its lifetime. */
class CapturedStdout
{
public:
    explicit CapturedStdout (std::ostream& streamToCapture = std::cout)
        : stream (streamToCapture), previous (stream.rdbuf (captured.rdbuf()))
    {
    }
    ~CapturedStdout() { stream.rdbuf (previous); }
    std::string text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::ostream& stream;
    std::streambuf* previous;
};

/** Records the preset notifications as short strings, in order. */
struct PresetEventLog : public PresetChangeListener
{
    explicit PresetEventLog (PresetManager& m) : manager (m) { manager.addListener (this); }
    ~PresetEventLog() override { manager.removeListener (this); }

    void onPresetChanged (PresetInfo preset) override { events.push_back ("preset:" + preset.name.toStdString()); }
    void onPresetModifiedStateChanged (bool modified) override
    {
        events.push_back (modified ? "modified:1" : "modified:0");
    }
    void onPresetListChanged() override { events.push_back ("list"); }

    PresetManager& manager;
    std::vector<std::string> events;
};
} // namespace testing_support
