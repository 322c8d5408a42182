// What every single-module editor does alike, run for each product of the table: opening in the
// host wrapper over its own pictures, the parameter each control names to the host, host automation
// on the audio thread while it is open, closing it while audio runs, its snapshots, its bypassed
// looks, its knobs and trims under the mouse, and what its layout puts in front of everything
// (bubbles, tooltips, pop-ups).

#include "products/SingleProductRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace single_module_editor_tests
{

using namespace testing_support;

namespace
{
// Typed fixture with no state of its own. Each Row from SingleModuleProducts supplies the Scene,
// Editor and Processor types, the base size, the name and the hooks the tests call, so every test
// builds its own scene from them.
template <typename Row> class SingleModuleEditor : public ::testing::Test
{
};

// Second fixture, instantiated only over SingleModuleProductsWithModes, so the selector test never
// reaches a product whose moduleDisplay is expected to be null.
template <typename Row> class SingleModuleModeSelectors : public ::testing::Test
{
};

// Gives one listener count per parameter, in input order, so lists taken from two processors of
// the same product compare index by index. An empty input gives an empty vector.
std::vector<int> listenerCounts (const std::vector<juce::AudioProcessorParameter*>& parameters)
{
    std::vector<int> counts;
    for (auto* parameter : parameters)
        counts.push_back (countListeners (*parameter));
    return counts;
}
} // namespace

TYPED_TEST_SUITE (SingleModuleEditor, SingleModuleProducts, SingleModuleProductNames);

TYPED_TEST (SingleModuleEditor, opensInTheHostWrapperAtTheBaseSizeOverItsOwnPicturesAndNoOtherProducts)
{
    using Row = TypeParam;
    typename Row::Scene scene;
    // The scene's host is dropped first. createEditorIfNeeded hands back an editor that is already
    // open, so without this the check would see the scene's editor instead of a new one.
    scene.host.reset();

    std::unique_ptr<juce::AudioProcessorEditor> editor (scene.processor->createEditorIfNeeded());
    // The cast yields null if the processor made any other editor type, and the ASSERT stops the
    // test before the size checks dereference it.
    auto* host = dynamic_cast<ResizableEditor<typename Row::Editor>*> (editor.get());
    ASSERT_NE (host, nullptr) << "the product's own editor, not the stand-in";
    EXPECT_EQ (host->getWidth(), Row::width);
    EXPECT_EQ (host->getHeight(), Row::height);
    // The inner editor fills the wrapper from the origin, so the wrapper adds no border at base
    // size.
    EXPECT_EQ (host->getEditor().getBounds(), juce::Rectangle<int> (0, 0, Row::width, Row::height));

    auto& registry = *GraphicsResource::getInstance();
    const auto background = juce::String (Row::name) + "-background";
    // getImageBounds returns the picture's width and height as a Point, so the background must be
    // exactly the base size.
    EXPECT_EQ (registry.getImageBounds (background), juce::Point<int> (Row::width, Row::height));
    // Only this product's background may be registered; any other product's name followed by
    // "-background" must be absent from the registry.
    for (const auto& other : everyProductsPictureWord())
        if (other != Row::name)
            EXPECT_FALSE (registry.hasKey (other + "-background")) << other;

    editor.reset();
    EXPECT_EQ (scene.processor->getActiveEditor(), nullptr);
}

TYPED_TEST (SingleModuleEditor, automatingEveryParameterOnTheAudioThreadWithTheEditorOpenAllocatesAndPostsNothing)
{
    using Row = TypeParam;
    typename Row::Scene scene;
    auto& editor = scene.editor();
    auto& processor = *scene.processor;
    // watchAutomation is called before any automation so it can capture the starting state; the
    // check it returns runs last.
    const auto checkAfterwards = Row::watchAutomation (scene);

    // Both counts cover the whole automation pass, and any heap operation or posted message fails
    // the test.
    const auto cost = automateEveryParameterAsTheHostDoes (processor, Row::Scene::blockSize, Row::automationValues());
    EXPECT_EQ (cost.heapOperations, 0u);
    EXPECT_EQ (cost.posted, 0u);

    // The message thread picks the flags up: what the processor hands back, then the editor's and the
    // shared tick.
    drainMessages();
    processor.deliverAudioThreadSignals();
    drainMessages();
    scene.tick();

    // After the last automated block, each bound control must show its parameter's normalised
    // value to within 1e-6.
    for (const auto& control : Row::boundControls (scene))
        EXPECT_NEAR (control.shown, control.parameter->getValue(), 1.0e-6) << control.name;

    // A gain field reads the value text, a space, then the label, e.g. "+3.0" and "dB" give "+3.0
    // dB".
    for (auto* field : {&editor.inputGainEditor, &editor.outputGainEditor})
        EXPECT_EQ (field->getText(), field->parameter->getCurrentValueAsText() + " " + field->parameter->getLabel());

    // A normalised global enable below 0.5 counts as bypassed, e.g. 0.3 expects the bypass looks.
    // The cast reaches the base class's getValue.
    const bool bypassed = static_cast<juce::AudioProcessorParameter&> (*processor.getGlobalEnable()).getValue() < 0.5f;
    Row::expectBypassLooks (editor, bypassed, "the host's last global enable");
    checkAfterwards();
}

TYPED_TEST (SingleModuleEditor, everyControlTellsTheHostItsParameter)
{
    using Row = TypeParam;
    typename Row::Scene scene;
    // The wrapper's reported index must equal the parameter's own index, so a control mapped to
    // nothing or to another parameter fails under its name.
    for (const auto& control : Row::boundControls (scene))
        EXPECT_EQ (scene.host->getControlParameterIndex (*control.control), control.parameter->getParameterIndex())
            << control.name;
}

TYPED_TEST (SingleModuleEditor, aClosedEditorLeavesNoListenerOnAnyParameterOrNodeWhileAudioRuns)
{
    using Row = TypeParam;
    typename Row::Scene scene;
    // Drops the scene's editor, so only the editor opened below can leave listeners on this
    // processor.
    scene.host.reset();
    auto& processor = *scene.processor;

    // What a processor that never had an editor holds, parameter for parameter: the scene's own had
    // one already, whose leftovers its counts would hide.
    typename Row::Processor untouched;
    untouched.init();
    untouched.prepareToPlay (Row::Scene::sampleRate, Row::Scene::blockSize);
    // Prepared exactly like the scene's processor, with the same rate and block size, so the
    // counts can differ only through an editor.
    const auto expected = listenerCounts (listenedParameters<Row> (untouched));

    openAndCloseWhileAudioRuns (scene,
                                [&]
                                {
                                    const auto listened = Row::listenedWhileOpen (processor);
                                    const auto unheard = Row::listenedWhileOpen (untouched);
                                    // Indexes unheard by listened's size, relying on both lists
                                    // coming from the same Row function for the same processor
                                    // type.
                                    for (size_t i = 0; i < listened.size(); ++i)
                                        EXPECT_GT (countListeners (*listened[i]), countListeners (*unheard[i]))
                                            << "an open editor listens to " << listened[i]->getName (64);
                                    // Product-specific checks run here while the editor is still
                                    // open and audio still runs.
                                    Row::whileOpen (scene);
                                });

    const auto parameters = listenedParameters<Row> (processor);
    // Sizes must match before the indexed loop reads expected[i].
    ASSERT_EQ (parameters.size(), expected.size());
    for (size_t i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (countListeners (*parameters[i]), expected[i]) << parameters[i]->getName (64);
}

TYPED_TEST (SingleModuleEditor, snapshotsAtBothDensitiesShowNoMissingPictureAndNoMeterWithoutASource)
{
    using Row = TypeParam;
    typename Row::Scene scene;
    auto& editor = scene.editor();
    Row::prepareSnapshot (scene);

    auto bars = Row::ownBars (editor);
    for (auto* meter : {&editor.inputMeter[0], &editor.inputMeter[1], &editor.outputMeter[0], &editor.outputMeter[1]})
    {
        // One timer tick by hand lets each meter draw its bars from its current level before the
        // snapshot; the meters then join the product's own bars in the red check.
        meter->timerCallback();
        bars.push_back (meter);
    }

    const juce::String name = juce::String (Row::name) + "-editor";
    for (const float scale : {1.0f, 2.0f})
    {
        const auto snapshot = snapshotAt (editor, scale);
        // Sizes round to whole pixels, e.g. a 600 px wide product must give 1200 px at 2x.
        ASSERT_EQ (snapshot.getWidth(), juce::roundToInt (Row::width * scale));
        ASSERT_EQ (snapshot.getHeight(), juce::roundToInt (Row::height * scale));
        // Opaque magenta in the snapshot stands for a picture the catalogue lacks, as the failure
        // message says.
        EXPECT_FALSE (hasOpaqueMagenta (snapshot)) << "a picture the catalogue lacks at " << scale << "x";
        // Runs after each snapshot, before that snapshot's bars are checked.
        Row::afterSnapshot (editor);
        for (auto* bar : bars)
            EXPECT_EQ (redPixelsInside (snapshot, *bar, scale), 0) << bar->getName() << " at " << scale << "x";

        // The cast turns 1.0 and 2.0 into "1" and "2", so the names end in "@1x" and "@2x".
        keepSnapshot (snapshot, name + "@" + juce::String ((int)scale) + "x");
    }

    // The bypassed looks, for a person to compare.
    Row::Scene::set (*scene.processor->getGlobalEnable(), 0.0f);
    // The bypass picture is forced to full opacity, so the kept snapshot does not depend on how
    // far the editor's own alpha had gone.
    editor.bypassImage.setAlpha (1.0f);
    keepSnapshot (snapshotAt (editor, 1.0f), name + "-bypassed@1x");
}

TYPED_TEST (SingleModuleEditor, globalEnableSwitchesTheModulesLooksAfterEveryHistoryAndLeavesItsDisplaysAndBarsRunning)
{
    using Row = TypeParam;
    // Each history of enable changes runs on a fresh scene prepared by beforeBypassHistory, and
    // the history helper then checks the looks through expectBypassLooks.
    forEachGlobalEnableHistory<typename Row::Scene> (Row::expectBypassLooks, [] (typename Row::Scene& scene)
                                                     { Row::beforeBypassHistory (scene); });
}

TYPED_TEST (SingleModuleEditor, hoveringPressingOrDraggingAModuleKnobNeverChangesItsColumnWhileTheTrimsShowTheirs)
{
    using Row = TypeParam;
    for (const bool bypassed : {false, true})
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "on");
        typename Row::Scene scene (bypassed);
        const ShownOnDesktop shown (*scene.host);
        auto& mouse = *shown.mouse;
        auto& editor = scene.editor();
        // Taken as a point off every control, 5 px from the left edge and 10 px above the bottom,
        // so moving there ends any hover.
        const juce::Point<float> away (5.0f, (float)Row::height - 10.0f);
        // The mouse works in the host's coordinates, so each control's centre is converted from
        // the control's own space.
        const auto centreOf = [&] (juce::Component& c)
        { return scene.host->getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat()); };

        // Module knobs stay in column 1 when bypassed and column 0 when on, whatever the mouse
        // does.
        const int column = bypassed ? 1 : 0;
        for (auto* knob : Row::oneColumnKnobs (editor))
        {
            const auto name = knob->getName().toStdString();
            const auto centre = centreOf (*knob);
            mouse.move (centre);
            EXPECT_EQ (knob->spriteColumn, column) << name << " hovered";
            mouse.press (centre);
            EXPECT_EQ (knob->spriteColumn, column) << name << " pressed";
            // A 30 px upward drag moves the value but must not move the column.
            mouse.drag (centre.translated (0.0f, -30.0f));
            EXPECT_EQ (knob->spriteColumn, column) << name << " dragged";
            mouse.release (centre.translated (0.0f, -30.0f));
            mouse.move (away);
            EXPECT_EQ (knob->spriteColumn, column) << name << " left";
            // Messages left by this knob's gesture are handled before the next knob is tried.
            drainMessages();
        }

        // The trims are checked only with the product on.
        if (bypassed)
            continue;
        for (auto* trim : {&editor.inputKnob, &editor.outputKnob})
        {
            const auto name = trim->getName().toStdString();
            const auto centre = centreOf (*trim);
            mouse.move (centre);
            // Unlike the module knobs, a trim follows the mouse: column 1 hovered, 2 pressed, 0
            // once the mouse leaves.
            EXPECT_EQ (trim->spriteColumn, 1) << name << " hovered";
            mouse.press (centre);
            EXPECT_EQ (trim->spriteColumn, 2) << name << " pressed";
            mouse.release (centre);
            mouse.move (away);
            EXPECT_EQ (trim->spriteColumn, 0) << name << " left alone";
            drainMessages();
        }
    }
}

