// Korvo Sat's editor after its layout: the thumbs' geometry, the meter group and its place in the
// stack, presses and hovers on the faders, and the bars under audio. What every single-module editor
// shares is in SingleModuleEditorTests.

#include "products/SingleProductRows.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace sat_editor_tests
{

using namespace testing_support;

namespace
{
/** Korvo Sat's editor open as a host opens it. */
using SatEditor = EditorTest<SatEditorScene<>>;

} // namespace

TEST_F (SatEditor, thePostLayoutStepsGiveBothThumbsTheirGeometry)
{
    // The thumb's centre runs over the travel less half a thumb at each end; a travel starting above
    // the slider starts at its top edge.
    expectFaderRows ({
        FaderRow{editor.saturationSlider, 4, 208, 104, 46, false, false},
        FaderRow{editor.satCharacterSlider, -7, 116, 45, 31, false, false},
    });
    expectThumbTravel (editor.saturationSlider, 75.0f, 27.0f, 185.0f);
    expectThumbTravel (editor.satCharacterSlider, 22.5f, 15.0f, 101.0f);
}

TEST_F (SatEditor, theMeterGroupShowsEachChannelsInputRisingBesideItsReductionHangingUnderTheLevelBars)
{
    auto& sat = *scene.processor;
    auto& meters = editor.meters;

    EXPECT_EQ (meters.getBounds(), juce::Rectangle<int> (574, 133, 75, 122));
    EXPECT_TRUE (meters.isVisible());
    EXPECT_EQ (meters.getParentComponent(), &editor);

    struct Bar
    {
        juce::Rectangle<int> relative;
        kwfx::VolumeMeter* source;
        int channel, direction;
        const char* shows;
    };
    const Bar bars[] = {
        {{0, 0, 4, 122}, sat.saturateModule.satInputMeter, 0, 3, "left input, rising"},
        {{71, 0, 4, 122}, sat.saturateModule.satInputMeter, 1, 3, "right input, rising"},
        {{11, 0, 10, 122}, sat.saturateModule.saturationMeter, 0, 2, "left reduction, hanging"},
        {{53, 0, 10, 122}, sat.saturateModule.saturationMeter, 1, 2, "right reduction, hanging"},
    };
    for (size_t i = 0; i < std::size (bars); ++i)
    {
        EXPECT_EQ (meters.meterBounds[i], bars[i].relative) << bars[i].shows;
        EXPECT_EQ (meters.bars[i].meter, bars[i].source) << bars[i].shows;
        EXPECT_EQ (meters.bars[i].channel, bars[i].channel) << bars[i].shows;
        EXPECT_EQ (meters.bars[i].direction, bars[i].direction) << bars[i].shows;
    }

    // Over the trims and their fields, directly under the first level bar, so under the overlay and
    // the glare too.
    const int index = editor.getIndexOfChildComponent (&meters);
    EXPECT_EQ (index, editor.getIndexOfChildComponent (&editor.inputMeter[0]) - 1);
    EXPECT_EQ (editor.getIndexOfChildComponent (&editor.outputGainEditor), index - 1);
    EXPECT_LT (index, editor.getIndexOfChildComponent (&editor.glareImage));

    // Under audio, drawn on their own: lit from the bottom for the inputs and from the top for the
    // reductions, as far as the nodes' readings reach. The meters' clock stands still so their hold
    // never runs out however slow the machine.
    for (auto* node : {sat.saturateModule.satInputMeter, sat.saturateModule.saturationMeter})
        node->setMillisecondClock ([] { return 1000u; });
    Scene::set (*sat.saturateModule.paramSaturation, 0.5f);
    KorvoSatRow::play (sat, 0.5f, 0.05f, 20);
    meters.timerCallback();

    const auto picture = snapshotAt (meters, 1.0f);
    for (size_t i = 0; i < std::size (bars); ++i)
    {
        const auto level = meters.bars[i].level;
        ASSERT_GT (level, 0.1f) << bars[i].shows;
        ASSERT_LT (level, 0.9f) << bars[i].shows;

        const auto area = bars[i].relative;
        const int x = area.getCentreX();
        const int litLength = juce::roundToInt (level * (float)area.getHeight());
        const bool rises = bars[i].direction == 3;
        auto alphaAtDepth = [&] (int depthFromGrowingEdge)
        {
            const int y = rises ? area.getBottom() - 1 - depthFromGrowingEdge : area.getY() + depthFromGrowingEdge;
            return picture.getPixelAt (x, y).getAlpha();
        };
        EXPECT_EQ (alphaAtDepth (litLength / 2), 255) << bars[i].shows << ": lit from its edge";
        EXPECT_EQ (alphaAtDepth (litLength + 4), 0) << bars[i].shows << ": dark beyond its level";
    }
    EXPECT_GT (meters.bars[0].level, meters.bars[1].level) << "the left input is the louder";
}

TEST_F (SatEditor, aPressBesideAThumbShowsTheBubbleAndMovesNothingWhileAPressOnItDragsAndNeitherChangesTheColumn)
{
    auto& mouse = showOnDesktop();
    auto& sat = *scene.processor;

    struct Case
    {
        SpriteVerticalSlider& slider;
        juce::AudioProcessorParameter& parameter;
        bool onThumb;
    };
    const Case cases[] = {
        {editor.saturationSlider, *sat.saturateModule.paramSaturation, false},
        {editor.saturationSlider, *sat.saturateModule.paramSaturation, true},
        {editor.satCharacterSlider, *sat.saturateModule.paramSaturationCharacter, false},
        {editor.satCharacterSlider, *sat.saturateModule.paramSaturationCharacter, true},
    };

    for (const auto& c : cases)
    {
        const auto name = c.slider.getName() + (c.onThumb ? " on its thumb" : " beside its thumb");
        Scene::set (c.parameter, 0.5f);
        scene.tick();
        mouse.move ({1.0f, 1.0f});
        drainMessages();

        // The farther end of the slider from the thumb, in the middle across it.
        const auto thumb = c.slider.getThumbBounds();
        const auto besideY =
            thumb.getCentreY() < (float)c.slider.getHeight() / 2.0f ? (float)c.slider.getHeight() - 3.0f : 3.0f;
        const auto local = c.onThumb ? thumb.getCentre() : juce::Point<float> (thumb.getCentreX(), besideY);
        ASSERT_EQ (thumb.contains (local), c.onThumb) << name;
        const auto at = scene.host->getLocalPoint (&c.slider, local);

        mouse.move (at);
        EXPECT_EQ (c.slider.spriteColumn, 0) << name << ": hovered";
        mouse.press (at);
        EXPECT_EQ (c.slider.spriteColumn, 0) << name << ": pressed";
        ASSERT_NE (c.slider.valueEditor, nullptr);
        EXPECT_TRUE (c.slider.valueEditor->isVisible()) << name << ": every press shows the bubble";

        const auto before = c.parameter.getValue();
        mouse.drag (at.translated (0.0f, -10.0f));
        mouse.drag (at.translated (0.0f, -20.0f));
        EXPECT_EQ (c.slider.spriteColumn, 0) << name << ": dragged";
        mouse.release (at.translated (0.0f, -20.0f));
        drainMessages();

        if (c.onThumb)
            EXPECT_GT (c.parameter.getValue(), before) << name << ": the drag moves the thumb up";
        else
            EXPECT_EQ (c.parameter.getValue(), before) << name << ": nothing moves";
        EXPECT_EQ (c.slider.spriteColumn, 0) << name << ": released";
    }
}

} // namespace sat_editor_tests
