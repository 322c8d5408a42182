/*
 * Korvo Pro's editor. The constructor finds the display nodes in the processor's graph and records
 * the parameter indices it watches. initUI_pregen builds the five module panels and binds each
 * control to its parameter. initUI_postgen sets up what depends on the laid-out bounds: meters,
 * thumbs, slope-knob hit areas, and EQ band positions taken from the curve's width. From then on,
 * parameterValueChanged and the bypass hook recompute which module controls are enabled or dimmed
 * and fade each inactive module's overlay in.
 */
#include "products/pro/TelvarPluginEditor.h"

#include "bridge/Approx.h"
#include "editor/ControlLooks.h"
#include "modules/ModuleGraphs.h"
#include "ui/ValueEditor.h"

#include <functional>

namespace
{
// Finds the node of the given kind and name in the processor's root graph; debug builds assert
// that it exists.
template <typename NodeType> NodeType& nodeNamed (TelvarPluginProcessor& processor, const char* name)
{
    auto* node = ModuleGraphs::findNodeOfKind<NodeType> (processor.getRootGraph(), name);
    jassert (node != nullptr); // the graph is built in the processor's init, before any editor
    return *node;
}

using ControlLooks::applyRows;
using ControlLooks::setReadOutLook;

// Point heights of the compressor's sidechain readout, the five Max readouts and the footer gain
// fields.
constexpr float sidechainPoints = 10.0f, maxReadOutPoints = 11.0f, footerFieldPoints = 14.0f;
constexpr juce::uint32 gainFieldText = 0xff9298bd;
// Indexed by the field state numbers 0 to 3 that setGainFieldLook passes to setStateAlpha.
constexpr float footerAlphas[] = {0.6f, 0.7f, 0.8f, 0.4f}; // normal, over, focus, disabled

// The filter-slope knobs: their sheet's columns are the looks, the inactive one last; they take
// presses this far around their picture.
constexpr int slopeInactiveColumn = 3;
// Passed to the slope knobs as their mouse drag sensitivity.
constexpr int slopeDragPixels = 110;
// The knobs get this inset on every side and their bounds grow by the same amount. The picture
// stays where it was while the hit area grows, so a 40 x 40 knob takes presses over 64 x 64.
constexpr int slopeInsets = 12;

// updateText comes after the font and the spacing change, so the shown text uses both.
void setGainFieldLook (EditableParamValue& field)
{
    field.setFont (field.getFont().withPointHeight (footerFieldPoints).withExtraKerningFactor (0.0f));
    field.spaceBeforeLabel = true;
    field.updateText();
    field.setColour (juce::TextEditor::textColourId, juce::Colour (gainFieldText));
    ControlLooks::setSelectionColours (field);
    for (int state = 0; state < 4; ++state)
        field.setStateAlpha (state, footerAlphas[state]);
}

// The parameter classes hide the base's normalised accessor.
float normalised (const juce::AudioProcessorParameter& parameter) { return parameter.getValue(); }
// Reads the normalised value directly and lets kwfx::isOn decide whether it counts as on.
bool isOn (const juce::AudioProcessorParameter& parameter) { return kwfx::isOn (parameter.getValue()); }
} // namespace

//==============================================================================
TelvarPluginEditor::TelvarPluginEditor (TelvarPluginProcessor& processorToEdit)
    : DulpAudioProcessorEditor (processorToEdit, width, height), processor (processorToEdit),
      transientDisplay (nodeNamed<kwfx::TransientShaper> (processorToEdit, "transientShaper"),
                        nodeNamed<TransientDisplayParameters> (processorToEdit, "transientDisplayParams")),
      eqCurveView (processorToEdit.toneModule, &undoManagerReference),
      eqFFTDisplayView (*processorToEdit.toneModule.eqFFTDisplay),
      modOscilloscope (*processorToEdit.sfxModule.modOscilloscopeParameters)
{
    // The indices are cached once so that parameterValueChanged only compares integers.
    soloIndex = processor.paramSolo->getParameterIndex();
    exciterGainIndex = processor.toneModule.paramExciterGain->getParameterIndex();
    for (int m = 0; m < numModules; ++m)
        enableIndices[static_cast<size_t> (m)] = processor.moduleEnables[static_cast<size_t> (m)]->getParameterIndex();
}

TelvarPluginEditor::~TelvarPluginEditor() { endOpenGestures(); }

