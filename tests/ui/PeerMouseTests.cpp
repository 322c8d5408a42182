// Mouse input through a window's peer, as a host's window delivers it: the library finds the
// component under the mouse, counts clicks and tracks the button, so press, drag, release,
// double-click and wheel reach knobs, faders, buttons and read-outs the way a user's do.

#include "ui/DraggableParamValue.h"
#include "ui/SpriteButton.h"
#include "ui/SpriteSlider.h"
#include "ui/UiTestSupport.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testing_support;

namespace
{
const GraphicsResource::SpriteSheetRow table[] = {{"trim", {4, 128}}, {"btn", {1, 3}}, {nullptr, {}}};

std::vector<std::pair<std::string, std::string>> files()
{
    return {{"trim.png", pngBytes (codedSheet (4, 128, 40, 40, 0))},
            {"btn.png", pngBytes (codedSheet (1, 3, 30, 20, 0))},
            {"value-editor.png", pngBytes (codedSheet (1, 1, 51, 32, 0))}};
}

/** A window on the desktop holding the controls of a test, with the product they are bound to. */
struct DesktopScene
{
    DesktopScene() { window.setBounds (100, 100, 500, 400); }

    ~DesktopScene()
    {
        window.removeFromDesktop();
        drainMessages();
    }

    void add (juce::Component& c, juce::Rectangle<int> bounds)
    {
        c.setBounds (bounds);
        window.addAndMakeVisible (c);
    }

    /** Puts the window on the desktop; controls are added first. */
    PeerMouse show()
    {
        window.setVisible (true);
        window.addToDesktop (0);
        return PeerMouse (window);
    }

    ScopedGraphics graphics{files(), table};
    UiFixture fixture;
    juce::Component window;
};

/** Counts a parameter's change gestures and the deepest nesting seen. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override
    {
        depth += starting ? 1 : -1;
        deepest = std::max (deepest, depth);
        (starting ? begins : ends) += 1;
    }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, depth = 0, deepest = 0;
};

/** A module's amount fader: 120 x 212, rail 4 to 208, thumb 104 x 46. */
void makeFader (SpriteVerticalSlider& fader)
{
    fader.railStart = 4;
    fader.railEnd = 208;
    fader.thumbWidth = 104;
    fader.thumbHeight = 46;
    fader.resized();
}

// The thumb's centre travels the rail less a half thumb at each end: (208 - 4) - 2 x (46 / 2).
constexpr float faderTravel = (208 - 4) - 2 * (46 / 2);
} // namespace

TEST (PeerMouse, aKnobDragIsOneUndoStepInOneGestureAndItsColumnFollowsHoverPressAndRelease)
{
    struct Case
    {
        float start, dx, dy;
    };
    // Dragged both ways: right and up add, left and down subtract, over 450 pixels for the range.
    const Case cases[] = {{0.2f, 0, -225}, {0.2f, 90, -45}, {0.6f, -30, 60}, {0.5f, 0, 1000}, {0.5f, 0, -1000}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " dragged by " + juce::String (c.dx) + ", " + juce::String (c.dy));
        DesktopScene scene;
        juce::RangedAudioParameter& amount = *scene.fixture.product->amount;
        amount.setValueNotifyingHost (c.start);
        SpriteKnob knob;
        scene.add (knob, {50, 50, 40, 40});
        knob.setImageResourceName ("trim");
        knob.setParameter (&amount, &scene.fixture.undo);
        knob.setStates (0, 1, 2);
        auto mouse = scene.show();
        GestureCounter gestures (amount);

        const juce::Point<float> at (70, 70);
        mouse.move (at);
        EXPECT_EQ (knob.spriteColumn, 1) << "hovered";
        mouse.press (at);
        for (int step = 1; step <= 10; ++step)
            mouse.drag (at.translated (c.dx * (float)step / 10.0f, c.dy * (float)step / 10.0f));
        EXPECT_EQ (knob.spriteColumn, 2) << "pressed";
        mouse.release (at.translated (c.dx, c.dy));
        EXPECT_EQ (knob.spriteColumn, 0) << "released away from the knob";

        const float expected = juce::jlimit (0.0f, 1.0f, c.start + (c.dx - c.dy) / (float)DulpSlider::rotaryDragPixels);
        EXPECT_NEAR (amount.getValue(), expected, 1e-5f);
        EXPECT_EQ (scene.fixture.manager().getUndoDescriptions(), juce::StringArray ({"Slider change Amount"}));
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_EQ (gestures.deepest, 1);
    }
}
