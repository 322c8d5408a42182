// Korvo Comp's editor in a real window on a private X server, at 1x and 2x, used through the server's
// own pointer and keyboard (XTest): the gain-reduction bars show their tooltip and the sidechain bars
// none, a double-click on the sidechain read-out opens its field and typed digits set the amount, and
// the Comp knob turned by a drag comes back with the undo button. The window's pixels are kept for a
// person to look at.

#include "products/comp/CompEditorScene.h"
#include "ui/UiTestSupport.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

namespace comp_editor_x11_tests
{

using namespace testing_support;

namespace
{
/** Korvo Comp's host editor in a window at a desktop scale. */
struct CompEditorWindow
{
    explicit CompEditorWindow (float scaleToUse) : scale (scaleToUse)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
        window = std::make_unique<TestWindow> (
            *scene.host, juce::Rectangle<int> (left(), 0, scene.host->getWidth(), scene.host->getHeight()), false);
    }

    ~CompEditorWindow()
    {
        window.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    /** The window's left edge: at 2x the server's screen (1280 x 1024) holds only part of the editor,
        so the window starts left of it and the right part, from the bars on, is on it. */
    int left() const { return scale > 1.0f ? -visibleFrom : 0; }

    /** The part of the window on the server's screen, in its own pixels. */
    juce::Rectangle<int> visiblePixels() const
    {
        const auto bounds = (scene.host->getLocalBounds().toFloat() * scale).toNearestInt();
        return bounds.withLeft (scale > 1.0f ? juce::roundToInt ((float)visibleFrom * scale) : 0);
    }

    static constexpr int visibleFrom = 280;

    /** The middle of a component in the server's pixels. */
    juce::Point<int> middleOf (juce::Component& component) const
    {
        return (component.localPointToGlobal (component.getLocalBounds().getCentre().toFloat()) * scale).roundToInt();
    }

    /** Puts the server's pointer on a component and waits until the window has handled the move. */
    bool hover (juce::Component& component, juce::Component& expectedUnderPointer)
    {
        moveWithXTest (middleOf (component));
        return pumpUntilX ([&] { return isUnderPointer (expectedUnderPointer); },
                           "the pointer over " + component.getName());
    }

    /** The tooltip showing or fading in, if any. */
    Tooltip* shownTooltip()
    {
        for (auto* tooltip : scene.editor().tooltips)
            if (tooltip->isVisible() && tooltip->getAlpha() > 0.0f)
                return tooltip;
        return nullptr;
    }

    float scale;
    CompEditorScene<> scene;
    std::unique_ptr<TestWindow> window;
};
} // namespace

TEST (CompEditorX11, theRealPointerAndKeyboardShowTheBarsTooltipTypeTheSidechainAmountAndUndoAKnobTurn)
{
    for (const auto scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE ("at " + juce::String (scale) + "x");
        CompEditorWindow comp (scale);
        auto& editor = comp.scene.editor();
        auto& amount = *comp.scene.processor->compressorModule.paramSidechainAmount;
        if (!editor.tooltipToggleButton.getToggleState())
            editor.tooltipToggleButton.triggerClick();
        drainMessages();

        // Over a gain-reduction bar its tooltip fades in; over a sidechain bar none does.
        ASSERT_TRUE (comp.hover (editor.compGRMeter[1], editor.compGRMeter[1]));
        ASSERT_TRUE (pumpUntilX ([&] { return comp.shownTooltip() != nullptr; }, "a tooltip over the bar"));
        auto* shown = comp.shownTooltip();
        EXPECT_EQ (shown->imageResourceName, "tooltip-comp-gr");
        for (auto* bar : {&editor.sidechainInMeter[0], &editor.sidechainGRMeter[1]})
        {
            ASSERT_TRUE (comp.hover (*bar, editor)) << "the bar lets the pointer through to the editor";
            ASSERT_TRUE (pumpUntilX ([&] { return shown->getAlpha() == 0.0f; }, "the bar's tooltip to fade out"));
            EXPECT_EQ (comp.shownTooltip(), nullptr) << "none over " << bar->getName();
        }

        // A double-click on the read-out opens its field; typed digits and Return set the amount.
        auto& readOut = editor.sidechainValue;
        const auto onReadOut = comp.middleOf (readOut);
        clickWithXTest (onReadOut);
        clickWithXTest (onReadOut);
        ASSERT_TRUE (pumpUntilX ([&] { return readOut.textEditor.hasKeyboardFocus (false); }, "the field to open"));
        typeWithXTest ("40", true);
        EXPECT_TRUE (
            pumpUntilX ([&] { return std::abs (amount.getValue() - 0.4f) < 1.0e-6f; }, "the amount to follow"));
        EXPECT_TRUE (pumpUntilX ([&] { return !readOut.textEditor.isVisible(); }, "the field to close"));

        if (scale == 1.0f)
        {
            // Comp dragged up with the real pointer, then the undo button.
            auto& compAmount = *comp.scene.processor->compressorModule.paramComp;
            auto& knob = editor.compAmountKnob;
            const auto from = comp.middleOf (knob);
            moveWithXTest (from);
            ASSERT_TRUE (pumpUntilX ([&] { return isUnderPointer (knob); }, "the pointer over the knob"));
            buttonWithXTest (true);
            for (int step = 1; step <= 6; ++step)
                moveWithXTest (from.translated (0, -10 * step));
            buttonWithXTest (false);
            ASSERT_TRUE (pumpUntilX ([&] { return compAmount.getValue() > 0.0f; }, "Comp to follow the drag"));
            EXPECT_TRUE (pumpUntilX ([&] { return !juce::Desktop::getInstance().getMainMouseSource().isDragging(); },
                                     "the release"));

            clickWithXTest (comp.middleOf (editor.undoButton));
            EXPECT_TRUE (
                pumpUntilX ([&] { return compAmount.getValue() == 0.0f; }, "the undo button to take Comp back"));
        }

        comp.scene.tick();
        paintPendingNow (comp.window->peer());
        drainMessages();
        const auto pixels = windowPixels (comp.window->peer(), comp.visiblePixels());
        ASSERT_TRUE (pixels.isValid());
        keepSnapshot (pixels, "x11-comp-editor-" + juce::String ((int)scale) + "x");
    }
}

} // namespace comp_editor_x11_tests
