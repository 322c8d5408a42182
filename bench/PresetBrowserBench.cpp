/*
 * Each benchmark builds one ThousandPresets fixture before its timing loop, so the loop times only
 * the browser work. The fixture's constructor points the platform folders at a fresh temporary
 * root, writes the preset files there and sets up the product and its undo manager. The destructor
 * undoes these steps in reverse order.
 */
#include "editor/PresetBrowser.h"
#include "framework/StateTestProduct.h"
#include "framework/TargetedUndoManagerReference.h"
#include "products/pro/KorvoProSpriteSheets.h"
#include "products/pro/TelvarPluginProcessor.h"

#include <benchmark/benchmark.h>

// Message-thread time of the preset browser over 1000 user presets: building its list (what an
// editor's opening and every change of the list cost), showing and painting it, and the update
// that a rescan finding one new preset file brings to the message thread.

namespace
{
// Used only as the number of preset files the fixture writes, named "User preset 0" to "User
// preset 999".
constexpr int numUserPresets = 1000;

/** A product with 1000 user presets in temporary folders, and the registry over Korvo Pro's pictures. */
struct ThousandPresets
{
    ThousandPresets()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        PresetDirectoryWatcher::deleteInstance();
        PlatformFolders::overrideRoots (PlatformFolders::Roots{root.getChildFile ("config"), root.getChildFile ("data"),
                                                               root.getChildFile ("share")});
        // Must follow overrideRoots, because the user folder is derived from the overridden roots.
        const auto userDir = PresetManager::getUserPresetDir (testing_support::StateTestProduct::productName);
        for (int i = 0; i < numUserPresets; ++i)
            userDir.getChildFile ("User preset " + juce::String (i) + ".Dulppr")
                .replaceWithText (R"(<Dulp><PARAM id="paramGain" value="1"/></Dulp>)");

        GraphicsResource::setSource ({getKorvoProCatalogue(), getKorvoProSpriteSheets()});
        product = testing_support::makeStateProduct();
        undo.setUndoManager (new TargetedUndoManager (product.get()), true);
    }

    ~ThousandPresets()
    {
        // The undo manager is cleared before the product is reset, because it was built over
        // product.get().
        undo.setUndoManager (nullptr, false);
        product.reset();
        PresetDirectoryWatcher::deleteInstance();
        GraphicsResource::setSource ({});
        PlatformFolders::overrideRoots (std::nullopt);
        // The root is deleted last, once the watcher is gone and the real folders are back.
        root.deleteRecursively();
    }

    // Member initialisers run before the constructor body, so the root exists before overrideRoots
    // uses it.
    const juce::File root = []
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("korvo-bench-presets", {}, false);
        folder.createDirectory();
        return folder;
    }();
    std::unique_ptr<testing_support::StateTestProduct> product;
    TargetedUndoManagerReference undo;
};

void presetBrowserBuild (benchmark::State& state)
{
    ThousandPresets presets;
    for (auto _ : state)
    {
        PresetBrowser browser (*presets.product, &presets.undo);
        benchmark::DoNotOptimize (browser.groups.size());
    }
    // Counts every preset the manager lists, so user presets plus any others it finds.
    state.counters["presets"] = (double)presets.product->getPresetManager()->getPresets().size();
}

void presetBrowserShowAndPaint (benchmark::State& state)
{
    ThousandPresets presets;
    PresetBrowser browser (*presets.product, &presets.undo);
    browser.setBounds (0, 0, 1094, 700);
    for (auto* group : browser.groups)
        group->collapseButton.setToggleState (true, juce::sendNotificationSync); // every row shown
    juce::Image canvas (juce::Image::ARGB, 1094, 700, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        // Showing is timed together with the paint.
        browser.setVisible (true);
        juce::Graphics g (canvas);
        browser.paintEntireComponent (g, false);
        browser.setVisible (false);
    }
}

void presetBrowserRescanAddingOne (benchmark::State& state)
{
    ThousandPresets presets;
    PresetBrowser browser (*presets.product, &presets.undo);
    auto& manager = *presets.product->getPresetManager();
    const auto added =
        PresetManager::getUserPresetDir (testing_support::StateTestProduct::productName).getChildFile ("Added.Dulppr");
    added.replaceWithText (R"(<Dulp><PARAM id="paramGain" value="2"/></Dulp>)");

    for (auto _ : state)
    {
        // The second call reports the file as removed and is left out of the timing, so each
        // iteration adds the same single file again.
        manager.onDirectoryChanged ({added}, {}); // what the watcher delivers; the list follows at once
        state.PauseTiming();
        manager.onDirectoryChanged ({}, {added});
        state.ResumeTiming();
    }
    // Read after the last removal, so the added preset is not part of this count.
    state.counters["rows"] = (double)manager.getPresets().size();
}
} // namespace

BENCHMARK (presetBrowserBuild)->Unit (benchmark::kMillisecond);
BENCHMARK (presetBrowserShowAndPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (presetBrowserRescanAddingOne)->Unit (benchmark::kMillisecond);
