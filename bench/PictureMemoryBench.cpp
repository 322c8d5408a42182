#include "products/pro/KorvoProSpriteSheets.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "ui/SpriteComponents.h"

#include "MemoryUse.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

// The memory Korvo Pro's pictures hold once an editor has painted each of them at 1x and at 2x:
// the registry's decoded images and cut frames, the packed frames of the large strips (read in place
// from the binary), and the process's resident memory growth. Painting every picture decodes every
// PNG once, which takes a while at 2x, so the full run is opt-in: KORVO_BENCH_ALL_PICTURES=1
// korvo_bench --benchmark_filter=pictureMemory. Without it only a few small pictures are painted,
// enough for CI to see that the measurement runs. pictureMiss times the unpacking of one frame.

namespace
{
using memory_use::megabytes;
using memory_use::residentBytes;

/** Paints a picture the way the editor shows it: a sprite component when the table cuts it into
    frames, a whole-image component otherwise. */
void paintOnce (const juce::String& key, juce::Image& canvas, float scale)
{
    juce::Graphics g (canvas);
    g.addTransform (juce::AffineTransform::scale (scale));

    if (GraphicsResource::getInstance()->getSpriteSheetInfo (key).columns > 0)
    {
        SpriteComponent sprite;
        sprite.setImageResourceName (key);
        sprite.paint (g);
    }
    else
    {
        ImageComponent image;
        image.setImageResourceName (key);
        image.paint (g);
    }
}

void pictureMemory (benchmark::State& state)
{
    const bool everyPicture = state.range (0) != 0;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    // Room for the largest picture (the editor's backdrop) at 2x, made before measuring.
    juce::Image canvas (juce::Image::ARGB, 2 * 1094, 2 * 700, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        GraphicsResource::setSource ({getKorvoProCatalogue(), getKorvoProSpriteSheets()});
        auto& registry = *GraphicsResource::getInstance();
        const auto keys = everyPicture ? registry.getKeys() : juce::StringArray{"close-button", "filter-slope", "trim"};
        const auto residentBefore = residentBytes();

        for (const auto& key : keys)
            paintOnce (key, canvas, 1.0f);

        const auto after1x = registry.getDecodedBytes();

        for (const auto& key : keys)
            paintOnce (key, canvas, 2.0f);

        state.counters["pictures"] = (double)keys.size();
        state.counters["decoded1xMB"] = megabytes (after1x);
        state.counters["decoded2xMB"] = megabytes (registry.getDecodedBytes() - after1x);
        state.counters["decodedMB"] = megabytes (registry.getDecodedBytes());
        state.counters["packedMB"] = megabytes (registry.getPackedBytes());
        state.counters["heldPackedMB"] = megabytes (registry.getHeldPackedBytes());
        state.counters["residentGrowthMB"] = megabytes (residentBytes() - residentBefore);
        GraphicsResource::setSource ({});
    }
}

const bool everyPictureRequested = std::getenv ("KORVO_BENCH_ALL_PICTURES") != nullptr;
} // namespace

BENCHMARK (pictureMemory)->Arg (everyPictureRequested ? 1 : 0)->Iterations (1)->Unit (benchmark::kMillisecond);

namespace
{
/** A cache miss of the largest packed frame (Korvo Pro's saturation fader at 2x, 300 x 500): every
    frame asked for in turn, more frames than the sheet keeps decoded, so each one is unpacked. Reports
    the mean and the longest single miss. */
void pictureMiss (benchmark::State& state)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    GraphicsResource::setSource ({getKorvoProCatalogue(), getKorvoProSpriteSheets()});
    auto* sheet = GraphicsResource::getInstance()->getSpriteSheet (1, "pro-sat-slider");
    double longestUs = 0.0, firstPassLongestUs = 0.0, totalUs = 0.0;
    int misses = 0, frame = 0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (&sheet->getFrame (frame % sheet->columns, (frame / sheet->columns) % sheet->rows));
        const auto us = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
        longestUs = std::max (longestUs, us);
        if (frame < sheet->columns * sheet->rows)
            firstPassLongestUs = std::max (firstPassLongestUs, us);
        totalUs += us;
        ++misses;
        ++frame;
    }

    state.counters["frameWidth"] = sheet->frameWidth;
    state.counters["frameHeight"] = sheet->frameHeight;
    state.counters["meanMissUs"] = misses > 0 ? totalUs / misses : 0.0;
    state.counters["longestMissUs"] = longestUs;
    state.counters["firstPassLongestMissUs"] = firstPassLongestUs;
    state.counters["packedInPlace"] = sheet->isPackedInPlace() ? 1.0 : 0.0;
    GraphicsResource::setSource ({});
}
} // namespace

BENCHMARK (pictureMiss)->Unit (benchmark::kMicrosecond);
