// Image tooltips: fades that take the share of 200 ms left from the current alpha, interrupted fades
// that stop where they are, the rule for disabled controls and the tooltip switch, and associations
// with components that go first.

#include "support/TestHelpers.h"
#include "ui/Tooltip.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace tooltip_tests
{

using namespace testing_support;

namespace
{
std::vector<std::pair<std::string, std::string>> files()
{
    return {{"tooltip-knob.png", pngBytes (codedSheet (1, 1, 40, 24, 0))},
            {"tooltip-knob@2x.png", pngBytes (codedSheet (1, 1, 40, 24, 1))}};
}

const GraphicsResource::SpriteSheetRow noSheets[] = {{nullptr, {}}};

/** An animator the test steps by hand. Start and end speeds of 1 make the desktop animator's curve
    a straight line, so after t of T ms the alpha is from + (to - from) * t / T. */
struct SteppedAnimator : Tooltip::AlphaAnimator
{
    struct Fade
    {
        float from = 0.0f, to = 0.0f;
        int milliseconds = 0;
    };

    void animateAlpha (juce::Component& component, float targetAlpha, int milliseconds) override
    {
        target = &component;
        running = Fade{component.getAlpha(), targetAlpha, milliseconds};
        elapsed = 0;
        started.push_back (*running);
    }

    void cancel (juce::Component& component) override
    {
        if (&component == target)
            running.reset();
    }

    void advance (int milliseconds)
    {
        if (!running)
            return;

        elapsed = std::min (elapsed + milliseconds, running->milliseconds);
        const float done = running->milliseconds > 0 ? (float)elapsed / (float)running->milliseconds : 1.0f;
        target->setAlpha (running->from + (running->to - running->from) * done);

        if (elapsed == running->milliseconds)
            running.reset();
    }

    juce::Component* target = nullptr;
    std::optional<Fade> running;
    int elapsed = 0;
    std::vector<Fade> started;
};

/** A window with a tooltip and the control it explains (a knob with a value field inside it). The
    pointer moves through the window's peer, so JUCE's own dispatch sends the entries and exits to the
    knob and the field, and through the knob's listeners to the tooltip. */
struct TooltipFixture
{
    TooltipFixture()
    {
        editor.setBounds (100, 100, 300, 200);
        editor.addAndMakeVisible (panel);
        panel.setBounds (0, 0, 300, 200);
        panel.addAndMakeVisible (knob);
        knob.setBounds (20, 20, 60, 60);
        knob.addAndMakeVisible (valueField);
        valueField.setBounds (10, 40, 40, 15);

        tooltip.animator = &animator;
        tooltip.setImageResourceName ("tooltip-knob");
        tooltip.setTopLeftPosition (90, 20);
        tooltip.associate (&knob);
        editor.addChildComponent (tooltip);

        editor.setVisible (true);
        editor.addToDesktop (0);
        mouse.emplace (editor);
        moveAway();
    }

    ~TooltipFixture()
    {
        editor.removeFromDesktop();
        drainMessages();
    }

    void moveOnto (juce::Component& c)
    {
        mouse->move (editor.getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat());
    }
    void moveAway() { mouse->move (blank); }

    const juce::Point<float> blank{250.0f, 180.0f};
    ScopedGraphics graphics{files(), noSheets};
    SteppedAnimator animator;
    juce::Component editor, panel, knob, valueField;
    Tooltip tooltip;
    std::optional<PeerMouse> mouse;
};

// A component keeps its alpha in steps of 1/255 (so it reads back within a step of what was set);
// fades are timed from the alpha it holds.
constexpr float alphaStep = 1.0f / 255.0f;
float held (float alpha) { return std::round (alpha * 255.0f) / 255.0f; }
int fadeInMs (float alpha) { return (int)std::lround ((1.0f - held (alpha)) * Tooltip::fullFadeMs); }
int fadeOutMs (float alpha) { return (int)std::lround (held (alpha) * Tooltip::fullFadeMs); }
} // namespace

TEST (Tooltip, aNewTooltipIsHiddenClickThroughAndTakesItsPicturesSize)
{
    TooltipFixture f;

    EXPECT_FALSE (f.tooltip.isVisible()) << "not visible until its first fade-in";
    EXPECT_EQ (f.tooltip.getBounds(), juce::Rectangle<int> (90, 20, 40, 24));
    EXPECT_TRUE (f.tooltip.isEnabled());
    EXPECT_FALSE (f.tooltip.showOverDisabled);
    EXPECT_TRUE (f.animator.started.empty());

    f.moveOnto (f.knob);
    f.animator.advance (Tooltip::fullFadeMs);
    ASSERT_TRUE (f.tooltip.isVisible());
    EXPECT_EQ (f.editor.getComponentAt (100, 30), &f.panel) << "clicks fall through where it shows";
}

TEST (Tooltip, eachFadeTakesTheShareOf200MsLeftFromTheCurrentAlpha)
{
    enum Place
    {
        away,
        onKnob,
        onField
    };

    struct Step
    {
        const char* why;
        int msOfPreviousFade; // how far the running fade gets before the pointer moves
        Place to;
        float alphaBefore;  // where the previous fade has taken the alpha, from + (to - from) * t / T
        float fadeFrom;     // the same, except for a hidden tooltip, which is shown at alpha 0
        bool fadesOutFirst; // knob to field: the knob's exit, then the field's entry
        bool fadesIn;
    };

    // Full fade-in 0 -> 1 over 200 ms, interrupted at 50 ms: 0.25. The fade-out from there lasts
    // 0.25 * 200 = 50 ms; after 30 of them the alpha is 0.25 * (1 - 30 / 50) = 0.1.
    const Step steps[] = {
        {"entering the knob shows the hidden tooltip (at a component's first alpha, 1) from nothing", 0, onKnob, 1.0f,
         0.0f, false, true},
        {"leaving after a quarter of the fade-in", 50, away, 0.25f, 0.25f, false, false},
        {"coming back when the fade-out reached 0.1", 30, onKnob, 0.1f, 0.1f, false, true},
        {"leaving once fully shown", 1000, away, 1.0f, 1.0f, false, false},
        {"entering again after fading out to nothing", 1000, onKnob, 0.0f, 0.0f, false, true},
        {"moving onto the value field inside the knob: out, and at once back in over what is left", 1000, onField, 1.0f,
         1.0f, true, true},
        {"leaving the field once that fade-in has ended", 0, away, 1.0f, 1.0f, false, false},
        {"back on the field halfway through the fade-out", 100, onField, 0.5f, 0.5f, false, true},
    };

    TooltipFixture f;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.why);
        f.animator.advance (step.msOfPreviousFade);
        ASSERT_NEAR (f.tooltip.getAlpha(), step.alphaBefore, alphaStep);
        const auto fadesBefore = f.animator.started.size();

        if (step.to == away)
            f.moveAway();
        else
            f.moveOnto (step.to == onKnob ? f.knob : f.valueField);

        ASSERT_EQ (f.animator.started.size(), fadesBefore + (step.fadesOutFirst ? 2 : 1));
        const auto& fade = f.animator.started.back();
        EXPECT_TRUE (f.tooltip.isVisible());
        EXPECT_NEAR (fade.from, step.fadeFrom, alphaStep) << "starts where the alpha is: the previous fade stopped";
        EXPECT_EQ (fade.to, step.fadesIn ? 1.0f : 0.0f);
        EXPECT_EQ (fade.milliseconds, step.fadesIn ? fadeInMs (step.fadeFrom) : fadeOutMs (step.fadeFrom));

        if (step.fadesOutFirst)
            EXPECT_EQ (f.animator.started[fadesBefore].to, 0.0f);
    }

    f.animator.advance (1000);
    EXPECT_EQ (f.tooltip.getAlpha(), 1.0f);
}

