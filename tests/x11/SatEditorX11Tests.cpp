// Korvo Sat's editor in a real window on a private X server, at 1x and 2x, used through the server's
// own pointer (XTest): hovering and pressing a fader never changes its column, a press beside a
// thumb shows the value bubble and moves nothing, and a drag of the thumb moves its parameter. The
// window's pixels are kept for a person to look at.

#include "products/sat/SatEditorScene.h"
#include "ui/UiTestSupport.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace sat_editor_x11_tests
{

using namespace testing_support;

namespace
{
/** The server's screen width: at 2x it holds only part of the 1800-px editor. */
constexpr int screenWidth = 1280;

/** Korvo Sat's host editor in a window at a desktop scale, shifted left by some of its width so the
    part a case uses is on the screen. */
struct SatEditorWindow
{
    SatEditorWindow (float scaleToUse, int shiftedLeftBy) : scale (scaleToUse), shift (shiftedLeftBy)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
        window = std::make_unique<TestWindow> (
            *scene.host, juce::Rectangle<int> (-shift, 0, scene.host->getWidth(), scene.host->getHeight()), false);
    }

    ~SatEditorWindow()
    {
        window.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    /** A point of a component's coordinates in the server's pixels. */
    juce::Point<int> onScreen (juce::Component& component, juce::Point<float> point) const
    {
        return (component.localPointToGlobal (point) * scale).roundToInt();
    }

    /** The part of the window on the server's screen, in its own pixels. */
    juce::Rectangle<int> visiblePixels() const
    {
        const auto all = (scene.host->getLocalBounds().toFloat() * scale).toNearestInt();
        const int left = juce::roundToInt ((float)shift * scale);
        return all.withLeft (left).withWidth (std::min (all.getWidth() - left, screenWidth));
    }

    float scale;
    int shift;
    SatEditorScene<> scene;
    std::unique_ptr<TestWindow> window;
};

enum Fader
{
    saturation,
    character
};

SpriteVerticalSlider& faderOf (SaturateEditor& editor, Fader fader)
{
    return fader == saturation ? editor.saturationSlider : editor.satCharacterSlider;
}
} // namespace

TEST (SatEditorX11, theRealPointerDragsEachThumbWhileAPressBesideItOnlyShowsTheBubbleAtBothScales)
{
    struct Case
    {
        float scale;
        int shiftedLeftBy;
        std::vector<Fader> faders;
    };
    // At 2x the screen holds one fader at a time.
    const Case cases[] = {
        {1.0f, 0, {saturation, character}},
        {2.0f, 0, {saturation}},
        {2.0f, 200, {character}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("at " + juce::String (c.scale) + "x, shifted by " + juce::String (c.shiftedLeftBy));
        SatEditorWindow sat (c.scale, c.shiftedLeftBy);
        auto& editor = sat.scene.editor();

        for (const auto which : c.faders)
        {
            auto& fader = faderOf (editor, which);
            auto& parameter = *fader.getControlParameter();
            SCOPED_TRACE (fader.getName());
            SatEditorScene<>::set (parameter, 0.5f);
            sat.scene.tick();

            const auto thumb = fader.getThumbBounds();
            const auto beside =
                juce::Point<float> (thumb.getCentreX(), thumb.getBottom() + (float)fader.getHeight() / 5.0f);
            ASSERT_FALSE (thumb.contains (beside));
            ASSERT_TRUE (fader.getLocalBounds().toFloat().contains (beside));

            moveWithXTest (sat.onScreen (fader, thumb.getCentre()));
            EXPECT_TRUE (pumpUntilX ([&] { return isUnderPointer (fader); }, "the pointer over the thumb"));
            EXPECT_EQ (fader.spriteColumn, 0) << "hovered";

            // Beside the thumb: the bubble, nothing else.
            const auto before = parameter.getValue();
            moveWithXTest (sat.onScreen (fader, beside));
            buttonWithXTest (true);
            EXPECT_TRUE (pumpUntilX ([&] { return fader.valueEditor->isVisible(); }, "the bubble"));
            EXPECT_EQ (fader.spriteColumn, 0) << "pressed";
            moveWithXTest (sat.onScreen (fader, beside.translated (0.0f, -20.0f)));
            buttonWithXTest (false);
            EXPECT_TRUE (pumpUntilX ([&] { return !juce::Desktop::getInstance().getMainMouseSource().isDragging(); },
                                     "the release"));
            EXPECT_EQ (parameter.getValue(), before) << "a press beside the thumb moves nothing";

            // On the thumb: 20 px up in steps.
            moveWithXTest (sat.onScreen (fader, thumb.getCentre()));
            buttonWithXTest (true);
            constexpr int steps = 5;
            for (int step = 1; step <= steps; ++step)
                moveWithXTest (sat.onScreen (fader, thumb.getCentre().translated (0.0f, -4.0f * (float)step)));
            EXPECT_TRUE (pumpUntilX ([&] { return parameter.getValue() > before; }, "the value to follow the thumb"));
            EXPECT_EQ (fader.spriteColumn, 0) << "dragged";
            buttonWithXTest (false);
            EXPECT_TRUE (pumpUntilX ([&] { return !juce::Desktop::getInstance().getMainMouseSource().isDragging(); },
                                     "the release"));
        }

        sat.scene.tick();
        paintPendingNow (sat.window->peer());
        const auto pixels = windowPixels (sat.window->peer(), sat.visiblePixels());
        ASSERT_TRUE (pixels.isValid());
        keepSnapshot (pixels, "x11-sat-editor-" + juce::String ((int)c.scale) + "x-" + juce::String (c.shiftedLeftBy));
    }
}

} // namespace sat_editor_x11_tests
