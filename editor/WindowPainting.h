#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** How an editor that changes its size shows the new size without a frame of black: what it draws
    at the new scale is drawn once off screen first (pictures decoded, text and glows rendered), so
    that the window's first paint after it grows is quick, and that paint is made at once, not at
    the window's next frame. */
namespace window_painting
{
/** Paints what the window's components asked for, now. Message thread only. */
void paintNow (juce::Component& window);

/** Waits until the X server has taken the window's last picture, so that the next paintNow paints
    at once without a round trip to the server first. */
void letTheServerTakeTheLastPicture (juce::Component& window);

/** Draws the component at a pixel scale into a picture that is thrown away, so that every cache a
    paint at that scale fills is filled. Message thread only. */
void drawOffScreen (juce::Component& component, float pixelScale);
} // namespace window_painting
