// Korvo Mod's layout: where the shared rows stand, and its own components with their names, pictures,
// places and parents, in stacking order, their value bubbles and tooltips. It binds nothing and sets
// no geometry but bounds: the hooks before and after it do.

#include "editor/EditorLayout.h"
#include "products/mod/SfxEditor.h"

namespace
{
constexpr auto frame = WideEditor::frame ("mod", 170, WideEditor::trims, {53, 66, 845, 296}, {54, 66, 844, 313});
constexpr auto panel = WideEditor::panel ("mod-glow", {305, 95, 171, 155}, "ind-mod-icon-", 114, "ind-mod-mode-");
} // namespace

SfxEditor::SfxEditor (SfxProcessor& processorToEdit)
    : IndividualPluginEditor<SfxProcessor> (processorToEdit, frame, &panel),
      modOscilloscope (*processorToEdit.sfxModule.modOscilloscopeParameters)
{
}

void SfxEditor::layOutControls()
{
    auto& editor = *static_cast<juce::Component*> (this);

    EditorLayout::apply ({
        {"modOscilloscope", modOscilloscope, nullptr, 560, 117, 300, 136, editor},
        {"modKnob", modKnob, "pro-knob", 100, 85, 105, 105, editor},
        {"depthKnob", depthKnob, "mod-tweak-knob", 44, 112, 50, 50, editor},
        {"driftKnob", driftKnob, "pro-knob", 37, 215, 105, 105, editor},
        {"analogKnob", analogKnob, "mod-tweak-knob", 149, 242, 50, 50, editor},
    });
}

void SfxEditor::addValueEditors()
{
    struct Bubble
    {
        DulpSlider& knob;
        int x, y;
    };
    const Bubble bubbles[] = {{modKnob, 130, 63}, {depthKnob, 45, 92}, {driftKnob, 67, 194}, {analogKnob, 150, 222}};
    for (const auto& bubble : bubbles)
        bubble.knob.addValueEditor (bubble.x, bubble.y, "value-editor");
}

void SfxEditor::addControlTooltips()
{
    addTooltip ("ind-tooltip-mod-amount", 194, 98, modKnob);
    addTooltip ("ind-tooltip-mod-depth", 83, 99, depthKnob);
    addTooltip ("ind-tooltip-vibe-amount", 132, 218, driftKnob);
    addTooltip ("ind-tooltip-vibe-analog", 187, 218, analogKnob);
    addTooltip ("tooltip-mod-mode-select", 69, 274, moduleDisplay->modeSelectors);
}
