// Sessions and presets that users saved with Korvo Pro 1.0.4 stay loadable: each kept host state and
// user preset restores every parameter to its saved value, plays a test signal to the same samples,
// bit for bit (the pitch drift is at 0, the chain is then deterministic), and is saved again byte for
// byte. KORVO_WRITE_PRO_FIXTURES=1 writes the fixtures anew from the build under test instead; only
// a release does that, and says why in its commit.

#include "framework/LoadPresetAction.h"
#include "framework/StateTestProduct.h"
#include "framework/TargetedUndoManager.h"
#include "products/ProductSoundSupport.h"
#include "products/ProductTestSupport.h"
#include "products/pro/ProTestSupport.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace pro_session_fixture_tests
{

using namespace testing_support;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int signalLength = 24000; // half a second

/** The settings the fixtures were saved at; every parameter not named is at its 1.0.4 default. */
struct FixtureRow
{
    const char* name;
    PlainSettings settings;
};

const std::vector<FixtureRow>& fixtureRows()
{
    static const std::vector<FixtureRow> rows{
        {"Defaults", {}},
        {"OtherModes",
         {{"SaturateMode", 3.0f},
          {"DynamicsMode", 5.0f},
          {"ToneMode", 4.0f},
          {"ModMode", 3.0f},
          {"MaxMode", 4.0f},
          {"paramSaturation", 0.5f},
          {"paramComp", 0.5f},
          {"paramToneBandGain_Mid", 0.5f},
          {"paramMod", 0.5f},
          {"paramMulti", 0.5f},
          {"paramMax", 0.5f}}},
        {"Extremes",
         {{"input_gain", 3.9810717f},
          {"output_gain", 0.25f},
          {"SaturateTrim", 12.0f},
          {"DynamicsTrim", -12.0f},
          {"ToneTrim", 12.0f},
          {"ModTrim", -12.0f},
          {"MaxTrim", -12.0f},
          {"paramSaturation", 1.0f},
          {"paramSaturationCharacter", -1.0f},
          {"paramComp", 1.0f},
          {"paramCompColor", 2.0f},
          {"paramSidechainAmount", 1.0f},
          {"paramTransient", -1.0f},
          {"paramTransientShape", 1.0f},
          {"paramToneBandGain_Sub", 1.0f},
          {"paramToneBandFreq_Sub", -1.0f},
          {"paramToneBandGain_Low", -1.0f},
          {"paramToneBandFreq_Low", 1.0f},
          {"paramToneBandGain_Mid", 1.0f},
          {"paramToneBandFreq_Mid", -1.0f},
          {"paramToneBandGain_HiMid", -1.0f},
          {"paramToneBandFreq_HiMid", 1.0f},
          {"paramToneBandGain_High", 1.0f},
          {"paramToneBandFreq_High", -1.0f},
          {"paramToneHPF", 1000.0f},
          {"paramToneHPFSlope", 3.0f},
          {"paramToneLPFSlope", 0.0f},
          {"paramExciterGain", 1.0f},
          {"paramMod", 1.0f},
          {"paramDepth", 1.0f},
          {"paramAnalog", 1.0f},
          {"paramMulti", 1.0f},
          {"paramMax", 1.0f},
          {"paramLowAmount", 0.0f},
          {"paramHighAmount", 1.0f},
          {"paramLowCrossover", 30.0f},
          {"paramHighCrossover", 15000.0f},
          {"paramMaxCharacter", 2.0f}}},
        {"RoutingPost",
         {{"paramToneRouting", 2.0f},
          {"ToneMode", 1.0f},
          {"paramToneBandGain_Low", 0.5f},
          {"paramToneBandGain_High", 0.5f},
          {"paramSaturation", 0.5f},
          {"paramMax", 0.5f}}},
        {"SoloTone",
         {{"paramSolo", 3.0f}, {"paramToneBandGain_Sub", 0.75f}, {"paramSaturation", 0.75f}, {"paramMod", 0.5f}}},
    };
    return rows;
}

void PrintTo (const FixtureRow& row, std::ostream* os) { *os << row.name; }

// The source folder comes from the build: __FILE__ may be relative when the compiler cache rewrites paths.
juce::File fixtureFile (const juce::String& name)
{
    return juce::File (KORVO_TEST_SOURCE_DIR).getChildFile ("fixtures/pro-1.0.4").getChildFile (name);
}

bool writingFixtures()
{
    const auto* flag = std::getenv ("KORVO_WRITE_PRO_FIXTURES");
    return flag != nullptr && juce::String (flag) == "1";
}

juce::File userPresetDir() { return PresetManager::getUserPresetDir ("Korvo Pro"); }

/** The test signal: a 220 Hz sine and quiet noise, different on the two channels, then the
    sidechain's two channels, silent. */
juce::AudioBuffer<float> testSignal()
{
    juce::AudioBuffer<float> signal (4, signalLength);
    signal.clear();
    juce::Random random (104);
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < signalLength; ++s)
            signal.setSample (
                ch, s,
                0.3f * static_cast<float> (std::sin (6.283185307179586 * 220.0 * (s + 17 * ch) / sampleRate)) +
                    0.05f * (random.nextFloat() * 2.0f - 1.0f));
    return signal;
}

