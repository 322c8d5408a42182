#pragma once

#include "products/max/MaxProcessor.h"
#include "products/single/IndividualPluginEditor.h"
#include "ui/DraggableParamValue.h"
#include "ui/SpriteButton.h"

#include <array>

/** Korvo Max's editor: the Multi and Max faders, the three band amounts and two crossovers as
    draggable read-outs, the three clip-character buttons, and twelve bars of each band's downward
    and upward gain change. */
class MaxEditor : public IndividualPluginEditor<MaxProcessor>
{
public:
    /** The read-outs' text size. */
    static constexpr float readOutPoints = 15.0f;
    /** The faders' thumb travels this span of their frame and is this big, as the sheet is drawn. */
    static constexpr int faderRailStart = 1, faderRailEnd = 202, faderThumbWidth = 54, faderThumbHeight = 38;
    /** The faders' sheet column while the plug-in is bypassed. */
    static constexpr int faderBypassedColumn = 1;
    static constexpr int numMeterBars = 12;

    using IndividualPluginEditor::IndividualPluginEditor;

    void initUI_pregen() override;
    void initUI_postgen() override;

    // The controls are public for the Max editor tests and the product rows, which find and press
    // them.
    SpriteVerticalSlider multiSlider;
    SpriteVerticalSlider maxSlider;
    DraggableParamValue lowAmountValue;
    DraggableParamValue midAmountValue;
    DraggableParamValue highAmountValue;
    DraggableParamValue lowCrossoverValue;
    DraggableParamValue highCrossoverValue;
    /** Off, Soft, Hard. */
    std::array<SpriteParamRadioButton, 3> maxCharacterButton;
    SimpleMultiVolumeMeter<numMeterBars> maxMeters;

private:
    void layOutOwn (Part part) override;

    /** The five read-outs in binding order, each with its parameter. */
    std::array<std::pair<DraggableParamValue*, juce::RangedAudioParameter*>, 5> readOuts();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MaxEditor)
};