TYPED_TEST (SingleModuleEditor, theLayoutPutsTheBubblesTooltipsAndPopUpsHiddenInFrontOfItsRowsAndAPanelOnlyWithModes)
{
    using Row = TypeParam;
    // LayoutRecorder keeps, for each parent, the children in the order they were placed, with each
    // child's name and visibility.
    typename Row::template SceneWith<LayoutRecorder<typename Row::Editor>> scene;
    auto& editor = scene.editor();

    if (Row::modes == 0)
        EXPECT_EQ (editor.moduleDisplay, nullptr) << "a product without modes has no module panel";
    else
        EXPECT_EQ (modeSelectorsOf (editor).size(), (size_t)Row::modes) << "every selector, placed or spread later";

    // The expected front order is bubbles, then tooltips, then the three pop-ups, matching the
    // last children placed.
    std::vector<juce::Component*> front = Row::bubbles (editor);
    for (auto* tooltip : editor.tooltips)
        front.push_back (tooltip);
    for (juce::Component* popUp : {static_cast<juce::Component*> (editor.presetBrowser.get()),
                                   static_cast<juce::Component*> (editor.deletePresetDialog.get()),
                                   static_cast<juce::Component*> (editor.savePresetDialog.get())})
        front.push_back (popUp);

    const auto& children = editor.placed[&editor];
    // Strictly greater, so at least one row child comes before the front ones.
    ASSERT_GT (children.size(), front.size());
    // For example, 20 children with 5 front ones gives rows at 0 to 14 and front children at 15 to
    // 19.
    const auto rowsEnd = children.size() - front.size();
    for (size_t i = 0; i < rowsEnd; ++i)
        EXPECT_TRUE (children[i].visible) << children[i].name << " is shown where the layout put it";
    for (const auto& child : editor.placed[&editor.creditScreen])
        EXPECT_TRUE (child.visible) << child.name << " is shown with the credit screen";
    for (size_t i = 0; i < front.size(); ++i)
    {
        EXPECT_EQ (children[rowsEnd + i].component, front[i]) << "front child " << i;
        EXPECT_FALSE (children[rowsEnd + i].visible) << "front child " << i << " is hidden until it is wanted";
    }
}

