#include "editor/ResizableEditor.h"
#include "products/pro/KorvoProSpriteSheets.h"
#include "products/pro/TelvarPluginEditor.h"

#include "EditorLockProbe.h"
#include "MemoryUse.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// What Korvo Pro's editor costs: opening it (cold, with the pictures decoded afresh, and warm) and
// painting its first frame at 1x or 2x, the resident memory that adds, and the message thread's
// share of each 16 ms frame when the whole editor is drawn again, idle and while audio plays.
// And the audio thread's longest wait on the locks it shares with the editor while the editor is
// drawn whole, over and over. Drawing at 2x decodes about 1.4 GB of pictures, so it is opt-in:
// KORVO_BENCH_EDITOR_2X=1 korvo_bench --benchmark_filter=proEditor

namespace
{
using memory_use::megabytes;
using memory_use::residentBytes;

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

constexpr double framePeriodMs = 16.0;

/** Korvo Pro prepared to play, with its pictures' registry. */
struct Product
{
    Product()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        pro.init();
        pro.prepareToPlay (48000.0, blockSize);
    }

    void play (int blocks)
    {
        for (int block = 0; block < blocks; ++block)
        {
            for (int i = 0; i < blockSize; ++i, phase += 0.0575)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i, 0.5f * (float)std::sin (phase));
            pro.processBlock (buffer, midi);
        }
    }

    static constexpr int blockSize = 512;
    TelvarPluginProcessor pro;
    juce::AudioBuffer<float> buffer{4, blockSize};
    juce::MidiBuffer midi;
    double phase = 0.0;
};

/** Whether the run may draw at the density; a refused one is reported as skipped. */
bool densityAllowed (benchmark::State& state, int density)
{
    if (density == 1 || std::getenv ("KORVO_BENCH_EDITOR_2X") != nullptr)
        return true;
    state.SkipWithError ("2x needs KORVO_BENCH_EDITOR_2X=1");
    return false;
}

/** One frame of the open editor: the meters and the analyser poll, then everything is drawn. */
void drawFrame (ResizableEditor<TelvarPluginEditor>& editor, juce::Image& canvas, int density)
{
    auto& e = editor.getEditor();
    e.saturateMeters.timerCallback();
    e.maxMeters.timerCallback();
    for (auto& meter : e.inputMeter)
        meter.timerCallback();
    for (auto& meter : e.outputMeter)
        meter.timerCallback();
    e.eqFFTDisplayView.timerCallback();
    juce::Graphics g (canvas);
    g.addTransform (juce::AffineTransform::scale ((float)density));
    editor.paintEntireComponent (g, true);
}

/** Opens the editor and paints its first frame; cold: the registry is built afresh first. */
void proEditorOpen (benchmark::State& state)
{
    const bool cold = state.range (0) != 0;
    const int density = (int)state.range (1);
    if (!densityAllowed (state, density))
        return;

    Product product;
    GraphicsResource::setSource ({getKorvoProCatalogue(), getKorvoProSpriteSheets()});
    double openMs = 0.0, paintMs = 0.0, growthMB = 0.0;

    for (auto _ : state)
    {
        if (cold)
        {
            GraphicsResource::setSource ({});
            GraphicsResource::setSource ({getKorvoProCatalogue(), getKorvoProSpriteSheets()});
        }
        const auto residentBefore = residentBytes();
        const auto start = std::chrono::steady_clock::now();
        ResizableEditor<TelvarPluginEditor> editor (product.pro);
        openMs = millisecondsSince (start);
        const auto painted = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (editor.createComponentSnapshot (editor.getLocalBounds(), true, (float)density));
        paintMs = millisecondsSince (painted);
        growthMB = megabytes (residentBytes() - residentBefore);
    }

    state.counters["openMs"] = openMs;
    state.counters["firstPaintMs"] = paintMs;
    state.counters["residentGrowthMB"] = growthMB;
    state.counters["residentMB"] = megabytes (residentBytes());
    GraphicsResource::setSource ({});
}

/** One frame of the open editor at most: its meters and analyser poll, then it is drawn whole (the
    real editor repaints only what changed, so this is the bound of the message thread's share). */
void proEditorFrame (benchmark::State& state)
{
    const bool playing = state.range (0) != 0;
    const int density = (int)state.range (1);
    if (!densityAllowed (state, density))
        return;

    Product product;
    GraphicsResource::setSource ({getKorvoProCatalogue(), getKorvoProSpriteSheets()});
    {
        ResizableEditor<TelvarPluginEditor> editor (product.pro);
        juce::Image canvas (juce::Image::ARGB, 1094 * density, 700 * density, true, juce::SoftwareImageType());
        double frameMs = 0.0;
        int frames = 0;
        drawFrame (editor, canvas, density); // decodes the pictures, which the open benchmark measures

        for (auto _ : state)
        {
            if (playing)
            {
                state.PauseTiming();
                product.play (2); // about one frame's audio at 48 kHz
                state.ResumeTiming();
            }
            const auto start = std::chrono::steady_clock::now();
            drawFrame (editor, canvas, density);
            frameMs += millisecondsSince (start);
            ++frames;
        }

        state.counters["frameMs"] = frames > 0 ? frameMs / frames : 0.0;
        state.counters["messageThreadShare"] = frames > 0 ? frameMs / frames / framePeriodMs : 0.0;
    }
    GraphicsResource::setSource ({});
}
/** How long the audio thread waits for the locks it shares with the editor (EditorLockProbe) while
    the message thread draws the whole editor frame after frame and audio plays on a thread of its
    own. Argument: the density, and 0 for the same run with nothing drawn. */
void proEditorLockWait (benchmark::State& state)
{
    const int density = (int)state.range (0);
    if (!densityAllowed (state, std::max (density, 1)))
        return;

    Product product;
    GraphicsResource::setSource ({getKorvoProCatalogue(), getKorvoProSpriteSheets()});
    {
        ResizableEditor<TelvarPluginEditor> editor (product.pro);
        juce::Image canvas (juce::Image::ARGB, 1094 * std::max (density, 1), 700 * std::max (density, 1), true,
                            juce::SoftwareImageType());
        if (density > 0)
            drawFrame (editor, canvas, density); // decodes the pictures before the measurement

        EditorLockProbe probe (product.pro);
        std::atomic<bool> stop{false};
        long blocks = 0;

        std::thread audio (
            [&]
            {
                while (!stop.load())
                {
                    probe.takeEach();
                    product.play (1);
                    ++blocks;
                }
            });

        for (auto _ : state)
        {
            if (density > 0)
                drawFrame (editor, canvas, density);
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (16));
        }

        stop = true;
        audio.join();
        for (const auto& kind : probe.figures())
        {
            state.counters[kind.name + "Contended"] = (double)kind.contended;
            state.counters[kind.name + "LongestWaitUs"] = kind.longestUs;
            state.counters[kind.name + "MedianWaitUs"] = kind.medianUs;
            state.counters[kind.name + "P99WaitUs"] = kind.p99Us;
        }
        state.counters["blocks"] = (double)blocks;
    }
    GraphicsResource::setSource ({});
}
} // namespace

BENCHMARK (proEditorOpen)->ArgsProduct ({{1, 0}, {1, 2}})->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (proEditorFrame)->ArgsProduct ({{0, 1}, {1, 2}})->Unit (benchmark::kMillisecond);
BENCHMARK (proEditorLockWait)->Arg (0)->Arg (1)->Arg (2)->Iterations (200)->Unit (benchmark::kMillisecond);
