// Korvo Sat's layout: where the shared rows stand, and its own components with their names, pictures,
// places and parents, in stacking order, the meter group's bars, their value bubbles and tooltips. It
// binds nothing and sets no geometry but bounds: the hooks before and after it do.

#include "editor/EditorLayout.h"
#include "products/sat/SaturateEditor.h"

namespace
{
constexpr auto frame = WideEditor::frame ("sat", 166, WideEditor::trims, {243, 66, 655, 296}, {243, 66, 655, 313});
constexpr auto panel = WideEditor::panel ("sat-glow", {311, 95, 155, 143}, "ind-sat-icon-", 114, "ind-sat-mode-");
} // namespace

SaturateEditor::SaturateEditor (SaturateProcessor& processorToEdit)
    : IndividualPluginEditor<SaturateProcessor> (processorToEdit, frame, &panel)
{
}

void SaturateEditor::layOutControls()
{
    auto& editor = *static_cast<juce::Component*> (this);

    // Left input, right input, left reduction, right reduction; the group is fitted and added after
    // the layout.
    meters.meterBounds = {{{574, 133, 4, 122}, {645, 133, 4, 122}, {585, 133, 10, 122}, {627, 133, 10, 122}}};

    EditorLayout::apply ({
        {"satCharacterSlider", satCharacterSlider, "sat-char-slider", 760, 123, 45, 110, editor},
        {"saturationSlider", saturationSlider, "pro-sat-slider", 46, 91, 150, 250, editor},
    });
}

void SaturateEditor::addValueEditors()
{
    saturationSlider.addValueEditor (97, 70, "value-editor");
    satCharacterSlider.addValueEditor (758, 261, "value-editor-flip");
}

void SaturateEditor::addControlTooltips()
{
    addTooltip ("ind-tooltip-sat-amount", 190, 154, saturationSlider);
    addTooltip ("tooltip-ind-sat-character", 508, 262, satCharacterSlider);
    addTooltip ("tooltip-sat-mode-select", 361, 272, moduleDisplay->modeSelectors);
    addTooltip ("tooltip-ind-sat-meters", 526, 262, meters);
}
