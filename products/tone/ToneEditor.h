#pragma once

#include "editor/EQCurveView.h"
#include "editor/FFTDisplayComponent.h"
#include "products/single/IndividualPluginEditor.h"
#include "products/tone/ToneProcessor.h"

#include <array>

/** Korvo Tone's editor: the five band-gain faders and the Air fader, the high- and low-pass
    frequency sliders sharing one strip with their slope knobs, the EQ curve with the analyser curve
    behind it and the button that shows it, and the glow that brightens with Air. */
class ToneEditor : public IndividualPluginEditor<ToneProcessor>
{
public:
    /** The editor's size at 100%: taller than the others, for the curve and the filter strip. */
    static constexpr int width = 789, height = 620;
    /** The glow's opacity at Air 1. */
    static constexpr float airGlowFullOpacity = 0.8f;
    /** Sprite states of the faders and slope knobs while the plug-in is bypassed. */
    static constexpr int sliderBypassedState = 1, slopeBypassedColumn = 3;
    /** The slope knobs take presses this far around their picture and sweep their range in this drag. */
    static constexpr int slopeKnobGrowth = 12, slopeKnobDragPixels = 110;
    /** Each band's handle moves at most this share of a band's width either side of its centre. */
    static constexpr float bandSpanShare = 0.4f;
    /** Rows of the analyser button's sheet: on, then off, each idle, hovered, pressed. */
    static constexpr int analyserOnRow = 0, analyserOffRow = 3;

    explicit ToneEditor (ToneProcessor& processorToEdit);

    /** On the message thread (the editor base hands over changes from other threads). */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void initUI_pregen() override;
    void initUI_postgen() override;
    void onGlobalBypassStateChanged (bool bypassed) override;

    /** The glow's opacity for the Air amount's current value. */
    void updateAirGlow();

    // The controls are public for the Tone editor tests and the product rows, which find and press
    // them.
    std::array<SpriteVerticalSlider, 6> eqSlider;
    SpriteHorizontalSlider lpfSlider;
    SpriteHorizontalSlider hpfSlider;
    SpriteKnob lpfSlopeKnob;
    SpriteKnob hpfSlopeKnob;
    ImageComponent airGlow;
    EQCurveView eqCurveView;
    FFTDisplayComponent eqFFTDisplayComponent;
    SpriteButton eqFFTDisplayButton;

private:
    void layOutOwn (Part part) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToneEditor)
};
