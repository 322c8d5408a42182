#include "x11/X11TestSupport.h"

#include "support/TestHelpers.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <sched.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// Xlib names an event type KeyPress; here the name is JUCE's class.
#undef KeyPress

// JUCE's X connection; juce_gui_basics.h declares it only for code that asks for X headers first.
#include <juce_gui_basics/native/x11/juce_linux_XWindowSystem.h>

namespace testing_support
{
namespace
{
// A turn of the loop lasts at least a millisecond and handles every event that has arrived; the
// count gives the server many seconds to answer while a wait that never ends fails well within the
// test's timeout, and the watchdog catches a turn that never returns.
constexpr int maxTurns = 10000;

// How long a watched window may keep its size before the watch gives up.
constexpr int watchGiveUpSeconds = 180;

/** The tests' own connection to the server, beside JUCE's: it asks the server what it shows and
    plays the other programs of a desktop. */
Display* connection()
{
    static Display* display = XOpenDisplay (nullptr);
    return display;
}

Window windowOf (juce::ComponentPeer& peer)
{
    return (Window) reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle());
}

/** Whenever JUCE's connection makes a round trip (a repaint, a focus query), Xlib reads every event
    that has arrived into its own queue, where it waits while the socket JUCE polls stays quiet: only
    the next event to arrive gets it delivered. A person's pointer always sends one; a still test
    window may wait for ever (its focus never taken). Each turn hands such events to JUCE's reader,
    as a host's run loop does. */
void deliverQueuedEvents()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display != nullptr && XEventsQueued (display, QueuedAlready) > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
}

bool isViewable (juce::ComponentPeer& peer)
{
    XWindowAttributes attributes{};
    return windowOf (peer) != 0 && XGetWindowAttributes (connection(), windowOf (peer), &attributes) != 0 &&
           attributes.map_state == IsViewable;
}
} // namespace

bool pumpUntilX (const std::function<bool()>& condition, const juce::String& what)
{
    const ScopedWatchdog watchdog ("waiting for " + what);

    for (int turn = 0; turn < maxTurns; ++turn)
    {
        if (condition())
            return true;

        pumpMessages (1);
        deliverQueuedEvents();
    }

    return condition();
}

bool paintPendingNow (juce::ComponentPeer& peer)
{
    auto& windows = *juce::XWindowSystem::getInstance();
    const auto taken = [&]
    {
        windows.processPendingPaintsForWindow (windowOf (peer));
        return windows.getNumPaintsPendingForWindow (windowOf (peer)) == 0;
    };
    if (!taken() && !pumpUntilX (taken, "the X server to take the window's last picture"))
        return false;

    // Nothing else runs on this thread meanwhile, so nothing can be pending again before the paint.
    peer.performAnyPendingRepaintsNow();

    // A read through another connection sees the new picture once the server has taken it too.
    return taken() || pumpUntilX (taken, "the X server to take the window's new picture");
}

SurroundingWindow::SurroundingWindow (juce::Component& contentToHold) : content (contentToHold)
{
    setSize (content.getWidth(), content.getHeight());
    addAndMakeVisible (content);
    content.addComponentListener (this);
}

SurroundingWindow::~SurroundingWindow()
{
    content.removeComponentListener (this);
    removeChildComponent (&content);
}

void SurroundingWindow::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        setSize (content.getWidth(), content.getHeight());
}

void syncJuceWithTheServer()
{
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
        XSync (display, False);
}

TestWindow::TestWindow (juce::Component& c, juce::Rectangle<int> screenArea, bool takeKeyboardFocus) : content (c)
{
    content.setBounds (screenArea);
    content.setVisible (true);
    content.addToDesktop (0);

    if (connection() == nullptr || content.getPeer() == nullptr)
        throw std::runtime_error ("no X server to show a window on (DISPLAY unset?)");

    if (!pumpUntilX ([this] { return isViewable (peer()); }, "the X server to show the test window"))
        throw std::runtime_error ("the X server never showed the test window");

    if (!takeKeyboardFocus)
        return;

    // The server gives the window the keyboard focus, and the window's peer learns it from the
    // server's event, as when a user activates a window; it hands the focus to the content. Only
    // then does the peer see the focus leave when another window takes it.
    content.setWantsKeyboardFocus (true);
    XSetInputFocus (connection(), windowOf (peer()), RevertToParent, CurrentTime);
    XFlush (connection());

    if (!pumpUntilX ([this] { return content.hasKeyboardFocus (false); }, "the test window to take the focus"))
        throw std::runtime_error ("the test window never took the keyboard focus");
}

TestWindow::~TestWindow()
{
    content.removeFromDesktop();
    // Whatever the window posted before it went (repaints, focus callbacks) is delivered here.
    drainMessages();
}

juce::ComponentPeer& TestWindow::peer() const { return *content.getPeer(); }

