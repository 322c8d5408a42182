#pragma once

#include "products/comp/CompProcessor.h"
#include "products/single/CompressorControls.h"
#include "products/single/IndividualPluginEditor.h"

/** Korvo Comp's editor: the compressor's controls (the large Comp knob and the small Color knob, the
    Sidechain Amount read-out, the compressor's gain-reduction bars and the sidechain's key-level and
    ducking bars). */
class CompEditor : public IndividualPluginEditor<CompProcessor>, public CompressorControls
{
public:
    /** The knobs' sheet columns: one look in every mouse state, another while bypassed. */
    static constexpr int knobActiveColumn = 0, knobBypassedColumn = 1;
    static constexpr float sidechainPoints = 16.0f;
    static constexpr juce::uint32 sidechainFieldText = 0xffccdff6;

    using IndividualPluginEditor::IndividualPluginEditor;

    void initUI_pregen() override;
    void initUI_postgen() override;

private:
    void layOutOwn (Part part) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompEditor)
};
