#include "framework/LoadPresetAction.h"
#include "framework/StateTestProduct.h"

#include <gtest/gtest.h>

namespace state_fixture_tests
{

using namespace testing_support;

namespace
{
/** Saved states and preset files of earlier releases, kept so a change that breaks them is caught. */
// The source folder comes from the build: __FILE__ may be relative when the compiler cache rewrites paths.
juce::File fixture (const char* name)
{
    return juce::File (KORVO_TEST_SOURCE_DIR).getChildFile ("framework/fixtures").getChildFile (name);
}

/** The plain values both fixtures hold. */
const std::map<juce::String, float> fixtureValues{
    {"DynamicsEnable", 0.0f}, {"globalEnable", 1.0f}, {"paramFreq", 20000.0f}, {"paramGain", 6.0f},
    {"paramLowCut", 1.0f},    {"paramMix", 25.0f},    {"paramMode", 2.0f}};

void expectFixtureValues (StateTestProduct& p)
{
    for (const auto& [id, value] : fixtureValues)
        EXPECT_NEAR (p.plain (id), value, 1e-6f * std::max (1.0f, value)) << id;
}
} // namespace

TEST (StateFixtures, Release104PresetFileLoadsAndIsWrittenAgainByteForByte)
{
    ScopedPresetFolders folders;
    const auto original = fixture ("Fixture-1.0.4.Dulppr");
    ASSERT_TRUE (original.existsAsFile());
    const auto installed = folders.userDir().getChildFile ("Fixture.Dulppr");
    ASSERT_TRUE (original.copyFileTo (installed));

    auto p = makeStateProduct();
    TargetedUndoManager undo (p.get());
    {
        CapturedStdout quiet;
        undo.perform (new LoadPresetAction (undo.target, p->presets().findPreset ("User Presets", "Fixture").id));
    }
    expectFixtureValues (*p);

    // Saving the same values writes the same bytes.
    installed.deleteFile();
    {
        CapturedStdout quiet;
        p->presets().savePreset ("Fixture");
    }

    juce::MemoryBlock expected, written;
    original.loadFileAsData (expected);
    installed.loadFileAsData (written);
    EXPECT_EQ (written, expected) << installed.loadFileAsString();
}

TEST (StateFixtures, Release104HostStateRestoresAndIsSavedAgainByteForByte)
{
    ScopedPresetFolders folders;
    fixture ("Fixture-1.0.4.Dulppr").copyFileTo (folders.userDir().getChildFile ("Fixture.Dulppr"));
    const auto text = fixture ("host-state-1.0.4.xml").loadFileAsString();
    ASSERT_TRUE (text.isNotEmpty());

    // The chunk as the host stored it: magic "VC2!", text length, text, zero byte.
    juce::MemoryOutputStream chunk;
    chunk.writeInt (0x21324356);
    chunk.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
    chunk.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    chunk.writeByte (0);

    auto p = makeStateProduct();
    p->setStateInformation (chunk.getData(), static_cast<int> (chunk.getDataSize()));

    expectFixtureValues (*p);
    EXPECT_EQ (p->presets().getCurrentPreset().name, "Fixture");
    EXPECT_TRUE (p->presets().isModified());

    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    EXPECT_EQ (saved, chunk.getMemoryBlock());
}

} // namespace state_fixture_tests
