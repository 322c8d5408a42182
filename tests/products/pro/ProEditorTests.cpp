// Korvo Pro's editor at work: what the steps after the layout leave, which parameter and meter each
// control shows, the mouse on the controls, the modules switching between active and inactive, host
// changes from another thread, a window closed in the middle of a drag and an editor opened on a
// processor that never played.

#include "products/pro/ProEditorFixture.h"
#include "products/pro/ProTestSupport.h"
#include "ui/ValueEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace pro_editor_tests
{

using namespace testing_support;

namespace
{
// Reads the value in the 0 to 1 range the host sees, so the glow's opacity can be compared with
// the air amount whatever that parameter's own units are.
float normalised (const juce::AudioProcessorParameter& parameter) { return parameter.getValue(); }

/** Records a parameter's change gestures: how many began, and how many are still open. */
struct Gestures : juce::AudioProcessorParameter::Listener
{
    // Registers on construction and deregisters on destruction, so the parameter must outlive this
    // object. In the closing-window test it is declared after the scene, so it is destroyed first,
    // while the processor still exists.
    explicit Gestures (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~Gestures() override { parameter.removeListener (this); }

    // Value changes are ignored; only gesture starts and ends are counted.
    void parameterValueChanged (int, float) override {}
    // begun only ever rises. open goes up on a start and down on an end, so it is 1 while a drag
    // holds the parameter and 0 once every start has its end. An end with no start would take it
    // below zero.
    void parameterGestureChanged (int, bool starting) override
    {
        begun += starting ? 1 : 0;
        open += starting ? 1 : -1;
    }

    juce::AudioProcessorParameter& parameter;
    int begun = 0, open = 0;
};

// One value per parameter, in the processor's parameter order. Two snapshots therefore compare
// element by element, and index i of a snapshot belongs to the parameter whose getParameterIndex
// is i.
std::vector<float> allValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/** The controls of each module that follow its activity, in module order. */
std::vector<std::vector<juce::Component*>> moduleControls (TelvarPluginEditor& e)
{
    // Outer index m is the module number that isModuleActive, moduleBypassOverlay and
    // moduleEnables take: 0 Saturate, 1 Dynamics, 2 Tone, 3 Mod, 4 Max. A solo value of m + 1
    // selects that module and 0 selects none, as the rows of the activity test show. The routing
    // and character buttons are listed with their module, so they must follow its activity too.
    return {
        {&e.saturationSlider, &e.satCharacterSlider},
        {&e.compAmountKnob, &e.transientKnob, &e.compColorKnob, &e.sidechainValue, &e.shapeKnob},
        {&e.eqSlider[0], &e.eqSlider[1], &e.eqSlider[2], &e.eqSlider[3], &e.eqSlider[4], &e.eqSlider[5], &e.lpfSlider,
         &e.hpfSlider, &e.lpfSlopeKnob, &e.hpfSlopeKnob, &e.toneRoutingButton[0], &e.toneRoutingButton[1],
         &e.toneRoutingButton[2]},
        {&e.modKnob, &e.driftKnob, &e.depthKnob, &e.analogKnob},
        {&e.multiSlider, &e.maxSlider, &e.lowAmountValue, &e.midAmountValue, &e.highAmountValue, &e.lowCrossoverValue,
         &e.highCrossoverValue, &e.maxCharacterButton[0], &e.maxCharacterButton[1], &e.maxCharacterButton[2]},
    };
}

/** The sprite column a control's look takes while its module is active or not: the slope knobs'
    sheet keeps its interaction looks in columns 0 to 2 and the inactive look in column 3; the
    character fader has one look. */
std::optional<std::array<int, 3>> expectedStates (TelvarPluginEditor& e, juce::Component* control, bool active)
{
    // Tested before the general SpriteSlider case below, so the two slope knobs always get their
    // own columns whatever their class.
    if (control == &e.lpfSlopeKnob || control == &e.hpfSlopeKnob)
        return active ? std::array<int, 3>{0, 1, 2} : std::array<int, 3>{3, 3, 3};
    // The character fader and the draggable read-outs have no column to check; for them only the
    // enabled state is tested.
    if (control == &e.satCharacterSlider || dynamic_cast<DraggableParamValue*> (control) != nullptr)
        return std::nullopt;
    // Any other sprite slider draws column 0 in all three states while active and column 1 in all
    // three while inactive.
    if (dynamic_cast<SpriteSlider*> (control) != nullptr)
        return active ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{1, 1, 1};
    // Buttons and other controls fall through here, so their looks are not checked.
    return std::nullopt;
}
} // namespace

// The scene is shown on the desktop because the analyser button is clicked through the window's
// peer.
TEST (ProEditor, StepsAfterTheLayoutLeaveTheMetersFadersDisplaysAndFieldsAsDrawn)
{
    ShownProEditorScene<> scene;
    auto& e = scene.editor();

    // Both composite meters sit at fixed rectangles and are drawn before the first footer meter,
    // so the footer meters are painted over them.
    EXPECT_EQ (e.saturateMeters.getBounds(), juce::Rectangle<int> (30, 248, 52, 85));
    EXPECT_EQ (e.maxMeters.getBounds(), juce::Rectangle<int> (944, 262, 110, 50));
    const int footer = e.getIndexOfChildComponent (&e.inputMeter[0]);
    EXPECT_LT (e.getIndexOfChildComponent (&e.saturateMeters), footer);
    EXPECT_LT (e.getIndexOfChildComponent (&e.maxMeters), footer);

    // The rail runs from -2 to 87 in the slider's coordinates, with a 35 by 21 thumb. The last
    // check makes the slider exactly as wide as its thumb, 35 pixels.
    EXPECT_EQ (e.satCharacterSlider.railStart, -2);
    EXPECT_EQ (e.satCharacterSlider.railEnd, 87);
    EXPECT_EQ (e.satCharacterSlider.thumbWidth, 35);
    EXPECT_EQ (e.satCharacterSlider.thumbHeight, 21);
    EXPECT_EQ (e.satCharacterSlider.thumbWidth, e.satCharacterSlider.getWidth()) << "the thumb spans the slider";

    // The analyser covers exactly the curve's area at the child index just below it, so the curve
    // and its handles are painted over the analyser.
    EXPECT_EQ (e.eqFFTDisplayView.getBounds(), e.eqCurveView.getBounds());
    EXPECT_EQ (e.getIndexOfChildComponent (&e.eqFFTDisplayView) + 1, e.getIndexOfChildComponent (&e.eqCurveView))
        << "just below the curve, whose handles stay on top";
    EXPECT_TRUE (e.eqFFTDisplayView.isVisible()) << "the analyser shows when the editor opens";
    EXPECT_EQ (e.eqFFTDisplayButton.sprites[8].y, 0);
    EXPECT_EQ (e.eqFFTDisplayButton.sprites[0].y, 3);

    // The analyser starts visible, so the first click hides it and the second shows it again. Each
    // pass drains messages before checking, in case the toggle reaches the view asynchronously.
    for (bool shownAfter : {false, true})
    {
        scene.mouse->click (scene.centreOf (e.eqFFTDisplayButton));
        drainMessages();
        EXPECT_EQ (e.eqFFTDisplayButton.getToggleState(), shownAfter);
        EXPECT_EQ (e.eqFFTDisplayView.isVisible(), shownAfter) << "the button's click toggles the analyser";
    }

    // Both filter faders occupy the same 267 by 72 rectangle, and both are checked for hit-testing
    // on the thumb alone.
    for (auto* fader : {&e.lpfSlider, &e.hpfSlider})
    {
        EXPECT_EQ (fader->getBounds(), juce::Rectangle<int> (414, 519, 267, 72));
        EXPECT_TRUE (fader->thumbOnlyHitTest);
    }
    // Only the low-pass fader is reversed; the high-pass one is left as it is.
    EXPECT_TRUE (e.lpfSlider.reversed);

    // A trim reading such as "-3dB" passes; "-3 dB" fails, because the unit must follow the number
    // with no blank.
    for (auto& panel : e.moduleDisplays)
    {
        const auto text = panel->trimEditor->getText();
        EXPECT_TRUE (text.endsWith ("dB") && !text.contains (" "))
            << text << ": the trim fields keep value and unit together";
    }
    // The footer fields take the other form: the text must end in " dB", with the blank.
    for (auto* field : {&e.inputGainEditor, &e.outputGainEditor})
        EXPECT_TRUE (field->getText().endsWith (" dB")) << field->getText() << ": the footer fields have a blank";
}

// getControlParameterIndex is what a host uses to map a control to its automation parameter. It
// needs no window, so an unshown scene is enough.
TEST (ProEditor, EveryControlTellsTheHostItsParameterAndEveryMeterReadsItsNode)
{
    ProEditorScene<> scene;
    auto& e = scene.editor();
    auto& pro = *scene.pro;
    auto& tone = pro.toneModule;
    auto& max = pro.maxModule;

    // The three routing buttons share one parameter, as do the three character buttons; the loop
    // below tells them apart by their value fields. The last row checks a bubble's editable field,
    // which reports the gain of its band, band 0 here.
    const std::pair<juce::Component*, juce::AudioProcessorParameter*> bindings[] = {
        {&e.saturationSlider, pro.saturateModule.paramSaturation},
        {&e.satCharacterSlider, pro.saturateModule.paramSaturationCharacter},
        {&e.compAmountKnob, pro.compModule.paramComp},
        {&e.transientKnob, pro.transientModule.paramTransient},
        {&e.compColorKnob, pro.compModule.paramCompColor},
        {&e.shapeKnob, pro.transientModule.paramTransientShape},
        {&e.sidechainValue, pro.compModule.paramSidechainAmount},
        {&e.eqSlider[0], tone.paramToneBandGain[0]},
        {&e.eqSlider[1], tone.paramToneBandGain[1]},
        {&e.eqSlider[2], tone.paramToneBandGain[2]},
        {&e.eqSlider[3], tone.paramToneBandGain[3]},
        {&e.eqSlider[4], tone.paramToneBandGain[4]},
        {&e.eqSlider[5], tone.paramExciterGain},
        {&e.lpfSlider, tone.paramToneLPF},
        {&e.hpfSlider, tone.paramToneHPF},
        {&e.lpfSlopeKnob, tone.paramToneLPFSlope},
        {&e.hpfSlopeKnob, tone.paramToneHPFSlope},
        {&e.toneRoutingButton[0], pro.paramToneRouting},
        {&e.toneRoutingButton[1], pro.paramToneRouting},
        {&e.toneRoutingButton[2], pro.paramToneRouting},
        {&e.modKnob, pro.sfxModule.paramMod},
        {&e.driftKnob, pro.sfxModule.paramDrift},
        {&e.depthKnob, pro.sfxModule.paramDepth},
        {&e.analogKnob, pro.sfxModule.paramAnalog},
        {&e.multiSlider, max.paramMulti},
        {&e.maxSlider, max.paramMax},
        {&e.lowAmountValue, max.paramLowAmount},
        {&e.midAmountValue, max.paramMidAmount},
        {&e.highAmountValue, max.paramHighAmount},
        {&e.lowCrossoverValue, max.paramLowCrossover},
        {&e.highCrossoverValue, max.paramHighCrossover},
        {&e.maxCharacterButton[0], max.paramMaxCharacter},
        {&e.maxCharacterButton[1], max.paramMaxCharacter},
        {&e.maxCharacterButton[2], max.paramMaxCharacter},
        {&e.inputKnob, pro.inOutGain.inputGainParameter},
        {&e.outputKnob, pro.inOutGain.outputGainParameter},
        {&e.inputGainEditor, pro.inOutGain.inputGainParameter},
        {&e.outputGainEditor, pro.inOutGain.outputGainParameter},
        {&e.eqSlider[0].valueEditor->editableParamValue, tone.paramToneBandGain[0]},
    };
    // Each index is compared with the one the parameter reports, so the test does not depend on
    // the processor's parameter order.
    for (const auto& [component, parameter] : bindings)
        EXPECT_EQ (scene.host->getControlParameterIndex (*component), parameter->getParameterIndex())
            << component->getName();
    // A component with no binding reports -1.
    EXPECT_EQ (scene.host->getControlParameterIndex (e.backgroundImage), -1);

    // Button i of each group sets its parameter to the plain value i, so buttons 0, 1 and 2 carry
    // 0, 1 and 2.
    for (int value = 0; value < 3; ++value)
    {
        EXPECT_EQ (e.toneRoutingButton[(size_t)value].value, (float)value);
        EXPECT_EQ (e.maxCharacterButton[(size_t)value].value, (float)value);
    }

    // Bars read their nodes' channels as drawn: meter, bar, node, channel, direction.
    auto* compMeter = e.compGRMeter[0].bars[0].meter;
    ASSERT_NE (compMeter, nullptr);
    EXPECT_EQ (compMeter->getName(), "compMeter");
    // channel and direction are the plain integers the meter bars hold; the table compares them as
    // given.
    struct Bar
    {
        juce::String what;
        const SimpleMultiVolumeMeter<1>::Bar* bar;
        kwfx::VolumeMeter* node;
        int channel, direction;
    };
    const Bar singleBars[] = {
        {"compGRMeter[0]", &e.compGRMeter[0].bars[0], compMeter, 0, 2},
        {"compGRMeter[1]", &e.compGRMeter[1].bars[0], compMeter, 1, 2},
        {"sidechainInMeter[0]", &e.sidechainInMeter[0].bars[0], pro.compModule.sidechainInputMeter, 0, 0},
        {"sidechainInMeter[1]", &e.sidechainInMeter[1].bars[0], pro.compModule.sidechainInputMeter, 1, 0},
        {"sidechainGRMeter[0]", &e.sidechainGRMeter[0].bars[0], pro.compModule.sidechainGRMeter, 0, 1},
        {"sidechainGRMeter[1]", &e.sidechainGRMeter[1].bars[0], pro.compModule.sidechainGRMeter, 1, 1},
    };
    for (const auto& b : singleBars)
    {
        EXPECT_EQ (b.bar->meter, b.node) << b.what;
        EXPECT_EQ (b.bar->channel, b.channel) << b.what;
        EXPECT_EQ (b.bar->direction, b.direction) << b.what;
    }

    // Bars 0 and 1 read the Saturate input node and bars 2 and 3 the saturation node. In each pair
    // the channels are 0 and 1, from i % 2.
    const char* satNodes[] = {"satInputMeter", "satInputMeter", "saturationMeter", "saturationMeter"};
    const int satDirections[] = {3, 3, 2, 2};
    for (size_t i = 0; i < 4; ++i)
    {
        ASSERT_NE (e.saturateMeters.bars[i].meter, nullptr);
        EXPECT_EQ (e.saturateMeters.bars[i].meter->getName(), satNodes[i]) << "bar " << i;
        EXPECT_EQ (e.saturateMeters.bars[i].channel, (int)i % 2) << "bar " << i;
        EXPECT_EQ (e.saturateMeters.bars[i].direction, satDirections[i]) << "bar " << i;
    }
    // Bar i reads band meter i / 2 on channel i % 2. Bit 1 of i picks the direction. For example
    // bar 2 reads band 1, channel 0, direction 3, and bar 5 reads band 2, channel 1, direction 2.
    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ (e.maxMeters.bars[i].meter, max.bandMeters[i / 2]) << "bar " << i;
        EXPECT_EQ (e.maxMeters.bars[i].channel, (int)i % 2) << "bar " << i;
        EXPECT_EQ (e.maxMeters.bars[i].direction, (i & 2) != 0 ? 3 : 2) << "bar " << i;
    }
    // For the footer meters only the nodes of channel 0 and the channels of channel 1's meters are
    // checked.
    EXPECT_EQ (e.inputMeter[0].meter, pro.inputMeter);
    EXPECT_EQ (e.inputMeter[1].channel, 1);
    EXPECT_EQ (e.outputMeter[0].meter, pro.outputMeter);
    EXPECT_EQ (e.outputMeter[1].channel, 1);
}

TEST (ProEditor, EveryMeterMovesToItsNodesReadingWhileAudioPlaysOnAnotherThread)
{
    ProEditorScene<> scene;
    auto& e = scene.editor();
    auto& pro = *scene.pro;
    // The analyser is switched on synchronously, before any audio, so the processor publishes
    // frames during the blocks below.
    e.eqFFTDisplayButton.setToggleState (true, juce::sendNotificationSync);
    // Loud enough to saturate, compress, duck and maximise.
    ProEditorScene<>::set (*pro.saturateModule.paramSaturation, 0.8f);
    ProEditorScene<>::set (*pro.compModule.paramComp, 0.8f);
    ProEditorScene<>::set (*pro.maxModule.paramMulti, 0.8f);
    // The sidechain layout is set and the processor prepared again, so the four-channel buffer
    // gives it main stereo and sidechain input.
    pro.setBusesLayout (stereoWithSidechain());
    pro.prepareToPlay (ProEditorScene<>::sampleRate, ProEditorScene<>::blockSize);

    // The thread is joined before the editor reads anything, so every meter node holds its settled
    // reading when the single tick polls it.
    std::thread audio (
        [&pro]
        {
            juce::AudioBuffer<float> buffer (4, ProEditorScene<>::blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            for (int block = 0; block < 100; ++block)
            {
                // The phase steps 0.05 per sample, and channel c plays sin(phase * (c + 1)) at
                // 0.9, so each channel has its own frequency at a level well above silence.
                for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 0.05)
                    for (int channel = 0; channel < 4; ++channel)
                        buffer.setSample (channel, i, 0.9f * (float)std::sin (phase * (channel + 1)));
                pro.processBlock (buffer, midi);
            }
        });
    audio.join();

    // One tick of the 16 ms timer that every meter and the analyser share polls them all.
    const auto analysed = e.eqFFTDisplayView.analyser->getFrameCounter();
    ASSERT_GT (analysed, 0) << "the analyser published frames";
    ASSERT_NE (e.eqFFTDisplayView.lastFrame, analysed);
    runSharedTick();
    EXPECT_EQ (e.eqFFTDisplayView.lastFrame, analysed) << "the analyser's view read its new frame";

    // A shown level must equal the node's reading after clampReading, within 1e-6, and must be
    // finite. The same clamp that bounds the display is applied to the expected value.
    auto check = [] (const juce::String& what, float shown, kwfx::VolumeMeter& node, int channel)
    {
        const auto reading = meter_rules::clampReading (node.getMeterValue (channel));
        EXPECT_NEAR (shown, reading, 1.0e-6f) << what;
        EXPECT_TRUE (std::isfinite (shown)) << what;
    };
    for (auto* meter : {&e.compGRMeter[0], &e.compGRMeter[1], &e.sidechainInMeter[0], &e.sidechainInMeter[1],
                        &e.sidechainGRMeter[0], &e.sidechainGRMeter[1]})
        check (meter->getName(), meter->bars[0].level, *meter->bars[0].meter, meter->bars[0].channel);
    for (auto& bar : e.saturateMeters.bars)
        check ("saturateMeters", bar.level, *bar.meter, bar.channel);
    for (auto& bar : e.maxMeters.bars)
        check ("maxMeters", bar.level, *bar.meter, bar.channel);
    // Only one Max bar has to be above zero, since not every band need be working with this
    // signal.
    bool anyMoved = false;
    for (auto& bar : e.maxMeters.bars)
        anyMoved = anyMoved || bar.level > 0.0f;
    for (auto* meter : {&e.inputMeter[0], &e.inputMeter[1], &e.outputMeter[0], &e.outputMeter[1]})
    {
        check (meter->getName(), meter->level, *meter->meter, meter->channel);
        EXPECT_GT (meter->level, 0.0f) << meter->getName() << " shows the level played";
    }
    EXPECT_GT (e.saturateMeters.bars[0].level, 0.0f) << "the Saturate input bars show the level played";
    EXPECT_TRUE (anyMoved) << "the Max band meters show the bands working";

    // No bar anywhere is drawn as an error.
    const auto snapshot = snapshotAt (*scene.host, 1.0f);
    for (juce::Component* meter :
         {static_cast<juce::Component*> (&e.saturateMeters), static_cast<juce::Component*> (&e.maxMeters),
          static_cast<juce::Component*> (&e.compGRMeter[0]), static_cast<juce::Component*> (&e.sidechainInMeter[0])})
    {
        const auto area = meter->getBounds();
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ASSERT_NE (snapshot.getPixelAt (x, y), juce::Colour (meter_rules::errorColour)) << meter->getName();
    }
}

// Each case changes one parameter through the mouse, then undoes it, so every case starts from the
// values the previous one restored.
TEST (ProEditor, AMouseGestureOnEachKindOfControlChangesOnlyItsParameterAsOneNamedUndoStep)
{
    ShownProEditorScene<> scene;
    auto& e = scene.editor();
    auto& pro = *scene.pro;

    struct Case
    {
        const char* kind;
        juce::Component* control;
        juce::AudioProcessorParameter* parameter;
        const char* transaction;
        juce::Point<int> grab; // in the control's coordinates
        int dragUp;            // 0: a click
    };
    // A fader is grabbed at its thumb's centre and every other control at its own centre, all in
    // the control's coordinates.
    auto thumbOf = [] (SpriteLinearSlider& fader) { return fader.getThumbBounds().getCentre().toInt(); };
    auto middleOf = [] (juce::Component& c) { return c.getLocalBounds().getCentre(); };
    // dragUp is the distance in pixels moved upwards; the slope knob is given 60 rather than 40.
    const Case cases[] = {
        {"fader", &e.saturationSlider, pro.saturateModule.paramSaturation, "Slider change ",
         thumbOf (e.saturationSlider), 40},
        {"knob", &e.compAmountKnob, pro.compModule.paramComp, "Slider change ", middleOf (e.compAmountKnob), 40},
        {"read-out", &e.sidechainValue, pro.compModule.paramSidechainAmount, "Slider change ",
         middleOf (e.sidechainValue), 40},
        {"slope knob", &e.hpfSlopeKnob, pro.toneModule.paramToneHPFSlope, "Slider change ", middleOf (e.hpfSlopeKnob),
         60},
        {"routing button", &e.toneRoutingButton[2], pro.paramToneRouting, "Button change ",
         middleOf (e.toneRoutingButton[2]), 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        const auto before = allValues (pro);
        const int index = c.parameter->getParameterIndex();
        // Converted to the window's coordinates, which the mouse driver works in.
        const auto at = scene.at (*c.control, c.grab);
        if (c.dragUp == 0)
        {
            scene.mouse->click (at);
        }
        else
        {
            scene.mouse->press (at);
            // The drag goes up in four integer quarter steps. For 40 pixels that is -10, -20, -30
            // and -40; for 60 it is -15, -30, -45 and -60. The release happens at the full
            // distance.
            for (int step = 1; step <= 4; ++step)
                scene.mouse->drag (at.translated (0.0f, -(float)(c.dragUp * step / 4)));
            scene.mouse->release (at.translated (0.0f, -(float)c.dragUp));
        }
        drainMessages();

        // Every other parameter must stay exactly equal, and the control's own must differ. A
        // gesture that touched a second parameter, or that moved nothing, fails here.
        const auto after = allValues (pro);
        for (size_t i = 0; i < after.size(); ++i)
            if ((int)i != index)
                EXPECT_EQ (after[i], before[i]) << pro.getParameters()[(int)i]->getName (64) << " moved too";
        EXPECT_NE (after[(size_t)index], before[(size_t)index]) << "the control's own parameter moved";
        // The undo step is named by the case's prefix followed by the parameter's name truncated
        // to 1024 characters, for example "Slider change " and the saturation parameter's name.
        EXPECT_EQ (scene.undo().getUndoDescription(), c.transaction + c.parameter->getName (1024));

        // A single undo must restore every parameter, which proves the gesture was recorded as
        // exactly one step.
        scene.undo().undo();
        EXPECT_EQ (allValues (pro), before) << "one undo step takes it back";
    }
}

TEST (ProEditor, ModulesAreActiveByGlobalEnableSoloAndTheirEnablesAndLookIt)
{
    ProEditorScene<> scene;
    auto& e = scene.editor();
    auto& pro = *scene.pro;
    constexpr bool on = true, off = false;

    struct Row
    {
        const char* why;
        bool global;
        int solo;
        std::array<bool, 5> enables;
        std::array<bool, 5> active;
    };
    // Solo is given in plain units and converted with convertTo0to1. Global off turns every module
    // off. A solo leaves only that module active, and only if it is enabled: row 8 solos Tone, 3,
    // while Tone is disabled, so nothing is active. Without a solo, each module follows its own
    // enable.
    const Row rows[] = {
        {"everything on", on, 0, {on, on, on, on, on}, {on, on, on, on, on}},
        {"global off wins over solo and enables", off, 3, {on, on, on, on, on}, {off, off, off, off, off}},
        {"solo Saturate", on, 1, {on, on, on, on, on}, {on, off, off, off, off}},
        {"solo Dynamics", on, 2, {on, on, on, on, on}, {off, on, off, off, off}},
        {"solo Tone", on, 3, {on, on, on, on, on}, {off, off, on, off, off}},
        {"solo Mod", on, 4, {on, on, on, on, on}, {off, off, off, on, off}},
        {"solo Max", on, 5, {on, on, on, on, on}, {off, off, off, off, on}},
        {"solo on a disabled module leaves none active", on, 3, {on, on, off, on, on}, {off, off, off, off, off}},
        {"two modules disabled", on, 0, {off, on, on, off, on}, {off, on, on, off, on}},
        {"back to everything on", on, 0, {on, on, on, on, on}, {on, on, on, on, on}},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.why);
        // Each set drains messages, so the rule runs after every change. The fades are then
        // advanced by their full length, so each overlay ends fully at 0 or 1 before it is
        // checked.
        ProEditorScene<>::set (*pro.getGlobalEnable(), row.global ? 1.0f : 0.0f);
        ProEditorScene<>::set (*pro.paramSolo, pro.paramSolo->convertTo0to1 ((float)row.solo));
        for (size_t m = 0; m < 5; ++m)
            ProEditorScene<>::set (*pro.moduleEnables[m], row.enables[m] ? 1.0f : 0.0f);
        scene.fades.advance (TelvarPluginEditor::overlayFadeMs);

        const auto controls = moduleControls (e);
        for (int m = 0; m < 5; ++m)
        {
            const bool active = row.active[(size_t)m];
            auto& overlay = e.moduleBypassOverlay[(size_t)m];
            EXPECT_EQ (e.isModuleActive (m), active) << "module " << m;
            // An overlay is never hidden; only its alpha changes, 0 over an active module and 1
            // over an inactive one.
            EXPECT_EQ (overlay.getAlpha(), active ? 0.0f : 1.0f) << "overlay " << m;
            EXPECT_TRUE (overlay.isVisible()) << "overlay " << m;
            for (auto* control : controls[(size_t)m])
            {
                EXPECT_EQ (control->isEnabled(), active) << control->getName();
                if (auto states = expectedStates (e, control, active))
                {
                    auto& slider = dynamic_cast<SpriteSlider&> (*control);
                    EXPECT_EQ ((std::array<int, 3>{slider.normalState, slider.overState, slider.downState}), *states)
                        << control->getName();
                }
            }
        }
        // The glow's visibility follows the Tone module, index 2.
        EXPECT_EQ (e.airGlow.isVisible(), row.active[2]);
        // The input and output knobs and fields follow only the global enable, never solo or the
        // module enables. The knobs draw column 0 while on and column 1 while off.
        for (auto* knob : {&e.inputKnob, &e.outputKnob})
        {
            EXPECT_EQ (knob->isEnabled(), row.global) << knob->getName();
            EXPECT_EQ (knob->normalState, row.global ? 0 : 1) << knob->getName();
        }
        EXPECT_EQ (e.inputGainEditor.isEnabled(), row.global);
        EXPECT_EQ (e.outputGainEditor.isEnabled(), row.global);

        // The rule leaves the panels' own controls and the displays to themselves.
        EXPECT_TRUE (e.eqCurveView.isEnabled());
        EXPECT_TRUE (e.eqFFTDisplayButton.isEnabled());
        EXPECT_TRUE (e.transientDisplay.isEnabled());
    }
}

// SteppedFades moves nothing until advance is called, so the alpha can be checked at exact points
// of the fade.
TEST (ProEditor, AnOverlayFadesInOnceOverAHundredMillisecondsAndClearsAtOnce)
{
    ProEditorScene<> scene;
    auto& e = scene.editor();
    auto& pro = *scene.pro;
    auto& overlay = e.moduleBypassOverlay[0];
    auto& enable = *pro.moduleEnables[0];

    // Switching the module off starts one 100 ms fade from the current alpha, 0. After 50 ms,
    // advance sets 0 + (1 - 0) * 50 / 100 = 0.5. The tolerance is one 255th, one 8-bit step.
    ProEditorScene<>::set (enable, 0.0f);
    EXPECT_EQ (overlay.getAlpha(), 0.0f) << "the fade starts from transparent";
    EXPECT_EQ (scene.fades.started[&overlay], 1);
    ASSERT_TRUE (scene.fades.isRunning (overlay));
    EXPECT_EQ (scene.fades.running[&overlay].milliseconds, 100);
    scene.fades.advance (50);
    EXPECT_NEAR (overlay.getAlpha(), 0.5f, 1.0f / 255.0f);

    // Another change runs the rule again: the fade under way goes on, it does not start over.
    ProEditorScene<>::set (*pro.moduleEnables[1], 0.0f);
    EXPECT_EQ (scene.fades.started[&overlay], 1);
    EXPECT_NEAR (overlay.getAlpha(), 0.5f, 1.0f / 255.0f);

    // Switched on in the middle of its fade: clear at once, and no fade left to bring it back.
    ProEditorScene<>::set (enable, 1.0f);
    EXPECT_EQ (overlay.getAlpha(), 0.0f);
    EXPECT_FALSE (scene.fades.isRunning (overlay));
    scene.fades.advance (100);
    EXPECT_EQ (overlay.getAlpha(), 0.0f);

    // Each cycle starts exactly one fade. Setting solo to 0 while the overlay is fully shown
    // starts none, so the count is 1 plus 3 = 4.
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        ProEditorScene<>::set (enable, 0.0f);
        scene.fades.advance (100);
        EXPECT_EQ (overlay.getAlpha(), 1.0f);
        ProEditorScene<>::set (*pro.paramSolo, 0.0f); // runs the rule once more while shown
        EXPECT_EQ (overlay.getAlpha(), 1.0f);
        ProEditorScene<>::set (enable, 1.0f);
        EXPECT_EQ (overlay.getAlpha(), 0.0f);
    }
    EXPECT_EQ (scene.fades.started[&overlay], 4) << "one fade per switch-off";
}