TEST (Tooltip, aFadeOutEndsVisibleAtAlphaZeroAndALeaveBeforeAnyEntryStartsNothing)
{
    TooltipFixture f;

    f.tooltip.mouseListener.mouseExit (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                                         0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &f.knob, &f.knob, {}, {}, {}, 0,
                                                         false));
    EXPECT_TRUE (f.animator.started.empty()) << "a tooltip never shown has nothing to fade";
    EXPECT_FALSE (f.tooltip.isVisible());

    f.moveOnto (f.knob);
    f.animator.advance (Tooltip::fullFadeMs);
    f.moveAway();
    f.animator.advance (Tooltip::fullFadeMs);
    EXPECT_TRUE (f.tooltip.isVisible());
    EXPECT_EQ (f.tooltip.getAlpha(), 0.0f);
}

TEST (Tooltip, theDesktopAnimatorStopsAnInterruptedFadeWhereItIsAndMovesOnlyTheAlpha)
{
    // The real animator only moves on its timer, which never runs here: the test sets the alpha a
    // running fade would have reached and checks the next fade starts from it, not from the end.
    TooltipFixture f;
    f.tooltip.animator = &Tooltip::AlphaAnimator::desktop();
    auto& desktopAnimator = juce::Desktop::getInstance().getAnimator();
    const auto bounds = f.tooltip.getBounds();

    f.moveOnto (f.knob);
    EXPECT_TRUE (desktopAnimator.isAnimating (&f.tooltip));
    EXPECT_EQ (f.tooltip.getAlpha(), 0.0f);
    EXPECT_EQ (desktopAnimator.getComponentDestination (&f.tooltip), bounds);

    f.tooltip.setAlpha (0.25f);
    f.moveAway();
    EXPECT_NEAR (f.tooltip.getAlpha(), 0.25f, alphaStep) << "the fade-in was cancelled without moving to alpha 1";
    EXPECT_TRUE (desktopAnimator.isAnimating (&f.tooltip));
    EXPECT_EQ (desktopAnimator.getComponentDestination (&f.tooltip), bounds);

    f.tooltip.setAlpha (0.1f);
    f.moveOnto (f.valueField);
    EXPECT_NEAR (f.tooltip.getAlpha(), 0.1f, alphaStep) << "the fade-out was cancelled without moving to alpha 0";
    EXPECT_TRUE (desktopAnimator.isAnimating (&f.tooltip));
    EXPECT_TRUE (f.tooltip.isVisible());
}

