// Each product's editor walked to 150 % and back in a window around it, as the standalone
// application holds it, read back from a private X server: watched over time on a busy machine, the
// grown window never shows black, and back at 100 % what the pictures, glows, heap and window's paint
// image held for 150 % is let go, on a 1x and on a 2x desktop.

#include "framework/SettingsFile.h"
#include "products/SingleProductRows.h"
#include "products/pro/ProEditorFixture.h"
#include "ui/BlurredShadow.h"
#include "ui/GraphicsResource.h"
#include "ui/UiTestSupport.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

namespace ui_scale_walk_x11_tests
{

using namespace testing_support;

namespace
{
const juce::Rectangle<int> screen{1280, 1024}; // with-xvfb.sh's screen

/** The share of an image's pixels that are pure black: what the server shows of a window's part
    nothing has painted yet, and no picture of ours has anywhere. */
double blackShare (const juce::Image& pixels)
{
    int black = 0;
    for (int y = 0; y < pixels.getHeight(); ++y)
        for (int x = 0; x < pixels.getWidth(); ++x)
            if ((pixels.getPixelAt (x, y).getARGB() & 0xffffffu) == 0)
                ++black;
    return (double)black / (double)(pixels.getWidth() * pixels.getHeight());
}

/** The process's resident memory from /proc/self/status: what no file backs (the heap's), what a
    file backs (the program's code and the pictures embedded in it, read in place) and the shared
    memory (the window's paint image, which JUCE puts in a shared segment for the X server). */
struct ResidentMemory
{
    double anonymous = 0, file = 0, shared = 0; // bytes
};

ResidentMemory residentMemory()
{
    std::ifstream status ("/proc/self/status");
    ResidentMemory memory;
    std::string key;
    double kibibytes = 0;
    while (status >> key)
    {
        if (key == "RssAnon:" && status >> kibibytes)
            memory.anonymous = kibibytes * 1024.0;
        else if (key == "RssFile:" && status >> kibibytes)
            memory.file = kibibytes * 1024.0;
        else if (key == "RssShmem:" && status >> kibibytes)
            memory.shared = kibibytes * 1024.0;
        status.ignore (std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return memory;
}

/** What our picture caches hold: the registry's decoded pictures and every glow's buffers. */
size_t pictureCacheBytes()
{
    return GraphicsResource::getInstance()->getDecodedBytes() + BlurredShadow::getBytesHeldByAll();
}

constexpr double mebibyte = 1024.0 * 1024.0;

// The address and thread sanitizers bring their own heap, which holds freed memory back on purpose:
// under them the heap's figure says nothing about ours.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool theHeapIsGlibcs = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool theHeapIsGlibcs = false;
#else
constexpr bool theHeapIsGlibcs = true;
#endif
#else
constexpr bool theHeapIsGlibcs = true;
#endif

/** A product's editor in a window around it on a desktop at a scale, the UI scale set as the credit
    screen's buttons set it. */
template <typename Scene> struct ScaleWalk
{
    explicit ScaleWalk (float desktopScale)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (desktopScale);
        SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, 100);
        scene = std::make_unique<Scene>();
        // Tooltips off, as the user's switch turns them off: a slow machine gives the pointer, resting
        // where the server put it, the time to raise one, whose black frame would read as unpainted.
        auto& editor = scene->editor();
        editor.tooltipToggleButton.setToggleState (false, juce::dontSendNotification);
        editor.onTooltipToggleStateChanged();
        surrounding = std::make_unique<SurroundingWindow> (*scene->host);
        window = std::make_unique<TestWindow> (*surrounding, surrounding->getBounds(), false);
    }

    ~ScaleWalk()
    {
        window.reset();
        surrounding.reset();
        scene.reset();
        SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, 100);
        drainMessages();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    juce::ComponentPeer& peer() { return window->peer(); }

    /** What the server shows of the window's part on its screen. */
    juce::Image shown()
    {
        syncJuceWithTheServer();
        return windowPixels (peer(), peer().getBounds().withZeroOrigin().getIntersection (screen));
    }

    /** The setting changed as a UI-size button changes it, and the message queue drained. */
    void switchTo (int percent)
    {
        SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, percent);
        drainMessages();
        ASSERT_EQ (scene->host->getScale(), UIScaleLimits::scaleForPercent (percent));
    }