// The glow's alpha is 0.8 times the air parameter's 0 to 1 value, so 0.5 gives 0.4 and 1.0 gives
// 0.8.
TEST (ProEditor, TheAirGlowFollowsTheAirAmountAndHidesWhileToneIsInactive)
{
    ProEditorScene<> scene;
    auto& e = scene.editor();
    auto& air = *scene.pro->toneModule.paramExciterGain;

    for (float value : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        ProEditorScene<>::set (air, value);
        EXPECT_NEAR (e.airGlow.getAlpha(), 0.8f * normalised (air), 1.0f / 255.0f) << value;
        EXPECT_TRUE (e.airGlow.isVisible());
    }

    // Disabling Tone hides the glow, but its alpha keeps tracking the air amount, so it reappears
    // at the right opacity.
    ProEditorScene<>::set (*scene.pro->moduleEnables[2], 0.0f);
    EXPECT_FALSE (e.airGlow.isVisible());
    ProEditorScene<>::set (air, 0.5f);
    EXPECT_NEAR (e.airGlow.getAlpha(), 0.4f, 1.0f / 255.0f) << "the opacity follows while hidden";
    EXPECT_FALSE (e.airGlow.isVisible()) << "and the glow stays hidden";
    ProEditorScene<>::set (*scene.pro->moduleEnables[2], 1.0f);
    EXPECT_TRUE (e.airGlow.isVisible());
}

