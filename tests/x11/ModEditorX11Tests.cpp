// Korvo Mod's editor in a real window on a private X server, at 1x and 2x, used through the
// server's own pointer (XTest): hovering and dragging a knob keeps its look's column while it turns
// its parameter and shows its tooltip, and a click on a mode selector shows that selector's tooltip
// and brings the chosen mode's icon to the panel and its waves to the display. The window's pixels
// are kept for a person to look at.

#include "products/mod/ModEditorScene.h"
#include "ui/UiTestSupport.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

namespace mod_editor_x11_tests
{

using namespace testing_support;

namespace
{
/** Korvo Mod's host editor in a window at a desktop scale; at 2x the screen (1280 x 1024) holds the
    editor's left part, knobs and mode panel included. */
struct ModEditorWindow
{
    explicit ModEditorWindow (float scaleToUse) : scale (scaleToUse)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
        window = std::make_unique<TestWindow> (*scene.host, scene.host->getBounds(), false);
    }

    ~ModEditorWindow()
    {
        window.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    /** A point of a component's coordinates in the server's pixels. */
    juce::Point<int> onScreen (juce::Component& component, juce::Point<float> point) const
    {
        return (component.localPointToGlobal (point) * scale).roundToInt();
    }

    juce::Point<int> centreOf (juce::Component& component) const
    {
        return onScreen (component, component.getLocalBounds().getCentre().toFloat());
    }

    Tooltip& tooltipNamed (const juce::String& image)
    {
        for (auto* tooltip : scene.editor().tooltips)
            if (tooltip->imageResourceName == image)
                return *tooltip;
        ADD_FAILURE() << "no tooltip " << image;
        return *scene.editor().tooltips.getFirst();
    }

    float scale;
    ModEditorScene<> scene;
    std::unique_ptr<TestWindow> window;
};
} // namespace

TEST (ModEditorX11, theRealPointerTurnsAKnobWithoutChangingItsColumnAndPicksAModeAtBothScales)
{
    for (const auto scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE ("at " + juce::String (scale) + "x");
        ModEditorWindow mod (scale);
        auto& editor = mod.scene.editor();
        auto& processor = *mod.scene.processor;
        editor.tooltipToggleButton.setToggleState (true, juce::sendNotificationSync);

        // Over the Mod knob: its tooltip, and still the normal column.
        auto& knob = editor.modKnob;
        moveWithXTest (mod.centreOf (knob));
        EXPECT_TRUE (pumpUntilX ([&] { return isUnderPointer (knob); }, "the pointer over the Mod knob"));
        EXPECT_TRUE (
            pumpUntilX ([&] { return mod.tooltipNamed ("ind-tooltip-mod-amount").isVisible(); }, "the Mod tooltip"));
        EXPECT_EQ (knob.spriteColumn, 0) << "hovered";

        // Pressed and dragged upwards: Mod rises, the column stays.
        auto& amount = *processor.sfxModule.paramMod;
        const auto before = amount.get();
        buttonWithXTest (true);
        EXPECT_TRUE (pumpUntilX (
            [&] { return juce::Desktop::getInstance().getMainMouseSource().isDragging() || knob.isMouseButtonDown(); },
            "the press"));
        EXPECT_EQ (knob.spriteColumn, 0) << "pressed";
        constexpr int steps = 6;
        for (int step = 1; step <= steps; ++step)
            moveWithXTest (mod.onScreen (knob, knob.getLocalBounds().getCentre().toFloat().translated (
                                                   0.0f, -60.0f * (float)step / (float)steps)));
        EXPECT_TRUE (pumpUntilX ([&] { return amount.get() > before; }, "Mod to follow the drag"));
        EXPECT_EQ (knob.spriteColumn, 0) << "dragged";
        buttonWithXTest (false);
        EXPECT_TRUE (pumpUntilX ([&] { return !juce::Desktop::getInstance().getMainMouseSource().isDragging(); },
                                 "the release"));
        EXPECT_EQ (knob.spriteColumn, 0) << "released";

        // The last selector: its tooltip, then a click picks "Retro" and its waves fade in.
        auto& selector = *editor.moduleDisplay->modeSelectors[4];
        moveWithXTest (mod.centreOf (selector));
        EXPECT_TRUE (
            pumpUntilX ([&] { return mod.tooltipNamed ("tooltip-mod-mode-select").isVisible(); }, "the mode tooltip"));
        const auto wavesBefore = editor.modOscilloscope.getWaves().size();
        clickWithXTest (mod.centreOf (selector));
        EXPECT_TRUE (pumpUntilX ([&] { return processor.modeManager->modeParameter->getIndex() == 4; },
                                 "the mode to follow the click"));
        EXPECT_TRUE (pumpUntilX (
            [&]
            {
                processor.deliverAudioThreadSignals();
                return editor.modOscilloscope.getWaves().size() > wavesBefore;
            },
            "the new mode's waves"));

        // The panel slides the new mode's icon in and the old one out.
        auto& icons = editor.moduleDisplay->modeIcons;
        EXPECT_TRUE (pumpUntilX ([&] { return icons[4]->getAlpha() == 1.0f && icons[0]->getAlpha() == 0.0f; },
                                 "the Retro icon in place of J Chorus's"));

        // Kept once the window shows Mod's new position and the old mode's label has faded out.
        EXPECT_TRUE (
            pumpUntilX ([] { return !juce::Desktop::getInstance().getAnimator().isAnimating(); }, "the panel at rest"));
        mod.scene.tick();
        paintPendingNow (mod.window->peer());
        const auto shown =
            (mod.scene.host->getLocalBounds().toFloat() * scale).toNearestInt().getIntersection ({0, 0, 1280, 1024});
        const auto pixels = windowPixels (mod.window->peer(), shown);
        ASSERT_TRUE (pixels.isValid());
        keepSnapshot (pixels, "x11-mod-editor-" + juce::String ((int)scale) + "x");
    }
}

} // namespace mod_editor_x11_tests