// Recursively walks the whole child tree, so sliders inside panels are reached too. Each
// DulpSlider gets two stoppedDragging calls, and then every overlay fade is cancelled.
void TelvarPluginEditor::endOpenGestures()
{
    // A slider's gesture nests once more on a double-click inside its drag; ending one that is not
    // open does nothing.
    constexpr int deepestDrag = 2;

    // The recursion needs a named std::function, because a lambda cannot call itself by name.
    std::function<void (juce::Component&)> visit = [&visit] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* slider = dynamic_cast<DulpSlider*> (child))
                for (int i = 0; i < deepestDrag; ++i)
                    slider->stoppedDragging();
            visit (*child);
        }
    };
    visit (*this);

    for (auto& overlay : moduleBypassOverlay)
        overlayAnimator->cancel (overlay);
}

//==============================================================================
void TelvarPluginEditor::initUI_pregen()
{
    lookAndFeel.setColour (DulpLookAndFeel::meterColourId, juce::Colour (meterColour));
    // Both value-bubble pictures get the same text offset of 0 across and 3 down.
    ValueEditor::setTextPositionAdjustmentForResourceName ("value-editor-flip", 0, 3);
    ValueEditor::setTextPositionAdjustmentForResourceName ("value-editor-large", 0, 3);

    for (int m = 0; m < numModules; ++m)
    {
        const auto index = static_cast<size_t> (m);
        // Each panel gets its module number m + 1, the same numbering the solo parameter uses,
        // where 0 means no solo.
        moduleDisplays[index] = std::make_unique<ModuleDisplay> (
            processor, &undoManagerReference, processor.getModeManager (m), processor.paramSolo, m + 1,
            processor.moduleEnables[index], processor.moduleTrims[index]);
    }

    bindControls();
}

void TelvarPluginEditor::bindControls()
{
    auto* undo = &undoManagerReference;
    auto& tone = processor.toneModule;
    auto& sfx = processor.sfxModule;
    auto& max = processor.maxModule;

    saturationSlider.setParameter (processor.saturateModule.paramSaturation, undo);
    satCharacterSlider.setParameter (processor.saturateModule.paramSaturationCharacter, undo);
    bindCompressorControls (processor.compModule, undo, sidechainPoints);
    transientKnob.setParameter (processor.transientModule.paramTransient, undo);
    shapeKnob.setParameter (processor.transientModule.paramTransientShape, undo);
    // Sliders 0 to 4 drive the five band gains. Slider 5 drives the exciter gain, whose index also
    // drives the air glow.
    for (int band = 0; band < 5; ++band)
        eqSlider[static_cast<size_t> (band)].setParameter (tone.paramToneBandGain[band], undo);
    eqSlider[5].setParameter (tone.paramExciterGain, undo);
    lpfSlider.setParameter (tone.paramToneLPF, undo);
    hpfSlider.setParameter (tone.paramToneHPF, undo);
    lpfSlopeKnob.setParameter (tone.paramToneLPFSlope, undo);
    hpfSlopeKnob.setParameter (tone.paramToneHPFSlope, undo);
    // All three routing buttons share one parameter; each one selects the value 0, 1 or 2.
    for (int value = 0; value < 3; ++value)
        toneRoutingButton[static_cast<size_t> (value)].setParameter (processor.paramToneRouting, (float)value, undo);
    modKnob.setParameter (sfx.paramMod, undo);
    driftKnob.setParameter (sfx.paramDrift, undo);
    depthKnob.setParameter (sfx.paramDepth, undo);
    analogKnob.setParameter (sfx.paramAnalog, undo);
    multiSlider.setParameter (max.paramMulti, undo);
    maxSlider.setParameter (max.paramMax, undo);

    // The five Max readouts are bound and styled alike: 11 points, centred across and aligned to
    // the top.
    const std::pair<DraggableParamValue*, juce::RangedAudioParameter*> maxReadOuts[] = {
        {&lowAmountValue, max.paramLowAmount},         {&midAmountValue, max.paramMidAmount},
        {&highAmountValue, max.paramHighAmount},       {&lowCrossoverValue, max.paramLowCrossover},
        {&highCrossoverValue, max.paramHighCrossover},
    };
    for (const auto& [readOut, parameter] : maxReadOuts)
    {
        readOut->setParameter (parameter, undo);
        setReadOutLook (*readOut, maxReadOutPoints,
                        juce::Justification::horizontallyCentred | juce::Justification::top);
    }

    // The three character buttons select values 0, 1 and 2 of one parameter, the same choice that
    // triggers the clip document load in the processor.
    for (int value = 0; value < 3; ++value)
        maxCharacterButton[static_cast<size_t> (value)].setParameter (max.paramMaxCharacter, (float)value, undo);

    auto& gains = processor.inOutGain;
    inputKnob.setParameter (gains.inputGainParameter, undo);
    outputKnob.setParameter (gains.outputGainParameter, undo);
    // A skew factor of 1 makes the knobs' mapping linear.
    for (auto* knob : {&inputKnob, &outputKnob})
        knob->setSkewFactor (1.0, true);
    setGainFieldLook (inputGainEditor);
    inputGainEditor.setParameter (gains.inputGainParameter, undo);
    setGainFieldLook (outputGainEditor);
    outputGainEditor.setParameter (gains.outputGainParameter, undo);

    // Each footer meter pair shows channels 0 and 1 of its processor meter.
    inputMeter[0].setMeter (processor.inputMeter, 0);
    outputMeter[0].setMeter (processor.outputMeter, 0);
    inputMeter[1].setMeter (processor.inputMeter, 1);
    outputMeter[1].setMeter (processor.outputMeter, 1);
}

