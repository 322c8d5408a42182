#include "editor/WindowPainting.h"

#if JUCE_LINUX || JUCE_BSD
// What juce_gui_basics.h includes for code that asks for X headers, which JUCE's symbol table needs.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xmd.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>
#include <X11/keysym.h>

// Xlib names an event type KeyPress; here the name is JUCE's class.
#undef KeyPress

// JUCE's X connection; juce_gui_basics.h declares it only for code that asks for X headers first.
#include <juce_gui_basics/native/x11/juce_linux_X11_Symbols.h>
#include <juce_gui_basics/native/x11/juce_linux_XWindowSystem.h>
#endif

namespace window_painting
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
::Window windowOf (juce::ComponentPeer& peer)
{
    return (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle());
}
#endif
} // namespace

void letTheServerTakeTheLastPicture (juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE 7.0.5 bridge: on X11 a window's paint is skipped while the server has not yet taken the
    // window's last picture, and the server says so only in an event that a round trip fetches.
    auto* peer = window.getPeer();
    auto& windows = *juce::XWindowSystem::getInstance();
    if (peer != nullptr && windows.getNumPaintsPendingForWindow (windowOf (*peer)) > 0)
    {
        juce::X11Symbols::getInstance()->xSync (windows.getDisplay(), False);
        windows.processPendingPaintsForWindow (windowOf (*peer));
    }
#else
    juce::ignoreUnused (window);
#endif
}

void paintNow (juce::Component& window)
{
    letTheServerTakeTheLastPicture (window);

    if (auto* peer = window.getPeer())
        peer->performAnyPendingRepaintsNow();
}

void drawOffScreen (juce::Component& component, float pixelScale)
{
    const auto width = (int)std::ceil ((float)component.getWidth() * pixelScale);
    const auto height = (int)std::ceil ((float)component.getHeight() * pixelScale);
    if (width <= 0 || height <= 0)
        return;

    // In strips, so that no picture of the whole window is made: at 150 % on a 2x screen one would
    // take tens of megabytes, which the heap keeps after it is freed.
    constexpr int stripHeight = 128;
    juce::Image strip (juce::Image::ARGB, width, juce::jmin (stripHeight, height), false, juce::SoftwareImageType());

    for (int top = 0; top < height; top += stripHeight)
    {
        juce::Graphics g (strip);
        g.addTransform (juce::AffineTransform::scale (pixelScale).translated (0.0f, (float)-top));
        component.paintEntireComponent (g, true);
    }
}
} // namespace window_painting
