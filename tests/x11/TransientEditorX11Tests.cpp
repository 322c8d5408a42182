// Korvo Transient's editor in a real window on a private X server, at 1x and 2x, used through the
// server's own pointer (XTest): with tooltips on, resting on the transient display shows its
// tooltip, and dragging the Transient knob shows its value bubble over the knob reading the
// amount. The window's pixels are kept for a person to look at.

#include "products/transient/TransientEditorScene.h"
#include "ui/UiTestSupport.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

namespace transient_editor_x11_tests
{

using namespace testing_support;

namespace
{
/** Korvo Transient's host editor in a window at a desktop scale. */
struct TransientEditorWindow
{
    explicit TransientEditorWindow (float scaleToUse) : scale (scaleToUse)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
        window = std::make_unique<TestWindow> (
            *scene.host, juce::Rectangle<int> (left(), 0, scene.host->getWidth(), scene.host->getHeight()), false);
    }

    /** The window's left edge: at 2x the server's screen (1280 x 1024) holds only part of the editor's
        width, so the window starts left of it and the part from the Transient knob to the tooltip
        switch is on it. */
    int left() const { return scale > 1.0f ? -hiddenLeft : 0; }

    static constexpr int hiddenLeft = 75, screenWidth = 1280;

    ~TransientEditorWindow()
    {
        window.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    /** A point of a component's coordinates in the server's pixels. */
    juce::Point<int> onScreen (juce::Component& component, juce::Point<float> point) const
    {
        return (component.localPointToGlobal (point) * scale).roundToInt();
    }

    juce::Point<int> centreOnScreen (juce::Component& component) const
    {
        return onScreen (component, component.getLocalBounds().getCentre().toFloat());
    }

    /** A component's area in the window's own pixels. */
    juce::Rectangle<int> pixelsOf (juce::Component& component) const
    {
        return (scene.host->getLocalArea (&component, component.getLocalBounds()).toFloat() * scale).toNearestInt();
    }

    /** The part of the window on the server's screen, in its own pixels. */
    juce::Rectangle<int> visiblePixels() const
    {
        const auto bounds = (scene.host->getLocalBounds().toFloat() * scale).toNearestInt();
        const int hidden = juce::roundToInt ((float)-left() * scale);
        return bounds.withLeft (hidden).withWidth (juce::jmin (bounds.getWidth() - hidden, screenWidth));
    }

    float scale;
    TransientEditorScene<> scene;
    std::unique_ptr<TestWindow> window;
};

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (TransientEditorX11, theRealPointerShowsTheDisplaysTooltipAndTheTransientKnobsBubbleAtBothScales)
{
    for (const auto scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE ("at " + juce::String (scale) + "x");
        TransientEditorWindow transient (scale);
        auto& editor = transient.scene.editor();
        auto& amount = *transient.scene.processor->transientModule.paramTransient;

        // Tooltips on (only the first editor ever opened starts with them on).
        if (!editor.tooltipToggleButton.getToggleState())
        {
            clickWithXTest (transient.centreOnScreen (editor.tooltipToggleButton));
            ASSERT_TRUE (pumpUntilX ([&] { return editor.tooltipToggleButton.getToggleState(); }, "tooltips on"));
        }

        // Resting on the display fades its tooltip in at its place, and no other.
        auto& display = editor.transientDisplay;
        Tooltip* meterTooltip = nullptr;
        for (auto* tooltip : editor.tooltips)
            if (tooltip->imageResourceName == "tooltip-transient-meter")
                meterTooltip = tooltip;
        ASSERT_NE (meterTooltip, nullptr);
        moveWithXTest (transient.centreOnScreen (display));
        EXPECT_TRUE (pumpUntilX ([&] { return isUnderPointer (display); }, "the pointer over the display"));
        EXPECT_TRUE (pumpUntilX ([&] { return meterTooltip->isVisible() && meterTooltip->getAlpha() == 1.0f; },
                                 "the display's tooltip to fade in"));
        EXPECT_EQ (meterTooltip->getBounds(), juce::Rectangle<int> (478, 276, 299, 97));
        for (auto* tooltip : editor.tooltips)
            if (tooltip != meterTooltip)
                EXPECT_FALSE (tooltip->isVisible() && tooltip->getAlpha() > 0.0f) << tooltip->imageResourceName;

        // Pressing and dragging the Transient knob up shows its bubble over it, reading the amount.
        auto& knob = editor.transientKnob;
        auto& bubble = *knob.valueEditor;
        const auto bubbleAreaBefore = windowPixels (transient.window->peer(), transient.pixelsOf (bubble));
        const auto from = knob.getLocalBounds().getCentre().toFloat();
        moveWithXTest (transient.onScreen (knob, from));
        EXPECT_TRUE (pumpUntilX ([&] { return isUnderPointer (knob); }, "the pointer over the knob"));
        buttonWithXTest (true);
        constexpr int steps = 6;
        for (int step = 1; step <= steps; ++step)
            moveWithXTest (transient.onScreen (knob, from.translated (0.0f, -30.0f * (float)step / (float)steps)));
        EXPECT_TRUE (pumpUntilX ([&] { return amount.get() > 0.0f && bubble.isVisible() && bubble.getAlpha() == 1.0f; },
                                 "the bubble to fade in"));
        EXPECT_EQ (bubble.getBounds(), juce::Rectangle<int> (96, 63, 51, 32));
        EXPECT_EQ (bubble.editableParamValue.getText(), amount.getCurrentValueAsText() + "%");

        // At 0.25 it reads the amount's text and its unit.
        amount.setValueNotifyingHost (amount.convertTo0to1 (0.25f));
        EXPECT_TRUE (pumpUntilX ([&] { return bubble.editableParamValue.getText() == "+25%"; }, "the bubble at +25"));

        // Kept once the window shows the bubble where nothing was drawn before the press, every fade
        // has ended and the window's pixels hold still.
        transient.scene.tick();
        juce::Image pixels;
        EXPECT_TRUE (pumpUntilX (
            [&]
            {
                paintPendingNow (transient.window->peer());
                if (juce::Desktop::getInstance().getAnimator().isAnimating())
                    return false;
                auto latest = windowPixels (transient.window->peer(), transient.visiblePixels());
                const bool still = pixels.isValid() && samePixels (latest, pixels);
                pixels = latest;
                return still && !samePixels (windowPixels (transient.window->peer(), transient.pixelsOf (bubble)),
                                             bubbleAreaBefore);
            },
            "the window to show the bubble and hold still"));
        ASSERT_TRUE (pixels.isValid());
        keepSnapshot (pixels, "x11-transient-editor-" + juce::String ((int)scale) + "x");

        buttonWithXTest (false);
        EXPECT_TRUE (pumpUntilX ([&] { return !juce::Desktop::getInstance().getMainMouseSource().isDragging(); },
                                 "the release"));
    }
}

} // namespace transient_editor_x11_tests
