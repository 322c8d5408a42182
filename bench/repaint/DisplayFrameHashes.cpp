// Prints a hash of every frame that the wave display, the transient display and bare blurred
// shadows draw, over Korvo Pro's background or a pattern, at 1x, 2x and fractional scales, on clocks
// and seeds of its own: the same lines from two builds mean that a change to how they draw drew
// not one pixel differently. The wave display runs through every Mod mode and several drift
// settings, with preset loads fading sets in and out; the shadows through every radius to 10.
//   korvo_display_frame_hashes > before.txt   (then, after the change: diff before.txt -)
#include "editor/ModOscilloscope.h"
#include "editor/TransientDisplay.h"
#include "modules/ModuleGraphs.h"
#include "products/pro/KorvoProSpriteSheets.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "ui/BlurredShadow.h"

#include <cstdio>

namespace
{
// Folds each pixel's ARGB word into a 64-bit FNV-1a hash in row order, so moving a pixel changes
// the result as well as recolouring it.
juce::uint64 hashOf (const juce::Image& image)
{
    juce::uint64 h = 1469598103934665603ull;
    // The bitmap data supplies only the size; each pixel is read through getPixelAt.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const auto p = image.getPixelAt (x, y).getARGB();
            h = (h ^ p) * 1099511628211ull;
        }
    return h;
}

// Builds an opaque image where every channel is a different function of x and y, wrapped to 8
// bits. For example, at x=1, y=2 the pixel is red 13, green 5^22=19 and blue 27. Shadows drawn
// over it therefore blend with varied colours rather than a flat fill.
juce::Image patterned (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) (x * 7 + y * 3), (juce::uint8) (x * 5 ^ y * 11),
                                            (juce::uint8) (x + y * 13), (juce::uint8)255));
    return image;
}