//==============================================================================
void TelvarPluginEditor::initUI_postgen()
{
    // The panels finish first, then enablement is computed once so that controls start in the
    // right state before any parameter change arrives.
    for (auto& panel : moduleDisplays)
        panel->initUI_postgen();

    updateAllEnablements();

    // The trim fields take the gain fields' text colour but without the space before the label;
    // updateText shows the change.
    for (auto& panel : moduleDisplays)
        if (auto& field = panel->trimEditor)
        {
            field->setColour (juce::TextEditor::textColourId, juce::Colour (gainFieldText));
            field->spaceBeforeLabel = false;
            field->updateText();
        }

    saturationSlider.setThumbGeometry (4, 208, 104, 46);

    // The character sheet's thumb: 31 x 17 travelling 0 to 85, grown to span the slider.
    satCharacterSlider.setThumbSpanningSlider (85, 31, 17);

    {
        auto& satInput = nodeNamed<kwfx::VolumeMeter> (processor, "satInputMeter");
        auto& saturation = nodeNamed<kwfx::VolumeMeter> (processor, "saturationMeter");
        // Bars 0 and 1 show the saturation input's channels 0 and 1 with direction 3. Bars 2 and 3
        // show the saturation meter's channels with direction 2.
        const struct
        {
            int bar;
            kwfx::VolumeMeter* node;
            int channel, direction;
        } bars[] = {{0, &satInput, 0, 3}, {2, &saturation, 0, 2}, {1, &satInput, 1, 3}, {3, &saturation, 1, 2}};
        for (const auto& bar : bars)
        {
            saturateMeters.setMeter (bar.bar, bar.node, bar.channel);
            saturateMeters.setDirection (bar.bar, bar.direction);
        }
    }
    // The footer meter's index is taken before anything is inserted. Inserting at that index puts
    // the Saturate meters just behind the footer meters.
    const int footerMeterIndex = getIndexOfChildComponent (&inputMeter[0]);
    // The bar rectangles come from the layout, so fitting the bounds must follow it.
    saturateMeters.fitBoundsToMeters();
    saturateMeters.setVisible (true);
    addChildComponent (saturateMeters, footerMeterIndex);

    for (auto& slider : eqSlider)
        slider.setThumbGeometry (4, 136, 55, 26);

    lpfSlider.setThumbGeometry (22, 260, 24, 48);
    lpfSlider.thumbOnlyHitTest = true;
    // updateSprite after setting reversed, so the reversed picture shows straight away.
    lpfSlider.reversed = true;
    lpfSlider.updateSprite();
    hpfSlider.setThumbGeometry (8, 246, 24, 48);
    // With thumb-only hit testing, only presses on the thumb move these sliders.
    hpfSlider.thumbOnlyHitTest = true;

    setAirGlowOpacity();

    // Each state is set and applied with updateSprite in turn: columns 0, 1 and 2 for normal,
    // hover and pressed.
    for (auto* knob : {&lpfSlopeKnob, &hpfSlopeKnob})
    {
        knob->vertical = true;
        knob->normalState = 0;
        knob->updateSprite();
        knob->overState = 1;
        knob->updateSprite();
        knob->downState = 2;
        knob->updateSprite();
        knob->setMouseDragSensitivity (slopeDragPixels);
        knob->insets = juce::BorderSize<int> (slopeInsets);
        knob->setBounds (knob->getBounds().expanded (slopeInsets));
    }

    // The analyser button's one-column sheet by button state (8 on, + 4 disabled, + 2 pressed,
    // + 1 hovered).
    applyRows (eqFFTDisplayButton, {{{8, 12}, 0}, {{9, 13}, 1}, {{10, 14}, 2}, {{0, 4}, 3}, {{1, 5}, 4}, {{2, 6}, 5}});
    // The analyser starts on without sending a notification; its visibility then follows the
    // button through onStateChange.
    eqFFTDisplayButton.setClickingTogglesState (true);
    eqFFTDisplayButton.setToggleState (true, juce::dontSendNotification);
    eqFFTDisplayButton.onStateChange = [this] { eqFFTDisplayView.setVisible (eqFFTDisplayButton.getToggleState()); };

    {
        // Each band gets an equal share of the curve's width: its centre sits mid-share and its
        // span is 40% of a share. With a width of 500 and 5 bands, the span is 40 and bands 0 and
        // 4 centre at 50 and 450.
        const auto w = static_cast<float> (eqCurveView.getWidth());
        const auto bands = static_cast<float> (EQCurveView::numBands);
        constexpr float bandSpanShare = 0.4f;
        eqCurveView.bandSpanX = bandSpanShare * w / bands;
        eqCurveView.repaint();
        for (int band = 0; band < EQCurveView::numBands; ++band)
        {
            const auto index = static_cast<size_t> (band);
            eqCurveView.bandCentreX[index] = (static_cast<float> (band) + 0.5f) * w / bands;
            eqCurveView.repaint();
            // This reads the slider's value editor pointer as it is now, which is set only if a
            // bubble was added for that slider.
            eqCurveView.gainValueEditors[index] = eqSlider[index].valueEditor.get();
        }
    }

    // Takes the curve's bounds and axis, sets the analyser's geometry under its own lock, and goes
    // just below the curve, so the handles stay on top.
    eqFFTDisplayView.placeBelow (eqCurveView);

    for (auto& button : toneRoutingButton)
        ControlLooks::setChoiceButtonRows (button);

    // The oscilloscope cuts its edges from whatever background picture the layout gave the editor.
    modOscilloscope.setBackgroundImageName (backgroundImage.imageResourceName);

    multiSlider.setThumbGeometry (1, 202, 54, 38);
    maxSlider.setThumbGeometry (1, 202, 54, 38);

    // Per band and channel a pair of bars in one rectangle: the band's Down meter grows from the top,
    // its Up meter from the bottom.
    for (int bar = 0; bar < 12; ++bar)
    {
        // Two bars per band meter: bar / 2 picks the meter and bar % 2 the channel. Bar 6, for
        // example, has bit 2 set, so it gets direction 3, bandMeters[3] and channel 0.
        maxMeters.setDirection (bar, (bar & 2) != 0 ? 3 : 2);
        maxMeters.setMeter (bar, processor.maxModule.bandMeters[static_cast<size_t> (bar / 2)], bar % 2);
    }
    maxMeters.fitBoundsToMeters();
    maxMeters.setVisible (true);
    // The index taken before the Saturate meters and the analyser went in: the Max meters end up
    // two places lower than the footer meters, as they always have.
    addChildComponent (maxMeters, footerMeterIndex);

    for (auto& button : maxCharacterButton)
        ControlLooks::setChoiceButtonRows (button);
}

