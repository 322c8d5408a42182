#include "framework/StateTestProduct.h"

#include <benchmark/benchmark.h>

// The start of the first instance of a product over a large preset library: the watcher's first
// scan and the preset manager's list, 10,000 user presets named in ASCII or with accents (which
// go through the Unicode normaliser). Hosts open many instances at once, so this is paid often.

namespace preset_start_bench
{
constexpr int numPresets = 10000;

/** 10,000 user presets in temporary folders, named in plain ASCII or with decomposed accents. */
struct PresetLibrary
{
    explicit PresetLibrary (bool accented)
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        PresetDirectoryWatcher::deleteInstance();
        PlatformFolders::overrideRoots (PlatformFolders::Roots{root.getChildFile ("config"), root.getChildFile ("data"),
                                                               root.getChildFile ("share")});
        const auto userDir = PresetManager::getUserPresetDir (testing_support::StateTestProduct::productName);
        const auto stem =
            accented ? juce::String::fromUTF8 ("Cafe\xcc\x81 Be\xcc\x81mol ") : juce::String ("Cafe Bemol ");

        for (int i = 0; i < numPresets; ++i)
            userDir.getChildFile (stem + juce::String (i) + ".Dulppr")
                .replaceWithText (R"(<Dulp><PARAM id="paramGain" value="1"/></Dulp>)");
    }

    ~PresetLibrary()
    {
        PresetDirectoryWatcher::deleteInstance();
        PlatformFolders::overrideRoots (std::nullopt);
        root.deleteRecursively();
    }

    const juce::File root = []
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("korvo-bench-library", {}, false);
        folder.createDirectory();
        return folder;
    }();
};

/** From no watcher to a started product that lists every preset, and back. */
void firstInstanceStart (benchmark::State& state)
{
    PresetLibrary library (state.range (0) != 0);
    std::size_t listed = 0;

    for (auto _ : state)
    {
        auto product = testing_support::makeStateProduct();
        listed = static_cast<std::size_t> (product->presets().getPresets().size());

        state.PauseTiming();
        product.reset();
        PresetDirectoryWatcher::deleteInstance();
        state.ResumeTiming();
    }

    state.counters["presets"] = static_cast<double> (listed);
}

BENCHMARK (firstInstanceStart)->ArgName ("accented")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace preset_start_bench
