// Korvo Sat's editor after its layout: the thumbs' geometry, the meter group and its place in the
// stack, the bypassed looks, presses and hovers on the faders, the bars under audio, host
// automation on the audio thread while the editor is open, and closing it while audio runs.

#include "products/EditorInspection.h"
#include "products/sat/SatEditorScene.h"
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
using Scene = SatEditorScene<>;

/** Every parameter an editor of Korvo Sat may listen to: the host parameters and those of the four
    meter nodes its bars read. */
std::vector<juce::AudioProcessorParameter*> listenedParameters (SaturateProcessor& sat)
{
    std::vector<juce::AudioProcessorParameter*> parameters;
    for (auto* parameter : sat.getParameters())
        parameters.push_back (parameter);
    for (auto* meter :
         {sat.inputMeter, sat.outputMeter, sat.saturateModule.satInputMeter, sat.saturateModule.saturationMeter})
        for (auto* parameter : meter->getParameters())
            parameters.push_back (parameter);
    return parameters;
}

/** Plays blocks of a sine whose peak is given per channel. */
void play (SaturateProcessor& sat, float leftPeak, float rightPeak, int blocks)
{
    juce::AudioBuffer<float> buffer (2, Scene::blockSize);
    juce::MidiBuffer midi;
    constexpr double frequency = 440.0;
    for (int block = 0; block < blocks; ++block)
    {
        for (int s = 0; s < Scene::blockSize; ++s)
        {
            const auto phase =
                juce::MathConstants<double>::twoPi * frequency * (block * Scene::blockSize + s) / Scene::sampleRate;
            const auto sine = (float)std::sin (phase);
            buffer.setSample (0, s, leftPeak * sine);
            buffer.setSample (1, s, rightPeak * sine);
        }
        sat.processBlock (buffer, midi);
    }
}

void expectBypassLooks (SaturateEditor& editor, bool bypassed, const std::string& why)
{
    auto& saturation = editor.saturationSlider;
    const int column = bypassed ? 1 : 0;
    EXPECT_EQ (saturation.isEnabled(), !bypassed) << why;
    EXPECT_EQ (saturation.normalState, column) << why;
    EXPECT_EQ (saturation.overState, column) << why;
    EXPECT_EQ (saturation.downState, column) << why;
    EXPECT_EQ (saturation.spriteColumn, column) << "the saturation sheet's bypassed column: " << why;

    auto& character = editor.satCharacterSlider;
    EXPECT_EQ (character.isEnabled(), !bypassed) << why;
    EXPECT_EQ (character.spriteColumn, 0) << "the character sheet has one column: " << why;
    EXPECT_EQ (character.normalState + character.overState + character.downState, 0) << why;

    for (auto* knob : {&editor.inputKnob, &editor.outputKnob})
    {
        EXPECT_EQ (knob->isEnabled(), !bypassed) << knob->getName() << ": " << why;
        EXPECT_EQ (knob->spriteColumn, bypassed ? 3 : 0) << knob->getName() << ": " << why;
    }

    EXPECT_TRUE (editor.meters.isVisible()) << "the bars go on showing: " << why;
}
} // namespace

TEST (SatEditor, opensInTheHostWrapperAtTheBaseSizeOverKorvoSatsPictures)
{
    Scene scene;
    scene.host.reset();

    std::unique_ptr<juce::AudioProcessorEditor> editor (scene.processor->createEditorIfNeeded());
    auto* host = dynamic_cast<ResizableEditor<SaturateEditor>*> (editor.get());
    ASSERT_NE (host, nullptr) << "the product's own editor, not the stand-in";
    EXPECT_EQ (host->getWidth(), 900);
    EXPECT_EQ (host->getHeight(), 400);
    EXPECT_EQ (host->getEditor().getBounds(), juce::Rectangle<int> (0, 0, 900, 400));

    auto& registry = *GraphicsResource::getInstance();
    EXPECT_EQ (registry.getImageBounds ("sat-background"), juce::Point<int> (900, 400));
    EXPECT_FALSE (registry.hasKey ("pro-background"));

    editor.reset();
    EXPECT_EQ (scene.processor->getActiveEditor(), nullptr);
}

