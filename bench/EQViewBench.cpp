#include "editor/EQCurveView.h"
#include "editor/FFTDisplayComponent.h"
#include "products/pro/TelvarPluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace eq_view_bench
{

// The EQ curve's one costly step, rendering the response into its cache (twelve filters at one
// frequency per column, then the filled path at the display's density), for Korvo Pro's 258 x 80
// view and the Tone plug-in's 604 x 120 at 1x and 2x; and how long the message thread holds the
// analyser's lock to copy a frame while audio runs.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
using Clock = std::chrono::steady_clock;

std::unique_ptr<TelvarPluginProcessor> makePro()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    auto pro = std::make_unique<TelvarPluginProcessor>();
    pro->init();
    pro->prepareToPlay (sampleRate, blockSize);
    return pro;
}

/** Args: width, height, scale. Every iteration is one render (a resize marks the cache dirty). */
void eqCurveRender (benchmark::State& state)
{
    const auto width = static_cast<int> (state.range (0));
    const auto height = static_cast<int> (state.range (1));
    const auto scale = static_cast<float> (state.range (2));
    auto pro = makePro();
    EQCurveView curve (pro->toneModule, nullptr);
    curve.setSize (width, height);
    curve.bandSpanX = 0.4f * static_cast<float> (width) / EQCurveView::numBands;

    juce::Image target (juce::Image::ARGB, static_cast<int> (std::ceil (width * scale)),
                        static_cast<int> (std::ceil (height * scale)), true);
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (scale));

    for (auto _ : state)
    {
        curve.resized();
        curve.paint (g);
    }
}

/** The longest and the median time the message thread holds the analyser's lock to copy one
    frame's bands, with another thread playing a sine through Korvo Pro block after block. */
void analyserLockHoldWhileAudioRuns (benchmark::State& state)
{
    auto pro = makePro();
    auto& analyser = *pro->toneModule.eqFFTDisplay;
    analyser.setDisplayGeometry (juce::NormalisableRange<float> (20.0f, 20000.0f), 258.0f, 80.0f);

    std::atomic<bool> running{true};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (4, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            while (running.load())
            {
                buffer.clear();
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto sample = 0.3f * static_cast<float> (std::sin (phase));
                    phase += juce::MathConstants<double>::twoPi * 1000.0 / sampleRate;
                    buffer.setSample (0, i, sample);
                    buffer.setSample (1, i, sample);
                }
                pro->processBlock (buffer, midi);
            }
        });

    kwfx::FFTDisplay::DisplayState copy;
    std::vector<double> holdNs;
    holdNs.reserve (1 << 16);

    for (auto _ : state)
    {
        // Held from the moment the copy has the lock to the moment it lets go: the copy takes the
        // recursive lock again inside, and the band vector has its size from the first copy.
        const juce::ScopedLock lock (analyser.getLock());
        const auto start = Clock::now();
        analyser.copyDisplayState (copy);
        copy.frameCounter = -1; // the next copy copies again
        holdNs.push_back (std::chrono::duration<double, std::nano> (Clock::now() - start).count());
    }

    running = false;
    audio.join();

    std::sort (holdNs.begin(), holdNs.end());
    if (!holdNs.empty())
    {
        state.counters["holdNsMedian"] = holdNs[holdNs.size() / 2];
        state.counters["holdNsMax"] = holdNs.back();
    }
    state.counters["bands"] = static_cast<double> (copy.bands.size());
}
} // namespace

BENCHMARK (eqCurveRender)->Args ({258, 80, 1})->Args ({258, 80, 2})->Args ({604, 120, 1})->Args ({604, 120, 2});
BENCHMARK (analyserLockHoldWhileAudioRuns)->Iterations (20000);

} // namespace eq_view_bench
