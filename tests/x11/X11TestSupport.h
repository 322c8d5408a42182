#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace testing_support
{
/** Turns the message loop until the condition holds: for a bounded number of short turns, under a
    watchdog that ends the test if a turn never returns (an X server that stops answering). Returns
    whether the condition held; what names it in a failure. */
bool pumpUntilX (const std::function<bool()>& condition, const juce::String& what);

/** Paints what the window's components asked for, now. JUCE's own call skips the paint while the
    server has not yet taken the window's last picture (busy machines), so this first waits for that,
    and then for the server to take the new one, which a read through another connection then sees. */
bool paintPendingNow (juce::ComponentPeer& peer);

/** A top-level window on the test's X server holding the content at a place on the screen. The
    constructor returns once the server shows it (mapped and viewable), so focus and the pointer can
    reach it, and, unless told not to, once the content holds the keyboard focus; the destructor
    takes it off the desktop. */
class TestWindow
{
public:
    TestWindow (juce::Component& content, juce::Rectangle<int> screenArea, bool takeKeyboardFocus = true);
    ~TestWindow();

    juce::ComponentPeer& peer() const;

private:
    juce::Component& content;
};

/** A window of its own around the content that follows its size, as the standalone application's
    holds an editor: the window, not the content, is the desktop's component, and it takes the new
    size only after the content has. */
struct SurroundingWindow : juce::Component, private juce::ComponentListener
{
    explicit SurroundingWindow (juce::Component& contentToHold);
    ~SurroundingWindow() override;

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override;

    juce::Component& content;
};

/** Has the X server carry out everything JUCE's connection has asked of it so far (a resize, a
    picture put), as it would soon by itself: what the tests' own connection reads then shows it. */
void syncJuceWithTheServer();

/** A window of another program (made on a connection of its own, unknown to JUCE) that takes the
    keyboard focus away from every JUCE window while it lives. */
class ForeignWindowWithFocus
{
public:
    ForeignWindowWithFocus();
    ~ForeignWindowWithFocus();

private:
    unsigned long window = 0;
};

/** Gives the component keyboard focus as a user's click would and waits until it holds it. */
bool focusOn (juce::Component& component);

/** Moves the real pointer to a point on the screen, as the user's hand would: the server warps it
    and reports the move to the window under it. Then waits until the condition holds. */
bool movePointerTo (juce::Point<int> screenPoint, const std::function<bool()>& arrived, const juce::String& what);

/** Whether the window has handled the pointer's move onto the component: the desktop's mouse source
    has made it the component under the mouse (and sent it mouseEnter). Wait for this, not for
    isMouseOver: that reads the server's live pointer, so it changes as soon as the server has moved
    the pointer, before the window has handled the move. */
bool isUnderPointer (const juce::Component& component);

/** Types the text and then the key into whichever component holds keyboard focus, as the window's
    peer delivers key presses from the server. */
void typeIntoFocused (juce::ComponentPeer& peer, const juce::String& text);
void pressKey (juce::ComponentPeer& peer, const juce::KeyPress& key);

/** A click of the first mouse button at a point on the screen made by the X server itself (XTest):
    the server moves the real pointer there and delivers the press and release to the window under
    it, focus rules and all, as a user's hand would. Returns once the server has taken both. */
void clickWithXTest (juce::Point<int> screenPoint);

/** The server's pointer moved to a point on the screen (XTest), with whatever button is held: the
    window under it gets the move, or the drag. Returns once the server has taken it. */
void moveWithXTest (juce::Point<int> screenPoint);

/** The first mouse button pressed or released where the server's pointer is (XTest). */
void buttonWithXTest (bool down);

/** What the server shows of a window's area (all of it when empty), as an image of its pixels. */
juce::Image windowPixels (juce::ComponentPeer& peer, juce::Rectangle<int> area = {});

/** Every core kept busy while it lives, as the other programs of a loaded machine keep them: one
    thread spinning per core the program may use. */
class BusyMachine
{
public:
    BusyMachine();
    ~BusyMachine();

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
};

/** What a person sees of a window while something happens to it: from a thread and a connection of
    its own, the server is asked again and again, at one instant each time (the server held for the
    two questions), for the window's size and the pixels it shows of it on the screen. */
struct WatchedFrame
{
    int width = 0, height = 0; // the window's size on the server, in its pixels
    double blackShare = 0.0;   // the share of what the screen shows of it that is pure black
    double msAfterAction = 0;  // when it was read, from the start of the action
    juce::Image picture;       // what the screen showed, for the first frame at a new size and any
                               // later frame with black
};

struct WatchedWindow
{
    std::vector<WatchedFrame> frames;
    bool changed = false; // whether any frame's size differed from the first frame's
};

/** Starts watching the window, does what is given on this thread, and turns the message loop until
    the window has been watched for the span after the first frame at a size other than its first,
    or until it has kept its size for a bound far above any such wait (a window that never changes
    size). Returns the frames seen. */
WatchedWindow watchWhile (juce::ComponentPeer& peer, juce::Rectangle<int> screen, const std::function<void()>& action,
                          juce::RelativeTime spanAfterTheChange);

/** Letters, digits, spaces, commas, points and minus signs typed on the server's keyboard (XTest),
    then Return when asked: the server delivers each key to the window that holds its keyboard focus. */
void typeWithXTest (const juce::String& text, bool thenReturn = false);

/** One key by its X name ("Escape", "BackSpace", "a"), with Control held when asked, pressed on the
    server's keyboard (XTest). */
void keyWithXTest (const char* keyName, bool withControl = false);
} // namespace testing_support