ForeignWindowWithFocus::ForeignWindowWithFocus()
{
    const ScopedWatchdog watchdog ("another program's window to be shown and take the focus");
    auto* display = connection();
    const auto root = DefaultRootWindow (display);
    window = XCreateSimpleWindow (display, root, 900, 700, 50, 50, 0, 0, 0);
    XSelectInput (display, window, StructureNotifyMask | FocusChangeMask);
    XMapWindow (display, window);

    // The server reports the map and then the focus, each once it has happened.
    XEvent event;
    do
        XWindowEvent (display, window, StructureNotifyMask, &event);
    while (event.type != MapNotify);

    XSetInputFocus (display, window, RevertToParent, CurrentTime);

    do
        XWindowEvent (display, window, FocusChangeMask, &event);
    while (event.type != FocusIn);
}

ForeignWindowWithFocus::~ForeignWindowWithFocus()
{
    XDestroyWindow (connection(), window);
    XSync (connection(), False);
}

bool focusOn (juce::Component& component)
{
    component.grabKeyboardFocus();
    return pumpUntilX ([&] { return component.hasKeyboardFocus (false); },
                       "keyboard focus on " + component.getComponentID());
}

bool movePointerTo (juce::Point<int> screenPoint, const std::function<bool()>& arrived, const juce::String& what)
{
    // The warp goes through the tests' own connection, flushed at once: JUCE's own warp
    // (Desktop::setMousePosition) can wait in its connection's buffer until something else flushes it.
    auto* display = connection();
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, screenPoint.x, screenPoint.y);
    XSync (display, False);
    return pumpUntilX (arrived, what);
}

bool isUnderPointer (const juce::Component& component)
{
    return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == &component;
}

void typeIntoFocused (juce::ComponentPeer& peer, const juce::String& text)
{
    for (auto character : text)
        peer.handleKeyPress (juce::KeyPress (character, {}, character));
}

void pressKey (juce::ComponentPeer& peer, const juce::KeyPress& key) { peer.handleKeyPress (key); }

void clickWithXTest (juce::Point<int> screenPoint)
{
    auto* display = connection();
    XTestFakeMotionEvent (display, -1, screenPoint.x, screenPoint.y, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
}

void moveWithXTest (juce::Point<int> screenPoint)
{
    auto* display = connection();
    XTestFakeMotionEvent (display, -1, screenPoint.x, screenPoint.y, CurrentTime);
    XSync (display, False);
}

void buttonWithXTest (bool down)
{
    auto* display = connection();
    XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
    XSync (display, False);
}

juce::Image windowPixels (juce::ComponentPeer& peer, juce::Rectangle<int> area)
{
    const auto window = windowOf (peer);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes (connection(), window, &attributes) == 0)
        return {};

    if (area.isEmpty())
        area = {attributes.width, attributes.height};

    auto* pixels = XGetImage (connection(), window, area.getX(), area.getY(), (unsigned)area.getWidth(),
                              (unsigned)area.getHeight(), AllPlanes, ZPixmap);
    if (pixels == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000 | XGetPixel (pixels, x, y))));

    XDestroyImage (pixels);
    return image;
}

BusyMachine::BusyMachine()
{
    // The cores this process may run on (a runner's CPU set), not every core the machine has.
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    const auto cores = sched_getaffinity (0, sizeof (allowed), &allowed) == 0
                           ? std::max (1, CPU_COUNT (&allowed))
                           : (int)std::max (1u, std::thread::hardware_concurrency());
    for (int core = 0; core < cores; ++core)
        spinners.emplace_back (
            [this]
            {
                while (!stop.load (std::memory_order_relaxed))
                {
                }
            });
}

BusyMachine::~BusyMachine()
{
    stop = true;
    for (auto& spinner : spinners)
        spinner.join();
}

namespace
{
/** One look at the window: its size and what the screen shows of it, read while the server serves
    no other connection, so the two belong to one instant. The pixels are the caller's to destroy. */
std::pair<WatchedFrame, XImage*> lookAt (Display* display, Window window, juce::Rectangle<int> screen)
{
    WatchedFrame frame;
    XImage* pixels = nullptr;
    XGrabServer (display);
    XWindowAttributes attributes{};
    Window child = 0;
    int x = 0, y = 0;
    if (XGetWindowAttributes (display, window, &attributes) != 0 &&
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child) != 0)
    {
        frame.width = attributes.width;
        frame.height = attributes.height;
        const auto shown = juce::Rectangle<int> (x, y, attributes.width, attributes.height).getIntersection (screen);
        if (!shown.isEmpty())
            pixels = XGetImage (display, window, shown.getX() - x, shown.getY() - y, (unsigned)shown.getWidth(),
                                (unsigned)shown.getHeight(), AllPlanes, ZPixmap);
    }
    XUngrabServer (display);
    XFlush (display);

    if (pixels != nullptr)
    {
        std::int64_t black = 0;
        for (int row = 0; row < pixels->height; ++row)
        {
            if (pixels->bits_per_pixel == 32)
            {
                // Read straight from the rows: a pixel at a time through Xlib a frame takes a second.
                std::uint32_t pixel = 0;
                for (int column = 0; column < pixels->width; ++column)
                {
                    std::memcpy (&pixel, pixels->data + row * pixels->bytes_per_line + column * 4, 4);
                    black += (pixel & 0xffffffu) == 0 ? 1 : 0;
                }
            }
            else
            {
                for (int column = 0; column < pixels->width; ++column)
                    black += (XGetPixel (pixels, column, row) & 0xffffffu) == 0 ? 1 : 0;
            }
        }
        frame.blackShare = (double)black / ((double)pixels->width * (double)pixels->height);
    }
    return {frame, pixels};
}

