// Korvo Max's editor in a real window on a private X server, at 1x and 2x, used through the
// server's own pointer (XTest): a press on the Multi fader beside its thumb shows the value and
// moves nothing, a drag of the thumb moves it, a drag on a band read-out changes that band, and a
// click on a character button chooses that character. The window's pixels are kept for a person to
// look at.

#include "products/max/MaxEditorScene.h"
#include "ui/UiTestSupport.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace max_editor_x11_tests
{

using namespace testing_support;

namespace
{
/** Korvo Max's host editor in a window at a desktop scale, its left edge this far left of the
    screen's (in the editor's units): at 2x the server's screen (1280 x 1024) holds only part of
    the editor. */
struct MaxEditorWindow
{
    MaxEditorWindow (float scaleToUse, int leftOffScreen) : scale (scaleToUse), hidden (leftOffScreen)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
        window = std::make_unique<TestWindow> (
            *scene.host, juce::Rectangle<int> (-hidden, 0, scene.host->getWidth(), scene.host->getHeight()), false);
    }

    ~MaxEditorWindow()
    {
        window.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    /** A point of a component's coordinates in the server's pixels. */
    juce::Point<int> onScreen (juce::Component& component, juce::Point<float> point) const
    {
        return (component.localPointToGlobal (point) * scale).roundToInt();
    }

    /** Presses on a point of a component and waits until the window has seen the press. */
    void press (juce::Component& component, juce::Point<float> at)
    {
        moveWithXTest (onScreen (component, at));
        EXPECT_TRUE (pumpUntilX ([&] { return isUnderPointer (component); }, "the pointer over the control"));
        buttonWithXTest (true);
        EXPECT_TRUE (
            pumpUntilX ([] { return juce::Desktop::getInstance().getMainMouseSource().isDragging(); }, "the press"));
    }

    /** Moves the held pointer by an offset in the editor's units in steps, and lets go, waiting until
        the window has seen the release. */
    void dragBy (juce::Component& component, juce::Point<float> from, juce::Point<float> offset)
    {
        constexpr int steps = 6;
        for (int step = 1; step <= steps; ++step)
            moveWithXTest (onScreen (component, from + offset * ((float)step / (float)steps)));
        buttonWithXTest (false);
        EXPECT_TRUE (
            pumpUntilX ([] { return !juce::Desktop::getInstance().getMainMouseSource().isDragging(); }, "the release"));
    }

    /** The mean and the highest brightness of what the server shows of a component's area. */
    std::pair<float, float> brightnessOf (juce::Component& component, juce::Rectangle<float> area)
    {
        const auto pixelsArea = (scene.host->getLocalArea (&component, area) * scale).getSmallestIntegerContainer();
        const auto pixels = windowPixels (window->peer(), pixelsArea);
        float sum = 0.0f, highest = 0.0f;
        for (int y = 0; y < pixels.getHeight(); ++y)
            for (int x = 0; x < pixels.getWidth(); ++x)
            {
                const auto brightness = pixels.getPixelAt (x, y).getBrightness();
                sum += brightness;
                highest = std::max (highest, brightness);
            }
        return {sum / (float)juce::jmax (1, pixels.getWidth() * pixels.getHeight()), highest};
    }

    /** Repaints and waits until the server shows what the condition looks for. */
    bool shows (const std::function<bool()>& condition, const juce::String& what)
    {
        scene.tick();
        return pumpUntilX (
            [&]
            {
                paintPendingNow (window->peer());
                return condition();
            },
            what);
    }

    /** What the server shows of the window's part on its screen. */
    juce::Image visiblePixels() const
    {
        const auto bounds = (scene.host->getLocalBounds().toFloat() * scale).toNearestInt();
        return windowPixels (window->peer(), bounds.withLeft (juce::roundToInt ((float)hidden * scale)));
    }

    float scale;
    int hidden;
    MaxEditorScene<> scene;
    std::unique_ptr<TestWindow> window;
};
} // namespace

TEST (MaxEditorX11, theRealPointerShowsTheFadersValueBesideItsThumbAndDragsTheThumbAtBothScales)
{
    for (const auto scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE ("at " + juce::String (scale) + "x");
        MaxEditorWindow max (scale, 0);
        auto& fader = max.scene.editor().multiSlider;
        auto& multi = *max.scene.processor->maxModule.paramMulti;

        // Above the thumb, which rests at the bottom at 0.
        const juce::Point<float> beside (50.0f, 60.0f);
        ASSERT_FALSE (fader.getThumbBounds().contains (beside));
        max.press (fader, beside);
        EXPECT_TRUE (pumpUntilX ([&] { return fader.valueEditor->isVisible(); }, "the value bubble"));
        max.dragBy (fader, beside, {0.0f, -40.0f});
        EXPECT_EQ (multi.get(), 0.0f) << "a press beside the thumb moves nothing";

        const auto thumb = fader.getThumbBounds().getCentre();
        max.press (fader, thumb);
        max.dragBy (fader, thumb, {0.0f, -80.0f});
        // 80 px up a 163 px rail.
        EXPECT_TRUE (
            pumpUntilX ([&] { return std::abs (multi.get() - 80.0f / 163.0f) < 0.02f; }, "Multi to follow the thumb"));

        // Kept once the window shows the thumb where the value put it: the bright line across its
        // middle, where the rail was dark.
        const auto thumbNow = fader.getThumbBounds().withSizeKeepingCentre (7.0f, 7.0f);
        EXPECT_TRUE (max.shows ([&] { return max.brightnessOf (fader, thumbNow).second > 0.8f; }, "the thumb moved"));
        const auto pixels = max.visiblePixels();
        ASSERT_TRUE (pixels.isValid());
        keepSnapshot (pixels, "x11-max-editor-faders-" + juce::String ((int)scale) + "x");
    }
}

TEST (MaxEditorX11, theRealPointerDragsABandReadOutAndChoosesACharacterAtBothScales)
{
    for (const auto scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE ("at " + juce::String (scale) + "x");
        // At 2x the window starts 300 units left of the screen, so the read-outs and buttons are on it.
        MaxEditorWindow max (scale, scale > 1.0f ? 300 : 0);
        auto& editor = max.scene.editor();
        auto& module = max.scene.processor->maxModule;
        auto& undo = *editor.undoManagerReference.getUndoManager();

        // The mid amount starts at 100 %: down lowers it, and only it.
        auto& readOut = editor.midAmountValue;
        const auto centre = readOut.getLocalBounds().getCentre().toFloat();
        max.press (readOut, centre);
        max.dragBy (readOut, centre, {0.0f, 40.0f});
        EXPECT_TRUE (pumpUntilX ([&] { return module.paramMidAmount->get() < 1.0f; }, "the mid amount to fall"));
        EXPECT_EQ (module.paramLowAmount->get(), 1.0f);
        EXPECT_EQ (module.paramHighAmount->get(), 1.0f);
        EXPECT_EQ (undo.getUndoDescription(), "Slider change Mid Amount");

        auto& hard = editor.maxCharacterButton[2];
        clickWithXTest (max.onScreen (hard, hard.getLocalBounds().getCentre().toFloat()));
        EXPECT_TRUE (pumpUntilX ([&] { return module.paramMaxCharacter->getIndex() == 2; }, "Hard"));
        EXPECT_EQ (undo.getUndoDescription(), "Button change Maximize Character");

        // Kept once the window shows Hard chosen: the buttons follow on the shared tick, and the
        // chosen one is drawn lighter than the others.
        auto& off = editor.maxCharacterButton[0];
        EXPECT_TRUE (max.shows (
            [&]
            {
                const auto area = hard.getLocalBounds().toFloat();
                return max.brightnessOf (hard, area).first > max.brightnessOf (off, area).first + 0.03f;
            },
            "Hard drawn chosen"));
        EXPECT_TRUE (hard.getToggleState());
        EXPECT_FALSE (off.getToggleState());
        const auto pixels = max.visiblePixels();
        ASSERT_TRUE (pixels.isValid());
        keepSnapshot (pixels, "x11-max-editor-character-" + juce::String ((int)scale) + "x");
    }
}

} // namespace max_editor_x11_tests