TEST (Tooltip, showsOverADisabledControlOnlyWithShowOverDisabledAndNeverWhileSwitchedOff)
{
    struct Case
    {
        const char* why;
        bool showOverDisabled;
        bool knobEnabled, panelEnabled, tooltipEnabled, editorEnabled;
        bool fadesIn;
    };

    const Case cases[] = {
        {"an enabled control shows its tooltip", false, true, true, true, true, true},
        {"a disabled control shows none", false, false, true, true, true, false},
        {"a control in a disabled panel counts as disabled", false, true, false, true, true, false},
        {"with the flag the tooltip shows over a disabled control", true, false, true, true, true, true},
        {"the flag also covers a disabled panel", true, true, false, true, true, true},
        {"tooltips switched off: nothing, however enabled the control", false, true, true, false, true, false},
        {"tooltips switched off: the flag does not help", true, false, true, false, true, false},
        {"a disabled editor disables the tooltip inside it too", true, true, true, true, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        TooltipFixture f;
        f.tooltip.showOverDisabled = c.showOverDisabled;
        f.knob.setEnabled (c.knobEnabled);
        f.panel.setEnabled (c.panelEnabled);
        f.tooltip.setEnabled (c.tooltipEnabled);
        f.editor.setEnabled (c.editorEnabled);
        ASSERT_TRUE (f.animator.started.empty()) << "disabling a tooltip never shown fades nothing";

        f.moveOnto (f.valueField);

        EXPECT_EQ (f.animator.started.size(), c.fadesIn ? 1u : 0u);
        EXPECT_EQ (f.tooltip.isVisible(), c.fadesIn);
    }
}

TEST (Tooltip, switchingTooltipsOffFadesOutWhatIsShowingFromWhereItIs)
{
    struct Case
    {
        const char* why;
        int msOfFadeIn; // -1: never shown
        int msOfFadeOut;
        float alphaBefore; // the stepped fades' straight lines: t / 200 up, then down over alpha * 200
        bool fadesOut;
    };

    const Case cases[] = {
        {"never shown (invisible at a component's first alpha, 1): nothing to fade", -1, 0, 1.0f, false},
        {"fully shown: fades out over the whole 200 ms", 200, 0, 1.0f, true},
        {"caught 80 ms into the fade-in", 80, 0, 0.4f, true},
        {"already faded to nothing: no animation", 200, 200, 0.0f, false},
    };

    for (bool switchTheEditor : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.why) + (switchTheEditor ? " (editor disabled)" : " (tooltip disabled)"));
            TooltipFixture f;

            if (c.msOfFadeIn >= 0)
            {
                f.moveOnto (f.knob);
                f.animator.advance (c.msOfFadeIn);

                if (c.msOfFadeOut > 0)
                {
                    f.moveAway();
                    f.animator.advance (c.msOfFadeOut);
                }
            }

            ASSERT_NEAR (f.tooltip.getAlpha(), c.alphaBefore, alphaStep);
            const auto fadesBefore = f.animator.started.size();

            (switchTheEditor ? static_cast<juce::Component&> (f.editor) : f.tooltip).setEnabled (false);

            ASSERT_EQ (f.animator.started.size(), fadesBefore + (c.fadesOut ? 1 : 0));

            if (c.fadesOut)
            {
                EXPECT_EQ (f.animator.started.back().to, 0.0f);
                EXPECT_EQ (f.animator.started.back().milliseconds, fadeOutMs (c.alphaBefore));
            }

            f.animator.advance (1000);
            f.moveAway();
            const auto fadesWhileOff = f.animator.started.size();
            f.moveOnto (f.knob);
            EXPECT_EQ (f.animator.started.size(), fadesWhileOff) << "entering while off starts nothing";
            EXPECT_TRUE (!f.tooltip.isVisible() || f.tooltip.getAlpha() == 0.0f);
        }
}

TEST (Tooltip, oneTooltipShowsForEachOfSeveralControlsAndOutlivesThem)
{
    TooltipFixture f;
    auto second = std::make_unique<juce::Component>();
    auto third = std::make_unique<juce::Component>();
    f.panel.addAndMakeVisible (*second);
    f.panel.addAndMakeVisible (*third);
    second->setBounds (140, 20, 40, 40);
    third->setBounds (200, 20, 40, 40);
    f.tooltip.associate (second.get());
    f.tooltip.associate (nullptr);
    f.tooltip.associate (third.get());
    ASSERT_EQ (f.tooltip.associatedComponents.size(), 3) << "a null component is not associated";

    for (auto* c : {&f.knob, second.get(), third.get()})
    {
        f.moveOnto (*c);
        EXPECT_EQ (f.animator.started.back().to, 1.0f);
        f.moveAway();
        EXPECT_EQ (f.animator.started.back().to, 0.0f);
    }

    // Controls deleted first are skipped when tooltips are switched back on and when the tooltip goes.
    second.reset();
    f.tooltip.setEnabled (false);
    f.tooltip.setEnabled (true);
    EXPECT_EQ (f.tooltip.associatedComponents[1].getComponent(), nullptr);
}

} // namespace tooltip_tests
