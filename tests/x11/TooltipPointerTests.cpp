// Tooltips under the real pointer: the server moves it, the window reports the move, JUCE's dispatch
// sends the entries and exits to the controls and their children, and whether the pointer rests on
// a control (for the tooltip switch) is asked of the server. Fades run on the desktop's animator.
// In the editors, a control's tooltip never lies over the value bubble its press shows, over the
// control's whole travel.

#include "products/mod/ModEditorScene.h"
#include "products/sat/SatEditorScene.h"
#include "ui/Tooltip.h"
#include "ui/UiTestSupport.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace tooltip_pointer_tests
{

using namespace testing_support;

namespace
{
const GraphicsResource::SpriteSheetRow noSheets[] = {{nullptr, {}}};

/** A window with a knob (holding its value field), a button and the one tooltip that explains both. */
struct TooltipScene
{
    TooltipScene()
    {
        root.addAndMakeVisible (knob);
        knob.setBounds (20, 20, 60, 60);
        knob.addAndMakeVisible (valueField);
        valueField.setBounds (10, 40, 40, 15);
        root.addAndMakeVisible (button);
        button.setBounds (120, 20, 60, 30);

        tooltip.setImageResourceName ("tooltip-knob");
        tooltip.setTopLeftPosition (200, 100);
        tooltip.associate (&knob);
        tooltip.associate (&button);
        root.addChildComponent (tooltip);
    }

    // JUCE keeps the last pointer position it was told and re-checks it when a window appears: the
    // pointer leaves each test on a blank spot, so the next window never shows with a control under it.
    ~TooltipScene()
    {
        if (window)
            moveTo (blank);
    }

    /** Shows the window with the pointer on a blank spot of it. */
    bool show()
    {
        window.emplace (root, juce::Rectangle<int> (300, 200) + windowOrigin);
        return moveTo (blank);
    }

    /** Puts the server's pointer on a point of the window and waits until JUCE has it there. */
    bool moveTo (juce::Point<int> inWindow)
    {
        auto* target = root.getComponentAt (inWindow);
        return movePointerTo (
            windowOrigin + inWindow,
            [target] { return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == target; },
            "the pointer to reach " + juce::String (inWindow.toString()));
    }

    bool fading() { return juce::Desktop::getInstance().getAnimator().isAnimating (&tooltip); }

    /** Lets the running fade end and returns where it left the alpha. */
    float finishFade()
    {
        EXPECT_TRUE (pumpUntilX ([this] { return !fading(); }, "the tooltip's fade to end"));
        return tooltip.getAlpha();
    }

    const juce::Point<int> windowOrigin{100, 100};
    const juce::Point<int> blank{250, 20}, onKnob{30, 25}, onValueField{30, 65}, onButton{150, 35};

    ScopedGraphics graphics{{{"tooltip-knob.png", pngBytes (codedSheet (1, 1, 40, 24, 0))},
                             {"tooltip-knob@2x.png", pngBytes (codedSheet (1, 1, 40, 24, 1))}},
                            noSheets};
    juce::Component root, knob, valueField, button;
    Tooltip tooltip;
    std::optional<TestWindow> window;
};
/** The editor's tooltip that explains the control. */
Tooltip* tooltipOf (DulpAudioProcessorEditor& editor, juce::Component& control)
{
    for (auto* tooltip : editor.tooltips)
        for (auto& associated : tooltip->associatedComponents)
            if (associated.getComponent() == &control)
                return tooltip;
    return nullptr;
}

/** With tooltips on (as in a user's first editor), the pointer rests on a control until its tooltip
    has faded in, then presses it and drags: from the press to the release the tooltip must not lie
    over the value bubble the press shows. The editor's window is shifted left by some of its width
    so the control is on the server's screen at 2x. */
template <typename Scene>
void expectNoTooltipOverTheBubbleWhileDragging (float scale, int shiftedLeftBy, DulpSlider& (*controlOf) (Scene&),
                                                juce::Point<float> (*gripOf) (DulpSlider&), const char* what)
{
    SCOPED_TRACE (juce::String (what) + " at " + juce::String (scale) + "x");
    struct DesktopScale
    {
        explicit DesktopScale (float s) { juce::Desktop::getInstance().setGlobalScaleFactor (s); }
        ~DesktopScale() { juce::Desktop::getInstance().setGlobalScaleFactor (1.0f); }
    } desktopScale (scale);
    {
        Scene scene;
        auto& editor = scene.editor();
        editor.tooltipToggleButton.setToggleState (true, juce::sendNotificationSync);
        auto& control = controlOf (scene);
        auto* tooltip = tooltipOf (editor, control);
        ASSERT_NE (tooltip, nullptr);
        ASSERT_TRUE (tooltip->isEnabled()) << "tooltips are on";
        ASSERT_NE (control.valueEditor, nullptr);
        auto& bubble = *control.valueEditor;

        TestWindow window (*scene.host,
                           juce::Rectangle<int> (-shiftedLeftBy, 0, scene.host->getWidth(), scene.host->getHeight()),
                           false);
        const auto onScreen = [&] (juce::Point<float> point)
        { return (control.localPointToGlobal (point) * scale).roundToInt(); };
        const auto over = [&]
        {
            return tooltip->isVisible() && tooltip->getAlpha() > 0.0f && bubble.isVisible() &&
                   tooltip->getBounds().intersects (bubble.getBounds());
        };

        const auto grip = gripOf (control);
        moveWithXTest (onScreen (grip));
        ASSERT_TRUE (pumpUntilX ([&] { return isUnderPointer (control); }, "the pointer over the control"));
        ASSERT_TRUE (pumpUntilX (
            [&] {
                return tooltip->getAlpha() == 1.0f && !juce::Desktop::getInstance().getAnimator().isAnimating (tooltip);
            },
            "the tooltip to show"));

        buttonWithXTest (true);
        ASSERT_TRUE (pumpUntilX ([&] { return bubble.isVisible(); }, "the bubble"));
        EXPECT_FALSE (over()) << "pressed: the tooltip lies over the bubble";
        // The whole travel: up past the top end, then down past the bottom end.
        const auto travel = (float)control.getHeight() + 40.0f;
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto screen = displays.logicalToPhysical (displays.getPrimaryDisplay()->totalArea).reduced (1);
        constexpr int steps = 12;
        for (int step = 1; step <= 3 * steps; ++step)
        {
            const auto up = (float)juce::jmin (step, steps);
            const auto down = (float)juce::jmax (0, step - steps);
            const auto to = grip.translated (0.0f, travel * (2.0f * down - up) / (float)steps);
            // The server keeps its pointer on the screen.
            const auto target = screen.getConstrainedPoint (onScreen (to));
            moveWithXTest (target);
            const auto arrived = pumpUntilX (
                [&]
                {
                    return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().getDistanceFrom (
                               target.toFloat() / scale) < 1.0f;
                },
                "the drag to reach the pointer");
            EXPECT_TRUE (arrived);
            if (!arrived)
                break;
            EXPECT_FALSE (over()) << "dragged to " << to.toString() << ": the tooltip lies over the bubble";
        }
        buttonWithXTest (false);
        EXPECT_TRUE (pumpUntilX ([&] { return !juce::Desktop::getInstance().getMainMouseSource().isDragging(); },
                                 "the release"));

        // Onto the footer, so the next window never shows with a control under the pointer.
        moveWithXTest ((editor.localPointToGlobal (juce::Point<float> (450.0f, 396.0f)) * scale).roundToInt());
        EXPECT_TRUE (pumpUntilX ([&] { return !isUnderPointer (control); }, "the pointer to leave"));
    }
}

DulpSlider& satCharacter (SatEditorScene<>& scene) { return scene.editor().satCharacterSlider; }
DulpSlider& modAnalog (ModEditorScene<>& scene) { return scene.editor().analogKnob; }

juce::Point<float> thumbOf (DulpSlider& fader)
{
    return dynamic_cast<SpriteLinearSlider&> (fader).getThumbBounds().getCentre();
}

juce::Point<float> middleOf (DulpSlider& knob) { return knob.getLocalBounds().getCentre().toFloat(); }
} // namespace

TEST (TooltipUnderThePointer, aPressedControlsTooltipNeverLiesOverItsValueBubble)
{
    // At 2x the screen holds only part of an editor: Korvo Sat's Character fader is near its right end.
    expectNoTooltipOverTheBubbleWhileDragging<SatEditorScene<>> (1.0f, 0, satCharacter, thumbOf, "Korvo Sat CHARACTER");
    expectNoTooltipOverTheBubbleWhileDragging<SatEditorScene<>> (2.0f, 300, satCharacter, thumbOf,
                                                                 "Korvo Sat CHARACTER");
    expectNoTooltipOverTheBubbleWhileDragging<ModEditorScene<>> (1.0f, 0, modAnalog, middleOf, "Korvo Mod ANALOG");
    expectNoTooltipOverTheBubbleWhileDragging<ModEditorScene<>> (2.0f, 0, modAnalog, middleOf, "Korvo Mod ANALOG");
}

TEST (TooltipUnderThePointer, entriesOfTheControlsAndTheirChildrenFadeItInAndLeavingFadesItOut)
{
    TooltipScene s;
    ASSERT_TRUE (s.show());
    ASSERT_FALSE (s.tooltip.isVisible());

    ASSERT_TRUE (s.moveTo (s.onKnob));
    EXPECT_TRUE (s.tooltip.isVisible());
    EXPECT_TRUE (s.fading());
    EXPECT_EQ (s.finishFade(), 1.0f);

    ASSERT_TRUE (s.moveTo (s.onValueField));
    EXPECT_EQ (s.finishFade(), 1.0f) << "the field's entry cancels the knob's exit";

    ASSERT_TRUE (s.moveTo (s.blank));
    EXPECT_TRUE (s.fading());
    EXPECT_EQ (s.finishFade(), 0.0f);
    EXPECT_TRUE (s.tooltip.isVisible()) << "faded, not hidden";

    ASSERT_TRUE (s.moveTo (s.onButton));
    EXPECT_EQ (s.finishFade(), 1.0f) << "one tooltip for several controls";
}

TEST (TooltipUnderThePointer, switchingTooltipsOnShowsOnlyOverAnEnabledControlTheRealPointerRestsOn)
{
    TooltipScene s;
    ASSERT_TRUE (s.show());
    ASSERT_FALSE (s.tooltip.isVisible());
    s.button.setEnabled (false);

    ASSERT_TRUE (s.moveTo (s.onButton));
    EXPECT_FALSE (s.fading()) << "a disabled control shows no tooltip";
    EXPECT_FALSE (s.tooltip.isVisible());

    s.button.setEnabled (true);
    EXPECT_FALSE (s.fading()) << "enabling the control under the pointer shows nothing until the pointer enters again";

    // The tooltip switch: off, then on while the pointer rests on an enabled associated control.
    s.tooltip.setEnabled (false);
    EXPECT_FALSE (s.fading()) << "never shown: nothing to fade out";
    s.tooltip.setEnabled (true);
    EXPECT_TRUE (s.fading());
    EXPECT_EQ (s.finishFade(), 1.0f);

    // Resting on the knob's value field is not resting on the knob itself.
    ASSERT_TRUE (s.moveTo (s.onValueField));
    EXPECT_EQ (s.finishFade(), 1.0f);
    s.tooltip.setEnabled (false);
    EXPECT_EQ (s.finishFade(), 0.0f);
    s.tooltip.setEnabled (true);
    EXPECT_FALSE (s.fading());
    EXPECT_EQ (s.tooltip.getAlpha(), 0.0f);

    // Nor on a control that is disabled, even with the tooltip allowed over disabled controls.
    s.tooltip.showOverDisabled = true;
    s.button.setEnabled (false);
    ASSERT_TRUE (s.moveTo (s.onButton));
    EXPECT_EQ (s.finishFade(), 1.0f) << "allowed over a disabled control";
    s.tooltip.setEnabled (false);
    EXPECT_EQ (s.finishFade(), 0.0f);
    s.tooltip.setEnabled (true);
    EXPECT_FALSE (s.fading());
}

} // namespace tooltip_pointer_tests
