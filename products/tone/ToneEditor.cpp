#include "products/tone/ToneEditor.h"

namespace
{
/** Where a fader's thumb centre travels in its own frame (a thumb's half is kept from each end),
    and the thumb's size, as the sheets are drawn. */
struct FaderGeometry
{
    int railStart, railEnd, thumbWidth, thumbHeight;
};
constexpr FaderGeometry bandFader{4, 136, 55, 26};
constexpr FaderGeometry lowPassStrip{34, 430, 24, 48};
constexpr FaderGeometry highPassStrip{22, 418, 24, 48};

void layOut (SpriteLinearSlider& slider, const FaderGeometry& geometry)
{
    slider.railStart = geometry.railStart;
    slider.railEnd = geometry.railEnd;
    slider.thumbWidth = geometry.thumbWidth;
    slider.thumbHeight = geometry.thumbHeight;
    slider.resized();
}

/** The on group's rows while toggled, the off group's while not; enabled or not alike. */
void setAnalyserButtonLooks (SpriteButton& button)
{
    constexpr int toggledBit = 8, pressedBit = 2, hoveredBit = 1;

    for (int index = 0; index < SpriteButton::numStates; ++index)
    {
        const int base = (index & toggledBit) != 0 ? ToneEditor::analyserOnRow : ToneEditor::analyserOffRow;
        const int offset = (index & pressedBit) != 0 ? 2 : ((index & hoveredBit) != 0 ? 1 : 0);
        button.sprites[(size_t)index] = {0, base + offset};
    }

    button.repaint();
}
} // namespace

ToneEditor::ToneEditor (ToneProcessor& processorToEdit)
    : IndividualPluginEditor<ToneProcessor> (processorToEdit, width, height),
      eqCurveView (processorToEdit.toneModule, &undoManagerReference),
      eqFFTDisplayComponent (*processorToEdit.toneModule.eqFFTDisplay)
{
}

void ToneEditor::initUI_pregen()
{
    IndividualPluginEditor<ToneProcessor>::initUI_pregen();

    auto& tone = processor.toneModule;
    for (int band = 0; band < ToneModule::numBandControls; ++band)
        eqSlider[(size_t)band].setParameter (tone.paramToneBandGain[band], &undoManagerReference);
    eqSlider[5].setParameter (tone.paramExciterGain, &undoManagerReference);
    lpfSlider.setParameter (tone.paramToneLPF, &undoManagerReference);
    hpfSlider.setParameter (tone.paramToneHPF, &undoManagerReference);
    lpfSlopeKnob.setParameter (tone.paramToneLPFSlope, &undoManagerReference);
    hpfSlopeKnob.setParameter (tone.paramToneHPFSlope, &undoManagerReference);

    disableWhileBypassed (
        {&eqSlider[0], &eqSlider[1], &eqSlider[2], &eqSlider[3], &eqSlider[4], &eqSlider[5], &lpfSlider, &hpfSlider}, 0,
        sliderBypassedState);
    disableWhileBypassed ({&lpfSlopeKnob, &hpfSlopeKnob}, {0, 1, 2}, slopeBypassedColumn);
}

void ToneEditor::initUI_postgen()
{
    IndividualPluginEditor<ToneProcessor>::initUI_postgen();

    for (auto& slider : eqSlider)
        layOut (slider, bandFader);

    // Both filter sliders cover one strip, the high-pass in front: only a press on a thumb reaches
    // a slider, so the low-pass thumb can be taken through the high-pass slider.
    layOut (lpfSlider, lowPassStrip);
    lpfSlider.thumbOnlyHitTest = true;
    lpfSlider.reversed = true;
    lpfSlider.updateSprite();

    layOut (hpfSlider, highPassStrip);
    hpfSlider.thumbOnlyHitTest = true;

    for (auto* knob : {&lpfSlopeKnob, &hpfSlopeKnob})
    {
        // States across and slopes down, whatever the sheet's shape says.
        knob->vertical = true;
        knob->updateSprite();
        knob->setMouseDragSensitivity (slopeKnobDragPixels);
    }

    updateAirGlow();

    // The small knobs take presses around their pictures, which stay where they were.
    for (auto* knob : {&lpfSlopeKnob, &hpfSlopeKnob})
    {
        const juce::BorderSize<int> growth (slopeKnobGrowth);
        knob->insets = growth;
        knob->setBounds (growth.addedTo (knob->getBounds()));
    }

    setAnalyserButtonLooks (eqFFTDisplayButton);
    eqFFTDisplayButton.setClickingTogglesState (true);
    eqFFTDisplayButton.setToggleState (true, juce::dontSendNotification);
    eqFFTDisplayButton.onClick = [this] { eqFFTDisplayComponent.setVisible (eqFFTDisplayButton.getToggleState()); };

    const auto bandWidth = (float)eqCurveView.getWidth() / (float)EQCurveView::numBands;
    eqCurveView.bandSpanX = bandSpanShare * bandWidth;
    eqCurveView.repaint();
    for (int band = 0; band < EQCurveView::numBands; ++band)
    {
        eqCurveView.bandCentreX[(size_t)band] = ((float)band + 0.5f) * bandWidth;
        eqCurveView.repaint();
    }
    for (int band = 0; band < EQCurveView::numBands; ++band)
        eqCurveView.gainValueEditors[(size_t)band] = eqSlider[(size_t)band].valueEditor.get();

    // The analyser takes the curve's bounds, axis and size under its lock, and lies just behind it.
    eqFFTDisplayComponent.placeBelow (eqCurveView);
}

void ToneEditor::onGlobalBypassStateChanged (bool bypassed)
{
    IndividualPluginEditor<ToneProcessor>::onGlobalBypassStateChanged (bypassed);

    airGlow.setVisible (!bypassed);
}

void ToneEditor::parameterValueChanged (int parameterIndex, float newValue)
{
    DulpAudioProcessorEditor::parameterValueChanged (parameterIndex, newValue);

    if (parameterIndex == processor.toneModule.paramExciterGain->getParameterIndex())
        updateAirGlow();
}

void ToneEditor::updateAirGlow()
{
    const auto& air = *processor.toneModule.paramExciterGain;
    // The component keeps the opacity as a byte and repaints only when the byte changes.
    airGlow.setAlpha (air.convertTo0to1 (air.get()) * airGlowFullOpacity);
}
