// Korvo Tone's layout: where the shared rows stand, and its own components with their names, pictures,
// places and parents, in stacking order, their value bubbles and tooltips. It binds nothing and sets
// no geometry but bounds: the hooks before and after it do.

#include "editor/EditorLayout.h"
#include "products/tone/ToneEditor.h"

namespace
{
constexpr SingleEditorFrame frame{
    "tone",
    175,
    {195, 235, 290, 495, 538, 589, 640, 691, 565, 299, 482, 505, 131, 315, 251},
    {96, 18, 753, 53, 566, "tone-tooltip-input", 3, 149, "tone-tooltip-output", 522, 149},
    {222, 355, 487, 387, 224, {274, 327, 374, 458, 504}},
    {2, 66, 785, 486},
    {2, 66, 785, 485},
};

// The strings ending in a dash match the start of the sprite rows pro-tone-icon-01 to -06 and
// tone-mode-01 to -06; the other names are sprite rows as well.
constexpr SingleEditorModePanel panel{
    "ind-tone-glow",  {278, 67, 233, 160}, "prev-mode",       {322, 96, 7, 13}, "next-mode",        {453, 96, 7, 13},
    {391, 153, 4, 4}, "pro-tone-icon-",    {358, 68, 70, 70}, "tone-mode-",     {348, 131, 90, 16}, true,
};
} // namespace

// Both tables have static storage at namespace scope, so the panel's address handed to the base
// stays valid for the editor's whole life.
ToneEditor::ToneEditor (ToneProcessor& processorToEdit)
    : IndividualPluginEditor<ToneProcessor> (processorToEdit, frame, &panel),
      eqCurveView (processorToEdit.toneModule, &undoManagerReference),
      eqFFTDisplayComponent (*processorToEdit.toneModule.eqFFTDisplay)
{
}

void ToneEditor::layOutBehindHeader()
{
    // The glow gets its picture and bounds here; updateAirGlow sets its opacity from the Air
    // parameter.
    EditorLayout::apply ({{"airGlow", airGlow, "ind-air-glow", 400, 117, 363, 219, *this}});
}

void ToneEditor::layOutControls()
{
    auto& editor = *static_cast<juce::Component*> (this);

    // Rows go in stacking order: hpfSlider follows lpfSlider with the same bounds, so it lies in
    // front. The band faders stand 108 px apart, from 82 to 622, and the 13 by 13 slope knobs
    // later grow by 12 px on each side, to 37 by 37.
    EditorLayout::apply ({
        {"eqCurveView", eqCurveView, nullptr, 107, 182, 604, 120, editor},
        {"eqFFTDisplayButton", eqFFTDisplayButton, "ind-analyzer-button", 82, 292, 108, 52, editor},
        {"eqSlider[0]", eqSlider[0], "eq-slider", 82, 345, 78, 150, editor},
        {"eqSlider[1]", eqSlider[1], "eq-slider", 190, 345, 78, 150, editor},
        {"eqSlider[2]", eqSlider[2], "eq-slider", 298, 345, 78, 150, editor},
        {"eqSlider[3]", eqSlider[3], "eq-slider", 406, 345, 78, 150, editor},
        {"eqSlider[4]", eqSlider[4], "eq-slider", 514, 345, 78, 150, editor},
        {"eqSlider[5]", eqSlider[5], "air-slider", 622, 345, 78, 150, editor},
        {"lpfSlider", lpfSlider, "lpf-slider", 171, 506, 451, 72, editor},
        {"hpfSlider", hpfSlider, "hpf-slider", 171, 506, 451, 72, editor},
        {"lpfSlopeKnob", lpfSlopeKnob, "filter-slope", 664, 532, 13, 13, editor},
        {"hpfSlopeKnob", hpfSlopeKnob, "filter-slope", 115, 532, 13, 13, editor},
    });
}

void ToneEditor::addValueEditors()
{
    struct Bubble
    {
        DulpSlider& slider;
        int x, y;
        const char* image;
    };
    // Each fader's bubble sits 16 px right of its slider and 21 px above it: 82 + 16 = 98 and 345
    // - 21 = 324.
    const Bubble sliderBubbles[] = {
        {eqSlider[0], 98, 324, "value-editor"},      {eqSlider[1], 206, 324, "value-editor"},
        {eqSlider[2], 314, 324, "value-editor"},     {eqSlider[3], 422, 324, "value-editor"},
        {eqSlider[4], 530, 324, "value-editor"},     {eqSlider[5], 638, 324, "value-editor"},
        {lpfSlider, 593, 559, "value-editor-large"}, {hpfSlider, 137, 559, "value-editor-large"},
    };
    for (const auto& bubble : sliderBubbles)
        bubble.slider.addValueEditor (bubble.x, bubble.y, bubble.image);

    // The five frequency bubbles, 119 px apart along the top edge of the curve.
    constexpr int frequencyBubbleX = 139, frequencyBubbleY = 153, frequencyBubblePitch = 119;
    // Band 0's bubble lands at x 139 and band 4's at 139 + 4 × 119 = 615; each slot is
    // dereferenced, so it must already exist.
    for (int band = 0; band < EQCurveView::numBands; ++band)
        eqCurveView.valueEditorSlots[(size_t)band]->addValueEditor (frequencyBubbleX + band * frequencyBubblePitch,
                                                                    frequencyBubbleY, "value-editor");
}

void ToneEditor::addControlTooltips()
{
    addTooltip ("tooltip-air", 419, 494, eqSlider[5]);
    // The filters tooltip is tied to both filter sliders, which share one strip.
    addTooltip ("tooltip-filters", 226, 408, lpfSlider, hpfSlider);
    addTooltip ("tooltip-hpf-slope", 90, 446, hpfSlopeKnob);
    addTooltip ("tooltip-lpf-slope", 503, 446, lpfSlopeKnob);
    addTooltip ("tooltip-sub-eq", 90, 494, eqSlider[0]);
    addTooltip ("tooltip-low-eq", 198, 494, eqSlider[1]);
    addTooltip ("tooltip-mid-eq", 306, 494, eqSlider[2]);
    addTooltip ("tooltip-hi-mid-eq", 278, 494, eqSlider[3]);
    addTooltip ("tooltip-high-eq", 411, 494, eqSlider[4]);
    addTooltip ("tooltip-tone-display", 88, 322, eqCurveView);
    addTooltip ("tooltip-tone-mode-select", 363, 162, moduleDisplay->modeSelectors);
}