// The values are set off the message thread and no messages are drained, so nothing reaches the
// editor until its timer runs.
TEST (ProEditor, HostChangesOnAnotherThreadReachTheEditorAtItsNextTick)
{
    ProEditorScene<> scene;
    auto& e = scene.editor();
    auto& pro = *scene.pro;

    std::thread host (
        [&pro]
        {
            // Solo 3 is Tone, which leaves modules 0, 1, 3 and 4 inactive; module 4 is also
            // disabled.
            pro.paramSolo->setValueNotifyingHost (pro.paramSolo->convertTo0to1 (3.0f));
            pro.toneModule.paramExciterGain->setValueNotifyingHost (1.0f);
            pro.moduleEnables[4]->setValueNotifyingHost (0.0f);
        });
    host.join();

    // isModuleActive already reports the new solo, while the controls keep their old state until
    // the tick.
    EXPECT_TRUE (e.isModuleActive (0) == false);
    EXPECT_EQ (e.saturationSlider.isEnabled(), true) << "nothing is touched off the message thread";
    EXPECT_EQ (e.airGlow.getAlpha(), 0.0f);

    // One timer tick applies all three changes: Saturate's fader is disabled, Tone's stays enabled
    // and the glow reaches 0.8.
    e.timerCallback();
    EXPECT_FALSE (e.saturationSlider.isEnabled());
    EXPECT_TRUE (e.eqSlider[0].isEnabled());
    EXPECT_NEAR (e.airGlow.getAlpha(), 0.8f, 1.0f / 255.0f);
    EXPECT_TRUE (scene.fades.isRunning (e.moduleBypassOverlay[0]));
    // After a full fade, every overlay but Tone's is opaque and Tone's stays clear.
    scene.fades.advance (TelvarPluginEditor::overlayFadeMs);
    for (size_t m : {0u, 1u, 3u, 4u})
        EXPECT_EQ (e.moduleBypassOverlay[m].getAlpha(), 1.0f) << m;
    EXPECT_EQ (e.moduleBypassOverlay[2].getAlpha(), 0.0f);
}

