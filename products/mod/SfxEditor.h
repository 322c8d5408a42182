#pragma once

#include "editor/ModOscilloscope.h"
#include "products/mod/SfxProcessor.h"
#include "products/single/IndividualPluginEditor.h"

/** Korvo Mod's editor: the Mod and Drift knobs with their small Depth and Analog companions, and
    the wave display that pictures the current mode. */
class SfxEditor : public IndividualPluginEditor<SfxProcessor>
{
public:
    /** The knob sheets' columns: the normal look, and the one every state shows while bypassed.
        The knobs have no hover or pressed look of their own. */
    static constexpr int knobNormalColumn = 0, knobBypassedColumn = 1;

    explicit SfxEditor (SfxProcessor& processorToEdit);

    void initUI_pregen() override;
    void initUI_postgen() override;

    // The controls are public for the Mod editor tests and the product rows, which find and press
    // them.
    SpriteKnob modKnob;
    SpriteKnob depthKnob;
    SpriteKnob driftKnob;
    SpriteKnob analogKnob;
    ModOscilloscope modOscilloscope;

private:
    void layOutOwn (Part part) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SfxEditor)
};