/** An instance as a host starts one and restores a session into it, offline so that the output
    never depends on when the message thread runs. */
std::unique_ptr<TelvarPluginProcessor> makeInstance()
{
    auto pro = std::make_unique<TelvarPluginProcessor>();
    pro->init();
    pro->setBusesLayout (stereoWithSidechain());
    pro->setNonRealtime (true);
    return pro;
}

/** Plays the test signal through the instance in blocks of blockSize, then returns its output, left
    channel first. */
juce::MemoryBlock renderTestSignal (TelvarPluginProcessor& pro)
{
    prepareOffline (pro, sampleRate, blockSize);

    std::vector<int> lengths;
    for (int start = 0; start < signalLength; start += blockSize)
        lengths.push_back (std::min (blockSize, signalLength - start));
    const auto output = render (pro, testSignal(), lengths);

    juce::MemoryOutputStream bytes;
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < signalLength; ++s)
            bytes.writeFloat (output.getSample (ch, s));
    return bytes.getMemoryBlock();
}

/** Every parameter's plain value as the saved document holds it. */
std::map<juce::String, double> savedValues (const juce::XmlElement& document)
{
    std::map<juce::String, double> values;
    for (auto* param : document.getChildWithTagNameIterator ("PARAM"))
        values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
    return values;
}

/** Every parameter of the instance holds the value the document saved, and the row's settings are
    among them. */
void expectSavedValues (TelvarPluginProcessor& pro, const juce::XmlElement& document, const FixtureRow& row)
{
    const auto saved = savedValues (document);
    int compared = 0;

    for (auto* p : pro.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        const auto it = saved.find (ranged->getParameterID());
        ASSERT_NE (it, saved.end()) << ranged->getParameterID() << " missing from the fixture";
        EXPECT_NEAR (plainValueOf (*ranged), it->second, 1.0e-5 * std::max (1.0, std::abs (it->second)))
            << row.name << ": " << ranged->getParameterID();
        ++compared;
    }

    EXPECT_EQ (compared, pro.getParameters().size());

    for (const auto& [id, plain] : row.settings)
        EXPECT_NEAR (plainValueOf (pro, id), plain, 1.0e-4 * std::max (1.0f, plain)) << row.name << ": " << id;
}

