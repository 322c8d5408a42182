// Korvo Max's layout: where the shared rows stand, and its own components with their names, pictures,
// places and parents, in stacking order, the meter's bar rectangles, their value bubbles and
// tooltips. It binds nothing and sets no geometry but bounds: the hooks before and after it do.

#include "editor/EditorLayout.h"
#include "products/max/MaxEditor.h"

namespace
{
// Its output stage stands nearer, left of the clip buttons.
constexpr auto frame =
    WideEditor::frame ("max", 169, {314, 258, 740, 293, 554, "tooltip-input", 245, 221, "tooltip-output", 504, 221},
                       {243, 66, 532, 296}, {243, 66, 532, 313});
constexpr auto panel = WideEditor::panel ("max-glow", {306, 89, 173, 163}, "ind-max-icon-", 115, "ind-max-mode-");
} // namespace

MaxEditor::MaxEditor (MaxProcessor& processorToEdit)
    : IndividualPluginEditor<MaxProcessor> (processorToEdit, frame, &panel)
{
}

void MaxEditor::layOutControls()
{
    auto& editor = *static_cast<juce::Component*> (this);

    EditorLayout::apply ({
        {"lowAmountValue", lowAmountValue, nullptr, 557, 110, 50, 40, editor},
        {"midAmountValue", midAmountValue, nullptr, 626, 110, 50, 40, editor},
        {"highAmountValue", highAmountValue, nullptr, 693, 110, 50, 40, editor},
    });

    // Each band's Down and Up bar of one channel share a rectangle; the right channel's lie 12 px
    // right of the left's.
    const juce::Rectangle<int> meterBars[] = {
        {574, 159, 4, 70}, {586, 159, 4, 70}, {574, 159, 4, 70}, {586, 159, 4, 70},
        {640, 159, 4, 70}, {652, 159, 4, 70}, {640, 159, 4, 70}, {652, 159, 4, 70},
        {706, 159, 4, 70}, {718, 159, 4, 70}, {706, 159, 4, 70}, {718, 159, 4, 70},
    };
    static_assert (std::size (meterBars) == numMeterBars);
    for (size_t bar = 0; bar < std::size (meterBars); ++bar)
        maxMeters.meterBounds[bar] = meterBars[bar];

    EditorLayout::apply ({
        {"lowCrossoverValue", lowCrossoverValue, nullptr, 564, 246, 70, 20, editor},
        {"highCrossoverValue", highCrossoverValue, nullptr, 666, 246, 70, 20, editor},
        {"maxCharacterButton[2]", maxCharacterButton[2], "max-button", 836, 259, 50, 37, editor},
        {"maxCharacterButton[1]", maxCharacterButton[1], "max-button", 836, 215, 50, 37, editor},
        {"maxCharacterButton[0]", maxCharacterButton[0], "max-button", 836, 171, 50, 37, editor},
        {"multiSlider", multiSlider, "pro-multi-slider", 30, 96, 100, 225, editor},
        {"maxSlider", maxSlider, "pro-multi-slider", 112, 96, 100, 225, editor},
    });
}

void MaxEditor::addValueEditors()
{
    constexpr int bubbleY = 72;
    multiSlider.addValueEditor (56, bubbleY, "value-editor");
    maxSlider.addValueEditor (138, bubbleY, "value-editor");
}

void MaxEditor::addControlTooltips()
{
    addTooltip ("ind-tooltip-max-amount", 130, 297, maxSlider);
    addTooltip ("ind-tooltip-multi-amount", 48, 297, multiSlider);
    addTooltip ("tooltip-max-char", 409, 191, maxCharacterButton[0], maxCharacterButton[1], maxCharacterButton[2]);
    addTooltip ("tooltip-max-mode-select", 76, 274, moduleDisplay->modeSelectors);
    addTooltip ("tooltip-multi-band-amount", 222, 68, lowAmountValue, midAmountValue, highAmountValue);
    addTooltip ("tooltip-multi-crossover", 250, 206, lowCrossoverValue, highCrossoverValue);
    addTooltip ("tooltip-multi-meter", 384, 233, maxMeters);
}
