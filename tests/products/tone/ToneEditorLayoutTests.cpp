// Korvo Tone's editor as its layout leaves it: the value bubbles over its controls. What every
// single-module layout shares (the pop-ups, tooltips and bubbles in front) is in
// SingleModuleEditorTests; the placing of the rows, once, in EditorLayoutTests.

#include "products/EditorInspection.h"
#include "products/tone/ToneEditorScene.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace tone_editor_layout_tests
{

using namespace testing_support;

namespace
{
using Scene = ToneEditorScene<>;
} // namespace

// Each row names a control, a getter for its value bubble, the parameter that bubble must edit,
// its picture and its bounds in the editor's coordinates.
TEST (ToneEditorLayout, eachValueBubbleSitsAtItsPlaceWithItsPictureAndShowsItsControlsParameter)
{
    Scene scene;
    auto& editor = scene.editor();
    auto& tone = scene.processor->toneModule;

    struct Row
    {
        const char* owner;
        std::function<ValueEditor*()> bubble;
        juce::RangedAudioParameter* parameter;
        const char* image;
        int x, y, w, h;
    };
    // The getter captures the slider by reference, so the loop reads whatever bubble the slider
    // holds when it runs, not when the row is built.
    auto sliderBubble = [] (SpriteLinearSlider& slider) { return [&slider] { return slider.valueEditor.get(); }; };
    // Frequency bubbles belong to the curve view's per-band slots, 0 to 4 from Sub to High, not to
    // any slider.
    auto frequencyBubble = [&editor] (int band)
    { return [&editor, band] { return editor.eqCurveView.valueEditorSlots[(size_t)band]->editor.get(); }; };

    // eqSlider[5] is Air and shows paramExciterGain, not a sixth band gain. The gain bubbles sit
    // 108 px apart (98 to 638) and the frequency bubbles 119 px apart (139 to 615); only the two
    // filter bubbles use the 63 px wide picture.
    const Row rows[] = {
        {"eqSlider[0]", sliderBubble (editor.eqSlider[0]), tone.paramToneBandGain[0], "value-editor", 98, 324, 51, 32},
        {"eqSlider[1]", sliderBubble (editor.eqSlider[1]), tone.paramToneBandGain[1], "value-editor", 206, 324, 51, 32},
        {"eqSlider[2]", sliderBubble (editor.eqSlider[2]), tone.paramToneBandGain[2], "value-editor", 314, 324, 51, 32},
        {"eqSlider[3]", sliderBubble (editor.eqSlider[3]), tone.paramToneBandGain[3], "value-editor", 422, 324, 51, 32},
        {"eqSlider[4]", sliderBubble (editor.eqSlider[4]), tone.paramToneBandGain[4], "value-editor", 530, 324, 51, 32},
        {"eqSlider[5]", sliderBubble (editor.eqSlider[5]), tone.paramExciterGain, "value-editor", 638, 324, 51, 32},
        {"lpfSlider", sliderBubble (editor.lpfSlider), tone.paramToneLPF, "value-editor-large", 593, 559, 63, 32},
        {"hpfSlider", sliderBubble (editor.hpfSlider), tone.paramToneHPF, "value-editor-large", 137, 559, 63, 32},
        {"Sub frequency", frequencyBubble (0), tone.paramToneBandFreq[0], "value-editor", 139, 153, 51, 32},
        {"Low frequency", frequencyBubble (1), tone.paramToneBandFreq[1], "value-editor", 258, 153, 51, 32},
        {"Mid frequency", frequencyBubble (2), tone.paramToneBandFreq[2], "value-editor", 377, 153, 51, 32},
        {"HiMid frequency", frequencyBubble (3), tone.paramToneBandFreq[3], "value-editor", 496, 153, 51, 32},
        {"High frequency", frequencyBubble (4), tone.paramToneBandFreq[4], "value-editor", 615, 153, 51, 32},
    };

    for (const auto& row : rows)
    {
        auto* bubble = row.bubble();
        ASSERT_NE (bubble, nullptr) << row.owner;
        // The editor itself is the parent, so the expected bounds are in editor coordinates and
        // the bubble is not clipped to its control.
        EXPECT_EQ (bubble->getParentComponent(), &editor) << row.owner;
        EXPECT_EQ (bubble->getBounds(), juce::Rectangle<int> (row.x, row.y, row.w, row.h)) << row.owner;
        EXPECT_EQ (bubble->imageResourceName, row.image) << row.owner;
        EXPECT_EQ (bubble->getControlParameter(), row.parameter) << row.owner;
        // Only the start is compared, so the bubble may add text after the value; the parameter's
        // text must already show before anything is moved.
        EXPECT_TRUE (bubble->editableParamValue.getText().startsWith (row.parameter->getCurrentValueAsText()))
            << row.owner << " shows its parameter from the start: " << bubble->editableParamValue.getText();
    }
}

} // namespace tone_editor_layout_tests
