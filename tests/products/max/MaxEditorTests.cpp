// Korvo Max's editor after its layout: the geometry the post-layout steps give the faders, the
// selectors and the band meters, the read-outs' looks and typing, the character buttons' rows and
// undo step, presses on the faders, and what the band meters show. What every single-module editor
// shares is in SingleModuleEditorTests.

#include "products/SingleProductRows.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace max_editor_tests
{

using namespace testing_support;

namespace
{
/** Korvo Max's editor open as a host opens it. */
using MaxEditor = EditorTest<MaxEditorScene<>>;

} // namespace

// Checks only that the graphics resource holds an image under this tooltip key, with the bounds
// point it reports for it.
TEST_F (MaxEditor, itsModeSelectTooltipIsItsOwnPictureOfKorvoProsName)
{
    EXPECT_EQ (GraphicsResource::getInstance()->getImageBounds ("tooltip-max-mode-select"), juce::Point<int> (354, 83));
}

TEST_F (MaxEditor, thePostLayoutStepsGiveTheFadersTheirGeometry)
{
    // The thumb, 54 x 38, travels from 1 px to 202 px of the 225 px frame, in the frame's middle; a
    // press anywhere on it shows the bubble.
    expectFaderRows ({
        FaderRow{editor.multiSlider, 1, 202, 54, 38, false, false},
        FaderRow{editor.maxSlider, 1, 202, 54, 38, false, false},
    });
    // The drag test below relies on this geometry: 201 px of travel (1 to 202) minus the 38 px
    // thumb leaves a 163 px rail, which is also the gap between 20 and 183.
    for (auto* fader : {&editor.multiSlider, &editor.maxSlider})
    {
        EXPECT_EQ (fader->getBounds().getHeight(), 225) << fader->getName();
        expectThumbTravel (*fader, 50.0f, 20.0f, 183.0f);
    }
}

TEST_F (MaxEditor, theBandMetersReadEachBandsDownAndUpMetersFromOneStripPerChannelBeneathTheInputBars)
{
    auto& meters = editor.maxMeters;

    // The width of 148 is the last bar's x of 144 plus its 4 px width. The bar offsets below are
    // the layout's absolute x values minus this 574.
    EXPECT_EQ (meters.getBounds(), juce::Rectangle<int> (574, 159, 148, 70));
    EXPECT_EQ (meters.getParentComponent(), &editor);
    EXPECT_TRUE (meters.isVisible());

    // Direction 2 grows down from the top edge (reduction), 3 up from the bottom edge (upward gain).
    struct Bar
    {
        int x;
        const char* source;
        int channel, direction;
    };
    const Bar bars[] = {
        {0, "dynMeterLowDown", 0, 2},    {12, "dynMeterLowDown", 1, 2}, {0, "dynMeterLowUp", 0, 3},
        {12, "dynMeterLowUp", 1, 3},     {66, "dynMeterMidDown", 0, 2}, {78, "dynMeterMidDown", 1, 2},
        {66, "dynMeterMidUp", 0, 3},     {78, "dynMeterMidUp", 1, 3},   {132, "dynMeterHighDown", 0, 2},
        {144, "dynMeterHighDown", 1, 2}, {132, "dynMeterHighUp", 0, 3}, {144, "dynMeterHighUp", 1, 3},
    };
    // This is a hard stop, so the loop below cannot index past the meters' bars when the counts
    // differ.
    ASSERT_EQ (std::size (bars), meters.bars.size());
    for (size_t i = 0; i < std::size (bars); ++i)
    {
        const auto& bar = meters.bars[i];
        // The meterBounds are local to the meters component, so every bar starts at y 0. A bar's
        // down and up entries share one x, so both are drawn in the same strip.
        EXPECT_EQ (meters.meterBounds[i], juce::Rectangle<int> (bars[i].x, 0, 4, 70)) << "bar " << i;
        ASSERT_NE (bar.meter, nullptr) << "bar " << i;
        EXPECT_EQ (bar.meter->getName(), bars[i].source) << "bar " << i;
        EXPECT_EQ (bar.channel, bars[i].channel) << "bar " << i;
        EXPECT_EQ (bar.direction, bars[i].direction) << "bar " << i;
    }

    // Directly beneath the first input bar, so the overlay and the glare lie over it.
    const auto indexOf = [this] (juce::Component& c) { return editor.getIndexOfChildComponent (&c); };
    // JUCE draws later children in front, so these index checks fix the z-order. The meters sit
    // just above the output gain editor and just below the first input bar. The bypass and glare
    // images are drawn in front of them.
    EXPECT_EQ (indexOf (meters) + 1, indexOf (editor.inputMeter[0]));
    EXPECT_EQ (indexOf (meters) - 1, indexOf (editor.outputGainEditor));
    EXPECT_LT (indexOf (meters), indexOf (editor.bypassImage));
    EXPECT_LT (indexOf (meters), indexOf (editor.glareImage));
}

TEST_F (MaxEditor, theReadOutsShowTheirParametersInTheirFontColoursAndPlaceAndTakeTypedValuesAsUndoSteps)
{
    auto& mouse = showOnDesktop();
    auto& max = scene.processor->maxModule;
    auto& undo = *editor.undoManagerReference.getUndoManager();

    struct Case
    {
        DraggableParamValue& readOut;
        juce::RangedAudioParameter* parameter;
        const char* typed;
    };
    const Case cases[] = {
        {editor.lowAmountValue, max.paramLowAmount, "40"},
        {editor.midAmountValue, max.paramMidAmount, "55"},
        {editor.highAmountValue, max.paramHighAmount, "70"},
        {editor.lowCrossoverValue, max.paramLowCrossover, "150"},
        {editor.highCrossoverValue, max.paramHighCrossover, "5000"},
    };

    const auto centredTop = juce::Justification::horizontallyCentred | juce::Justification::top;
    // In JUCE, horizontallyCentred is 4 and top is 8, so their OR is 12. This guard keeps the
    // justification checks below tied to that value.
    ASSERT_EQ (centredTop, 12);
    for (const auto& c : cases)
    {
        auto& readOut = c.readOut;
        auto& field = readOut.textEditor;
        SCOPED_TRACE (readOut.getName());

        EXPECT_EQ (field.parameter, c.parameter);

        // The value font, the label font and the edit field's font must all agree, so that opening
        // the field does not change the text's size or spacing.
        for (const auto& font : {readOut.valueFont, readOut.labelFont, field.getFont()})
        {
            EXPECT_FLOAT_EQ (font.getHeightInPoints(), 15.0f);
            EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.07f);
        }

        const std::pair<int, juce::uint32> colours[] = {
            {juce::TextEditor::highlightedTextColourId, 0xff1e1e1e},
            {juce::TextEditor::highlightColourId, 0xff9298bd},
            {juce::CaretComponent::caretColourId, 0xffccdff6},
        };
        for (const auto& [id, colour] : colours)
        {
            EXPECT_EQ (readOut.findColour (id), juce::Colour (colour)) << "read-out colour " << id;
            EXPECT_EQ (field.findColour (id), juce::Colour (colour)) << "field colour " << id;
        }
        EXPECT_EQ (field.findColour (juce::TextEditor::textColourId), juce::Colour (0xffccdff6));
        // The test checks four state colours, by index only. The last one is a dimmer,
        // half-transparent grey.
        const juce::uint32 states[] = {0xd9ccdff6, 0xf2ccdff6, 0xffccdff6, 0x806e767e};
        for (int state = 0; state < 4; ++state)
            EXPECT_EQ (readOut.stateColours[state], juce::Colour (states[state])) << "state " << state;

        EXPECT_EQ (readOut.justification, centredTop);
        EXPECT_EQ (field.getJustificationType(), centredTop);

        // A double-click opens the field in the same font; Return applies the typed value.
        mouse.doubleClick (scene.host->getLocalPoint (&readOut, readOut.getLocalBounds().getCentre().toFloat()));
        drainMessages();
        ASSERT_TRUE (field.isVisible());
        EXPECT_FLOAT_EQ (field.getFont().getHeightInPoints(), 15.0f);

        // The history is cleared so that the description checked after Return belongs only to this
        // typed value.
        undo.clearUndoHistory();
        const auto expected = c.parameter->getValueForText (c.typed);
        // If the typed text equalled the current value, the apply and undo checks would pass
        // without anything happening.
        ASSERT_NE (c.parameter->getValue(), expected) << "the typed value is another";
        field.setText (c.typed, false);
        field.returnPressed();
        drainMessages();

        EXPECT_FLOAT_EQ (c.parameter->getValue(), expected);
        EXPECT_EQ (undo.getUndoDescription(), "EditableParamValue change " + c.parameter->getName (1024));
        // A single undo must restore the earlier value, which shows the typed entry was recorded
        // as one step.
        undo.undo();
        EXPECT_NE (c.parameter->getValue(), expected) << "one undo step takes it back";
    }
}