TYPED_TEST (SingleModuleEditor, eachTooltipSitsAtItsPlaceAndShowsForItsComponents)
{
    using Row = TypeParam;
    typename Row::Scene scene;
    auto& editor = scene.editor();
    expectTooltipRows (editor, Row::tooltips (editor));

    // Nothing explains the level bars or what the row leaves without one.
    auto unexplained = Row::withoutTooltip (editor);
    for (auto* meter : {&editor.inputMeter[0], &editor.inputMeter[1], &editor.outputMeter[0], &editor.outputMeter[1]})
        unexplained.push_back (meter);
    for (auto* tooltip : editor.tooltips)
        for (const auto& component : tooltip->associatedComponents)
            for (auto* lonely : unexplained)
                EXPECT_NE (component.getComponent(), lonely)
                    << tooltip->imageResourceName << " over " << lonely->getName();
}

TYPED_TEST (SingleModuleEditor, eachValueBubbleSitsAtItsPlaceWithItsPictureAndShowsItsParameter)
{
    using Row = TypeParam;
    typename Row::Scene scene;
    Row::beforeValueBubbles (scene);
    // The tick after the product's preparation lets the bubbles take up their parameters' values.
    scene.tick();

    for (const auto& row : Row::valueBubbles (scene))
    {
        SCOPED_TRACE (row.owner);
        ASSERT_NE (row.bubble, nullptr);
        EXPECT_EQ (row.bubble->getParentComponent(), &scene.editor());
        EXPECT_EQ (row.bubble->getBounds(), row.bounds);
        EXPECT_EQ (row.bubble->imageResourceName, row.image);
        EXPECT_EQ (row.bubble->getControlParameter(), row.parameter);
        // startsWith because the field may show more after the value text.
        EXPECT_TRUE (row.bubble->editableParamValue.getText().startsWith (row.parameter->getCurrentValueAsText()))
            << "shows its parameter: " << row.bubble->editableParamValue.getText();
    }
}

