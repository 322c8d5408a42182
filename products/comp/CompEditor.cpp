#include "products/comp/CompEditor.h"

#include "editor/ControlLooks.h"

namespace
{
/** The bars' directions: growing down from the top edge, right from the left, left from the right. */
constexpr int growsDown = 2, growsRight = 0, growsLeft = 1;
} // namespace

void CompEditor::initUI_pregen()
{
    IndividualPluginEditor<CompProcessor>::initUI_pregen();

    auto& module = processor.compressorModule;
    compAmountKnob.setParameter (module.paramComp, &undoManagerReference);
    compColorKnob.setParameter (module.paramCompColor, &undoManagerReference);

    // Left channel of each pair, then right: the compressor's reduction, the key's level and the
    // ducking's reduction.
    struct MeterRow
    {
        SimpleVolumeMeter& bar;
        int direction;
        kwfx::VolumeMeter* node;
        int channel;
    };
    const MeterRow meters[] = {
        {compGRMeter[0], growsDown, module.reductionMeter, 0},
        {sidechainInMeter[0], growsRight, module.sidechainInputMeter, 0},
        {sidechainGRMeter[0], growsLeft, module.sidechainGRMeter, 0},
        {compGRMeter[1], growsDown, module.reductionMeter, 1},
        {sidechainInMeter[1], growsRight, module.sidechainInputMeter, 1},
        {sidechainGRMeter[1], growsLeft, module.sidechainGRMeter, 1},
    };
    for (const auto& row : meters)
    {
        row.bar.setDirection (0, row.direction);
        row.bar.setMeter (0, row.node, row.channel);
    }

    sidechainValue.setParameter (module.paramSidechainAmount, &undoManagerReference);
    ControlLooks::setReadOutLook (sidechainValue, sidechainPoints, juce::Justification::centred);
    sidechainValue.textEditor.setColour (juce::TextEditor::textColourId, juce::Colour (sidechainFieldText));
}

void CompEditor::initUI_postgen()
{
    IndividualPluginEditor<CompProcessor>::initUI_postgen();

    // A bar lets the pointer through, so its tooltip would never hear it arrive: the gain-reduction
    // bars, the only ones with a tooltip, take it (over nothing but the background).
    for (auto& bar : compGRMeter)
        bar.setInterceptsMouseClicks (true, false);
}

void CompEditor::onGlobalBypassStateChanged (bool bypassed)
{
    IndividualPluginEditor<CompProcessor>::onGlobalBypassStateChanged (bypassed);

    // One column in every mouse state: hovering or pressing a knob never changes its look.
    const int column = bypassed ? knobBypassedColumn : knobActiveColumn;
    for (auto* knob : {&compAmountKnob, &compColorKnob})
    {
        knob->setEnabled (!bypassed);
        knob->setStates (column, column, column);
    }

    // The bars keep showing the meter nodes.
    sidechainValue.setEnabled (!bypassed);
}