TEST_F (MaxEditor, eachCharacterButtonShowsItsRowForEveryStateAndAClickIsOneNamedUndoStep)
{
    auto& mouse = showOnDesktop();
    auto& character = *scene.processor->maxModule.paramMaxCharacter;

    // Button i carries choice i of the character parameter, so a button's index equals the choice
    // it selects.
    for (size_t i = 0; i < editor.maxCharacterButton.size(); ++i)
    {
        EXPECT_EQ (editor.maxCharacterButton[i].parameter, &character);
        EXPECT_EQ (editor.maxCharacterButton[i].value, (float)i);
    }

    // On: row 0, row 1 pressed; off: row 2, row 3 pressed; disabled, on or off: row 2. Hovering
    // changes nothing.
    for (const bool bypassed : {false, true})
        for (int chosen = 0; chosen < 3; ++chosen)
        {
            // A global enable of 0 stands for bypassed. The character is passed through
            // convertTo0to1 because Scene::set takes the normalised value.
            Scene::set (*scene.processor->getGlobalEnable(), bypassed ? 0.0f : 1.0f);
            Scene::set (character, character.convertTo0to1 ((float)chosen));
            // The scene is ticked before the toggle states are read, so the buttons reflect the
            // parameters just set.
            scene.tick();
            for (size_t i = 0; i < editor.maxCharacterButton.size(); ++i)
            {
                auto& button = editor.maxCharacterButton[i];
                const bool on = (int)i == chosen;
                EXPECT_EQ (button.getToggleState(), on) << "button " << i << ", character " << chosen;
                for (const bool pressed : {false, true})
                    for (const bool hovered : {false, true})
                    {
                        // The conditional binds looser than +, so the sum applies only when not
                        // bypassed. For example, on and pressed gives 0 + 1 = 1, off and unpressed
                        // gives 2, and bypassed gives 2 whatever the press.
                        const int row = bypassed ? 2 : (on ? 0 : 2) + (pressed ? 1 : 0);
                        EXPECT_EQ (KorvoMaxRow::rowShown (button, hovered, pressed), row)
                            << "button " << i << ", character " << chosen << (bypassed ? ", bypassed" : "")
                            << (pressed ? ", pressed" : "") << (hovered ? ", hovered" : "");
                    }
            }
        }

    // The plug-in is re-enabled at choice 1, so the click on button 2 is a real change and undo
    // has somewhere to return to.
    Scene::set (*scene.processor->getGlobalEnable(), 1.0f);
    Scene::set (character, character.convertTo0to1 (1.0f));
    scene.tick();
    auto& undo = *editor.undoManagerReference.getUndoManager();
    undo.clearUndoHistory();

    auto& hard = editor.maxCharacterButton[2];
    // The click goes to the centre of button 2, in host coordinates.
    mouse.click (scene.host->getLocalPoint (&hard, hard.getLocalBounds().getCentre().toFloat()));
    drainMessages();
    scene.tick();
    EXPECT_EQ (character.getIndex(), 2) << "Hard";
    // Exactly one named entry shows that the click made a single undo step.
    EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray ({"Button change Maximize Character"}));
    for (size_t i = 0; i < editor.maxCharacterButton.size(); ++i)
        EXPECT_EQ (editor.maxCharacterButton[i].getToggleState(), i == 2) << "button " << i;

    undo.undo();
    scene.tick();
    // Undo must bring back choice 1 and its button's toggle state.
    EXPECT_EQ (character.getIndex(), 1) << "Soft again";
    EXPECT_TRUE (editor.maxCharacterButton[1].getToggleState());
}

