// The value texts of the editors' small fields, whole: the gain fields under the trims of every
// single-module editor with their widest values, and the value bubbles at the top of their travel.
// A text wider than its field used to be laid out past its edges and cut there ("+2.8 dl").

#include "products/comp/CompEditorScene.h"
#include "products/max/MaxEditorScene.h"
#include "products/mod/ModEditorScene.h"
#include "products/pro/ProEditorFixture.h"
#include "products/sat/SatEditorScene.h"
#include "products/tone/ToneEditorScene.h"
#include "products/transient/TransientEditorScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace value_field_text_tests
{

using namespace testing_support;

namespace
{
/** The field's whole text lies inside it, and drawn at 1x and 2x it leaves the field's outermost
    pixel columns clear: a text cut at an edge leaves ink there. */
void expectWholeText (EditableParamValue& field, const juce::String& what)
{
    const auto text = field.getText();
    SCOPED_TRACE (what + ": \"" + text + "\" in a field " + juce::String (field.getWidth()) + " wide");
    ASSERT_GT (field.getWidth(), 0);

    const auto laidOut = field.getTextBounds ({0, text.length()}).getBounds();
    EXPECT_GE (laidOut.getX(), 0) << "the text starts left of the field";
    EXPECT_LE (laidOut.getRight(), field.getWidth()) << "the text ends right of the field";

    for (const auto scale : {1.0f, 2.0f})
    {
        const auto pixels = field.createComponentSnapshot (field.getLocalBounds(), true, scale);
        int inkAtTheEdges = 0;
        for (const auto x : {0, pixels.getWidth() - 1})
            for (int y = 0; y < pixels.getHeight(); ++y)
                inkAtTheEdges += pixels.getPixelAt (x, y).getAlpha() >= 40 ? 1 : 0;
        EXPECT_EQ (inkAtTheEdges, 0) << "the text is cut at the field's edge at " << scale << "x";
    }
}

/** The normalised value of a single-module gain parameter (linear, 0 to +12 dB) at a level. */
float gainAt (float decibels) { return std::pow (10.0f, decibels / 20.0f) / std::pow (10.0f, 0.6f); }

template <typename Scene> void expectTheGainFieldsToShowTheirWidestTextsWhole (const char* product)
{
    Scene scene;
    auto& editor = scene.editor();

    // The widest texts: one decimal below 10 dB either way ("+8.8 dB"), the top, silence.
    const float levels[] = {8.89f, -8.89f, 12.0f, -60.0f};
    for (auto* field : {&editor.inputGainEditor, &editor.outputGainEditor})
    {
        for (const auto decibels : levels)
        {
            Scene::set (*field->parameter, gainAt (decibels));
            scene.tick();
            expectWholeText (*field, juce::String (product) + " " + field->getName());
        }
        Scene::set (*field->parameter, 0.0f);
        scene.tick();
        expectWholeText (*field, juce::String (product) + " " + field->getName() + " at silence");

        // Typed over the widest text, as a user enters a value.
        Scene::set (*field->parameter, gainAt (8.89f));
        scene.tick();
        field->setHighlightedRegion ({0, field->getTotalNumChars()});
        field->insertTextAtCaret ("+5.5");
        expectWholeText (*field, juce::String (product) + " " + field->getName() + " typed");
        field->setText ({}, false);
    }
}

/** A slider's bubble shows the slider's value text whole at the top of its travel ("+100%"). */
template <typename Scene> void expectTheBubbleWholeAtTheTop (Scene& scene, DulpSlider& slider, const char* what)
{
    ASSERT_NE (slider.valueEditor, nullptr) << what;
    auto& parameter = *slider.getControlParameter();
    Scene::set (parameter, 1.0f);
    auto& field = slider.valueEditor->editableParamValue;
    field.updateText(); // what the next tick does
    EXPECT_TRUE (field.getText().startsWith ("+")) << what << ": the top of the travel shows a sign";
    expectWholeText (field, what);
}
} // namespace

TEST (ValueFieldText, theGainFieldsOfEverySingleModuleEditorShowTheirWidestValuesWhole)
{
    expectTheGainFieldsToShowTheirWidestTextsWhole<CompEditorScene<>> ("Korvo Comp");
    expectTheGainFieldsToShowTheirWidestTextsWhole<MaxEditorScene<>> ("Korvo Max");
    expectTheGainFieldsToShowTheirWidestTextsWhole<ModEditorScene<>> ("Korvo Mod");
    expectTheGainFieldsToShowTheirWidestTextsWhole<SatEditorScene<>> ("Korvo Sat");
    expectTheGainFieldsToShowTheirWidestTextsWhole<ToneEditorScene<>> ("Korvo Tone");
    expectTheGainFieldsToShowTheirWidestTextsWhole<TransientEditorScene<>> ("Korvo Transient");
}

TEST (ValueFieldText, theBubblesShowTheirSignedValuesWholeAtTheTopOfTheTravel)
{
    {
        SatEditorScene<> sat;
        expectTheBubbleWholeAtTheTop (sat, sat.editor().satCharacterSlider, "Korvo Sat CHARACTER");
    }
    {
        ToneEditorScene<> tone;
        expectTheBubbleWholeAtTheTop (tone, tone.editor().eqSlider[0], "Korvo Tone SUB");
    }
    {
        ProEditorScene<> pro;
        expectTheBubbleWholeAtTheTop (pro, pro.editor().eqSlider[0], "Korvo Pro SUB");
    }
}

} // namespace value_field_text_tests
