#include "products/transient/TransientEditor.h"

TransientEditor::TransientEditor (TransientProcessor& processorToEdit)
    : IndividualPluginEditor<TransientProcessor> (processorToEdit, width, height),
      transientDisplay (*processorToEdit.transientModule.transientShaper,
                        *processorToEdit.transientModule.transientDisplayParams)
{
}

void TransientEditor::initUI_pregen()
{
    IndividualPluginEditor<TransientProcessor>::initUI_pregen();

    transientKnob.setParameter (processor.transientModule.paramTransient, &undoManagerReference);
    shapeKnob.setParameter (processor.transientModule.paramTransientShape, &undoManagerReference);
}

void TransientEditor::onGlobalBypassStateChanged (bool bypassed)
{
    IndividualPluginEditor<TransientProcessor>::onGlobalBypassStateChanged (bypassed);

    // One look in every mouse state: hovering or pressing a knob never changes its column. The
    // display keeps running under the overlay.
    const int column = bypassed ? knobBypassedColumn : knobActiveColumn;
    for (auto* knob : {&transientKnob, &shapeKnob})
    {
        knob->setEnabled (!bypassed);
        knob->setStates (column, column, column);
    }
}