TEST_F (MaxEditor, aPressOnAFaderOutsideItsThumbShowsTheBubbleWithoutMovingItAndTheThumbDragsIt)
{
    auto& mouse = showOnDesktop();
    auto& max = scene.processor->maxModule;

    struct Case
    {
        SpriteVerticalSlider& fader;
        juce::AudioParameterFloat& parameter;
    };
    const Case cases[] = {{editor.multiSlider, *max.paramMulti}, {editor.maxSlider, *max.paramMax}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fader.getName());
        auto& bubble = *c.fader.valueEditor;
        ASSERT_FALSE (bubble.isVisible());
        const auto before = c.parameter.get();

        // Above the thumb, which sits at the bottom at 0, in the frame's middle.
        const auto outside = scene.host->getLocalPoint (&c.fader, juce::Point<float> (50.0f, 60.0f));
        ASSERT_FALSE (c.fader.getThumbBounds().contains (juce::Point<float> (50.0f, 60.0f)));
        // A press outside the thumb shows the value bubble. The 20 px drag that follows must leave
        // the value where it was.
        mouse.press (outside);
        EXPECT_TRUE (bubble.isVisible()) << "the press shows the value";
        mouse.drag (outside.translated (0.0f, -20.0f));
        mouse.release (outside.translated (0.0f, -20.0f));
        drainMessages();
        EXPECT_EQ (c.parameter.get(), before) << "no jump and no drag";

        // The drag starts at the thumb's centre and moves 60 px up in two steps.
        const auto thumb = scene.host->getLocalPoint (&c.fader, c.fader.getThumbBounds().getCentre());
        mouse.press (thumb);
        mouse.drag (thumb.translated (0.0f, -30.0f));
        mouse.drag (thumb.translated (0.0f, -60.0f));
        mouse.release (thumb.translated (0.0f, -60.0f));
        drainMessages();
        // 60 px up a 163 px rail.
        EXPECT_NEAR (c.parameter.get(), 60.0f / 163.0f, 0.02f) << "the thumb follows the mouse";
    }
}

