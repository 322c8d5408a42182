// Korvo Tone's editor after its layout: the geometry the post-layout steps give the controls, the
// analyser button, the shared filter strip, and the air glow. What every single-module editor shares
// is in SingleModuleEditorTests.

#include "products/SingleProductRows.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace tone_editor_tests
{

using namespace testing_support;

namespace
{
/** Korvo Tone's editor open as a host opens it. */
using ToneEditor = EditorTest<ToneEditorScene<>>;

} // namespace

// Checks the geometry the post-layout steps leave on the two slope knobs, the eight faders, the
// analyser and the curve's band handles.
TEST_F (ToneEditor, thePostLayoutStepsGiveTheKnobsAndSlidersTheirGeometry)
{
    struct KnobRow
    {
        SpriteKnob& knob;
        juce::Rectangle<int> bounds;
    };
    const KnobRow knobs[] = {{editor.lpfSlopeKnob, {652, 520, 37, 37}}, {editor.hpfSlopeKnob, {103, 520, 37, 37}}};
    for (const auto& row : knobs)
    {
        EXPECT_EQ (row.knob.getBounds(), row.bounds) << row.knob.getName();
        EXPECT_EQ (row.knob.insets, juce::BorderSize<int> (12)) << "the picture stays where it was";
        EXPECT_TRUE (row.knob.vertical) << "positions run down the rows";
        // In JUCE this is the drag distance in pixels that covers the knob's whole range.
        EXPECT_EQ (row.knob.getMouseDragSensitivity(), 110) << row.knob.getName();
    }

    // The six EQ faders, Air included, share one geometry; the two filter faders differ from them
    // and from each other.
    expectFaderRows ({
        FaderRow{editor.eqSlider[0], 4, 136, 55, 26, false, false},
        FaderRow{editor.eqSlider[1], 4, 136, 55, 26, false, false},
        FaderRow{editor.eqSlider[2], 4, 136, 55, 26, false, false},
        FaderRow{editor.eqSlider[3], 4, 136, 55, 26, false, false},
        FaderRow{editor.eqSlider[4], 4, 136, 55, 26, false, false},
        FaderRow{editor.eqSlider[5], 4, 136, 55, 26, false, false},
        FaderRow{editor.lpfSlider, 34, 430, 24, 48, true, true},
        FaderRow{editor.hpfSlider, 22, 418, 24, 48, true, false},
    });

    // The analyser has the curve's bounds and lies directly behind it.
    EXPECT_EQ (editor.eqFFTDisplayComponent.getBounds(), juce::Rectangle<int> (107, 182, 604, 120));
    // The analyser's child index is exactly one less than the curve's, so it is painted directly
    // behind the curve with nothing between them.
    EXPECT_EQ (editor.getIndexOfChildComponent (&editor.eqFFTDisplayComponent),
               editor.getIndexOfChildComponent (&editor.eqCurveView) - 1);
    EXPECT_EQ (editor.eqFFTDisplayComponent.colour, juce::Colour (0xff233c4b));

    // Band width 604 / 5 = 120.8; each handle moves 0.4 of it either side of its band's centre.
    EXPECT_FLOAT_EQ (editor.eqCurveView.bandSpanX, 48.32f);
    for (int band = 0; band < 5; ++band)
    {
        // The centres run 60.4, 181.2, 302, 422.8 and 543.6, and each handle keeps within 48.32 of
        // its centre.
        EXPECT_FLOAT_EQ (editor.eqCurveView.bandCentreX[(size_t)band], ((float)band + 0.5f) * 120.8f) << band;
        // The pointers must be equal, so the curve and the fader share one bubble object, not two
        // that must be kept in step.
        EXPECT_EQ (editor.eqCurveView.gainValueEditors[(size_t)band], editor.eqSlider[(size_t)band].valueEditor.get())
            << "band " << band << " shows its fader's gain bubble";
    }
}

TEST_F (ToneEditor, theAnalyserButtonShowsAndHidesTheAnalyserAndEveryNewEditorStartsWithItOn)
{
    {
        auto& mouse = showOnDesktop();
        auto& button = editor.eqFFTDisplayButton;

        // Rows 0 to 2 while on, 3 to 5 while off: idle, hovered, pressed; disabled alike.
        struct Look
        {
            bool on, enabled, pressed, hovered;
            int row;
        };
        const Look looks[] = {
            {true, true, false, false, 0},  {true, true, false, true, 1},   {true, true, true, false, 2},
            {false, true, false, false, 3}, {false, true, false, true, 4},  {false, true, true, false, 5},
            {true, false, false, false, 0}, {false, false, true, false, 5},
        };
        for (const auto& look : looks)
        {
            // The bits are 8 for on, 4 for disabled, 2 for pressed and 1 for hovered. On and
            // hovered is 9, giving row 1; disabled looks reuse the enabled rows, so on and
            // disabled is 12, giving row 0.
            const int index =
                (look.on ? 8 : 0) + (look.enabled ? 0 : 4) + (look.pressed ? 2 : 0) + (look.hovered ? 1 : 0);
            EXPECT_EQ (button.sprites[(size_t)index], juce::Point<int> (0, look.row)) << "state " << index;
        }

        // The mouse works in the host's coordinates, so the button's centre is mapped from the
        // button into the host.
        const auto centre = scene.host->getLocalPoint (&button, button.getLocalBounds().getCentre().toFloat());
        mouse.click (centre);
        // Delivers the messages the click queued before the toggle state and the visibility are
        // read.
        drainMessages();
        EXPECT_FALSE (button.getToggleState());
        EXPECT_FALSE (editor.eqFFTDisplayComponent.isVisible()) << "a click hides the analyser";

        mouse.click (centre);
        drainMessages();
        EXPECT_TRUE (button.getToggleState());
        EXPECT_TRUE (editor.eqFFTDisplayComponent.isVisible()) << "another shows it again";
        EXPECT_EQ (editor.getIndexOfChildComponent (&editor.eqFFTDisplayComponent),
                   editor.getIndexOfChildComponent (&editor.eqCurveView) - 1)
            << "the curve stays in front";

        // A third click leaves the analyser off, so the reopened editor below has to turn it on by
        // itself.
        mouse.click (centre);
        drainMessages();
        ASSERT_FALSE (editor.eqFFTDisplayComponent.isVisible());
    }
    shown.reset();

    // Closing and reopening builds a new editor, which starts with the analyser on even though the
    // last one was left off.
    scene.host.reset();
    scene.open();
    EXPECT_TRUE (scene.editor().eqFFTDisplayButton.getToggleState()) << "the choice is not kept";
    EXPECT_TRUE (scene.editor().eqFFTDisplayComponent.isVisible());
}

TEST_F (ToneEditor, onTheSharedFilterStripOnlyAPressOnAThumbMovesThatThumbsSlider)
{
    auto& mouse = showOnDesktop();
    auto& lowPass = *scene.processor->toneModule.paramToneLPF;
    auto& highPass = *scene.processor->toneModule.paramToneHPF;

    // Thumb centres are taken in slider coordinates and mapped into the host, where the mouse
    // works.
    auto thumbCentre = [&] (SpriteLinearSlider& slider)
    { return scene.host->getLocalPoint (&slider, slider.getThumbBounds().getCentre()); };

    struct Case
    {
        const char* pressOn;
        std::function<juce::Point<float>()> where;
        bool movesHighPass, movesLowPass;
    };
    const Case cases[] = {
        {"the high-pass thumb", [&] { return thumbCentre (editor.hpfSlider); }, true, false},
        {"the low-pass thumb", [&] { return thumbCentre (editor.lpfSlider); }, false, true},
        {"between the thumbs",
         [&] { return scene.host->getLocalPoint (&editor.hpfSlider, juce::Point<float> (225.0f, 36.0f)); }, false,
         false},
    };

    for (const auto& c : cases)
    {
        const auto highBefore = highPass.get(), lowBefore = lowPass.get();
        const auto from = c.where();
        // Towards the middle of the strip, where neither filter meets the other.
        const auto towardsMiddle = from.x < (float)scene.host->getWidth() / 2.0f ? 40.0f : -40.0f;
        mouse.press (from);
        mouse.drag (from.translated (towardsMiddle / 2.0f, 0.0f));
        mouse.drag (from.translated (towardsMiddle, 0.0f));
        mouse.release (from.translated (towardsMiddle, 0.0f));
        drainMessages();

        // Only the parameter of the pressed thumb may change; a press between the thumbs must
        // change neither.
        EXPECT_EQ (highPass.get() != highBefore, c.movesHighPass) << c.pressOn;
        EXPECT_EQ (lowPass.get() != lowBefore, c.movesLowPass) << c.pressOn;
    }
}

// Both sheets have 128 rows. The low-pass slider maps value 0 to row 127 and 1 to row 0; the
// high-pass slider maps them the other way.
TEST_F (ToneEditor, theLowPassSheetIsReadFromItsEnd)
{
    struct Case
    {
        SpriteHorizontalSlider& slider;
        double value;
        int row;
        const char* why;
    };
    const Case cases[] = {
        {editor.lpfSlider, 0.0, 127, "the lowest low-pass frequency shows the last row"},
        {editor.lpfSlider, 1.0, 0, "the highest shows the first"},
        {editor.hpfSlider, 0.0, 0, "the lowest high-pass frequency shows the first row"},
        {editor.hpfSlider, 1.0, 127, "the highest the last"},
    };
    for (const auto& c : cases)
    {
        c.slider.setValue (c.value, juce::dontSendNotification);
        c.slider.updateSprite(); // as a change of its parameter does
        EXPECT_EQ (c.slider.spriteRow, c.row) << c.why;
    }
}

TEST_F (ToneEditor, theAirGlowFollowsAirChangedOnAnotherThreadOnceTheMessageThreadRuns)
{
    auto& air = *scene.processor->toneModule.paramExciterGain;

    // a = 0.8 x Air, kept as round(a x 255).
    struct Case
    {
        float air;
        int alpha;
    };
    // Worked through the formula above: Air 1 gives 0.8 and 204, Air 0.5 gives 0.4 and 102, and
    // Air 0 gives 0.
    const Case cases[] = {{1.0f, 204}, {0.5f, 102}, {0.0f, 0}};

    for (const auto& c : cases)
    {
        const int before = alphaByte (editor.airGlow);
        {
            // The host's thread needs nothing of the message thread, which waits here without turning.
            const ScopedWatchdog watchdog ("Air moved on another thread");
            // Two hundred random writes come before the case's value, so the glow must end on the
            // last write, not on one the message thread happened to see.
            std::thread host (
                [&]
                {
                    juce::Random random (7);
                    for (int i = 0; i < 200; ++i)
                        air.setValueNotifyingHost (random.nextFloat());
                    air.setValueNotifyingHost (c.air);
                });
            host.join();
        }
        // Right after the join the glow still has its old alpha, because nothing from the host's
        // thread changed it.
        EXPECT_EQ (alphaByte (editor.airGlow), before) << "the host's thread touches no component";

        // Only when the message thread's work runs does the glow take the final value of Air.
        scene.tick();
        EXPECT_EQ (alphaByte (editor.airGlow), c.alpha) << "Air " << c.air;
    }
}

} // namespace tone_editor_tests