juce::MemoryBlock load (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

/** Saves the row's session and preset with the build under test, and the render of the session. */
void writeFixture (const FixtureRow& row)
{
    auto source = makeInstance();
    setPlain (*source, row.settings);
    drainMessages();

    juce::MemoryBlock state;
    source->getStateInformation (state);
    {
        CapturedStdout quiet;
        source->getPresetManager()->savePreset (row.name);
    }

    auto restored = makeInstance();
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    drainMessages();

    fixtureFile ("").createDirectory();
    fixtureFile (juce::String (row.name) + ".state").replaceWithData (state.getData(), state.getSize());
    userPresetDir()
        .getChildFile (juce::String (row.name) + ".Dulppr")
        .copyFileTo (fixtureFile (juce::String (row.name) + ".Dulppr"));
    const auto output = renderTestSignal (*restored);
    fixtureFile (juce::String (row.name) + ".render").replaceWithData (output.getData(), output.getSize());
}

class ProSessionFixture : public ::testing::TestWithParam<FixtureRow>
{
protected:
    ScopedPresetFolders folders;
    FreshFolders watcher;
};

TEST_P (ProSessionFixture, HostStateRestoresPlaysAlikeAndIsSavedAgainByteForByte)
{
    const auto& row = GetParam();

    if (writingFixtures())
    {
        writeFixture (row);
        GTEST_SKIP() << "wrote the fixture " << row.name;
    }

    const auto chunk = load (fixtureFile (juce::String (row.name) + ".state"));
    const auto expectedOutput = load (fixtureFile (juce::String (row.name) + ".render"));
    ASSERT_GT (chunk.getSize(), 8u);
    ASSERT_EQ (expectedOutput.getSize(), sizeof (float) * 2 * signalLength);

    auto pro = makeInstance();
    pro->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    drainMessages();

    const auto document = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
    ASSERT_NE (document, nullptr);
    expectSavedValues (*pro, *document, row);

    juce::MemoryBlock saved;
    pro->getStateInformation (saved);
    EXPECT_EQ (saved, chunk) << row.name << ": saved again as\n" << saved.toString();

    EXPECT_TRUE (renderTestSignal (*pro) == expectedOutput) << row.name << ": the output differs from 1.0.4's";
}

TEST_P (ProSessionFixture, UserPresetLoadsPlaysAlikeAndIsWrittenAgainByteForByte)
{
    const auto& row = GetParam();

    if (writingFixtures())
        GTEST_SKIP() << "the session test writes the fixtures";

    const auto original = fixtureFile (juce::String (row.name) + ".Dulppr");
    ASSERT_TRUE (original.existsAsFile()) << original.getFullPathName();
    const auto installed = userPresetDir().getChildFile (juce::String (row.name) + ".Dulppr");
    ASSERT_TRUE (installed.getParentDirectory().createDirectory());
    ASSERT_TRUE (original.copyFileTo (installed));

    auto pro = makeInstance();
    {
        TargetedUndoManager undo (pro.get());
        CapturedStdout quiet;
        const auto preset = pro->getPresetManager()->findPreset ("User Presets", row.name);
        ASSERT_NE (preset.id, 0) << row.name;
        ASSERT_TRUE (undo.perform (new LoadPresetAction (undo.target, preset.id)));
    }
    drainMessages();

    const auto document = juce::parseXML (original);
    ASSERT_NE (document, nullptr);
    expectSavedValues (*pro, *document, row);

    installed.deleteFile();
    {
        CapturedStdout quiet;
        pro->getPresetManager()->savePreset (row.name);
    }
    EXPECT_EQ (load (installed), load (original)) << row.name << ": written again as\n" << installed.loadFileAsString();

    EXPECT_TRUE (renderTestSignal (*pro) == load (fixtureFile (juce::String (row.name) + ".render")))
        << row.name << ": the output differs from 1.0.4's";
}

INSTANTIATE_TEST_SUITE_P (Release104, ProSessionFixture, ::testing::ValuesIn (fixtureRows()),
                          [] (const ::testing::TestParamInfo<FixtureRow>& info)
                          { return std::string (info.param.name); });
} // namespace

} // namespace pro_session_fixture_tests
