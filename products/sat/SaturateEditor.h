#pragma once

#include "products/sat/SaturateProcessor.h"
#include "products/single/IndividualPluginEditor.h"

/** Korvo Sat's editor: the saturation amount and character faders, and a group of four bars showing
    each channel's input level rising and its saturation reduction hanging beside it. */
class SaturateEditor : public IndividualPluginEditor<SaturateProcessor>
{
public:
    /** The saturation sheet's column while the plug-in is bypassed; the character sheet has one. */
    static constexpr int saturationBypassedColumn = 1;

    using IndividualPluginEditor::IndividualPluginEditor;

    void initUI_pregen() override;
    void initUI_postgen() override;

    // The controls are public for the Sat editor tests and the product rows, which find and press
    // them.
    SpriteVerticalSlider saturationSlider;
    SpriteVerticalSlider satCharacterSlider;
    /** Left input, right input, left reduction, right reduction. */
    SimpleMultiVolumeMeter<4> meters;

private:
    void layOutOwn (Part part) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturateEditor)
};
