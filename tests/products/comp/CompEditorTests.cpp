// Korvo Comp's editor after its layout: the selectors the post-layout step spreads, what each bar
// reads, the sidechain read-out's look and typed entry, undo of a knob's turn, and the rule that
// hides a bar shorter than it is thick. What every single-module editor shares is in
// SingleModuleEditorTests.

#include "products/SingleProductRows.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace comp_editor_tests
{

using namespace testing_support;

namespace
{
/** Pixels a component paints by itself (over nothing). */
int paintedPixels (juce::Component& component)
{
    // Snapshots the component at scale 1 without clipping to its bounds, so the count covers only
    // what the component itself paints over a transparent image.
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), false, 1.0f);
    int painted = 0;
    // Counts every pixel whose alpha is above zero; a component that paints nothing returns 0,
    // which the bar test reads as "not drawn".
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            painted += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return painted;
}

/** Korvo Comp's editor open as a host opens it. */
using CompEditor = EditorTest<CompEditorScene<>>;

} // namespace

TEST_F (CompEditor, eachBarReadsItsNodesChannelAndGrowsFromItsEdge)
{
    // Each row ties one on-screen bar to the processor node it should read, the node's channel,
    // and the edge it grows from.
    struct Row
    {
        SimpleVolumeMeter& bar;
        const char* node;
        int channel;
        int direction; // 0 from the left edge, 1 from the right, 2 from the top
    };
    // Every meter is a pair whose index matches the node channel it reads: [0] is channel 0 and
    // [1] is channel 1.
    const Row rows[] = {
        {editor.compGRMeter[0], "compMeter", 0, 2},
        {editor.compGRMeter[1], "compMeter", 1, 2},
        {editor.sidechainInMeter[0], "sidechainInputMeter", 0, 0},
        {editor.sidechainInMeter[1], "sidechainInputMeter", 1, 0},
        {editor.sidechainGRMeter[0], "sidechainGRMeter", 0, 1},
        {editor.sidechainGRMeter[1], "sidechainGRMeter", 1, 1},
        {editor.inputMeter[0], "inputMeter", 0, 0},
        {editor.inputMeter[1], "inputMeter", 1, 0},
        {editor.outputMeter[0], "outputMeter", 0, 0},
        {editor.outputMeter[1], "outputMeter", 1, 0},
    };

    // Only bars[0] of each meter is checked, since each meter here is expected to hold one bar
    // bound to one node channel.
    for (const auto& row : rows)
    {
        const auto name = row.bar.getName().toStdString();
        const auto& bar = row.bar.bars[0];
        ASSERT_NE (bar.meter, nullptr) << name;
        EXPECT_EQ (bar.meter->getName(), row.node) << name;
        EXPECT_EQ (bar.channel, row.channel) << name;
        EXPECT_EQ (bar.direction, row.direction) << name;
    }

    // The nodes are the processor's: a reading of each reaches its bars at the next poll.
    auto& module = scene.processor->compressorModule;
    // Only the three compressor nodes get a 0.9 reading; the input and output meters keep whatever
    // they hold, which the expectation below also covers because it reads the node rather than a
    // fixed number.
    for (auto* node : {module.reductionMeter, module.sidechainInputMeter, module.sidechainGRMeter})
        KorvoCompRow::feed (*node, 0.9f);
    for (const auto& row : rows)
    {
        // The poll is called directly so the bar copies its node's reading now rather than on a
        // timer tick.
        row.bar.timerCallback();
        const auto& bar = row.bar.bars[0];
        // Compared against the clamped node value rather than 0.9, so the check holds whatever
        // scaling the node applies to a fed reading.
        EXPECT_FLOAT_EQ (bar.level, meter_rules::clampReading (bar.meter->getMeterValue (bar.channel)))
            << row.bar.getName();
    }
    // Guards against the loop passing with every level at zero: channel 1 of the key meter must
    // show the fed reading.
    EXPECT_GT (editor.sidechainInMeter[1].bars[0].level, 0.0f) << "the key's level shows";
}

