/*
 * Tests LoadPresetAction performed through a TargetedUndoManager. Loading a preset by id applies
 * the values in its file, makes it the current preset and clears the modified flag; undo brings
 * back the earlier values, preset and flag, and redo loads the file again. The fixture writes two
 * factory presets, creates a StateTestProduct and its manager, and opens a new transaction for
 * each load. Further tests cover the built-in default id, repeated loads, parse failures and
 * unknown ids (PresetException, nothing recorded), a preset deleted between load and undo, and
 * randomly corrupted files.
 */
#include "framework/LoadPresetAction.h"
#include "framework/StateTestProduct.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace load_preset_action_tests
{

using namespace testing_support;

namespace
{
struct LoadFixture : public ::testing::Test
{
    // Supplies the factory and user directories; files written during a test are followed by
    // PresetDirectoryWatcher::update() before idOf can find them.
    ScopedPresetFolders folders;
    std::unique_ptr<StateTestProduct> product;
    std::unique_ptr<TargetedUndoManager> manager;

    void SetUp() override
    {
        // Preset A sets gain 6 and mix 25; B sets only mix 75 (an older file without the other parameters).
        ScopedPresetFolders::write (
            folders.factoryDir().getChildFile ("A.Dulppr"),
            R"(<Dulp><PARAM id="paramGain" value="6"/><PARAM id="paramMix" value="25"/></Dulp>)");
        ScopedPresetFolders::write (folders.factoryDir().getChildFile ("B.Dulppr"),
                                    R"(<Dulp><PARAM id="paramMix" value="75"/></Dulp>)");
        product = makeStateProduct();
        // The manager receives a raw pointer to the product, which is why TearDown resets the
        // manager first.
        manager = std::make_unique<TargetedUndoManager> (product.get());
    }

    void TearDown() override
    {
        manager.reset();
        product.reset();
    }

    PresetManager& presets() { return product->presets(); }
    // Looks a preset up by name only, with an empty first argument, and returns its id.
    int idOf (const char* name) { return presets().findPreset ({}, name).id; }

    void load (int id)
    {
        // A fresh transaction per call makes every load its own undo step, which
        // LoadingTheSamePresetTwiceIsTwoSteps depends on.
        manager->beginNewTransaction ("Load preset");
        manager->perform (new LoadPresetAction (manager->target, id));
    }
};
} // namespace

TEST_F (LoadFixture, LoadingAFileAppliesItClearsTheFlagAndUndoRestoresEverything)
{
    product->setPlain ("paramGain", -3.0f);
    product->setPlain ("paramFreq", 440.0f);
    // Messages are drained so the modified flag reflects the two edits before it is asserted.
    drainMessages();
    ASSERT_TRUE (presets().isModified());
    // A has no paramFreq, so its value here must still be in place after the load.
    const auto freqBefore = product->plain ("paramFreq");

    PresetEventLog log (presets());
    std::string printed;
    {
        // Stdout is captured to check that the load prints exactly one "Loading <full path>" line.
        CapturedStdout out;
        load (idOf ("A"));
        printed = out.text();
    }

    EXPECT_EQ (printed,
               "Loading " + folders.factoryDir().getChildFile ("A.Dulppr").getFullPathName().toStdString() + "\n");
    EXPECT_FLOAT_EQ (product->plain ("paramGain"), 6.0f);
    EXPECT_FLOAT_EQ (product->plain ("paramMix"), 25.0f);
    EXPECT_FLOAT_EQ (product->plain ("paramFreq"), freqBefore) << "a parameter the file lacks keeps its value";
    EXPECT_EQ (presets().getCurrentPreset().name, "A");
    EXPECT_FALSE (presets().isModified());

    manager->undo();
    drainMessages();

    EXPECT_FLOAT_EQ (product->plain ("paramGain"), -3.0f);
    // Mix goes from A's 25 back to 50, the value it had before the load.
    EXPECT_FLOAT_EQ (product->plain ("paramMix"), 50.0f);
    EXPECT_EQ (presets().getCurrentPreset().name, "Default");
    EXPECT_TRUE (presets().isModified());
    EXPECT_EQ (log.events, (std::vector<std::string>{"preset:A", "modified:0", "preset:Default", "modified:1"}))
        << "the earlier preset and flag come last";

    // Redo makes A current again and reapplies gain 6.
    manager->redo();
    EXPECT_EQ (presets().getCurrentPreset().name, "A");
    EXPECT_FLOAT_EQ (product->plain ("paramGain"), 6.0f);
}

TEST_F (LoadFixture, LoadingDefaultResetsEveryParameterWithoutReadingAFile)
{
    load (idOf ("A"));
    product->setPlain ("paramFreq", 5000.0f);
    product->setPlain ("paramMode", 0.0f);

    std::string printed;
    {
        CapturedStdout out;
        // The built-in id resets the parameters without a file, so nothing is printed.
        load (PresetManager::builtInPresetId);
        printed = out.text();
    }

    EXPECT_TRUE (printed.empty()) << printed;
    // This covers paramGain from A and the paramFreq and paramMode edits made after it.
    for (auto* parameter : product->getParameters())
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (100);
    EXPECT_EQ (presets().getCurrentPreset().name, "Default");
    EXPECT_FALSE (presets().isModified());

    // The defaults are the new reference: re-sending one does not set the flag, moving one does.
    product->parameter ("paramMix").setValueNotifyingHost (product->parameter ("paramMix").getDefaultValue());
    EXPECT_FALSE (presets().isModified());
    // Moving mix away from its default is what sets the flag.
    product->setPlain ("paramMix", 1.0f);
    EXPECT_TRUE (presets().isModified());
}

TEST_F (LoadFixture, LoadingTheSamePresetTwiceIsTwoSteps)
{
    load (idOf ("B"));
    load (idOf ("B"));

    manager->undo();
    EXPECT_TRUE (manager->canUndo());
    // The second undo reaches the state before both loads, where no history is left.
    manager->undo();
    EXPECT_FALSE (manager->canUndo());
    EXPECT_EQ (presets().getCurrentPreset().name, "Default");
}

TEST_F (LoadFixture, AFileThatDoesNotParseReportsWhyAndChangesNothing)
{
    const auto broken =
        ScopedPresetFolders::write (folders.userDir().getChildFile ("Broken.Dulppr"), "<Dulp><PARAM id=\"paramMix\"");
    PresetDirectoryWatcher::getInstance()->update();
    product->setPlain ("paramGain", 2.0f);
    // Snapshot of the host state, compared after the failed load to prove nothing changed.
    const auto before = product->getStateXml (DulpAudioProcessor::hostState);

    try
    {
        load (idOf ("Broken"));
        ADD_FAILURE() << "loaded";
    }
    catch (const PresetException& e)
    {
        // The message is the prefix with the file's full path, followed by the parser's own text.
        const juce::String prefix = "Error when parsing '" + broken.getFullPathName() + "': ";
        EXPECT_TRUE (juce::String (e.what()).startsWith (prefix)) << e.what();
        EXPECT_GT (juce::String (e.what()).length(), prefix.length()) << "the parser's message follows";
    }

    EXPECT_TRUE (product->getStateXml (DulpAudioProcessor::hostState)->isEquivalentTo (before.get(), false));
    EXPECT_FALSE (manager->canUndo()) << "a failed load is not recorded";

    // 4242 is not the id of any listed preset, so load must throw.
    EXPECT_THROW (load (4242), PresetException) << "an ID no longer listed";
}

TEST_F (LoadFixture, UndoWhosePreviousPresetVanishedRestoresValuesAndTheHistoryMovesOn)
{
    const auto a = ScopedPresetFolders::write (folders.userDir().getChildFile ("Gone.Dulppr"),
                                               R"(<Dulp><PARAM id="paramGain" value="-9"/></Dulp>)");
    PresetDirectoryWatcher::getInstance()->update();

    load (idOf ("Gone"));
    // History is now Default → Gone → B, and undoing B would make Gone current again.
    load (idOf ("B"));

    a.deleteFile();
    PresetDirectoryWatcher::getInstance()->update();

    try
    {
        // Undo throws because Gone's id is no longer listed, yet values are still restored: mix
        // returns from B's 75 to 50.
        manager->undo();
        ADD_FAILURE() << "the vanished preset went unreported";
    }
    catch (const PresetException& e)
    {
        EXPECT_EQ (juce::String (e.what()), "Invalid preset id");
    }

    EXPECT_FLOAT_EQ (product->plain ("paramGain"), -9.0f) << "the values from before the load are back";
    EXPECT_FLOAT_EQ (product->plain ("paramMix"), 50.0f);
    EXPECT_EQ (presets().getCurrentPreset().name, "B") << "the loaded preset stays current";

    ASSERT_TRUE (manager->canUndo()) << "the history is not stuck on the failed step";
    // The second undo goes back past the Gone load to the starting state, where gain is 0.
    EXPECT_NO_THROW (manager->undo());
    EXPECT_EQ (presets().getCurrentPreset().name, "Default");
    EXPECT_FLOAT_EQ (product->plain ("paramGain"), 0.0f);

    // Forward again: the load of the vanished file fails, the next one still redoes.
    EXPECT_THROW (manager->redo(), PresetException);
    EXPECT_TRUE (manager->canRedo());
    EXPECT_NO_THROW (manager->redo());
    EXPECT_EQ (presets().getCurrentPreset().name, "B");
}

TEST_F (LoadFixture, RedoReadsTheFileAgain)
{
    const auto file = ScopedPresetFolders::write (folders.userDir().getChildFile ("Edited.Dulppr"),
                                                  R"(<Dulp><PARAM id="paramMix" value="10"/></Dulp>)");
    PresetDirectoryWatcher::getInstance()->update();

    load (idOf ("Edited"));
    manager->undo();
    // The file is rewritten while the load is undone, so a redo that reads the file again yields
    // 90 rather than 10.
    ScopedPresetFolders::write (file, R"(<Dulp><PARAM id="paramMix" value="90"/></Dulp>)");
    manager->redo();

    EXPECT_FLOAT_EQ (product->plain ("paramMix"), 90.0f);
}

TEST_F (LoadFixture, CorruptedPresetFilesNeverCrashOrLeaveAParameterNonFinite)
{
    const auto file = folders.userDir().getChildFile ("Fuzz.Dulppr");
    // Placeholder content so the file is listed and gets an id before the loop overwrites it.
    ScopedPresetFolders::write (file, "<Dulp/>");
    PresetDirectoryWatcher::getInstance()->update();
    const auto id = idOf ("Fuzz");

    product->setPlain ("paramGain", 5.0f);
    // The base text is a valid preset file: the product's preset-file XML with an XML header and
    // two CRLFs.
    const auto base = juce::String (R"(<?xml version="1.0" encoding="UTF-8"?>)") + "\r\n\r\n" +
                      product->getStateXml (DulpAudioProcessor::presetFile)
                          ->toString (juce::XmlElement::TextFormat().withoutHeader());

    // A fixed seed makes the 400 corruptions the same on every run; quiet swallows the "Loading"
    // lines.
    juce::Random random (77);
    CapturedStdout quiet;

    for (int iteration = 0; iteration < 400; ++iteration)
    {
        juce::MemoryBlock bytes (base.toRawUTF8(), base.getNumBytesAsUTF8());
        auto* data = static_cast<char*> (bytes.getData());

        // Even iterations overwrite 1 to 5 random bytes with random values; odd ones cut the file
        // to a random length from 0 to one byte short.
        if (iteration % 2 == 0)
            for (int i = random.nextInt ({1, 6}); --i >= 0;)
                data[random.nextInt (static_cast<int> (bytes.getSize()))] = static_cast<char> (random.nextInt (256));
        else
            bytes.setSize (static_cast<size_t> (random.nextInt (static_cast<int> (bytes.getSize()))));

        file.replaceWithData (bytes.getData(), bytes.getSize());

        try
        {
            // A load may fail only with PresetException; any other exception type fails the test.
            load (id);
        }
        catch (const PresetException&)
        {
        }

        // ASSERT stops at the first parameter that is NaN or infinite and names it.
        for (auto* parameter : product->getParameters())
            ASSERT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (100);
    }
}

} // namespace load_preset_action_tests
