// Korvo Tone's editor in a real window on a private X server, at 1x and 2x, used through the
// server's own pointer (XTest): a click on the analyser button hides the analyser, and on the shared
// filter strip a drag of each thumb moves that filter only. The window's pixels are kept for a
// person to look at.

#include "products/tone/ToneEditorScene.h"
#include "ui/UiTestSupport.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

namespace tone_editor_x11_tests
{

using namespace testing_support;

namespace
{
/** Korvo Tone's host editor in a window at a desktop scale. */
struct ToneEditorWindow
{
    explicit ToneEditorWindow (float scaleToUse) : scale (scaleToUse)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
        window = std::make_unique<TestWindow> (
            *scene.host, juce::Rectangle<int> (0, top(), scene.host->getWidth(), scene.host->getHeight()), false);
    }

    /** The window's top edge: at 2x the server's screen (1280 x 1024) holds only part of the editor,
        so the window starts above it and the lower part, from the analyser button down, is on it. */
    int top() const { return scale > 1.0f ? -visibleFrom : 0; }

    /** The part of the window on the server's screen, in its own pixels. */
    juce::Rectangle<int> visiblePixels() const
    {
        const auto bounds = (scene.host->getLocalBounds().toFloat() * scale).toNearestInt();
        return bounds.withTop (scale > 1.0f ? juce::roundToInt ((float)visibleFrom * scale) : 0);
    }

    static constexpr int visibleFrom = 280;

    ~ToneEditorWindow()
    {
        window.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    /** A point of a component's coordinates in the server's pixels. */
    juce::Point<int> onScreen (juce::Component& component, juce::Point<float> point) const
    {
        return (component.localPointToGlobal (point) * scale).roundToInt();
    }

    /** Presses on a point of a component, moves the pointer by an offset in the editor's units in
        steps, and lets go, waiting until the window has seen the release. */
    void drag (juce::Component& component, juce::Point<float> from, float dx)
    {
        moveWithXTest (onScreen (component, from));
        EXPECT_TRUE (pumpUntilX ([&] { return isUnderPointer (component); }, "the pointer over the thumb"));
        buttonWithXTest (true);
        constexpr int steps = 6;
        for (int step = 1; step <= steps; ++step)
            moveWithXTest (onScreen (component, from.translated (dx * (float)step / (float)steps, 0.0f)));
        buttonWithXTest (false);
        EXPECT_TRUE (pumpUntilX ([&] { return !juce::Desktop::getInstance().getMainMouseSource().isDragging(); },
                                 "the release"));
    }

    float scale;
    ToneEditorScene<> scene;
    std::unique_ptr<TestWindow> window;
};
} // namespace

TEST (ToneEditorX11, theRealPointerTogglesTheAnalyserAndDragsEachFilterThumbAtBothScales)
{
    for (const auto scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE ("at " + juce::String (scale) + "x");
        ToneEditorWindow tone (scale);
        auto& editor = tone.scene.editor();
        auto& lowPass = *tone.scene.processor->toneModule.paramToneLPF;
        auto& highPass = *tone.scene.processor->toneModule.paramToneHPF;

        auto& button = editor.eqFFTDisplayButton;
        clickWithXTest (tone.onScreen (button, button.getLocalBounds().getCentre().toFloat()));
        EXPECT_TRUE (pumpUntilX ([&] { return !editor.eqFFTDisplayComponent.isVisible(); }, "the analyser to hide"));
        EXPECT_FALSE (button.getToggleState());

        // The high-pass thumb, at the strip's left end, 80 px to the right: high-pass only.
        const auto lowBefore = lowPass.get();
        tone.drag (editor.hpfSlider, editor.hpfSlider.getThumbBounds().getCentre(), 80.0f);
        EXPECT_TRUE (pumpUntilX ([&] { return highPass.get() > 20.0f; }, "the high-pass to follow"));
        EXPECT_EQ (lowPass.get(), lowBefore) << "the low-pass stays";

        // The low-pass thumb, at the right end under the high-pass slider, 80 px to the left.
        const auto highBefore = highPass.get();
        tone.drag (editor.lpfSlider, editor.lpfSlider.getThumbBounds().getCentre(), -80.0f);
        EXPECT_TRUE (pumpUntilX ([&] { return lowPass.get() < 20000.0f; }, "the low-pass to follow"));
        EXPECT_EQ (highPass.get(), highBefore) << "the high-pass stays";

        // Kept once the window shows both thumbs where the values put them: the bright line across
        // each thumb's middle.
        tone.scene.tick();
        auto showsThumb = [&] (SpriteLinearSlider& slider)
        {
            const auto centre =
                (tone.scene.host->getLocalPoint (&slider, slider.getThumbBounds().getCentre()) * scale).roundToInt();
            const auto area = juce::Rectangle<int> (centre.x - 3, centre.y - 3, 7, 7);
            const auto pixels = windowPixels (tone.window->peer(), area);
            float brightest = 0.0f;
            for (int y = 0; y < pixels.getHeight(); ++y)
                for (int x = 0; x < pixels.getWidth(); ++x)
                    brightest = std::max (brightest, pixels.getPixelAt (x, y).getBrightness());
            return brightest > 0.8f;
        };
        EXPECT_TRUE (pumpUntilX (
            [&]
            {
                paintPendingNow (tone.window->peer());
                return showsThumb (editor.hpfSlider) && showsThumb (editor.lpfSlider);
            },
            "the window to show both thumbs moved"));
        const auto pixels = windowPixels (tone.window->peer(), tone.visiblePixels());
        ASSERT_TRUE (pixels.isValid());
        keepSnapshot (pixels, "x11-tone-editor-" + juce::String ((int)scale) + "x");
    }
}

} // namespace tone_editor_x11_tests