juce::Image imageOf (XImage& pixels)
{
    juce::Image image (juce::Image::RGB, pixels.width, pixels.height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    for (int row = 0; row < pixels.height; ++row)
        for (int column = 0; column < pixels.width; ++column)
        {
            const auto pixel = (std::uint32_t)XGetPixel (&pixels, column, row);
            auto* rgb = reinterpret_cast<juce::PixelRGB*> (bitmap.getPixelPointer (column, row));
            rgb->setARGB (0xff, (juce::uint8) (pixel >> 16), (juce::uint8) (pixel >> 8), (juce::uint8)pixel);
        }
    return image;
}
} // namespace

WatchedWindow watchWhile (juce::ComponentPeer& peer, juce::Rectangle<int> screen, const std::function<void()>& action,
                          juce::RelativeTime spanAfterTheChange)
{
    // Opened and closed on this thread: Xlib's list of connections is not the watcher's to change.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        throw std::runtime_error ("no X server to watch a window on");

    WatchedWindow watched;
    std::atomic<bool> done{false}, stop{false}, firstSeen{false}, acted{false};
    std::atomic<std::chrono::steady_clock::time_point> actedAt{};
    const auto window = windowOf (peer);
    std::thread watcher (
        [&]
        {
            using Clock = std::chrono::steady_clock;
            // Far above how long any switch takes, even with every core busy three times over: a
            // window that never changes size ends the watch.
            const auto giveUp = Clock::now() + std::chrono::seconds (watchGiveUpSeconds);
            const auto span = std::chrono::milliseconds (spanAfterTheChange.inMilliseconds());
            Clock::time_point changedAt;
            while (!stop)
            {
                auto [frame, pixels] = lookAt (display, window, screen);
                if (acted)
                    frame.msAfterAction =
                        std::chrono::duration<double, std::milli> (Clock::now() - actedAt.load()).count();
                const auto& start = watched.frames.empty() ? frame : watched.frames.front();
                const auto first = !watched.changed && (frame.width != start.width || frame.height != start.height);
                if (first)
                {
                    watched.changed = true;
                    changedAt = Clock::now();
                }
                if (pixels != nullptr && watched.changed && (first || frame.blackShare > 0.0))
                    frame.picture = imageOf (*pixels);
                if (pixels != nullptr)
                    XDestroyImage (pixels);
                watched.frames.push_back (std::move (frame));
                firstSeen = true;

                if ((watched.changed && Clock::now() - changedAt >= span) || Clock::now() > giveUp)
                    break;
            }
            done = true;
        });

    // The first frame shows the window as it was before the action.
    while (!firstSeen && !done)
        std::this_thread::yield();
    actedAt = std::chrono::steady_clock::now();
    acted = true;
    action();
    {
        // Not counted in turns: on a loaded machine a turn's millisecond lasts far longer. The watcher
        // ends the watch itself; this catches a message loop that never returns.
        const ScopedWatchdog watchdog ("the watch of the window to end", (watchGiveUpSeconds + 60) * 1000);
        while (!done)
        {
            pumpMessages (1);
            deliverQueuedEvents();
        }
    }
    stop = true;
    watcher.join();
    XCloseDisplay (display);
    return watched;
}

namespace
{
/** A key pressed and released on the server's keyboard, with a modifier key held around it. */
void pressWithModifier (Display* display, KeySym symbol, KeySym modifier)
{
    const auto held = modifier != NoSymbol ? XKeysymToKeycode (display, modifier) : 0;
    const auto code = XKeysymToKeycode (display, symbol);
    if (held != 0)
        XTestFakeKeyEvent (display, held, True, CurrentTime);
    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XTestFakeKeyEvent (display, code, False, CurrentTime);
    if (held != 0)
        XTestFakeKeyEvent (display, held, False, CurrentTime);
}
} // namespace

void typeWithXTest (const juce::String& text, bool thenReturn)
{
    auto* display = connection();
    const auto press = [display] (KeySym symbol, bool shifted)
    { pressWithModifier (display, symbol, shifted ? XK_Shift_L : NoSymbol); };

    for (auto character : text)
    {
        if (character == ' ')
            press (XK_space, false);
        else if (character == ',')
            press (XK_comma, false);
        else if (character == '.')
            press (XK_period, false);
        else if (character == '-')
            press (XK_minus, false);
        else
            press (XStringToKeysym (juce::String::charToString (character).toRawUTF8()),
                   juce::CharacterFunctions::isUpperCase (character));
    }

    if (thenReturn)
        press (XK_Return, false);

    XSync (display, False);
}

void keyWithXTest (const char* keyName, bool withControl)
{
    auto* display = connection();
    pressWithModifier (display, XStringToKeysym (keyName), withControl ? XK_Control_L : NoSymbol);
    XSync (display, False);
}
} // namespace testing_support