TEST_F (CompEditor, theSidechainReadOutShowsItsAmountIn16PointCentredTextInItsStateColours)
{
    auto& readOut = editor.sidechainValue;
    auto& amount = *scene.processor->compressorModule.paramSidechainAmount;

    // The read-out and its typing field must both be bound to the same Sidechain Amount parameter.
    EXPECT_EQ (readOut.getControlParameter(), &amount);
    EXPECT_EQ (readOut.textEditor.getControlParameter(), &amount) << "typed text goes to the same parameter";

    // Medium is the face the read-out starts with; only its size and kerning change.
    for (const auto& font : {readOut.valueFont, readOut.labelFont, readOut.textEditor.getFont()})
    {
        // All three fonts must match: the one for the value, the one for the label, and the one in
        // the field that opens for typing.
        EXPECT_FLOAT_EQ (font.getHeightInPoints(), 16.0f);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.07f);
        EXPECT_EQ (font.getTypefaceName(),
                   GraphicsResource::getInstance()->getFont (GraphicsResource::Medium).getTypefaceName());
    }
    // Centred justification is checked on both the painted read-out and its field, so the typed
    // text stays where the value was.
    EXPECT_EQ (readOut.justification, juce::Justification (juce::Justification::centred));
    EXPECT_EQ (readOut.textEditor.getJustificationType(), juce::Justification (juce::Justification::centred));

    struct Colour
    {
        const char* what;
        juce::Colour actual;
        juce::uint32 expected;
    };
    // Each state colour of the read-out is listed, along with the highlight and caret colours set
    // on the read-out itself and again on its field.
    const Colour colours[] = {
        {"normal text", readOut.stateColours[DraggableParamValue::normalState], 0xd9ccdff6},
        {"hovered text", readOut.stateColours[DraggableParamValue::overState], 0xf2ccdff6},
        {"dragged text", readOut.stateColours[DraggableParamValue::downState], 0xffccdff6},
        {"disabled text", readOut.stateColours[DraggableParamValue::disabledState], KorvoCompRow::disabledReadOut},
        {"highlighted text", readOut.findColour (juce::TextEditor::highlightedTextColourId), 0xff1e1e1e},
        {"highlight", readOut.findColour (juce::TextEditor::highlightColourId), 0xff9298bd},
        {"caret", readOut.findColour (juce::CaretComponent::caretColourId), 0xffccdff6},
        {"field's highlighted text", readOut.textEditor.findColour (juce::TextEditor::highlightedTextColourId),
         0xff1e1e1e},
        {"field's highlight", readOut.textEditor.findColour (juce::TextEditor::highlightColourId), 0xff9298bd},
        {"field's caret", readOut.textEditor.findColour (juce::CaretComponent::caretColourId), 0xffccdff6},
        {"field's text", readOut.textEditor.findColour (juce::TextEditor::textColourId), 0xffccdff6},
    };
    // Each expected ARGB word is turned into a juce::Colour so that whole colours are compared,
    // alpha included.
    for (const auto& c : colours)
        EXPECT_EQ (c.actual, juce::Colour (c.expected)) << c.what;
}

