// What each product's editor shows in a real window on a private X server, at 1x and 2x, read back
// from the server: the glare picture rises from nothing where it begins, with no seam through the
// controls beneath; the credit screen's "UI SIZE" caption stands level with the UI-size buttons;
// the preset box frames the name and both arrows; the credit screen's link buttons stand in one
// row; bypassed, the overlay cuts no knob in two, its foot crosses no panel, its dimming ends only
// where a panel ends and its caption stands over no control; the first frame after the switch to
// 150 % paints the whole grown window, and back at 100 % the 2x pictures are let go; Korvo Max's
// three clip buttons each carry their own label; Korvo Sat's two captions over the Character fader
// stand apart; the value bubbles of Korvo Sat's Character and Korvo Tone's and Korvo Pro's Sub
// faders show "+100%" whole at the top of their travel; the output trim's column keeps the input's
// margin from its panel's border. The pixels read are kept for a person to look at.

#include "products/SingleProductRows.h"
#include "products/comp/CompEditorScene.h"
#include "products/max/MaxEditorScene.h"
#include "products/mod/ModEditorScene.h"
#include "products/pro/ProEditorFixture.h"
#include "products/sat/SatEditorScene.h"
#include "products/tone/ToneEditorScene.h"
#include "products/transient/TransientEditorScene.h"
#include "ui/UiTestSupport.h"
#include "x11/X11TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace editor_pictures_x11_tests
{

using namespace testing_support;

namespace
{
constexpr int screenWidth = 1280; // with-xvfb.sh's screen

/** Brightness (the largest of the three channels, 0 to 255) of a pixel. */
int levelOf (juce::Colour colour) { return std::max ({colour.getRed(), colour.getGreen(), colour.getBlue()}); }

/** Text drawn in the pictures is far brighter than any panel, band or backdrop under it. */
constexpr int inkLevel = 80;

/** A product's host editor in a real window at a desktop scale. Each read opens the window afresh
    with its left edge placed so that what is read lies on the server's screen (at 2x the screen
    holds only part of an editor), and waits until the server shows it painted. */
template <typename Scene> struct EditorInAWindow
{
    explicit EditorInAWindow (float scaleToUse) : scale (scaleToUse)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
    }

    ~EditorInAWindow()
    {
        window.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    DulpAudioProcessorEditor& editor() { return scene.editor(); }

    /** An area of a component, in the editor's own units. */
    juce::Rectangle<int> inEditor (juce::Component& component, juce::Rectangle<int> area)
    {
        return editor().getLocalArea (&component, area);
    }

    /** What the server shows of an area of the editor (its own units), one pixel a server pixel.
        Black is taken for a part not yet painted unless the area's picture holds black itself. */
    juce::Image read (juce::Rectangle<int> area, bool holdsBlack = false)
    {
        constexpr int margin = 8;
        const auto unitsOnScreen = (int)((float)screenWidth / scale);
        const auto left = std::min (0, unitsOnScreen - margin - area.getRight());
        if (window == nullptr || left != windowLeft)
        {
            window.reset();
            windowLeft = left;
            window = std::make_unique<TestWindow> (
                *scene.host, juce::Rectangle<int> (left, 0, scene.host->getWidth(), scene.host->getHeight()), false);
        }

        juce::Image pixels;
        const auto inWindow = (scene.host->getLocalArea (&editor(), area).toFloat() * scale).toNearestInt();
        // A window's part not yet painted is black, which our pictures are only where a caller says.
        const auto painted = [&]
        {
            paintPendingNow (window->peer());
            pixels = windowPixels (window->peer(), inWindow);
            if (!pixels.isValid())
                return false;
            for (int y = 0; !holdsBlack && y < pixels.getHeight(); ++y)
                for (int x = 0; x < pixels.getWidth(); ++x)
                    if ((pixels.getPixelAt (x, y).getARGB() & 0xffffffu) == 0)
                        return false;
            return true;
        };
        EXPECT_TRUE (pumpUntilX (painted, "the window to show the area painted"));
        return pixels;
    }

    /** Reads the area again until it differs from what was read before and two reads a turn of the
        message loop apart agree: after a change the window repaints on its next frames. */
    juce::Image readChanged (juce::Rectangle<int> area, const juce::Image& before)
    {
        juce::Image pixels;
        const auto same = [] (const juce::Image& a, const juce::Image& b)
        {
            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                        return false;
            return true;
        };
        const auto settled = [&]
        {
            pixels = read (area);
            if (same (pixels, before))
                return false;
            pumpMessages (1);
            return same (pixels, read (area));
        };
        EXPECT_TRUE (pumpUntilX (settled, "the window to show the change"));
        return pixels;
    }

    float scale;
    Scene scene;
    std::unique_ptr<TestWindow> window;
    int windowLeft = 0;
};

juce::String suffix (float scale) { return "-" + juce::String ((int)scale) + "x"; }

/** The glare adds light over whatever lies beneath it. Where it begins inside a panel, over the
    controls, the light it adds must rise from nothing: a column that starts at full strength is a
    seam a user sees through the knobs. Reads the area across its left edge with and without the
    glare, and bounds the step between neighbouring columns of what it adds. */
template <typename Scene> void expectTheGlareToRiseWithoutASeam (EditorInAWindow<Scene>& shown, const char* product)
{
    auto& glare = shown.editor().glareImage;
    ASSERT_TRUE (glare.isVisible());
    const auto edge = glare.getX(), start = std::max (0, edge - 4);
    const auto area = juce::Rectangle<int> (start, glare.getY(), 64, glare.getHeight() * 3 / 5);

    const auto with = shown.read (area);
    glare.setVisible (false);
    const auto without = shown.readChanged (area, with);
    glare.setVisible (true);

    // A step of two levels is below what an eye tells apart on these dark panels; a seam is the
    // glare's full strength at once, about ten.
    constexpr int largestStep = 2;
    const auto scale = shown.scale;
    const auto edgeColumn = juce::roundToInt ((float)(edge - start) * scale);
    int steepest = 0, brightest = 0;
    for (int y = 0; y < with.getHeight(); ++y)
    {
        const auto added = [&] (int x)
        { return levelOf (with.getPixelAt (x, y)) - levelOf (without.getPixelAt (x, y)); };
        for (int x = 0; x < with.getWidth(); ++x)
            brightest = std::max (brightest, added (x));
        for (int x = std::max (1, edgeColumn - 3); x <= edgeColumn + 3; ++x)
            steepest = std::max (steepest, std::abs (added (x) - added (x - 1)));
    }

    EXPECT_LE (steepest, largestStep) << product << ": the glare's light jumps at its left edge (x " << edge << ")";
    EXPECT_GE (brightest, 3) << product << ": the glare adds light inside its edge";
    keepSnapshot (with, juce::String (product).toLowerCase().replace (" ", "-") + "-glare-edge" + suffix (scale));
}

/** The rows of an image that hold ink, as runs [first, last] of consecutive rows. */
std::vector<juce::Range<int>> inkBands (const juce::Image& pixels)
{
    std::vector<juce::Range<int>> bands;
    for (int y = 0; y < pixels.getHeight(); ++y)
    {
        bool ink = false;
        for (int x = 0; x < pixels.getWidth() && !ink; ++x)
            ink = levelOf (pixels.getPixelAt (x, y)) >= inkLevel;
        if (!ink)
            continue;
        if (!bands.empty() && bands.back().getEnd() == y)
            bands.back().setEnd (y + 1);
        else
            bands.push_back ({y, y + 1});
    }
    return bands;
}

/** The middle of an image's ink, from its highest to its lowest inked row, in the image's rows. */
float inkMiddle (const juce::Image& pixels)
{
    const auto bands = inkBands (pixels);
    if (bands.empty())
        return -1.0f;
    return (float)(bands.front().getStart() + bands.back().getEnd()) * 0.5f;
}

/** Shows or hides the credit screen and waits until the window shows the change (over the header's
    middle, where the credit screen's UI-size row lies). */
template <typename Scene> void showCreditScreen (EditorInAWindow<Scene>& shown, bool show)
{
    auto& editor = shown.editor();
    const auto row = shown.inEditor (editor.creditScreen, editor.uiScaleButtons[0].getBounds());
    const auto before = shown.read (row);
    editor.creditScreen.setVisible (show);
    shown.readChanged (row, before);
}

/** "UI SIZE" reads as the UI-size buttons' caption when it stands level with them: its letters'
    middle at the middle of the smallest button's letters. */
template <typename Scene>
void expectTheUiSizeCaptionLevelWithItsButtons (EditorInAWindow<Scene>& shown, const char* product)
{
    auto& editor = shown.editor();
    showCreditScreen (shown, true);
    auto& smallest = editor.uiScaleButtons[0];
    const auto button = shown.inEditor (editor.creditScreen, smallest.insets.subtractedFrom (smallest.getBounds()));
    // The caption is set right, ending a few units left of the first button.
    const auto captionArea = juce::Rectangle<int> (button.getX() - 64, button.getY() - 12, 60, button.getHeight() + 24);
    const auto caption = shown.read (captionArea);
    const auto buttonPixels = shown.read (button.withY (captionArea.getY()).withHeight (captionArea.getHeight()));
    showCreditScreen (shown, false);
    const auto name = juce::String (product).toLowerCase().replace (" ", "-");
    keepSnapshot (caption, name + "-ui-size-caption" + suffix (shown.scale));
    keepSnapshot (buttonPixels, name + "-ui-size-button" + suffix (shown.scale));

    const auto captionMiddle = inkMiddle (caption) / shown.scale, buttonMiddle = inkMiddle (buttonPixels) / shown.scale;
    ASSERT_GE (captionMiddle, 0.0f) << product << ": no caption left of the UI-size buttons";
    ASSERT_GE (buttonMiddle, 0.0f) << product << ": the smallest UI-size button shows nothing";
    EXPECT_NEAR (captionMiddle, buttonMiddle, 1.5f) << product << ": \"UI SIZE\" stands above or below its buttons";
}

/** The preset box frames the name and the previous and next arrows: the box's dark fill shows
    behind both arrows as behind the name, and differs from the header band above it. */
template <typename Scene> void expectThePresetBoxToFrameTheArrows (EditorInAWindow<Scene>& shown, const char* product)
{
    auto& editor = shown.editor();
    const auto name = editor.presetName.getBounds(), previous = editor.presetPrevButton.getBounds(),
               next = editor.presetNextButton.getBounds();
    const auto header = name.getUnion (next).withY (2).withBottom (name.getBottom());
    const auto pixels = shown.read (header);
    const auto at = [&] (int x, int y)
    {
        return pixels.getPixelAt (juce::roundToInt ((float)(x - header.getX()) * shown.scale),
                                  juce::roundToInt ((float)(y - header.getY()) * shown.scale));
    };

    // Below the box's shaded top, clear of the name's letters, the arrows and the box's outline.
    const auto y = name.getBottom() - 9;
    const auto inBox = at (name.getX() + 6, y);
    const auto band = at (next.getCentreX(), 5);
    const auto apart = [] (juce::Colour a, juce::Colour b) { return std::abs (levelOf (a) - levelOf (b)); };
    ASSERT_GE (apart (inBox, band), 6) << product << ": the preset box differs from the header band";
    EXPECT_LE (apart (at (previous.getX() + 5, y), inBox), 2) << product << ": the box is behind the previous arrow";
    EXPECT_LE (apart (at (next.getRight() - 5, y), inBox), 2) << product << ": the box is behind the next arrow";
    keepSnapshot (pixels,
                  juce::String (product).toLowerCase().replace (" ", "-") + "-preset-box" + suffix (shown.scale));
}

/** Korvo Sat's two captions over the Character fader, from the panel's top down to the fader:
    "CHARACTER", then "BRIGHT" at the fader's top end, two lines of letters apart. */
void expectTheCharacterCaptionsApart (EditorInAWindow<SatEditorScene<>>& shown)
{
    auto& fader = shown.scene.editor().satCharacterSlider;
    const auto above = juce::Rectangle<int> (fader.getBounds().getCentreX() - 32, 70, 64, fader.getY() - 70);
    const auto pixels = shown.read (above);
    EXPECT_EQ (inkBands (pixels).size(), 2u) << "Korvo Sat: the two captions above the Character fader overlap";
    keepSnapshot (pixels, "korvo-sat-character-captions" + suffix (shown.scale));
}

/** Korvo Max's clip buttons, off, soft and hard: each shows letters in its middle, inside its frame,
    and no two look alike (unlabelled, the two not chosen are the same picture). */
void expectALabelOnEachClipButton (EditorInAWindow<MaxEditorScene<>>& shown)
{
    auto& buttons = shown.scene.editor().maxCharacterButton;
    const auto column = buttons[0].getBounds().getUnion (buttons[2].getBounds());
    const auto pixels = shown.read (column);
    keepSnapshot (pixels, "korvo-max-clip-buttons" + suffix (shown.scale));

    std::vector<juce::Image> middles;
    for (auto& button : buttons)
    {
        const auto middle = (button.getBounds().reduced (8, 9) - column.getPosition()).toFloat() * shown.scale;
        middles.push_back (pixels.getClippedImage (middle.toNearestInt()));
    }

    const auto inkedPixels = [] (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += levelOf (image.getPixelAt (x, y)) >= inkLevel ? 1 : 0;
        return count;
    };
    const auto differingPixels = [] (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += std::abs (levelOf (a.getPixelAt (x, y)) - levelOf (b.getPixelAt (x, y))) >= 40 ? 1 : 0;
        return count;
    };

    const char* const names[] = {"off", "soft", "hard"};
    for (size_t i = 0; i < middles.size(); ++i)
    {
        EXPECT_GE (inkedPixels (middles[i]), 10) << "Korvo Max: the " << names[i] << " button carries no label";
        for (size_t j = i + 1; j < middles.size(); ++j)
            EXPECT_GE (differingPixels (middles[i], middles[j]), 10)
                << "Korvo Max: the " << names[i] << " and " << names[j] << " buttons look alike";
    }
}

template <typename Scene> juce::AudioProcessorParameter& globalEnableOf (Scene& scene)
{
    if constexpr (std::is_same_v<Scene, ProEditorScene<>>)
        return *scene.pro->getGlobalEnable();
    else
        return *scene.processor->getGlobalEnable();
}

/** An area of the bypassed editor drawn by the editor itself at the window's scale, with the overlay
    fully faded in and without it: what the overlay takes away is all that differs between the two. */
template <typename Scene>
std::pair<juce::Image, juce::Image> withAndWithoutTheOverlay (EditorInAWindow<Scene>& shown, juce::Rectangle<int> area)
{
    auto& editor = shown.editor();
    auto& overlay = editor.bypassImage;
    auto& globalEnable = globalEnableOf (shown.scene);

    // A tooltip the resting pointer raised (late, on a slow machine) stands in front of the overlay
    // and would read as a gap in its dimming.
    std::vector<Tooltip*> shownTips;
    for (auto* tip : editor.tooltips)
        if (tip->isVisible())
        {
            shownTips.push_back (tip);
            tip->setVisible (false);
        }
    Scene::set (globalEnable, 0.0f);
    editor.updateGlobalBypassState (false);
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&overlay, false);
    overlay.setAlpha (1.0f);
    auto with = editor.createComponentSnapshot (area, true, shown.scale);
    overlay.setVisible (false);
    auto without = editor.createComponentSnapshot (area, true, shown.scale);
    overlay.setVisible (true);
    Scene::set (globalEnable, 1.0f);
    editor.updateGlobalBypassState (false);
    for (auto* tip : shownTips)
        tip->setVisible (true);
    return {with, without};
}

/** Two levels are below what an eye tells apart; a cut is the overlay's whole dimming at once. */
constexpr int largestDimmingStep = 2;

/** Bypassed, the overlay dims what it covers: where its rectangle begins over a knob, the knob must
    not be cut in two, one half dimmed and the other bright. Draws each knob the overlay's left edge
    crosses with and without the overlay, and bounds the step across that edge between neighbouring
    columns of what the overlay takes away. */
template <typename Scene>
void expectTheBypassOverlayNotToCutTheKnobs (EditorInAWindow<Scene>& shown,
                                             std::initializer_list<juce::Component*> knobs, const char* product)
{
    auto& overlay = shown.editor().bypassImage;
    const auto edge = overlay.getX();
    const auto scale = shown.scale;
    for (auto* knob : knobs)
    {
        ASSERT_LT (knob->getX(), edge) << product << ": " << knob->getName() << " starts left of the overlay";
        ASSERT_GT (knob->getRight(), edge) << product << ": " << knob->getName() << " reaches into the overlay";
        const auto area = knob->getBounds().getIntersection (overlay.getBounds().withLeft (knob->getX()));
        const auto pictures = withAndWithoutTheOverlay (shown, area);
        const auto &with = pictures.first, &without = pictures.second;

        const auto edgeColumn = juce::roundToInt ((float)(edge - area.getX()) * scale);
        int steepest = 0;
        for (int y = 0; y < with.getHeight(); ++y)
        {
            const auto dimmed = [&] (int x)
            { return levelOf (without.getPixelAt (x, y)) - levelOf (with.getPixelAt (x, y)); };
            for (int x = std::max (1, edgeColumn - 3); x <= std::min (with.getWidth() - 1, edgeColumn + 3); ++x)
                steepest = std::max (steepest, std::abs (dimmed (x) - dimmed (x - 1)));
        }
        EXPECT_LE (steepest, largestDimmingStep)
            << product << ": the bypass overlay's edge (x " << edge << ") cuts " << knob->getName() << " in two";
        keepSnapshot (with, juce::String (product).toLowerCase().replace (" ", "-") + "-bypass-edge-" +
                                knob->getName() + suffix (scale));
    }
}

/** Bypassed, the overlay reads as one evenly dimmed panel: its bottom edge must not cross a panel's
    fill, the panel's top dimmed and its foot bright. Draws a band across that edge with and without
    the overlay; wherever what lies beneath runs on across the edge, what the overlay takes away must
    not step there. */
template <typename Scene>
void expectTheBypassOverlayToEndWithItsPanel (EditorInAWindow<Scene>& shown, const char* product)
{
    auto& editor = shown.editor();
    const auto edge = editor.bypassImage.getBottom();
    const auto scale = shown.scale;
    constexpr int reach = 6;
    const auto area = editor.bypassImage.getBounds()
                          .withTop (edge - reach)
                          .withBottom (edge + reach)
                          .getIntersection (editor.getLocalBounds());
    ASSERT_LT (edge, area.getBottom()) << product << ": the overlay ends at the editor's foot";
    const auto pictures = withAndWithoutTheOverlay (shown, area);
    const auto &with = pictures.first, &without = pictures.second;

    const auto above = juce::roundToInt ((float)(edge - area.getY()) * scale) - 1, below = above + 1;
    int steepest = 0, worstColumn = -1;
    for (int x = 0; x < with.getWidth(); ++x)
    {
        const auto beneath = [&] (int y) { return levelOf (without.getPixelAt (x, y)); };
        const auto dimmed = [&] (int y) { return beneath (y) - levelOf (with.getPixelAt (x, y)); };
        const auto step = std::abs (dimmed (above) - dimmed (below));
        if (std::abs (beneath (above) - beneath (below)) <= largestDimmingStep && step > steepest)
        {
            steepest = step;
            worstColumn = x;
        }
    }
    EXPECT_LE (steepest, largestDimmingStep)
        << product << ": the bypass overlay's bottom edge (y " << edge << ") crosses a panel's fill at x "
        << area.getX() + juce::roundToInt ((float)worstColumn / scale);
    keepSnapshot (with,
                  juce::String (product).toLowerCase().replace (" ", "-") + "-bypass-bottom-edge" + suffix (scale));
}

/** Bypassed, the overlay dims whole panels: wherever its dimming ends inside its rectangle, what
    lies beneath ends too (a panel's border, a gap), or it cuts what it covers in two. Draws the whole
    overlay's area with and without it and looks for a run of neighbouring pixels, across a line,
    where what lies beneath runs on but what the overlay takes away steps. A run shorter than a few units is a rounded
   corner's soft edge. The caption's rows are left out: its letters brighten what they cover. */
template <typename Scene>
void expectTheBypassOverlayToDimOnlyWholePanels (EditorInAWindow<Scene>& shown, const char* product)
{
    auto& editor = shown.editor();
    const auto area = editor.bypassImage.getBounds().getIntersection (editor.getLocalBounds());
    const auto pictures = withAndWithoutTheOverlay (shown, area);
    const auto &with = pictures.first, &without = pictures.second;
    const auto width = with.getWidth(), height = with.getHeight();
    const auto beneath = [&] (int x, int y) { return levelOf (without.getPixelAt (x, y)); };
    const auto dimmed = [&] (int x, int y) { return beneath (x, y) - levelOf (with.getPixelAt (x, y)); };
    const auto cut = [&] (int x, int y, int nx, int ny)
    {
        return std::abs (beneath (x, y) - beneath (nx, ny)) <= largestDimmingStep &&
               std::abs (dimmed (x, y) - dimmed (nx, ny)) > largestDimmingStep;
    };

    // The caption's rows, widened by the letters' soft edges, and where its letters stand.
    const auto margin = juce::roundToInt (4.0f * shown.scale);
    std::vector<bool> captionRow ((size_t)height, false);
    juce::Rectangle<int> letters;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (dimmed (x, y) < -largestDimmingStep)
            {
                letters = letters.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                            : letters.getUnion (juce::Rectangle<int> (x, y, 1, 1));
                for (int row = std::max (0, y - margin); row < std::min (height, y + margin + 1); ++row)
                    captionRow[(size_t)row] = true;
            }

    // The caption stands over no control: a control beneath it reads as part of the word.
    const auto caption = (letters.toFloat() / shown.scale).getSmallestIntegerContainer() + area.getPosition();
    ASSERT_FALSE (letters.isEmpty()) << product << ": the bypass overlay shows no caption";
    const auto backdrop = [] (const juce::String& name)
    { return name.endsWith ("Image") || name.endsWithIgnoreCase ("glow") || name.contains ("Overlay"); };
    for (auto* control : editor.getChildren())
        if (control->isVisible() && !backdrop (control->getName()))
            EXPECT_FALSE (control->getBounds().intersects (caption))
                << product << ": the bypass caption (" << caption.toString().toStdString() << ") stands over "
                << control->getName() << " (" << control->getBounds().toString().toStdString() << ")";

    const auto longestHarmless = juce::roundToInt (3.0f * shown.scale);
    int longest = 0;
    juce::Point<int> worst;
    const auto note = [&] (int run, int x, int y)
    {
        if (run > longest)
        {
            longest = run;
            worst = {x, y};
        }
    };
    // Across each row boundary, along it; then across each column boundary, down it.
    for (int y = 0; y + 1 < height; ++y)
        for (int x = 0, run = 0; x < width; ++x)
            note (run = (!captionRow[(size_t)y] && !captionRow[(size_t)y + 1] && cut (x, y, x, y + 1)) ? run + 1 : 0, x,
                  y);
    for (int x = 0; x + 1 < width; ++x)
        for (int y = 0, run = 0; y < height; ++y)
            note (run = (!captionRow[(size_t)y] && cut (x, y, x + 1, y)) ? run + 1 : 0, x, y);

    const auto at = area.getPosition() + (worst.toFloat() / shown.scale).roundToInt();
    EXPECT_LE (longest, longestHarmless) << product << ": the bypass overlay's dimming ends inside a panel, near "
                                         << at.x << ", " << at.y;
    keepSnapshot (with, juce::String (product).toLowerCase().replace (" ", "-") + "-bypassed" + suffix (shown.scale));
}

void expectCompsOverlayNotToCutItsKnobs (EditorInAWindow<CompEditorScene<>>& shown)
{
    auto& editor = shown.scene.editor();
    expectTheBypassOverlayNotToCutTheKnobs (shown, {&editor.compAmountKnob, &editor.compColorKnob}, "Korvo Comp");
}

void expectTransientsOverlayNotToCutItsKnobs (EditorInAWindow<TransientEditorScene<>>& shown)
{
    auto& editor = shown.scene.editor();
    expectTheBypassOverlayNotToCutTheKnobs (shown, {&editor.transientKnob, &editor.shapeKnob}, "Korvo Transient");
}

void expectModsOverlayNotToCutItsKnobs (EditorInAWindow<ModEditorScene<>>& shown)
{
    auto& editor = shown.scene.editor();
    expectTheBypassOverlayNotToCutTheKnobs (shown, {&editor.depthKnob, &editor.driftKnob}, "Korvo Mod");
}

/** The credit screen's three link buttons stand in one row: their faces, as drawn, share their top
    and their middle (a taller picture whose face hangs lower reads as a button out of line). */
template <typename Scene> void expectTheCreditButtonsInOneRow (EditorInAWindow<Scene>& shown, const char* product)
{
    auto& editor = shown.editor();
    showCreditScreen (shown, true);
    SpriteButton* const buttons[] = {&editor.creditPdfButton, &editor.creditUpdateButton, &editor.creditSupportButton};
    auto row = buttons[0]->getBounds();
    for (auto* button : buttons)
        row = row.getUnion (button->getBounds());
    const auto area = shown.inEditor (editor.creditScreen, row);

    const auto with = shown.read (area);
    for (auto* button : buttons)
        button->setVisible (false);
    const auto without = shown.readChanged (area, with);
    for (auto* button : buttons)
        button->setVisible (true);
    showCreditScreen (shown, false);
    keepSnapshot (with,
                  juce::String (product).toLowerCase().replace (" ", "-") + "-credit-buttons" + suffix (shown.scale));

    // Each button's face: the rows, within its columns, where it changes what the screen shows.
    std::vector<juce::Range<float>> faces;
    for (auto* button : buttons)
    {
        const auto columns = ((button->getBounds() - row.getPosition()).toFloat() * shown.scale).toNearestInt();
        int top = -1, bottom = -1;
        for (int y = 0; y < with.getHeight(); ++y)
            for (int x = columns.getX(); x < columns.getRight(); ++x)
                if (std::abs (levelOf (with.getPixelAt (x, y)) - levelOf (without.getPixelAt (x, y))) >= 8)
                {
                    top = top < 0 ? y : top;
                    bottom = y + 1;
                }
        ASSERT_GE (top, 0) << product << ": " << button->getName() << " shows nothing";
        faces.push_back ({(float)top / shown.scale, (float)bottom / shown.scale});
    }

    for (size_t i = 1; i < faces.size(); ++i)
    {
        EXPECT_NEAR (faces[i].getStart(), faces[0].getStart(), 1.0f)
            << product << ": " << buttons[i]->getName() << "'s face starts higher or lower than "
            << buttons[0]->getName() << "'s";
        EXPECT_NEAR ((faces[i].getStart() + faces[i].getEnd()) * 0.5f, (faces[0].getStart() + faces[0].getEnd()) * 0.5f,
                     1.0f)
            << product << ": " << buttons[i]->getName() << " hangs out of line with " << buttons[0]->getName();
    }
}

/** Whether an image holds a pixel of pure black: what the server shows of a window's part nothing
    has painted yet, and no picture of ours has anywhere. */
bool hasUnpaintedPixels (const juce::Image& pixels)
{
    for (int y = 0; y < pixels.getHeight(); ++y)
        for (int x = 0; x < pixels.getWidth(); ++x)
            if ((pixels.getPixelAt (x, y).getARGB() & 0xffffffu) == 0)
                return true;
    return false;
}

/** The user's walk through the credit screen's 150 % button and back to 100 %, at a desktop scale
    of 1, in a window around the editor: the first frame after the window grows paints all of it
    (before, the grown part stayed black until the pointer passed over it); the 2x pictures 150 %
    draws are let go on the editor's tick once the window is back at 100 %, and the 1x ones it shows
    stay. */
template <typename Scene>
void expectTheWalkThrough150PercentAndBack (EditorInAWindow<Scene>& shown, const char* product)
{
    auto& editor = shown.editor();
    editor.creditScreen.setVisible (true);
    shown.window.reset();
    SurroundingWindow surrounding (*shown.scene.host);
    TestWindow window (surrounding, surrounding.getBounds(), false);
    auto& peer = window.peer();
    const auto base = surrounding.getLocalBounds();
    const auto visible = [&] { return peer.getBounds().withZeroOrigin().getIntersection ({screenWidth, 1024}); };
    const auto painted = [&]
    {
        paintPendingNow (peer);
        return !hasUnpaintedPixels (windowPixels (peer, visible()));
    };
    ASSERT_TRUE (pumpUntilX (painted, "the window to show the credit screen at 100 %")) << product;
    // The credit screen's close button marks the first frame at 150 %: where the cross's middle moves
    // to, 100 % shows none of it.
    auto& close = editor.creditCloseButton;
    const auto closeMiddle = [&] { return surrounding.getLocalPoint (&close, close.getLocalBounds().getCentre()); };
    const auto marker = (closeMiddle().toFloat() * 1.5f).roundToInt();
    ASSERT_LT (levelOf (windowPixels (peer, base).getPixelAt (marker.x, marker.y)), inkLevel) << product;

    clickWithXTest (
        editor.uiScaleButtons[4].localPointToGlobal (editor.uiScaleButtons[4].getLocalBounds().getCentre()));
    const auto grownWidth = UIScaleLimits::scaledLength (base.getWidth(), 1.5f);
    ASSERT_TRUE (pumpUntilX ([&] { return peer.getBounds().getWidth() == grownWidth; }, "the window to take 150 %"))
        << product;
    ASSERT_LE (closeMiddle().getDistanceFrom (marker), 1) << product;
    // The first frame after the resize: the one that has drawn the close button at 150 %. Whatever
    // the resize asked to repaint, it painted.
    juce::Image grown;
    ASSERT_TRUE (pumpUntilX (
        [&]
        {
            paintPendingNow (peer);
            grown = windowPixels (peer, visible());
            return grown.isValid() && levelOf (grown.getPixelAt (marker.x, marker.y)) >= inkLevel;
        },
        "the first frame at 150 %"))
        << product;
    keepSnapshot (grown, juce::String (product).toLowerCase().replace (" ", "-") + "-first-frame-at-150");
    EXPECT_FALSE (hasUnpaintedPixels (grown)) << product << ": part of the grown window is left black";

    auto& registry = *GraphicsResource::getInstance();
    EXPECT_GT (registry.getDecodedBytes (1), 0u) << product << ": 150 % draws the 2x pictures";

    clickWithXTest (
        editor.uiScaleButtons[2].localPointToGlobal (editor.uiScaleButtons[2].getLocalBounds().getCentre()));
    ASSERT_TRUE (
        pumpUntilX ([&] { return peer.getBounds().getWidth() == base.getWidth(); }, "the window to take 100 %"))
        << product;
    ASSERT_TRUE (pumpUntilX (painted, "the window to show the credit screen at 100 % again")) << product;

    // Two of the editor's release periods: the first may still see 150 %'s paints.
    for (int tick = 0; tick < 2 * DulpAudioProcessorEditor::ticksBetweenPictureReleases; ++tick)
        editor.timerCallback();
    EXPECT_EQ (registry.getDecodedBytes (1), 0u) << product << ": the 2x pictures are still held at 100 %";
    EXPECT_GT (registry.getDecodedBytes (0), 0u) << product << ": the 1x pictures the window shows are kept";
    editor.creditScreen.setVisible (false);
}

/** A fader's value bubble at the top of its travel ("+100%" in the widest), fully shown: from the
    field's left edge to its right edge, the text's ink keeps off both, so no sign or unit is cut. */
template <typename Scene>
void expectTheBubbleToShowItsTextWholeAtTheTop (EditorInAWindow<Scene>& shown, DulpSlider& fader, const char* what)
{
    SCOPED_TRACE (what);
    ASSERT_NE (fader.valueEditor, nullptr);
    auto& bubble = *fader.valueEditor;
    auto* parameter = bubble.editableParamValue.parameter;
    ASSERT_NE (parameter, nullptr);
    parameter->setValueNotifyingHost (1.0f);

    const auto field = (bubble.editableParamValue.getBounds().toFloat() * shown.scale).toNearestInt();
    juce::Image pixels;
    const auto inkInColumn = [&] (int x)
    {
        for (int y = field.getY(); y < field.getBottom(); ++y)
            if (levelOf (pixels.getPixelAt (x, y)) > inkLevel)
                return true;
        return false;
    };
    const auto inkColumns = [&]
    {
        int columns = 0;
        for (int x = field.getX(); x < field.getRight(); ++x)
            columns += inkInColumn (x) ? 1 : 0;
        return columns;
    };

    // On a loaded machine the bubble may go again, or reach the server later, than the read: it is
    // shown and read again until its text is there; what is checked is only where the text stands.
    for (int attempt = 0; attempt < 8 && (attempt == 0 || inkColumns() == 0); ++attempt)
    {
        bubble.show();
        ASSERT_TRUE (pumpUntilX (
            [&]
            {
                return bubble.isVisible() && bubble.getAlpha() == 1.0f &&
                       !juce::Desktop::getInstance().getAnimator().isAnimating (&bubble);
            },
            "the bubble to show"));
        // Korvo Pro's bubble picture holds black; the fade has ended, so it is painted.
        pixels = shown.read (shown.inEditor (bubble, bubble.getLocalBounds()), true);
    }
    keepSnapshot (pixels,
                  juce::String (what).toLowerCase().replace (" ", "-") + "-bubble-at-the-top" + suffix (shown.scale));
    bubble.setVisible (false);

    ASSERT_GT (inkColumns(), 0) << what << ": the bubble shows no text";
    EXPECT_FALSE (inkInColumn (field.getX())) << what << ": the text is cut at the field's left edge";
    EXPECT_FALSE (inkInColumn (field.getRight() - 1)) << what << ": the text is cut at the field's right edge";
}

void expectTonesSubBubbleWhole (EditorInAWindow<ToneEditorScene<>>& shown)
{
    expectTheBubbleToShowItsTextWholeAtTheTop (shown, shown.scene.editor().eqSlider[0], "Korvo Tone SUB");
}

void expectProsSubBubbleWhole (EditorInAWindow<ProEditorScene<>>& shown)
{
    expectTheBubbleToShowItsTextWholeAtTheTop (shown, shown.scene.editor().eqSlider[0], "Korvo Pro SUB");
}

void expectSatsCharacterBubbleWhole (EditorInAWindow<SatEditorScene<>>& shown)
{
    expectTheCharacterCaptionsApart (shown);
    expectTheBubbleToShowItsTextWholeAtTheTop (shown, shown.scene.editor().satCharacterSlider, "Korvo Sat CHARACTER");
}

/** How far, in the editor's units, a trim column's outermost ink (its knob, its field's text and its
    caption above or below them) stands from the border of the panel it stands in, or from the editor's
    edge where no panel border lies between. The border is found along the knob's middle row, where
    only the panel's fill lies between the knob and it: the first pixel whose level steps off that
    fill. */
template <typename Scene>
float trimColumnMargin (EditorInAWindow<Scene>& shown, juce::Component& knob, juce::Component& field, bool leftSide,
                        const juce::String& snapshotName)
{
    auto& editor = shown.editor();
    const auto column = knob.getBounds().getUnion (field.getBounds());
    // The captions stand a line above the knobs or a line below the fields.
    constexpr int captionReach = 22;
    const auto band =
        juce::Rectangle<int>::leftTopRightBottom (
            leftSide ? 0 : knob.getBounds().getCentreX(), column.getY() - captionReach,
            leftSide ? knob.getBounds().getCentreX() : editor.getWidth(), column.getBottom() + captionReach)
            .getIntersection (editor.getLocalBounds());
    const auto pixels = shown.read (band);
    keepSnapshot (pixels, snapshotName + suffix (shown.scale));

    const auto scale = shown.scale;
    const auto toPixels = [&] (juce::Point<int> point)
    { return ((point - band.getPosition()).toFloat() * scale).roundToInt(); };
    const auto outward = leftSide ? -1 : 1;
    const auto knobMiddle = toPixels (knob.getBounds().getCentre());
    const auto knobEdge = toPixels ({leftSide ? knob.getX() - 1 : knob.getRight(), 0}).x;
    const auto inside = [&] (int x) { return x >= 0 && x < pixels.getWidth(); };

    const auto fill = levelOf (pixels.getPixelAt (knobEdge, knobMiddle.y));
    auto border = knobEdge;
    while (inside (border) && std::abs (levelOf (pixels.getPixelAt (border, knobMiddle.y)) - fill) <= 8)
        border += outward;

    auto ink = border - outward;
    const auto inkInColumn = [&] (int x)
    {
        for (int y = 0; y < pixels.getHeight(); ++y)
            if (levelOf (pixels.getPixelAt (x, y)) >= inkLevel)
                return true;
        return false;
    };
    while (ink != knobMiddle.x && !inkInColumn (ink))
        ink -= outward;
    return (float)(std::abs (border - ink) - 1) / scale;
}

/** The output trim's column mirrors the input's: its caption, knob and field keep at least the input
    column's margin from their panel's border (before, every single-module editor's output column stood
    nearer its border, Korvo Comp's and Korvo Sat's OUTPUT a few units from it). */
template <typename Scene>
void expectTheOutputColumnToKeepTheInputsMargin (EditorInAWindow<Scene>& shown, const char* product)
{
    auto& editor = shown.scene.editor();
    const auto name = juce::String (product).toLowerCase().replace (" ", "-");
    const auto input = trimColumnMargin (shown, editor.inputKnob, editor.inputGainEditor, true, name + "-input-column");
    const auto output =
        trimColumnMargin (shown, editor.outputKnob, editor.outputGainEditor, false, name + "-output-column");
    std::printf ("[ figures  ] %s at %gx: the input column stands %.1f units from its border, the output %.1f\n",
                 product, (double)shown.scale, (double)input, (double)output);
    // A unit either way is the letters' own shapes: the field's first and last glyphs, "I" against "T".
    EXPECT_GE (output, input - 1.0f) << product << ": the output column stands nearer its panel's border (" << output
                                     << " units) than the input column does (" << input << ")";
}

/** The checks every editor passes, then the product's own, at 1x and 2x. */
template <typename Scene>
void expectWhatEveryEditorShows (const char* product, void (*ownChecks) (EditorInAWindow<Scene>&) = nullptr)
{
    for (const auto scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE (juce::String (product) + " at " + juce::String (scale) + "x");
        EditorInAWindow<Scene> shown (scale);
        expectTheGlareToRiseWithoutASeam (shown, product);
        expectTheUiSizeCaptionLevelWithItsButtons (shown, product);
        expectThePresetBoxToFrameTheArrows (shown, product);
        if constexpr (!std::is_same_v<Scene, ProEditorScene<>>)
            expectTheCreditButtonsInOneRow (shown, product);
        expectTheBypassOverlayToEndWithItsPanel (shown, product);
        expectTheBypassOverlayToDimOnlyWholePanels (shown, product);
        expectTheOutputColumnToKeepTheInputsMargin (shown, product);
        if (scale == 1.0f)
            expectTheWalkThrough150PercentAndBack (shown, product);
        if (ownChecks != nullptr)
            ownChecks (shown);
    }
}

/** What a single-module product's editor must show beyond what every editor shows, and the words
    after its code name in its test's name. A product without an entry here has the shared checks. */
template <typename Processor> struct OwnPictures
{
    static constexpr const char* shows = "ShowsItsGlareCaptionAndPresetBoxWhole";
    static constexpr std::nullptr_t checks = nullptr;
};

constexpr const char* knobsWholeWhenBypassed = "ShowsItsGlareCaptionPresetBoxAndItsKnobsWholeWhenBypassed";

template <> struct OwnPictures<ToneProcessor> : OwnPictures<void>
{
    static constexpr auto checks = expectTonesSubBubbleWhole;
};

template <> struct OwnPictures<SfxProcessor>
{
    static constexpr const char* shows = knobsWholeWhenBypassed;
    static constexpr auto checks = expectModsOverlayNotToCutItsKnobs;
};

template <> struct OwnPictures<CompProcessor>
{
    static constexpr const char* shows = knobsWholeWhenBypassed;
    static constexpr auto checks = expectCompsOverlayNotToCutItsKnobs;
};

template <> struct OwnPictures<TransientProcessor>
{
    static constexpr const char* shows = knobsWholeWhenBypassed;
    static constexpr auto checks = expectTransientsOverlayNotToCutItsKnobs;
};

template <> struct OwnPictures<SaturateProcessor>
{
    static constexpr const char* shows = "ShowsItsGlareCaptionPresetBoxAndCharacterCaptionsApart";
    static constexpr auto checks = expectSatsCharacterBubbleWhole;
};

template <> struct OwnPictures<MaxProcessor>
{
    static constexpr const char* shows = "ShowsItsGlareCaptionPresetBoxAndALabelOnEachClipButton";
    static constexpr auto checks = expectALabelOnEachClipButton;
};
} // namespace

TEST (EditorPicturesX11, KorvoProShowsItsGlareCaptionAndPresetBoxWhole)
{
    expectWhatEveryEditorShows<ProEditorScene<>> ("Korvo Pro", expectProsSubBubbleWhole);
}

[[maybe_unused]] const bool singleProductPictures = registerForEveryProduct (
    "EditorPicturesX11", __FILE__, __LINE__,
    [] (auto row)
    {
        using Row = decltype (row);
        expectWhatEveryEditorShows<typename Row::Scene> (Row::Processor::product.name,
                                                         OwnPictures<typename Row::Processor>::checks);
    },
    [] (auto row) { return std::string (OwnPictures<typename decltype (row)::Processor>::shows); });

} // namespace editor_pictures_x11_tests
