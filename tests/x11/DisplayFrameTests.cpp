// The displays in a real window, on their own 16 ms timers: they are painted while something moves
// and not at all while nothing does (a flat wave display, a transient display with no transient
// within its time axis).

#include "editor/ModOscilloscope.h"
#include "editor/TransientDisplay.h"
#include "ui/UiTestSupport.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

namespace display_frame_tests
{

using namespace testing_support;

namespace
{
/** Counts the frames a display's timer runs and the paints the window gives it. */
template <typename Display> struct Counted : Display
{
    using Display::Display;

    void paint (juce::Graphics& g) override
    {
        ++paints;
        Display::paint (g);
    }

    void timerCallback() override
    {
        ++ticks;
        Display::timerCallback();
    }

    int paints = 0, ticks = 0;
};

struct DisplayScene
{
    DisplayScene()
    {
        for (auto& wave : waveParameters.waveParameters)
            wave.amplitude->setValueNotifyingHost (0.0f);

        shaper.sampleRate = 48000.0;
        root.addAndMakeVisible (waves);
        waves.setBounds (10, 10, 144, 66);
        waves.setBackgroundImageName ("pro-background");
        root.addAndMakeVisible (transient);
        transient.setBounds (200, 20, 60, 24);
    }

    /** Runs the timers for more frames, then lets the window paint what they asked for. */
    bool runFrames (int frames)
    {
        const auto wavesUntil = waves.ticks + frames, transientUntil = transient.ticks + frames;
        const auto ran = pumpUntilX ([&] { return waves.ticks >= wavesUntil && transient.ticks >= transientUntil; },
                                     juce::String (frames) + " frames");
        paintPendingNow (*root.getPeer());
        return ran;
    }

    ScopedProGraphics graphics;
    juce::Component root;
    ModOscilloscopeParameters waveParameters;
    kwfx::TransientShaper shaper;
    TransientDisplayParameters transientParameters;
    Counted<ModOscilloscope> waves{waveParameters};
    Counted<TransientDisplay> transient{shaper, transientParameters};
};

TEST (DisplayFrames, displaysArePaintedWhileSomethingMovesAndNotWhileNothingDoes)
{
    DisplayScene scene;
    TestWindow window (scene.root, {100, 100, 300, 100});

    // Shown, then at rest: flat waves, no transient yet.
    ASSERT_TRUE (scene.runFrames (3));
    ASSERT_GT (scene.waves.paints, 0);
    ASSERT_GT (scene.transient.paints, 0);
    const auto wavePaints = scene.waves.paints, transientPaints = scene.transient.paints;
    ASSERT_TRUE (scene.runFrames (20));
    EXPECT_EQ (scene.waves.paints, wavePaints) << "flat waves draw the same picture";
    EXPECT_EQ (scene.transient.paints, transientPaints) << "no transient within the axis";

    // A wave rises and a transient comes: both are painted frame after frame.
    scene.waveParameters.waveParameters[0].amplitude->setValueNotifyingHost (0.5f);
    scene.shaper.samplesSinceTrigger = 0;
    ASSERT_TRUE (pumpUntilX (
        [&] { return scene.waves.paints >= wavePaints + 10 && scene.transient.paints >= transientPaints + 10; },
        "ten paints of each display"));

    // The transient's axis has passed: one more frame clears its marker, then nothing.
    scene.shaper.samplesSinceTrigger = kwfx::TransientShaper::noTransientSeen;
    ASSERT_TRUE (scene.runFrames (2));
    const auto afterMarker = scene.transient.paints, movingWaves = scene.waves.paints;
    ASSERT_TRUE (scene.runFrames (20));
    EXPECT_EQ (scene.transient.paints, afterMarker);
    // (The window may paint two frames' requests at once, so fewer paints than frames.)
    EXPECT_GT (scene.waves.paints, movingWaves) << "the moving waves kept being painted";
}
} // namespace

} // namespace display_frame_tests