TEST_F (CompEditor, aDoubleClickOnTheReadOutOpensItsFieldAndTypedTextIsOneUndoStep)
{
    auto& mouse = showOnDesktop();
    auto& readOut = editor.sidechainValue;
    auto& amount = *scene.processor->compressorModule.paramSidechainAmount;
    auto& undo = *editor.undoManagerReference.getUndoManager();

    // The read-out's centre is converted into the host's coordinates, because the mouse acts on
    // the host window.
    mouse.doubleClick (scene.host->getLocalPoint (&readOut, readOut.getLocalBounds().getCentre().toFloat()));
    // Messages are drained so the field can open before its visibility is checked.
    drainMessages();
    ASSERT_TRUE (readOut.textEditor.isVisible()) << "the field opens over the read-out";
    EXPECT_FLOAT_EQ (readOut.textEditor.getFont().getHeightInPoints(), 16.0f);
    EXPECT_EQ (readOut.textEditor.getJustificationType(), juce::Justification (juce::Justification::centred));

    // The text is set without a change message, so only returnPressed commits it to the parameter.
    readOut.textEditor.setText ("40", false);
    readOut.textEditor.returnPressed();
    drainMessages();
    // Typing 40 should leave the parameter's value at 0.4, within 1e-6.
    EXPECT_NEAR (amount.getValue(), 0.4f, 1.0e-6f);

    undo.undo();
    drainMessages();
    // An exact 0 after one undo shows that the whole typed edit was recorded as a single step.
    EXPECT_EQ (amount.getValue(), 0.0f) << "one undo step takes the typed value back";
}

TEST_F (CompEditor, undoAfterTurningTheCompKnobRestoresCompAndTheKnobFollows)
{
    auto& mouse = showOnDesktop();
    auto& knob = editor.compAmountKnob;
    auto& comp = *scene.processor->compressorModule.paramComp;
    auto& undo = *editor.undoManagerReference.getUndoManager();
    const auto before = comp.getValue();

    const auto centre = scene.host->getLocalPoint (&knob, knob.getLocalBounds().getCentre().toFloat());
    // Four upward drags of 15 px each, ending with a release 60 px above the centre, turn the knob
    // up as a host user would.
    mouse.press (centre);
    for (int step = 1; step <= 4; ++step)
        mouse.drag (centre.translated (0.0f, -15.0f * (float)step));
    mouse.release (centre.translated (0.0f, -60.0f));
    drainMessages();
    ASSERT_GT (comp.getValue(), before) << "dragging up turns Comp up";
    // The undo entry is named after the parameter, with the name fetched at up to 1024 characters.
    EXPECT_EQ (undo.getUndoDescription(), "Slider change " + comp.getName (1024));

    undo.undo();
    drainMessages();
    // A tick runs after the undo so the knob can pick up the restored value before it is read.
    scene.tick();
    EXPECT_EQ (comp.getValue(), before);
    EXPECT_EQ (knob.getValue(), (double)before) << "the knob follows";
    EXPECT_EQ (knob.spriteRow, 0) << "and shows its first position again";
}

TEST_F (CompEditor, aBarShorterThanItIsThickIsNotDrawn)
{
    // A gain-reduction bar is 10 px wide and 130 long, a sidechain bar 4 px high and 64 long.
    struct Case
    {
        SimpleVolumeMeter& bar;
        float lengthPx, fullLengthPx;
        bool drawn;
    };
    const Case cases[] = {
        {editor.compGRMeter[0], 9.5f, 130.0f, false},    {editor.compGRMeter[0], 10.5f, 130.0f, true},
        {editor.compGRMeter[1], 0.0f, 130.0f, false},    {editor.sidechainInMeter[0], 3.5f, 64.0f, false},
        {editor.sidechainInMeter[0], 4.5f, 64.0f, true}, {editor.sidechainGRMeter[1], 3.5f, 64.0f, false},
        {editor.sidechainGRMeter[1], 4.5f, 64.0f, true}, {editor.sidechainGRMeter[0], 64.0f, 64.0f, true},
    };
    for (const auto& c : cases)
    {
        // The level is a fraction of full length. For example, 9.5/130 ≈ 0.073 falls short of the
        // GR bar's 10 px thickness, while 10.5/130 just passes it; for the 4 px sidechain bars the
        // same split is 3.5/64 against 4.5/64.
        c.bar.bars[0].level = c.lengthPx / c.fullLengthPx;
        // A bar counts as drawn exactly when it paints at least one non-transparent pixel.
        EXPECT_EQ (paintedPixels (c.bar) > 0, c.drawn) << c.bar.getName() << " at " << c.lengthPx << " px";
    }
}

} // namespace comp_editor_tests