TEST (SatEditor, thePostLayoutStepsGiveTheSelectorsAndBothThumbsTheirGeometry)
{
    Scene scene;
    auto& editor = scene.editor();

    // Six selectors centred on the layout's first one, 10 px apart, each taking clicks 3 px around.
    auto& selectors = editor.moduleDisplay->modeSelectors;
    ASSERT_EQ (selectors.size(), 6);
    for (int i = 0; i < 6; ++i)
    {
        auto& selector = *selectors[i];
        EXPECT_EQ (selector.getParentComponent(), &editor) << "selector " << i;
        EXPECT_TRUE (selector.isVisible()) << "selector " << i;
        EXPECT_EQ (selector.getBounds(), juce::Rectangle<int> (363 + 10 * i, 261, 4, 4).expanded (3))
            << "selector " << i;
    }

    // The thumb's centre runs over the travel less half a thumb at each end; a travel starting above
    // the slider starts at its top edge.
    struct Row
    {
        SpriteVerticalSlider& slider;
        int travelStart, travelEnd, thumbWidth, thumbHeight;
        float centreAtTop, centreAtBottom, centreX;
    };
    const Row rows[] = {
        {editor.saturationSlider, 4, 208, 104, 46, 27.0f, 185.0f, 75.0f},
        {editor.satCharacterSlider, -7, 116, 45, 31, 15.0f, 101.0f, 22.5f},
    };
    for (const auto& row : rows)
    {
        auto& slider = row.slider;
        const auto name = slider.getName().toStdString();
        EXPECT_EQ (slider.railStart, row.travelStart) << name;
        EXPECT_EQ (slider.railEnd, row.travelEnd) << name;
        EXPECT_EQ (slider.thumbWidth, row.thumbWidth) << name;
        EXPECT_EQ (slider.thumbHeight, row.thumbHeight) << name;
        EXPECT_FALSE (slider.thumbOnlyHitTest) << name << " takes presses anywhere on it";

        for (const double value : {1.0, 0.5, 0.0})
        {
            slider.setValue (value, juce::dontSendNotification);
            const auto thumb = slider.getThumbBounds();
            const auto expectedY = row.centreAtTop + (row.centreAtBottom - row.centreAtTop) * (float)(1.0 - value);
            EXPECT_FLOAT_EQ (thumb.getCentreY(), expectedY) << name << " at " << value;
            EXPECT_FLOAT_EQ (thumb.getCentreX(), row.centreX) << name << " at " << value;
            EXPECT_FLOAT_EQ (thumb.getWidth(), (float)row.thumbWidth) << name;
        }
        EXPECT_EQ (slider.getMouseDragSensitivity(), (int)(row.centreAtBottom - row.centreAtTop))
            << name << ": the mouse moves the thumb one to one";
    }
}