TEST (ProEditor, ClosingTheWindowInTheMiddleOfADragEndsEveryGestureItBegan)
{
    // The parts are functions so that each case can build its control and parameter from a fresh
    // scene.
    struct Case
    {
        const char* kind;
        std::function<juce::Component&(TelvarPluginEditor&)> control;
        std::function<juce::AudioProcessorParameter&(TelvarPluginProcessor&)> parameter;
        std::function<juce::Point<int> (TelvarPluginEditor&)> grab;
    };
    const Case cases[] = {
        {"knob", [] (TelvarPluginEditor& e) -> juce::Component& { return e.modKnob; },
         [] (TelvarPluginProcessor& p) -> juce::AudioProcessorParameter& { return *p.sfxModule.paramMod; },
         [] (TelvarPluginEditor& e) { return e.modKnob.getLocalBounds().getCentre(); }},
        {"fader", [] (TelvarPluginEditor& e) -> juce::Component& { return e.maxSlider; },
         [] (TelvarPluginProcessor& p) -> juce::AudioProcessorParameter& { return *p.maxModule.paramMax; },
         [] (TelvarPluginEditor& e) { return e.maxSlider.getThumbBounds().getCentre().toInt(); }},
        {"read-out", [] (TelvarPluginEditor& e) -> juce::Component& { return e.highCrossoverValue; },
         [] (TelvarPluginProcessor& p) -> juce::AudioProcessorParameter& { return *p.maxModule.paramHighCrossover; },
         [] (TelvarPluginEditor& e) { return e.highCrossoverValue.getLocalBounds().getCentre(); }},
        {"EQ handle", [] (TelvarPluginEditor& e) -> juce::Component& { return e.eqCurveView; },
         [] (TelvarPluginProcessor& p) -> juce::AudioProcessorParameter& { return *p.toneModule.paramToneBandGain[2]; },
         [] (TelvarPluginEditor& e)
         {
             // Band 2's handle point is refreshed first, since the view is never painted before
             // the grab.
             e.eqCurveView.updateHandles(); // as its first paint does
             return e.eqCurveView.handlePositions[2].toInt();
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        ShownProEditorScene<> scene;
        auto& e = scene.editor();
        // Declared after the scene, so it deregisters before the scene destroys the processor.
        Gestures gestures (c.parameter (*scene.pro));
        const auto at = scene.at (c.control (e), c.grab (e));
        // The system's pointer is still down from the window closed before this one.
        scene.mouse->release (at);
        scene.mouse->press (at);
        scene.mouse->drag (at.translated (0.0f, -10.0f));
        scene.mouse->drag (at.translated (0.0f, -20.0f));
        drainMessages();
        // Two drag steps after one press must leave exactly one gesture open.
        ASSERT_EQ (gestures.open, 1) << "the drag holds the parameter";

        // The mouse driver goes first, then the window leaves the desktop, then the editor is
        // destroyed. Afterwards begun must still be 1 and open 0, so the close ended the gesture
        // without starting another.
        scene.mouse.reset();
        scene.host->removeFromDesktop();
        scene.host.reset();
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.open, 0) << "the closed window let the parameter go";
    }
}

TEST (ProEditor, OpenedBeforeTheProcessorEverPlayedItShowsMetersAtRestAndNoAnalyserCurve)
{
    // The scene is built with prepared set to false, so the processor is initialised but never
    // prepared or played.
    ProEditorScene<> scene (false);
    auto& e = scene.editor();

    for (auto* meter : {&e.inputMeter[0], &e.inputMeter[1], &e.outputMeter[0], &e.outputMeter[1]})
    {
        // Each meter's own timer is called directly instead of the shared tick. The footer and
        // Saturate bars must read exactly 0, while the Max bars need only be finite and not
        // negative.
        meter->timerCallback();
        EXPECT_EQ (meter->level, 0.0f) << meter->getName();
    }
    e.saturateMeters.timerCallback();
    e.maxMeters.timerCallback();
    for (auto& bar : e.saturateMeters.bars)
        EXPECT_EQ (bar.level, 0.0f);
    for (auto& bar : e.maxMeters.bars)
        EXPECT_TRUE (std::isfinite (bar.level) && bar.level >= 0.0f);
    e.eqFFTDisplayView.timerCallback();

    // Meter bounds are scaled to pixels at each scale before searching the snapshot. For example,
    // a meter at (30, 248, 52, 85) covers (60, 496, 104, 170) at 2x.
    for (float scale : {1.0f, 2.0f})
    {
        const auto snapshot = snapshotAt (*scene.host, scale);
        EXPECT_FALSE (hasOpaqueMagenta (snapshot));
        EXPECT_TRUE (e.eqFFTDisplayView.getCurve().isEmpty()) << "no analyser curve before any audio";
        for (juce::Component* meter :
             {static_cast<juce::Component*> (&e.saturateMeters), static_cast<juce::Component*> (&e.maxMeters),
              static_cast<juce::Component*> (&e.compGRMeter[0])})
        {
            const auto area = (meter->getBounds().toFloat() * scale).toNearestInt();
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    ASSERT_NE (snapshot.getPixelAt (x, y), juce::Colour (meter_rules::errorColour))
                        << meter->getName() << " at " << scale;
        }
    }
}

} // namespace pro_editor_tests