//==============================================================================
bool TelvarPluginEditor::isModuleActive (int module) const
{
    // Global enable off makes every module inactive. Otherwise a module is active when its own
    // enable is on and either nothing is soloed or the solo is its number; solo 3, for example,
    // leaves only module 2 (Tone) possibly active.
    if (!isOn (*processor.getGlobalEnable()))
        return false;

    const int solo = processor.paramSolo->getIndex();
    return (solo == 0 || solo == module + 1) && isOn (*processor.moduleEnables[static_cast<size_t> (module)]);
}

// State 0 is the normal column and 1 the bypassed column. setStates runs only when some state
// differs, which avoids redundant sprite changes.
void TelvarPluginEditor::applyActivity (bool active, std::initializer_list<SpriteSlider*> controls)
{
    const int state = active ? 0 : 1;
    for (auto* control : controls)
    {
        control->setEnabled (active);
        if (control->normalState != state || control->overState != state || control->downState != state)
            control->setStates (state, state, state);
    }
}

void TelvarPluginEditor::updateAllEnablements()
{
    const bool on = isOn (*processor.getGlobalEnable());

    applyActivity (on, {&inputKnob, &outputKnob});
    inputGainEditor.setEnabled (on);
    outputGainEditor.setEnabled (on);

    // An active module's fade is cancelled and its overlay made fully transparent. An inactive one
    // starts fading in only from a transparent overlay, so repeated calls do not restart a fade
    // that is already under way or finished.
    for (int m = 0; m < numModules; ++m)
    {
        auto& overlay = moduleBypassOverlay[static_cast<size_t> (m)];
        if (isModuleActive (m))
        {
            overlayAnimator->cancel (overlay);
            overlay.setAlpha (0.0f);
        }
        else if (kwfx::approximatelyEqual (overlay.getAlpha(), 0.0f))
        {
            overlay.setAlpha (0.0f);
            overlay.setVisible (true);
            overlayAnimator->animateAlpha (overlay, 1.0f, overlayFadeMs);
        }
    }

    const bool saturate = isModuleActive (0);
    applyActivity (saturate, {&saturationSlider});
    satCharacterSlider.setEnabled (saturate);

    const bool dynamics = isModuleActive (1);
    applyActivity (dynamics, {&compAmountKnob, &transientKnob, &compColorKnob});
    sidechainValue.setEnabled (dynamics);
    applyActivity (dynamics, {&shapeKnob});

    const bool tone = isModuleActive (2);
    applyActivity (tone, {&eqSlider[0], &eqSlider[1], &eqSlider[2], &eqSlider[3], &eqSlider[4], &eqSlider[5],
                          &lpfSlider, &hpfSlider});
    airGlow.setVisible (tone);
    // The slope knobs keep their full normal, hover and pressed looks while active, and show the
    // inactive column for every state otherwise.
    for (auto* knob : {&lpfSlopeKnob, &hpfSlopeKnob})
    {
        knob->setEnabled (tone);
        if (tone)
            knob->setStates (0, 1, 2);
        else
            knob->setStates (slopeInactiveColumn, slopeInactiveColumn, slopeInactiveColumn);
    }
    for (auto& button : toneRoutingButton)
        button.setEnabled (tone);

    applyActivity (isModuleActive (3), {&modKnob, &driftKnob, &depthKnob, &analogKnob});

    const bool maximise = isModuleActive (4);
    applyActivity (maximise, {&multiSlider, &maxSlider});
    for (auto* readOut : {&lowAmountValue, &midAmountValue, &highAmountValue, &lowCrossoverValue, &highCrossoverValue})
        readOut->setEnabled (maximise);
    for (auto& button : maxCharacterButton)
        button.setEnabled (maximise);
}

void TelvarPluginEditor::setAirGlowOpacity()
{
    // The glow's alpha scales with the exciter gain: a normalised gain of 0.5 gives half of
    // airGlowMaximum.
    airGlow.setAlpha (normalised (*processor.toneModule.paramExciterGain) * airGlowMaximum);
}

// The base's relay calls this on the message thread only, never inside the parameter's listener call.
void TelvarPluginEditor::parameterValueChanged (int parameterIndex, float newValue)
{
    // The base class handles the change first. Then a change of solo or of any module enable
    // recomputes every enablement, because solo affects all modules at once.
    DulpAudioProcessorEditor::parameterValueChanged (parameterIndex, newValue);

    if (parameterIndex == soloIndex ||
        std::find (enableIndices.begin(), enableIndices.end(), parameterIndex) != enableIndices.end())
        updateAllEnablements();

    if (parameterIndex == exciterGainIndex)
        setAirGlowOpacity();
}

// The global enable arrives through this hook rather than through the watched indices, and it also
// recomputes everything.
void TelvarPluginEditor::onGlobalBypassStateChanged (bool) { updateAllEnablements(); }