TEST_F (MaxEditor, theBandMetersShowEveryBandPushedDownOrPulledUpAsItsMeterReads)
{
    // Loud and quiet two-tone blocks, then one poll, as the meters' 16 ms timers do.
    KorvoMaxRow::prepareSnapshot (scene);
    bool anyDown = false, anyUp = false;
    // Each bar must show its own meter's reading for its channel, clamped as the meter rules clamp
    // it. At least one positive level must be seen in each direction.
    for (size_t i = 0; i < editor.maxMeters.bars.size(); ++i)
    {
        const auto& bar = editor.maxMeters.bars[i];
        // A bar without a meter is reported and skipped, so the loop never dereferences a null
        // meter.
        if (bar.meter == nullptr)
        {
            ADD_FAILURE() << "bar " << i << " reads no meter";
            continue;
        }
        EXPECT_NEAR (bar.level, meter_rules::clampReading (bar.meter->getMeterValue (bar.channel)), 1.0e-6f)
            << "bar " << i;
        // Direction 2 is the downward (reduction) bar and direction 3 the upward bar. Any positive
        // level marks its direction as seen.
        if (bar.level > 0.0f)
            (bar.direction == 2 ? anyDown : anyUp) = true;
    }
    EXPECT_TRUE (anyDown) << "some band is pushed down";
    EXPECT_TRUE (anyUp) << "some band is pulled up";
}

} // namespace max_editor_tests
