// Korvo Transient's layout: where the shared rows stand, and its own components with their names,
// pictures, places and parents, in stacking order, their value bubbles and tooltips. There is no
// module panel. It binds nothing and sets no geometry but bounds: the hooks before and after it do.

#include "editor/EditorLayout.h"
#include "products/transient/TransientEditor.h"

namespace
{
// Two pixels of the output trim's tooltip lie past the editor's right edge and are clipped, as drawn.
constexpr SingleEditorFrame frame{
    "transient",
    208,
    {228, 268, 313, 518, 561, 606, 649, 693, 561, 318, 490, 522, 165, 315, 251},
    {314, 258, 753, 293, 566, "tooltip-input", 243, 237, "tooltip-output", 523, 237},
    {222, 355, 487, 299, 158, {274, 327, 374, 458, 504}},
    {99, 66, 688, 296},
    {100, 66, 686, 297},
};
} // namespace

TransientEditor::TransientEditor (TransientProcessor& processorToEdit)
    : IndividualPluginEditor<TransientProcessor> (processorToEdit, frame),
      transientDisplay (*processorToEdit.transientModule.transientShaper,
                        *processorToEdit.transientModule.transientDisplayParams)
{
}

void TransientEditor::layOutControls()
{
    auto& editor = *static_cast<juce::Component*> (this);

    EditorLayout::apply ({
        {"transientDisplay", transientDisplay, nullptr, 345, 147, 354, 86, editor},
        {"transientKnob", transientKnob, "knob-bipolar", 40, 66, 160, 160, editor},
        {"shapeKnob", shapeKnob, "tweak-knob", 95, 280, 50, 50, editor},
    });
}

void TransientEditor::addValueEditors()
{
    // Both bubbles stand over the knobs' common centre line.
    transientKnob.addValueEditor (96, 63, "value-editor");
    shapeKnob.addValueEditor (96, 253, "value-editor");
}

void TransientEditor::addControlTooltips()
{
    addTooltip ("tooltip-transient-amount", 176, 97, transientKnob);
    addTooltip ("tooltip-transient-shape", 142, 256, shapeKnob);
    addTooltip ("tooltip-transient-meter", 478, 276, transientDisplay);
}
