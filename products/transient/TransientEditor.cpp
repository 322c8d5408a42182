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

    // Hovering or pressing a knob never changes its look. The display keeps running under the overlay.
    disableWhileBypassed ({&transientKnob, &shapeKnob}, knobActiveColumn, knobBypassedColumn);
}