// Parent for the wave display that paints the product's background image stretched over its whole
// bounds.
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.drawImage (GraphicsResource::getInstance()->getImage (g, "pro-background"), getLocalBounds().toFloat());
    }
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The sprite source must be set before anything paints, and it is cleared again only after the
    // last frame.
    GraphicsResource::setSource ({getKorvoProCatalogue(), getKorvoProSpriteSheets()});
    int frames = 0;
    {
        // Scoped so that the processor and the displays that reference its nodes are destroyed
        // before the shadow section runs.
        auto pro = std::make_unique<TelvarPluginProcessor>();
        pro->init();
        pro->prepareToPlay (48000.0, 512);
        auto& state = *pro->getParameterState();
        auto& node = *pro->sfxModule.modOscilloscopeParameters;

        for (const auto scale : {1.0f, 2.0f, 1.5f, 1.25f})
            for (int mode = 0; mode < 5; ++mode)
                for (const auto drift : {0.0f, 0.3f, 0.7f, 1.0f})
                {
                    // Mode runs from 0 to 4 and is mapped into the parameter's normalised range
                    // before being set.
                    auto* modeParameter = pro->getModeManager (3).modeParameter;
                    modeParameter->setValueNotifyingHost (modeParameter->convertTo0to1 ((float)mode));
                    state.getParameter ("paramDrift")->setValueNotifyingHost (drift);
                    state.getParameter ("paramAnalog")->setValueNotifyingHost (1.0f - drift);
                    // Gives the message loop five short turns, so any updates posted by these
                    // parameter changes are handled before the display is built.
                    for (int i = 0; i < 5; ++i)
                        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

                    Backdrop editor;
                    editor.setSize (1094, 700);
                    // The display reads time only from this counter. Ticks advance by 16, 17, 18,
                    // 16… per frame, so the hashes never depend on the wall clock.
                    juce::int64 ticks = 1000000;
                    ModOscilloscope display (node, 42);
                    display.setClock ([&] { return ticks; }, 1000);
                    editor.addAndMakeVisible (display);
                    // Even modes use the small bounds and odd modes the large ones, so both sizes
                    // are exercised.
                    display.setBounds (mode % 2 == 0 ? juce::Rectangle<int> (739, 246, 144, 66)
                                                     : juce::Rectangle<int> (560, 117, 300, 136));
                    display.setBackgroundImageName ("pro-background");
                    for (int f = 0; f < 40; ++f)
                    {
                        ticks += 16 + (f % 3);
                        // Loading an empty preset at frames 10, 14 and 25 starts the fades the
                        // hashes must cover.
                        if (f == 10 || f == 14 || f == 25)
                        {
                            const auto empty = juce::parseXML ("<Processor name=\"modOscilloscopeParameters\"/>");
                            node.loadPresetXml (empty.get(), {});
                        }
                        // Snapshots the parent over the display's area, so the background beneath
                        // the display is part of every frame.
                        const auto image = editor.createComponentSnapshot (display.getBounds(), true, scale);
                        std::printf ("wave s%.2f m%d d%.1f f%d %016llx\n", (double)scale, mode, (double)drift, f,
                                     (unsigned long long)hashOf (image));
                        ++frames;
                    }
                }

        auto& root = pro->getRootGraph();
        auto& shaper = *ModuleGraphs::findNodeOfKind<kwfx::TransientShaper> (root, "transientShaper");
        auto& parameters = *ModuleGraphs::findNodeOfKind<TransientDisplayParameters> (root, "transientDisplayParams");
        for (const auto scale : {1.0f, 2.0f, 1.5f})
            for (const auto width : {60, 354})
            {
                TransientDisplay display (shaper, parameters);
                display.setSize (width, width == 60 ? 24 : 86);
                // The sweep covers the envelope's time axis at 48 kHz in steps of 768 samples. For
                // example, an envTime of 0.1 gives 4800 samples and 7 frames.
                const auto axisSamples = static_cast<std::int64_t> (parameters.envTime->get() * 48000.0f);
                for (std::int64_t count = 0; count < axisSamples; count += 768)
                {
                    // Drives the display's position directly, with no audio processing.
                    shaper.samplesSinceTrigger = count;
                    const auto image = display.createComponentSnapshot (display.getLocalBounds(), true, scale);
                    std::printf ("transient s%.2f w%d c%lld %016llx\n", (double)scale, width, (long long)count,
                                 (unsigned long long)hashOf (image));
                    ++frames;
                }
            }
    }

    // Bare shadows: waves and discs, every radius, faint to full, at several scales, frame after
    // frame into one image.
    for (const auto scale : {1.0f, 2.0f, 1.5f, 1.25f, 3.0f})
        for (int radius = 0; radius <= 10; radius += 1)
            for (const auto opacity : {0.03f, 0.2f, 0.55f, 1.0f})
            {
                // Side length in image pixels. For example, scale 1.25 gives 150 and scale 1.5
                // gives 180.
                const auto pixels = juce::roundToInt (120.0f * scale);
                // A fresh pattern for each combination; its six frames then accumulate on this one
                // image.
                auto image = patterned (pixels, pixels);
                BlurredShadow shadow;
                shadow.setColour (juce::Colour (0xffccdff6));
                shadow.setRadius (radius);
                for (int f = 0; f < 6; ++f)
                {
                    // Odd frames draw at 60 % of the opacity. For example, 0.55 becomes 0.33.
                    shadow.setOpacity (opacity * (f % 2 == 0 ? 1.0f : 0.6f));
                    juce::Path wave;
                    for (int x = 0; x < 120; ++x)
                    {
                        // Amplitude grows as 10 + 8f, so at f = 4 the wave spans y 18 to 102
                        // inside the 120-unit square.
                        const auto y = 60.0f + (10.0f + 8.0f * f) * std::sin (0.05f * (float)x + 0.7f * (float)f);
                        x == 0 ? wave.startNewSubPath (0.0f, y) : wave.lineTo ((float)x, y);
                    }
                    // Each frame gets a new Graphics on the same image. The transform maps the 120
                    // logical units onto the scaled pixel size.
                    juce::Graphics g (image);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    // Frames 0 to 4 stroke the wave at widths from 0.5 to 3.3, and frame 5 fills a
                    // disc instead.
                    if (f == 5)
                    {
                        juce::Path disc;
                        // The disc moves right by 3.3 per radius step, reaching x = 63 at radius
                        // 10.
                        disc.addEllipse (30.0f + 3.3f * (float)radius, 40.0f, 17.0f, 17.0f);
                        shadow.render (g, disc);
                    }
                    else
                        shadow.render (g, wave, juce::PathStrokeType (0.5f + 0.7f * (float)f));
                    std::printf ("shadow s%.2f r%d o%.2f f%d %016llx\n", (double)scale, radius, (double)opacity, f,
                                 (unsigned long long)hashOf (image));
                    ++frames;
                }
            }
    // The count goes to stderr so that stdout holds only hash lines for the diff.
    std::fprintf (stderr, "%d frames\n", frames);
    GraphicsResource::setSource ({});
    return 0;
}
