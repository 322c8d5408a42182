// The EQ curve under the real pointer, at 1x and at 2x: the X server's pointer, moved and pressed
// through XTest, drags a handle as one undo step and a quick double-click resets the band, with the
// host seeing paired gestures; the window's pixels, read back from the server, are kept for a
// person to look at and show the handle where the parameters put it.

#include "editor/ToneAreaFixture.h"
#include "support/TestHelpers.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

// Last: Xlib defines macros (None, Bool, KeyPress) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace testing_support;

namespace
{
Display* display()
{
    static Display* connection = XOpenDisplay (nullptr);
    return connection;
}

/** The Tone area alone in a window, at a desktop scale. */
struct ToneWindow
{
    explicit ToneWindow (float scaleToUse) : scale (scaleToUse)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
        frame.addAndMakeVisible (area.editor);
        area.editor.setTopLeftPosition (-ToneArea::areaBounds.getPosition());
        // A window the pointer reaches; it needs no keyboard focus.
        frame.setBounds (ToneArea::areaBounds.withPosition (20, 20));
        frame.setVisible (true);
        frame.addToDesktop (0);
        shown = pumpUntilX (
            [this]
            {
                XWindowAttributes attributes{};
                return XGetWindowAttributes (display(), windowId(), &attributes) != 0 &&
                       attributes.map_state == IsViewable;
            },
            "the X server to show the window");
    }

    ~ToneWindow()
    {
        frame.removeFromDesktop();
        drainMessages();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    Window windowId() const
    {
        return (Window) reinterpret_cast<juce::pointer_sized_uint> (frame.getPeer()->getNativeHandle());
    }

    /** A point of the curve's coordinates in the server's pixels. */
    juce::Point<int> onScreen (juce::Point<float> inCurve) const
    {
        return (area.curve->localPointToGlobal (inCurve) * scale).roundToInt();
    }

    void movePointer (juce::Point<int> to)
    {
        XTestFakeMotionEvent (display(), -1, to.x, to.y, CurrentTime);
        XFlush (display());
    }

    void button (bool down)
    {
        XTestFakeButtonEvent (display(), 1, down ? True : False, CurrentTime);
        XFlush (display());
    }

    /** What the server shows of a part of the window, as an image of its pixels. */
    juce::Image screenshot (juce::Rectangle<int> part = {}) { return windowPixels (*frame.getPeer(), part); }

    float scale;
    ToneArea area;
    juce::Component frame;
    bool shown = false;
};

} // namespace

TEST (EQCurvePointer, theRealPointerDragsAHandleAndADoubleClickResetsItAtBothScales)
{
    for (const auto scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE ("at " + juce::String (scale) + "x");
        ToneWindow tone (scale);
        ASSERT_TRUE (tone.shown);
        auto& curve = *tone.area.curve;
        auto& gain = tone.area.gain (2);
        auto& frequency = tone.area.frequency (2);
        auto& manager = *tone.area.undo.getUndoManager();
        GestureRecorder gestures (gain);

        curve.updateHandles();
        const auto handle = curve.handlePositions[2];
        // Into the window from outside, then onto the handle, until the window has seen it.
        tone.movePointer ({1, 1});
        ASSERT_TRUE (pumpUntilX (
            [&]
            {
                tone.movePointer (tone.onScreen (handle.translated (0.0f, curve.hoveredHandle == 2 ? 0.0f : 1.0f)));
                tone.movePointer (tone.onScreen (handle));
                return curve.hoveredHandle == 2;
            },
            "the handle to be hovered"));

        // 18 px up in the view's own pixels: a quarter of the handles' travel, +6 dB.
        tone.button (true);
        ASSERT_TRUE (pumpUntilX ([&] { return curve.draggedHandle == 2; }, "the press to take the handle"));
        for (int step = 1; step <= 6; ++step)
            tone.movePointer (tone.onScreen (handle.translated (0, -3.0f * static_cast<float> (step))));
        ASSERT_TRUE (pumpUntilX ([&] { return std::abs (gain.get() - 0.5f) < 0.03f; }, "the gain to follow"));
        tone.button (false);
        ASSERT_TRUE (pumpUntilX ([&] { return curve.draggedHandle == -1; }, "the release"));

        EXPECT_NEAR (frequency.get(), 0.0f, 1.0e-6f) << "a straight vertical drag keeps the frequency";
        EXPECT_EQ (manager.getUndoDescription(),
                   "Drag EQ point " + frequency.getName (1024) + " / " + gain.getName (1024));

        // The handle is drawn 8 px across in the curve's colour where the new gain puts it, once the
        // window has repainted.
        tone.area.tick();
        curve.updateHandles();
        const auto drawnAt = (tone.frame.getLocalPoint (&curve, curve.handlePositions[2]) * scale).roundToInt();
        const auto handleShown = [&]
        {
            const auto pixel = tone.screenshot ({drawnAt.x, drawnAt.y, 1, 1});
            return pixel.isValid() && pixel.getPixelAt (0, 0).getBrightness() > 0.8f;
        };
        EXPECT_TRUE (pumpUntilX (handleShown, "the window to show the moved handle"));
        keepSnapshot (tone.screenshot(), "x11-tone-area-dragged-" + juce::String (scale) + "x");

        // A quick double-click resets the band: two clicks, each a gesture, then the reset's.
        const auto moved = tone.onScreen (curve.handlePositions[2]);
        tone.movePointer (moved);
        pumpUntilX ([&] { return curve.hoveredHandle == 2; }, "the moved handle to be hovered");
        gestures.events.clear();
        for (int click = 0; click < 2; ++click)
        {
            tone.button (true);
            tone.button (false);
        }
        ASSERT_TRUE (pumpUntilX ([&] { return gain.get() == 0.0f; }, "the reset"));
        pumpUntilX ([&] { return gestures.events.length() >= 6; }, "the gestures");
        EXPECT_EQ (gestures.events, "()()()");
        EXPECT_EQ (manager.getUndoDescription(),
                   "Reset EQ point " + frequency.getName (1024) + " / " + gain.getName (1024));
    }
}
