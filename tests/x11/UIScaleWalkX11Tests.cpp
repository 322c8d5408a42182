// Each product's editor walked to 150 % and back in a window around it, as the standalone
// application holds it, read back from a private X server: once the switch has been handled the
// grown window shows no black, and back at 100 % what the pictures and glows held for 150 % is let
// go, on a 1x and on a 2x desktop.

#include "framework/SettingsFile.h"
#include "products/comp/CompEditorScene.h"
#include "products/max/MaxEditorScene.h"
#include "products/mod/ModEditorScene.h"
#include "products/pro/ProEditorFixture.h"
#include "products/sat/SatEditorScene.h"
#include "products/tone/ToneEditorScene.h"
#include "products/transient/TransientEditorScene.h"
#include "ui/BlurredShadow.h"
#include "ui/GraphicsResource.h"
#include "ui/UiTestSupport.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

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

/** The process's resident memory that no file or shared segment backs: the heap's. */
size_t anonymousResidentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    size_t total = 0, resident = 0, shared = 0;
    statm >> total >> resident >> shared;
    return (resident - shared) * (size_t)::sysconf (_SC_PAGESIZE);
}

/** What our picture caches hold: the registry's decoded pictures and every glow's buffers. */
size_t pictureCacheBytes()
{
    return GraphicsResource::getInstance()->getDecodedBytes() + BlurredShadow::getBytesHeldByAll();
}

constexpr double mebibyte = 1024.0 * 1024.0;

/** A product's editor in a window around it on a desktop at a scale, the UI scale set as the credit
    screen's buttons set it. */
template <typename Scene> struct ScaleWalk
{
    explicit ScaleWalk (float desktopScale)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (desktopScale);
        SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, 100);
        scene = std::make_unique<Scene>();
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

    /** The same, with the editor told of the change before the message loop turns again: whatever
        the window shows then, the switch itself painted. */
    void switchWithoutATurnTo (int percent)
    {
        SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, percent);
        scene->host->changeListenerCallback (SettingsFile::getInstance());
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

/** The first switch to 150 % on a 1x desktop, where the grown part of the window lies on the screen:
    once the switch has been handled, the window shows all of it painted (before, the grown part stayed
    black until the window's next frame, which the first paint at 150 % put off by a decoding of
    every 2x picture). */
template <typename Scene> void expectNoBlackRightAfterTheSwitch (const char* product)
{
    SCOPED_TRACE (product);
    ScaleWalk<Scene> walk (1.0f);
    walk.paintFrames();

    walk.switchWithoutATurnTo (150);
    const auto grown = walk.shown();
    keepSnapshot (grown, juce::String (product).toLowerCase().replace (" ", "-") + "-right-after-150");
    std::printf ("[ figures  ] %s right after the switch to 150 %%: %.1f %% of the window on the screen black\n",
                 product, 100.0 * blackShare (grown));
    EXPECT_EQ (blackShare (grown), 0.0) << product << ": part of the grown window shows black";
}

/** 150 % and back on a desktop: the pictures and glows drawn for 150 % are let go on the editor's
    tick, and the heap gives the memory back. */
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
    const auto openedResident = anonymousResidentBytes();

    walk.switchTo (150);
    walk.paintFrames();
    const auto grownCaches = pictureCacheBytes();
    const auto grownResident = anonymousResidentBytes();
    const auto platformScale = walk.peer().getPlatformScaleFactor();
    const auto grownWindowPictureBytes = (double)walk.peer().getBounds().getWidth() *
                                         (double)walk.peer().getBounds().getHeight() * platformScale * platformScale *
                                         4.0;

    walk.switchTo (100);
    walk.paintFrames();
    releaseTicks();
    const auto backCaches = pictureCacheBytes();
    const auto backResident = anonymousResidentBytes();

    std::printf ("[ figures  ] %s at %gx: picture caches %.1f / %.1f / %.1f MiB, anonymous resident %.1f / %.1f / "
                 "%.1f MiB (opened / at 150 %% / back at 100 %%)\n",
                 product, (double)desktopScale, (double)openedCaches / mebibyte, (double)grownCaches / mebibyte,
                 (double)backCaches / mebibyte, (double)openedResident / mebibyte, (double)grownResident / mebibyte,
                 (double)backResident / mebibyte);

    // What moving glows hold changes with the waves' heights from frame to frame, by far less than
    // 150 % adds.
    EXPECT_LE ((double)backCaches, (double)openedCaches * 1.05 + 64.0 * 1024.0)
        << product << ": the picture caches keep what 150 % drew";
    // Generous: the heap keeps some of what it held at its height, fonts keep glyphs they rendered,
    // and JUCE 7.0.5's X11 window keeps the picture it paints into at its largest size until three
    // seconds pass without a paint.
    constexpr double residentMarginMiB = 8.0;
    EXPECT_LE ((double)backResident, (double)openedResident + residentMarginMiB * mebibyte + grownWindowPictureBytes)
        << product << ": the resident memory stays up after 150 %";
}

template <typename Scene> void expectTheWalk (const char* product)
{
    expectNoBlackRightAfterTheSwitch<Scene> (product);
    for (const auto desktopScale : {1.0f, 2.0f})
        expectTheMemoryBackAfter150Percent<Scene> (product, desktopScale);
}
} // namespace

TEST (UIScaleWalkX11, KorvoPro) { expectTheWalk<ProEditorScene<>> ("Korvo Pro"); }
TEST (UIScaleWalkX11, KorvoTone) { expectTheWalk<ToneEditorScene<>> ("Korvo Tone"); }
TEST (UIScaleWalkX11, KorvoMod) { expectTheWalk<ModEditorScene<>> ("Korvo Mod"); }
TEST (UIScaleWalkX11, KorvoComp) { expectTheWalk<CompEditorScene<>> ("Korvo Comp"); }
TEST (UIScaleWalkX11, KorvoTransient) { expectTheWalk<TransientEditorScene<>> ("Korvo Transient"); }
TEST (UIScaleWalkX11, KorvoSat) { expectTheWalk<SatEditorScene<>> ("Korvo Sat"); }
TEST (UIScaleWalkX11, KorvoMax) { expectTheWalk<MaxEditorScene<>> ("Korvo Max"); }

} // namespace ui_scale_walk_x11_tests
