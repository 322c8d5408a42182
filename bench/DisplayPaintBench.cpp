#include "editor/ModOscilloscope.h"
#include "editor/TransientDisplay.h"
#include "modules/ModuleGraphs.h"
#include "products/pro/KorvoProSpriteSheets.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "ui/BlurredShadow.h"

#include <benchmark/benchmark.h>

#include <memory>

// What one frame of the wave and transient displays costs the message thread, at 1x and 2x: each
// iteration paints one frame 16 ms after the previous one into an image of the display's size, as
// the window would. The frame budget of the whole editor is 16 ms.

namespace
{
constexpr juce::int64 ticksPerSecond = 1000;
constexpr int frameTicks = 16;

/** Korvo Pro with its pictures, playing nothing, the Mod module's waves raised by its drift control. */
struct Pro
{
    Pro()
    {
        GraphicsResource::setSource ({getKorvoProCatalogue(), getKorvoProSpriteSheets()});
        pro->init();
        pro->prepareToPlay (48000.0, 512);
        pro->getParameterState()->getParameter ("paramDrift")->setValueNotifyingHost (0.7f);
        pro->getParameterState()->getParameter ("paramTransient")->setValueNotifyingHost (0.9f);
    }

    ~Pro() { GraphicsResource::setSource ({}); }

    const juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<TelvarPluginProcessor> pro = std::make_unique<TelvarPluginProcessor>();
};

struct Frame
{
    Frame (juce::Component& c, float scale)
        : image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (c.getWidth()) * scale),
                 juce::roundToInt (static_cast<float> (c.getHeight()) * scale), true, juce::SoftwareImageType()),
          g (image)
    {
        g.addTransform (juce::AffineTransform::scale (scale));
    }

    juce::Image image;
    juce::Graphics g;
};

/** Wave display in Korvo Pro's editor; argument 0: the pixel scale, 1: whether fading sets are at
    the cap (the frames that rebuild that state are not timed). */
void waveDisplayFrame (benchmark::State& state)
{
    Pro pro;
    const auto scale = static_cast<float> (state.range (0));
    const auto atCap = state.range (1) != 0;
    auto& node = *pro.pro->sfxModule.modOscilloscopeParameters;

    juce::Component editor;
    editor.setSize (1094, 700);
    juce::int64 ticks = 1000000;
    ModOscilloscope display (node, 1);
    display.setClock ([&] { return ticks; }, ticksPerSecond);
    display.setBounds (739, 246, 144, 66);
    editor.addAndMakeVisible (display);
    display.setBackgroundImageName ("pro-background");
    Frame frame (display, scale);

    const auto paint = [&] (int ticksLater)
    {
        ticks += ticksLater;
        display.paint (frame.g);
    };

    // Each set is replaced halfway into its fade-in, so that it fades out as long as all later
    // ones together: four sets fading behind the newest.
    const auto fillToCap = [&]
    {
        node.fadeTime->setValueNotifyingHost (1.0f);
        const auto empty = juce::parseXML ("<Processor name=\"modOscilloscopeParameters\"/>");
        for (const auto framesAfter : {32, 16, 8, 4, 2})
        {
            node.loadPresetXml (empty.get(), {});
            for (int i = 0; i < framesAfter; ++i)
                paint (1000 / 16);
        }
    };

    paint (0);
    for (auto _ : state)
    {
        if (atCap &&
            display.getWaves().size() < ModOscilloscopeParameters::numWaves * (1 + ModOscilloscope::maxFadingSets))
        {
            state.PauseTiming();
            fillToCap();
            state.ResumeTiming();
        }

        paint (frameTicks);
        benchmark::DoNotOptimize (frame.image.getPixelData());
    }

    state.counters["waves"] = static_cast<double> (display.getWaves().size());
}

/** Transient display with its marker running; arguments: the pixel scale and the display's width
    (60: Korvo Pro's, 354: the transient plug-in's). */
void transientDisplayFrame (benchmark::State& state)
{
    Pro pro;
    const auto scale = static_cast<float> (state.range (0));
    auto& root = pro.pro->getRootGraph();
    auto& shaper = *ModuleGraphs::findNodeOfKind<kwfx::TransientShaper> (root, "transientShaper");
    auto& parameters = *ModuleGraphs::findNodeOfKind<TransientDisplayParameters> (root, "transientDisplayParams");

    TransientDisplay display (shaper, parameters);
    const auto width = static_cast<int> (state.range (1));
    display.setSize (width, width == 60 ? 24 : 86);
    Frame frame (display, scale);

    // The marker moves every frame: 16 ms of samples, around the time axis.
    const auto axisSamples = static_cast<std::int64_t> (parameters.envTime->get() * 48000.0f);
    std::int64_t count = 0;
    for (auto _ : state)
    {
        count = (count + 768) % axisSamples;
        shaper.samplesSinceTrigger = count;
        display.paint (frame.g);
        benchmark::DoNotOptimize (frame.image.getPixelData());
    }
}

/** One blur of a wave's stroke across the Mod plug-in's display, radius 4, at a scale. */
void blurWaveStroke (benchmark::State& state)
{
    const auto scale = static_cast<float> (state.range (0));
    juce::Image image (juce::Image::ARGB, juce::roundToInt (300 * scale), juce::roundToInt (136 * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    BlurredShadow shadow;
    shadow.setColour (juce::Colour (0xffccdff6));
    shadow.setRadius (4);
    float shift = 0.0f;
    juce::Path wave;
    for (auto _ : state)
    {
        // A new path each time, as a moving wave gives.
        shift += 0.01f;
        wave.clear();
        for (int x = 0; x < 300; ++x)
        {
            const auto y = 68.0f + 34.0f * std::sin (0.02f * static_cast<float> (x) + shift);
            x == 0 ? wave.startNewSubPath (0.0f, y) : wave.lineTo (static_cast<float> (x), y);
        }
        shadow.render (g, wave, juce::PathStrokeType (2.0f));
    }
}
} // namespace

BENCHMARK (waveDisplayFrame)->ArgsProduct ({{1, 2}, {0, 1}})->Unit (benchmark::kMillisecond);
BENCHMARK (transientDisplayFrame)->ArgsProduct ({{1, 2}, {60, 354}})->Unit (benchmark::kMillisecond);
BENCHMARK (blurWaveStroke)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
