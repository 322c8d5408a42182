#include "products/comp/CompEditor.h"

void CompEditor::initUI_pregen()
{
    IndividualPluginEditor<CompProcessor>::initUI_pregen();

    bindCompressorControls (processor.compressorModule, &undoManagerReference, sidechainPoints);
    sidechainValue.textEditor.setColour (juce::TextEditor::textColourId, juce::Colour (sidechainFieldText));

    // Hovering or pressing a knob never changes its look. The bars keep showing the meter nodes.
    disableWhileBypassed ({&compAmountKnob, &compColorKnob}, knobActiveColumn, knobBypassedColumn);
    disableWhileBypassed ({&sidechainValue});
}

void CompEditor::initUI_postgen()
{
    IndividualPluginEditor<CompProcessor>::initUI_postgen();

    // A bar lets the pointer through, so its tooltip would never hear it arrive: the gain-reduction
    // bars, the only ones with a tooltip, take it (over nothing but the background).
    for (auto& bar : compGRMeter)
        bar.setInterceptsMouseClicks (true, false);
}