    /** A few frames painted, as the window paints while it stays at a scale: the displays that move
        draw their glows at the scale, and the window shows all of it. */
    void paintFrames()
    {
        constexpr int frames = 4;
        for (int frame = 0; frame < frames; ++frame)
        {
            surrounding->repaint();
            ASSERT_TRUE (paintPendingNow (peer()));
        }
        ASSERT_TRUE (pumpUntilX ([&] { return blackShare (shown()) == 0.0; }, "the window to show it all"));
    }

    std::unique_ptr<Scene> scene;
    std::unique_ptr<SurroundingWindow> surrounding;
    std::unique_ptr<TestWindow> window;
};

/** The first switch to 150 %, clicked on the credit screen's button as a user clicks it while every
    core is busy, and watched as the user sees it, on the screen, for two seconds from the first frame
    at the new size: no frame at the new size shows black, the first included (before, the grown part
    stayed black until the new picture was painted, a second and more on a busy machine, and until
    the pointer moved when that paint was skipped; with the size held back until that paint, a busy
    server still now and then served the watcher between the new size and the picture, and one frame
    showed the old picture with the grown part black). Every frame with black is kept as a snapshot
    beside the first at the new size. On a 2x desktop the part of Korvo Pro's and Korvo Tone's windows
    that grows lies off the screen; the other editors grow onto it. */
template <typename Scene>
void expectNoBlackFrameAfterTheSwitch (const char* product, float desktopScale, int fromPercent = 100)
{
    SCOPED_TRACE (juce::String (product) + " on a " + juce::String (desktopScale) + "x desktop from " +
                  juce::String (fromPercent) + " %");
    ScaleWalk<Scene> walk (desktopScale);
    if (fromPercent != 100)
        walk.switchTo (fromPercent);
    auto& editor = walk.scene->editor();
    editor.creditScreen.setVisible (true);
    walk.paintFrames();

    auto& button = editor.uiScaleButtons[4];
    ASSERT_EQ (DulpAudioProcessorEditor::uiScaleValues[4], 150);
    // The server's pixels: the test's screen has a scale of 1, the desktop's scale is JUCE's own.
    const auto buttonOnTheScreen = [&]
    { return (button.localPointToGlobal (button.getLocalBounds().getCentre()).toFloat() * desktopScale).roundToInt(); };
    // A window wider than the screen is moved left until the button lies on it, as a user drags it.
    if (const auto beyond = buttonOnTheScreen().x - (screen.getRight() - 64); beyond > 0)
    {
        walk.surrounding->setTopLeftPosition (-juce::roundToInt ((float)beyond / desktopScale), 0);
        walk.paintFrames();
    }
    const auto click = buttonOnTheScreen();
    ASSERT_TRUE (screen.contains (click)) << product << ": the 150 % button lies off the screen";

    WatchedWindow watched;
    {
        const BusyMachine busy;
        watched = watchWhile (
            walk.peer(), screen, [&] { clickWithXTest (click); }, juce::RelativeTime::seconds (2.0));
    }
    ASSERT_TRUE (watched.changed) << product << ": the window never took a new size";
    EXPECT_EQ (walk.scene->host->getScale(), UIScaleLimits::scaleForPercent (150));

    const auto firstAtTheNewSize = std::find_if (watched.frames.begin() + 1, watched.frames.end(),
                                                 [&] (const WatchedFrame& frame) {
                                                     return frame.width != watched.frames.front().width ||
                                                            frame.height != watched.frames.front().height;
                                                 });
    const auto name = juce::String (product).toLowerCase().replace (" ", "-") + "-" + juce::String (fromPercent) +
                      "-to-150-" + juce::String ((int)desktopScale) + "x";
    int blackFrames = 0;
    double blackest = 0.0;
    juce::String shares;
    for (auto frame = firstAtTheNewSize; frame != watched.frames.end(); ++frame)
    {
        const auto index = (int)(frame - firstAtTheNewSize);
        shares << juce::String (frame->msAfterAction, 0) << " ms " << juce::String (100.0 * frame->blackShare, 1)
               << " %, ";
        if (frame->picture.isValid())
            keepSnapshot (frame->picture, name + "-frame-" + juce::String (index));
        blackFrames += frame->blackShare > 0.0 ? 1 : 0;
        blackest = std::max (blackest, frame->blackShare);
    }
    std::printf ("[ figures  ] %s at %gx, busy: %d frames at 150 %% watched, %d of them with black, the "
                 "blackest %.1f %% black; each frame's time after the click and black share: %s\n",
                 product, (double)desktopScale, (int)(watched.frames.end() - firstAtTheNewSize), blackFrames,
                 100.0 * blackest, shares.toRawUTF8());
    EXPECT_EQ (blackFrames, 0) << product << ": a frame at the new size shows black (" << 100.0 * blackest << " %)";
    editor.creditScreen.setVisible (false);
}

/** 150 % and back on a desktop: the pictures and glows drawn for 150 % are let go on the editor's
    tick, the heap gives back what 150 %'s drawing freed, and the window paints into an image of its
    size again. No tick runs at 150 %: a short visit is given back as well as a long one. */
template <typename Scene> void expectTheMemoryBackAfter150Percent (const char* product, float desktopScale)
{
    SCOPED_TRACE (juce::String (product) + " on a " + juce::String (desktopScale) + "x desktop");
    ScaleWalk<Scene> walk (desktopScale);
    auto& editor = walk.scene->editor();
    const auto releaseTicks = [&]
    {
        // Two of the editor's release periods: the first may still see 150 %'s paints.
        for (int tick = 0; tick < 2 * DulpAudioProcessorEditor::ticksBetweenPictureReleases; ++tick)
            editor.timerCallback();
    };

    walk.paintFrames();
    releaseTicks();
    const auto openedCaches = pictureCacheBytes();
    const auto opened = residentMemory();

    walk.switchTo (150);
    walk.paintFrames();
    const auto grownCaches = pictureCacheBytes();
    const auto grown = residentMemory();

    walk.switchTo (100);
    walk.paintFrames();
    releaseTicks();
    const auto backCaches = pictureCacheBytes();
    const auto back = residentMemory();

    std::printf ("[ figures  ] %s at %gx: picture caches %.1f / %.1f / %.1f MiB, resident anonymous %.1f / %.1f / "
                 "%.1f MiB, file %.1f / %.1f / %.1f MiB, shared %.1f / %.1f / %.1f MiB (opened / at 150 %% / back "
                 "at 100 %%)\n",
                 product, (double)desktopScale, (double)openedCaches / mebibyte, (double)grownCaches / mebibyte,
                 (double)backCaches / mebibyte, opened.anonymous / mebibyte, grown.anonymous / mebibyte,
                 back.anonymous / mebibyte, opened.file / mebibyte, grown.file / mebibyte, back.file / mebibyte,
                 opened.shared / mebibyte, grown.shared / mebibyte, back.shared / mebibyte);

    // What moving glows hold changes with the waves' heights from frame to frame, by far less than
    // 150 % adds.
    EXPECT_LE ((double)backCaches, (double)openedCaches * 1.05 + 64.0 * 1024.0)
        << product << ": the picture caches keep what 150 % drew";
    // The heap touches a little more as the window keeps painting; 150 % kept 10 to 20 MiB at 2x.
    constexpr double anonymousMarginMiB = 3.0;
    if (theHeapIsGlibcs)
        EXPECT_LE (back.anonymous, opened.anonymous + anonymousMarginMiB * mebibyte)
            << product << ": the heap keeps what 150 % freed";
    // The window's paint image, a little over 1 MiB at 1x and 5 MiB at 2x: at 150 % it is 2.25 times
    // as large, and back at 100 % it may be no larger than when the editor opened.
    constexpr double sharedMarginMiB = 0.25;
    EXPECT_LE (back.shared, opened.shared + sharedMarginMiB * mebibyte)
        << product << ": the window keeps painting into 150 %'s image";
}

template <typename Scene> void expectTheWalk (const char* product)
{
    for (const auto desktopScale : {1.0f, 2.0f})
    {
        expectNoBlackFrameAfterTheSwitch<Scene> (product, desktopScale);
        expectTheMemoryBackAfter150Percent<Scene> (product, desktopScale);
    }
}
} // namespace

TEST (UIScaleWalkX11, KorvoPro) { expectTheWalk<ProEditorScene<>> ("Korvo Pro"); }

// From a size other than 100 %, where the window grows by less.
TEST (UIScaleWalkX11, KorvoCompFrom120Percent)
{
    for (const auto desktopScale : {1.0f, 2.0f})
        expectNoBlackFrameAfterTheSwitch<ProductRow<CompProcessor>::Scene> ("Korvo Comp", desktopScale, 120);
}

[[maybe_unused]] const bool singleProductsWalk =
    registerForEveryProduct ("UIScaleWalkX11", __FILE__, __LINE__,
                             [] (auto row)
                             {
                                 using Row = decltype (row);
                                 expectTheWalk<typename Row::Scene> (Row::Processor::product.name);
                             });

} // namespace ui_scale_walk_x11_tests
