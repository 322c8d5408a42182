// Korvo Comp's layout: where the shared rows stand, and its own components with their names,
// pictures, places and parents, in stacking order, their value bubbles and tooltips. It binds nothing
// and sets no geometry but bounds: the hooks before and after it do.

#include "editor/EditorLayout.h"
#include "products/comp/CompEditor.h"

namespace
{
constexpr auto frame = WideEditor::frame ("comp", 179, WideEditor::trims, {99, 66, 799, 296}, {100, 66, 797, 313});
constexpr auto panel = WideEditor::panel ("dyn-glow", {317, 99, 147, 139}, "ind-dyn-icon-", 114, "ind-dyn-mode-");
} // namespace

CompEditor::CompEditor (CompProcessor& processorToEdit)
    : IndividualPluginEditor<CompProcessor> (processorToEdit, frame, &panel)
{
}

void CompEditor::layOutControls()
{
    auto& editor = *static_cast<juce::Component*> (this);

    EditorLayout::apply ({
        {"sidechainValue", sidechainValue, nullptr, 738, 138, 44, 24, editor},
        {"compGRMeter[0]", compGRMeter[0], nullptr, 552, 126, 10, 130, editor},
        {"compGRMeter[1]", compGRMeter[1], nullptr, 584, 126, 10, 130, editor},
        {"sidechainInMeter[0]", sidechainInMeter[0], nullptr, 674, 215, 64, 4, editor},
        {"sidechainInMeter[1]", sidechainInMeter[1], nullptr, 674, 223, 64, 4, editor},
        {"sidechainGRMeter[0]", sidechainGRMeter[0], nullptr, 785, 215, 64, 4, editor},
        {"sidechainGRMeter[1]", sidechainGRMeter[1], nullptr, 785, 223, 64, 4, editor},
        {"compAmountKnob", compAmountKnob, "knob", 40, 66, 160, 160, editor},
        {"compColorKnob", compColorKnob, "tweak-knob", 95, 280, 50, 50, editor},
    });
}

void CompEditor::addValueEditors()
{
    compAmountKnob.addValueEditor (96, 63, "value-editor");
    compColorKnob.addValueEditor (96, 253, "value-editor");
}

void CompEditor::addControlTooltips()
{
    addTooltip ("tooltip-comp-amount", 172, 108, compAmountKnob);
    addTooltip ("tooltip-comp-color", 138, 266, compColorKnob);
    addTooltip ("tooltip-ind-sidechain", 382, 99, sidechainValue);
    addTooltip ("tooltip-comp-gr", 542, 265, compGRMeter[0], compGRMeter[1]);
    addTooltip ("tooltip-dyn-mode-select", 363, 272, moduleDisplay->modeSelectors);
}
