#pragma once

#include "editor/TransientDisplay.h"
#include "products/single/IndividualPluginEditor.h"
#include "products/transient/TransientProcessor.h"

/** Korvo Transient's editor: the large bipolar Transient knob, the small Shape knob under it and the
    transient display between the input and output stages. The product has no modes, so the template
    builds no module panel and the layout places none. The template's post-layout step is all it
    needs, and it reacts to no parameter itself: the knobs and the display follow their own. */
class TransientEditor : public IndividualPluginEditor<TransientProcessor>
{
public:
    /** The editor's size at 100%: narrower than the others, having no module panel. */
    static constexpr int width = 789, height = 400;
    /** The knobs' sheets have two looks: active, and the one every mouse state shows while bypassed. */
    static constexpr int knobActiveColumn = 0, knobBypassedColumn = 1;

    explicit TransientEditor (TransientProcessor& processorToEdit);

    void initUI_pregen() override;

    // The controls are public for the Transient editor tests and the product rows, which find and
    // press them.
    SpriteKnob transientKnob;
    SpriteKnob shapeKnob;
    TransientDisplay transientDisplay;

private:
    void layOutOwn (Part part) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransientEditor)
};