TYPED_TEST_SUITE (SingleModuleModeSelectors, SingleModuleProductsWithModes, SingleModuleProductNames);

TYPED_TEST (SingleModuleModeSelectors, standTenPixelsApartFromTheFirstAndTakeClicksThreePixelsAround)
{
    using Row = TypeParam;
    typename Row::Scene scene;
    auto& editor = scene.editor();

    // Centred on the layout's 4 px selector, so the first moves left by half of what the others add.
    auto& selectors = editor.moduleDisplay->modeSelectors;
    ASSERT_EQ (selectors.size(), Row::modes);
    for (int i = 0; i < Row::modes; ++i)
    {
        SCOPED_TRACE ("selector " + std::to_string (i));
        auto& selector = *selectors[i];
        EXPECT_EQ (selector.getParentComponent(), &editor);
        EXPECT_TRUE (selector.isVisible());
        EXPECT_EQ (selector.imageResourceName, "mode-selector");
        EXPECT_EQ (selector.getBounds(),
                   juce::Rectangle<int> (Row::firstSelector.x + 10 * i, Row::firstSelector.y, 4, 4).expanded (3));
        // Insets of 3 px match the growth, so the picture keeps its inner 4×4 while the whole
        // 10×10 takes clicks.
        EXPECT_EQ (selector.insets, juce::BorderSize<int> (3));
    }
}

TYPED_TEST (SingleModuleEditor, thePopUpsCoverTheEditorWithTheirPanelsAtTheirPlaces)
{
    using Row = TypeParam;
    typename Row::Scene scene;
    auto& editor = scene.editor();
    const auto& panels = Row::popUpPanels();

    // The editor must sit at the origin at its base size, so the pop-ups' panel places compare in
    // editor coordinates.
    ASSERT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, Row::width, Row::height));
    // Each row pairs a name, the pop-up component and its expected panel from popUpPanels.
    const PopUpRow rows[] = {
        {"presetBrowser", editor.presetBrowser.get(), panels.browser},
        {"deletePresetDialog", editor.deletePresetDialog.get(), panels.deleteDialog},
        {"savePresetDialog", editor.savePresetDialog.get(), panels.saveDialog},
    };
    expectPopUpRows (editor, rows);
}

} // namespace single_module_editor_tests