TEST (SatEditor, theMeterGroupShowsEachChannelsInputRisingBesideItsReductionHangingUnderTheLevelBars)
{
    Scene scene;
    auto& editor = scene.editor();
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
    play (sat, 0.5f, 0.05f, 20);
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

TEST (SatEditor, globalEnableDisablesBothFadersAndDrawsTheSaturationFaderFromItsBypassedColumn)
{
    forEachGlobalEnableHistory<Scene> (expectBypassLooks);
}

TEST (SatEditor, aPressBesideAThumbShowsTheBubbleAndMovesNothingWhileAPressOnItDragsAndNeitherChangesTheColumn)
{
    Scene scene;
    const ShownOnDesktop shown (*scene.host);
    auto& mouse = *shown.mouse;
    auto& editor = scene.editor();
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

TEST (SatEditor, automatingEveryParameterOnTheAudioThreadWithTheEditorOpenAllocatesAndPostsNothing)
{
    Scene scene;
    auto& editor = scene.editor();
    auto& sat = *scene.processor;
    const auto cost = automateEveryParameterAsTheHostDoes (sat, Scene::blockSize);
    EXPECT_EQ (cost.heapOperations, 0u);
    EXPECT_EQ (cost.posted, 0u);

    // The message thread picks the flags up: what the processor hands back, then the editor's and the
    // shared tick.
    drainMessages();
    sat.deliverAudioThreadSignals();
    drainMessages();
    scene.tick();

    struct Bound
    {
        SpriteSlider& control;
        juce::AudioProcessorParameter& parameter;
    };
    const Bound bound[] = {
        {editor.saturationSlider, *sat.saturateModule.paramSaturation},
        {editor.satCharacterSlider, *sat.saturateModule.paramSaturationCharacter},
        {editor.inputKnob, *sat.inOutGain.inputGainParameter},
        {editor.outputKnob, *sat.inOutGain.outputGainParameter},
    };
    for (const auto& b : bound)
        EXPECT_NEAR (b.control.getValue(), b.parameter.getValue(), 1.0e-6) << b.control.getName();

    // Global enable ended at 0.4: bypassed.
    expectBypassLooks (editor, true, "the host's last global enable");
}

TEST (SatEditor, aClosedEditorLeavesNoListenerOnAnyParameterOrMeterWhileAudioRuns)
{
    Scene scene;
    scene.host.reset();
    auto& sat = *scene.processor;

    // What a processor that never had an editor holds, parameter for parameter: the scene's own had
    // one already, whose leftovers its counts would hide.
    SaturateProcessor untouched;
    untouched.init();
    untouched.prepareToPlay (Scene::sampleRate, Scene::blockSize);
    std::vector<int> expected;
    for (auto* parameter : listenedParameters (untouched))
        expected.push_back (countListeners (*parameter));

    openAndCloseWhileAudioRuns (scene,
                                [&]
                                {
                                    EXPECT_GT (
                                        countListeners (*sat.saturateModule.saturationMeter->getParameters()[0]),
                                        countListeners (*untouched.saturateModule.saturationMeter->getParameters()[0]))
                                        << "an open editor's bars listen to the reduction meter";
                                });

    const auto parameters = listenedParameters (sat);
    ASSERT_EQ (parameters.size(), expected.size());
    for (size_t i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (countListeners (*parameters[i]), expected[i]) << parameters[i]->getName (64);
}

TEST (SatEditor, snapshotsAtBothDensitiesShowNoMissingPictureAndNoMeterWithoutASource)
{
    Scene scene;
    auto& editor = scene.editor();
    auto& sat = *scene.processor;

    // Some level on every bar, so that the picture shows them.
    for (auto* node :
         {sat.saturateModule.satInputMeter, sat.saturateModule.saturationMeter, sat.inputMeter, sat.outputMeter})
        node->setMillisecondClock ([] { return 1000u; });
    Scene::set (*sat.saturateModule.paramSaturation, 0.6f);
    Scene::set (*sat.saturateModule.paramSaturationCharacter, 0.7f);
    play (sat, 0.5f, 0.3f, 20);
    scene.tick();
    for (auto* meter : {&editor.inputMeter[0], &editor.inputMeter[1], &editor.outputMeter[0], &editor.outputMeter[1]})
        meter->timerCallback();
    editor.meters.timerCallback();

    for (const float scale : {1.0f, 2.0f})
    {
        const auto snapshot = snapshotAt (editor, scale);
        ASSERT_EQ (snapshot.getWidth(), juce::roundToInt (900 * scale));
        EXPECT_FALSE (hasOpaqueMagenta (snapshot)) << "a picture the catalogue lacks at " << scale << "x";

        for (juce::Component* meter :
             {static_cast<juce::Component*> (&editor.meters), static_cast<juce::Component*> (&editor.inputMeter[0]),
              static_cast<juce::Component*> (&editor.inputMeter[1]),
              static_cast<juce::Component*> (&editor.outputMeter[0]),
              static_cast<juce::Component*> (&editor.outputMeter[1])})
        {
            EXPECT_EQ (redPixelsInside (snapshot, *meter, scale), 0) << meter->getName() << " at " << scale << "x";
        }

        keepSnapshot (snapshot, "sat-editor@" + juce::String ((int)scale) + "x");
    }

    // The bypassed looks, for a person to compare.
    Scene::set (*sat.getGlobalEnable(), 0.0f);
    editor.bypassImage.setAlpha (1.0f);
    keepSnapshot (snapshotAt (editor, 1.0f), "sat-editor-bypassed@1x");
}

} // namespace sat_editor_tests
